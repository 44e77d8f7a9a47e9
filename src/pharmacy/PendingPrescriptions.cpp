#include "PendingPrescriptions.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "schema/Tables.h"
#include "startup/LoginContext.h"
#include "ui/Look.h"

#include <QSqlQuery>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// Order matters here: kSearched holds positions in this list, so 4 is MZNAME and 13 is MZTEL. A
// column inserted before them would shift the search onto other fields.
QList<ColumnSpec> columns()
{
    return {{"MZID", "就诊号"},
            {"MZCFH", "处方号"},
            {"FYDate", "发药日期", K::DateTime},
            {"FYLX", "费用类型"},
            {"MZNAME", "姓名"},
            {"CreateDate", "日期", K::DateTime},
            {"MZDIAGNOSIS", "诊断"},
            {"MZSEX", "性别"},
            {"GHYYDate", "挂号预约日期", K::DateTime},
            {"MZAGEONE", "年龄"},
            {"MZAGETWO", "月"},
            {"MZWEIGHT", "体重"},
            {"MZADDRESS", "住址"},
            {"MZTEL", "电话"}};
}

// Searched columns: name, phone, prescription number, visit number.
const char* const kSearched[] = {"MZNAME", "MZTEL", "MZCFH", "MZID"};

// Newest first (CreateDate, then XH), read a page at a time. Rows named
// by key are taken by key, then sorted: no index walked in the list's order.
NewestFirstQuery pharmacyRows(QString where, QVariantList binds, bool byKey = false)
{
    return {QStringLiteral("SELECT MZID, MZCFH, FYDate, TFDate, FYLX, MZNAME, CreateDate, MZDIAGNOSIS, MZSEX, "
                           "GHYYDate, MZAGEONE, MZAGETWO, MZWEIGHT, MZADDRESS, MZTEL, XH FROM MZ_MXZ")
                + (byKey ? QStringLiteral(" NOT INDEXED") : QString()),
            QStringLiteral("ZXKS = ?") + where, QVariantList{QStringLiteral("门诊药房")} + binds,
            QStringLiteral("CreateDate"), QStringLiteral("XH")};
}

// Up to this many rows found by the embedded file's search index are sorted
// newest first; with more, the list is walked newest first and each row
// tested, which reaches a page of matches soon.
constexpr int kFewMatches = 2000;

QString quoted(QString phrase)
{
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

// The search index's query for the rows that may hold a text of three
// characters or more (one phrase: its pieces in a row, within one column),
// or an empty one when they are too many to sort.
QString indexQuery(Connection& c, const QString& text)
{
    const QString table = QString::fromLatin1(schema::kPharmacySearchTable);
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT rowid FROM %1 WHERE %1 MATCH ? LIMIT %2)")
                                  .arg(table)
                                  .arg(kFewMatches + 1),
                              {quoted(text)})
                         .toInt();
    return rows > kFewMatches ? QString() : quoted(text);
}

// The server's test that a searched column's lower-case text holds the
// text, in the form its index of three-character pieces serves.
SqlCond serverPieces(const QString& column, const QString& text)
{
    QString pattern = text;
    for (const char* special : {"\\", "%", "_"})
        pattern.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
    return {QStringLiteral("lower(CAST(%1 AS text)) LIKE lower(?)").arg(column), {QLatin1Char('%') + pattern + QLatin1Char('%')}};
}

// The search's condition: any searched column contains the text. On the
// embedded file the search index first names the rows that may (byKey),
// unless they are many; the server looks its pieces up in its own index. A
// text shorter than the pieces walks the list.
SqlCond searchCondition(Connection& c, const QString& text, bool* byKey)
{
    *byKey = false;
    const bool pieces = text.toUcs4().size() >= 3;
    SqlCond any;
    for (const char* column : kSearched) {
        const QString name = QString::fromLatin1(column);
        const SqlCond one = c.isServer() && pieces ? serverPieces(name, text)
                                                   : dialect::containsText(c.dialect(), name, text);
        any.sql += (any.sql.isEmpty() ? QString() : QStringLiteral(" OR ")) + one.sql;
        any.binds += one.binds;
    }
    SqlCond out{QStringLiteral(" AND (") + any.sql + QStringLiteral(")"), any.binds};
    if (c.isServer() || !pieces)
        return out;
    const QString match = indexQuery(c, text);
    if (match.isEmpty())
        return out;
    *byKey = true;
    const QString table = QString::fromLatin1(schema::kPharmacySearchTable);
    return {QStringLiteral(" AND XH IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)").arg(table) + out.sql,
            QVariantList{match} + out.binds};
}

} // namespace

PendingPrescriptions::PendingPrescriptions(const LoginContext& ctx, int pageRows)
    : ctx_(ctx)
    , pageRows_(pageRows)
    , rows_(columns())
{
    rows_.rowBackground = [this](int row) { return undispensed(row) ? QVariant(look::kYellow) : QVariant(); };
}

void PendingPrescriptions::loadOpening()
{
    where_.clear();
    binds_.clear();
    if (ctx_.dialect == SqlDialect::SqlServer)
        where_ = QStringLiteral(" AND ") + dialect::isEmptyDate(ctx_.dialect, QStringLiteral("FYDate"))
            + QStringLiteral(" AND ") + dialect::isEmptyDate(ctx_.dialect, QStringLiteral("TFDate"));
    load();
}

bool PendingPrescriptions::loadRange(const QString& from, const QString& to)
{
    const QString start = normaliseStamp(from);
    const QString end = normaliseStamp(to);
    if (start.isEmpty() || end.isEmpty())
        return false;
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("CreateDate"), start, end);
    where_ = QStringLiteral(" AND ") + range.sql;
    binds_ = range.binds;
    load();
    return true;
}

void PendingPrescriptions::search(const QString& text)
{
    text_ = text.trimmed();
    load();
}

void PendingPrescriptions::load()
{
    Connection& c = *ctx_.connection;
    bool byKey = false;
    const SqlCond found = text_.isEmpty() ? SqlCond{} : searchCondition(c, text_, &byKey);
    query_ = pharmacyRows(where_ + found.sql, binds_ + found.binds, byKey);
    rows_.loadNewestFirst(c, query_, pageRows_);
}

bool PendingPrescriptions::undispensed(int row) const
{
    // The row counts in rows_, not in filter_; a filtered row has to be mapped back first.
    return isEmptyDate(rows_.value(row, QStringLiteral("FYDate")));
}

} // namespace zorvel
