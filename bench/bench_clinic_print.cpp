// The clinic's printouts on the generated database, each prepared as its
// window prepares it and written to a PDF file, the stand-in for the printer
// here: the print window's six prescription kinds, the till's receipt and
// the receipt reprint, the examination sheet, the medical record and the two
// stock documents. A repetition prints a document made for it beforehand,
// outside the timing.
#include "ClinicBench.h"

#include "charging/Charge.h"
#include "charging/Receipt.h"
#include "charging/TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/ExaminationOrder.h"
#include "doctor/MedicalRecord.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "registration/PrescriptionHeader.h"
#include "reports/ClinicName.h"
#include "reports/PrescriptionPrint.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "reports/ReportRenderer.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace zorvel;
using namespace clinicbench;

namespace {

// Where every print goes; the printer's output for printReport() as well.
const QString& pdfPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("print.pdf"));
        reports::ReportOutput::install(std::make_unique<reports::PdfFileOutput>(p));
        return p;
    }();
    return path;
}

// Times one print: before (untimed) makes its document and says why it could
// not; print prints it and says why it did not. A print that shows a message
// or writes no file fails the repetition.
void timePrints(benchmark::State& state, const std::function<QString(size_t)>& before,
                const std::function<QString(size_t)>& print)
{
    const QString& pdf = pdfPath();
    timeEach(state, [&](size_t i) {
        state.PauseTiming();
        QFile::remove(pdf);
        MessageRecorder messages;
        QString error = before(i);
        state.ResumeTiming();
        if (error.isEmpty())
            error = print(i);
        state.PauseTiming();
        if (error.isEmpty() && !messages->entries.isEmpty())
            error = QStringLiteral("message: ") + messages->last();
        if (error.isEmpty() && QFile(pdf).size() <= 0)
            error = QStringLiteral("no PDF written");
        if (!error.isEmpty())
            skip(state, error);
        state.ResumeTiming();
    });
}

QString outcome(reports::PrintOutcome o)
{
    return o == reports::PrintOutcome::Done ? QString() : QStringLiteral("not printed");
}

// The doctor station as the print window asks it after a save: its patient
// and lines (the Western lines it reads again after kind "5" are its own
// work, not the print's).
class SavedStation : public DoctorStationLink {
public:
    QString name;
    int lines = 0;
    QString patientName() const override { return name; }
    int lineCount(PrescriptionFamily) const override { return lines; }
    void reloadWesternLines() override {}
    void startNewPrescription(const QString&) override {}
};

// The print window opening on a kind (TForm_PRINT): the clinic's name read,
// the report prepared, here written out; the dispensing kinds then stamp the
// prescription dispensed.
QString printPrescription(LoginContext ctx, const QString& kind, const Written& w, DoctorStationLink* station)
{
    loadClinicName(ctx);
    PrescriptionPrint rules(ctx);
    rules.setVisitNumber(w.visit);
    reports::Report report;
    if (rules.prepare(kind, w.number, station, report, nullptr).outcome != reports::PrintOutcome::Done)
        return QStringLiteral("not prepared");
    reports::writePdf(report.prepared(), pdfPath());
    if (printKind(kind)->dispensing && !rules.stampDispensed(w.number))
        return QStringLiteral("not stamped");
    return {};
}

// Prescriptions of the generated years ("中西药费" or "中草药费"), as the
// history page lists them for a reprint.
std::vector<Written> earlierPrescriptions(const QString& fylx)
{
    std::vector<Written> out;
    QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, MZCFH, MZNAME FROM MZ_MXZ WHERE FYLX = ? AND XH % 4999 = 0"),
                            {fylx});
    while (q.next())
        out.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString(), {}});
    return out;
}

// Kinds "3" and "4": a prescription of the years before, from the history page.
void historyPrint(benchmark::State& state, const QString& kind, const QString& fylx)
{
    const std::vector<Written> earlier = earlierPrescriptions(fylx);
    if (earlier.empty()) {
        skip(state, QStringLiteral("no earlier prescriptions"));
        return;
    }
    timePrints(
        state, [](size_t) { return QString(); },
        [&](size_t i) { return printPrescription(doctor(), kind, earlier[i % earlier.size()], nullptr); });
}

// Kinds "5" and "6": right after saving, from the doctor station.
void entryPrint(benchmark::State& state, const QString& kind, PrescriptionLines::Mode mode)
{
    Written w;
    SavedStation station;
    timePrints(
        state,
        [&](size_t) {
            w = savedPrescription(mode);
            station.name = w.name;
            station.lines = mode == PrescriptionLines::Mode::Western ? 4 : 6;
            return w.error;
        },
        [&](size_t) { return printPrescription(doctor(), kind, w, &station); });
}

// Kinds "7" and "8": a charged prescription at the pharmacy, stamped dispensed.
void dispensingPrint(benchmark::State& state, const QString& kind, PrescriptionLines::Mode mode)
{
    Written w;
    timePrints(
        state, [&](size_t) { return (w = chargedPrescription(mode)).error; },
        [&](size_t) {
            return printPrescription(context(QStringLiteral("药房"), QStringLiteral("药剂员")), kind, w, nullptr);
        });
}

void BM_PrintWesternHistory(benchmark::State& state)
{
    historyPrint(state, QStringLiteral("3"), QStringLiteral("中西药费"));
}

void BM_PrintHerbalHistory(benchmark::State& state)
{
    historyPrint(state, QStringLiteral("4"), QStringLiteral("中草药费"));
}

void BM_PrintWesternAfterSave(benchmark::State& state)
{
    entryPrint(state, QStringLiteral("5"), PrescriptionLines::Mode::Western);
}

void BM_PrintHerbalAfterSave(benchmark::State& state)
{
    entryPrint(state, QStringLiteral("6"), PrescriptionLines::Mode::Herbal);
}

void BM_PrintWesternDispensing(benchmark::State& state)
{
    dispensingPrint(state, QStringLiteral("7"), PrescriptionLines::Mode::Western);
}

void BM_PrintHerbalDispensing(benchmark::State& state)
{
    dispensingPrint(state, QStringLiteral("8"), PrescriptionLines::Mode::Herbal);
}

// The till's receipt right after a charge (TForm_MZSF::printReceipt): the
// charge's rows by fee type, the total as the till shows it, printed.
void BM_PrintReceipt(benchmark::State& state)
{
    LoginContext ctx = till();
    Written w;
    QString chargeTime, total;
    timePrints(
        state,
        [&](size_t) {
            w = savedPrescription();
            if (!w.error.isEmpty())
                return w.error;
            chargeTime = nowStamp();
            double sum = 0;
            const QString error = chargeAtTill(w.visit, chargeTime, &sum);
            total = money::text(sum);
            return error;
        },
        [&](size_t) {
            reports::PrintJob job;
            job.templateName = QStringLiteral("门诊收费单");
            job.messages = reports::PrintMessages::Charging;
            job.output = reports::PrintOutput::Printer;
            QVariantList binds;
            QSqlQuery q = db().exec(Charge::receiptSql(ctx, binds, w.visit, chargeTime), binds);
            job.data = reports::ReportData::fromQuery(q);
            if (job.data.rowCount() == 0)
                return QStringLiteral("no receipt rows");
            job.variables = receipt::variables({w.name, w.visit, ctx.userName, chargeTime, total});
            return outcome(reports::printReport(ctx, nullptr, job));
        });
}

// "发票重打" of 处方查询 (PrescriptionQuery::reprint): a charge of the
// years before, its rows by name and fee type, printed.
void BM_PrintReceiptReprint(benchmark::State& state)
{
    LoginContext ctx = till();
    struct Charged {
        QString visit, name, chargeTime;
    };
    static const std::vector<Charged> charges = [] {
        std::vector<Charged> out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, MZNAME, SFDate FROM MZ_MXZ WHERE XH % 4999 = 0"));
        while (q.next())
            if (!isEmptyDate(q.value(2)))
                out.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), readStamp(q.value(2))});
        return out;
    }();
    timePrints(
        state, [](size_t) { return charges.empty() ? QStringLiteral("no charges") : QString(); },
        [&](size_t i) {
            const Charged& c = charges[i % charges.size()];
            reports::PrintJob job;
            job.templateName = QStringLiteral("门诊收费单");
            QVariantList binds;
            QSqlQuery q = db().exec(receipt::reprintSql(ctx.dialect, binds, c.visit, c.chargeTime), binds);
            job.data = reports::ReportData::fromQuery(q);
            if (job.data.isEmpty())
                return QStringLiteral("no receipt rows");
            job.variables = receipt::variables({c.name, c.visit, ctx.userName, c.chargeTime, std::nullopt});
            return outcome(reports::printReport(ctx, nullptr, job));
        });
}

// The examination sheet printed right after the order is saved (TForm_JCZL).
void BM_PrintExaminationSheet(benchmark::State& state)
{
    ensureExaminationItem();
    const LoginContext ctx = doctor();
    PrescriptionHeader header;
    std::unique_ptr<ExaminationOrder> order;
    QString number;
    static size_t n = 70000;
    timePrints(
        state,
        [&](size_t) {
            PrescriptionLines unused(PrescriptionLines::Mode::Western);
            prepare(n++, header, unused);
            order = std::make_unique<ExaminationOrder>(ctx, header);
            ItemLines& lines = order->lines();
            lines.loadItems();
            lines.addItem(0, lines.lineCount() - 1, order->addedValues());
            // Numbers are time codes: each order its own second, twenty years back.
            const auto r = order->save(QDateTime::currentDateTime().addYears(-20).addSecs(qint64(n)));
            number = r.prescriptionNumber;
            return r.outcome == ExaminationOrder::Outcome::Saved ? QString() : r.message;
        },
        [&](size_t) {
            LoginContext printing = ctx;
            return outcome(reports::printReport(printing, nullptr, order->sheet(number)));
        });
}

// The medical record of the prescription just written, printed from its
// window (TForm_BL "打印").
void BM_PrintMedicalRecord(benchmark::State& state)
{
    seedRecordsAndTemplates();
    LoginContext ctx = doctor();
    PrescriptionHeader header;
    timePrints(
        state,
        [&](size_t) {
            const Written w = savedPrescription();
            header.visitNumber = w.visit;
            header.name = w.name;
            header.prescriptionNumber = w.number;
            MedicalRecord(ctx, header).saveNew(MedicalRecord::defaultText());
            return w.error;
        },
        [&](size_t) {
            reports::PrintJob job;
            job.templateName = QStringLiteral("门诊病历");
            job.data = MedicalRecord(ctx, header).printRows();
            if (job.data.isEmpty())
                return QStringLiteral("no record rows");
            return outcome(reports::printReport(ctx, nullptr, job));
        });
}

// A stock document of the years before, printed again from its window's
// query page ("入库单重新打印" / "退货单重新打印").
template <class Rules>
void stockDocumentPrint(benchmark::State& state, const QString& table, const QString& numberColumn)
{
    LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("吴立群"));
    Rules rules(ctx);
    QStringList numbers;
    QSqlQuery q = db().exec(QStringLiteral("SELECT %1 FROM %2 WHERE BH % 97 = 0").arg(numberColumn, table));
    while (q.next())
        numbers << q.value(0).toString().trimmed();
    timePrints(
        state, [&](size_t) { return numbers.isEmpty() ? QStringLiteral("no documents") : QString(); },
        [&](size_t i) {
            return rules.document().print(ctx, nullptr, numbers.at(qsizetype(i % size_t(numbers.size()))))
                ? QString()
                : QStringLiteral("not printed");
        });
}

void BM_PrintStockInSheet(benchmark::State& state)
{
    stockDocumentPrint<StockIn>(state, QStringLiteral("MZ_YPRK"), QStringLiteral("RKDH"));
}

void BM_PrintSupplierReturnSheet(benchmark::State& state)
{
    stockDocumentPrint<SupplierReturn>(state, QStringLiteral("MZ_YPTH"), QStringLiteral("THDH"));
}

} // namespace

BENCHMARK(BM_PrintWesternHistory)->Apply(configure);
BENCHMARK(BM_PrintHerbalHistory)->Apply(configure);
BENCHMARK(BM_PrintWesternAfterSave)->Apply(configure);
BENCHMARK(BM_PrintHerbalAfterSave)->Apply(configure);
BENCHMARK(BM_PrintWesternDispensing)->Apply(configure);
BENCHMARK(BM_PrintHerbalDispensing)->Apply(configure);
BENCHMARK(BM_PrintReceipt)->Apply(configure);
BENCHMARK(BM_PrintReceiptReprint)->Apply(configure);
BENCHMARK(BM_PrintExaminationSheet)->Apply(configure);
BENCHMARK(BM_PrintMedicalRecord)->Apply(configure);
BENCHMARK(BM_PrintStockInSheet)->Apply(configure);
BENCHMARK(BM_PrintSupplierReturnSheet)->Apply(configure);
