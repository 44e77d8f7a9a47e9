// A clinic's everyday actions on a generated database (zorvel-gendata), run
// through the same rules classes the windows use. The database is named by
// ZORVEL_BENCH_DB (an embedded file) or ZORVEL_BENCH_PG (a libpq connection
// text). Each repetition times one action; p50/p95/p99 are over repetitions.
// The prints are in bench_clinic_print.cpp, the till's visit picker and the
// stock documents in bench_clinic_desks.cpp; ClinicBench.h has what they share.
#include "ClinicBench.h"

#include "charging/Charge.h"
#include "charging/Refund.h"
#include "charging/TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/ExaminationOrder.h"
#include "doctor/MedicalRecord.h"
#include "doctor/PrescriptionTemplates.h"
#include "doctor/TForm_CFLR.h"
#include "doctor/ItemLines.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "pharmacy/Dispensing.h"
#include "pharmacy/DrugReturn.h"
#include "pharmacy/PendingPrescriptions.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "reports/PrescriptionPrint.h"
#include "schema/Setup.h"
#include "shell/MenuRights.h"
#include "startup/LoginRules.h"
#include "stock/KeptDrugRows.h"
#include "registration/TForm_HZXXCX.h"
#include "startup/LoginContext.h"
#include "ui/IdleReading.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zorvel;
using namespace clinicbench;

namespace {

void BM_PrescriptionSave(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    static size_t n = 0;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        PrescriptionHeader header;
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        prepare(n++, header, lines);
        state.ResumeTiming();
        const auto r = PrescriptionSave(ctx, header, lines).save();
        if (r.outcome != PrescriptionSave::Outcome::Saved)
            state.SkipWithError(r.message.toStdString().c_str());
    });
}

// Every new prescription asks the station's one drug list for the Western
// drugs in stock: its first screen read at the first (the rest is read while
// the station waits, which the loop here does not), kept while the stock
// table is unchanged.
void BM_NewPrescriptionDrugList(benchmark::State& state)
{
    // One list for the whole run (each repetition calls this anew), as the
    // station keeps one.
    static DrugList list({DrugList::Column::DM, DrugList::Column::YPMC, DrugList::Column::CFHSL});
    db(); // connected outside the timing, as by the actions before it
    timeEach(state, [&](size_t) {
        list.load(db(), true, DrugList::Choice::Western, true);
        benchmark::DoNotOptimize(list.rowCount());
    });
}

DrugList* westernInStock()
{
    return new DrugList({DrugList::Column::DM, DrugList::Column::YPMC, DrugList::Column::CFHSL});
}

// Each repetition reads the list's first page afresh (timed when
// firstPageTimed), then times `then` on it.
template <typename Then>
void onAFirstPage(benchmark::State& state, bool firstPageTimed, Then then)
{
    std::unique_ptr<DrugList> list(westernInStock());
    timeEach(state, [&](size_t) {
        if (!firstPageTimed)
            state.PauseTiming();
        list->invalidate();
        list->load(db(), true, DrugList::Choice::Western, true);
        if (!firstPageTimed)
            state.ResumeTiming();
        then(*list);
        benchmark::DoNotOptimize(list->rowCount());
    });
}

// A station window's first read of its list (or after switching the
// choice): its first screen.
void BM_DrugListFirstScreen(benchmark::State& state)
{
    onAFirstPage(state, true, [](DrugList&) {});
}

// The first read finished: its first screen and then every page of the
// rest, which the station reads while it waits for input.
void BM_DrugListWholeRead(benchmark::State& state)
{
    onAFirstPage(state, true, [](DrugList& list) { list.readAll(); });
}

// One page of the rest, as the station reads while it waits for input.
void BM_DrugListIdlePage(benchmark::State& state)
{
    onAFirstPage(state, false, [](DrugList& list) { list.readMore(); });
}

// The first letter typed in the station before any of the rest arrived:
// the station reads the rest while it waits (ui/IdleReading), so the letter
// filters the rows read so far, its first screen; the rest is left to
// arrive (untimed, the reading stopped).
void BM_DrugListFilterBeforeTheRest(benchmark::State& state)
{
    std::unique_ptr<DrugList> list(westernInStock());
    IdleReading reading(db(), nullptr);
    reading.add(&list->rows(), list.get());
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        list->setFilter(QString());
        list->invalidate();
        list->load(db(), true, DrugList::Choice::Western, true);
        reading.start();
        state.ResumeTiming();
        list->setFilter(QStringLiteral("y"));
        benchmark::DoNotOptimize(list->rowCount());
        state.PauseTiming();
        reading.stop();
        state.ResumeTiming();
    });
}

// Typing in the list once the station waited (the rest read, the searched
// cells prepared): a code's letters one a repetition, then erased again.
void BM_DrugListFilterAfterTheRest(benchmark::State& state)
{
    // One list for the whole run (each repetition calls this anew).
    static DrugList* list = [] {
        DrugList* l = westernInStock();
        l->invalidate();
        l->load(db(), true, DrugList::Choice::Western, true);
        l->readAll();
        while (l->prepare(20000)) {
        }
        return l;
    }();
    static const QStringList typed = {QStringLiteral("y"),   QStringLiteral("yp"), QStringLiteral("yp1"),
                                      QStringLiteral("yp12"), QStringLiteral("yp1"), QStringLiteral("yp"),
                                      QStringLiteral("y"),   QString()};
    static size_t n = 0; // over the repetitions
    timeEach(state, [&](size_t) {
        list->setFilter(typed.at(qsizetype(n++ % size_t(typed.size()))));
        benchmark::DoNotOptimize(list->rowCount());
    });
}

// The Western station (stock managed) opened offscreen up to its first
// screen drawn: the first of the process (the rows kept by earlier windows
// are forgotten before each repetition, untimed) reads its drug list's first
// page; a later one starts from the rows the window before it kept.
void stationOpening(benchmark::State& state, bool first)
{
    prepareWidgets();
    LoginContext ctx = doctor();
    ctx.stockMode = QStringLiteral("1");
    if (!first) {
        TForm_CFLR w(ctx, QStringLiteral("西医")); // the list read whole once, outside the timing
        w.drugs()->readAll();
    }
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        if (first)
            keptdrugrows::forgetAll();
        state.ResumeTiming();
        TForm_CFLR w(ctx, QStringLiteral("西医"));
        benchmark::DoNotOptimize(w.grab());
        benchmark::DoNotOptimize(w.drugs()->rowCount());
    });
}

void BM_DrugListStationOpening(benchmark::State& state)
{
    stationOpening(state, true);
}

void BM_DrugListStationOpeningAgain(benchmark::State& state)
{
    stationOpening(state, false);
}

// The station's list after a charge took from one of its batches: only that
// batch is read again and put in place.
void BM_DrugListAfterACharge(benchmark::State& state)
{
    DrugList list({DrugList::Column::DM, DrugList::Column::YPMC, DrugList::Column::CFHSL});
    list.load(db(), true, DrugList::Choice::Western, true);
    list.readAll();
    const QVariant batch = db().scalar(
        QStringLiteral("SELECT MIN(RID) FROM MZ_YF WHERE YPFL = ? AND CFHSL > 1"), {QStringLiteral("西药")});
    static size_t n = 0; // over the repetitions
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        // Taken, then given back by the next repetition: the dataset stays as it was.
        db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + ? WHERE RID = ?"), {n++ % 2 ? 1 : -1, batch});
        state.ResumeTiming();
        if (!list.load(db(), true, DrugList::Choice::Western, true))
            state.SkipWithError("the list was not read again");
        benchmark::DoNotOptimize(list.rowCount());
    });
}

// The station's list after the dictionary changed two batches' describing
// values (an alias each): the two rows are read again and merged in place.
// Every second repetition puts them back, so the dataset stays as it was.
void BM_DrugListAfterADictionaryChange(benchmark::State& state)
{
    DrugList list({DrugList::Column::DM, DrugList::Column::YPMC, DrugList::Column::CFHSL});
    list.load(db(), true, DrugList::Choice::Western, true);
    list.readAll();
    QVariantList batches;
    QStringList aliases;
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT RID, YPBM FROM MZ_YF WHERE YPFL = ? AND CFHSL > 1 AND RID % 997 = 0"),
                                {QStringLiteral("西药")});
        while (q.next() && batches.size() < 2) {
            batches << q.value(0);
            aliases << q.value(1).toString();
        }
    }
    static size_t n = 0;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const bool putBack = n++ % 2 == 1;
        for (qsizetype i = 0; i < batches.size(); ++i)
            db().exec(QStringLiteral("UPDATE MZ_YF SET YPBM = ? WHERE RID = ?"),
                      {putBack ? aliases.at(i) : aliases.at(i) + QStringLiteral("（新）"), batches.at(i)});
        state.ResumeTiming();
        if (!list.load(db(), true, DrugList::Choice::Western, true))
            state.SkipWithError("the list was not read again");
        benchmark::DoNotOptimize(list.rowCount());
    });
}

// "登录" of the administrator the set-up made (its password is a slow hash on
// purpose), then the main window's commands enabled by the rights.
void BM_LoginAndRights(benchmark::State& state)
{
    static QHash<QString, QAction*> commands = [] {
        QHash<QString, QAction*> out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT CDMCEN FROM MZ_CDMC"));
        while (q.next())
            out.insert(q.value(0).toString().trimmed(), new QAction(q.value(0).toString(), qApp));
        return out;
    }();
    timeEach(state, [&](size_t) {
        LoginContext ctx;
        LoginRules rules(db());
        if (rules.login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), true, ctx)
            != LoginRules::Outcome::Ok) {
            skip(state, QStringLiteral("not logged in"));
            return;
        }
        MenuRights::apply(ctx, commands, {});
    });
}

void BM_Registration(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("挂号室"), QStringLiteral("王挂号"));
    RegistrationDesk desk(ctx);
    const QStringList departments = desk.departments();
    timeEach(state, [&](size_t i) {
        RegistrationEntry e;
        e.name = QStringLiteral("测试%1").arg(i);
        e.ageYears = QStringLiteral("30");
        e.department = departments.value(0);
        e.tel = QStringLiteral("13900000000");
        const QString shown = desk.previewNumber();
        if (desk.save(e, shown) != RegistrationDesk::SaveOutcome::Saved)
            state.SkipWithError("not registered");
    });
}

void BM_ExaminationSave(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    ensureExaminationItem();
    static size_t n = 50000;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        PrescriptionHeader header;
        PrescriptionLines unused(PrescriptionLines::Mode::Western);
        prepare(n++, header, unused);
        ExaminationOrder order(ctx, header);
        ItemLines& lines = order.lines();
        lines.loadItems();
        lines.addItem(0, lines.lineCount() - 1, order.addedValues());
        state.ResumeTiming();
        // Numbers are time codes: each order its own second, twenty years back.
        const auto r = order.save(QDateTime::currentDateTime().addYears(-20).addSecs(qint64(n)));
        if (r.outcome != ExaminationOrder::Outcome::Saved)
            skip(state, r.message);
    });
}

void BM_TillCharge(benchmark::State& state)
{
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const Written w = savedPrescription();
        state.ResumeTiming();
        const QString error = w.error.isEmpty() ? chargeAtTill(w.visit) : w.error;
        if (!error.isEmpty())
            skip(state, error);
    });
}

void BM_Refund(benchmark::State& state)
{
    const LoginContext ctx = till();
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const Written w = chargedPrescription();
        state.ResumeTiming();
        if (!w.error.isEmpty())
            skip(state, w.error);
        else if (Refund::refund(ctx, w.visit, w.number).outcome != Refund::Outcome::Refunded)
            skip(state, QStringLiteral("not refunded: ") + Refund::refund(ctx, w.visit, w.number).message);
    });
}

// Taken in the picker and stamped dispensed; false when not.
bool dispensed(LoginContext& ctx, const QString& number)
{
    PendingPrescriptions picker(ctx);
    picker.loadOpening();
    int row = -1;
    for (int r = 0; r < picker.rows().rowCount() && row < 0; ++r)
        if (picker.rows().value(r, QStringLiteral("MZCFH")).toString() == number)
            row = r;
    Dispensing d(ctx);
    return row >= 0 && d.take(picker.rows(), row) == Dispensing::Choice::Taken
        && PrescriptionPrint(ctx).stampDispensed(number);
}

// The return counter: the day's patients, the patient, the prescription,
// and the return of a dispensed prescription.
void BM_DrugReturn(benchmark::State& state)
{
    LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        Written w = chargedPrescription();
        if (w.error.isEmpty() && !dispensed(ctx, w.number))
            w.error = QStringLiteral("not dispensed");
        state.ResumeTiming();
        if (!w.error.isEmpty()) {
            skip(state, w.error);
            return;
        }
        DrugReturn counter(ctx);
        counter.loadPatients();
        const int patient = rowOf(counter.patients(), QStringLiteral("MZID"), w.visit);
        if (patient >= 0)
            counter.choosePatient(patient);
        const int prescription = rowOf(counter.prescriptions(), QStringLiteral("MZCFH"), w.number);
        if (prescription < 0) {
            skip(state, QStringLiteral("not listed for return"));
            return;
        }
        counter.choosePrescription(prescription);
        if (counter.returnDrugs(prescription) != DrugReturn::Outcome::Returned)
            skip(state, QStringLiteral("not returned"));
    });
}

// The medical record window: the patient's records listed, a new one saved.
void BM_MedicalRecord(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    seedRecordsAndTemplates();
    static size_t n = 7;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        PrescriptionHeader header;
        PrescriptionLines unused(PrescriptionLines::Mode::Western);
        prepare(n++, header, unused);
        // The patient as the picker fills the header: the records of every
        // visit are listed by identity number, else by name and telephone.
        QSqlQuery who = db().exec(QStringLiteral("SELECT MZTEL, SFZH FROM MZ_GH WHERE MZID = ?"), {header.visitNumber});
        if (who.next()) {
            header.tel = who.value(0).toString().trimmed();
            header.idNumber = who.value(1).toString().trimmed();
        }
        state.ResumeTiming();
        MedicalRecord record(ctx, header);
        record.list(false);
        record.saveNew(MedicalRecord::defaultText());
    });
}

// The templates window: the doctor's Western templates with all their lines.
void BM_TemplatesOpening(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    seedRecordsAndTemplates();
    timeEach(state, [&](size_t) {
        TemplateBook book(ctx, PrescriptionLines::Mode::Western);
        book.load(true);
        benchmark::DoNotOptimize(book.templates()->rowCount());
    });
}

// The doctor station's history page ("浏览"), one station kept open: by
// name, by prescription number, or by time (as it opens: the last week).
void history(benchmark::State& state, int choice, const QStringList& texts)
{
    static LoginContext ctx = [] {
        LoginContext c = doctor();
        c.stockMode = QStringLiteral("1");
        return c;
    }();
    static TForm_CFLR* station = new TForm_CFLR(ctx, QStringLiteral("西医"));
    station->historyChoice(choice)->setChecked(true);
    timeEach(state, [&](size_t i) {
        if (!texts.isEmpty())
            station->historySearch()->setText(texts.at(qsizetype(i % size_t(texts.size()))));
        station->browseHistory();
        benchmark::DoNotOptimize(station->historyModel()->rowCount());
    });
}

QStringList samplePrescriptions()
{
    QStringList out;
    QSqlQuery q = db().exec(QStringLiteral("SELECT MZCFH FROM MZ_MXZ WHERE XH % 4999 = 0"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void BM_HistoryByName(benchmark::State& state)
{
    QStringList names;
    for (const QString& v : sampleVisits())
        names << v.section(QLatin1Char('\t'), 1);
    history(state, 0, names);
}

void BM_HistoryByPrescription(benchmark::State& state)
{
    static const QStringList numbers = samplePrescriptions();
    history(state, 1, numbers);
}

void BM_HistoryByTime(benchmark::State& state)
{
    history(state, 2, {});
}

// The pharmacist takes the newest waiting prescription from the picker's
// first page and stamps it dispensed.
void BM_DispensingTakeAndStamp(benchmark::State& state)
{
    LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const Written w = chargedPrescription();
        state.ResumeTiming();
        if (!w.error.isEmpty())
            skip(state, w.error);
        else if (!dispensed(ctx, w.number))
            skip(state, QStringLiteral("not dispensed"));
    });
}

void BM_DispensingPickerOpening(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t) {
        PendingPrescriptions p(ctx);
        p.loadOpening();
        benchmark::DoNotOptimize(p.rows().rowCount());
    });
}

// The dispensing picker as the pharmacist opens it: the window and its
// first screen.
void BM_DispensingPickerWindow(benchmark::State& state)
{
    prepareWidgets();
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t) {
        Dispensing target(ctx);
        TForm_HZXX_FY picker(ctx, target);
        benchmark::DoNotOptimize(picker.list()->model()->rowCount());
    });
}

// The first search typed into a picker just opened (opened outside the
// timing): a patient's whole name, two characters of it, a visit number, and
// two characters no row holds (the whole list looked at).
enum class PickerSearch { Name, NamePart, VisitNumber, Nothing };
void pickerSearch(benchmark::State& state, PickerSearch by)
{
    prepareWidgets();
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    static size_t n = 0; // over the repetitions
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const QStringList visit = sampleVisits().at(qsizetype(n++ * 7 % size_t(sampleVisits().size()))).split(QLatin1Char('\t'));
        const QString text = by == PickerSearch::VisitNumber ? visit.at(0)
            : by == PickerSearch::NamePart                    ? visit.at(1).right(2)
            : by == PickerSearch::Nothing                     ? QStringLiteral("龘龘")
                                                              : visit.at(1);
        auto target = std::make_unique<Dispensing>(ctx);
        auto picker = std::make_unique<TForm_HZXX_FY>(ctx, *target);
        QLineEdit* box = picker->searchBox();
        state.ResumeTiming();
        box->setText(text);
        Q_EMIT box->textEdited(text); // as typed into the box
        benchmark::DoNotOptimize(picker->list()->model()->rowCount());
        state.PauseTiming();
        picker.reset();
        state.ResumeTiming();
    });
}

void BM_DispensingPickerSearchByName(benchmark::State& state)
{
    pickerSearch(state, PickerSearch::Name);
}

void BM_DispensingPickerSearchByNamePart(benchmark::State& state)
{
    pickerSearch(state, PickerSearch::NamePart);
}

void BM_DispensingPickerSearchByVisitNumber(benchmark::State& state)
{
    pickerSearch(state, PickerSearch::VisitNumber);
}

void BM_DispensingPickerSearchFindingNothing(benchmark::State& state)
{
    pickerSearch(state, PickerSearch::Nothing);
}

void BM_DispensingQueryByName(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t i) {
        Dispensing d(ctx);
        d.query(Dispensing::QueryBy::Name, sampleVisits().at(qsizetype(i % size_t(sampleVisits().size()))).section(QLatin1Char('\t'), 1),
                {}, {});
        benchmark::DoNotOptimize(d.queryRows().rowCount());
    });
}

void BM_PatientPickerOpening(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("内科"), QStringLiteral("周明远"));
    // The first window's set-up (about 10 ms of a first opening of 18 ms
    // measured here) is paid outside the timing; the picker's own first query
    // on the connection stays in the timing.
    prepareWidgets();
    timeEach(state, [&](size_t) {
        PrescriptionHeader header;
        TForm_HZXXCX picker(ctx, header);
        benchmark::DoNotOptimize(&picker);
    });
}

} // namespace

BENCHMARK(BM_PrescriptionSave)->Apply(configure);
BENCHMARK(BM_DispensingPickerOpening)->Apply(configure);
BENCHMARK(BM_DispensingQueryByName)->Apply(configure);
BENCHMARK(BM_DispensingPickerWindow)->Apply(configure);
BENCHMARK(BM_DispensingPickerSearchByName)->Apply(configure);
BENCHMARK(BM_DispensingPickerSearchByNamePart)->Apply(configure);
BENCHMARK(BM_DispensingPickerSearchByVisitNumber)->Apply(configure);
BENCHMARK(BM_DispensingPickerSearchFindingNothing)->Apply(configure);
BENCHMARK(BM_PatientPickerOpening)->Apply(configure);
BENCHMARK(BM_LoginAndRights)->Apply(configure);
BENCHMARK(BM_NewPrescriptionDrugList)->Apply(configure);
BENCHMARK(BM_DrugListFirstScreen)->Apply(configure);
BENCHMARK(BM_DrugListWholeRead)->Apply(configure);
BENCHMARK(BM_DrugListIdlePage)->Apply(configure);
BENCHMARK(BM_DrugListFilterBeforeTheRest)->Apply(configure);
BENCHMARK(BM_DrugListFilterAfterTheRest)->Apply(configure);
BENCHMARK(BM_DrugListStationOpening)->Apply(configure);
BENCHMARK(BM_DrugListStationOpeningAgain)->Apply(configure);
BENCHMARK(BM_DrugListAfterACharge)->Apply(configure);
BENCHMARK(BM_DrugListAfterADictionaryChange)->Apply(configure);
BENCHMARK(BM_Registration)->Apply(configure);
BENCHMARK(BM_ExaminationSave)->Apply(configure);
BENCHMARK(BM_TillCharge)->Apply(configure);
BENCHMARK(BM_Refund)->Apply(configure);
BENCHMARK(BM_DispensingTakeAndStamp)->Apply(configure);
BENCHMARK(BM_DrugReturn)->Apply(configure);
BENCHMARK(BM_MedicalRecord)->Apply(configure);
BENCHMARK(BM_TemplatesOpening)->Apply(configure);
BENCHMARK(BM_HistoryByName)->Apply(configure);
BENCHMARK(BM_HistoryByPrescription)->Apply(configure);
BENCHMARK(BM_HistoryByTime)->Apply(configure);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariable("ZORVEL_BENCH_PG").isEmpty() && qEnvironmentVariable("ZORVEL_BENCH_DB").isEmpty()) {
        fprintf(stderr, "set ZORVEL_BENCH_DB (embedded file) or ZORVEL_BENCH_PG (connection text)\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
