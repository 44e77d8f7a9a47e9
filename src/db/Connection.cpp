#include "Connection.h"

#include "ConnectionFailure.h"
#include "Money.h"
#include "ServerAddress.h"
#include "ServerStatement.h"
#include "StorableText.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <sqlite3.h>

namespace zorvel {

DbError::DbError(const QString& message, bool connectionLost)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , connectionLost_(connectionLost)
{
}

namespace {

// What the server said, without the driver's own words.
QString serverText(const QSqlError& e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

// SQLite's SQLITE_FULL, the server's disk_full (53100).
bool diskFullError(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("53100"))
        return true;
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;
    constexpr int kFull = 13;
    return ok && primary == kFull;
}

// The one text a failed statement, opening or transaction step shows: the
// database's own words, under a plain line where they need one.
QString errorMessage(const QSqlError& e)
{
    if (diskFullError(e))
        return Connection::diskFullMessage() + QLatin1Char('\n') + e.text().trimmed();
    return e.text();
}

// A statement that only reads: "SELECT …" (also in parentheses).
bool isRead(const QString& sql)
{
    qsizetype i = 0;
    while (i < sql.size() && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
        ++i;
    constexpr qsizetype n = 6;
    if (sql.mid(i, n).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        return false;
    return i + n >= sql.size() || !(sql[i + n].isLetterOrNumber() || sql[i + n] == QLatin1Char('_'));
}

// The server's error classes of a session that is gone: connection
// exceptions (08…) and the operator's interventions (57P01 shut down,
// 57P02 crashed, 57P03 starting up, 57P04 database dropped, 57P05 idle
// timeout); and libpq's own words when no class came back.
bool lostSessionError(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
        return true;
    const QString text = e.databaseText();
    for (const char* marker : {"server closed the connection", "no connection to the server",
                               "could not receive data from server", "could not send data to server",
                               "connection to server was lost", "SSL connection has been closed"})
        if (text.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

// SQLite result codes after which the file is best opened afresh: it was
// read-only, could not be opened or could not be read or written.
bool reopenFileError(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    constexpr int kReadOnly = 8, kIoError = 10, kCantOpen = 14;
    return ok && (code == kReadOnly || code == kIoError || code == kCantOpen);
}

// A text that was never set is stored as an empty text, not NULL, so that
// it compares equal to "" later.
QVariant boundValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("");
    return v;
}

} // namespace

bool holdsNul(const QVariant& value)
{
    return value.typeId() == QMetaType::QString && value.toString().contains(QChar(0));
}

QString shownNulText(const QString& text)
{
    constexpr qsizetype kShown = 30;
    QString shown = text.left(kShown);
    shown.replace(QChar(0), QStringLiteral("[空字符]"));
    return text.size() > kShown ? shown + QStringLiteral("…") : shown;
}

QString nulMessage(const QString& where, const QString& text)
{
    return QStringLiteral("%1“%2”含有空字符（U+0000），不能保存，本次操作没有完成！").arg(where, shownNulText(text));
}

QString Connection::connectionLostMessage()
{
    return QStringLiteral("数据库连接已中断，本次操作没有完成，请重试。");
}

QString Connection::diskFullMessage()
{
    return QStringLiteral("磁盘空间已满，本次操作没有完成");
}

ConnectionSettings ConnectionSettings::embedded(const QString& file, bool createFile)
{
    ConnectionSettings s;
    s.dialect = SqlDialect::Access;
    s.file = file;
    s.createFile = createFile;
    return s;
}

ConnectionSettings ConnectionSettings::server(const QString& hostAndPort, const QString& database, const QString& user,
                                              const QString& password)
{
    ConnectionSettings s;
    s.dialect = SqlDialect::SqlServer;
    if (const auto list = address::parseServerField(hostAndPort, QString(), nullptr)) {
        s.host = list->hosts;
        s.port = list->port;
        s.ports = list->ports;
    } else {
        s.host = hostAndPort.trimmed();
    }
    s.database = database;
    s.user = user;
    s.password = password;
    return s;
}

std::optional<ConnectionSettings> ConnectionSettings::fromConnInfo(const QString& conninfo, QString* problem)
{
    ConnectionSettings s;
    s.dialect = SqlDialect::SqlServer;
    QStringList extra;
    qsizetype i = 0;
    const qsizetype n = conninfo.size();
    auto skipSpace = [&] {
        while (i < n && conninfo[i].isSpace())
            ++i;
    };
    auto refuse = [&](const QString& why) -> std::optional<ConnectionSettings> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QString unreadable = QStringLiteral("连接文本读不出来：应是“键=值”，以空格分开，如 host=db1 port=5432 dbname=clinic");
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        const qsizetype eq = conninfo.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return refuse(unreadable);
        const QString key = conninfo.mid(i, eq - i).trimmed();
        i = eq + 1;
        skipSpace();
        QString value;
        if (i < n && conninfo[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = conninfo[i++];
                if (c == QLatin1Char('\\') && i < n) {
                    value += conninfo[i++];
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return refuse(QStringLiteral("连接文本中 %1 的值少了结尾的引号").arg(key));
        } else {
            while (i < n && !conninfo[i].isSpace()) {
                if (conninfo[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += conninfo[i++];
            }
        }
        // A key with a space in it is a value whose "=" is missing (it may be
        // a password): said without repeating it.
        if (key.isEmpty() || std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); }))
            return refuse(unreadable);
        for (QChar c : key)
            if (!(c.unicode() < 128 && (c.isLower() || c == QLatin1Char('_'))))
                return refuse(QStringLiteral("连接文本中的“%1”不是连接的键").arg(key));
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
            if (const QString p = address::hostValueProblem(value, key); !p.isEmpty())
                return refuse(p);
            s.host = value;
        } else if (key == QLatin1String("port")) {
            if (const QString p = address::portValueProblem(value, key); !p.isEmpty())
                return refuse(p);
            if (value.contains(QLatin1Char(','))) {
                s.ports = value;
                s.port = value.section(QLatin1Char(','), 0, 0).toInt();
            } else if (!value.isEmpty()) {
                s.port = value.toInt();
            }
        } else if (key == QLatin1String("dbname"))
            s.database = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("sslmode") && value == QLatin1String("disable"))
            s.encryption = Encryption::Off;
        else if (key == QLatin1String("sslmode") && value == QLatin1String("require"))
            s.encryption = Encryption::Required;
        else if (key == QLatin1String("sslmode") && value == QLatin1String("verify-full"))
            s.encryption = Encryption::VerifyServer;
        else if (key == QLatin1String("sslrootcert") && value != QLatin1String("system")) {
            if (const QString p = address::rootCertificateProblem(value, QStringLiteral("sslrootcert")); !p.isEmpty())
                return refuse(p);
            s.rootCertificate = value;
        } else if (key == QLatin1String("target_session_attrs"))
            s.targetSession = value;
        else if (value.contains(QLatin1Char(';')))
            // The driver reads its options with ";" as their separator.
            return refuse(QStringLiteral("连接文本中 %1 的值不能含有分号").arg(key));
        else
            extra << key + QLatin1Char('=') + address::quoted(value);
    }
    if (s.ports.count(QLatin1Char(',')) > 0 && s.ports.count(QLatin1Char(',')) != s.host.count(QLatin1Char(',')))
        return refuse(QStringLiteral("连接文本中 port 的端口个数（%1）与 host 的主机个数（%2）不同")
                          .arg(s.ports.count(QLatin1Char(',')) + 1)
                          .arg(s.host.count(QLatin1Char(',')) + 1));
    s.options = extra.join(QLatin1Char(' '));
    return s;
}

QString ConnectionSettings::libpqOptions() const
{
    QStringList out;
    if (!ports.isEmpty())
        out << QStringLiteral("port=") + ports;
    if (severalHosts() || !targetSession.isEmpty())
        out << QStringLiteral("target_session_attrs=")
                + (targetSession.isEmpty() ? QStringLiteral("read-write") : targetSession);
    switch (encryption) {
    case Encryption::AsGiven:
        break;
    case Encryption::Off:
        out << QStringLiteral("sslmode=disable");
        break;
    case Encryption::Required:
        out << QStringLiteral("sslmode=require");
        break;
    case Encryption::VerifyServer:
        out << QStringLiteral("sslmode=verify-full");
        break;
    }
    if (!rootCertificate.isEmpty() && encryption != Encryption::Off)
        out << QStringLiteral("sslrootcert=") + address::quoted(rootCertificate);
    if (!options.isEmpty())
        out << options;
    return out.join(QLatin1Char(' '));
}

QString ConnectionSettings::connInfo(bool withPassword) const
{
    QStringList out;
    if (!host.isEmpty())
        out << QStringLiteral("host=") + address::quoted(host);
    if (ports.isEmpty() && (!host.isEmpty() || port != 5432))
        out << QStringLiteral("port=%1").arg(port);
    if (!database.isEmpty())
        out << QStringLiteral("dbname=") + address::quoted(database);
    if (!user.isEmpty())
        out << QStringLiteral("user=") + address::quoted(user);
    if (withPassword && !password.isEmpty())
        out << QStringLiteral("password=") + address::quoted(password);
    if (const QString more = libpqOptions(); !more.isEmpty())
        out << more;
    return out.join(QLatin1Char(' '));
}

namespace {

// dialect::centsOf on the embedded back end: an amount in whole cents by
// money::cents.
void centsFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, money::cents(sqlite3_value_double(args[0])));
}

// dialect::containsText on the embedded back end: the value, case-folded as
// QString folds it, holds the case-folded text. A text without letters of
// either case (Chinese, digits) is the fold of nothing else, so it is looked
// for in the value's bytes as they are. The text is prepared once a
// statement, kept with it for its next rows.
struct ContainsText {
    QString folded;
    QByteArray bytes; // the text's UTF-8, when no character of it has a case
};

void containsFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    auto* text = static_cast<ContainsText*>(sqlite3_get_auxdata(context, 1));
    if (!text) {
        const QString given = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(args[1])),
                                                sqlite3_value_bytes(args[1]));
        auto* made = new ContainsText{given.toCaseFolded(), {}};
        const QList<uint> chars = given.toUcs4();
        if (std::all_of(chars.begin(), chars.end(), [](uint c) {
                return QChar::toCaseFolded(c) == c && QChar::toLower(c) == c && QChar::toUpper(c) == c
                    && QChar::toTitleCase(c) == c;
            }))
            made->bytes = given.toUtf8();
        sqlite3_set_auxdata(context, 1, made, [](void* p) { delete static_cast<ContainsText*>(p); });
        text = static_cast<ContainsText*>(sqlite3_get_auxdata(context, 1));
        if (!text) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const int bytes = sqlite3_value_bytes(args[0]);
    const bool found = !text->bytes.isEmpty()
        ? QByteArrayView(value, bytes).contains(QByteArrayView(text->bytes))
        : QString::fromUtf8(value, bytes).toCaseFolded().contains(text->folded);
    sqlite3_result_int(context, found ? 1 : 0);
}

// Registers the SQL functions the queries use on the embedded file.
void registerFunctions(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    sqlite3* h = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.data())
        : nullptr;
    if (!h)
        throw DbError(QStringLiteral("数据库驱动没有 SQLite 句柄"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(h, dialect::kCentsFunction, 1, flags, nullptr, centsFunction, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, dialect::kContainsFunction, 2, flags, nullptr, containsFunction, nullptr,
                                        nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
}

// Lets SQLite refresh the statistics of tables whose queries would profit
// before the session ends; a failure here changes nothing.
void optimizeAndClose(QSqlDatabase& db)
{
    if (!db.isOpen())
        return;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA optimize"));
    }
    db.close();
}

} // namespace

Connection::Connection(QString name)
    : name_(std::move(name))
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(name_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (inTransaction_)
                db.close();
            else
                optimizeAndClose(db);
        }
        QSqlDatabase::removeDatabase(name_);
    }
}

void Connection::configure(const ConnectionSettings& settings)
{
    close();
    inTransaction_ = false;
    transactionLost_ = false;
    transactionFull_ = false;
    reopen_ = false;
    hadSession_ = false;
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    settings_ = settings;
    const bool server = settings.dialect == SqlDialect::SqlServer;
    QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
    if (server) {
        db.setHostName(settings.host);
        // Several ports go with the options, one a host.
        db.setPort(settings.ports.isEmpty() ? settings.port : -1);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setConnectOptions(serverOptions());
    } else {
        // Writers wait for each other instead of failing at once. Opening never
        // creates a missing file, so a wrong folder is an error, not a new
        // empty database.
        QString opts = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
        if (!settings.createFile) {
            QUrl url = QUrl::fromLocalFile(settings.file);
            url.setQuery(settings.readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            opts += QStringLiteral(";QSQLITE_OPEN_URI");
        } else {
            db.setDatabaseName(settings.file);
        }
        db.setConnectOptions(opts);
    }
}

QString Connection::serverOptions() const
{
    QString opts = settings_.libpqOptions();
    auto add = [&opts](const QString& pair) { opts = opts.isEmpty() ? pair : opts + QLatin1Char(' ') + pair; };
    if (!settings_.options.contains(QLatin1String("connect_timeout")))
        add(QStringLiteral("connect_timeout=10"));
    // The driver reads ";" as the separator of its options.
    if (!applicationName_.isEmpty())
        add(QStringLiteral("application_name=")
            + address::quoted(QString(applicationName_).replace(QLatin1Char(';'), QLatin1Char(','))));
    return opts;
}

void Connection::setApplicationName(const QString& name)
{
    if (name == applicationName_)
        return;
    applicationName_ = name;
    if (!isServer() || !QSqlDatabase::contains(name_))
        return;
    database().setConnectOptions(serverOptions()); // for the sessions to come
    if (isOpen())
        nameSession();
}

void Connection::nameSession()
{
    if (applicationName_.isEmpty() || namingSession_)
        return;
    // The name only tells the server's administrator who is connected: a
    // session that cannot take it goes on without it.
    namingSession_ = true;
    try {
        exec(QStringLiteral("SELECT set_config('application_name', ?, false)"), {applicationName_});
    } catch (const DbError&) {
    }
    namingSession_ = false;
}

bool Connection::waitForServer(QSqlDatabase& db, QSqlError& error)
{
    if (reconnectWait_ <= 0 || !serverMayComeBack(error.databaseText(), error.nativeErrorCode()))
        return false;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(reconnectWait_);
    constexpr auto kPause = std::chrono::milliseconds(250);
    int told = -1;
    auto tell = [&](int waited) {
        if (waitObserver_ && (waited != told || waited < 0))
            waitObserver_(waited, reconnectWait_);
        told = waited;
    };
    tell(0);
    bool opened = false;
    while (Clock::now() + kPause < deadline) {
        std::this_thread::sleep_for(kPause);
        tell(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
        if (db.open()) {
            opened = true;
            break;
        }
        error = db.lastError();
        if (!serverMayComeBack(error.databaseText(), error.nativeErrorCode()))
            break;
    }
    tell(-1);
    return opened;
}

void Connection::ensureOpen()
{
    if (!QSqlDatabase::contains(name_))
        throw DbError(QStringLiteral("数据库连接未配置"));
    if (transactionLost_)
        throw DbError(lostText_, true);
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (reopen_ && !inTransaction_) {
        reopen_ = false;
        db.close();
    }
    if (db.isOpen())
        return;
    if (inTransaction_) {
        // A new session would run the rest of the transaction on its own.
        transactionLost_ = true;
        throwLost(db.lastError().databaseText());
    }
    if (!isServer() && settings_.file.isEmpty())
        throw DbError(QStringLiteral("数据库文件未指定"));
    if (!db.open()) {
        QSqlError error = db.lastError();
        if (!isServer())
            throw DbError(errorMessage(error));
        // A server that is coming back after a lost session is waited for.
        if (!hadSession_ || !waitForServer(db, error)) {
            // The server's words say why in English: the reason goes above them.
            const QString text = explainConnectionFailure(error.databaseText(), error.nativeErrorCode());
            if (hadSession_)
                throwLost(text);
            throw DbError(text);
        }
    }
    hadSession_ = true;
    QSqlQuery q(db);
    if (isServer()) {
        q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
        q.exec(QStringLiteral("SET datestyle TO ISO, YMD"));
    } else {
        // The file is in WAL mode from its creation. A larger page cache, reads
        // through a memory map, sorts in memory, and a bounded ANALYZE for the
        // optimize run at close.
        for (const char* pragma : {"PRAGMA synchronous=NORMAL", "PRAGMA cache_size=-32768", "PRAGMA mmap_size=134217728",
                                   "PRAGMA temp_store=MEMORY", "PRAGMA analysis_limit=1000"})
            q.exec(QString::fromLatin1(pragma));
        try {
            registerFunctions(db);
        } catch (...) {
            db.close();
            throw;
        }
    }
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void Connection::close()
{
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (inTransaction_)
            db.close();
        else
            optimizeAndClose(db);
    }
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(name_, false);
}

std::optional<QSqlQuery> Connection::run(const QString& sql, const QVariantList& binds, QSqlError& error,
                                         bool& executed)
{
    executed = false;
    ++traffic_.statements;
    ++traffic_.requests;
    if (isServer())
        return server::execute(database(), sql, binds, error, executed);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        // Statements without values run as they are.
        executed = true;
        if (!q.exec(sql)) {
            error = q.lastError();
            return std::nullopt;
        }
        return q;
    }
    if (!q.prepare(sql)) {
        error = q.lastError();
        return std::nullopt;
    }
    for (const QVariant& v : binds)
        q.addBindValue(boundValue(v));
    executed = true;
    if (!q.exec()) {
        error = q.lastError();
        return std::nullopt;
    }
    return q;
}

bool Connection::sessionLost(const QSqlError& error)
{
    if (!isServer()) {
        reopen_ = reopen_ || reopenFileError(error);
        return false;
    }
    QSqlDatabase db = database();
    // The driver closes the database itself when libpq reports the
    // connection bad.
    if (db.isOpen() && !lostSessionError(error))
        return false;
    db.close();
    if (inTransaction_)
        transactionLost_ = true;
    return true;
}

void Connection::throwLost(const QString& serverText)
{
    lostText_ = connectionLostMessage();
    if (!serverText.trimmed().isEmpty())
        lostText_ += QLatin1Char('\n') + serverText.trimmed();
    throw DbError(lostText_, true);
}

QSqlQuery Connection::exec(const QString& sql, const QVariantList& binds)
{
    if (const QString refused = unstorableValuesMessage(binds); !refused.isEmpty())
        throw DbError(refused);
    if (transactionFull_)
        throw DbError(fullText_);
    ensureOpen();
    QSqlError error;
    bool executed = false;
    if (auto q = run(sql, binds, error, executed))
        return std::move(*q);
    if (!sessionLost(error)) {
        if (inTransaction_ && !isServer() && diskFullError(error)) {
            transactionFull_ = true;
            fullText_ = errorMessage(error);
        }
        throw DbError(errorMessage(error));
    }
    // Only what cannot have changed anything runs again: a read, or a
    // statement the server never got past preparing.
    if (inTransaction_ || (executed && !isRead(sql)))
        throwLost(serverText(error));
    ensureOpen(); // throws the lost-connection error when the server is not back
    if (auto q = run(sql, binds, error, executed))
        return std::move(*q);
    if (sessionLost(error))
        throwLost(serverText(error));
    throw DbError(errorMessage(error));
}

QVariant Connection::scalar(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

int Connection::execAffected(const QString& sql, const QVariantList& binds)
{
    return exec(sql, binds).numRowsAffected();
}

void Connection::insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows)
{
    // Well under the embedded file's limit of bound values per statement.
    const size_t perStatement = std::max<size_t>(1, 2000 / static_cast<size_t>(std::max<qsizetype>(1, columns.size())));
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
        + QLatin1Char(')');
    for (size_t first = 0; first < rows.size(); first += perStatement) {
        const size_t last = std::min(rows.size(), first + perStatement);
        QStringList marks;
        QVariantList binds;
        for (size_t i = first; i < last; ++i) {
            if (rows[i].size() != columns.size())
                throw DbError(QStringLiteral("插入 %1 的值与列数不符").arg(table));
            marks << row;
            binds << rows[i];
        }
        exec(head + marks.join(QStringLiteral(", ")), binds);
    }
}

} // namespace zorvel

namespace zorvel {

void Connection::begin()
{
    if (inTransaction_)
        throw DbError(QStringLiteral("事务已在进行中"));
    if (!isServer()) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        inTransaction_ = true;
        return;
    }
    ensureOpen();
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase db = database();
        ++traffic_.statements;
        ++traffic_.requests;
        if (db.transaction())
            break;
        const QSqlError error = db.lastError();
        if (!sessionLost(error))
            throw DbError(errorMessage(error));
        if (attempt > 0)
            throwLost(serverText(error));
        // Nothing ran yet: begin once more on a new session.
        ensureOpen();
    }
    inTransaction_ = true;
}

void Connection::commit()
{
    if (!inTransaction_)
        return;
    if (transactionLost_) {
        inTransaction_ = false;
        transactionLost_ = false;
        throw DbError(lostText_, true);
    }
    if (transactionFull_) {
        const QString text = fullText_;
        rollback();
        throw DbError(text);
    }
    if (isServer()) {
        inTransaction_ = false;
        QSqlDatabase db = database();
        ++traffic_.statements;
        ++traffic_.requests;
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            if (sessionLost(error))
                throwLost(serverText(error));
            db.rollback();
            throw DbError(errorMessage(error));
        }
        return;
    }
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
    inTransaction_ = false;
}

void Connection::rollback() noexcept
{
    if (!inTransaction_)
        return;
    if (transactionLost_) {
        // The server ended it with the session.
        inTransaction_ = false;
        transactionLost_ = false;
        return;
    }
    try {
        if (isServer()) {
            QSqlDatabase db = database();
            ++traffic_.statements;
            ++traffic_.requests;
            if (db.isOpen() && !db.rollback())
                sessionLost(db.lastError());
        } else {
            transactionFull_ = false;
            exec(QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
        // A lost connection has already ended the transaction.
    }
    inTransaction_ = false;
    transactionLost_ = false;
    transactionFull_ = false;
}

} // namespace zorvel
