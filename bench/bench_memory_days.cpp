// The workstations' days of bench_memory, through their windows as a user
// drives them: the modal windows a command opens (pickers, the print
// window) are acted on inside their own event loop, as in the window tests.
#include "ClinicBench.h"
#include "MemoryDay.h"
#include "StockDocuments.h"

#include "charging/RefundDesk.h"
#include "charging/TForm_DRCFH.h"
#include "charging/TForm_MZSF.h"
#include "charging/TForm_MZTF.h"
#include "doctor/DrugList.h"
#include "doctor/TForm_BL.h"
#include "doctor/TForm_CFLR.h"
#include "pharmacy/Dispensing.h"
#include "pharmacy/DrugReturn.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "pharmacy/TForm_YFFY.h"
#include "pharmacy/TForm_YFTY.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "registration/TForm_HZXXCX.h"
#include "reports/ReportView.h"
#include "reports/TForm_PRINT.h"
#include "startup/LoginContext.h"
#include "support/Modal.h"
#include "ui/Messages.h"
#include "shell/WindowRegistry.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <memory>

using namespace zorvel;
using clinicbench::rowOf;

namespace memoryday {

namespace {

// The messages shown since the last look, then forgotten.
QStringList shown()
{
    auto& recorded = dynamic_cast<RecordingMessages&>(Messages::instance());
    const QStringList texts = recorded.texts();
    recorded.clear();
    return texts;
}

// A step that should have shown exactly the expected messages.
void expectShown(const QStringList& expected, const QString& step)
{
    const QStringList texts = shown();
    if (texts != expected)
        failed(step + QStringLiteral(": ") + texts.join(QStringLiteral(" | ")));
}

// Makes the row of the view whose column shows the text current, the list
// scrolled down a page at a time until it shows it; false when it lists none.
bool selectRow(QTableView* view, int column, const QString& text)
{
    QAbstractItemModel* m = view->model();
    for (int r = 0;; ++r) {
        if (r == m->rowCount()) {
            if (!m->canFetchMore({}))
                return false;
            m->fetchMore({});
            if (r == m->rowCount())
                return false;
        }
        if (m->index(r, column).data().toString().trimmed() == text) {
            view->setCurrentIndex(m->index(r, column));
            return true;
        }
    }
}

// A click on a row of a list whose rows are the rules' model.
bool clickRow(QTableView* view, RowsModel& rows, const QString& field, const QString& text)
{
    const int row = rowOf(rows, field, text);
    if (row < 0)
        return false;
    const QModelIndex i = rows.index(row, 0);
    view->setCurrentIndex(i);
    Q_EMIT view->clicked(i);
    return true;
}

// Runs the command; act handles the modal window of type W it opens.
template <class W>
void withModal(std::function<void(W*)> act, const std::function<void()>& command)
{
    QPointer<QTimer> watch = zorvel::test::whenShown<W>(std::move(act));
    command();
    delete watch.data(); // when no such window opened
}

// A working window opened from the menu and drawn.
template <class W, class... Args>
std::unique_ptr<W> openWindow(Args&&... args)
{
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    w->show();
    settle();
    return w;
}

// A working window closed as its "退出" does, and gone.
template <class W>
void closeWindow(std::unique_ptr<W>& w)
{
    static_cast<QDialog*>(w.get())->reject(); // the window's own reject, protected in some
    if (w->isVisible())
        failed(QStringLiteral("%1 did not close").arg(w->objectName()));
    w.reset();
    settle();
    WindowRegistry::windowClosed(); // as the main window does once a working window is gone
}

// ---- the doctor station ----

// "..." beside the name: the patient chosen in the picker's list of the
// day's registrations.
bool pickPatient(TForm_CFLR& station, const Patient& p)
{
    bool chosen = false;
    withModal<TForm_HZXXCX>(
        [&](TForm_HZXXCX* picker) {
            chosen = selectRow(picker->list(), 0, p.visit) && picker->chooseCurrent();
            if (picker->isVisible())
                picker->reject();
        },
        [&] { station.pickPatient(); });
    return chosen && station.header().visitNumber.trimmed() == p.visit;
}

// A drug found in the station's list by its code, as typed, and taken with
// a double-click; then its quantity (Western) or dose (herbal).
bool takeDrug(TForm_CFLR& station, const Drug& want)
{
    const bool western = station.western();
    const double need = western ? 1 : 70; // herbs: 10 g for 7 doses
    DrugList* list = station.drugs();
    list->setFilter(want.dm.trimmed());
    int row = -1;
    for (int r = 0; r < list->rowCount() && row < 0; ++r) {
        const Drug d = list->drug(r);
        if (d.dm.trimmed() == want.dm.trimmed() && d.cfhsl >= need)
            row = r;
    }
    if (row < 0) {
        list->setFilter(QString());
        return false;
    }
    station.drugView()->setCurrentIndex(list->index(row, 0));
    station.chooseDrugListRow();
    PrescriptionLines* lines = station.lines();
    int line = -1;
    for (int r = 0; r < lines->count(); ++r)
        if (lines->line(r).hasDrug() && lines->line(r).dm.trimmed() == want.dm.trimmed())
            line = r;
    const auto field = western ? PrescriptionLines::Field::SL : PrescriptionLines::Field::YCJL;
    const QString quantity = western ? QStringLiteral("1") : QStringLiteral("10");
    return line >= 0 && lines->setData(lines->index(line, lines->column(field)), quantity, Qt::EditRole);
}

// One patient at a station: picked, three or four Western drugs (six herbs
// for seven doses), saved; printed to PDF through the print window, or the
// next prescription started with "取消".
void writePrescription(TForm_CFLR& station, const Patient& p, size_t n, bool print)
{
    const QString step = QStringLiteral("prescription for %1").arg(p.visit);
    if (!pickPatient(station, p)) {
        failed(step + QStringLiteral(": patient not picked"));
        return;
    }
    const std::vector<Drug>& drugs = station.western() ? clinicbench::sampleDrugs() : clinicbench::sampleHerbs();
    const size_t count = station.western() ? 3 + n % 2 : 6;
    if (!station.western())
        station.dosesBox()->setCurrentText(QStringLiteral("7"));
    for (size_t k = 0; k < count; ++k)
        if (!takeDrug(station, drugs.at((n * 7 + k) % drugs.size())))
            failed(step + QStringLiteral(": drug not taken"));
    if (print) {
        bool printed = false;
        withModal<TForm_PRINT>(
            [&](TForm_PRINT* w) {
                printed = w->view()->pageCount() > 0 && w->view()->writePdfTo(pdfPath(QStringLiteral("station.pdf")));
                w->reject();
            },
            [&] { station.saveAndPrint(); });
        if (!printed)
            failed(step + QStringLiteral(": not printed"));
    } else {
        if (!station.save())
            failed(step + QStringLiteral(": not saved"));
        station.action(QStringLiteral("取消"))->trigger();
    }
    expectShown({}, step);
}

// The history page: the last week (as the page opens), then by the
// patient's name, a prescription's lines shown; back to the prescription.
void browseHistory(TForm_CFLR& station, const QString& name)
{
    station.historyChoice(2)->setChecked(true);
    station.pages()->setCurrentIndex(1);
    station.historyChoice(0)->setChecked(true);
    station.historySearch()->setText(name);
    station.browseHistory();
    if (station.historyModel()->rowCount() > 0)
        station.showHistoryLines(0);
    else
        failed(QStringLiteral("no history for ") + name);
    station.pages()->setCurrentIndex(0);
    expectShown({}, QStringLiteral("history"));
}

// "病历" opened from the station, its earlier records by "全部病历" (every
// patient's), the first one shown; closed. The rows it listed, -1 when it
// did not open.
int browseAllRecords(TForm_CFLR& station)
{
    int listed = -1;
    withModal<TForm_BL>(
        [&](TForm_BL* w) {
            w->pages()->setCurrentIndex(1);
            w->everyoneChoice()->setChecked(true);
            QTableView* list = w->historyList();
            listed = list->model()->rowCount();
            if (listed > 0)
                list->setCurrentIndex(list->model()->index(0, 0));
            w->reject();
        },
        [&] { station.action(QStringLiteral("病历"))->trigger(); });
    if (listed < 0)
        failed(QStringLiteral("病历 did not open"));
    expectShown({}, QStringLiteral("全部病历"));
    return listed;
}

// ---- the pharmacy's stock windows ----

// Until the window has read the rest of its pick lists and prepared their
// filters while idle, as it does while the user looks at it.
template <class W>
void waitForLists(W& w, const QList<DrugPickList*>& lists)
{
    const bool done = waitUntil(
        [&] {
            for (DrugPickList* l : lists)
                if (l->rows().canFetchMore({}))
                    return false;
            for (QTimer* t : w.template findChildren<QTimer*>())
                if (t->isActive())
                    return false;
            return true;
        },
        300);
    if (!done)
        failed(w.objectName() + QStringLiteral(": lists not read whole"));
}

// A stock window opened, read whole, the n-th document of three drugs
// saved (and printed, previewed), read again, closed.
// openPhase: reported once the lists are read, when not empty.
template <class W>
void stockDocument(LoginContext& ctx, size_t n, const QString& openPhase)
{
    auto w = openWindow<W>(ctx);
    QList<DrugPickList*> lists{&w->rules().stock()};
    if constexpr (std::is_same_v<W, TForm_YPRK>)
        lists << &w->rules().dictionary();
    waitForLists(*w, lists);
    if (!openPhase.isEmpty())
        report(openPhase);
    w->startClicked();
    const QString error = clinicbench::addDrugs(w->rules(), n);
    if (!error.isEmpty())
        failed(w->objectName() + QStringLiteral(": ") + error);
    w->saveClicked();
    const QStringList texts = shown();
    if (w->rules().document().unsaved() || texts.size() != 1)
        failed(w->objectName() + QStringLiteral(": not saved: ") + texts.join(QStringLiteral(" | ")));
    waitForLists(*w, lists);
    closeWindow(w);
}

} // namespace

void doctorDay(LoginContext& ctx, const std::vector<Patient>& patients)
{
    auto station = openWindow<TForm_CFLR>(ctx, QStringLiteral("西医"));
    if (!waitUntil([&] { return station->drugs()->complete(); }, 300))
        failed(QStringLiteral("the station's drug list not read whole"));
    report(QStringLiteral("doctor station open, its drug list read"));
    int prints = 0;
    for (size_t i = 0; i < patients.size(); ++i) {
        const Patient& p = patients[i];
        const bool print = i % 15 == 7 || i % 15 == 14;
        prints += print;
        if (p.herbal) {
            // The herbal station, opened for the one patient.
            auto herbal = openWindow<TForm_CFLR>(ctx, QStringLiteral("中医"));
            writePrescription(*herbal, p, i, print);
            closeWindow(herbal);
        } else {
            writePrescription(*station, p, i, print);
        }
        if (i % 30 == 15)
            browseHistory(*station, p.name);
        if (i % 50 == 25) {
            const int listed = browseAllRecords(*station);
            if (i == 25)
                report(QStringLiteral("doctor: 全部病历, %1 records listed").arg(listed));
        }
        if ((i + 1) % 50 == 0)
            report(QStringLiteral("doctor: %1 patients, %2 printed").arg(i + 1).arg(prints));
    }
    closeWindow(station);
    report(QStringLiteral("doctor station closed"));
}

void tillDay(LoginContext& ctx, const std::vector<Patient>& patients)
{
    auto till = openWindow<TForm_MZSF>(ctx);
    QRadioButton* preview = nullptr;
    for (QRadioButton* b : till->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("预览"))
            preview = b;
    report(QStringLiteral("till open"));
    int printed = 0;
    for (size_t i = 0; i < patients.size(); ++i) {
        const Patient& p = patients[i];
        const QString step = QStringLiteral("charge of %1").arg(p.visit);
        till->startClicked();
        bool taken = false;
        withModal<TForm_DRCFH>(
            [&](TForm_DRCFH* picker) {
                taken = selectRow(picker->visits(), 0, p.visit) && picker->takeOver(false);
                if (picker->isVisible())
                    picker->reject();
            },
            [&] { till->pickVisit(); });
        if (!taken) {
            failed(step + QStringLiteral(": visit not taken over"));
            shown();
            continue;
        }
        till->receivedBox()->setText(till->totalBox()->text());
        // Every sixth receipt printed, the others previewed and closed.
        const bool print = i % 6 == 5;
        (print ? till->printChoice() : preview)->setChecked(true);
        printed += print;
        if (!till->confirmClicked())
            failed(step + QStringLiteral(": not charged"));
        expectShown({QStringLiteral("收 费 成 功！")}, step);
        if ((i + 1) % 100 == 0)
            report(QStringLiteral("till: %1 charges, %2 receipts printed").arg(i + 1).arg(printed));
    }
    // "门诊退费", opened for each refund; it closes itself once done.
    for (size_t k = 0; k < 20 && k * 15 < patients.size(); ++k) {
        const Patient& p = patients[k * 15];
        auto refunds = openWindow<TForm_MZTF>(ctx);
        refunds->visitBox()->setText(p.visit);
        refunds->queryClicked();
        if (!clickRow(refunds->prescriptionList(), refunds->desk().prescriptions(), QStringLiteral("MZCFH"), p.number))
            failed(QStringLiteral("refund of %1: not listed").arg(p.visit));
        refunds->refundClicked();
        expectShown({RefundDesk::doneMessage()}, QStringLiteral("refund of %1").arg(p.visit));
        refunds.reset();
        settle();
    }
    report(QStringLiteral("till: 20 refunds"));
    closeWindow(till);
    report(QStringLiteral("till closed"));
}

void pharmacyDay(LoginContext& ctx, const std::vector<Patient>& patients)
{
    auto window = openWindow<TForm_YFFY>(ctx);
    report(QStringLiteral("dispensing window open"));
    // The newest first: the picker opens on its first page of the newest.
    std::vector<Patient> dispensed;
    for (size_t n = 0; n < patients.size(); ++n) {
        const Patient& p = patients[patients.size() - 1 - n];
        const QString step = QStringLiteral("dispensing for %1").arg(p.visit);
        bool chosen = false;
        withModal<TForm_HZXX_FY>(
            [&](TForm_HZXX_FY* picker) {
                // Every hundredth patient searched by name first.
                if (n % 100 == 0) {
                    picker->searchBox()->setText(p.name);
                    picker->queryClicked();
                }
                if (selectRow(picker->list(), 0, p.visit)) { // a walk-in visit: one prescription
                    picker->action(QStringLiteral("确定"))->trigger();
                    chosen = !picker->isVisible();
                }
                if (picker->isVisible())
                    picker->reject();
            },
            [&] { window->pickClicked(); });
        if (!chosen || window->visitBox()->text().trimmed() != p.visit
            || window->numberBox()->text().trimmed() != p.number) {
            failed(step + QStringLiteral(": not picked"));
            shown();
            continue;
        }
        bool printed = false;
        withModal<TForm_PRINT>(
            [&](TForm_PRINT* w) {
                const QString pdf = pdfPath(QStringLiteral("dispensing.pdf"));
                printed = w->view()->pageCount() > 0 && w->view()->writePdfTo(pdf);
                w->reject();
            },
            [&] { window->dispenseClicked(); });
        if (!printed)
            failed(step + QStringLiteral(": not printed"));
        expectShown({Dispensing::dispensedMessage()}, step);
        dispensed.push_back(p);
        if ((n + 1) % 100 == 0)
            report(QStringLiteral("pharmacy: %1 dispensed").arg(n + 1));
    }
    // "药房退药", opened for each patient who brings drugs back.
    int returns = 0;
    for (const Patient& p : dispensed) {
        if (p.herbal || returns == 20)
            continue;
        ++returns;
        const QString step = QStringLiteral("return for %1").arg(p.visit);
        auto counter = openWindow<TForm_YFTY>(ctx);
        if (!clickRow(counter->patientList(), counter->rules().patients(), QStringLiteral("MZID"), p.visit)
            || !clickRow(counter->prescriptionList(), counter->rules().prescriptions(), QStringLiteral("MZCFH"),
                         p.number))
            failed(step + QStringLiteral(": not listed"));
        const QString question = counter->rules().confirmation(counter->prescriptionList()->currentIndex().row());
        counter->returnClicked();
        expectShown({question, DrugReturn::returnedMessage()}, step);
        closeWindow(counter);
    }
    report(QStringLiteral("pharmacy: %1 returns").arg(returns));
    closeWindow(window);
    report(QStringLiteral("dispensing window closed"));
    // Each receipt's drugs go back to their supplier on the return after it.
    for (size_t k = 0; k < 3; ++k) {
        stockDocument<TForm_YPRK>(ctx, 3000 + k,
                                  k == 0 ? QStringLiteral("stock-in window 1 open, lists read") : QString());
        report(QStringLiteral("stock-in window %1 closed").arg(k + 1));
        stockDocument<TForm_YPTH>(ctx, 3000 + k,
                                  k == 0 ? QStringLiteral("supplier-return window 1 open, list read") : QString());
        report(QStringLiteral("supplier-return window %1 closed").arg(k + 1));
    }
}

} // namespace memoryday
