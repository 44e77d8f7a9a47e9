// A PostgreSQL restart between two actions of an open workstation: reads
// come back by themselves, a write that was under way is refused whole with
// the lost-connection message, and the action after it works again.
//
// The server is restarted through the command in ZORVEL_TEST_PG_RESTART
// (scripts/test sets it; the mode "fast" or "immediate" is appended). The
// test program must run alone: the restart cuts every session of the server.
#include "db/Transaction.h"
#include "support/TestDb.h"

#include <QProcess>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::TestDatabase;

namespace {

void restartServer(const char* mode)
{
    // The test server does not wait for its log at commit: what the last
    // commits wrote is made durable before a restart that skips it.
    if (std::string(mode) == "immediate") {
        Connection admin(zorvel::test::uniqueName(QStringLiteral("checkpoint")));
        admin.configure(zorvel::test::serverSettings());
        admin.exec(QStringLiteral("CHECKPOINT"));
    }
    const QString hook = qEnvironmentVariable("ZORVEL_TEST_PG_RESTART");
    ASSERT_FALSE(hook.isEmpty()) << "ZORVEL_TEST_PG_RESTART is not set: run the tests through scripts/test";
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), hook + QLatin1Char(' ') + QLatin1String(mode)});
    ASSERT_TRUE(p.waitForFinished(120000)) << "restart hook did not finish";
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << "restart hook failed";
}

int counter(Connection& c)
{
    return c.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt();
}

void expectLost(const DbError& e)
{
    EXPECT_TRUE(e.connectionLost());
    const QStringList lines = e.message().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), Connection::connectionLostMessage());
    // The server's own words follow on the next line.
    ASSERT_GE(lines.size(), 2) << e.message().toStdString();
    EXPECT_FALSE(lines[1].trimmed().isEmpty());
}

class Reconnect : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        database_ = std::make_unique<TestDatabase>(Backend::Postgres);
        conn_ = database_->connect();
        other_ = database_->connect();
    }
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Connection> conn_;
    std::unique_ptr<Connection> other_; // a second workstation, to look from outside
};

// One restart, then a read, a bound write in a transaction and an unbound
// write: each on a workstation whose session the restart has cut.
TEST_P(Reconnect, ReadsAndUnstartedActionsGoThroughWritesUnderWayAreRefused)
{
    Connection& c = *conn_;
    ASSERT_EQ(counter(c), 1);

    // A read is retried on a new session without the caller noticing.
    restartServer(GetParam());
    if (HasFatalFailure())
        return;
    EXPECT_EQ(counter(c), 1);

    // An action that begins a transaction after the restart has nothing in
    // flight: it goes through on a new session.
    restartServer(GetParam());
    if (HasFatalFailure())
        return;
    {
        Transaction t(c);
        c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {1});
        t.commit();
    }
    EXPECT_EQ(counter(*other_), 2);

    // A write sent as it is cannot be told apart from one the server ran:
    // it is refused, not repeated, and the next action works.
    restartServer(GetParam());
    if (HasFatalFailure())
        return;
    try {
        c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 10"));
        ADD_FAILURE() << "a write on a lost session went through";
    } catch (const DbError& e) {
        expectLost(e);
    }
    EXPECT_EQ(counter(*other_), 2);
    c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 10"));
    EXPECT_EQ(counter(*other_), 12);
}

// The server restarts in the middle of a transaction: the statement after
// the restart, the rest of the transaction and its commit all fail with the
// lost-connection message; nothing of it is in the database; the next
// action on the same connection works.
TEST_P(Reconnect, TransactionCutByARestartIsRefusedWhole)
{
    Connection& c = *conn_;
    const int visitsBefore = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt();
    {
        Transaction t(c);
        c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {1});
        restartServer(GetParam());
        if (HasFatalFailure())
            return;
        try {
            c.exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (?, ?)"),
                   {QStringLiteral("1"), QStringLiteral("半途")});
            ADD_FAILURE() << "the insert after the restart went through";
        } catch (const DbError& e) {
            expectLost(e);
        }
        // A caller that carries on inside the transaction gets the same
        // error, also for a read, and never a new session that would write
        // the rest on its own.
        EXPECT_THROW(c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")), DbError);
        EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (?, ?)"),
                            {QStringLiteral("2"), QStringLiteral("半途")}),
                     DbError);
        try {
            t.commit();
            ADD_FAILURE() << "the commit of a lost transaction went through";
        } catch (const DbError& e) {
            expectLost(e);
        }
    }
    EXPECT_EQ(counter(*other_), 1);
    EXPECT_EQ(other_->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), visitsBefore);

    // The next action opens a new session and succeeds.
    {
        Transaction t(c);
        c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {1});
        t.commit();
    }
    EXPECT_EQ(counter(*other_), 2);
}

INSTANTIATE_TEST_SUITE_P(, Reconnect, testing::Values("fast", "immediate"),
                         [](const testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param) == "fast" ? "Fast" : "Immediate";
                         });

} // namespace
