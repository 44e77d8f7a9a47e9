#pragma once
// The database connection every window shares, and the settings that point it
// at the embedded file or at the PostgreSQL server.

#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>
#include <stdexcept>

namespace zorvel {

// A database failure, carrying the database layer's own text for the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool connectionLost = false);
    QString message() const { return message_; }
    // The session to the server was lost: the action did not happen and may
    // simply be repeated (the connection opens again on next use).
    bool connectionLost() const { return connectionLost_; }

private:
    QString message_;
    bool connectionLost_ = false;
};

// A text holding the NUL character (U+0000), which neither back end keeps in
// a text column: the server refuses it, the embedded file would store it.
bool holdsNul(const QVariant& value);
// "<where>“<text>”含有空字符（U+0000），不能保存，本次操作没有完成！": where
// names the field or the row and column the text came from (may be empty);
// the text is shown with each NUL as "[空字符]", cut to 30 characters.
QString nulMessage(const QString& where, const QString& text);
// The text shown for a value holding NUL characters.
QString shownNulText(const QString& text);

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
    bool readOnly = false;     // embedded: open for reading only

    static ConnectionSettings embedded(const QString& file, bool createFile = false);
    // A server given as "host", "host,port" or "host:port".
    static ConnectionSettings server(const QString& hostAndPort, const QString& database, const QString& user,
                                     const QString& password);
    // Parses a libpq key/value text: host=… port=… dbname=… user=… password=…
    // (values may be single-quoted). Returns nothing when it cannot be read.
    static std::optional<ConnectionSettings> fromConnInfo(const QString& conninfo);
};

// A session to the server can be lost (server restarted, network cut). The
// connection notices it from the failed statement and opens a new session:
// - a read (SELECT) outside a transaction, and on the embedded file any
//   statement that failed while being prepared (it never ran), is run again
//   once on the new session;
// - any other statement, and everything inside a transaction, is not: it
//   throws DbError with connectionLostMessage() and the server's text, and
//   connectionLost() set. A transaction dies with its session, so nothing of
//   it is written; every further statement of that transaction throws the
//   same error until the Transaction object ends it.
// On the embedded back end a file that could not be written or opened (made
// read-only, disk error) makes the next action outside a transaction open
// the file afresh. A full disk inside a transaction may have rolled the
// embedded file's transaction back already: every further statement of it
// throws the same error, and commit() rolls back and throws, so that no part
// of it is written on its own.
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

    // Runs one statement with "?" placeholders bound in order. Throws DbError;
    // a text value that cannot be stored (a NUL character, a broken
    // character) is refused before anything is sent, on both back ends
    // (unstorableValueMessage, showing the value, never the statement).
    // On the server every statement goes through libpq's extended protocol
    // as the unnamed statement, its values as parameters apart from the text
    // (ServerStatement.h): one request, and nothing left prepared in the
    // session (connection poolers that hand a session to another client
    // between transactions need that).
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Rows changed by a data-changing statement.
    int execAffected(const QString& sql, const QVariantList& binds = {});
    // Inserts rows (each its values for columns, in order) with many rows
    // per statement, in the order given. Throws DbError.
    void insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);

    // Transactions, for the Transaction class: begin() takes the embedded
    // file's write lock at once (BEGIN IMMEDIATE). Throw DbError.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return inTransaction_; }

    // What this connection asked of its database since it was made: the
    // statements run (BEGIN, COMMIT and ROLLBACK included) and the requests
    // sent (on the server, each is a round trip).
    struct Traffic {
        qint64 statements = 0;
        qint64 requests = 0;
    };
    Traffic traffic() const { return traffic_; }

    // "数据库连接已中断，本次操作没有完成，请重试。"
    static QString connectionLostMessage();
    // "磁盘空间已满，本次操作没有完成": the first line of every error of a full
    // disk (the embedded file's SQLITE_FULL, the server's 53100), the
    // database's own text below it.
    static QString diskFullMessage();

private:
    // Runs once; on failure fills error and whether the statement got past
    // its preparation.
    std::optional<QSqlQuery> run(const QString& sql, const QVariantList& binds, QSqlError& error, bool& executed);
    // Whether error means the session is gone (or, embedded, the file must
    // be opened afresh); closes the session then.
    bool sessionLost(const QSqlError& error);
    [[noreturn]] void throwLost(const QString& serverText);

    QString name_;
    ConnectionSettings settings_;
    bool inTransaction_ = false;
    bool transactionLost_ = false; // the session died inside the transaction
    bool transactionFull_ = false; // embedded: the disk was full inside the transaction
    QString fullText_;
    QString lostText_;
    bool reopen_ = false;          // embedded: open the file afresh before the next action
    bool hadSession_ = false;      // opened before: a failed opening is a lost connection
    Traffic traffic_;
};

} // namespace zorvel
