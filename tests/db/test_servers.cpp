// The connection against servers of the test's own, on loopback: a server
// speaking TLS with a self-signed certificate, a primary with a streaming
// standby that is promoted when the primary dies, a replica the reports read
// from, and a server stopped and started again while a workstation waits.
// They are started through scripts/pg-throwaway and tests/db/tls-server.
#include "charging/Receipt.h"
#include "db/ConnectionFailure.h"
#include "db/DataSourceRegistry.h"
#include "db/ReportServer.h"
#include "db/Transaction.h"
#include "db/ZorvelIni.h"
#include "queries/ReportReading.h"
#include "queries/TForm_CFCX.h"
#include "schema/Setup.h"
#include "shell/TForm_ZCK.h"
#include "startup/ConnectionSetup.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace zorvel;
using zorvel::test::uniqueName;

namespace {

const QString kThrowaway = QStringLiteral(ZORVEL_SOURCE_DIR "/scripts/pg-throwaway");
const QString kTlsServer = QStringLiteral(ZORVEL_SOURCE_DIR "/tests/db/tls-server");

// Runs a script to its end; its output, or nothing (and a failure of the
// test) when it fails.
std::optional<QString> run(const QString& script, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(script, args);
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << script.toStdString() << ' ' << args.join(QLatin1Char(' ')).toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A script run after a pause, while the test goes on.
std::unique_ptr<QProcess> runLater(int seconds, const QString& script, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral("/bin/sh"),
             QStringList{QStringLiteral("-c"), QStringLiteral("sleep \"$0\" && exec \"$@\""), QString::number(seconds),
                         script}
                 + args);
    EXPECT_TRUE(p->waitForStarted());
    return p;
}

void finished(QProcess& p)
{
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitCode(), 0);
}

// A server in a folder of its own, stopped and removed at the end.
class Server {
public:
    // args: "start" and its options, or "standby" and the primary's text.
    Server(const QString& script, const QStringList& args)
        : script_(script)
        , dir_(QDir::temp().filePath(uniqueName(QStringLiteral("zorvel-server"))))
    {
        if (const auto text = run(script, QStringList{args.first(), dir_} + args.mid(1)))
            conninfo_ = *text;
    }
    ~Server()
    {
        QProcess p;
        p.start(script_, {QStringLiteral("stop"), dir_});
        p.waitForFinished(60000);
    }
    bool started() const { return !conninfo_.isEmpty(); }
    const QString& conninfo() const { return conninfo_; }
    const QString& dir() const { return dir_; }
    ConnectionSettings settings(const QString& database = QStringLiteral("postgres")) const
    {
        ConnectionSettings s = *ConnectionSettings::fromConnInfo(conninfo_);
        s.database = database;
        return s;
    }
    int port() const { return settings().port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void control(const QStringList& args) const { run(kThrowaway, QStringList{args.first(), dir_} + args.mid(1)); }

private:
    QString script_;
    QString dir_;
    QString conninfo_;
};

std::unique_ptr<Connection> connect(const ConnectionSettings& s)
{
    auto c = std::make_unique<Connection>(uniqueName(QStringLiteral("srv")));
    c->configure(s);
    return c;
}

// Makes the clinic's database on a server of the test's own.
void makeClinic(const Server& server, const QString& database)
{
    connect(server.settings())->exec(QStringLiteral("CREATE DATABASE %1").arg(database));
    schema::SetupOptions o;
    o.demo = true;
    o.adminPassword = QStringLiteral("admin");
    schema::setupServer(server.settings(database), o);
}

// Waits until the standby has replayed what the primary wrote so far (its
// commits do not wait for their log on the test servers).
void waitForReplay(Connection& primary, Connection& standby)
{
    const QString lsn = primary.scalar(QStringLiteral("SELECT CAST(pg_current_wal_insert_lsn() AS text)")).toString();
    QElapsedTimer t;
    t.start();
    while (!standby.scalar(QStringLiteral("SELECT pg_last_wal_replay_lsn() >= CAST(? AS pg_lsn)"), {lsn}).toBool()) {
        ASSERT_LT(t.elapsed(), 60000) << "the standby did not catch up";
        QThread::msleep(50);
    }
}

// What a connection's wait observer was told.
struct Waits {
    QList<int> told;
    Connection::WaitObserver observer()
    {
        return [this](int waited, int) { told << waited; };
    }
    bool waitedAndEnded() const { return told.size() >= 2 && told.first() == 0 && told.last() == -1; }
};

int counter(Connection& c)
{
    return c.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt();
}

void expectLost(const DbError& e)
{
    EXPECT_TRUE(e.connectionLost()) << e.message().toStdString();
    EXPECT_EQ(e.message().section(QLatin1Char('\n'), 0, 0), Connection::connectionLostMessage());
}

} // namespace

// Each choice of 加密连接 is given as asked or refused with its reason, on a
// server that speaks TLS and on one that does not; nothing is weakened.
TEST(Encryption, EachChoiceIsGivenOrRefusedNeverWeakened)
{
    const Server tls(kTlsServer, {QStringLiteral("start")});
    ASSERT_TRUE(tls.started());
    const QString root = QDir(tls.dir()).filePath(QStringLiteral("root.crt"));
    const QString other = QDir(tls.dir()).filePath(QStringLiteral("other.crt"));
    const ConnectionSettings plain = test::serverSettings();
    ConnectionSettings byName = tls.settings();
    byName.host = QStringLiteral("localhost"); // not the name on the certificate

    using E = ConnectionSettings::Encryption;
    struct Case {
        const char* what;
        ConnectionSettings base;
        E encryption;
        QString certificate;
        int encrypted;      // 1 or 0 for a session; -1 refused
        const char* reason; // of a refusal
    } const cases[] = {
        {"TLS server, off", tls.settings(), E::Off, {}, 0, ""},
        {"TLS server, required", tls.settings(), E::Required, {}, 1, ""},
        {"TLS server, verified by its root", tls.settings(), E::VerifyServer, root, 1, ""},
        {"TLS server, another root", tls.settings(), E::VerifyServer, other, -1, "服务器证书验证失败"},
        // Signed by the root, but for another name: verify-ca would let it in.
        {"TLS server by another name", byName, E::VerifyServer, root, -1, "服务器证书验证失败"},
        {"plain server, off", plain, E::Off, {}, 0, ""},
        {"plain server, required", plain, E::Required, {}, -1, "加密连接（TLS）不匹配"},
        {"plain server, verified", plain, E::VerifyServer, root, -1, "加密连接（TLS）不匹配"},
    };
    for (const Case& c : cases) {
        ConnectionSettings s = c.base;
        s.encryption = c.encryption;
        s.rootCertificate = c.certificate;
        auto conn = connect(s);
        try {
            const bool ssl =
                conn->scalar(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toBool();
            EXPECT_EQ(c.encrypted, ssl ? 1 : 0) << c.what;
        } catch (const DbError& e) {
            EXPECT_EQ(c.encrypted, -1) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("原因：") + QString::fromUtf8(c.reason)))
                << c.what << ": " << e.message().toStdString();
            EXPECT_FALSE(e.connectionLost()) << c.what;
        }
    }
}

// The connection window: encryption the server cannot give is 代码03 with
// its reason and writes nothing; a verified server is written to ZORVEL.ini
// and the next start connects to it encrypted.
TEST(Encryption, ChosenInTheConnectionWindowAndUsedAtTheNextStart)
{
    const Server tls(kTlsServer, {QStringLiteral("start")});
    ASSERT_TRUE(tls.started());
    const QString root = QDir(tls.dir()).filePath(QStringLiteral("root.crt"));
    ConnectionSettings verified = tls.settings(QStringLiteral("clinic"));
    verified.encryption = ConnectionSettings::Encryption::VerifyServer;
    verified.rootCertificate = root;
    {
        ConnectionSettings admin = tls.settings();
        admin.encryption = verified.encryption;
        admin.rootCertificate = root;
        connect(admin)->exec(QStringLiteral("CREATE DATABASE clinic"));
    }
    schema::SetupOptions o;
    o.adminPassword = QStringLiteral("admin");
    schema::setupServer(verified, o);

    const test::TestDatabase plainClinic(test::Backend::Postgres);
    QTemporaryDir dir;
    const QString iniPath = dir.filePath(QStringLiteral("ZORVEL.ini"));
    DataSourceRegistry registry(dir.filePath(QStringLiteral("odbc.ini")));
    ServerSetup setup(registry, iniPath);
    auto input = [](const ConnectionSettings& s, ConnectionSettings::Encryption e, const QString& cert) {
        ServerSetup::Input in;
        in.database = s.database;
        in.login = s.user;
        in.password = s.password;
        in.server = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
        in.encryption = e;
        in.rootCertificate = cert;
        return in;
    };

    const auto refused = setup.apply(input(plainClinic.settings(), ConnectionSettings::Encryption::Required, {}));
    EXPECT_EQ(refused, ServerSetup::Outcome::Code03);
    const QString text = setup.messageText(refused);
    EXPECT_TRUE(text.startsWith(QStringLiteral("增加ODBC数据源失败  代码03！\n原因：加密连接（TLS）不匹配")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("服务器的回答：")) && text.contains(QStringLiteral("does not support SSL")))
        << text.toStdString();
    EXPECT_FALSE(QFile::exists(iniPath));

    ASSERT_EQ(setup.apply(input(verified, ConnectionSettings::Encryption::VerifyServer, root)), ServerSetup::Outcome::Ok)
        << setup.messageText(ServerSetup::Outcome::Code03).toStdString();
    ZorvelIni ini;
    ASSERT_EQ(ini.read(iniPath), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.encryption, QStringLiteral("verify-full"));
    EXPECT_EQ(ini.rootCertificate, root);

    Connection started(uniqueName(QStringLiteral("start")));
    const StartupResult r = prepareConnection(started, registry, iniPath, dir.path());
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(started.settings().encryption, ConnectionSettings::Encryption::VerifyServer);
    QSqlQuery q = started.exec(
        QStringLiteral("SELECT s.ssl, a.application_name FROM pg_stat_ssl s JOIN pg_stat_activity a ON a.pid = s.pid "
                       "WHERE s.pid = pg_backend_pid()"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toBool());
    EXPECT_EQ(q.value(1).toString(), sessionName());
}

// The primary dies with one workstation in the middle of a transaction and
// another idle; the standby is promoted a moment later. The transaction is
// refused whole, the idle workstation's read waits for the new primary and
// is answered, and the next action works there.
TEST(Failover, SeveralHostsFindThePromotedStandby)
{
    const Server primary(kThrowaway, {QStringLiteral("start")});
    ASSERT_TRUE(primary.started());
    makeClinic(primary, QStringLiteral("clinic"));
    const Server standby(kThrowaway, {QStringLiteral("standby"), primary.conninfo()});
    ASSERT_TRUE(standby.started());

    ConnectionSettings both = ConnectionSettings::server(
        primary.address() + QLatin1Char(',') + standby.address(), QStringLiteral("clinic"), primary.settings().user,
        primary.settings().password);
    ASSERT_TRUE(both.severalHosts());
    ASSERT_FALSE(both.ports.isEmpty());
    auto desk = connect(both);
    auto till = connect(both);
    auto onStandby = connect(standby.settings(QStringLiteral("clinic")));
    Waits waits;
    till->setWaitObserver(waits.observer());

    // Both open on the primary, never on the standby that is listed too.
    EXPECT_EQ(desk->scalar(QStringLiteral("SELECT inet_server_port()")).toInt(), primary.port());
    EXPECT_EQ(counter(*till), 1);
    {
        Transaction t(*desk);
        desk->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {1});
        t.commit();
    }
    waitForReplay(*desk, *onStandby);

    Transaction cut(*desk);
    desk->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {100});
    primary.control({QStringLiteral("halt"), QStringLiteral("immediate")});
    try {
        desk->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {100});
        ADD_FAILURE() << "a statement on the dead primary went through";
    } catch (const DbError& e) {
        expectLost(e);
    }
    EXPECT_THROW(cut.commit(), DbError);

    const auto promote = runLater(2, kThrowaway, {QStringLiteral("promote"), standby.dir()});
    EXPECT_EQ(counter(*till), 2); // read again on the promoted standby
    EXPECT_TRUE(waits.waitedAndEnded()) << waits.told.size();
    finished(*promote);
    EXPECT_EQ(till->scalar(QStringLiteral("SELECT inet_server_port()")).toInt(), standby.port());
    EXPECT_FALSE(till->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool());

    // The next action of the workstation whose transaction was cut.
    {
        Transaction t(*desk);
        desk->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {10});
        t.commit();
    }
    EXPECT_EQ(counter(*till), 12);
}

// The reports read from the replica while it answers, saying so in the
// window's caption, and from the primary once it is stopped.
TEST(Reports, ReadFromTheReplicaAndFromThePrimaryWhenItIsStopped)
{
    const Server primary(kThrowaway, {QStringLiteral("start")});
    ASSERT_TRUE(primary.started());
    makeClinic(primary, QStringLiteral("clinic"));
    const Server replica(kThrowaway, {QStringLiteral("standby"), primary.conninfo()});
    ASSERT_TRUE(replica.started());

    auto main = connect(primary.settings(QStringLiteral("clinic")));
    main->setApplicationName(QStringLiteral("ZORVEL test-ws reports"));
    main->exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (?, ?)"),
               {QStringLiteral("990001"), QStringLiteral("副本可见")});
    const QString charged = QStringLiteral("2026-12-01 09:30:00");
    main->exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, FYLX, SUMJE, SFDate, TFDate) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("990001"), QStringLiteral("1"), QStringLiteral("副本可见"), QStringLiteral("西药费"), 12.5,
                charged, QStringLiteral("1900-01-01 00:00:00")});
    auto onReplica = connect(replica.settings(QStringLiteral("clinic")));
    waitForReplay(*main, *onReplica);

    LoginContext ctx;
    ctx.connection = main.get();
    ctx.dialect = main->dialect();
    ctx.userName = QStringLiteral("收费员");
    ctx.reportServer = std::make_shared<ReportServer>(replica.address());

    const QString seen = QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?");
    {
        ReportReading reading(ctx);
        ASSERT_TRUE(reading.answer().replica);
        Connection& c = *reading.context().connection;
        EXPECT_NE(&c, main.get());
        EXPECT_TRUE(c.scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool());
        EXPECT_EQ(c.scalar(seen, {QStringLiteral("副本可见")}).toInt(), 1);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()"))
                      .toString(),
                  QStringLiteral("ZORVEL test-ws reports"));
        EXPECT_LE(reading.answer().lagSeconds, ReportServer::kToldLagSeconds);

        TForm_CFCX w(reading.context());
        reading.mark(&w);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("处方查询（数据读自报表服务器 %1）").arg(replica.address()));
        EXPECT_EQ(ReportReading::plainCaption(&w), QStringLiteral("处方查询"));

        // A reprint from the window is read and logged on the primary: the
        // replica takes no writes.
        EXPECT_EQ(&reading.context().writer(), main.get());
        const QString logged = QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZ WHERE CZ = ? AND MZID = ?");
        const int before = main->scalar(logged, {audit::action::kReceiptReprint, QStringLiteral("990001")}).toInt();
        const reports::ReportData rows = receipt::reprintRows(reading.context(), QStringLiteral("990001"), charged);
        EXPECT_FALSE(rows.isEmpty());
        EXPECT_EQ(main->scalar(logged, {audit::action::kReceiptReprint, QStringLiteral("990001")}).toInt(), before + 1);
    }

    replica.control({QStringLiteral("halt"), QStringLiteral("fast")});
    {
        QElapsedTimer t;
        t.start();
        ReportReading reading(ctx);
        EXPECT_FALSE(reading.answer().replica);
        EXPECT_EQ(reading.context().connection, main.get());
        EXPECT_FALSE(reading.context().connection->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool());
        EXPECT_EQ(reading.context().connection->scalar(seen, {QStringLiteral("副本可见")}).toInt(), 1);
        TForm_CFCX w(reading.context());
        reading.mark(&w);
        EXPECT_EQ(w.windowTitle(),
                  QStringLiteral("处方查询（报表服务器 %1 连接不上，数据读自主服务器）").arg(replica.address()));
        // A stopped replica is not waited for.
        EXPECT_LT(t.elapsed(), 5000);
    }

    // Back again, it answers again.
    replica.control({QStringLiteral("restart")});
    ReportReading again(ctx);
    EXPECT_TRUE(again.answer().replica);
}

// The server stops and starts again a moment later: a read waits for it and
// is answered, the main window's status line saying that it waits; a write
// under way is refused and the next one waits and works; past the limit the
// action gives up with the lost-connection message.
TEST(Reconnect, WaitsForARestartingServerUpToItsLimit)
{
    const Server server(kThrowaway, {QStringLiteral("start")});
    ASSERT_TRUE(server.started());
    makeClinic(server, QStringLiteral("clinic"));
    auto c = connect(server.settings(QStringLiteral("clinic")));
    EXPECT_EQ(c->reconnectWait(), Connection::kDefaultReconnectWait);
    EXPECT_EQ(counter(*c), 1);

    LoginContext ctx;
    ctx.connection = c.get();
    ctx.dialect = c->dialect();
    ctx.userName = QStringLiteral("收费员");
    ctx.medOffice = QStringLiteral("收费室");
    QStringList lines;
    {
        TForm_ZCK main(ctx);
        QObject::connect(main.statusLine(), &QStatusBar::messageChanged, [&lines](const QString& m) { lines << m; });
        server.control({QStringLiteral("halt"), QStringLiteral("fast")});
        const auto start = runLater(2, kThrowaway, {QStringLiteral("restart"), server.dir()});
        EXPECT_EQ(counter(*c), 1);
        finished(*start);
    }
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("正在等待"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("最多等 30 秒"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().isEmpty());

    Waits waits;
    c->setWaitObserver(waits.observer());
    server.control({QStringLiteral("halt"), QStringLiteral("immediate")});
    const auto start = runLater(2, kThrowaway, {QStringLiteral("restart"), server.dir()});
    try {
        c->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1"));
        ADD_FAILURE() << "a write on a lost session went through";
    } catch (const DbError& e) {
        expectLost(e);
    }
    EXPECT_TRUE(waits.told.isEmpty()); // refused at once: it may have run
    c->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1"));
    EXPECT_TRUE(waits.waitedAndEnded());
    finished(*start);
    EXPECT_EQ(counter(*c), 2);

    waits.told.clear();
    c->setReconnectWait(1);
    server.control({QStringLiteral("halt"), QStringLiteral("fast")});
    try {
        counter(*c);
        ADD_FAILURE() << "a read went through on a stopped server";
    } catch (const DbError& e) {
        expectLost(e);
        EXPECT_TRUE(e.message().contains(QStringLiteral("原因：连接不上服务器"))) << e.message().toStdString();
    }
    EXPECT_TRUE(waits.waitedAndEnded());
    server.control({QStringLiteral("restart")});
    EXPECT_EQ(counter(*c), 2);

    // A refusal that waiting cannot change is not waited for: the login's
    // password was changed while its session was cut.
    auto admin = connect(server.settings(QStringLiteral("clinic")));
    admin->exec(QStringLiteral("CREATE ROLE desk LOGIN PASSWORD 'desk-1'"));
    admin->exec(QStringLiteral("GRANT SELECT ON MZ_GHBH TO desk"));
    ConnectionSettings asDesk = c->settings();
    asDesk.user = QStringLiteral("desk");
    asDesk.password = QStringLiteral("desk-1");
    auto d = connect(asDesk);
    Waits deskWaits;
    d->setWaitObserver(deskWaits.observer());
    EXPECT_EQ(counter(*d), 2);
    admin->exec(QStringLiteral("ALTER ROLE desk PASSWORD 'desk-2'"));
    admin->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'desk'"));
    try {
        counter(*d);
        ADD_FAILURE() << "a read went through with the old password";
    } catch (const DbError& e) {
        expectLost(e);
        EXPECT_TRUE(e.message().contains(QStringLiteral("原因：密码不正确"))) << e.message().toStdString();
    }
    EXPECT_TRUE(deskWaits.told.isEmpty());
}
