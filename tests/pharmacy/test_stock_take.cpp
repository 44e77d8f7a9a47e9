// Stock takes on both back ends: a count started over a scope with every lot
// and its book quantity at the start, counts typed or read back from the
// exported sheet, drafts finished elsewhere, and the posting that puts every
// counted lot right against the start while sales go on, once.
#include "StockTestSupport.h"
#include "charging/Charge.h"
#include "db/EmptyDate.h"
#include "pharmacy/BatchLedger.h"
#include "pharmacy/StockDocument.h"
#include "pharmacy/StockTake.h"
#include "reports/PrintSequence.h"
#include "reports/ReportTestSupport.h"
#include "schema/Setup.h"
#include "stock/Ledger.h"
#include "support/VisitFlow.h"
#include "ui/GridExport.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace zorvel;
using namespace zorvel::test;

namespace {

const QString kTake = QStringLiteral("药品盘点");

CountScope byName(const QString& text)
{
    return {CountScope::Kind::Name, text, false};
}

class StockTakes : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        pharmacist = pharmacistOn(db());
        gain = makeDrug(QStringLiteral("盘点甲片"), 1.5);
        loss = makeDrug(QStringLiteral("盘点乙片"), 0.8);
        left = makeDrug(QStringLiteral("盘点丙片"), 2.0);
        gainBatch = addStock(db(), gain, 100);
        lossBatch = addStock(db(), loss, 100);
        leftBatch = addStock(db(), left, 20);
        setLot(gainBatch, QStringLiteral("A2301"), QStringLiteral("2097-05-31"));
        setLot(lossBatch, QStringLiteral("B2302"), QStringLiteral("2096-12-31"));
        setNextNumber(db(), kTake, 31);
    }

    void setLot(const QVariant& batch, const QString& lot, const QString& expiry)
    {
        db().exec(QStringLiteral("UPDATE MZ_YF SET PH = ?, YXQ = ? WHERE RID = ?"),
                  {lot, expiry + QStringLiteral(" 00:00:00"), batch});
    }

    // The line of a batch in the count.
    static int lineOf(StockTake& t, const QVariant& batch)
    {
        for (int r = 0; r < t.lineCount(); ++r)
            if (t.lines().buffer().value(r, QStringLiteral("YFRID")).toLongLong() == batch.toLongLong())
                return r;
        ADD_FAILURE() << "no line of batch " << batch.toString().toStdString();
        return -1;
    }

    // The stock-take rows of the ledger: batch, quantity, document, operator.
    QStringList takeRows()
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT YFRID, SL, DJH, Operator FROM MZ_KCLS WHERE LX = ? ORDER BY YFRID"),
                                {stock::kindText(stock::Kind::StockTake)});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), plainNumber(q.value(1).toDouble()),
                                                     q.value(2).toString(), q.value(3).toString());
        return out;
    }

    QString row(const QVariant& batch, double quantity, const QString& number)
    {
        return QStringLiteral("%1|%2|%3|吴立群").arg(batch.toString(), plainNumber(quantity), number);
    }

    QString state(const QString& number)
    {
        return db().scalar(QStringLiteral("SELECT ZT FROM MZ_YPPD WHERE PDDH = ?"), {number}).toString();
    }

    LoginContext pharmacist;
    Drug gain, loss, left;
    QVariant gainBatch, lossBatch, leftBatch;
};

// A gain, a loss and a lot nobody counted: the counted lots become what was
// counted, each with its "盘点" ledger row under the count's number; the
// uncounted one is left alone and named; the count is posted by the
// pharmacist with the time; the ledger still explains every batch.
TEST_P(StockTakes, GainLossAndUncountedLot)
{
    StockTake t(pharmacist);
    const auto started = t.start(byName(QStringLiteral("盘点")));
    ASSERT_TRUE(started.ok()) << started.message.toStdString();
    EXPECT_EQ(t.number(), QStringLiteral("31"));
    EXPECT_EQ(nextNumber(db(), kTake), 32);
    EXPECT_EQ(t.state(), StockTake::openState());
    ASSERT_EQ(t.lineCount(), 3);
    EXPECT_EQ(t.lines().index(lineOf(t, gainBatch), 3).data().toString(), QStringLiteral("A2301"));
    EXPECT_EQ(t.lines().index(lineOf(t, gainBatch), 4).data().toString(), QStringLiteral("2097-05-31"));
    EXPECT_EQ(t.lines().index(lineOf(t, leftBatch), 6).data().toString(), QStringLiteral("20"));

    t.setCount(lineOf(t, gainBatch), QStringLiteral("105"));
    t.setCount(lineOf(t, lossBatch), QStringLiteral("93.5"));
    EXPECT_TRUE(t.unsaved());
    EXPECT_EQ(t.lines().index(lineOf(t, lossBatch), 8).data().toString(), QStringLiteral("-6.5"));
    const auto posted = t.post();
    ASSERT_TRUE(posted.ok()) << posted.message.toStdString();
    EXPECT_EQ(posted.message, QStringLiteral("盘点单 31 已过账：盘盈 1 个批次，盘亏 1 个批次，账实相符 0 个批次。\n"
                                             "未盘点 1 个批次，库存未改动：盘点丙片 10mg*10"));

    EXPECT_EQ(stockOf(db(), gainBatch), 105);
    EXPECT_EQ(stockOf(db(), lossBatch), 93.5);
    EXPECT_EQ(stockOf(db(), leftBatch), 20);
    EXPECT_EQ(takeRows(), (QStringList{row(gainBatch, 5, QStringLiteral("31")), row(lossBatch, -6.5, QStringLiteral("31"))}));
    QSqlQuery q = db().exec(QStringLiteral("SELECT ZT, GZOperator, GZDate FROM MZ_YPPD WHERE PDDH = '31'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), StockTake::postedState());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("吴立群"));
    EXPECT_FALSE(readStamp(q.value(2)).isEmpty());
    EXPECT_TRUE(stock::reconcile(db()).empty());

    // The variance at cost (half the retail price here) and at retail, to
    // the cent, gains and losses apart.
    const StockTake::Totals v = t.totals();
    EXPECT_EQ(v.gains, 1);
    EXPECT_EQ(v.losses, 1);
    EXPECT_EQ(v.uncounted, 1);
    EXPECT_EQ(v.gainCost, 375);   // 5 × 0.75
    EXPECT_EQ(v.gainRetail, 750); // 5 × 1.50
    EXPECT_EQ(v.lossCost, 260);   // 6.5 × 0.40
    EXPECT_EQ(v.lossRetail, 520); // 6.5 × 0.80
}

// Stock moves while the shelves are counted: 7 sold at the till and 20
// received after 开始. The variance is taken against the book at 开始 (98
// counted, 100 then: -2), and what moved since stays: 100 - 7 - 2 = 91, not
// the 98 counted, for the gain lot 100 + 20 + 1.
TEST_P(StockTakes, MovementsSinceTheStartAreKept)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());

    VisitFlow flow(db());
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("盘点中的病人"));
    flow.western(h, {{loss, 7}});
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    {
        Transaction tx(db());
        ASSERT_TRUE(stock::giveBack(db(), gainBatch, 20, {stock::Kind::StockIn, {}, {}, QStringLiteral("900"),
                                                          QStringLiteral("入库员"), {}}));
        tx.commit();
    }
    ASSERT_EQ(stockOf(db(), lossBatch), 93);

    t.setCount(lineOf(t, lossBatch), QStringLiteral("98"));
    t.setCount(lineOf(t, gainBatch), QStringLiteral("101"));
    ASSERT_TRUE(t.post().ok());
    EXPECT_EQ(stockOf(db(), lossBatch), 91);
    EXPECT_EQ(stockOf(db(), gainBatch), 121);
    EXPECT_EQ(t.lines().index(lineOf(t, lossBatch), 8).data().toString(), QStringLiteral("-2"));
    EXPECT_EQ(takeRows(), (QStringList{row(gainBatch, 1, QStringLiteral("31")), row(lossBatch, -2, QStringLiteral("31"))}));

    // The ledger shows it: the batch's rows after the one the count noted at
    // its start are the sale and the adjustment.
    const QVariant mark = db().scalar(QStringLiteral("SELECT KCLSXH FROM MZ_YPPDMX WHERE YFRID = ?"), {lossBatch});
    QSqlQuery q = db().exec(QStringLiteral("SELECT LX, SL FROM MZ_KCLS WHERE YFRID = ? AND XH > ? ORDER BY XH"),
                            {lossBatch, mark});
    QStringList since;
    while (q.next())
        since << q.value(0).toString() + plainNumber(q.value(1).toDouble());
    EXPECT_EQ(since, (QStringList{QStringLiteral("收费-7"), QStringLiteral("盘点-2")}));
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

// A posted count is never posted again: not by the station that posted it,
// not by another that opens it, before or after; nor saved or voided. The
// stock and the ledger stay as the one posting left them.
TEST_P(StockTakes, SecondPostRefused)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    t.setCount(lineOf(t, gainBatch), QStringLiteral("110"));
    auto other = database().connect();
    const LoginContext colleague = LoginContext::forOperator(*other, QStringLiteral("药房"), QStringLiteral("王药师"));
    StockTake late(colleague);
    late.open(QStringLiteral("31"));
    late.setCount(lineOf(late, gainBatch), QStringLiteral("110"));
    ASSERT_TRUE(t.post().ok());
    const QString postedAt = t.postedTime();

    const auto again = t.post();
    EXPECT_EQ(again.outcome, StockTake::Result::Outcome::Conflict);
    EXPECT_EQ(again.message, StockTake::alreadyPostedMessage(QStringLiteral("31"), QStringLiteral("吴立群"), postedAt));
    for (const auto& r : {late.post(), late.save(), late.discard()}) {
        EXPECT_EQ(r.outcome, StockTake::Result::Outcome::Conflict);
        EXPECT_EQ(r.message, StockTake::alreadyPostedMessage(QStringLiteral("31"), QStringLiteral("吴立群"), postedAt));
    }
    StockTake reopened(colleague);
    reopened.open(QStringLiteral("31"));
    EXPECT_FALSE(reopened.editable());
    EXPECT_EQ(reopened.post().outcome, StockTake::Result::Outcome::Conflict);
    EXPECT_EQ(stockOf(db(), gainBatch), 110);
    EXPECT_EQ(takeRows(), QStringList{row(gainBatch, 10, QStringLiteral("31"))});
    EXPECT_EQ(state(QStringLiteral("31")), StockTake::postedState());
}

// Two stations post one count at the same moment, each on its own
// connection: one posts, the other is told who posted it; the stock moves
// once. Several rounds, a new count each.
TEST_P(StockTakes, TwoStationsPostAtOnce)
{
    for (int round = 0; round < 4; ++round) {
        QString number;
        {
            StockTake t(pharmacist);
            const auto started = t.start(byName(QStringLiteral("盘点")));
            ASSERT_TRUE(started.ok()) << started.message.toStdString();
            number = t.number();
        }
        const double before = stockOf(db(), gainBatch);
        std::atomic<int> ready{0};
        std::vector<StockTake::Result> results(2);
        std::vector<QString> errors(2);
        std::vector<std::thread> stations;
        for (int s = 0; s < 2; ++s)
            stations.emplace_back([&, s] {
                try {
                    auto c = database().connect();
                    const LoginContext who =
                        LoginContext::forOperator(*c, QStringLiteral("药房"), s == 0 ? QStringLiteral("吴立群") : QStringLiteral("王药师"));
                    StockTake t(who);
                    t.open(number);
                    t.setCount(lineOf(t, gainBatch), QString::number(before + 3));
                    ++ready;
                    while (ready < 2)
                        std::this_thread::yield();
                    results[size_t(s)] = t.post();
                } catch (const DbError& e) {
                    errors[size_t(s)] = e.message();
                }
            });
        for (auto& st : stations)
            st.join();
        ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
        const int won = (results[0].ok() ? 1 : 0) + (results[1].ok() ? 1 : 0);
        ASSERT_EQ(won, 1) << results[0].message.toStdString() << " / " << results[1].message.toStdString();
        const StockTake::Result& told = results[0].ok() ? results[1] : results[0];
        EXPECT_EQ(told.outcome, StockTake::Result::Outcome::Conflict);
        EXPECT_TRUE(told.message.startsWith(QStringLiteral("盘点单 %1 已于 ").arg(number))) << told.message.toStdString();
        EXPECT_EQ(stockOf(db(), gainBatch), before + 3) << "round " << round;
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = ? AND DJH = ?"),
                              {stock::kindText(stock::Kind::StockTake), number})
                      .toInt(),
                  1);
    }
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

// Counts that are no quantity are refused naming the line and what is
// wrong; nothing is written by the refused save or posting.
TEST_P(StockTakes, BadCountsRefusedNamingTheLine)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    const int line = lineOf(t, lossBatch);
    const struct {
        const char* typed;
        const char* wrong;
    } cases[] = {{"-3", "不能小于零"}, {"十二", "不是数字"}, {"12a", "不是数字"}, {"1.234", "最多两位小数"},
                 {"1,5", "不是数字"},  {"+4", "不是数字"}};
    for (const auto& c : cases) {
        t.setCount(lineOf(t, gainBatch), QStringLiteral("100"));
        t.setCount(line, QString::fromUtf8(c.typed));
        for (const auto& r : {t.save(), t.post()}) {
            EXPECT_EQ(r.outcome, StockTake::Result::Outcome::Refused) << c.typed;
            EXPECT_EQ(r.row, line) << c.typed;
            EXPECT_TRUE(r.message.startsWith(QStringLiteral("第 %1 行（盘点乙片 10mg*10（批号 B2302））的实盘数量“%2”%3。")
                                                 .arg(line + 1)
                                                 .arg(QString::fromUtf8(c.typed), QString::fromUtf8(c.wrong))))
                << r.message.toStdString();
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPPDMX WHERE SPSL IS NOT NULL")).toInt(), 0);
    EXPECT_EQ(state(QStringLiteral("31")), StockTake::openState());
    EXPECT_TRUE(takeRows().isEmpty());
    // Two decimals, or none, are quantities.
    EXPECT_EQ(StockTake::countError(QStringLiteral("12.25")), QString());
    EXPECT_EQ(StockTake::countError(QStringLiteral("0")), QString());
    EXPECT_EQ(StockTake::countError(QStringLiteral(" 7 ")), QString());
}

// A draft saved at one station is opened at another, later, by another
// pharmacist, who finishes and posts it; a station that saves a line
// another saved since it read is refused whole, naming the line.
TEST_P(StockTakes, DraftFinishedAtAnotherStation)
{
    QString number;
    {
        StockTake first(pharmacist);
        ASSERT_TRUE(first.start(byName(QStringLiteral("盘点"))).ok());
        number = first.number();
        first.setCount(lineOf(first, gainBatch), QStringLiteral("104"));
        const auto saved = first.save();
        ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
        EXPECT_FALSE(first.unsaved());
    }
    EXPECT_EQ(stockOf(db(), gainBatch), 100) << "a draft changes no stock";

    auto other = database().connect();
    const LoginContext colleague = LoginContext::forOperator(*other, QStringLiteral("药房"), QStringLiteral("王药师"));
    StockTake second(colleague);
    second.loadOpenCounts();
    ASSERT_EQ(second.openCounts().rowCount(), 1);
    EXPECT_EQ(second.openCounts().value(0, QStringLiteral("PDDH")).toString(), number);
    StockTake stale(colleague);
    stale.open(number);
    second.open(number);
    EXPECT_EQ(second.countOf(lineOf(second, gainBatch)).quantity, 104);
    second.setCount(lineOf(second, lossBatch), QStringLiteral("99"));
    ASSERT_TRUE(second.save().ok());

    stale.setCount(lineOf(stale, gainBatch), QStringLiteral("1"));
    stale.setCount(lineOf(stale, lossBatch), QStringLiteral("50"));
    const auto refused = stale.save();
    EXPECT_EQ(refused.outcome, StockTake::Result::Outcome::Conflict);
    EXPECT_EQ(refused.row, lineOf(stale, lossBatch));
    EXPECT_TRUE(refused.message.contains(QStringLiteral("已被其他工作站保存为“99”"))) << refused.message.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SPSL FROM MZ_YPPDMX WHERE YFRID = ?"), {gainBatch}).toDouble(), 104);

    ASSERT_TRUE(second.post().ok());
    EXPECT_EQ(stockOf(db(), gainBatch), 104);
    EXPECT_EQ(stockOf(db(), lossBatch), 99);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GZOperator FROM MZ_YPPD WHERE PDDH = ?"), {number}).toString(),
              QStringLiteral("王药师"));
}

// One open count per scope, and no lot in two open counts: a second count
// of the same scope, or of a wider one, is refused naming the open count,
// with nothing written and no number used; voiding the first frees them.
TEST_P(StockTakes, OneOpenCountPerLot)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    StockTake more(pharmacist);
    const auto same = more.start(byName(QStringLiteral("盘点")));
    EXPECT_EQ(same.outcome, StockTake::Result::Outcome::Refused);
    EXPECT_TRUE(same.message.startsWith(QStringLiteral("盘点范围“药品名称含“盘点””已有未过账的盘点单 31（")))
        << same.message.toStdString();
    const auto wider = more.start({CountScope::Kind::DrugClass, QStringLiteral("西药"), false});
    EXPECT_EQ(wider.outcome, StockTake::Result::Outcome::Refused);
    EXPECT_TRUE(wider.message.contains(QStringLiteral("已在未过账的盘点单 31 中"))) << wider.message.toStdString();
    const auto nothing = more.start(byName(QStringLiteral("没有这种药")));
    EXPECT_EQ(nothing.message, StockTake::nothingInScopeMessage(QStringLiteral("药品名称含“没有这种药”")));
    EXPECT_EQ(nextNumber(db(), kTake), 32);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPPD")).toInt(), 1);

    ASSERT_TRUE(t.discard().ok());
    EXPECT_EQ(t.post().outcome, StockTake::Result::Outcome::Conflict);
    const auto started = more.start({CountScope::Kind::DrugClass, QStringLiteral("西药"), false});
    ASSERT_TRUE(started.ok()) << started.message.toStdString();
    EXPECT_EQ(more.number(), QStringLiteral("32"));
    EXPECT_GE(more.lineCount(), 3);
    EXPECT_EQ(stockOf(db(), gainBatch), 100);
}

// A loss that the sales since the start have made impossible (100 at the
// start, 10 counted, 95 sold since: 5 - 90 < 0) refuses the whole posting,
// naming the lot: nothing is adjusted, the count stays open.
TEST_P(StockTakes, PostingThatWouldGoBelowZeroRefused)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    {
        Transaction tx(db());
        ASSERT_TRUE(stock::take(db(), lossBatch, 95, {stock::Kind::Charge, QStringLiteral("1"), QStringLiteral("2"), {},
                                                      QStringLiteral("收费员"), {}}));
        tx.commit();
    }
    t.setCount(lineOf(t, gainBatch), QStringLiteral("101"));
    t.setCount(lineOf(t, lossBatch), QStringLiteral("10"));
    const auto r = t.post();
    EXPECT_EQ(r.outcome, StockTake::Result::Outcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("盘点乙片 10mg*10（批号 B2302）：现有 5，盘亏 90"))) << r.message.toStdString();
    EXPECT_EQ(stockOf(db(), gainBatch), 100);
    EXPECT_EQ(stockOf(db(), lossBatch), 5);
    EXPECT_TRUE(takeRows().isEmpty());
    EXPECT_EQ(state(QStringLiteral("31")), StockTake::openState());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPPDMX WHERE SPSL IS NOT NULL")).toInt(), 0);
}

// The count sheet goes out as a workbook, is filled in by hand (another
// program writes it back) and comes in again; every cell is checked, and
// one bad cell refuses the whole sheet naming its row and column, with no
// count taken from it. A sheet of other columns or of another count is
// refused saying what was expected.
class CountSheets : public StockTakes {
protected:
    // Writes the sheet, then lets openpyxl set cells ("B3" -> text; a
    // number when it reads as one, "" empties) and, when sheetName is given,
    // rename the sheet.
    QString filled(StockTake& t, const QList<std::pair<QString, QString>>& cells, const QString& sheetName = {})
    {
        const QString path = dir.filePath(QStringLiteral("sheet%1.xlsx").arg(++files));
        gridexport::write(t.sheet(), path, gridexport::Format::Xlsx, {{}, t.sheetName()});
        QString script = QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.worksheets[0]\n");
        for (const auto& [cell, value] : cells) {
            bool number = false;
            value.toDouble(&number);
            script += QStringLiteral("ws['%1'] = %2\n")
                          .arg(cell, value.isEmpty() ? QStringLiteral("None")
                                     : number        ? value
                                                     : QStringLiteral("'%1'").arg(value));
        }
        if (!sheetName.isEmpty())
            script += QStringLiteral("ws.title = '%1'\n").arg(sheetName);
        script += QStringLiteral("wb.save(sys.argv[1])\n");
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        return path;
    }

    // The row of a batch in the sheet as exported ("3" for the second line).
    QString sheetRow(StockTake& t, const QVariant& batch)
    {
        return QString::number(lineOf(t, batch) + 2);
    }

    QTemporaryDir dir;
    int files = 0;
};

TEST_P(CountSheets, RoundTripWithABadCellRefusedWhole)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    const QString g = sheetRow(t, gainBatch), l = sheetRow(t, lossBatch);
    const QString good[][2] = {{QStringLiteral("G") + g, QStringLiteral("105")}, {QStringLiteral("G") + l, QStringLiteral("93.5")}};

    const struct {
        const char* what;
        QList<std::pair<QString, QString>> cells;
        QString sheetName;
        QString says;
    } bad[] = {
        {"letters", {{good[0][0], good[0][1]}, {QStringLiteral("G") + l, QStringLiteral("九十")}}, {},
         QStringLiteral("第 %1 行“实盘数量”列（G%1）：“九十”不是数字").arg(l)},
        {"negative", {{QStringLiteral("G") + l, QStringLiteral("-2")}}, {},
         QStringLiteral("第 %1 行“实盘数量”列（G%1）：“-2”不能小于零").arg(l)},
        {"three decimals", {{QStringLiteral("G") + g, QStringLiteral("1.125")}}, {},
         QStringLiteral("第 %1 行“实盘数量”列（G%1）：“1.125”最多两位小数").arg(g)},
        {"another drug's name", {{QStringLiteral("B") + g, QStringLiteral("盘点乙片")}}, {},
         QStringLiteral("第 %1 行“药品名称”列（B%1）：“盘点乙片”与盘点单中批次 %2 的“盘点甲片”不符").arg(g, gainBatch.toString())},
        {"another lot", {{QStringLiteral("D") + l, QStringLiteral("B9999")}}, {},
         QStringLiteral("第 %1 行“批号”列（D%1）：“B9999”与盘点单中批次 %2 的“B2302”不符").arg(l, lossBatch.toString())},
        {"unknown batch", {{QStringLiteral("A") + g, QStringLiteral("999999")}}, {},
         QStringLiteral("第 %1 行“批次编号”列（A%1）：“999999”不是盘点单 31 的批次编号").arg(g)},
        {"a cell beside the sheet", {{QStringLiteral("H") + g, QStringLiteral("备注")}}, {},
         QStringLiteral("第 %1 行“表外”列（H%1）：“备注”在盘点表的列之外").arg(g)},
        {"another count's sheet", {{good[0][0], good[0][1]}}, QStringLiteral("盘点单30"),
         QStringLiteral("这不是盘点单 31 导出的盘点表：工作表名应为“盘点单31”，这个表的是“盘点单30”。")},
        {"other columns", {{QStringLiteral("G1"), QStringLiteral("数量")}}, {},
         QStringLiteral("表的第 1 行应依次是这些列：批次编号、药品名称、规格、批号、有效期、单位、实盘数量；\n"
                        "这个表的第 1 行是：批次编号、药品名称、规格、批号、有效期、单位、数量。")},
    };
    for (const auto& b : bad) {
        const auto r = t.importSheet(filled(t, b.cells, b.sheetName));
        EXPECT_EQ(r.outcome, StockTake::Result::Outcome::Refused) << b.what;
        EXPECT_TRUE(r.message.contains(b.says)) << b.what << ": " << r.message.toStdString();
        EXPECT_EQ(t.countedCount(), 0) << b.what << ": nothing taken from a refused sheet";
        EXPECT_FALSE(t.unsaved()) << b.what;
    }

    const auto r = t.importSheet(filled(t, {{good[0][0], good[0][1]}, {good[1][0], good[1][1]}}));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("已从表中读入 3 个批次，其中 2 个填了实盘数量、1 个留空（未盘点）。\n请核对后保存或过账。"));
    EXPECT_TRUE(t.unsaved());
    ASSERT_TRUE(t.post().ok());
    EXPECT_EQ(stockOf(db(), gainBatch), 105);
    EXPECT_EQ(stockOf(db(), lossBatch), 93.5);
    EXPECT_EQ(stockOf(db(), leftBatch), 20);
}

// The same sheet filled in and saved by LibreOffice comes in as well.
TEST_P(CountSheets, SheetSavedByLibreOffice)
{
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    const QString filledIn = filled(t, {{QStringLiteral("G") + sheetRow(t, leftBatch), QStringLiteral("18")}});
    const QString out = dir.filePath(QStringLiteral("office"));
    QDir().mkpath(out);
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                  QStringLiteral("--outdir"), out, filledIn});
    ASSERT_TRUE(office.waitForFinished(120000)) << "LibreOffice did not finish";
    const QString saved = out + QLatin1Char('/') + QFileInfo(filledIn).fileName();
    ASSERT_TRUE(QFileInfo::exists(saved)) << office.readAllStandardError().toStdString();
    const auto r = t.importSheet(saved);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(t.countOf(lineOf(t, leftBatch)).quantity, 18);
    EXPECT_EQ(t.countedCount(), 1);
}

// The printouts: the count sheet lists every lot with an empty count
// column; the variance report names each lot's difference and the totals at
// cost and at retail, gains and losses apart. The stock ledger view shows
// the count's row.
TEST_P(StockTakes, SheetVarianceAndLedger)
{
    reports::ReportRecorder out;
    MessageRecorder rec;
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    ASSERT_EQ(reports::printReport(pharmacist, nullptr, t.sheetJob()), reports::PrintOutcome::Done);
    const QString sheet = squeezed(renderedText(out->entries.last().report, QStringLiteral("count-sheet")));
    for (const char* text : {"药品盘点表", "盘点单号：31", "盘点甲片", "A2301", "2097-05-31", "盘点丙片", "实盘数量", "共3个批次"})
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(text))) << text;

    t.setCount(lineOf(t, gainBatch), QStringLiteral("105"));
    t.setCount(lineOf(t, lossBatch), QStringLiteral("93.5"));
    ASSERT_TRUE(t.post().ok());
    ASSERT_EQ(reports::printReport(pharmacist, nullptr, t.varianceJob()), reports::PrintOutcome::Done);
    const QString variance = squeezed(renderedText(out->entries.last().report, QStringLiteral("variance")));
    for (const char* text : {"药品盘点损益表", "31（已过账）", "盘点乙片", "-6.5", "-2.60", "-5.20", "未盘点", "盘盈13.757.50",
                             "盘亏12.605.20", "净盈亏（盘盈−盘亏）1.152.30"})
        EXPECT_TRUE(variance.contains(QString::fromUtf8(text))) << text << "\n" << variance.toStdString();

    BatchLedger ledger(pharmacist);
    ledger.load(lossBatch);
    const int last = ledger.rows().rowCount() - 1;
    EXPECT_EQ(ledger.rows().value(last, QStringLiteral("LX")).toString(), QStringLiteral("盘点"));
    EXPECT_EQ(ledger.rows().value(last, QStringLiteral("DJH")).toString(), QStringLiteral("31"));
    EXPECT_TRUE(ledger.agrees());
}

// A database made before stock takes gets their tables, running numbers and
// templates at the next login's upgrade, and counts there.
TEST_P(StockTakes, OlderDatabaseUpgraded)
{
    for (const char* table : {"MZ_YPPDMX", "MZ_YPPD", "MZ_YPTJMX", "MZ_YPTJ"})
        db().exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    db().exec(QStringLiteral("DELETE FROM MZ_HMB WHERE 项目 IN ('药品盘点', '药品调价')"));
    db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName IN ('药品盘点表', '药品盘点损益表', '药品调价单')"));
    schema::upgradeSchema(db());
    EXPECT_EQ(nextNumber(db(), kTake), 1);
    EXPECT_EQ(nextNumber(db(), QStringLiteral("药品调价")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_SysFrxPath WHERE FrxName IN "
                                         "('药品盘点表', '药品盘点损益表', '药品调价单') AND Frx <> ''"))
                  .toInt(),
              3);
    StockTake t(pharmacist);
    ASSERT_TRUE(t.start(byName(QStringLiteral("盘点"))).ok());
    EXPECT_EQ(t.number(), QStringLiteral("1"));
    EXPECT_EQ(t.lineCount(), 3);
    schema::upgradeSchema(db()); // up to date: nothing more to do
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_HMB WHERE 项目 = '药品盘点'")).toInt(), 1);
}

ZORVEL_BOTH_BACKENDS(StockTakes);
ZORVEL_BOTH_BACKENDS(CountSheets);

} // namespace
