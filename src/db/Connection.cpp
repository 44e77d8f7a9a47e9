#include "Connection.h"

#include <QSqlError>
#include <QUrl>

#include <algorithm>

namespace zorvel {

DbError::DbError(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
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
    QString host = hostAndPort.trimmed();
    const qsizetype sep = std::max(host.lastIndexOf(QLatin1Char(',')), host.lastIndexOf(QLatin1Char(':')));
    if (sep > 0) {
        bool ok = false;
        const int port = host.mid(sep + 1).trimmed().toInt(&ok);
        if (ok && port > 0 && port <= 65535) {
            s.port = port;
            host = host.left(sep).trimmed();
        }
    }
    s.host = host;
    s.database = database;
    s.user = user;
    s.password = password;
    return s;
}

std::optional<ConnectionSettings> ConnectionSettings::fromConnInfo(const QString& conninfo)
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
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        const qsizetype eq = conninfo.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return std::nullopt;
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
                return std::nullopt;
        } else {
            while (i < n && !conninfo[i].isSpace()) {
                if (conninfo[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += conninfo[i++];
            }
        }
        if (key.isEmpty())
            return std::nullopt;
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            s.host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            s.port = value.toInt(&ok);
            if (!ok || s.port <= 0 || s.port > 65535)
                return std::nullopt;
        } else if (key == QLatin1String("dbname"))
            s.database = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (value.contains(QLatin1Char(';')))
            return std::nullopt;
        else
            extra << key + QLatin1Char('=') + value;
    }
    s.options = extra.join(QLatin1Char(';'));
    return s;
}

Connection::Connection(QString name)
    : name_(std::move(name))
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(name_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
}

void Connection::configure(const ConnectionSettings& settings)
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    settings_ = settings;
    const bool server = settings.dialect == SqlDialect::SqlServer;
    QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
    if (server) {
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        QString opts = settings.options;
        if (!opts.contains(QLatin1String("connect_timeout")))
            opts = opts.isEmpty() ? QStringLiteral("connect_timeout=10") : opts + QStringLiteral(";connect_timeout=10");
        db.setConnectOptions(opts);
    } else {
        // Writers wait for each other instead of failing at once. Opening never
        // creates a missing file, so a wrong folder is an error, not a new
        // empty database.
        QString opts = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
        if (!settings.createFile) {
            QUrl url = QUrl::fromLocalFile(settings.file);
            url.setQuery(QStringLiteral("mode=rw"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            opts += QStringLiteral(";QSQLITE_OPEN_URI");
        } else {
            db.setDatabaseName(settings.file);
        }
        db.setConnectOptions(opts);
    }
}

void Connection::ensureOpen()
{
    if (!QSqlDatabase::contains(name_))
        throw DbError(QStringLiteral("数据库连接未配置"));
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen())
        return;
    if (!isServer() && settings_.file.isEmpty())
        throw DbError(QStringLiteral("数据库文件未指定"));
    if (!db.open())
        throw DbError(db.lastError().text());
    QSqlQuery q(db);
    if (isServer()) {
        q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
        q.exec(QStringLiteral("SET datestyle TO ISO, YMD"));
    } else {
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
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
        if (db.isOpen())
            db.close();
    }
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(name_, false);
}

QSqlQuery Connection::exec(const QString& sql, const QVariantList& binds)
{
    ensureOpen();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        // Statements without values run as they are (the server cannot
        // prepare DDL such as CREATE DATABASE).
        if (!q.exec(sql))
            throw DbError(q.lastError().text());
        return q;
    }
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    for (const QVariant& v : binds) {
        // A text that was never set is stored as an empty text, not NULL, so
        // that it compares equal to "" later.
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(v);
    }
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q;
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

} // namespace zorvel
