// Drug returns from patients on both back ends: today's patients, their
// dispensed Western prescriptions, the confirmation and the single update,
// and the way round: charge, dispense, return, dispense again, refund.
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "pharmacy/PendingPrescriptions.h"
#include "pharmacy/TForm_YFTY.h"
#include "reports/PrescriptionPrint.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Index i of the result is model row i, so an indexOf on it can go straight to clickRow. A text
// that isn't there gives -1, which callers or clickRow itself must catch.
QStringList columnTexts(QAbstractItemModel* m, int column)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

// The click goes to the viewport because visualRect is in viewport coordinates. ASSERT_GE leaves
// only this helper on a negative row; the calling test runs on with its old selection.
void clickRow(QTableView* v, int row)
{
    ASSERT_GE(row, 0);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
}

class DrugReturns : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        flow = std::make_unique<VisitFlow>(db());
        pharmacist = LoginContext::forOperator(db(), {}, QStringLiteral("郑药师"));
        tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        const Drug herb = makeDrug(QStringLiteral("黄芪"), 0.05, QStringLiteral("中草药"));
        tabletStock = addStock(db(), tablet, 100);
        addStock(db(), herb, 2000);

        // Registered yesterday, lines of yesterday: not today's patient.
        PrescriptionHeader y = VisitFlow::patient(QStringLiteral("昨日"));
        dispensed(flow->western(y, {{tablet, 1}}));
        // Only CreateDate moves back, so the date alone has to keep this visit off the list: 王五
        // below is neither charged nor dispensed here and is still expected on it.
        db().exec(QStringLiteral("UPDATE MZ_CFXX SET CreateDate = ? WHERE MZID = ?"),
                  {stampText(QDateTime::currentDateTime().addDays(-1)), y.visitNumber});
        yesterday = y.visitNumber;

        PrescriptionHeader a = VisitFlow::patient(QStringLiteral("林小满"));
        // The line counts differ on purpose, one here and two in the next, so the row count of the
        // line list tells which prescription is chosen. The 6 comes back in the refund check.
        first = flow->western(a, {{tablet, 6}});
        second = flow->western(a, {{tablet, 2}, {tablet, 1}});
        // Dispensed like the two Western ones, so its absence from the window's list can only come
        // from its kind.
        herbal = flow->herbal(a, {{herb, 10}}, 3);
        // Left out of the dispensing loop below, so this one must be missing from the list for its
        // state, not its kind.
        waiting = flow->western(a, {{tablet, 1}});
        visit = a.visitNumber;
        EXPECT_EQ(flow->charge(visit).outcome, Charge::Outcome::Charged);
        for (const QString& n : {first, second, herbal})
            dispensed(n);

        PrescriptionHeader b = VisitFlow::patient(QStringLiteral("王五"));
        // Written last, so this visit heads the patient list and 林小满's stands at row 1; both the
        // order check and the keyboard test rely on it.
        flow->western(b, {{tablet, 1}});
        latest = b.visitNumber;
    }

    void dispensed(const QString& number) { PrescriptionPrint(pharmacist).stampDispensed(number); }

    // Dispensing fills the FY pair and a return empties it. The TY pair is filled by a return and
    // outlives a later dispensing, so FYDate alone tells whether the drugs are out. QVariant keeps
    // NULL apart from an empty string.
    struct State {
        QVariant fyDate, fyOperator, tyDate, tyOperator;
    };
    // Looks up by the fixture's visit as well as the number, so it works for 林小满's prescriptions
    // but not for yesterday's.
    State state(const QString& number)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT FYDate, FYOperator, TYDate, TYOperator FROM MZ_MXZ WHERE MZCFH = ? "
                                               "AND MZID = ?"),
                                {number, visit});
        // EXPECT, because the ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(q.next());
        return {q.value(0), q.value(1), q.value(2), q.value(3)};
    }

    std::unique_ptr<VisitFlow> flow;
    LoginContext pharmacist;
    Drug tablet;
    QVariant tabletStock;
    QString yesterday, visit, latest, first, second, herbal, waiting;
};

TEST_P(DrugReturns, ReturnTakesThePrescriptionBackToWaiting)
{
    MessageRecorder rec;
    TForm_YFTY w(pharmacist);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Nothing chosen: "退药" does nothing.
    w.action(QStringLiteral("退药"))->trigger();
    EXPECT_TRUE(rec->entries.isEmpty());

    // Kept as a snapshot: the row found in it is clicked again after the return, which needs the
    // patient list to hold its order.
    const QStringList patients = columnTexts(w.patientList()->model(), 0);
    EXPECT_EQ(patients.mid(0, 2), QStringList({latest, visit}));
    EXPECT_FALSE(patients.contains(yesterday));

    clickRow(w.patientList(), static_cast<int>(patients.indexOf(visit)));
    EXPECT_EQ(columnTexts(w.prescriptionList()->model(), 1), QStringList({first, second})); // no herbs, nothing waiting
    clickRow(w.prescriptionList(), 1);
    EXPECT_EQ(w.lineList()->model()->rowCount(), 2);
    // Ending on row 0 matters: it leaves the first prescription chosen for both the cancelled and
    // the confirmed return.
    clickRow(w.prescriptionList(), 0);
    ASSERT_EQ(w.lineList()->model()->rowCount(), 1);
    EXPECT_EQ(w.lineList()->model()->index(0, 2).data().toString(), tablet.ypmc);

    // Cancel changes nothing.
    const State before = state(first);
    rec->answers = {false};
    w.action(QStringLiteral("退药"))->trigger();
    const QString question =
        QStringLiteral("确定要进行退药操作吗？\n\n    姓名:林小满\n    就诊号:%1\n    处方号:%2").arg(visit, first);
    EXPECT_EQ(rec->texts(), QStringList{question});
    const State cancelled = state(first);
    EXPECT_EQ(readStamp(cancelled.fyDate), readStamp(before.fyDate));
    EXPECT_EQ(cancelled.fyOperator, before.fyOperator);
    EXPECT_EQ(readStamp(cancelled.tyDate), readStamp(before.tyDate));
    EXPECT_EQ(cancelled.tyOperator, before.tyOperator);

    const double stock = stockOf(db(), tabletStock);
    rec->clear();
    // No new answer is set this time, and the question is expected to count as agreed.
    w.action(QStringLiteral("退药"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList({question, QStringLiteral("退药操作成功！")}));
    // The list empties although the second prescription could still be returned; choosing the
    // patient again, further down, brings that one back.
    EXPECT_EQ(w.prescriptionList()->model()->rowCount(), 0);
    const State returned = state(first);
    EXPECT_TRUE(isEmptyDate(returned.fyDate));
    EXPECT_EQ(returned.fyOperator.toString(), QString());
    // toString gives an empty text for NULL too, so this second check is what proves an empty
    // string was written.
    EXPECT_FALSE(returned.fyOperator.isNull());
    EXPECT_LE(qAbs(readDateTime(returned.tyDate).secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(returned.tyOperator.toString(), QStringLiteral("郑药师"));
    // Same patient and visit, so this shows the update is narrowed by prescription number.
    EXPECT_FALSE(isEmptyDate(state(second).fyDate));
    EXPECT_EQ(stockOf(db(), tabletStock), stock); // a return moves no stock

    // Waiting again in the dispensing picker, and no longer listed here.
    PendingPrescriptions pending(pharmacist);
    pending.loadOpening();
    const int row = static_cast<int>(columnTexts(&pending.rows(), 1).indexOf(first));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(pending.undispensed(row));
    clickRow(w.patientList(), static_cast<int>(patients.indexOf(visit)));
    EXPECT_EQ(columnTexts(w.prescriptionList()->model(), 1), QStringList{second});

    // Dispensed again, the return stays on record; refunded, the stock comes back.
    dispensed(first);
    const State again = state(first);
    EXPECT_FALSE(isEmptyDate(again.fyDate));
    // A filled TYDate therefore doesn't mean the prescription is returned now.
    EXPECT_EQ(readStamp(again.tyDate), readStamp(returned.tyDate));
    ASSERT_EQ(Refund::refund(flow->till, visit, first).outcome, Refund::Outcome::Refunded);
    // Stock follows the money, not the handing over: the return left it at its earlier value, and
    // only the refund adds the 6 tablets.
    EXPECT_EQ(stockOf(db(), tabletStock), stock + 6);
}

// The lists by keyboard: the arrows choose a patient and a prescription as a
// click does, Enter moves on to the next list.
TEST_P(DrugReturns, ListsTakeArrowsAndEnter)
{
    MessageRecorder rec;
    TForm_YFTY w(pharmacist);
    w.show();
    // Key focus needs an active window; without it the hasFocus checks below would fail.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QStringList patients = columnTexts(w.patientList()->model(), 0);
    const int row = static_cast<int>(patients.indexOf(visit));
    // Also makes sure at least one Down is pressed, so the arrows and not the starting row choose
    // the patient.
    ASSERT_GE(row, 1); // the latest patient comes first

    w.patientList()->setFocus();
    QTest::keyClick(w.patientList(), Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(w.patientList(), Qt::Key_Down);
    EXPECT_EQ(columnTexts(w.prescriptionList()->model(), 1), QStringList({first, second}));
    // The first prescription's lines at once.
    ASSERT_EQ(w.lineList()->model()->rowCount(), 1);
    QTest::keyClick(w.patientList(), Qt::Key_Return);
    EXPECT_TRUE(w.prescriptionList()->hasFocus());
    QTest::keyClick(w.prescriptionList(), Qt::Key_Down);
    EXPECT_EQ(w.lineList()->model()->rowCount(), 2);
    // Back to the first prescription, which is the one the return key must then act on.
    QTest::keyClick(w.prescriptionList(), Qt::Key_Up);
    EXPECT_EQ(w.lineList()->model()->rowCount(), 1);
    QTest::keyClick(w.prescriptionList(), Qt::Key_Return);
    EXPECT_TRUE(w.lineList()->hasFocus());

    // 退药's key returns the prescription the arrows chose.
    rec->answers = {true};
    // Sent to the line list, where Enter left the focus, so the key has to work away from the
    // prescription list.
    QTest::keyClick(w.lineList(), Qt::Key_F8);
    EXPECT_EQ(rec->texts(),
              QStringList({QStringLiteral("确定要进行退药操作吗？\n\n    姓名:林小满\n    就诊号:%1\n    处方号:%2").arg(visit, first),
                           QStringLiteral("退药操作成功！")}));
    EXPECT_TRUE(isEmptyDate(state(first).fyDate));
    EXPECT_FALSE(isEmptyDate(state(second).fyDate));
}

// Two pharmacists with the same list: the second return finds the
// prescription already back to waiting and changes nothing.
TEST_P(DrugReturns, SecondReturnFromAnOldListChangesNothing)
{
    MessageRecorder rec;
    // A copy with another name, so the operator stored afterwards shows whose return was written.
    LoginContext other = pharmacist;
    other.userName = QStringLiteral("钱药师");
    TForm_YFTY mine(pharmacist);
    TForm_YFTY theirs(other);
    // Both windows choose the prescription before either returns it; otherwise the second would
    // load a fresh list without it.
    for (TForm_YFTY* w : {&mine, &theirs}) {
        w->show();
        clickRow(w->patientList(), static_cast<int>(columnTexts(w->patientList()->model(), 0).indexOf(visit)));
        clickRow(w->prescriptionList(), 0);
    }
    mine.action(QStringLiteral("退药"))->trigger();
    const State returned = state(first);
    rec->clear();
    theirs.action(QStringLiteral("退药"))->trigger();
    // The question and then the refusal: the old state is noticed only after the pharmacist
    // confirms.
    ASSERT_EQ(rec->entries.size(), 2);
    EXPECT_EQ(rec->last(), DrugReturn::notDispensedMessage());
    const State after = state(first);
    // The two returns may fall within the same second, so the name shows an overwrite more surely
    // than the time does.
    EXPECT_EQ(after.tyOperator.toString(), QStringLiteral("郑药师"));
    EXPECT_EQ(readStamp(after.tyDate), readStamp(returned.tyDate));
}

// TEST_P bodies run only once the suite is instantiated; a test added to this fixture then runs on
// both back ends too.
ZORVEL_BOTH_BACKENDS(DrugReturns);

} // namespace
