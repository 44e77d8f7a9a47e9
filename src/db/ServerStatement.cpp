#include "ServerStatement.h"

#include "Connection.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <cmath>
#include <limits>
#include <vector>

#include <libpq-fe.h>

namespace zorvel::server {

namespace {

// Type OIDs of the server's built-in types, as pg_type has them.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegproc = 24, kXid = 28, kCid = 29,
    kFloat4 = 700, kFloat8 = 701, kAbstime = 702, kReltime = 703, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700, kVoid = 2278,
};

// What a column of the type reads as: the Qt driver's choice for each type,
// so that a result reads the same as through the driver.
QMetaType columnType(Oid type)
{
    switch (type) {
    case kBool:
        return QMetaType(QMetaType::Bool);
    case kInt8:
        return QMetaType(QMetaType::LongLong);
    case kInt2:
    case kInt4:
    case kRegproc:
    case kXid:
    case kCid:
    case kVoid:
        return QMetaType(QMetaType::Int);
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType(QMetaType::Double);
    case kAbstime:
    case kReltime:
    case kDate:
        return QMetaType(QMetaType::QDate);
    case kTime:
    case kTimeTz:
        return QMetaType(QMetaType::QTime);
    case kTimestamp:
    case kTimestampTz:
        return QMetaType(QMetaType::QDateTime);
    case kBytea:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A value of the column in the server's text form.
QVariant columnValue(Oid type, const char* text, int length)
{
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    switch (columnType(type).id()) {
    case QMetaType::Bool:
        return QVariant(length > 0 && text[0] == 't');
    case QMetaType::LongLong:
        if (length > 0 && text[0] == '-')
            return QVariant(bytes.toLongLong());
        return QVariant(bytes.toULongLong());
    case QMetaType::Int:
        return QVariant(bytes.toInt());
    case QMetaType::Double: {
        // Every digit the server wrote is read: a numeric is not rounded
        // beyond what a double holds.
        if (qstricmp(bytes.constData(), "NaN") == 0)
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (qstricmp(bytes.constData(), "Infinity") == 0)
            return QVariant(std::numeric_limits<double>::infinity());
        if (qstricmp(bytes.constData(), "-Infinity") == 0)
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double d = bytes.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QDateTime: {
        // "2026-12-15 10:11:12" is a local time; a zone the server adds
        // ("+08") is read with its minutes and turned into local time.
        QString stamp = QString::fromLatin1(bytes);
        if (stamp.size() > 3) {
            const QChar sign = stamp[stamp.size() - 3];
            if (sign == QLatin1Char('+') || sign == QLatin1Char('-'))
                stamp += QStringLiteral(":00");
        }
        return QVariant(QDateTime::fromString(stamp, Qt::ISODate).toLocalTime());
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!raw)
            return QVariant(QByteArray());
        QByteArray out(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size));
        PQfreemem(raw);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(bytes));
    }
}

// A whole result of one statement, read forward by QSqlQuery.
class ServerRows final : public QSqlResult {
public:
    ServerRows(const QSqlDriver* driver, PGresult* result, const QString& sql)
        : QSqlResult(driver)
        , result_(result)
        , rows_(PQntuples(result))
    {
        setQuery(sql);
        setForwardOnly(true);
        setSelect(PQresultStatus(result) == PGRES_TUPLES_OK);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }
    ~ServerRows() override { PQclear(result_); }
    ServerRows(const ServerRows&) = delete;
    ServerRows& operator=(const ServerRows&) = delete;

protected:
    QVariant data(int i) override
    {
        if (!isValid() || i < 0 || i >= PQnfields(result_))
            return {};
        const Oid type = PQftype(result_, i);
        if (PQgetisnull(result_, at(), i))
            return QVariant(columnType(type), nullptr);
        return columnValue(type, PQgetvalue(result_, at(), i), PQgetlength(result_, at(), i));
    }
    bool isNull(int i) override { return !isValid() || PQgetisnull(result_, at(), i) != 0; }
    bool reset(const QString&) override
    {
        setLastError(QSqlError(QString(), QStringLiteral("服务器语句的结果不能再次执行"), QSqlError::StatementError));
        return false;
    }
    bool fetch(int i) override
    {
        if (i < 0 || i >= rows_)
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(rows_ - 1); }
    bool fetchNext() override { return fetch(at() < 0 ? 0 : at() + 1); }
    // As the driver reads a forward-only result: its size is not known.
    int size() override { return -1; }
    int numRowsAffected() override { return QByteArray(PQcmdTuples(result_)).toInt(); }
    QSqlRecord record() const override
    {
        QSqlRecord fields;
        if (!isSelect())
            return fields;
        for (int i = 0; i < PQnfields(result_); ++i) {
            QSqlField f(QString::fromUtf8(PQfname(result_, i)), columnType(PQftype(result_, i)));
            // The declared size: a numeric's digits and scale, a text's length.
            const Oid type = PQftype(result_, i);
            int length = PQfsize(result_, i);
            int precision = PQfmod(result_, i);
            constexpr int kHeader = 4;
            if (type == kTimestamp || type == kTimestampTz) {
                precision = 3;
            } else if (type == kNumeric) {
                if (precision != -1) {
                    length = precision >> 16;
                    precision = (precision - kHeader) & 0xffff;
                }
            } else if (length == -1 && precision >= kHeader) {
                length = precision - kHeader;
                precision = -1;
            }
            f.setLength(length);
            f.setPrecision(precision);
            fields.append(f);
        }
        return fields;
    }

private:
    PGresult* result_;
    int rows_;
};

PGconn* sessionOf(const QSqlDatabase& db)
{
    // The driver's handle names the type as the compiler spelled it.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The server's answer to a failed statement, in the driver's form: the
// server's text with its SQLSTATE in parentheses. A session libpq found
// broken without an answer from the server is a connection failure
// (08006), as the server would have classed it.
QSqlError serverError(PGconn* conn, const PGresult* result)
{
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (text.trimmed().isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn));
    QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    if (!code.isEmpty())
        text += QStringLiteral("(%1)").arg(code);
    else if (PQstatus(conn) == CONNECTION_BAD)
        code = QStringLiteral("08006");
    return QSqlError(QString(), text, QSqlError::StatementError, code);
}

} // namespace

std::optional<QString> numberedPlaceholders(const QString& sql, qsizetype count)
{
    QString out;
    out.reserve(sql.size() + count * 2);
    qsizetype next = 0;
    QChar quote; // the quote that opened the text or name being copied
    for (const QChar ch : sql) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('?')) {
            if (next == count)
                return std::nullopt;
            out += QLatin1Char('$') + QString::number(++next);
            continue;
        }
        out += ch;
    }
    if (next != count)
        return std::nullopt;
    return out;
}

ParameterText parameterText(const QVariant& value)
{
    ParameterText p;
    // A text is never NULL, not even the null of a text column read back.
    if (value.typeId() == QMetaType::QString) {
        p.text = value.toString().toUtf8();
        if (p.text->contains('\0'))
            p.refused = nulMessage(QString(), value.toString());
        return p;
    }
    if (!value.isValid() || value.isNull())
        return p;
    switch (value.typeId()) {
    case QMetaType::Bool:
        p.text = value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        p.text = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        p.text = QByteArray::number(value.toULongLong());
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d))
            p.text = QByteArrayLiteral("NaN");
        else if (std::isinf(d))
            p.text = d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        else
            p.text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::Float:
        p.text = value.toString().toLatin1(); // the float's own shortest digits
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (!bytes.isNull())
            p.text = QByteArrayLiteral("\\x") + bytes.toHex();
        break;
    }
    case QMetaType::QDate:
        if (value.toDate().isValid())
            p.text = value.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QTime:
        if (value.toTime().isValid())
            p.text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        break;
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            p.text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        break;
    default:
        if (!value.canConvert<QString>()) {
            p.refused = QStringLiteral("值的类型（%1）不能作为参数发送").arg(QString::fromLatin1(value.typeName()));
            break;
        }
        p.text = value.toString().toUtf8();
        break;
    }
    if (p.text && p.text->contains('\0'))
        p.refused = nulMessage(QString(), value.toString());
    return p;
}

std::optional<QSqlQuery> execute(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                                 QSqlError& error, bool& sent)
{
    sent = false;
    PGconn* conn = sessionOf(db);
    if (!conn) {
        error = QSqlError(QString(), QStringLiteral("数据库驱动没有 PostgreSQL 连接"), QSqlError::ConnectionError);
        return std::nullopt;
    }
    // A statement without values is sent as it is: a "?" in it (a
    // function's body) is not a placeholder.
    const std::optional<QString> text = binds.isEmpty() ? std::optional<QString>(sql)
                                                        : numberedPlaceholders(sql, binds.size());
    if (!text) {
        error = QSqlError(QString(), QStringLiteral("语句的参数个数与值的个数不符（%1 个值）").arg(binds.size()),
                          QSqlError::StatementError);
        return std::nullopt;
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    texts.reserve(static_cast<size_t>(binds.size()));
    values.reserve(static_cast<size_t>(binds.size()));
    for (const QVariant& v : binds) {
        ParameterText p = parameterText(v);
        if (!p.refused.isEmpty()) {
            error = QSqlError(QString(), p.refused, QSqlError::StatementError);
            return std::nullopt;
        }
        if (p.text) {
            texts.push_back(std::move(*p.text));
            values.push_back(texts.back().constData());
        } else {
            values.push_back(nullptr);
        }
    }
    sent = true;
    // No types, lengths or formats: every parameter is text of no stated
    // type, every column comes back as text.
    PGresult* result = PQexecParams(conn, text->toUtf8().constData(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) {
        // A COPY has no place here: it is ended so that the session stays
        // usable for the next statement.
        PQclear(result);
        if (status == PGRES_COPY_IN) {
            PQputCopyEnd(conn, "COPY is not run as a statement");
        } else {
            char* row = nullptr;
            while (PQgetCopyData(conn, &row, 0) > 0)
                PQfreemem(row);
        }
        while (PGresult* rest = PQgetResult(conn))
            PQclear(rest);
        error = QSqlError(QString(), QStringLiteral("COPY 不能作为一条语句执行"), QSqlError::StatementError);
        return std::nullopt;
    }
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = serverError(conn, result);
        PQclear(result);
        return std::nullopt;
    }
    return QSqlQuery(new ServerRows(db.driver(), result, sql));
}

} // namespace zorvel::server
