/*
 * Gives the clinic benchmarks one shared database connection and the data their timed actions work
 * on. Functions here reach the database through db(), which sets the connection up on first use.
 * Samples read once from the dataset feed prepare(), which fills a prescription;
 * savedPrescription() saves it and chargedPrescription() then passes the visit on to
 * chargeAtTill(). Failures travel as text, where an empty text means success, so that a benchmark
 * can hand the reason to skip(). Seeding and widget warm-up are done apart from this path, and
 * configure() sets how the timings are repeated and summarised.
 */
#include "ClinicBench.h"

#include "charging/Charge.h"
#include "charging/TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "doctor/MedicalRecord.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "registration/PrescriptionHeader.h"
#include "schema/Setup.h"
#include "ui/TableModels.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace zorvel;

namespace clinicbench {

Connection& db()
{
    // The initialiser runs on the first call, so the environment variables are read once; changing
    // them later in the process has no effect. ZORVEL_BENCH_PG wins when both databases are named.
    static std::unique_ptr<Connection> c = [] {
        auto conn = std::make_unique<Connection>(QStringLiteral("bench"));
        const QString pg = qEnvironmentVariable("ZORVEL_BENCH_PG");
        if (!pg.isEmpty())
            conn->configure(*ConnectionSettings::fromConnInfo(pg));
        else {
            ConnectionSettings embedded = ConnectionSettings::embedded(qEnvironmentVariable("ZORVEL_BENCH_DB"));
            // ZORVEL_BENCH_READONLY=1: a shared dataset that may only be read,
            // as it is (for benchmarks that only read).
            embedded.readOnly = qEnvironmentVariableIntValue("ZORVEL_BENCH_READONLY") == 1;
            conn->configure(embedded);
            // Returns before the schema upgrade, which would write to the dataset.
            if (embedded.readOnly)
                return conn;
        }
        // As a login does: a dataset made before the latest indexes gets them.
        schema::upgradeSchema(*conn);
        return conn;
    }();
    return *c;
}

LoginContext context(const QString& office, const QString& user)
{
    return LoginContext::forOperator(db(), office, user);
}

LoginContext doctor()
{
    return context(QStringLiteral("内科"), QStringLiteral("周明远"));
}

LoginContext till()
{
    return LoginContext::forOperator(db(), QStringLiteral("收费室"), QStringLiteral("刘思琪"), true);
}

const QStringList& sampleVisits()
{
    static const QStringList v = [] {
        QStringList out;
        // Takes the rows whose XH divides by 997, about one in 997 when XH runs on without gaps.
        // The list is kept for the process, so an index names the same visit throughout a run.
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, MZNAME FROM MZ_GH WHERE XH % 997 = 0"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('\t') + q.value(1).toString();
        return out;
    }();
    return v;
}

namespace {

// Every 101st batch of a kind that holds at least `least`. Saves and
// charges take a drug from the first batch matching it, so a batch after
// another of the same name is left out: that one may have run out.
std::vector<Drug> stockSample(const QString& kind, double least)
{
    std::vector<Drug> out;
    QSqlQuery q = db().exec(QStringLiteral("SELECT DM, YPMC, GG, JLDW, GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, YPFL, "
                                           "CFHSL FROM MZ_YF b WHERE YPFL = ? AND RID % 101 = 0 AND CFHSL >= ? AND NOT "
                                           "EXISTS (SELECT 1 FROM MZ_YF e WHERE e.YPMC = b.YPMC AND e.RID < b.RID)"),
                            {kind, least});
    // The columns are read by position: a change to the SELECT list must be matched in the numbers
    // below.
    while (q.next()) {
        Drug x;
        x.dm = q.value(0).toString();
        x.ypmc = q.value(1).toString();
        x.gg = q.value(2).toString();
        x.jldw = q.value(3).toString();
        x.grdw = q.value(4).toString();
        x.lsdw = q.value(5).toString();
        x.grdj = q.value(6).toDouble();
        x.grdjcfh = q.value(7).toDouble();
        x.lsdj = q.value(8).toDouble();
        x.cfl = q.value(9).toDouble();
        x.cfhdj = q.value(10).toDouble();
        x.ypfl = q.value(11).toString();
        x.cfhsl = q.value(12).toDouble();
        out.push_back(x);
    }
    return out;
}

} // namespace

const std::vector<Drug>& sampleDrugs()
{
    static const std::vector<Drug> d = stockSample(QStringLiteral("西药"), 100);
    return d;
}

const std::vector<Drug>& sampleHerbs()
{
    // The minimum is higher than for Western drugs because a herbal prescription asks for more:
    // prepare() enters 10 for each herb and sets seven doses, against 1 for a Western line.
    static const std::vector<Drug> d = stockSample(QStringLiteral("中草药"), 1000);
    return d;
}

void prepare(size_t n, PrescriptionHeader& header, PrescriptionLines& lines, bool walkIn)
{
    const bool western = lines.mode() == PrescriptionLines::Mode::Western;
    const std::vector<Drug>& drugs = western ? sampleDrugs() : sampleHerbs();
    // n may be any number, as it wraps round the sample: with 50 visits, n = 120 takes the visit
    // at index 20. The sample must hold at least one visit, and the drug list at least one drug.
    const QStringList visit = sampleVisits().at(qsizetype(n % size_t(sampleVisits().size()))).split(QLatin1Char('\t'));
    // A walk-in has no visit number until the save registers the patient, but still borrows the
    // sampled name.
    header.visitNumber = walkIn ? QString() : visit.at(0);
    header.name = visit.at(1);
    header.setSex(QStringLiteral("男"));
    header.ageYears = QStringLiteral("40");
    header.appointment = QString::fromLatin1(kEmptyDateText);
    header.prescriptionNumber = MakeTimeCode();
    // Comes after both numbers are set in the header, since the lines are started with them.
    lines.start(header.visitNumber, header.prescriptionNumber);
    if (!western)
        lines.setDosesAndWay(7, QStringLiteral("水煎服"));
    const size_t count = western ? 4 : 6;
    int row = 0;
    for (size_t k = 0; k < count; ++k) {
        // Successive n take neighbouring runs of the list: with 10 Western drugs, n = 1 takes
        // indexes 4 to 7 and n = 2 takes 8, 9, 0 and 1. A list shorter than count repeats a drug
        // within one prescription.
        lines.takeDrug(row, drugs.at((n * count + k) % drugs.size()));
        const auto field = western ? PrescriptionLines::Field::SL : PrescriptionLines::Field::YCJL;
        lines.setData(lines.index(row, lines.column(field)), western ? QStringLiteral("1") : QStringLiteral("10"),
                      Qt::EditRole);
        row = western ? lines.nextWesternLine(row) : lines.nextHerbalLine();
    }
}

Written savedPrescription(PrescriptionLines::Mode mode)
{
    // Kept across calls, so each prescription moves on to the next visit name and run of drugs.
    // With 300 Western drugs the first call starts at index 400000 % 300 = 100.
    static size_t n = 100000;
    PrescriptionHeader header;
    PrescriptionLines lines(mode);
    prepare(n++, header, lines, true);
    const auto r = PrescriptionSave(doctor(), header, lines).save();
    if (r.outcome != PrescriptionSave::Outcome::Saved)
        return {{}, {}, {}, QStringLiteral("not saved: ") + r.message};
    // The visit number is read from the header after the save, because prepare() left it empty for
    // the walk-in.
    return {header.visitNumber, r.prescriptionNumber, header.name, {}};
}

QString chargeAtTill(const QString& visit, const QString& chargeTime, double* total)
{
    TillLines lines;
    lines.loadOpenLines(db(), visit);
    // Taken before the charge, so the caller gets the sum even when the charge is refused.
    if (total)
        *total = lines.total();
    const Charge::Result r
        = Charge::charge(till(), visit, lines.chargeLines(), chargeTime.isEmpty() ? nowStamp() : chargeTime);
    return r.outcome == Charge::Outcome::Charged ? QString() : QStringLiteral("not charged: ") + r.message;
}

Written chargedPrescription(PrescriptionLines::Mode mode)
{
    Written w = savedPrescription(mode);
    // A failed save keeps its own reason and is not charged. When the charge fails, the visit and
    // prescription numbers stay filled in beside the error.
    if (w.error.isEmpty())
        w.error = chargeAtTill(w.visit);
    return w;
}

void ensureExaminationItem()
{
    // Tests the whole table, so a dataset that already has some item gets nothing added.
    if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_SFXM")).toInt() == 0)
        db().exec(QStringLiteral("INSERT INTO MZ_SFXM (收费代码, 拼音码, 自定义码, 项目大类, 收费项目, 单位, 单价, 使用标志) "
                                 "VALUES ('JC001', 'XCG', 'XCG', '检查费', '血常规', '次', 20, 1)"));
}

void seedRecordsAndTemplates()
{
    // The static limits this to once per process; the count on each table keeps a later run on the
    // same dataset from adding the rows again.
    static const bool seeded = [] {
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_BL")).toInt() == 0)
            db().exec(QStringLiteral("INSERT INTO MZ_BL (MZID, MZCFH, MZNAME, MainDoctor, CreateDate, GHYYDate, BLText) "
                                     "SELECT MZID, '', MZNAME, ?, GHCreateDate, GHYYDate, ? FROM MZ_GH"),
                      {QStringLiteral("周明远"), MedicalRecord::defaultText()});
        // The integer division RID / 6 groups neighbouring stock rows into one template: RIDs 12
        // to 17 all give MB2, and RID 5999 gives MB999, the last. Rows of other kinds than 西药 are
        // filtered out and add no line.
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB")).toInt() == 0)
            db().exec(QStringLiteral("INSERT INTO MZ_CFMB (MBBH, MBMC, PYM, ZDYM, CFLX, HoldOperator, Operator, SELFLAG, "
                                     "CFLR, GG, SL, GRDW, LSDW, LSDJ, CFL) "
                                     "SELECT 'MB' || CAST(RID / 6 AS varchar(12)), '模板' || CAST(RID / 6 AS varchar(12)), "
                                     "'MB', 'MB', ?, ?, ?, 0, YPMC, GG, 1, GRDW, LSDW, LSDJ, CFL FROM MZ_YF "
                                     "WHERE RID < 6000 AND YPFL = ?"),
                      {QStringLiteral("西医"), QStringLiteral("周明远"), QStringLiteral("周明远"), QStringLiteral("西药")});
        // Statistics for the rows just added, as a clinic's database has
        // them long before; without them the server plans its first
        // listings on an empty table.
        db().exec(QStringLiteral("ANALYZE MZ_BL"));
        db().exec(QStringLiteral("ANALYZE MZ_CFMB"));
        return true;
    }();
    benchmark::DoNotOptimize(seeded);
}

void prepareWidgets()
{
    static const bool ready = [] {
        QDialog first;
        auto* layout = new QVBoxLayout(&first);
        layout->setMenuBar(new QToolBar(&first));
        layout->addWidget(new QLabel(QStringLiteral("双击选择"), &first)); // the CJK font
        layout->addWidget(new QLineEdit(&first));
        layout->addWidget(new QTableView(&first));
        // Sizing the dialog makes the layout ask its widgets for their size hints, which needs
        // style and fonts, without showing a window. The dialog owns the widgets and deletes them
        // on return. A QApplication must already exist.
        first.adjustSize();
        return true;
    }();
    benchmark::DoNotOptimize(ready);
}

int rowOf(const RowsModel& rows, const QString& field, const QString& text)
{
    // The first matching row wins when several hold the text.
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, field).toString() == text)
            return r;
    return -1;
}

void skip(benchmark::State& state, const QString& error)
{
    fprintf(stderr, "%s\n", qPrintable(error));
    // This does not leave the calling function: a benchmark that fails inside its timing loop must
    // break or return itself.
    state.SkipWithError(error.toStdString().c_str());
}

namespace {

double percentile(const std::vector<double>& v, double p)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    // Picks the nearest rank rather than interpolating. For 40 values p50 gives index 0.5 * 39 +
    // 0.5 = 20, p95 gives 37.55, cut to 37, and p99 gives 39.11, cut to 39, the slowest. The list
    // must not be empty, as size() - 1 would wrap round.
    return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1) + 0.5)];
}

} // namespace

void configure(benchmark::internal::Benchmark* b)
{
    // With one iteration a repetition, each value is the time of a single action, so the
    // percentiles are not taken over averages. It also means timeEach() passes 0 every time,
    // because its counter starts anew with each repetition; an action that needs fresh data must
    // keep a count that outlives the call.
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(40)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
        ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
        ->DisplayAggregatesOnly(true);
}

} // namespace clinicbench
