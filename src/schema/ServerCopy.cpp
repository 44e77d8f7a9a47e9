#include "ServerCopy.h"

#include "SafetyRules.h"
#include "SqliteFile.h"
#include "Tables.h"
#include "db/Connection.h"
#include "db/Transaction.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zorvel::schema {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------- the file

// A statement on the file; its failures are the file's (damaged, unreadable).
class FileStatement {
public:
    FileStatement(sqlite3* db, const QString& sql)
        : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK)
            fail();
    }
    ~FileStatement() { sqlite3_finalize(stmt_); }
    FileStatement(const FileStatement&) = delete;
    FileStatement& operator=(const FileStatement&) = delete;

    void bind(int i, const QString& text)
    {
        const QByteArray t = text.toUtf8();
        sqlite3_bind_text(stmt_, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    sqlite3_stmt* get() const { return stmt_; }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                 sqlite3_column_bytes(stmt_, i));
    }

private:
    [[noreturn]] void fail() const
    {
        throw SetupError(QStringLiteral("读取数据库文件失败：%1 / cannot read the database file")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void fileExec(sqlite3* db, const char* sql)
{
    FileStatement s(db, QString::fromLatin1(sql));
    while (s.next()) {
    }
}

QString sqliteName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Every byte sequence PostgreSQL's UTF8 takes: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool validUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + more >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (size_t k = 2; k <= more; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += more + 1;
    }
    return true;
}

// A value of COPY's text format: backslash, tab and line ends escaped.
void appendEscaped(std::string& out, const char* p, size_t n)
{
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        const char* escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!escape)
            continue;
        out.append(p + from, i - from);
        out.append(escape);
        from = i + 1;
    }
    out.append(p + from, n - from);
}

// The shortest text that reads back as the same double.
void appendDouble(std::string& out, double d)
{
    if (std::isinf(d)) {
        out.append(d > 0 ? "Infinity" : "-Infinity");
        return;
    }
    if (std::isnan(d)) {
        out.append("NaN");
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

template <typename T>
bool parseWhole(const char* p, size_t n, T& out)
{
    const auto r = std::from_chars(p, p + n, out);
    return r.ec == std::errc() && r.ptr == p + n && n > 0;
}

// ---------------------------------------------------------------- the server

PGconn* serverHandle(Connection& c)
{
    const QVariant h = c.database().driver()->handle();
    // Named as the driver's metatype has it, after the struct behind the typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        throw DbError(QStringLiteral("数据库驱动没有 PostgreSQL 连接句柄"));
    PGconn* pg = *static_cast<PGconn* const*>(h.constData());
    // COPY must run in the very session (and transaction) of the statements
    // sent through the connection.
    if (!pg || c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt() != PQbackendPID(pg))
        throw DbError(QStringLiteral("复制所用的连接不是语句所用的会话"));
    return pg;
}

QString serverError(PGconn* pg, const PGresult* r = nullptr)
{
    const char* text = r ? PQresultErrorMessage(r) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(pg);
    return QString::fromUtf8(text).trimmed();
}

// Reads every result left of a command; the first error's text, if any.
QString drain(PGconn* pg)
{
    QString error;
    while (PGresult* r = PQgetResult(pg)) {
        const ExecStatusType s = PQresultStatus(r);
        if (error.isEmpty() && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN
            && s != PGRES_COPY_OUT)
            error = serverError(pg, r);
        PQclear(r);
        // A COPY that the server still waits for cannot be left by reading.
        if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT || PQstatus(pg) == CONNECTION_BAD)
            break;
    }
    return error;
}

// COPY … FROM STDIN under way; ended with finish(), or abandoned (the
// server then fails the statement and with it the transaction).
class CopyIn {
public:
    CopyIn(PGconn* pg, const QString& sql, QString table)
        : pg_(pg)
        , table_(std::move(table))
    {
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        const QString error = ok ? QString() : serverError(pg, r);
        PQclear(r);
        if (!ok)
            refused(error.isEmpty() ? drain(pg) : error);
        open_ = true;
    }
    ~CopyIn()
    {
        if (open_ && PQputCopyEnd(pg_, "copy stopped") == 1)
            drain(pg_);
    }
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    void send(std::string& rows)
    {
        if (rows.empty())
            return;
        if (PQputCopyData(pg_, rows.data(), static_cast<int>(rows.size())) != 1) {
            open_ = false;
            refused(serverError(pg_));
        }
        rows.clear();
    }
    void finish()
    {
        open_ = false;
        if (PQputCopyEnd(pg_, nullptr) != 1)
            refused(serverError(pg_));
        PGresult* r = PQgetResult(pg_);
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = ok ? QString() : serverError(pg_, r);
        PQclear(r);
        const QString later = drain(pg_);
        if (!ok || !later.isEmpty())
            refused(ok ? later : error);
    }

private:
    [[noreturn]] void refused(const QString& text) const
    {
        throw DbError(QStringLiteral("复制 %1 时服务器报错 / the server refused the copy of %1:\n%2").arg(table_, text),
                      PQstatus(pg_) == CONNECTION_BAD);
    }
    PGconn* pg_;
    QString table_;
    bool open_ = false;
};

// COPY (…) TO STDOUT in the binary format, its rows handed over one by one
// as their fields (each null or its eight bytes).
class CopyOut {
public:
    using Row = std::function<void(const std::vector<const char*>& fields)>;

    static void read(PGconn* pg, const QString& sql, const QString& table, const Row& row)
    {
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_OUT;
        const QString error = ok ? QString() : serverError(pg, r);
        PQclear(r);
        if (!ok)
            fail(pg, table, error.isEmpty() ? drain(pg) : error);
        CopyOut parser;
        while (true) {
            char* buf = nullptr;
            const int n = PQgetCopyData(pg, &buf, 0);
            if (n == -1)
                break;
            if (n < 0)
                fail(pg, table, serverError(pg));
            parser.pending_.append(buf, n);
            PQfreemem(buf);
            parser.parse(row, table, pg);
        }
        PGresult* end = PQgetResult(pg);
        const bool done = end && PQresultStatus(end) == PGRES_COMMAND_OK;
        const QString endError = done ? QString() : serverError(pg, end);
        PQclear(end);
        const QString later = drain(pg);
        if (!done || !later.isEmpty())
            fail(pg, table, done ? later : endError);
        if (!parser.ended_)
            fail(pg, table, QStringLiteral("服务器的回答不完整"));
    }

private:
    [[noreturn]] static void fail(PGconn* pg, const QString& table, const QString& text)
    {
        throw DbError(QStringLiteral("核对 %1 时服务器报错 / the server failed the proof of %1:\n%2").arg(table, text),
                      PQstatus(pg) == CONNECTION_BAD);
    }

    static qint32 int32At(const char* p)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return static_cast<qint32>((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]));
    }

    void parse(const Row& row, const QString& table, PGconn* pg)
    {
        static const char kSignature[] = "PGCOPY\n\377\r\n";
        size_t at = 0;
        const size_t n = pending_.size();
        if (!header_) {
            if (n < 19)
                return;
            if (std::memcmp(pending_.data(), kSignature, 11) != 0)
                fail(pg, table, QStringLiteral("服务器的回答不是二进制 COPY"));
            const qint32 extension = int32At(pending_.data() + 15);
            if (n < 19 + static_cast<size_t>(extension))
                return;
            at = 19 + static_cast<size_t>(extension);
            header_ = true;
        }
        std::vector<const char*> fields;
        while (!ended_ && at + 2 <= n) {
            const auto* b = reinterpret_cast<const unsigned char*>(pending_.data() + at);
            const qint16 count = static_cast<qint16>((b[0] << 8) | b[1]);
            if (count == -1) {
                ended_ = true;
                at += 2;
                break;
            }
            size_t p = at + 2;
            fields.assign(static_cast<size_t>(count), nullptr);
            bool whole = true;
            for (qint16 f = 0; f < count; ++f) {
                if (p + 4 > n) {
                    whole = false;
                    break;
                }
                const qint32 len = int32At(pending_.data() + p);
                p += 4;
                if (len < 0)
                    continue;
                if (p + static_cast<size_t>(len) > n) {
                    whole = false;
                    break;
                }
                if (len != 8)
                    fail(pg, table, QStringLiteral("服务器给出的数值长度不对"));
                fields[static_cast<size_t>(f)] = pending_.data() + p;
                p += static_cast<size_t>(len);
            }
            if (!whole)
                break;
            row(fields);
            at = p;
        }
        pending_.erase(0, at);
    }

    std::string pending_;
    bool header_ = false;
    bool ended_ = false;
};

quint64 bigEndian64(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return v;
}

// ---------------------------------------------------------------- the copy

// What is copied of one table: the description's columns that the file has.
struct Plan {
    const Table* table = nullptr;
    QString name;
    bool inSource = false;
    std::vector<const Column*> columns;
    int key = -1;             // the counter column among columns; -1: the file lacks it
    qint64 rows = 0;          // in the file
    qint64 highestKey = 0;    // the highest key the file gave (its sqlite_sequence too)
};

bool summed(Kind k)
{
    return k == Kind::Number || k == Kind::Integer;
}

class Copier {
public:
    Copier(sqlite3* file, PGconn* pg, const CopyOptions& options)
        : file_(file)
        , pg_(pg)
        , options_(options)
    {
        clock_.start();
    }

    void tell(const CopyProgress& p, bool always)
    {
        if (!options_.progress)
            return;
        if (!always && clock_.elapsed() < 100)
            return;
        clock_.restart();
        if (!options_.progress(p))
            throw CopyCancelled();
    }

    // Streams the table's rows from the file into COPY, summing as it goes.
    void copy(Plan& plan, CopiedTable& out, CopyProgress& progress)
    {
        QStringList fileColumns, serverColumns;
        for (const Column* c : plan.columns) {
            fileColumns << sqliteName(u(c->name));
            serverColumns << u(c->name);
        }
        const QString order = plan.key >= 0 ? fileColumns[plan.key] : QStringLiteral("rowid");
        FileStatement rows(file_, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %2")
                                      .arg(fileColumns.join(QStringLiteral(", ")), order, sqliteName(plan.name)));
        CopyIn in(pg_, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(plan.name, serverColumns.join(QStringLiteral(", "))),
                  plan.name);
        std::vector<int> sumOf(plan.columns.size(), -1);
        for (size_t i = 0; i < plan.columns.size(); ++i)
            if (summed(plan.columns[i]->kind)) {
                sumOf[i] = static_cast<int>(out.sums.size());
                out.sums.push_back({u(plan.columns[i]->name), plan.columns[i]->kind == Kind::Integer, 0, 0});
            }
        std::vector<qint64> wholeSums(out.sums.size(), 0);
        const int keyColumn = static_cast<int>(plan.columns.size()); // the ORDER BY value, selected last
        std::string buffer;
        buffer.reserve(1 << 20);
        sqlite3_stmt* s = rows.get();
        progress.table = plan.name;
        progress.tableDone = 0;
        progress.tableRows = plan.rows;
        tell(progress, true);
        while (rows.next()) {
            const qint64 rowKey = sqlite3_column_int64(s, keyColumn);
            plan.highestKey = std::max(plan.highestKey, rowKey);
            for (size_t i = 0; i < plan.columns.size(); ++i) {
                if (i > 0)
                    buffer.push_back('\t');
                const int col = static_cast<int>(i);
                const Column& c = *plan.columns[i];
                const int type = sqlite3_column_type(s, col);
                if (type == SQLITE_NULL) {
                    buffer.append("\\N");
                    continue;
                }
                switch (c.kind) {
                case Kind::Number: {
                    double v = 0;
                    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                        v = sqlite3_column_double(s, col);
                    else if (!parseWhole(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                         static_cast<size_t>(sqlite3_column_bytes(s, col)), v))
                        badValue(plan, c, rowKey, s, col, QStringLiteral("不是数字 / not a number"));
                    appendDouble(buffer, v);
                    out.sums[static_cast<size_t>(sumOf[i])].source += v;
                    break;
                }
                case Kind::Integer:
                case Kind::Counter:
                case Kind::Flag: {
                    qint64 v = 0;
                    if (type == SQLITE_INTEGER) {
                        v = sqlite3_column_int64(s, col);
                    } else if (type == SQLITE_FLOAT) {
                        const double d = sqlite3_column_double(s, col);
                        if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
                            badValue(plan, c, rowKey, s, col, QStringLiteral("不是整数 / not a whole number"));
                        v = static_cast<qint64>(d);
                    } else if (!parseWhole(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                           static_cast<size_t>(sqlite3_column_bytes(s, col)), v)) {
                        badValue(plan, c, rowKey, s, col, QStringLiteral("不是整数 / not a whole number"));
                    }
                    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                        badValue(plan, c, rowKey, s, col,
                                 QStringLiteral("超出服务器整数的范围 / beyond the server's integer"));
                    char digits[24];
                    const auto r = std::to_chars(digits, digits + sizeof digits, v);
                    buffer.append(digits, r.ptr);
                    if (sumOf[i] >= 0)
                        wholeSums[static_cast<size_t>(sumOf[i])] += v;
                    break;
                }
                case Kind::Text:
                case Kind::Memo:
                case Kind::DateTime: {
                    const auto* p = static_cast<const unsigned char*>(
                        type == SQLITE_BLOB ? sqlite3_column_blob(s, col) : sqlite3_column_text(s, col));
                    const auto n = static_cast<size_t>(sqlite3_column_bytes(s, col));
                    if (n > 0 && std::memchr(p, 0, n))
                        badValue(plan, c, rowKey, s, col,
                                 QStringLiteral("含有空字符（U+0000） / holds a NUL character"));
                    if (!validUtf8(p, n))
                        badValue(plan, c, rowKey, s, col, QStringLiteral("不是 UTF-8 文字 / is not UTF-8 text"));
                    appendEscaped(buffer, reinterpret_cast<const char*>(p), n);
                    break;
                }
                }
            }
            buffer.push_back('\n');
            ++out.sourceRows;
            ++progress.done;
            ++progress.tableDone;
            if (buffer.size() >= (1u << 20)) {
                in.send(buffer);
                tell(progress, false);
            }
        }
        in.send(buffer);
        in.finish();
        for (size_t i = 0; i < out.sums.size(); ++i)
            if (out.sums[i].whole)
                out.sums[i].source = static_cast<double>(wholeSums[i]);
    }

    // Reads back from the server what the table holds, in the order of its
    // key, and sums it as the file's rows were summed.
    void prove(const Plan& plan, CopiedTable& out, CopyProgress& progress)
    {
        QStringList selected;
        for (const CopiedSum& sum : out.sums)
            selected << QStringLiteral("CAST(%1 AS %2)").arg(sum.column, sum.whole ? QStringLiteral("int8") : QStringLiteral("float8"));
        progress.table = plan.name;
        tell(progress, true);
        if (selected.isEmpty())
            selected << QStringLiteral("NULL::int8"); // the rows counted only
        const Column* key = nullptr;
        for (const Column& c : plan.table->columns)
            if (c.kind == Kind::Counter)
                key = &c;
        std::vector<qint64> wholeSums(out.sums.size(), 0);
        for (CopiedSum& sum : out.sums)
            sum.server = 0;
        CopyOut::read(pg_,
                      QStringLiteral("COPY (SELECT %1 FROM %2 ORDER BY %3) TO STDOUT (FORMAT binary)")
                          .arg(selected.join(QStringLiteral(", ")), plan.name, u(key->name)),
                      plan.name, [&](const std::vector<const char*>& fields) {
                          ++out.serverRows;
                          for (size_t i = 0; i < out.sums.size() && i < fields.size(); ++i) {
                              if (!fields[i])
                                  continue;
                              const quint64 bits = bigEndian64(fields[i]);
                              if (out.sums[i].whole) {
                                  wholeSums[i] += static_cast<qint64>(bits);
                              } else {
                                  double d = 0;
                                  std::memcpy(&d, &bits, sizeof d);
                                  out.sums[i].server += d;
                              }
                          }
                      });
        for (size_t i = 0; i < out.sums.size(); ++i)
            if (out.sums[i].whole)
                out.sums[i].server = static_cast<double>(wholeSums[i]);
        progress.done += out.serverRows;
    }

private:
    [[noreturn]] void badValue(const Plan& plan, const Column& c, qint64 rowKey, sqlite3_stmt* s, int col,
                               const QString& why) const
    {
        const QString shown = shownNulText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_blob(s, col)),
                                                             sqlite3_column_bytes(s, col)));
        const QString keyName = plan.key >= 0 ? u(plan.columns[static_cast<size_t>(plan.key)]->name) : QStringLiteral("rowid");
        throw SetupError(QStringLiteral("%1 中 %2 = %3 的一行，%4 列的值“%5”%6，服务器上存不下；没有复制任何数据。\n"
                                        "Row %2 = %3 of %1, column %4: the value cannot be held by the server; "
                                        "nothing was copied.")
                             .arg(plan.name, keyName)
                             .arg(rowKey)
                             .arg(u(c.name), shown, why));
    }

    sqlite3* file_;
    PGconn* pg_;
    const CopyOptions& options_;
    QElapsedTimer clock_;
};

QString shownSum(const CopiedSum& s, double v)
{
    if (s.whole)
        return QString::number(static_cast<qint64>(v));
    return s.source == s.server ? QString::number(v, 'f', 2) : QString::number(v, 'g', 17);
}

} // namespace

// ---------------------------------------------------------------- public

QString fileUseText(const QString& path, const FileUse& use)
{
    if (!use.open)
        return QStringLiteral("没有工作站打开 %1（它的文件锁空闲）。\nNo workstation has %1 open (its lock is free).")
            .arg(path);
    const QString holders = use.localHolders.join(QStringLiteral("、"));
    return QStringLiteral("注意：%1 正被使用，有连接持有它的 SQLite 共享锁%2。复制的是开始复制那一刻的数据，此后在工作站上的"
                          "改动不会带到服务器：请先在每一台工作站上退出 ZORVEL。\n"
                          "Note: %1 is open, a connection holds SQLite's shared lock on it%3. The copy takes the data "
                          "as they are when it starts; changes made afterwards do not reach the server: close ZORVEL "
                          "on every workstation first.")
        .arg(path, holders.isEmpty() ? QString() : QStringLiteral("（本机进程 %1）").arg(holders),
             holders.isEmpty() ? QString()
                                : QStringLiteral(" (local process %1)").arg(use.localHolders.join(QStringLiteral(", "))));
}

QString serverRefusal(int versionNumber, const QString& versionText, const QString& encoding)
{
    if (versionNumber < kMinimumServerVersion)
        return QStringLiteral("服务器是 PostgreSQL %1，太旧了：门诊数据库至少需要 PostgreSQL %2。没有复制任何数据。\n"
                              "The server runs PostgreSQL %1; the clinic needs %2 or later. Nothing was copied.")
            .arg(versionText)
            .arg(kMinimumServerVersion / 10000);
    if (encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("服务器上这个数据库的字符集是 %1，存不下门诊数据中的中文：请建立字符集为 UTF8 的数据库"
                              "（createdb -E UTF8 -T template0 …）。没有复制任何数据。\n"
                              "The database's encoding is %1, which cannot hold the clinic's text: create it with UTF8 "
                              "(createdb -E UTF8 -T template0 …). Nothing was copied.")
            .arg(encoding);
    return {};
}

CopyCancelled::CopyCancelled()
    : SetupError(QStringLiteral("迁移已取消，服务器上没有留下任何数据 / the copy was cancelled, nothing was left on the server"))
{
}

int CopyProgress::percent() const
{
    const double share = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 1.0;
    switch (phase) {
    case Phase::Rows:
        return static_cast<int>(80 * share);
    case Phase::Indexes:
        return 80 + static_cast<int>(10 * share);
    case Phase::Proof:
        return 90 + static_cast<int>(10 * share);
    }
    return 0;
}

QString CopyProgress::text() const
{
    switch (phase) {
    case Phase::Rows:
        if (table.isEmpty())
            return QStringLiteral("建立门诊系统的表");
        return QStringLiteral("复制 %1（%2 / %3 行）").arg(table).arg(tableDone).arg(tableRows);
    case Phase::Indexes:
        return QStringLiteral("建立索引（%1 / %2）").arg(done).arg(total);
    case Phase::Proof:
        return QStringLiteral("核对 %1").arg(table);
    }
    return {};
}

bool CopiedTable::equal() const
{
    // A table the file lacks holds what the set-up gives it.
    if (!inSource)
        return true;
    if (sourceRows != serverRows)
        return false;
    for (const CopiedSum& s : sums)
        if (!(s.source == s.server) && !(std::isnan(s.source) && std::isnan(s.server)))
            return false;
    return true;
}

bool CopyReport::equal() const
{
    return std::all_of(tables.begin(), tables.end(), [](const CopiedTable& t) { return t.equal(); });
}

QStringList CopyReport::lines() const
{
    QStringList out;
    int width = 0;
    for (const CopiedTable& t : tables)
        width = std::max(width, static_cast<int>(t.name.size()));
    for (const CopiedTable& t : tables) {
        if (!t.inSource) {
            out << t.name.leftJustified(width + 2)
                    + QStringLiteral("文件中没有这张表，服务器上按设置建立（%1 行）/ not in the file: made as the set-up "
                                     "makes it (%1 rows)")
                          .arg(t.serverRows);
            continue;
        }
        QString line = t.name.leftJustified(width + 2)
            + QStringLiteral("%1 %2 %3 行").arg(t.sourceRows).arg(t.sourceRows == t.serverRows ? u("=") : u("≠")).arg(t.serverRows);
        for (const CopiedSum& s : t.sums)
            line += QStringLiteral("，%1 %2 %3 %4")
                        .arg(s.column, shownSum(s, s.source), s.source == s.server ? u("=") : u("≠"), shownSum(s, s.server));
        if (!t.equal())
            line += QStringLiteral("  ← 不相符 / differs");
        out << line;
    }
    if (!leftOut.isEmpty())
        out << QStringLiteral("未复制（不是门诊系统的表）/ not copied (not the clinic's): ") + leftOut.join(QStringLiteral(", "));
    return out;
}

CopyReport copyToServer(const QString& file, const ConnectionSettings& server, const CopyOptions& options)
{
    QElapsedTimer clock;
    clock.start();
    if (!QFileInfo(file).isFile())
        throw SetupError(QStringLiteral("没有数据库文件 %1，没有复制任何数据。/ There is no database file %1; nothing was copied.")
                             .arg(file));
    // Read only, through SQLite alone: a workstation may have the file open.
    SqliteFile source(QFileInfo(file).absoluteFilePath(), true);
    if (!source.isOpen())
        throw SetupError(QStringLiteral("无法打开 %1：%2 / cannot open the file").arg(file, source.error()));
    sqlite3* db = source.handle();
    // One read transaction: every table as of one moment.
    fileExec(db, "BEGIN");
    QHash<QString, QString> fileTables; // lower case → as the file names it
    {
        FileStatement s(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (s.next())
            fileTables.insert(s.text(0).toLower(), s.text(0));
    }
    std::vector<Plan> plans;
    CopyReport report;
    bool anyClinicTable = false;
    for (const Table& t : tables()) {
        Plan p;
        p.table = &t;
        p.name = u(t.name);
        p.inSource = fileTables.contains(p.name.toLower());
        anyClinicTable = anyClinicTable || p.inSource;
        if (p.inSource) {
            QSet<QString> present;
            FileStatement cols(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            cols.bind(1, fileTables.value(p.name.toLower()));
            while (cols.next())
                present.insert(cols.text(0).toLower());
            for (const Column& c : t.columns)
                if (present.contains(u(c.name).toLower())) {
                    if (c.kind == Kind::Counter)
                        p.key = static_cast<int>(p.columns.size());
                    p.columns.push_back(&c);
                }
            FileStatement count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqliteName(p.name)));
            count.next();
            p.rows = sqlite3_column_int64(count.get(), 0);
        }
        plans.push_back(p);
    }
    for (const QString& name : fileTables) {
        const QString lower = name.toLower();
        const bool derived = lower.startsWith(u(kPharmacySearchTable).toLower()) || lower.startsWith(QLatin1String("sqlite_"));
        if (!derived && !tableNames().contains(name, Qt::CaseInsensitive))
            report.leftOut << name;
    }
    report.leftOut.sort();
    if (!anyClinicTable)
        throw SetupError(QStringLiteral("%1 不是门诊数据库（没有门诊系统的表），没有复制任何数据。\n"
                                        "%1 holds no clinic; nothing was copied.")
                             .arg(file));
    // The highest keys ever given: a deleted last row's key is not given again.
    if (fileTables.contains(QStringLiteral("sqlite_sequence"))) {
        FileStatement s(db, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        while (s.next())
            for (Plan& p : plans)
                if (p.name.compare(s.text(0), Qt::CaseInsensitive) == 0)
                    p.highestKey = std::max(p.highestKey, sqlite3_column_int64(s.get(), 1));
    }

    Connection c(QStringLiteral("zorvel-copy-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    c.configure(server);
    c.ensureOpen();
    // The set-up's "IF EXISTS" notices are not for the one copying.
    c.exec(QStringLiteral("SET client_min_messages TO warning"));
    const QString refusal = serverRefusal(c.scalar(QStringLiteral("SELECT current_setting('server_version_num')::int")).toInt(),
                                          c.scalar(QStringLiteral("SELECT current_setting('server_version')")).toString(),
                                          c.scalar(QStringLiteral("SELECT current_setting('server_encoding')")).toString());
    if (!refusal.isEmpty())
        throw SetupError(refusal);
    if (hasClinicTables(c))
        throw SetupError(QStringLiteral("服务器上的数据库 %1 已经有门诊系统的表，没有复制任何数据：请用一个空的数据库。\n"
                                        "The server database %1 already holds a clinic; nothing was copied: use an empty "
                                        "database.")
                             .arg(server.database));
    PGconn* pg = serverHandle(c);

    Copier copier(db, pg, options);
    CopyProgress progress;
    for (const Plan& p : plans)
        progress.total += p.rows;
    copier.tell(progress, true);

    Transaction t(c);
    // The indexes are built over millions of rows at once: sorted in memory
    // rather than in many runs on disk (this transaction only).
    c.exec(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
    createSchema(c);
    // Built once the rows are in: much faster than row by row.
    const std::vector<IndexStatement> indexes = indexStatements(SqlDialect::SqlServer);
    for (const IndexStatement& ix : indexes)
        c.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(ix.name));
    // The set-up's own rows (the drug tables' counts) make way for the
    // file's; a table the file lacks keeps them, as an upgrade would make it.
    for (const Plan& p : plans)
        if (p.inSource)
            c.exec(QStringLiteral("DELETE FROM %1").arg(p.name));
    // What triggers keep (the drug tables' change counts and changed rows,
    // say) is copied as the file has it: a trigger firing for a copied row
    // would count it again. Off for every table meanwhile.
    for (const Plan& p : plans)
        c.exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(p.name));

    for (Plan& p : plans) {
        CopiedTable out;
        out.name = p.name;
        out.inSource = p.inSource;
        if (p.inSource)
            copier.copy(p, out, progress);
        else
            for (const Column& col : p.table->columns)
                if (summed(col.kind))
                    out.sums.push_back({u(col.name), col.kind == Kind::Integer, 0, 0});
        report.rows += out.sourceRows;
        report.tables.push_back(std::move(out));
    }
    fileExec(db, "COMMIT");
    // A rule table the file was made before starts with the rows a new
    // clinic's has, as the upgrade at login gives the file itself.
    for (const Plan& p : plans)
        if (!p.inSource)
            insertSafetyRules(c, p.name);
    for (const Plan& p : plans) {
        if (p.key < 0 || p.highestKey <= 0)
            continue;
        c.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH %3")
                   .arg(p.name, u(p.columns[static_cast<size_t>(p.key)]->name))
                   .arg(p.highestKey + 1));
    }
    for (const Plan& p : plans)
        c.exec(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(p.name));

    progress.phase = CopyProgress::Phase::Indexes;
    progress.done = 0;
    progress.total = static_cast<qint64>(indexes.size() + plans.size());
    for (const IndexStatement& ix : indexes) {
        copier.tell(progress, false);
        c.exec(ix.sql);
        ++progress.done;
    }
    // The planner's statistics of the new rows, as of the first minute.
    for (const Plan& p : plans) {
        copier.tell(progress, false);
        c.exec(QStringLiteral("ANALYZE %1").arg(p.name));
        ++progress.done;
    }

    progress.phase = CopyProgress::Phase::Proof;
    progress.done = 0;
    progress.total = report.rows;
    for (size_t i = 0; i < plans.size(); ++i)
        copier.prove(plans[i], report.tables[i], progress);
    copier.tell(progress, true);
    if (report.equal()) {
        t.commit();
        report.committed = true;
    } else {
        t.rollback();
    }
    report.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    return report;
}

} // namespace zorvel::schema
