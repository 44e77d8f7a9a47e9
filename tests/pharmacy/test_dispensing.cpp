// Dispensing on both back ends: the picker's lists, colours, search and time
// query; choosing; "发药" through the print window with kinds "7" and "8" and
// the stamp; nothing dispensed twice; the page "发药查询".
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "pharmacy/PendingPrescriptions.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "pharmacy/TForm_YFFY.h"
#include "reports/PrescriptionPrint.h"
#include "reports/TForm_PRINT.h"
#include "safety/PatientSafety.h"
#include "startup/SharedValues.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/VisitFlow.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <sqlite3.h>

using namespace zorvel;
using namespace zorvel::test;

namespace {

QStringList columnTexts(QAbstractItemModel* m, int column)
{
    QStringList out;
    // Counts the rows the model holds now; a list read in pages gives only those fetched so far. A
    // position in the result is also the model's row, which the callers use to find a
    // prescription.
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

class Dispensings : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        sharedValues() = SharedValues{};
        flow = std::make_unique<VisitFlow>(db());
        pharmacist = LoginContext::forOperator(db(), QStringLiteral("药房"), QStringLiteral("郑药师"));
        tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        herb = makeDrug(QStringLiteral("黄芪"), 0.05, QStringLiteral("中草药"));
        tabletStock = addStock(db(), tablet, 200);
        addStock(db(), herb, 2000);
    }

    struct Rx {
        QString visit, number, name;
    };
    // A charged prescription of a new patient.
    Rx western(const QString& name, const QString& tel = QStringLiteral("13912345678"))
    {
        // The patient header brings its own visit number, which charging and the later lookups
        // need. The two lines hold the same drug, 6 and 4, and stay separate: the tests expect 2
        // rows, not one of 10.
        PrescriptionHeader h = VisitFlow::patient(name);
        h.tel = tel;
        const QString number = flow->western(h, {{tablet, 6}, {tablet, 4}});
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        return {h.visitNumber, number, name};
    }
    Rx herbal(const QString& name)
    {
        // Four lines of one herb, so a herbal prescription shows 4 rows where a western one shows
        // 2.
        PrescriptionHeader h = VisitFlow::patient(name);
        const QString number = flow->herbal(h, {{herb, 10}, {herb, 15}, {herb, 6}, {herb, 9}}, 7);
        EXPECT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        return {h.visitNumber, number, name};
    }
    // The dispensing time as the database returns it. Callers pass it through readDateTime,
    // readStamp or isEmptyDate, because its raw form may differ between the back ends.
    QVariant fyDate(const Rx& rx)
    {
        return db().scalar(QStringLiteral("SELECT FYDate FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"), {rx.number, rx.visit});
    }

    // Opens the picker with "...", optionally runs "查询" over the last hour,
    // and double-clicks the row of the prescription.
    void pick(TForm_YFFY& w, const QString& number, bool queryAll = false)
    {
        // Set by the callback and read as soon as the click returns, so the picker has to open and
        // close within that click. The callback is therefore registered before the button is
        // pressed.
        bool found = false;
        whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
            if (queryAll) {
                // An hour either side of now takes in whatever the test has just created, and this
                // query also lists prescriptions already dispensed, which the server's opening
                // list leaves out.
                p->fromBox()->setText(stampText(QDateTime::currentDateTime().addSecs(-3600)));
                p->toBox()->setText(stampText(QDateTime::currentDateTime().addSecs(3600)));
                p->queryClicked();
            }
            QTableView* list = p->list();
            const int row = static_cast<int>(columnTexts(list->model(), 1).indexOf(number));
            // The dialog is closed here too, so that a missing number ends in the failure below
            // and not in a picker left open.
            if (row < 0) {
                p->reject();
                return;
            }
            found = true;
            // visualRect gives viewport coordinates, so the mouse events go to the viewport and
            // not to the table itself. The view accepts a double click only on the cell last
            // pressed, which is why a plain click on the same point comes first.
            const QRect cell = list->visualRect(list->model()->index(row, 4));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        });
        w.pickButton()->click();
        EXPECT_TRUE(found) << "not in the picker: " << number.toStdString();
    }

    // What one attempt to dispense produced. With windows at 0 the attempt ended before any print
    // window opened, and the other fields keep their defaults.
    struct Printed {
        int windows = 0;
        QString kind, templateName;
        int pages = 0;
    };
    // "发药", closing the print window once it has prepared its print.
    Printed dispense(TForm_YFFY& w)
    {
        Printed p;
        // The callback writes into the local p, so it must not outlive this function. When no
        // print window appears the timer is still waiting and is deleted below; when it has
        // already gone the QPointer is null and the delete does nothing.
        QPointer<QTimer> watch = whenShown<TForm_PRINT>([&](TForm_PRINT* print) {
            ++p.windows;
            // Everything is read while the print window is open, before reject() lets the
            // dispensing go on.
            p.kind = sharedValues().printKind;
            p.templateName = print->report().name();
            p.pages = print->view()->pageCount();
            print->reject();
        });
        w.action(QStringLiteral("发药"))->trigger();
        delete watch.data();
        return p;
    }

    std::unique_ptr<VisitFlow> flow;
    LoginContext pharmacist;
    Drug tablet, herb;
    QVariant tabletStock;
};

TEST_P(Dispensings, PickerListsColoursSearchAndTimeQuery)
{
    MessageRecorder rec;
    const Rx refunded = western(QStringLiteral("冯退费"));
    ASSERT_EQ(Refund::refund(flow->till, refunded.visit, refunded.number).outcome, Refund::Outcome::Refunded);
    const Rx dispensed = western(QStringLiteral("陈已发"));
    PrescriptionPrint(pharmacist).stampDispensed(dispensed.number);
    const Rx waiting = western(QStringLiteral("林小满"), QStringLiteral("13955667788"));
    const Rx herbs = herbal(QStringLiteral("林小雨"));
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("检查者"));
    flow->examination(h, {QStringLiteral("心电图")}); // not the pharmacy's

    Dispensing target(pharmacist);
    TForm_HZXX_FY p(pharmacist, target);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    QAbstractItemModel* m = p.list()->model();
    // Newest first; the server lists only what waits, the embedded file everything.
    const QStringList waitingOnly{herbs.number, waiting.number};
    const QStringList everything{herbs.number, waiting.number, dispensed.number, refunded.number};
    EXPECT_EQ(columnTexts(m, 1), server() ? waitingOnly : everything);
    for (int r = 0; r < m->rowCount(); ++r) {
        const bool yellow = m->index(r, 1).data() != dispensed.number;
        EXPECT_EQ(m->index(r, 5).data(Qt::BackgroundRole), yellow ? QVariant(look::kYellow) : QVariant())
            << m->index(r, 1).data().toString().toStdString();
    }
    EXPECT_EQ(p.list()->toolTip(), QStringLiteral("双击选择,黄色记录表示为没有发放的药品"));

    // Search: name, phone, prescription or visit number contains the text.
    type(p.searchBox(), QStringLiteral("林小"));
    EXPECT_EQ(columnTexts(m, 1), waitingOnly);
    p.searchBox()->clear();
    type(p.searchBox(), QStringLiteral("5566"));
    EXPECT_EQ(columnTexts(m, 1), QStringList{waiting.number});
    p.searchBox()->selectAll();
    type(p.searchBox(), QStringLiteral(" "));
    EXPECT_TRUE(p.searchBox()->text().isEmpty());
    EXPECT_EQ(m->rowCount(), server() ? 2 : 4);
    type(p.searchBox(), dispensed.number.right(6));
    EXPECT_EQ(columnTexts(m, 1).contains(dispensed.number), !server());
    p.searchBox()->selectAll();
    type(p.searchBox(), QStringLiteral(" "));

    // "查询" lists every state on both back ends; nothing outside the times.
    p.fromBox()->setText(stampText(QDateTime::currentDateTime().addSecs(-3600)));
    p.toBox()->setText(stampText(QDateTime::currentDateTime().addSecs(3600)));
    p.queryClicked();
    EXPECT_EQ(columnTexts(m, 1), everything);
    p.fromBox()->setText(QStringLiteral("2020-01-01 00:00:00"));
    p.toBox()->setText(QStringLiteral("2020-01-02 00:00:00"));
    p.queryClicked();
    EXPECT_EQ(m->rowCount(), 0);
    p.fromBox()->setText(QStringLiteral("2020-13-45 00:00:00"));
    p.queryClicked();
    EXPECT_EQ(rec->texts(), QStringList{form::badTimeMessage(QStringLiteral("起始时间"))});
}

TEST_P(Dispensings, DispensingPrintsByKindStampsOnceAndEmptiesTheHeader)
{
    const Rx westernRx = western(QStringLiteral("林小满"));
    const Rx herbalRx = herbal(QStringLiteral("林小雨"));
    const struct {
        Rx rx;
        const char* kind;
        const char* templateName;
        int lines;
    } cases[] = {
        {westernRx, "7", "门诊中西药处方", 2},
        {herbalRx, "8", "门诊中草药处方", 4},
    };
    const double stockBefore = stockOf(db(), tabletStock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MessageRecorder rec;
        TForm_YFFY w(pharmacist);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        sharedValues().doctorStationMode = QStringLiteral("西医");
        TForm_YFFY fresh(pharmacist); // opening forgets the doctor station
        EXPECT_TRUE(sharedValues().doctorStationMode.isEmpty());

        pick(w, c.rx.number);
        EXPECT_EQ(w.nameBox()->text(), c.rx.name);
        EXPECT_EQ(w.sexBox()->currentText(), QStringLiteral("女"));
        EXPECT_EQ(w.visitBox()->text(), c.rx.visit);
        EXPECT_EQ(w.numberBox()->text(), c.rx.number);
        ASSERT_EQ(w.lineGrid()->model()->rowCount(), c.lines);
        EXPECT_EQ(w.footer()->text(Dispensing::CFLR), QStringLiteral("总计："));
        const double total = db().scalar(QStringLiteral("SELECT SUM(JE) FROM MZ_CFXX WHERE MZCFH = ?"), {c.rx.number})
                                 .toDouble();
        EXPECT_GT(total, 0);
        EXPECT_EQ(w.footer()->text(Dispensing::JE), money::text(total));

        const Printed printed = dispense(w);
        EXPECT_EQ(printed.windows, 1);
        EXPECT_EQ(printed.kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(printed.templateName, QString::fromUtf8(c.templateName));
        EXPECT_GT(printed.pages, 0);
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("药品发放成功!")});
        const QDateTime stamped = readDateTime(fyDate(c.rx));
        EXPECT_LE(qAbs(stamped.secsTo(QDateTime::currentDateTime())), 5);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT FYOperator FROM MZ_MXZ WHERE MZCFH = ?"), {c.rx.number}).toString(),
                  QStringLiteral("郑药师"));
        EXPECT_TRUE(w.nameBox()->text().isEmpty());
        EXPECT_TRUE(w.numberBox()->text().isEmpty());
        EXPECT_TRUE(w.visitBox()->text().isEmpty());
        // The next patient never sees this one's lines or total.
        EXPECT_EQ(w.lineGrid()->model()->rowCount(), 0);
        EXPECT_EQ(w.footer()->text(Dispensing::JE), money::text(0));

        // Chosen again (listed by "查询" on both back ends): refused, the
        // header stays empty, so "发药" prints nothing and stamps nothing.
        rec->clear();
        pick(w, c.rx.number, true);
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("查询药品失败!")});
        EXPECT_TRUE(w.nameBox()->text().isEmpty());
        EXPECT_TRUE(w.numberBox()->text().isEmpty());
        EXPECT_EQ(w.lineGrid()->model()->rowCount(), 0);
        rec->clear();
        EXPECT_EQ(dispense(w).windows, 0);
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请选择患者后再点击【发药】按键")});
        EXPECT_EQ(readDateTime(fyDate(c.rx)), stamped);
    }
    EXPECT_EQ(stockOf(db(), tabletStock), stockBefore); // dispensing moves no stock

    // Dispensed: gone from the server's waiting list, no longer yellow in the
    // embedded file's.
    Dispensing target(pharmacist);
    TForm_HZXX_FY p(pharmacist, target);
    QAbstractItemModel* m = p.list()->model();
    const int row = static_cast<int>(columnTexts(m, 1).indexOf(westernRx.number));
    if (server()) {
        EXPECT_EQ(row, -1);
    } else {
        ASSERT_GE(row, 0);
        EXPECT_EQ(m->index(row, 0).data(Qt::BackgroundRole), QVariant());
    }
}

// "发药" asks the database twice: once where the prescription stands, read
// with the print's rows, and once for the stamp. The print is what the
// separate reads give (the rows, the bracket marks stored for an infusion
// group, the total); a herbal prescription's state is one read of its own.
TEST_P(Dispensings, DispensingReadsItsPrintWithItsStateAndStampsInTwoRequests)
{
    const Rx plain = western(QStringLiteral("两次"));
    const Rx infusion = western(QStringLiteral("输液者"));
    db().exec(QStringLiteral("UPDATE MZ_CFXX SET YYFS = ?, MAINFZH = 1 WHERE MZCFH = ? AND MZID = ?"),
              {QStringLiteral("静滴"), infusion.number, infusion.visit});
    PrescriptionHeader unpaidHeader = VisitFlow::patient(QStringLiteral("未收费"));
    const QString unpaidNumber = flow->western(unpaidHeader, {{tablet, 2}});
    const Rx unpaid{unpaidHeader.visitNumber, unpaidNumber, unpaidHeader.name};
    const Rx herbs = herbal(QStringLiteral("草药"));
    auto taken = [&](const Rx& rx) {
        auto d = std::make_unique<Dispensing>(pharmacist);
        RowsModel picked({});
        picked.load(db(), QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"), {rx.number, rx.visit});
        EXPECT_EQ(d->take(picked, 0), Dispensing::Choice::Taken);
        return d;
    };
    const struct {
        const Rx* rx;
        bool unpaid;
        qint64 requests; // the check, the print and the stamp
        QStringList marks;
    } cases[] = {
        {&plain, false, 2, {QString(), QString()}},
        {&infusion, false, 2 + 4, {QStringLiteral("┏"), QStringLiteral("┗")}}, // and the marks in a transaction
        {&unpaid, true, 2, {QString()}},
        {&herbs, false, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rx->name.toStdString());
        auto d = taken(*c.rx);
        startLog(db());
        const Connection::Traffic before = db().traffic();
        PrescriptionPrint check(pharmacist);
        Dispensing::Readiness ready = d->readiness(check);
        EXPECT_TRUE(ready.state.waiting);
        EXPECT_EQ(ready.state.unpaid, c.unpaid);
        if (c.marks.isEmpty()) {
            EXPECT_FALSE(ready.print);
            EXPECT_EQ(db().traffic().requests - before.requests, c.requests);
            continue;
        }
        ASSERT_TRUE(ready.print);
        PrescriptionPrint window(pharmacist);
        window.setVisitNumber(c.rx->visit);
        window.useRead(std::move(*ready.print));
        const std::optional<WesternPrint> printed = window.westernPrint(c.rx->number, PrescriptionPrint::StoredMarks::Keep);
        ASSERT_TRUE(printed);
        EXPECT_TRUE(window.stampDispensed(c.rx->number));
        // The stamp with the log's row, in a transaction.
        EXPECT_EQ(db().traffic().requests - before.requests, c.requests + 2 + logRequests(db()));

        // As the separate reads give it, the marks stored.
        PrescriptionPrint reads(pharmacist);
        reads.setVisitNumber(c.rx->visit);
        const reports::ReportData rows = reads.westernRows(c.rx->number);
        ASSERT_EQ(printed->rows.columns(), rows.columns());
        ASSERT_EQ(printed->rows.rowCount(), rows.rowCount());
        QStringList marks;
        for (int r = 0; r < rows.rowCount(); ++r) {
            marks << rows.value(r, QStringLiteral("FZBZ")).toString();
            for (int col = 0; col < rows.columns().size(); ++col)
                EXPECT_EQ(printed->rows.value(r, col).toString(), rows.value(r, col).toString())
                    << rows.columns().at(col).toStdString();
        }
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(printed->total, reads.total(c.rx->number));
        EXPECT_FALSE(d->readiness(check).state.waiting); // dispensed now
    }
}

// The pharmacist's second check: the dispensing window shows what the checks
// find in the chosen prescription now and what the doctor stored with it; a
// stop is dispensed only after the pharmacist confirms (Enter declines),
// warnings and a clean prescription go straight to the print.
TEST_P(Dispensings, SafetyFindingsAndTheDoctorsReasonAreShownBeforeDispensing)
{
    const struct {
        const char* title;
        bool herbal;
        bool allergic;          // 青霉素类 kept for the patient
        const char* reason;     // stored by the doctor; empty for none
        bool pregnant;
        const char* summary;
        const char* rule;       // a part of the first finding; empty for none
        bool asks;
        const char* note;       // a part of the doctor's note; empty for none
    } cases[] = {
        {"过敏而有理由", false, true, "皮试阴性，已告知", false, "1项禁止、0项警告", "青霉素类", true, "皮试阴性，已告知"},
        {"过敏史在保存后记下", false, true, "", false, "1项禁止、0项警告", "青霉素类", true, ""},
        {"只有重复", true, false, "", true, "0项禁止、1项警告", "黄芪在同一处方中开了4次", false, "妊娠"},
        {"无问题", false, false, "", false, "未发现用药安全问题", "", false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString name = QStringLiteral("复核者%1").arg(++n);
        const QString tel = c.herbal ? QString() : QStringLiteral("13912345678");
        Rx rx;
        if (c.herbal) {
            rx = herbal(name); // the same herb on four lines
        } else {
            PrescriptionHeader h = VisitFlow::patient(name);
            h.tel = tel;
            rx = {QString(), flow->western(h, {{tablet, 2}}), name};
            rx.visit = h.visitNumber;
            ASSERT_EQ(flow->charge(rx.visit).outcome, Charge::Outcome::Charged);
        }
        if (c.allergic) {
            ASSERT_TRUE(safety::addAllergy(db(), {QString(), name, tel}, QStringLiteral("青霉素类"), QStringLiteral("医生")));
        }
        safety::Review review;
        review.reason = QString::fromUtf8(c.reason);
        review.doctor = QStringLiteral("周明远");
        review.time = QStringLiteral("2025-03-04 10:20:30");
        if (c.pregnant)
            review.pregnant = true;
        safety::writeReview(db(), rx.visit, rx.number, review);

        MessageRecorder rec;
        TForm_YFFY w(pharmacist);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        pick(w, rx.number);
        ASSERT_EQ(w.numberBox()->text(), rx.number);
        EXPECT_TRUE(w.safetySummary()->text().contains(QString::fromUtf8(c.summary)))
            << w.safetySummary()->text().toStdString();
        QAbstractItemModel* found = w.safetyList()->model();
        EXPECT_EQ(w.safetyList()->isVisibleTo(&w), *c.rule != 0);
        if (*c.rule) {
            EXPECT_TRUE(found->index(0, 3).data().toString().contains(QString::fromUtf8(c.rule)))
                << found->index(0, 3).data().toString().toStdString();
        }
        EXPECT_EQ(w.doctorNote()->isVisibleTo(&w), *c.note != 0);
        if (*c.note) {
            EXPECT_TRUE(w.doctorNote()->text().contains(QString::fromUtf8(c.note)));
        }
        if (*c.reason) {
            EXPECT_TRUE(w.doctorNote()->text().contains(QStringLiteral("周明远 2025-03-04 10:20:30")));
        }

        if (c.asks) {
            rec->answers = {false};
            EXPECT_EQ(dispense(w).windows, 0);
            ASSERT_EQ(rec->entries.size(), 1);
            EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
            EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
            const QString& question = rec->entries[0].text;
            EXPECT_TRUE(question.contains(QString::fromUtf8(c.rule)));
            EXPECT_TRUE(question.contains(*c.reason ? QString::fromUtf8(c.reason) : QStringLiteral("医生未填写理由")))
                << question.toStdString();
            EXPECT_TRUE(isEmptyDate(fyDate(rx)));
            EXPECT_EQ(w.numberBox()->text(), rx.number); // still there for a later try
            rec->clear();
            rec->answers = {true};
        }
        EXPECT_EQ(dispense(w).windows, 1);
        EXPECT_EQ(rec->texts().size(), c.asks ? 2 : 1) << rec->texts().join('|').toStdString();
        EXPECT_EQ(rec->texts().last(), QStringLiteral("药品发放成功!"));
        EXPECT_FALSE(isEmptyDate(fyDate(rx)));
        // The next patient starts without this one's findings.
        EXPECT_EQ(found->rowCount(), 0);
        EXPECT_FALSE(w.doctorNote()->isVisibleTo(&w));
    }
}

// Another workstation dispenses or refunds the chosen prescription before
// "发药": it is not printed or stamped again.
TEST_P(Dispensings, PrescriptionChangedAfterChoosingIsNotDispensed)
{
    const struct {
        const char* name;
        std::function<void(const Rx&)> meanwhile;
    } cases[] = {
        {"dispensed", [this](const Rx& rx) { PrescriptionPrint(pharmacist).stampDispensed(rx.number); }},
        {"refunded",
         [this](const Rx& rx) {
             ASSERT_EQ(Refund::refund(flow->till, rx.visit, rx.number).outcome, Refund::Outcome::Refunded);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rx rx = western(QString::fromUtf8(c.name));
        MessageRecorder rec;
        TForm_YFFY w(pharmacist);
        w.show();
        pick(w, rx.number);
        ASSERT_EQ(w.numberBox()->text(), rx.number);
        c.meanwhile(rx);
        const QVariant before = fyDate(rx);
        EXPECT_EQ(dispense(w).windows, 0);
        EXPECT_EQ(rec->texts(), QStringList{Dispensing::notWaitingMessage()});
        EXPECT_TRUE(w.nameBox()->text().isEmpty());
        EXPECT_EQ(w.lineGrid()->model()->rowCount(), 0);
        EXPECT_EQ(readStamp(fyDate(rx)), readStamp(before));
    }
}

// A prescription the till has not charged is handed out only when the
// pharmacist confirms; declining dispenses nothing and keeps it chosen.
TEST_P(Dispensings, UnpaidPrescriptionAsksFirst)
{
    // Written through the flow directly, because the western() helper would charge it.
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("欠费者"));
    const QString number = flow->western(h, {{tablet, 2}}); // not charged
    const Rx rx{h.visitNumber, number, h.name};
    const QString question = QStringLiteral("处方 %1（欠费者）尚未收费，确定要发药吗？").arg(rx.number);
    MessageRecorder rec;
    TForm_YFFY w(pharmacist);
    w.show();
    pick(w, rx.number);
    ASSERT_EQ(w.numberBox()->text(), rx.number);

    // The next confirmation is answered with no.
    rec->answers = {false};
    EXPECT_EQ(dispense(w).windows, 0);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].text, question);
    // Cancel is the preset answer, so confirming without choosing does not hand out unpaid drugs.
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(isEmptyDate(fyDate(rx)));
    // The prescription stays chosen, which lets the second attempt below run without opening the
    // picker again.
    EXPECT_EQ(w.numberBox()->text(), rx.number);

    rec->clear();
    rec->answers = {true};
    EXPECT_EQ(dispense(w).windows, 1);
    // The question comes back on the second attempt: declining once is not remembered, and the
    // success message follows only after the yes.
    EXPECT_EQ(rec->texts(), (QStringList{question, QStringLiteral("药品发放成功!")}));
    EXPECT_FALSE(isEmptyDate(fyDate(rx)));
    EXPECT_TRUE(isEmptyDate(db().scalar(QStringLiteral("SELECT SFDate FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"),
                                        {rx.number, rx.visit})))
        << "dispensing charges nothing";
    EXPECT_TRUE(w.numberBox()->text().isEmpty());
}

// The stamp is refused by the database: its own text is shown, never the
// template message, and nothing reads as dispensed.
TEST_P(Dispensings, StampRefusedByTheDatabaseShowsItsText)
{
    // Created and charged before the trigger exists. The trigger fires only for updates that name
    // FYDate, so reading and choosing the prescription still work and the stamp alone fails.
    const Rx rx = western(QStringLiteral("林小满"));
    if (server()) {
        // PostgreSQL triggers call a function, so one is made first; the quotes are doubled
        // because its body is itself a quoted string. SQLite takes the statements inside the
        // trigger and aborts with RAISE.
        db().exec(QStringLiteral("CREATE FUNCTION refuse_stamp() RETURNS trigger LANGUAGE plpgsql AS "
                                 "'BEGIN RAISE EXCEPTION ''发药记录已锁定''; END'"));
        db().exec(QStringLiteral("CREATE TRIGGER refuse_stamp BEFORE UPDATE OF FYDate ON MZ_MXZ "
                                 "FOR EACH ROW EXECUTE FUNCTION refuse_stamp()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_stamp BEFORE UPDATE OF FYDate ON MZ_MXZ "
                                 "BEGIN SELECT RAISE(ABORT, '发药记录已锁定'); END"));
    }
    MessageRecorder rec;
    TForm_YFFY w(pharmacist);
    w.show();
    pick(w, rx.number);
    const Printed printed = dispense(w);
    // The print is prepared even though the stamp fails, so the refusal shows up as a message and
    // not as a missing print window.
    EXPECT_EQ(printed.windows, 1);
    EXPECT_GT(printed.pages, 0);
    // One message only: the refusal must not be followed by the success text.
    ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("发药记录已锁定"))) << rec->last().toStdString();
    EXPECT_FALSE(rec->last().contains(QStringLiteral("Download")));
    EXPECT_TRUE(isEmptyDate(fyDate(rx)));
}

TEST_P(Dispensings, PrescriptionWithoutLinesAndAFailingPick)
{
    MessageRecorder rec;
    // The text form of the date that stands for "not yet". Here it fills the columns after
    // CreateDate, so the prescription counts as neither charged, refunded nor dispensed.
    const QString empty = stampText(emptyDate());
    // Inserted by hand, with no rows in MZ_CFXX, to get a prescription that can be chosen but has
    // no lines.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, MZSEX, FYLX, SFXM, ZXKS, CreateDate, SFDate, TFDate, "
                             "FYDate, TYDate, GHYYDate) VALUES ('77', '240101080000', '空处方', '男', '中西药费', '药品费', "
                             "'门诊药房', ?, ?, ?, ?, ?, ?)"),
              {nowStamp(), empty, empty, empty, empty, empty});
    TForm_YFFY w(pharmacist);
    w.show();
    pick(w, QStringLiteral("240101080000"));
    EXPECT_EQ(w.nameBox()->text(), QStringLiteral("空处方"));
    EXPECT_EQ(w.sexBox()->currentText(), QStringLiteral("男"));
    EXPECT_EQ(w.lineGrid()->model()->rowCount(), 0);
    // No answer is queued for the unpaid question, so this relies on the recorder confirming by
    // itself. The print window then opens, but reports that nothing is saved to print, and no
    // stamp is written.
    const Printed printed = dispense(w);
    EXPECT_EQ(printed.windows, 1);
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("处方 240101080000（空处方）尚未收费，确定要发药吗？"),
                                         QStringLiteral("\n处方没有保存，请保存后再打印！\n")}));
    EXPECT_TRUE(isEmptyDate(db().scalar(QStringLiteral("SELECT FYDate FROM MZ_MXZ WHERE MZID = '77'"))));

    // The lines cannot be read: the picker says why and stays open.
    const Rx rx = western(QStringLiteral("林小满"));
    // With the table of lines renamed, the picker can still list prescriptions from MZ_MXZ, and
    // only reading the chosen one's lines fails.
    db().exec(QStringLiteral("ALTER TABLE MZ_CFXX RENAME TO MZ_CFXX_AWAY"));
    rec->clear();
    bool stayedOpen = false;
    whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
        const int row = static_cast<int>(columnTexts(p->list()->model(), 1).indexOf(rx.number));
        p->list()->setCurrentIndex(p->list()->model()->index(row, 0));
        // Chooses through the action on the current row, where the other tests double-click.
        // Visibility is read straight afterwards, before the test closes the dialog itself.
        p->action(QStringLiteral("确定"))->trigger();
        stayedOpen = p->isVisible();
        p->reject();
    });
    w.pickButton()->click();
    // Restored before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    db().exec(QStringLiteral("ALTER TABLE MZ_CFXX_AWAY RENAME TO MZ_CFXX"));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(rec->entries.size(), 1);
    // Only the beginning is fixed; the text after the line break is left open.
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("调用患者信息失败！\n"))) << rec->last().toStdString();
    EXPECT_TRUE(w.nameBox()->text().isEmpty());
}

TEST_P(Dispensings, QueryPageListsPharmacyLinesByNameVisitOrTime)
{
    MessageRecorder rec;
    const Rx a = western(QStringLiteral("林小满"));
    const Rx b = herbal(QStringLiteral("林小雨"));
    // Only the first prescription is stamped, so the query page has dispensed and waiting lines to
    // show together.
    PrescriptionPrint(pharmacist).stampDispensed(a.number);
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("检查者"));
    // Must not appear in the results: the query by date would otherwise list more than the six
    // drug lines expected.
    flow->examination(h, {QStringLiteral("心电图")});

    TForm_YFFY w(pharmacist);
    w.show();
    // Leftover text typed before the page is opened, to show that switching to it starts with an
    // empty search.
    w.querySearchBox()->setText(QStringLiteral("旧的"));
    w.pages()->setCurrentIndex(1);
    EXPECT_TRUE(w.querySearchBox()->text().isEmpty());
    EXPECT_TRUE(w.queryChoice(Dispensing::QueryBy::Date)->isChecked());
    // The page opens on a search by date that starts seven days back, again with five seconds
    // allowed.
    const QDateTime from = QDateTime::fromString(w.queryFromBox()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_LE(qAbs(from.secsTo(QDateTime::currentDateTime().addDays(-7))), 5);

    // By name the first patient gives 2 tablet lines, by visit number the second gives 4 herb
    // lines, and by date, without text, all 6 appear.
    const struct {
        Dispensing::QueryBy by;
        QString text;
        QStringList drugs;
    } cases[] = {
        {Dispensing::QueryBy::Name, a.name, QStringList(2, tablet.ypmc)},
        {Dispensing::QueryBy::VisitNumber, b.visit, QStringList(4, herb.ypmc)},
        {Dispensing::QueryBy::Date, QString(), QStringList(2, tablet.ypmc) + QStringList(4, herb.ypmc)},
    };
    for (const auto& c : cases) {
        w.queryChoice(c.by)->click();
        w.querySearchBox()->clear();
        type(w.querySearchBox(), c.text);
        w.browseButton()->click();
        QStringList drugs = columnTexts(w.queryGrid()->model(), 0);
        // Both sides are sorted, so this checks which lines are found and not their order.
        drugs.sort();
        QStringList expected = c.drugs;
        expected.sort();
        EXPECT_EQ(drugs, expected) << c.text.toStdString();
    }
    // The dispensed lines show who dispensed them.
    EXPECT_TRUE(columnTexts(w.queryGrid()->model(), 9).contains(QStringLiteral("郑药师")));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
}

// The picker's lists are read a page at a time: whatever the page size, the
// rows and their order are those of the whole list read at once, with ties
// of CreateDate across a page edge, rows without a CreateDate (first on the
// server, last on the embedded file), other departments' rows, and a
// prescription saved while the list is open.
TEST_P(Dispensings, PickerPagesKeepTheRowsAndOrderOfTheWholeList)
{
    const QString pharmacy = QStringLiteral("门诊药房");
    const QString noon = QStringLiteral("2026-03-01 12:00:00");
    const struct {
        const char* number;
        const char* created; // empty: NULL
        bool dispensed;
        bool pharmacy;
    } fixture[] = {
        {"P01", "2026-03-01 11:00:00", false, true}, {"P02", "2026-03-01 12:00:00", false, true},
        {"P03", "2026-03-01 12:00:00", true, true},  {"P04", "2026-03-01 12:00:00", false, true},
        {"P05", "", false, true},                    {"P06", "2026-03-01 12:00:00", false, false},
        {"P07", "2026-03-02 08:00:00", false, true}, {"P08", "", true, true},
        {"P09", "2026-03-01 12:00:00", false, true}, {"P10", "", false, true},
        {"P11", "2026-02-28 23:59:59", false, true},
    };
    for (const auto& f : fixture) {
        const QString created = QString::fromLatin1(f.created);
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, ZXKS, MZNAME, CreateDate, FYDate, TFDate) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("V") + QString::fromLatin1(f.number), QString::fromLatin1(f.number),
                   f.pharmacy ? pharmacy : QStringLiteral("检验科"), QStringLiteral("页") + QString::fromLatin1(f.number),
                   created.isEmpty() ? QVariant() : QVariant(created),
                   f.dispensed ? QStringLiteral("2026-03-03 09:00:00") : QStringLiteral("1900-01-01 00:00:00"),
                   QStringLiteral("1900-01-01 00:00:00")});
    }
    // The list as one statement read it before it was paged.
    auto whole = [&](const QString& where, const QVariantList& binds) {
        QStringList out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZCFH FROM MZ_MXZ WHERE ZXKS = ?") + where
                                    + QStringLiteral(" ORDER BY CreateDate DESC, XH DESC"),
                                QVariantList{pharmacy} + binds);
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    const QString waiting = server() ? QStringLiteral(" AND FYDate = '1900-01-01' AND TFDate = '1900-01-01'") : QString();
    const QStringList opening = whole(waiting, {});
    const SqlCond range = dialect::dateTimeRange(db().dialect(), QStringLiteral("CreateDate"),
                                                 QStringLiteral("2026-03-01 00:00:00"), noon);
    const QStringList ranged = whole(QStringLiteral(" AND ") + range.sql, range.binds);
    // Reads the pages left; a list that keeps offering more than there are rows fails.
    auto readRest = [](RowsModel& rows) {
        for (int pages = 0; rows.canFetchMore({}); ++pages) {
            ASSERT_LT(pages, 40) << "pages never end";
            rows.fetchMore({});
        }
    };
    ASSERT_EQ(opening.size(), server() ? 8 : 10);
    ASSERT_EQ(ranged.size(), 5);

    for (int pageRows : {1, 2, 3, 4, 100}) {
        SCOPED_TRACE(pageRows);
        PendingPrescriptions p(pharmacist, pageRows);
        p.loadOpening();
        RowsModel& rows = p.rows();
        EXPECT_EQ(rows.rowCount(), std::min(pageRows, static_cast<int>(opening.size())));
        // Saved after the first page was read: listed only when it sorts
        // after the rows already read, and nothing repeats or goes missing.
        const QString saved = QStringLiteral("NEW%1").arg(pageRows);
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, ZXKS, CreateDate, FYDate, TFDate) VALUES "
                                 "('VNEW', ?, ?, '2026-03-05 00:00:00', '1900-01-01 00:00:00', '1900-01-01 00:00:00')"),
                  {saved, pharmacy});
        QStringList expected = whole(waiting, {});
        if (expected.indexOf(saved) < rows.rowCount())
            expected.removeOne(saved);
        readRest(rows);
        EXPECT_EQ(columnTexts(&rows, 1), expected);
        db().exec(QStringLiteral("DELETE FROM MZ_MXZ WHERE MZID = 'VNEW'"));

        // A search finds the rows past the first page as well, by pages.
        p.loadOpening();
        p.search(QStringLiteral("页P1"));
        readRest(rows);
        EXPECT_EQ(columnTexts(&rows, 1), opening.filter(QStringLiteral("P1")));
        p.search(QString());

        ASSERT_TRUE(p.loadRange(QStringLiteral("2026-03-01 00:00:00"), noon));
        readRest(rows);
        EXPECT_EQ(columnTexts(&rows, 1), ranged);
    }
}

// The picker's search, run by the database, lists what the list's own
// in-memory filter found in the whole list: the same rows in the same order.
// Letter case, parts of names, numbers of every searched column, several
// visits and prescriptions of one patient, dispensed and waiting, blanks
// around a name, quotes, rows at both ends of a "查询" and without a
// creation time, other departments, and texts that only the walk through
// the list serves (short ones, and one found in more rows than the
// embedded file's index sorts), each over pages of two rows.
TEST_P(Dispensings, PickerSearchListsWhatTheFilterOfTheWholeListFound)
{
    const QString pharmacy = QStringLiteral("门诊药房");
    const QString waiting = QStringLiteral("1900-01-01 00:00:00");
    const struct {
        const char *name, *tel, *number, *visit, *created; // created empty: NULL
        bool dispensed;
        bool pharmacy;
    } fixture[] = {
        {"Li Ming", "13800001111", "260301080001", "1001", "2026-03-01 08:00:01", false, true},
        {"li MING", "13800001111", "260302080002", "1002", "2026-03-02 08:00:02", true, true},
        {"LI MING", "13800001111", "260302080003", "1002", "2026-03-02 08:00:02", false, true},
        {"张三丰", "", "260301000000", "1003", "2026-03-01 00:00:00", false, true},
        {"张三", "13912345678", "260301120000", "1013", "2026-03-01 12:00:00", true, true},
        {"张三", "13912345678", "260301120001", "1014", "2026-03-01 12:00:01", false, true},
        {"欧阳\"娜\"", "0571-8888", "260228235959", "1004", "2026-02-28 23:59:59", false, true},
        {"  王五 ", " 13600000000", "260303090000", "1005", "", false, true},
        {"Ärzte Özil", "", "260303100000", "1006", "2026-03-03 10:00:00", false, true},
        {"张三丰", "13800001111", "260301060000", "1007", "2026-03-01 06:00:00", false, false},
    };
    for (const auto& f : fixture) {
        const QString created = QString::fromUtf8(f.created);
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZNAME, MZTEL, MZCFH, MZID, ZXKS, CreateDate, FYDate, TFDate) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QString::fromUtf8(f.name), QString::fromUtf8(f.tel), QString::fromUtf8(f.number),
                   QString::fromUtf8(f.visit), f.pharmacy ? pharmacy : QStringLiteral("检验科"),
                   created.isEmpty() ? QVariant() : QVariant(created),
                   f.dispensed ? QStringLiteral("2026-03-04 09:00:00") : waiting, waiting});
    }
    // More rows holding "批量0" than the embedded file's index sorts.
    std::vector<QVariantList> many;
    for (int i = 0; i < 2100; ++i)
        many.push_back({QStringLiteral("批量%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("B%1").arg(i),
                        QStringLiteral("9%1").arg(i), pharmacy,
                        QStringLiteral("2026-02-%1 08:00:00").arg(1 + i % 27, 2, 10, QLatin1Char('0')), waiting, waiting});
    db().insertRows(QStringLiteral("MZ_MXZ"),
                    {QStringLiteral("MZNAME"), QStringLiteral("MZCFH"), QStringLiteral("MZID"), QStringLiteral("ZXKS"),
                     QStringLiteral("CreateDate"), QStringLiteral("FYDate"), QStringLiteral("TFDate")},
                    many);

    auto readRest = [](RowsModel& rows) {
        for (int pages = 0; rows.canFetchMore({}); ++pages) {
            ASSERT_LT(pages, 2000) << "pages never end";
            rows.fetchMore({});
        }
    };
    const std::function<bool(PendingPrescriptions&)> lists[] = {
        [](PendingPrescriptions& p) {
            p.loadOpening();
            return true;
        },
        [](PendingPrescriptions& p) {
            return p.loadRange(QStringLiteral("2026-03-01 00:00:00"), QStringLiteral("2026-03-01 12:00:00"));
        },
    };
    const char* const texts[] = {"li m",   "LI MING", "Ming",   "i",     "张三",  "张三丰", "三",       "  张三 ",
                                 "王五",   "13800",   "0001",   "260301", "1002",  "9",      "\"娜\"",   "欧阳\"",
                                 "ärzte ö", "ÄRZTE",  "无此人", "12:00",  "门诊",  "批量",   "批量0",    "批量01",
                                 "批量2099", "B17",   "Ö",      "zi",     "阳",    "丰",     "\"",     "娜\""};
    for (const auto& list : lists) {
        // The whole list, filtered in memory as the picker filtered it.
        PendingPrescriptions whole(pharmacist, 100000);
        ASSERT_TRUE(list(whole));
        ContainsFilter inMemory({4, 13, 1, 0});
        inMemory.setSourceModel(&whole.rows());
        PendingPrescriptions paged(pharmacist, 2);
        ASSERT_TRUE(list(paged));
        for (const char* t : texts) {
            const QString text = QString::fromUtf8(t);
            SCOPED_TRACE(t);
            inMemory.setText(text);
            paged.search(text);
            readRest(paged.rows());
            const QStringList found = columnTexts(&paged.rows(), 1);
            EXPECT_EQ(found, columnTexts(&inMemory, 1));
            // The yellow of each row found goes with it.
            for (int r = 0; r < paged.rows().rowCount(); ++r)
                EXPECT_EQ(paged.undispensed(r), isEmptyDate(paged.rows().value(r, QStringLiteral("FYDate"))));
        }
        // "查询" keeps the text of the box; an empty text lists everything.
        paged.search(QStringLiteral("张三"));
        ASSERT_TRUE(list(paged));
        readRest(paged.rows());
        inMemory.setText(QStringLiteral("张三"));
        EXPECT_EQ(columnTexts(&paged.rows(), 1), columnTexts(&inMemory, 1));
        paged.search(QStringLiteral("  "));
        readRest(paged.rows());
        inMemory.setText(QString());
        EXPECT_EQ(columnTexts(&paged.rows(), 1), columnTexts(&inMemory, 1));
    }
}

// On the embedded file a search of a name, a phone or a number of three
// characters or more reads the rows it finds, not the list: every
// statement it runs takes the rows by key from the search index (no walk of
// the table or of an index in the list's order), and all of them together
// step about as often as a few rows need, far below one step per row of the
// 3000 others. (A shorter text walks the pharmacy's index, which holds the
// searched columns.)
TEST_P(Dispensings, PickerSearchReadsOnlyTheRowsItFinds)
{
    if (server())
        GTEST_SKIP() << "the server searches the waiting rows it lists";
    const QString waiting = QStringLiteral("1900-01-01 00:00:00");
    std::vector<QVariantList> others;
    for (int i = 0; i < 3000; ++i)
        others.push_back({QStringLiteral("患者%1").arg(i), QStringLiteral("8%1").arg(i), QStringLiteral("7%1").arg(i),
                          QStringLiteral("门诊药房"),
                          QStringLiteral("2026-02-%1 08:00:00").arg(1 + i % 27, 2, 10, QLatin1Char('0')), waiting, waiting});
    db().insertRows(QStringLiteral("MZ_MXZ"),
                    {QStringLiteral("MZNAME"), QStringLiteral("MZCFH"), QStringLiteral("MZID"), QStringLiteral("ZXKS"),
                     QStringLiteral("CreateDate"), QStringLiteral("FYDate"), QStringLiteral("TFDate")},
                    others);
    const Rx first = western(QStringLiteral("欧阳明月"), QStringLiteral("13755550001"));
    const Rx second = western(QStringLiteral("欧阳明月"), QStringLiteral("13755550001"));
    const Rx third = western(QStringLiteral("欧阳明月"), QStringLiteral("13755550001"));

    struct Statement {
        QString sql;
        int steps;
    };
    std::vector<Statement> ran;
    sqlite3* h = *static_cast<sqlite3* const*>(db().database().driver()->handle().data());
    const auto trace = [](unsigned, void* to, void* statement, void*) -> int {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        char* sql = sqlite3_expanded_sql(stmt);
        static_cast<std::vector<Statement>*>(to)->push_back(
            {QString::fromUtf8(sql), sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0)});
        sqlite3_free(sql);
        return 0;
    };
    const struct {
        QString text;
        QStringList rows;
    } searches[] = {
        {QStringLiteral("欧阳明月"), {third.number, second.number, first.number}},
        {QStringLiteral("37555500"), {third.number, second.number, first.number}},
        {first.number, {first.number}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.text.toStdString());
        PendingPrescriptions p(pharmacist, 2); // the second page as well
        p.loadOpening();
        ran.clear();
        sqlite3_trace_v2(h, SQLITE_TRACE_PROFILE, trace, &ran);
        p.search(s.text);
        while (p.rows().canFetchMore({}))
            p.rows().fetchMore({});
        sqlite3_trace_v2(h, 0, nullptr, nullptr);
        EXPECT_EQ(columnTexts(&p.rows(), 1), s.rows);
        int steps = 0;
        QStringList all;
        for (const Statement& st : ran) {
            // The search index's own statements on its tables read the index.
            if (st.sql.contains(QStringLiteral("'main'.")))
                continue;
            steps += st.steps;
            all << QString::number(st.steps) + QLatin1Char(' ') + st.sql;
            if (!st.sql.contains(QStringLiteral("FROM MZ_MXZ")))
                continue;
            QSqlQuery plan = db().exec(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql);
            QStringList lines;
            while (plan.next())
                lines << plan.value(3).toString();
            const QString text = lines.join(QLatin1Char('\n'));
            // By key: the row's own, or the date's index with the key.
            EXPECT_TRUE((text.contains(QStringLiteral("SEARCH MZ_MXZ USING INTEGER PRIMARY KEY"))
                            || text.contains(QStringLiteral("rowid=?)")))
                        && text.contains(QStringLiteral("VIRTUAL TABLE"))
                        && !text.contains(QRegularExpression(QStringLiteral("^SCAN MZ_MXZ"),
                                                             QRegularExpression::MultilineOption))
                        && !text.contains(QRegularExpression(QStringLiteral("^SEARCH MZ_MXZ .*\\((?!.*rowid=\\?).*\\)$"),
                                                             QRegularExpression::MultilineOption)))
                << st.sql.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_GE(ran.size(), 2u);
        EXPECT_LT(steps, 1500) << all.join(QLatin1Char('\n')).toStdString();
    }
}

// The picker by keyboard: typing searches, Down moves, Enter chooses the
// current row, Esc leaves without choosing.
TEST_P(Dispensings, PickerByKeyboard)
{
    const Rx lin = western(QStringLiteral("林小满"));
    const Rx chen = western(QStringLiteral("陈大文"));
    const Rx chen2 = western(QStringLiteral("陈大文"));
    MessageRecorder rec;
    TForm_YFFY w(pharmacist);
    w.show();
    QStringList listed;
    whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
        type(p->searchBox(), QStringLiteral("陈大"));
        listed = columnTexts(p->list()->model(), 1);
        QTest::keyClick(p->searchBox(), Qt::Key_Down);
        enter(p->searchBox());
    });
    w.pickButton()->click();
    EXPECT_EQ(listed, (QStringList{chen2.number, chen.number}));
    EXPECT_EQ(w.numberBox()->text(), chen.number);
    EXPECT_EQ(w.nameBox()->text(), QStringLiteral("陈大文"));
    EXPECT_EQ(w.lineGrid()->model()->rowCount(), 2);

    bool closed = false;
    whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
        type(p->searchBox(), lin.number);
        listed = columnTexts(p->list()->model(), 1);
        QTest::keyClick(p->searchBox(), Qt::Key_Escape);
        closed = !p->isVisible() && p->result() == QDialog::Rejected;
    });
    w.pickButton()->click();
    EXPECT_EQ(listed, QStringList{lin.number});
    EXPECT_TRUE(closed);
    EXPECT_EQ(w.numberBox()->text(), chen.number); // nothing chosen
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
}

// Runs each test once per back end; server() tells the tests which of the two they are on.
ZORVEL_BOTH_BACKENDS(Dispensings);

} // namespace
