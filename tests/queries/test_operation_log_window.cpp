// 操作日志 on both back ends: the filters pick the rows, newest first; a
// malformed number or time names its field and runs nothing; 校验 says the
// log is whole, or where it breaks.
#include "audit/OperationLog.h"
#include "db/Transaction.h"
#include "queries/TForm_CZRZ.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Fixture that gives each test the same six log rows, a logged-in administrator to open the window
// with, and a recorder of the messages shown.
class OperationLogWindow : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The tests count on these log-ins adding no rows of their own: XH 1 has to be the first
        // charge below.
        admin = loggedIn(db(), QStringLiteral("Admin"), QStringLiteral("信息科"));
        const LoginContext cashier = cashierOn(db());
        const LoginContext doctor = doctorOn(db());
        // Rows 1 … 6: the cashier charges visits 11 and 12, the doctor saves
        // prescription 270103100000 of visit 11, a stock-in 88, a refund of 11.
        const struct {
            // Points at the local contexts above, which outlive the loop that reads them.
            const LoginContext* who;
            audit::Entry e;
        } rows[] = {
            {&cashier, {.action = audit::action::kCharge, .visit = QStringLiteral("11"), .amount = 12.5}},
            {&doctor, {.action = audit::action::kPrescriptionSave, .visit = QStringLiteral("11"),
                       .prescription = QStringLiteral("270103100000")}},
            {&cashier, {.action = audit::action::kCharge, .visit = QStringLiteral("12"), .amount = 3}},
            {&doctor, {.action = audit::action::kStockIn, .document = QStringLiteral("88"), .quantity = 10}},
            {&cashier, {.action = audit::action::kRefund, .visit = QStringLiteral("11"), .amount = 12.5}},
            {&cashier, {.action = audit::action::kLogout}},
        };
        for (const auto& r : rows) {
            // One committed transaction per entry, in array order, so that XH runs from 1 to 6 as
            // the tests expect.
            Transaction t(db());
            audit::log(db(), *r.who, r.e);
            t.commit();
        }
    }
    // The trimmed text of one field for each listed row, top to bottom. finish() comes before the
    // count that bounds the loop.
    QStringList shown(TForm_CZRZ& w, const QString& field)
    {
        QStringList out;
        w.rules().rows().finish();
        for (int r = 0; r < w.rules().rows().rowCount(); ++r)
            out << w.rules().rows().value(r, field).toString().trimmed();
        return out;
    }
    LoginContext admin;
    // A fresh fixture is built for each test, so no message carries over from another one.
    MessageRecorder rec;
};

TEST_P(OperationLogWindow, FiltersPickTheRowsNewestFirst)
{
    TForm_CZRZ w(admin);
    ASSERT_TRUE(w.queryClicked());
    EXPECT_EQ(shown(w, QStringLiteral("XH")), (QStringList{"6", "5", "4", "3", "2", "1"}));
    struct Case {
        const char* name;
        std::function<void()> set;
        // The XH values expected, newest first; XH equals the entry's place in SetUp.
        QStringList places;
    };
    // The lambdas hold w by reference and only fill boxes; the loop below resets the filters and
    // runs the query. Rows 2 and 4 are the doctor's and the other four the cashier's, hence the
    // first two results.
    const std::vector<Case> cases = {
        {"operator", [&] { w.operatorBox()->setText(QStringLiteral("周明远")); }, {"4", "2"}},
        {"department", [&] { w.departmentBox()->setText(QStringLiteral("收费室")); }, {"6", "5", "3", "1"}},
        {"action", [&] { w.actionBox()->setCurrentText(audit::action::kCharge); }, {"3", "1"}},
        {"visit", [&] { w.numberBox()->setText(QStringLiteral("11")); }, {"5", "2", "1"}},
        {"prescription",
         [&] {
             // Index 1 reads the number as a prescription number, 2 as a document number, and 0,
             // the reset state, as a visit number.
             w.numberKindBox()->setCurrentIndex(1);
             w.numberBox()->setText(QStringLiteral("270103100000"));
         },
         {"2"}},
        {"document",
         [&] {
             w.numberKindBox()->setCurrentIndex(2);
             w.numberBox()->setText(QStringLiteral("88"));
         },
         {"4"}},
        {"visit and action",
         [&] {
             // Filters narrow each other: visit 11 alone gives 5, 2, 1, and of these only 5 is a
             // refund.
             w.numberBox()->setText(QStringLiteral("11"));
             w.actionBox()->setCurrentText(audit::action::kRefund);
         },
         {"5"}},
        {"a time range before everything",
         [&] {
             w.fromBox()->setText(QStringLiteral("2001-01-01 00:00:00"));
             w.toBox()->setText(QStringLiteral("2001-12-31 23:59:59"));
         },
         {}},
    };
    // The range the window opened with, which the first query showed to cover all six rows. Each
    // case starts from it again, so cases can be added or reordered freely.
    const QString from = w.fromBox()->text(), to = w.toBox()->text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.operatorBox()->clear();
        w.departmentBox()->clear();
        w.actionBox()->setCurrentIndex(0);
        w.numberKindBox()->setCurrentIndex(0);
        w.numberBox()->clear();
        w.fromBox()->setText(from);
        w.toBox()->setText(to);
        c.set();
        ASSERT_TRUE(w.queryClicked());
        EXPECT_EQ(shown(w, QStringLiteral("XH")), c.places);
    }
    // An empty result counts as a successful query too: the last case lists nothing and still
    // shows no message.
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join(QStringLiteral("; ")).toStdString();
}

TEST_P(OperationLogWindow, AMalformedNumberOrTimeIsNamedAndNothingRuns)
{
    TForm_CZRZ w(admin);
    // A valid query first, so that there is a list to compare with: visit 12 matches row 3 alone.
    w.numberBox()->setText(QStringLiteral("12"));
    ASSERT_TRUE(w.queryClicked());
    const QStringList before = shown(w, QStringLiteral("XH"));
    // A null from leaves the time box as it is. The time case has a valid number, so only the
    // date, 30 February, can be refused; it stays last because its bad time is never reset.
    const struct {
        int kind;
        const char* number;
        const char* from;
        const char* named;
    } cases[] = {
        {0, "12a", nullptr, "就诊号"},
        {1, "2701-03", nullptr, "处方号"},
        {2, "八十八", nullptr, "单号"},
        {0, "12", "2027-02-30 00:00:00", "起始时间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // Cleared for each case, so that the count of one below covers this query alone.
        rec->clear();
        w.numberKindBox()->setCurrentIndex(c.kind);
        w.numberBox()->setText(QString::fromUtf8(c.number));
        if (c.from)
            w.fromBox()->setText(QString::fromUtf8(c.from));
        EXPECT_FALSE(w.queryClicked());
        // Stops the test here if there is no message, before last() is read.
        ASSERT_EQ(rec->texts().size(), 1);
        EXPECT_TRUE(rec->last().startsWith(QString::fromUtf8(c.named))) << rec->last().toStdString();
        EXPECT_EQ(shown(w, QStringLiteral("XH")), before) << "nothing ran";
    }
}

TEST_P(OperationLogWindow, VerifySaysWhereTheLogBreaks)
{
    TForm_CZRZ w(admin);
    w.show();
    // The shortcut is only delivered to an active window, so the test waits for activation before
    // sending the keys.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keySequence(&w, QKeySequence(form::commandKey(QStringLiteral("校验"))));
    ASSERT_EQ(rec->texts().size(), 1);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("完好，共6条"))) << rec->last().toStdString();
    // Changes the amount of row 3 from 3 to 1.5 directly in the table, bypassing audit::log, so
    // the stored row no longer matches what was logged.
    db().exec(QStringLiteral("UPDATE MZ_CZRZ SET JE = 1.5 WHERE XH = 3"));
    const QString text = w.verifyClicked();
    EXPECT_TRUE(text.contains(QStringLiteral("第3条（链"))) << text.toStdString();
    EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Plain);
}

// Instantiates the TEST_P cases above for each back end; without it they would have no parameter
// to run with.
ZORVEL_BOTH_BACKENDS(OperationLogWindow);

} // namespace
