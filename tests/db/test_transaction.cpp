// Transactions: rollback on scope exit, and read-then-write under the lock
// from several connections at once.
#include "db/Transaction.h"
#include "support/TestDb.h"

#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Checks Transaction on the counter in MZ_GHBH, which starts at 1. A transaction left without
// commit must restore the old value, and several connections adding to the counter at once must
// not overwrite each other.
class TransactionTest : public DbTest {};

TEST_P(TransactionTest, UncommittedWorkIsRolledBack)
{
    {
        // The inner scope matters: t is destroyed at its closing brace, and that has to undo the
        // 500 before the value is read.
        Transaction t(db());
        db().exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = 500"));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(), 1);
    try {
        Transaction t(db());
        db().exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = 600"));
        // The unknown column makes exec throw, so commit is skipped and unwinding destroys t.
        db().exec(QStringLiteral("SELECT no_such_column FROM MZ_GHBH"));
        t.commit();
    } catch (const DbError&) {
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(), 1);
    {
        Transaction t(db());
        db().exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = 700"));
        t.commit();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(), 700);
}

// Each worker reads the counter under the lock and writes back a value it
// computed itself: without the lock, increments would be lost.
TEST_P(TransactionTest, ReadThenWriteUnderTheLockLosesNothing)
{
    constexpr int kWorkers = 4;
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            // A Qt SQL connection belongs to the thread that opened it, so each worker opens its
            // own.
            auto c = database().connect();
            for (int i = 0; i < kEach; ++i) {
                try {
                    Transaction t(*c);
                    // Read and write share one transaction, so the lock lasts until commit.
                    const int n = c->scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH") + dialect::forUpdate(c->dialect()))
                                      .toInt();
                    c->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = ?"), {n + 1});
                    t.commit();
                } catch (const DbError&) {
                    // Counted and checked after the join, because an exception leaving a
                    // std::thread ends the program.
                    ++failures;
                }
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    // 1 + 4 * 40 = 161.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(), 1 + kWorkers * kEach);
}

ZORVEL_BOTH_BACKENDS(TransactionTest);

} // namespace
