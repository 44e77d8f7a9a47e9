// Transactions: rollback on scope exit, read-then-write under the lock
// from several connections at once, and a full disk.
#include "db/RowBuffer.h"
#include "db/Transaction.h"
#include "support/TestDb.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <unistd.h>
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

// Makes the test database unable to grow, as a full disk does, until
// free(): the embedded file by a page limit on the connection (SQLITE_FULL);
// on the server, the table is filled beyond a WAL segment and the session's
// server process may then write no further into any file than just past
// the table's end, so that the table's next block is written short and the
// server reports disk_full (53100).
class FullDisk {
public:
    FullDisk(Connection& c, bool server)
        : c_(c)
        , server_(server)
    {
        if (!server_) {
            const int pages = c_.scalar(QStringLiteral("PRAGMA page_count")).toInt();
            c_.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
            return;
        }
        c_.exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, PYM, DZ) SELECT 'F' || g, 'F', repeat(md5(g::text), 50) "
                               "FROM generate_series(1, 12000) g"));
        pid_ = c_.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        const qint64 size = c_.scalar(QStringLiteral("SELECT pg_relation_size('mz_dzdm')")).toLongLong();
        limit(QString::number(size + 4096));
    }
    ~FullDisk() { free(); }
    void free()
    {
        if (server_ && pid_ > 0)
            limit(QStringLiteral("unlimited"));
        else if (!server_)
            c_.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        pid_ = 0;
    }

private:
    // prlimit on the session's process, run as the server's owner when that
    // is another user (the test server runs as postgres when started by root).
    void limit(const QString& bytes)
    {
        const QString proc = QStringLiteral("/proc/%1").arg(pid_);
        ASSERT_TRUE(QFileInfo::exists(proc)) << "the test server runs on this computer";
        QStringList args{QStringLiteral("prlimit"), QStringLiteral("--pid"), QString::number(pid_),
                         QStringLiteral("--fsize=%1:").arg(bytes)}; // the soft limit only: it may be raised again
        if (QFileInfo(proc).ownerId() != ::geteuid())
            args = QStringList{QStringLiteral("-u"), QFileInfo(proc).owner(), QStringLiteral("--")} + args;
        const QString program = args.first() == QLatin1String("-u") ? QStringLiteral("runuser") : args.takeFirst();
        ASSERT_EQ(QProcess::execute(program, args), 0) << program.toStdString() << " " << args.join(' ').toStdString();
    }

    Connection& c_;
    bool server_;
    qint64 pid_ = 0;
};

TEST_P(TransactionTest, AFullDiskSaysSoWritesNothingAndWorkGoesOnOnceThereIsRoom)
{
    const auto count = [&] { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_DZDM")).toInt(); };
    const auto expectDiskFull = [&](const DbError& e) {
        const QStringList lines = e.message().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QStringLiteral("磁盘空间已满，本次操作没有完成")) << e.what();
        // The database's own words below.
        ASSERT_GE(lines.size(), 2) << e.what();
        EXPECT_TRUE(lines.at(1).contains(server() ? QStringLiteral("could not extend file")
                                                  : QStringLiteral("database or disk is full")))
            << e.what();
    };
    FullDisk full(db(), server());
    const int before = count();
    // Rows of about 1800 bytes, under the size the server would compress.
    RowBuffer rows(QStringLiteral("MZ_DZDM"), {QStringLiteral("DM"), QStringLiteral("PYM"), QStringLiteral("DZ")});
    for (int i = 0; i < 40; ++i)
        rows.appendRow({{QStringLiteral("DM"), QStringLiteral("N%1").arg(i)},
                        {QStringLiteral("DZ"), QString(600, QChar(u'路'))}});
    try {
        rows.submit(db());
        ADD_FAILURE() << "the batch was written on a full disk";
    } catch (const DbError& e) {
        expectDiskFull(e);
    }
    EXPECT_EQ(count(), before);
    EXPECT_TRUE(rows.isDirty());

    // A caller going on inside the transaction after the failure writes
    // nothing either: not the rows before it, not those after it.
    try {
        Transaction t(db());
        db().exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, DZ) VALUES (?, ?)"), {QStringLiteral("A1"), QStringLiteral("前")});
        try {
            rows.write(db());
        } catch (const DbError& e) {
            expectDiskFull(e);
        }
        db().exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, DZ) VALUES (?, ?)"), {QStringLiteral("A2"), QStringLiteral("后")});
        t.commit();
        ADD_FAILURE() << "a transaction with a failed part was committed";
    } catch (const DbError&) {
    }
    EXPECT_EQ(count(), before);
    EXPECT_FALSE(db().inTransaction());
    if (!server())
        EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // Once there is room, the same batch is written.
    full.free();
    rows.submit(db());
    EXPECT_FALSE(rows.isDirty());
    EXPECT_EQ(count(), before + 40);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_DZDM WHERE DM IN ('A1', 'A2')")).toInt(), 0);
}

ZORVEL_BOTH_BACKENDS(TransactionTest);

} // namespace
