// Stock documents saved from several workstations at once, each on its own
// connection and thread: two stock-in receipts started together get
// different numbers and both land in stock; a return to the supplier and a
// charge wanting the last units of one batch cannot both have them.
#include "pharmacy/StockTestSupport.h"
#include "charging/Charge.h"
#include "db/EmptyDate.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "stock/Ledger.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QSet>
#include <atomic>
#include <barrier>
#include <mutex>
#include <thread>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Worker threads don't assert themselves: they hand their failures to fail(), and the test thread
// checks errors once it has joined them. Each worker also catches its own exceptions, because one
// leaving a std::thread would end the whole program.
class StockDocumentsAtOnce : public DbTest {
protected:
    QStringList errors;
    std::mutex errorsLock;
    // Called from several threads at once, so the append is locked. After the joins errors is read
    // without the lock, as no other thread is left to write.
    void fail(const QString& e)
    {
        std::lock_guard<std::mutex> g(errorsLock);
        errors << e;
    }
};

// Fills a stock-in entry through the rules and adds it.
bool addReceiptRow(StockIn& s, const QString& lookup, double quantity)
{
    using F = StockIn::Field;
    s.nameTyped(lookup);
    if (!s.choose(0).message.isEmpty())
        return false;
    s.entry()[F::Supplier] = QStringLiteral("国药控股");
    s.entry()[F::Quantity] = QString::number(quantity);
    s.entry()[F::Lot] = kLot;
    s.entry()[F::Expiry] = lotExpiry();
    s.add();
    // The result of add() is dropped; the row count tells whether the row went in. It must be
    // exactly one, so the caller has to start a new document before each call.
    return s.document().count() == 1;
}

TEST_P(StockDocumentsAtOnce, TwoStationsSaveStockInReceipts)
{
    addToDictionary(db(), {QStringLiteral("BF01"), QStringLiteral("BFJN"), QStringLiteral("并发胶囊"),
                           QStringLiteral("0.3g*12"), 24, 36, 12, 3});
    // A known first number makes the outcome exact: 16 receipts must take 500 to 515 and leave 516
    // as the next.
    setNextNumber(db(), QStringLiteral("药品入库"), 500);
    constexpr int kRounds = 8;
    // The barrier serves every round again, so both threads must arrive equally often. That is why
    // a row not added is recorded and the round goes on, instead of leaving the loop with the
    // other station waiting.
    std::barrier bothStarted(2);
    // One inner vector for each station, both made before the threads start: each thread appends
    // to its own, so no lock is needed.
    std::vector<std::vector<QString>> numbers(2);
    std::vector<std::thread> stations;
    for (int s = 0; s < 2; ++s)
        stations.emplace_back([&, s] {
            try {
                // Opened inside the thread, since a Qt SQL connection may be used only from the
                // thread that created it.
                auto c = database().connect();
                LoginContext ctx = pharmacistOn(*c);
                ctx.userName = QStringLiteral("药房%1").arg(s);
                StockIn rules(ctx);
                rules.open();
                for (int round = 0; round < kRounds; ++round) {
                    rules.start();
                    if (!addReceiptRow(rules, QStringLiteral("BFJN"), s + 1))
                        fail(QStringLiteral("row not added"));
                    // Both show the same next number, then save at once.
                    bothStarted.arrive_and_wait();
                    if (rules.save().outcome != StockIn::SaveResult::Outcome::Saved)
                        fail(QStringLiteral("not saved"));
                    // Read after save(), because the number shown before it may be the same on
                    // both stations and only one of them can keep it.
                    numbers[static_cast<size_t>(s)].push_back(rules.document().number());
                }
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        });
    for (auto& t : stations)
        t.join();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    QSet<QString> all;
    for (const auto& mine : numbers)
        for (const QString& n : mine)
            all.insert(n);
    // The set drops duplicates, so a size of 16 means no number was given twice; the loop after it
    // shows that none from 500 to 515 was skipped.
    EXPECT_EQ(all.size(), 2 * kRounds) << "every receipt has a number of its own";
    for (int n = 500; n < 500 + 2 * kRounds; ++n)
        EXPECT_TRUE(all.contains(QString::number(n))) << n;
    EXPECT_EQ(nextNumber(db(), QStringLiteral("药品入库")), 500 + 2 * kRounds);
    // Each receipt holds its one row; one batch (their one lot) holds both
    // stations' units.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT RKDH) FROM MZ_YPRK")).toInt(), 2 * kRounds);
    // As many rows as distinct receipt numbers means one row for each receipt.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 2 * kRounds);
    EXPECT_EQ(batchesOf(db(), QStringLiteral("并发胶囊")), 1);
    // A quantity of 1 brings 12 units. Station 0 enters 1 and station 1 enters 2 in each round, so
    // 8 rounds give 8 * (12 + 24) = 288; a lost update would leave fewer.
    EXPECT_EQ(onHandOf(db(), QStringLiteral("并发胶囊")), kRounds * (12 * 1 + 12 * 2));
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

TEST_P(StockDocumentsAtOnce, SupplierReturnAndChargeRaceForTheLastUnits)
{
    using F = SupplierReturn::Field;
    constexpr int kRounds = 6;
    VisitFlow flow(db());
    int returned = 0, charged = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // A new drug and batch for each round, so units left or taken in one round cannot decide
        // the next.
        const Drug drug = makeDrug(QStringLiteral("争抢片%1").arg(round), 0.9);
        const QVariant batch = addStock(db(), drug, 10);
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("争抢%1").arg(round));
        // The prescription asks for all 10 units of the batch, as the return does, so whichever is
        // saved first leaves nothing for the other.
        flow.western(h, {{drug, 10}});

        std::barrier ready(2);
        // The pharmacy thread counts in the first two and the till thread in the last two; they
        // are read after both have ended.
        std::atomic<int> saved{0}, refused{0}, charges{0}, shortages{0};
        std::thread pharmacy([&] {
            try {
                auto c = database().connect();
                LoginContext ctx = pharmacistOn(*c);
                SupplierReturn rules(ctx);
                rules.start();
                rules.nameTyped(drug.ypmc);
                rules.choose(0);
                rules.entry()[F::Supplier] = QStringLiteral("国药控股");
                rules.entry()[F::Quantity] = QStringLiteral("10");
                rules.add();
                if (rules.document().count() != 1)
                    fail(QStringLiteral("return row not added"));
                // The row was accepted while all ten units were still there. Whatever refuses the
                // return now happens in save(), after both threads are let go.
                ready.arrive_and_wait();
                const auto r = rules.save();
                // Losing the race counts only as a refusal with plain unset; any other outcome
                // fails the test with its message.
                if (r.outcome == SupplierReturn::SaveResult::Outcome::Saved)
                    ++saved;
                else if (r.outcome == SupplierReturn::SaveResult::Outcome::Refused && !r.plain)
                    ++refused;
                else
                    fail(QStringLiteral("return: ") + r.message);
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        });
        std::thread till([&] {
            try {
                auto c = database().connect();
                VisitFlow mine(*c);
                // The lines are read before the barrier, so the charge works from what was open
                // before the return was saved.
                const std::vector<ChargeLine> lines = mine.openLines(h.visitNumber);
                ready.arrive_and_wait();
                const auto r = Charge::charge(mine.till, h.visitNumber, lines, nowStamp());
                if (r.outcome == Charge::Outcome::Charged)
                    ++charges;
                else if (r.outcome == Charge::Outcome::StockShort)
                    ++shortages;
                else
                    fail(QStringLiteral("charge: ") + r.message);
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        });
        pharmacy.join();
        till.join();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(saved + charges, 1) << "exactly one of them has the units";
        EXPECT_EQ(refused + shortages, 1);
        // Zero whichever side won: 10 - 10. Had both taken the units it would be -10, and had
        // neither, 10.
        EXPECT_EQ(stockOf(db(), batch), 0);
        // Either side may win a round, so the wins are tallied and the totals below are compared
        // with the tally, not with fixed figures.
        returned += saved;
        charged += charges;
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPTH")).toInt(), returned);
    // A refused return uses up no number: with 4 of the 6 rounds won by the return, the next
    // number is 5.
    EXPECT_EQ(nextNumber(db(), QStringLiteral("药品退货")), 1 + returned);
    EXPECT_TRUE(stock::reconcile(db()).empty());
    // Kept in the test's report to show how the rounds were shared; no particular split is
    // required.
    RecordProperty("returned", returned);
    RecordProperty("charged", charged);
}

ZORVEL_BOTH_BACKENDS(StockDocumentsAtOnce);

} // namespace
