#pragma once
// Test databases on both back ends: a temporary SQLite file and a database on
// the throwaway PostgreSQL server that scripts/test starts (its address in the
// environment variable ZORVEL_TEST_PG, a libpq connection text).

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zorvel::test {

enum class Backend { Sqlite, Postgres };
std::string backendName(const testing::TestParamInfo<Backend>& info);

// Administrative connection settings of the test server; fails the current
// test when the server is not configured (a missing server is a failure).
ConnectionSettings serverSettings(const QString& database = {});

// A fresh database for one test. With clinic = true it holds the clinic's
// tables, the supplied rows and the demo clinic (copied from a template made
// once per process); otherwise it is empty.
class TestDatabase {
public:
    TestDatabase(Backend backend, bool clinic = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Backend backend() const { return backend_; }
    const ConnectionSettings& settings() const { return settings_; }
    // A new connection to this database under a unique Qt connection name.
    std::unique_ptr<Connection> connect() const;
    // libpq connection text (server) or file path (embedded), for the tools.
    QString address() const;

private:
    Backend backend_;
    ConnectionSettings settings_;
    QString dir_;
};

// Fixture for tests that run once per back end.
class DbTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    Connection& db() { return *conn_; }
    TestDatabase& database() { return *database_; }
    bool server() const { return GetParam() == Backend::Postgres; }

    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Connection> conn_;
};

// Both back ends, named "Sqlite" and "Postgres" in test names.
#define ZORVEL_BOTH_BACKENDS(Suite)                                                                                    \
    INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(zorvel::test::Backend::Sqlite, zorvel::test::Backend::Postgres), \
                             zorvel::test::backendName)

QString uniqueName(const QString& prefix);

// A statement's plan as one text, a step a line: EXPLAIN QUERY PLAN's steps
// on the embedded file; on the server EXPLAIN with the values put in as
// literals (the server cannot prepare an EXPLAIN), whole-table reads and
// sorts discouraged since a test's tables are tiny, so that the plan shows
// whether an index can serve the statement.
QString queryPlan(Connection& c, const QString& sql, const QVariantList& binds = {});
// Whether a plan reads a whole table: "Seq Scan" on the server, a step
// "SCAN <table>" on the embedded file (the scan of a subquery's rows aside).
bool readsWholeTable(const QString& plan);

// Rows as text, a line each: every selected column, in order, joined by "|".
inline QStringList rowLines(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << v.toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace zorvel::test
