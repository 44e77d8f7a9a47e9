#pragma once
// src/db owns the database layer: the connection and its lost-session rule, transactions, the two back ends' SQL
// fragments (SqlDialect), stored dates, the one money rounding rule, the row buffer of held edits, ZORVEL.ini and
// the data sources, passwords. Nothing here knows a window or a clinic table.
//
// The database connection every window shares, and the settings that point it
// at the embedded file or at the PostgreSQL server.

#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <algorithm>
#include <functional>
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
    QString options;           // further libpq options ("connect_timeout=5 options='-c x=y'")
    bool createFile = false;   // embedded: create the file when it is missing (set-up only)
    bool readOnly = false;     // embedded: open for reading only

    // Server: several hosts ("db1,db2") are tried in turn; ports holds one
    // port a host ("5432,5433") when they differ, and is empty when every
    // host has port.
    QString ports;
    // With several hosts, the kind of server a session is opened on (libpq's
    // target_session_attrs); empty: the one that accepts writes.
    QString targetSession;

    // How the session to the server is protected (TLS). A server that cannot
    // give what is asked is refused; nothing falls back to a weaker kind.
    enum class Encryption {
        AsGiven,      // as options say, libpq's own default when they say nothing
        Off,          // 不加密: never encrypted (sslmode=disable)
        Required,     // 要求加密: encrypted, any certificate (sslmode=require)
        // 验证服务器证书: encrypted, with a certificate signed by the root
        // certificate that names the host the session was opened to
        // (sslmode=verify-full). Signed alone (verify-ca) would let any
        // server holding a certificate of the same root stand in for this one.
        VerifyServer,
    };
    Encryption encryption = Encryption::AsGiven;
    QString rootCertificate;   // the CA certificate file (PEM) for VerifyServer

    static ConnectionSettings embedded(const QString& file, bool createFile = false);
    // A server given as the connection window's field: "host", "host,port",
    // "host:port" or several of them ("db1:5432,db2:5432"); see
    // address::parseServerField. A field that cannot be read is kept whole
    // as the host (the window refuses it before).
    static ConnectionSettings server(const QString& hostAndPort, const QString& database, const QString& user,
                                     const QString& password);
    // Parses a libpq key/value text: host=… port=… dbname=… user=… password=…
    // (values may be single-quoted; host and port may be lists), sslmode and
    // sslrootcert among the rest. Returns nothing when it cannot be read, or
    // when a host, port or root certificate is wrong, with *problem naming
    // the key.
    static std::optional<ConnectionSettings> fromConnInfo(const QString& conninfo, QString* problem = nullptr);

    // The libpq pairs beyond host, dbname, user and password that these
    // settings ask for (ports of several hosts, which host, encryption and
    // the further options), separated by spaces, values quoted.
    QString libpqOptions() const;
    // The whole libpq connection text, with the password only when asked.
    QString connInfo(bool withPassword) const;
    bool severalHosts() const { return host.contains(QLatin1Char(',')); }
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
    // Opening again after a session was lost waits for a server that is
    // starting, recovering, restarting or not yet promoted from standby, up
    // to reconnectWait() seconds, trying again every quarter second; then it
    // gives up with connectionLostMessage(). A server that refuses for any
    // other reason (password, database, encryption) is not waited for.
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

    // The name the server shows for this connection's sessions
    // (application_name, "ZORVEL <workstation> <operator>"): given to every
    // new session, and to the open one at once. Kept across configure().
    void setApplicationName(const QString& name);
    QString applicationName() const { return applicationName_; }

    // How long opening again after a lost session waits for the server
    // (seconds; 0 does not wait). Kept across configure().
    static constexpr int kDefaultReconnectWait = 30;
    void setReconnectWait(int seconds) { reconnectWait_ = std::max(0, seconds); }
    int reconnectWait() const { return reconnectWait_; }
    // Told while opening again waits for the server: the seconds waited so
    // far and the limit, first with 0; once more with -1 when the wait ends,
    // whether the server came back or not. Kept across configure().
    using WaitObserver = std::function<void(int waited, int limit)>;
    void setWaitObserver(WaitObserver observer) { waitObserver_ = std::move(observer); }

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
    // Tries to open again until the server comes back or the wait ends;
    // error holds the last refusal when it did not.
    bool waitForServer(QSqlDatabase& db, QSqlError& error);
    // Gives an open session this connection's application name.
    void nameSession();
    // The driver's options for the server: libpqOptions(), a time-out for
    // opening and the application name.
    QString serverOptions() const;

    QString name_;
    ConnectionSettings settings_;
    bool inTransaction_ = false;
    bool transactionLost_ = false; // the session died inside the transaction
    bool transactionFull_ = false; // embedded: the disk was full inside the transaction
    QString fullText_;
    QString lostText_;
    bool reopen_ = false;          // embedded: open the file afresh before the next action
    bool hadSession_ = false;      // opened before: a failed opening is a lost connection
    QString applicationName_;
    int reconnectWait_ = kDefaultReconnectWait;
    WaitObserver waitObserver_;
    bool namingSession_ = false;
    Traffic traffic_;
};

} // namespace zorvel
