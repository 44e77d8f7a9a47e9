#pragma once
// The database connection every window shares, and the settings that point it
// at the embedded file or at the PostgreSQL server.

#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>
#include <stdexcept>

namespace zorvel {

// A database failure, carrying the database layer's own text for the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

struct ConnectionSettings {
    SqlDialect dialect = SqlDialect::Access;
    QString file;              // embedded back end: the database file
    QString host;              // server back end
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString options;           // further libpq options ("sslmode=require;connect_timeout=5")
    bool createFile = false;   // embedded: create the file when it is missing (set-up only)

    static ConnectionSettings embedded(const QString& file, bool createFile = false);
    // A server given as "host", "host,port" or "host:port".
    static ConnectionSettings server(const QString& hostAndPort, const QString& database, const QString& user,
                                     const QString& password);
    // Parses a libpq key/value text: host=… port=… dbname=… user=… password=…
    // (values may be single-quoted). Returns nothing when it cannot be read.
    static std::optional<ConnectionSettings> fromConnInfo(const QString& conninfo);
};

class Connection {
public:
    // name: the Qt connection name; each thread needs a connection of its own.
    explicit Connection(QString name = QStringLiteral("zorvel"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes the connection and points it at new settings; it opens on first use.
    void configure(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const { return settings_; }
    SqlDialect dialect() const { return settings_.dialect; }
    bool isServer() const { return settings_.dialect == SqlDialect::SqlServer; }

    // Opens if needed; throws DbError with the driver's text on failure.
    void ensureOpen();
    bool isOpen() const;
    void close();
    QSqlDatabase database() const;

    // Runs one statement with "?" placeholders bound in order. Throws DbError.
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Rows changed by a data-changing statement.
    int execAffected(const QString& sql, const QVariantList& binds = {});

private:
    QString name_;
    ConnectionSettings settings_;
};

} // namespace zorvel
