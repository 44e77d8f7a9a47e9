// Price changes on both back ends: a drug's new retail prices set on its
// dictionary row and every batch in one transaction, with the price history,
// a ledger row of quantity 0 per batch and the document's number; what was
// prescribed before keeps its price, at the till and at a refund, while the
// doctor's list and the next prescription take the new one.
#include "StockTestSupport.h"
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "pharmacy/BatchLedger.h"
#include "pharmacy/PriceChange.h"
#include "pharmacy/StockDocument.h"
#include "reports/PrintSequence.h"
#include "reports/ReportTestSupport.h"
#include "stock/DrugChanges.h"
#include "stock/Ledger.h"
#include "support/VisitFlow.h"

#include <QSqlQuery>

using namespace zorvel;
using namespace zorvel::test;

namespace {

const QString kChange = QStringLiteral("药品调价");

class PriceChanges : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        pharmacist = pharmacistOn(db());
        drug = makeDrug(QStringLiteral("调价甲片"), 1.0);
        db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, PYM, YPMC, GG, JLDW, GRDW, RKDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, "
                                 "YPFL) VALUES (?, 'TJJP', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {drug.dm, drug.ypmc, drug.gg, drug.jldw, drug.grdw, drug.grdw, drug.lsdw, drug.grdj, drug.grdjcfh,
                   drug.lsdj, drug.cfl, drug.cfhdj, drug.ypfl});
        // Two batches at different retail prices: bought at 10 and at 12 a box.
        first = addStock(db(), drug, 30);
        Drug dearer = drug;
        dearer.lsdj = 12;
        dearer.cfhdj = 1.2;
        second = addStock(db(), dearer, 50);
        setNextNumber(db(), kChange, 5);
    }

    // Chooses the drug in the rules' dictionary by name.
    static void choose(PriceChange& p, const QString& name)
    {
        p.open();
        p.nameTyped(name);
        ASSERT_GE(p.dictionary().count(), 1);
        ASSERT_TRUE(p.choose(0));
    }

    QString prices(const QString& table, const QString& where, const QVariant& key)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT LSDJ, CFHDJ FROM %1 WHERE %2 = ?").arg(table, where), {key});
        return q.next() ? QStringLiteral("%1/%2").arg(plainNumber(q.value(0).toDouble()), plainNumber(q.value(1).toDouble()))
                        : QString();
    }

    QStringList ledgerRows()
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT YFRID, SL, DJH, Operator FROM MZ_KCLS WHERE LX = ? ORDER BY YFRID"),
                                {stock::kindText(stock::Kind::PriceChange)});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), plainNumber(q.value(1).toDouble()),
                                                     q.value(2).toString(), q.value(3).toString());
        return out;
    }

    int historyRows() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPTJ")).toInt(); }

    LoginContext pharmacist;
    Drug drug;
    QVariant first, second;
};

// 15 a box, 1.5 a tablet (proposed from the split ratio 10): the dictionary
// row and both batches take it; the history holds the old and new prices,
// the 80 in stock and their difference at retail (30 × 0.5 + 50 × 0.3);
// each batch has its ledger row of quantity 0 under the number; the stock
// still agrees with its ledger.
TEST_P(PriceChanges, DrugWithTwoBatches)
{
    PriceChange p(pharmacist);
    choose(p, QStringLiteral("调价甲"));
    EXPECT_EQ(p.name(), QStringLiteral("调价甲片"));
    EXPECT_EQ(p.price(), 10);
    EXPECT_EQ(p.inStock(), 80);
    EXPECT_EQ(p.batches().rowCount(), 2);
    EXPECT_EQ(p.proposeSplit(QStringLiteral("15")), QStringLiteral("1.50"));
    const qint64 countBefore = *drugchanges::count(db(), QStringLiteral("MZ_YF"));

    const auto r = p.save(QStringLiteral("15"), QStringLiteral("1.50"), QStringLiteral("供货价上调"));
    ASSERT_EQ(r.outcome, PriceChange::Result::Outcome::Saved) << r.message.toStdString();
    EXPECT_EQ(r.number, QStringLiteral("5"));
    EXPECT_EQ(r.message, PriceChange::savedMessage(QStringLiteral("5"), 2));
    EXPECT_EQ(nextNumber(db(), kChange), 6);
    EXPECT_EQ(prices(QStringLiteral("MZ_YD"), QStringLiteral("YPMC"), drug.ypmc), QStringLiteral("15/1.5"));
    EXPECT_EQ(prices(QStringLiteral("MZ_YF"), QStringLiteral("RID"), first), QStringLiteral("15/1.5"));
    EXPECT_EQ(prices(QStringLiteral("MZ_YF"), QStringLiteral("RID"), second), QStringLiteral("15/1.5"));
    EXPECT_EQ(stockOf(db(), first), 30);
    EXPECT_EQ(stockOf(db(), second), 50);

    QSqlQuery h = db().exec(QStringLiteral("SELECT TJDH, YLSDJ, YCFHDJ, XLSDJ, XCFHDJ, KCSL, CE, TJYY, TJOperator, TJDate "
                                           "FROM MZ_YPTJ"));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("5"));
    EXPECT_EQ(h.value(1).toDouble(), 10);
    EXPECT_EQ(h.value(2).toDouble(), 1.0);
    EXPECT_EQ(h.value(3).toDouble(), 15);
    EXPECT_EQ(h.value(4).toDouble(), 1.5);
    EXPECT_EQ(h.value(5).toDouble(), 80);
    EXPECT_EQ(h.value(6).toDouble(), 30);
    EXPECT_EQ(h.value(7).toString(), QStringLiteral("供货价上调"));
    EXPECT_EQ(h.value(8).toString(), QStringLiteral("吴立群"));
    EXPECT_FALSE(readStamp(h.value(9)).isEmpty());
    EXPECT_FALSE(h.next());
    QSqlQuery lines = db().exec(QStringLiteral("SELECT YFRID, YCFHDJ, XCFHDJ, CFHSL, CE FROM MZ_YPTJMX ORDER BY YFRID"));
    QStringList batchLines;
    while (lines.next())
        batchLines << QStringLiteral("%1|%2|%3|%4|%5").arg(lines.value(0).toString(), plainNumber(lines.value(1).toDouble()),
                                                           plainNumber(lines.value(2).toDouble()),
                                                           plainNumber(lines.value(3).toDouble()),
                                                           plainNumber(lines.value(4).toDouble()));
    EXPECT_EQ(batchLines, (QStringList{first.toString() + QStringLiteral("|1|1.5|30|15"),
                                       second.toString() + QStringLiteral("|1.2|1.5|50|15")}));
    EXPECT_EQ(ledgerRows(), (QStringList{first.toString() + QStringLiteral("|0|5|吴立群"),
                                         second.toString() + QStringLiteral("|0|5|吴立群")}));
    EXPECT_TRUE(stock::reconcile(db()).empty());
    EXPECT_GT(*drugchanges::count(db(), QStringLiteral("MZ_YF")), countBefore) << "the batches' change counted";

    // The stock ledger view shows the change among the batch's movements.
    BatchLedger ledger(pharmacist);
    ledger.load(second);
    EXPECT_EQ(ledger.rows().value(ledger.rows().rowCount() - 1, QStringLiteral("LX")).toString(), QStringLiteral("调价"));
    EXPECT_EQ(ledger.retailPrice(), 15);
}

// The split price proposed keeps the division's full precision (10 / 3
// shows as 3.3333 and is stored as 10 / 3); a split price typed over it is
// stored as typed.
TEST_P(PriceChanges, SplitPriceProposedAtFullPrecision)
{
    db().exec(QStringLiteral("UPDATE MZ_YD SET CFL = 3 WHERE YPMC = ?"), {drug.ypmc});
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFL = 3 WHERE YPMC = ?"), {drug.ypmc});
    PriceChange p(pharmacist);
    choose(p, QStringLiteral("调价甲"));
    const QString shown = p.proposeSplit(QStringLiteral("10"));
    EXPECT_EQ(shown, QStringLiteral("3.3333"));
    ASSERT_EQ(p.save(QStringLiteral("10"), shown, QStringLiteral("拆零")).outcome, PriceChange::Result::Outcome::Saved);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE YPMC = ?"), {drug.ypmc}).toDouble(), 10.0 / 3);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YF WHERE RID = ?"), {first}).toDouble(), 10.0 / 3);

    p.proposeSplit(QStringLiteral("12"));
    ASSERT_EQ(p.save(QStringLiteral("12"), QStringLiteral("4.1"), QStringLiteral("再调")).outcome,
              PriceChange::Result::Outcome::Saved);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YF WHERE RID = ?"), {second}).toDouble(), 4.1);
}

// A price of zero or below, or one that is no number, the same prices
// again, or no reason: refused naming the field, and nothing written.
TEST_P(PriceChanges, BadInputRefusedWithNothingWritten)
{
    PriceChange p(pharmacist);
    using F = PriceChange::Field;
    const struct {
        const char *price, *split, *reason;
        F field;
        const char* says;
    } cases[] = {
        {"0", "1", "原因", F::Price, "新零售价“0”不是大于零的数字。"},
        {"-5", "1", "原因", F::Price, "新零售价“-5”不是大于零的数字。"},
        {"十五", "1", "原因", F::Price, "新零售价“十五”不是大于零的数字。"},
        {"", "1", "原因", F::Price, "新零售价“”不是大于零的数字。"},
        {"15", "0.00", "原因", F::SplitPrice, "新拆分后单价“0.00”不是大于零的数字。"},
        {"15", "1.5元", "原因", F::SplitPrice, "新拆分后单价“1.5元”不是大于零的数字。"},
        {"10", "1", "原因", F::Price, "新价格与现在的价格相同，没有调价。"},
        {"15", "1.5", " ", F::Reason, "请填写调价原因。"},
    };
    EXPECT_EQ(p.save(QStringLiteral("15"), QStringLiteral("1.5"), QStringLiteral("原因")).message,
              QStringLiteral("请先选择要调价的药品。"));
    choose(p, QStringLiteral("调价甲"));
    for (const auto& c : cases) {
        const auto r = p.save(QString::fromUtf8(c.price), QString::fromUtf8(c.split), QString::fromUtf8(c.reason));
        EXPECT_EQ(r.outcome, PriceChange::Result::Outcome::Refused) << c.price;
        EXPECT_EQ(r.message, QString::fromUtf8(c.says));
        EXPECT_EQ(r.focus, c.field) << c.says;
    }
    EXPECT_EQ(nextNumber(db(), kChange), 5);
    EXPECT_EQ(prices(QStringLiteral("MZ_YD"), QStringLiteral("YPMC"), drug.ypmc), QStringLiteral("10/1"));
    EXPECT_EQ(prices(QStringLiteral("MZ_YF"), QStringLiteral("RID"), second), QStringLiteral("12/1.2"));
    EXPECT_EQ(historyRows(), 0);
    EXPECT_TRUE(ledgerRows().isEmpty());
}

// Two stations change the drug's price from what each read: the second is
// told and writes nothing.
TEST_P(PriceChanges, SecondStationFindsThePriceChanged)
{
    auto other = database().connect();
    const LoginContext colleague = LoginContext::forOperator(*other, QStringLiteral("药房"), QStringLiteral("王药师"));
    PriceChange mine(pharmacist), theirs(colleague);
    choose(mine, QStringLiteral("调价甲"));
    choose(theirs, QStringLiteral("调价甲"));
    ASSERT_EQ(mine.save(QStringLiteral("15"), QStringLiteral("1.5"), QStringLiteral("甲")).outcome,
              PriceChange::Result::Outcome::Saved);
    const auto r = theirs.save(QStringLiteral("18"), QStringLiteral("1.8"), QStringLiteral("乙"));
    EXPECT_EQ(r.outcome, PriceChange::Result::Outcome::Conflict);
    EXPECT_EQ(r.message, QStringLiteral("药品“调价甲片”的价格已被其他工作站修改，本次没有调价。请重新选择该药品。"));
    EXPECT_EQ(prices(QStringLiteral("MZ_YF"), QStringLiteral("RID"), first), QStringLiteral("15/1.5"));
    EXPECT_EQ(historyRows(), 1);
    EXPECT_EQ(nextNumber(db(), kChange), 6);
}

// What was prescribed before the change keeps its price: charged after the
// change it costs what it did, taken from the repriced batch, and a refund
// gives that amount and those drugs back. The doctor's list reads the
// changed batches alone and the next prescription takes the new price.
TEST_P(PriceChanges, EarlierPrescriptionsKeepTheirPrice)
{
    VisitFlow flow(db());
    PrescriptionHeader charged = VisitFlow::patient(QStringLiteral("调价前收费"));
    const QString chargedNumber = flow.western(charged, {{drug, 4}});
    ASSERT_EQ(flow.charge(charged.visitNumber).outcome, Charge::Outcome::Charged);
    PrescriptionHeader waiting = VisitFlow::patient(QStringLiteral("调价前开方"));
    flow.western(waiting, {{drug, 6}});

    DrugList list({DrugList::Column::YPMC, DrugList::Column::CFHDJ});
    ASSERT_TRUE(list.load(db(), true, DrugList::Choice::Western, true));
    list.readAll();
    const qint64 read = list.rowsRead();

    auto station = database().connect();
    const LoginContext atPharmacy = LoginContext::forOperator(*station, QStringLiteral("药房"), QStringLiteral("吴立群"));
    PriceChange p(atPharmacy);
    choose(p, QStringLiteral("调价甲"));
    ASSERT_EQ(p.save(QStringLiteral("15"), QStringLiteral("1.5"), QStringLiteral("上调")).outcome,
              PriceChange::Result::Outcome::Saved);

    // Charged after the change at the price it was written with.
    ASSERT_EQ(flow.charge(waiting.visitNumber).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stockOf(db(), first), 20);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SUMJE FROM MZ_MXZ WHERE MZID = ? AND SFXM = '药品费'"), {waiting.visitNumber})
                  .toDouble(),
              6.0);
    // Refunded at what was charged, the drugs back into the repriced batch.
    const auto refund = Refund::refund(flow.till, charged.visitNumber, chargedNumber);
    ASSERT_EQ(refund.outcome, Refund::Outcome::Refunded) << refund.message.toStdString();
    QSqlQuery m = db().exec(QStringLiteral("SELECT SUMJE, TFDate FROM MZ_MXZ WHERE MZID = ? AND SFXM = '药品费'"),
                            {charged.visitNumber});
    ASSERT_TRUE(m.next());
    EXPECT_EQ(m.value(0).toDouble(), 4.0);
    EXPECT_FALSE(isEmptyDate(m.value(1)));
    EXPECT_EQ(stockOf(db(), first), 24);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_CFXX WHERE MZID = ?"), {charged.visitNumber}).toDouble(), 1.0);
    EXPECT_TRUE(stock::reconcile(db()).empty());

    // The doctor's list takes the changed batches alone and shows their new
    // price.
    EXPECT_TRUE(list.load(db(), true, DrugList::Choice::Western, true));
    EXPECT_EQ(list.rowsRead(), read + 2);
    list.setFilter(QStringLiteral("调价甲片"));
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.drug(1).cfhdj, 1.5);
    const Drug now = list.drug(0);
    EXPECT_EQ(now.cfhdj, 1.5);
    PrescriptionHeader next = VisitFlow::patient(QStringLiteral("调价后开方"));
    flow.western(next, {{now, 2}});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SUMJE FROM MZ_MXZ WHERE MZID = ? AND SFXM = '药品费'"), {next.visitNumber})
                  .toDouble(),
              3.0);
    ASSERT_EQ(flow.charge(next.visitNumber).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stockOf(db(), first), 22);
}

// The query page lists the changes of a time range and a drug, with the sum
// of their differences; the printout shows the change and its batches.
TEST_P(PriceChanges, HistoryQueryAndPrintout)
{
    PriceChange p(pharmacist);
    choose(p, QStringLiteral("调价甲"));
    ASSERT_EQ(p.save(QStringLiteral("15"), QStringLiteral("1.5"), QStringLiteral("供货价上调")).outcome,
              PriceChange::Result::Outcome::Saved);
    ASSERT_EQ(p.save(QStringLiteral("14"), QStringLiteral("1.4"), QStringLiteral("回调")).outcome,
              PriceChange::Result::Outcome::Saved);
    const QString from = QStringLiteral("2000-01-01 00:00:00"), to = QStringLiteral("2999-12-31 23:59:59");
    p.query(from, to, QStringLiteral("调价甲"));
    ASSERT_EQ(p.history().rowCount(), 2);
    EXPECT_EQ(p.historyNumber(0), QStringLiteral("6")) << "newest first";
    EXPECT_EQ(p.historyDifferenceCents(), 3000 - 800); // +30.00, then 80 × -0.10
    p.query(from, to, QStringLiteral("别的药"));
    EXPECT_EQ(p.history().rowCount(), 0);
    p.query(QStringLiteral("2000-01-01 00:00:00"), QStringLiteral("2000-12-31 23:59:59"), {});
    EXPECT_EQ(p.history().rowCount(), 0);

    reports::ReportRecorder out;
    MessageRecorder rec;
    ASSERT_EQ(reports::printReport(pharmacist, nullptr, p.printJob(QStringLiteral("5"))), reports::PrintOutcome::Done);
    const QString text = squeezed(renderedText(out->entries.last().report, QStringLiteral("price-change")));
    for (const char* want : {"药品调价单", "调价单号：5", "调价甲片", "零售价：10.00→15.00", "拆分后单价：1.00→1.50",
                             "调价原因：供货价上调", "1.201.50", "30.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
}

ZORVEL_BOTH_BACKENDS(PriceChanges);

} // namespace
