// Charges, refunds and stock-ins of one drug batch at once from several
// workstations, each on its own connection: the stock is conserved exactly,
// never goes below zero, and every refund gives back once.
#include "charging/Refund.h"
#include "db/Transaction.h"
#include "stock/Ledger.h"
#include "stock/Stock.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QDate>
#include <QSet>
#include <QSqlQuery>
#include <array>
#include <barrier>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Runs charges, refunds and stock-ins from several threads at once and checks the stock arithmetic
// afterwards. Each test prepares its drugs, lots and prescriptions on the fixture's connection,
// then starts threads that open their own connections and work through a shared plan. The threads
// only count outcomes or collect error texts under a mutex; the verdicts come after the joins.
// Both tests then compare the remaining stock with the amount that the reported outcomes imply,
// and read the tables to see that the stored rows agree.
class StockConcurrency : public DbTest {};

// Every job's outcome is counted, so the final stock can be computed whatever order the threads
// ran in. How many charges succeed varies from run to run; the refund and stock-in totals do not.
TEST_P(StockConcurrency, ChargesRefundsAndStockInsOnOneBatch)
{
    constexpr int kStations = 6;
    constexpr int kCharges = 40;   // 5 each
    constexpr int kRefunds = 20;   // 3 each, every one tried twice
    constexpr int kStockIns = 30;  // 2 each
    // Whole numbers held in doubles add and subtract exactly, which is why the stock can be
    // compared with EXPECT_EQ further down.
    constexpr double kCharge = 5, kRefund = 3, kStockIn = 2;

    VisitFlow flow(db());
    const Drug drug = makeDrug(QStringLiteral("布洛芬缓释胶囊"), 1.2);
    // 100 + 20 * 3 = 160 units go in, and charging the twenty refundable prescriptions takes 60
    // out again, leaving the 100 asserted below.
    const QVariant batch = addStock(db(), drug, 100 + kRefunds * kRefund);

    // Prescriptions to refund, charged beforehand (100 left), and open ones
    // for the tills, wanting more than the stock can give unless refunds and
    // stock-ins come first.
    std::vector<std::pair<QString, QString>> toRefund, toCharge;
    for (int i = 0; i < kRefunds; ++i) {
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("退费%1").arg(i));
        const QString number = flow.western(h, {{drug, kRefund}});
        toRefund.emplace_back(h.visitNumber, number);
        ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    }
    for (int i = 0; i < kCharges; ++i) {
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("收费%1").arg(i));
        flow.western(h, {{drug, kCharge}});
        // A charge job uses only the visit number, so the second half of the pair stays unset
        // here.
        toCharge.emplace_back(h.visitNumber, QString());
    }
    const double start = stockOf(db(), batch);
    ASSERT_EQ(start, 100);

    enum class Job { Charge, Refund, StockIn };
    std::vector<std::pair<Job, int>> jobs;
    for (int i = 0; i < kCharges; ++i)
        jobs.emplace_back(Job::Charge, i);
    for (int i = 0; i < kRefunds; ++i) {
        // Queued twice under the same index: whichever attempt comes second must be answered
        // AlreadyRefunded, even when both run at the same moment.
        jobs.emplace_back(Job::Refund, i);
        jobs.emplace_back(Job::Refund, i);
    }
    for (int i = 0; i < kStockIns; ++i)
        jobs.emplace_back(Job::StockIn, i);
    // The fixed seed repeats the same mix of jobs on each run; only the interleaving of the
    // threads differs.
    std::shuffle(jobs.begin(), jobs.end(), std::mt19937(20240305));

    std::atomic<size_t> next{0};
    std::atomic<int> charged{0}, short_{0}, refunded{0}, refusedTwice{0}, stockedIn{0};
    std::atomic<bool> running{true};
    std::mutex errorsLock;
    QStringList errors;
    // Collects failures instead of asserting, since an ASSERT inside a thread would only leave
    // that lambda. The lock is needed because the stations and the watcher append to one list.
    auto fail = [&](const QString& e) {
        std::lock_guard<std::mutex> g(errorsLock);
        errors << e;
    };

    // A pharmacist watching the batch all along.
    double lowest = start;
    // Only this thread writes lowest until it is joined, so it needs no atomic. From here to the
    // joins the test must not return early: destroying a thread that is still joinable ends the
    // process.
    std::thread watcher([&] {
        auto c = database().connect();
        while (running) {
            try {
                lowest = std::min(lowest, stockOf(*c, batch));
            } catch (const DbError& e) {
                fail(e.message());
            }
        }
    });

    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            // Opened inside the thread because a Qt SQL connection may be used only by the thread
            // that created it. It is declared before the VisitFlow that refers to it, so it is
            // destroyed after it.
            auto c = database().connect();
            VisitFlow mine(*c);
            mine.till.userName = QStringLiteral("工作站%1").arg(s);
            // The atomic increment hands each index to exactly one station. With 110 jobs, each
            // station stops at the first index it draws of 110 or more.
            for (size_t j = next++; j < jobs.size(); j = next++) {
                const auto [job, i] = jobs[j];
                try {
                    switch (job) {
                    case Job::Charge: {
                        const auto r = mine.charge(toCharge[static_cast<size_t>(i)].first);
                        if (r.outcome == Charge::Outcome::Charged)
                            ++charged;
                        else if (r.outcome == Charge::Outcome::StockShort)
                            ++short_;
                        else
                            fail(QStringLiteral("charge: ") + r.message);
                        break;
                    }
                    case Job::Refund: {
                        const auto& [visit, number] = toRefund[static_cast<size_t>(i)];
                        const auto r = Refund::refund(mine.till, visit, number);
                        if (r.outcome == Refund::Outcome::Refunded)
                            ++refunded;
                        else if (r.outcome == Refund::Outcome::AlreadyRefunded)
                            ++refusedTwice;
                        else
                            fail(QStringLiteral("refund: ") + r.message);
                        break;
                    }
                    case Job::StockIn: {
                        Transaction t(*c);
                        if (stock::giveBack(*c, batch, kStockIn,
                                            {stock::Kind::StockIn, {}, {}, QString::number(i), mine.till.userName, {}})) {
                            // Counted only after the commit, so an exception from the commit
                            // leaves stockedIn matching what was reported done.
                            t.commit();
                            ++stockedIn;
                        } else {
                            fail(QStringLiteral("stock-in found no batch"));
                        }
                        break;
                    }
                    }
                } catch (const DbError& e) {
                    fail(e.message());
                }
            }
        });
    for (auto& t : stations)
        t.join();
    // Cleared only after all stations have finished, so the watcher keeps reading for the whole
    // run.
    running = false;
    watcher.join();

    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(charged + short_, kCharges);
    EXPECT_EQ(refunded.load(), kRefunds);
    EXPECT_EQ(refusedTwice.load(), kRefunds);
    EXPECT_EQ(stockedIn.load(), kStockIns);
    // Keeps the test from passing on a run in which every charge was refused as short.
    EXPECT_GT(charged.load(), 0);

    // If 35 of the 40 charges went through: 100 - 175 + 60 + 60 = 45. If all 40 did, 20 units
    // remain.
    const double expected = start - kCharge * charged + kRefund * refunded + kStockIn * stockedIn;
    EXPECT_EQ(stockOf(db(), batch), expected);
    EXPECT_GE(lowest, 0);
    EXPECT_GE(stockOf(db(), batch), 0);

    // The database agrees with what the stations were told.
    const SqlDialect d = db().dialect();
    // The name prefix leaves out the twenty prescriptions charged during the preparation, which
    // also carry a charge date.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZNAME LIKE ? AND ")
                              + dialect::isNotEmptyDate(d, QStringLiteral("SFDate")),
                          {QStringLiteral("收费%")})
                  .toInt(),
              charged.load());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE ")
                              + dialect::isNotEmptyDate(d, QStringLiteral("TFDate")))
                  .toInt(),
              kRefunds);
}

// Two tills charge at once what the lot expiring first still holds (each
// wanting all of it, round after round): one takes it, the other takes its
// units from the next lot; nothing goes below zero and no unit is lost or
// taken twice.
TEST_P(StockConcurrency, TwoStationsChargeTheLastUnitsOfTheEarliestLot)
{
    constexpr int kRounds = 8;
    constexpr double kWanted = 5;
    VisitFlow flow(db());
    const QString soon = QDate::currentDate().addDays(20).toString(QStringLiteral("yyyy-MM-dd"));
    const QString later = QDate::currentDate().addDays(400).toString(QStringLiteral("yyyy-MM-dd"));
    std::vector<QVariant> earliest, next;
    std::vector<std::array<QString, 2>> visits;
    for (int round = 0; round < kRounds; ++round) {
        const Drug drug = makeDrug(QStringLiteral("末批片%1").arg(round), 0.7);
        // The later lot is added first, so taking lots in the order they were entered would give a
        // different result from taking them by expiry.
        next.push_back(addStock(db(), drug, 100, {QStringLiteral("N%1").arg(round), later}));
        earliest.push_back(addStock(db(), drug, kWanted, {QStringLiteral("E%1").arg(round), soon}));
        std::array<QString, 2> both;
        for (int s = 0; s < 2; ++s) {
            PrescriptionHeader h = VisitFlow::patient(QStringLiteral("末批%1-%2").arg(round).arg(s));
            flow.western(h, {{drug, kWanted}});
            both[static_cast<size_t>(s)] = h.visitNumber;
        }
        visits.push_back(both);
    }

    std::barrier together(2);
    std::mutex errorsLock;
    QStringList errors;
    std::vector<std::thread> tills;
    for (int s = 0; s < 2; ++s)
        tills.emplace_back([&, s] {
            auto c = database().connect();
            VisitFlow mine(*c);
            for (int round = 0; round < kRounds; ++round) {
                // Both tills wait here so that their charges of the same round start together. It
                // stands outside the try, so a DbError in one round does not skip the next arrival
                // and leave the other till waiting forever.
                together.arrive_and_wait();
                try {
                    const auto r = mine.charge(visits[static_cast<size_t>(round)][static_cast<size_t>(s)]);
                    if (r.outcome != Charge::Outcome::Charged) {
                        std::lock_guard<std::mutex> g(errorsLock);
                        errors << r.message;
                    }
                } catch (const DbError& e) {
                    std::lock_guard<std::mutex> g(errorsLock);
                    errors << e.message();
                }
            }
        });
    for (auto& t : tills)
        t.join();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(stockOf(db(), earliest[static_cast<size_t>(round)]), 0);
        EXPECT_EQ(stockOf(db(), next[static_cast<size_t>(round)]), 100 - kWanted);
        // Each till's charge took its five from one lot, the two lots between them.
        QSet<qint64> lots;
        for (const QString& visit : visits[static_cast<size_t>(round)]) {
            // A charge is expected to leave one row per visit, with the quantity negative: -5 from
            // a single lot, not split over two.
            QSqlQuery q = db().exec(QStringLiteral("SELECT YFRID, SL FROM MZ_KCLS WHERE MZID = ? AND LX = '收费'"), {visit});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(1).toDouble(), -kWanted);
            lots.insert(q.value(0).toLongLong());
            EXPECT_FALSE(q.next());
        }
        // Had both tills drawn on the same lot, the set would hold one id instead of two.
        EXPECT_EQ(lots, (QSet<qint64>{earliest[static_cast<size_t>(round)].toLongLong(),
                                      next[static_cast<size_t>(round)].toLongLong()}));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE CFHSL < 0")).toInt(), 0);
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

ZORVEL_BOTH_BACKENDS(StockConcurrency);

} // namespace
