/*
 * Gives each test a database of its own on either backend and removes it afterwards. The demo
 * clinic is set up once per process and backend as a template, the first time it is asked for, and
 * each test's database is a copy of it: a copied file, or a server database created from the
 * template. DbTest makes the database and one connection before a test and drops them in reverse
 * order. The plan helpers let tests check that a query reads through an index.
 */
#include "TestDb.h"

#include "schema/Setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>

namespace zorvel::test {

// The text becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string backendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

QString queryPlan(Connection& c, const QString& sql, const QVariantList& binds)
{
    QStringList out;
    if (c.isServer()) {
        QString text = sql;
        // Puts the values into the text from left to right: "A = ? AND B = ?" with 5 and x becomes
        // "A = '5' AND B = 'x'".
        for (const QVariant& v : binds)
            text.replace(text.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        // On the small tables of a test PostgreSQL would often prefer a scan even with a fitting
        // index. With scans and sorts discouraged, one still in the plan means no index could
        // serve.
        c.exec(QStringLiteral("SET enable_seqscan = off"));
        c.exec(QStringLiteral("SET enable_sort = off"));
        QSqlQuery q = c.exec(QStringLiteral("EXPLAIN ") + text);
        while (q.next())
            out << q.value(0).toString();
        // The settings belong to the session, so they are put back for the connection's later
        // queries.
        c.exec(QStringLiteral("RESET enable_seqscan"));
        c.exec(QStringLiteral("RESET enable_sort"));
    } else {
        QSqlQuery q = c.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds);
        // SQLite's plan rows keep their readable text in the fourth column.
        while (q.next())
            out << q.value(3).toString();
    }
    return out.join(QLatin1Char('\n'));
}

bool readsWholeTable(const QString& plan)
{
    if (plan.contains(QStringLiteral("Seq Scan")))
        return true;
    // The embedded file names a subquery's rows "CO-ROUTINE <alias>" (or
    // "MATERIALIZE <alias>") before scanning them.
    QStringList subqueries;
    // For a plan with "CO-ROUTINE t" and later "SCAN t", t is a subquery's result and not a table,
    // so that scan is not counted.
    static const QRegularExpression sub(QStringLiteral("(?:CO-ROUTINE|MATERIALIZE) (\\w+)"));
    for (auto m = sub.globalMatch(plan); m.hasNext();)
        subqueries << m.next().captured(1);
    // The line must end after the name: "SCAN T" counts, while "SCAN T USING INDEX I" goes through
    // an index and does not.
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\w+)$"), QRegularExpression::MultilineOption);
    for (auto m = scan.globalMatch(plan); m.hasNext();)
        if (!subqueries.contains(m.next().captured(1)))
            return true;
    return false;
}

QString uniqueName(const QString& prefix)
{
    static std::atomic<int> n{0};
    // The process id keeps test programs running side by side apart, and the atomic counter does
    // so for threads and repeated calls within one: zt_4711_1, then zt_4711_2.
    return QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++n);
}

ConnectionSettings serverSettings(const QString& database)
{
    const QString conninfo = qEnvironmentVariable("ZORVEL_TEST_PG");
    if (conninfo.isEmpty())
        throw std::runtime_error("ZORVEL_TEST_PG is not set: run the tests through scripts/test");
    auto s = ConnectionSettings::fromConnInfo(conninfo);
    if (!s)
        throw std::runtime_error("ZORVEL_TEST_PG cannot be read");
    // Without a name the database given in the variable stays, which is the one serverAdmin()
    // connects to.
    if (!database.isEmpty())
        s->database = database;
    return *s;
}

namespace {

schema::SetupOptions templateOptions()
{
    schema::SetupOptions o;
    o.demo = true;
    o.adminPassword = QStringLiteral("admin");
    return o;
}

void serverAdmin(const QString& sql)
{
    // A short connection to another database than the one created or dropped, as PostgreSQL cannot
    // drop the database a session is connected to.
    Connection admin(uniqueName(QStringLiteral("admin")));
    admin.configure(serverSettings());
    admin.exec(sql);
}

// Templates made once per process and removed when it ends.
class Templates : public testing::Environment {
public:
    QString sqliteFile()
    {
        if (sqlite_.isEmpty()) {
            sqlite_ = dir_.filePath(QStringLiteral("template.db"));
            schema::setupEmbedded(sqlite_, templateOptions());
        }
        return sqlite_;
    }
    // PostgreSQL copies a template only while no other session is connected to it, so tests work
    // on copies and leave this one alone.
    QString serverDatabase()
    {
        if (server_.isEmpty()) {
            const QString name = uniqueName(QStringLiteral("zt_tmpl"));
            serverAdmin(QStringLiteral("CREATE DATABASE %1").arg(name));
            // Noted before the setup runs, so that TearDown() drops the database even when the
            // setup throws.
            server_ = name;
            schema::setupServer(serverSettings(name), templateOptions());
        }
        return server_;
    }
    void TearDown() override
    {
        if (!server_.isEmpty()) {
            try {
                // A failed drop is ignored: the tests are over, and their results should not
                // depend on the cleanup.
                serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server_));
            } catch (...) {
            }
        }
    }

private:
    // Deletes its folder, and the template file in it, when this object is destroyed.
    QTemporaryDir dir_;
    QString sqlite_;
    QString server_;
};

Templates* templates()
{
    // Registered once, at the first call. GoogleTest then owns the object, calls its TearDown()
    // after the tests and deletes it.
    static Templates* t = static_cast<Templates*>(testing::AddGlobalTestEnvironment(new Templates));
    return t;
}

} // namespace

// Without clinic nothing is copied: the server gets a new database without the clinic's tables,
// and for the embedded file only the folder is made.
TestDatabase::TestDatabase(Backend backend, bool clinic)
    : backend_(backend)
{
    if (backend == Backend::Sqlite) {
        dir_ = QDir::temp().filePath(uniqueName(QStringLiteral("zorvel-test")));
        QDir().mkpath(dir_);
        const QString file = QDir(dir_).filePath(QStringLiteral("KORAData.db"));
        if (clinic && !QFile::copy(templates()->sqliteFile(), file))
            throw std::runtime_error("cannot copy the template database");
        settings_ = ConnectionSettings::embedded(file);
    } else {
        const QString name = uniqueName(QStringLiteral("zt"));
        if (clinic)
            serverAdmin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templates()->serverDatabase()));
        else
            serverAdmin(QStringLiteral("CREATE DATABASE %1").arg(name));
        settings_ = serverSettings(name);
    }
}

TestDatabase::~TestDatabase()
{
    if (backend_ == Backend::Sqlite) {
        QDir(dir_).removeRecursively();
    } else {
        // FORCE ends sessions a test left open, which would otherwise block the drop. Errors stop
        // here because an exception leaving a destructor would end the program.
        try {
            serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings_.database));
        } catch (...) {
        }
    }
}

std::unique_ptr<Connection> TestDatabase::connect() const
{
    // A name of its own for each connection, so several can be open on the same database at once,
    // as workstations are.
    auto c = std::make_unique<Connection>(uniqueName(QStringLiteral("conn")));
    c->configure(settings_);
    // Opened here, so a database that cannot be reached fails at this call and not at the test's
    // first query.
    c->ensureOpen();
    return c;
}

QString TestDatabase::address() const
{
    if (backend_ == Backend::Sqlite)
        return settings_.file;
    QString s = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                    .arg(settings_.host)
                    .arg(settings_.port)
                    .arg(settings_.database, settings_.user);
    // The password is added only when there is one, so the text has no empty password entry.
    if (!settings_.password.isEmpty())
        s += QStringLiteral(" password='%1'").arg(settings_.password);
    return s;
}

void DbTest::SetUp()
{
    database_ = std::make_unique<TestDatabase>(GetParam());
    conn_ = database_->connect();
    conn_->ensureOpen();
}

void DbTest::TearDown()
{
    // The connection goes first, so that the file or server database is no longer in use by it
    // when it is removed.
    conn_.reset();
    database_.reset();
}

} // namespace zorvel::test
