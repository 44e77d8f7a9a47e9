// 处方查询 and 退费查询 on both back ends: the three query types with their
// fields, the range's ends, the drugs of a clicked line, the reprint of a
// refunded line's receipt, and the refund query's lines before and after a
// refund.
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "queries/TForm_CFCX.h"
#include "queries/TForm_TFCX.h"
#include "reports/ReportOutput.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/VisitFlow.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Reads the display text in the model's row order, so a test compares what the list shows. An
// empty model gives an empty list.
QStringList column(const QTableView* list, int col)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out << list->model()->index(r, col).data().toString();
    return out;
}

// Each test gets two stocked drugs and a helper that writes prescriptions the way a visit would.
// Tests then run a query, through its window or directly, and compare list columns by position, so
// a change to the column order of either window has to be followed here.
class ChargeLineQueries : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Has to come after DbTest::SetUp, because the flow and the stock below work on the
        // database that db() returns.
        flow = std::make_unique<VisitFlow>(db());
        tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        syrup = makeDrug(QStringLiteral("止咳糖浆"), 1.5);
        addStock(db(), tablet, 100);
        addStock(db(), syrup, 50);
    }

    // Inserts a bare charge line created at the given time.
    void lineAt(const QString& visit, const QString& created, const QString& item)
    {
        // The four other dates hold the empty date 1900-01-01, so the line counts as created but
        // not charged, refunded, dispensed or returned. CreateDate is the one date a caller
        // chooses.
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, SFXM, FYLX, SUMJE, CreateDate, SFDate, TFDate, "
                                 "FYDate, TYDate) VALUES (?, '240301080000', '孙立', ?, '检查费', 10, ?, '1900-01-01 00:00:00', "
                                 "'1900-01-01 00:00:00', '1900-01-01 00:00:00', '1900-01-01 00:00:00')"),
                  {visit, item, created});
    }

    // Held by pointer because the fixture's members are constructed before SetUp runs.
    std::unique_ptr<VisitFlow> flow;
    Drug tablet, syrup;
    // Messages pile up over a whole test. A check for an exact list therefore needs either a
    // silent run before it or a clear().
    MessageRecorder rec;
};

TEST_P(ChargeLineQueries, QueryTypesShowTheirFieldsAndFindTheirLines)
{
    // The same header goes into both calls below, which puts the drugs and the examinations under
    // one visit number. The visit number case relies on that to find three lines.
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString drugs = flow->western(h, {{tablet, 6}, {syrup, 2}});
    const QString exams = flow->examination(h, {QStringLiteral("心电图"), QStringLiteral("血常规")});
    PrescriptionHeader other = VisitFlow::patient(QStringLiteral("王五"));
    flow->western(other, {{tablet, 1}});

    TForm_CFCX w(flow->till);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Opening: by time over the last seven days; the number field hidden.
    EXPECT_TRUE(w.choice(PrescriptionQuery::By::Time)->isChecked());
    EXPECT_FALSE(w.numberBox()->isVisible());
    EXPECT_TRUE(w.fromBox()->isVisible());
    const QDateTime from = QDateTime::fromString(w.fromBox()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QDateTime to = QDateTime::fromString(w.toBox()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The two ends are compared with each other, which must be exact: 7 × 86400 = 604800 seconds.
    // Only the distance to the clock gets a tolerance, for the time the window takes to open.
    EXPECT_EQ(from.secsTo(to), 7 * 24 * 3600);
    EXPECT_LE(qAbs(to.secsTo(QDateTime::currentDateTime())), 5);

    // By time: all four lines, newest first. The flow's prescriptions may be
    // stamped a few seconds ahead.
    w.toBox()->setText(stampText(to.addSecs(60)));
    w.action(QStringLiteral("查询"))->trigger();
    // Sorted before comparing, since lines created within the same second have no fixed order
    // among themselves. The order by time is checked separately below.
    QStringList names = column(w.lineList(), 3);
    names.sort();
    EXPECT_EQ(names, QStringList({"王五", "钱晓燕", "钱晓燕", "钱晓燕"}));
    const QStringList created = column(w.lineList(), 2);
    // Walking the list backwards must give ascending times, which means newest first. Equal times
    // pass, so lines stamped in the same second do no harm.
    EXPECT_TRUE(std::is_sorted(created.rbegin(), created.rend())) << created.join('|').toStdString();

    // Each case gives the query type, the label that must appear beside the number field, the
    // number to type and the charge items expected.
    struct Case {
        PrescriptionQuery::By by;
        const char* label;
        QString number;
        QStringList items; // 收费项目 found
    } const cases[] = {
        {PrescriptionQuery::By::PrescriptionNumber, "请输入处方号", drugs, {"药品费"}}, // one line per drug prescription
        {PrescriptionQuery::By::PrescriptionNumber, "请输入处方号", exams, {"血常规", "心电图"}}, // one per item
        {PrescriptionQuery::By::VisitNumber, "请输入就诊号", h.visitNumber, {"血常规", "心电图", "药品费"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        // A click, not setChecked, so the window reacts as it does for a user and swaps the time
        // fields for the number field.
        w.choice(c.by)->click();
        EXPECT_EQ(w.numberLabel()->text(), QString::fromUtf8(c.label));
        EXPECT_TRUE(w.numberBox()->isVisible());
        EXPECT_FALSE(w.fromBox()->isVisible());
        // Starts from an empty field, so the number looked up is just the one typed in this case.
        w.numberBox()->clear();
        type(w.numberBox(), c.number);
        enter(w.numberBox());
        QStringList items = column(w.lineList(), 5);
        items.sort();
        // Both sides are sorted the same way, so the table above may list its items in any order.
        QStringList expected = c.items;
        expected.sort();
        EXPECT_EQ(items, expected);
    }
    // Valid queries stay silent. This also gives the next check its starting point, where exactly
    // one message is expected.
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();

    // A blank number asks for one and keeps the list.
    w.numberBox()->clear();
    // The last case left the visit number type selected, which is why the message asks for 就诊号 and
    // why its three lines must still be in the list.
    w.action(QStringLiteral("查询"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请输入就诊号！")});
    EXPECT_EQ(w.lineList()->model()->rowCount(), 3);

    // A malformed time names its field and queries nothing.
    rec->clear();
    w.choice(PrescriptionQuery::By::Time)->click();
    // Month 13 has the right shape but is no date, so checking the pattern of digits alone would
    // let it through.
    w.toBox()->setText(QStringLiteral("2024-13-01 00:00:00"));
    w.action(QStringLiteral("查询"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{form::badTimeMessage(QStringLiteral("终止时间"))});
    // Still the three lines of the visit: neither the change of query type nor the refused query
    // empties the list.
    EXPECT_EQ(w.lineList()->model()->rowCount(), 3);
}

TEST_P(ChargeLineQueries, TimeRangeIncludesBothEnds)
{
    // The outer two lines miss the range by one second each, and the inner two lie exactly on its
    // ends. An exclusive comparison at either end would lose a line.
    lineAt(QStringLiteral("1"), QStringLiteral("2024-03-01 07:59:59"), QStringLiteral("早"));
    lineAt(QStringLiteral("2"), QStringLiteral("2024-03-01 08:00:00"), QStringLiteral("起点"));
    lineAt(QStringLiteral("3"), QStringLiteral("2024-03-02 08:00:00"), QStringLiteral("终点"));
    lineAt(QStringLiteral("4"), QStringLiteral("2024-03-02 08:00:01"), QStringLiteral("晚"));
    PrescriptionQuery q(flow->till);
    // Uses the query class without its window. The returned text is the message for the user, so
    // empty means the query ran.
    EXPECT_TRUE(q.query(PrescriptionQuery::By::Time, {}, QStringLiteral("2024-03-01 08:00:00"),
                        QStringLiteral("2024-03-02 08:00:00"))
                    .isEmpty());
    ASSERT_EQ(q.lines().rowCount(), 2);
    // Newest first, so the line at the end of the range comes before the one at its start.
    EXPECT_EQ(q.lines().value(0, QStringLiteral("SFXM")).toString(), QStringLiteral("终点"));
    EXPECT_EQ(q.lines().value(1, QStringLiteral("SFXM")).toString(), QStringLiteral("起点"));
}

TEST_P(ChargeLineQueries, DrugsOfTheClickedLineAndReprintOfARefundedLine)
{
    reports::ReportRecorder out;
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString drugs = flow->western(h, {{tablet, 6}, {syrup, 2}});
    flow->examination(h, {QStringLiteral("心电图")});
    // Charges the whole visit in one go, which gives the drugs and the examination the same charge
    // time. The reprint further down depends on this.
    ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    PrescriptionHeader open = VisitFlow::patient(QStringLiteral("未收费"));
    // This second patient is left uncharged on purpose, for the refused reprint at the end.
    flow->western(open, {{syrup, 1}});

    TForm_CFCX w(flow->till);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.choice(PrescriptionQuery::By::VisitNumber)->click();
    type(w.numberBox(), h.visitNumber);
    enter(w.numberBox());
    QTableView* list = w.lineList();
    // The row is looked up by prescription number because lines created in the same second may
    // come in either order. A drug prescription has one line, so the match is unique.
    int drugRow = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 1).data().toString() == drugs)
            drugRow = r;
    ASSERT_GE(drugRow, 0);
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(drugRow, 3)).center());
    EXPECT_EQ(column(w.drugList(), 2), QStringList({"阿莫西林胶囊", "止咳糖浆"}));
    EXPECT_EQ(column(w.drugList(), 9), QStringList({"6", "2"}));

    // Refund the drugs; the reprint of the refunded line still prints the
    // whole charge: drugs and examination under the one charge time.
    ASSERT_EQ(Refund::refund(flow->till, h.visitNumber, drugs).outcome, Refund::Outcome::Refunded);
    // The refund was made behind the window's back, so the list needs a new query to show the
    // refund time.
    w.action(QStringLiteral("查询"))->trigger();
    list->setCurrentIndex(list->model()->index(drugRow, 0));
    // Also confirms that drugRow still points at the refunded line after the list was reloaded.
    EXPECT_FALSE(list->model()->index(drugRow, 15).data().toString().isEmpty()) << "退费时间 shown";
    w.action(QStringLiteral("发票重打"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("发 票 重 打 成 功！")});
    ASSERT_EQ(out->entries.size(), 1);
    EXPECT_FALSE(out->entries[0].printed);
    EXPECT_FALSE(out->entries[0].printDialog);
    const QString receipt = out->entries[0].report.texts(0).join('\n');
    EXPECT_TRUE(receipt.contains(QStringLiteral("钱晓燕"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(h.visitNumber)) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("刘思琪"))) << receipt.toStdString();
    // 6 × 0.8 + 2 × 1.5 = 7.80 of drugs and the ECG's fee, both kept.
    EXPECT_TRUE(receipt.contains(QStringLiteral("中西药费"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("7.80"))) << receipt.toStdString();
    const QString chargeTime = list->model()->index(drugRow, 13).data().toString();
    // Compares just the first ten characters of the charge time, its date.
    EXPECT_TRUE(receipt.contains(chargeTime.left(10))) << receipt.toStdString();

    // A line never charged has no receipt.
    rec->clear();
    // The visit number type is still selected, so replacing the number is enough to reach the
    // other patient.
    w.numberBox()->setText(open.visitNumber);
    w.action(QStringLiteral("查询"))->trigger();
    ASSERT_EQ(list->model()->rowCount(), 1);
    list->setCurrentIndex(list->model()->index(0, 0));
    w.action(QStringLiteral("发票重打"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("\n没有需要打印的收费项目！\n")});
    // The count stays at the one report from before: the refused reprint produced nothing.
    EXPECT_EQ(out->entries.size(), 1);
}

TEST_P(ChargeLineQueries, RefundQueryListsLinesOnlyAfterTheirRefund)
{
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString drugs = flow->western(h, {{tablet, 6}});
    const QString exams = flow->examination(h, {QStringLiteral("心电图"), QStringLiteral("血常规")});
    ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);

    TForm_TFCX w(flow->till);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.choice(RefundQuery::By::Time)->isChecked());
    // Unlike the prescription window, this one keeps the number field visible while the query goes
    // by time.
    EXPECT_TRUE(w.numberBox()->isVisible() && w.fromBox()->isVisible() && w.toBox()->isVisible());
    w.toBox()->setText(stampText(QDateTime::currentDateTime().addSecs(60)));
    w.action(QStringLiteral("查询"))->trigger();
    // The visit is charged by now, and that alone must not bring its lines into the refund query.
    EXPECT_EQ(w.lineList()->model()->rowCount(), 0);

    // Refunds one of the two prescriptions. Its two examination lines must appear while the drug
    // line stays out.
    ASSERT_EQ(Refund::refund(flow->till, h.visitNumber, exams).outcome, Refund::Outcome::Refunded);
    w.action(QStringLiteral("查询"))->trigger();
    QStringList items = column(w.lineList(), 4);
    items.sort();
    QStringList expected{QStringLiteral("血常规"), QStringLiteral("心电图")};
    expected.sort();
    EXPECT_EQ(items, expected);
    EXPECT_EQ(column(w.lineList(), 13), QStringList(2, QStringLiteral("刘思琪"))); // 退费操作员

    // By number: the drug prescription is charged, not refunded; then refunded.
    w.choice(RefundQuery::By::PrescriptionNumber)->click();
    type(w.numberBox(), drugs);
    enter(w.numberBox());
    EXPECT_EQ(w.lineList()->model()->rowCount(), 0);
    // The number and the query type stay as they are, so the refund is the one thing that changes
    // between the empty result and the found line.
    ASSERT_EQ(Refund::refund(flow->till, h.visitNumber, drugs).outcome, Refund::Outcome::Refunded);
    w.action(QStringLiteral("查询"))->trigger();
    EXPECT_EQ(column(w.lineList(), 1), QStringList{drugs});
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();

    w.numberBox()->clear();
    w.action(QStringLiteral("查询"))->trigger();
    // The wording follows the selected type: 处方号 here, where the visit number type of the other
    // window asks for 就诊号.
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请输入处方号！")});
}

// Runs the tests above once per back end. A TEST_P body does not run unless its suite is
// instantiated.
ZORVEL_BOTH_BACKENDS(ChargeLineQueries);

} // namespace
