#include "SqlDialect.h"

#include "EmptyDate.h"

#include <QRegularExpression>
#include <stdexcept>

namespace zorvel {

QString dialectText(SqlDialect d)
{
    return d == SqlDialect::SqlServer ? QStringLiteral("SQLDB") : QStringLiteral("ACCESS");
}

SqlDialect dialectFromDataType(const QString& dataType)
{
    return dataType.trimmed() == QLatin1String("SQLDB") ? SqlDialect::SqlServer : SqlDialect::Access;
}

namespace dialect {

const QString& checkedIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(?:[\\p{L}_][\\p{L}\\p{N}_]*\\.)?[\\p{L}_][\\p{L}\\p{N}_]*$"));
    if (!re.match(name).hasMatch())
        throw std::invalid_argument("not an SQL identifier: " + name.toStdString());
    return name;
}

namespace {
bool server(SqlDialect d) { return d == SqlDialect::SqlServer; }
QString col(const QString& c) { return checkedIdentifier(c); }
} // namespace

// The embedded back end stores date-times as text "yyyy-MM-dd hh:mm:ss", so the
// formatted comparison of the Access form is a plain text comparison that can
// use the column's index.
SqlCond dateTimeRange(SqlDialect d, const QString& column, const QString& from, const QString& to)
{
    const QString c = col(column);
    if (server(d))
        return {c + QStringLiteral(" >= CAST(? AS timestamp) AND ") + c + QStringLiteral(" <= CAST(? AS timestamp)"),
                {from, to}};
    return {c + QStringLiteral(" >= ? AND ") + c + QStringLiteral(" <= ?"), {from, to}};
}

SqlCond dayRange(SqlDialect d, const QString& column, const QString& fromDay, const QString& toDay)
{
    const QString c = col(column);
    if (server(d))
        return {c + QStringLiteral(" >= CAST(? AS timestamp) AND ") + c + QStringLiteral(" <= CAST(? AS timestamp)"),
                {fromDay, toDay}};
    // The column's day between the two days: from its midnight to the last
    // second of the end day (stored stamps are whole seconds).
    return {c + QStringLiteral(" >= ? AND ") + c + QStringLiteral(" <= ?"),
            {fromDay, toDay + QStringLiteral(" 23:59:59")}};
}

SqlCond exactInstant(SqlDialect d, const QString& column, const QString& stamp)
{
    const QString c = col(column);
    if (server(d))
        return {c + QStringLiteral(" = CAST(? AS timestamp)"), {stamp}};
    return {c + QStringLiteral(" = ?"), {stamp}};
}

QString isEmptyDate(SqlDialect d, const QString& column)
{
    const QString c = col(column);
    if (server(d))
        return c + QStringLiteral(" = '1900-01-01'");
    // The Access form looks at the day only.
    return QStringLiteral("(%1 >= '1900-01-01' AND %1 < '1900-01-02')").arg(c);
}

QString isNotEmptyDate(SqlDialect d, const QString& column)
{
    const QString c = col(column);
    if (server(d))
        return c + QStringLiteral(" <> '1900-01-01'");
    return QStringLiteral("(%1 < '1900-01-01' OR %1 >= '1900-01-02')").arg(c);
}

QString onOrAfterToday(SqlDialect d, const QString& column)
{
    const QString c = col(column);
    if (server(d))
        return c + QStringLiteral(" >= CURRENT_DATE");
    // A constant subquery is worked out once, so the column's index can serve
    // (a bare date('now') is evaluated again for every row).
    return c + QStringLiteral(" >= (SELECT date('now', 'localtime'))");
}

QString keyOrder(SqlDialect d, const QString& column)
{
    // On the embedded back end an ORDER BY on the row key makes the planner
    // walk the whole table in key order rather than use the condition's
    // index; the unary plus keeps the order and leaves the index to the
    // condition (the few rows found are sorted).
    return server(d) ? col(column) : QStringLiteral("+") + col(column);
}

QString textSortKey(const QString& column)
{
    return QStringLiteral("lower(CAST(%1 AS text)) COLLATE \"C\"").arg(checkedIdentifier(column));
}

SqlCond numberEqualsText(SqlDialect d, const QString& column, const QString& text)
{
    const QString c = col(column);
    if (server(d))
        return {c + QStringLiteral(" = CAST(? AS double precision)"), {valOf(text)}};
    return {c + QStringLiteral(" = ?"), {valOf(text)}};
}

QString deleteFrom(SqlDialect, const QString& table)
{
    return QStringLiteral("DELETE FROM ") + col(table);
}

QString emptyTable(SqlDialect d, const QString& table)
{
    if (server(d))
        return QStringLiteral("TRUNCATE TABLE ") + col(table);
    return QStringLiteral("DELETE FROM ") + col(table);
}

QString forUpdate(SqlDialect d)
{
    return server(d) ? QStringLiteral(" FOR UPDATE") : QString();
}

// On the server both sides are lowered by the database: for Latin, Greek
// and Cyrillic letters the lower case QString folds them to (Chinese and
// digits have none).
SqlCond containsText(SqlDialect d, const QString& column, const QString& text)
{
    const QString c = col(column);
    if (server(d))
        return {QStringLiteral("strpos(lower(CAST(%1 AS text)), lower(?)) > 0").arg(c), {text}};
    return {QStringLiteral("%1(%2, ?)").arg(QLatin1String(kContainsFunction), c), {text}};
}

// Most amounts lie far enough from a half cent that the double's own
// product decides: a decimal reading with 12 significant digits moves them
// by less than the band below. Only amounts within the band are read as
// decimal text: with 12 significant digits as money::cents reads them.
QString centsOf(SqlDialect d, const QString& amount)
{
    const QString c = col(amount);
    if (!server(d))
        return QStringLiteral("%1(%2)").arg(QLatin1String(kCentsFunction), c);
    const QString a = QStringLiteral("abs(%1)").arg(c);
    const QString y = a + QStringLiteral(" * 100");
    const QString sign = QStringLiteral("(CASE WHEN %1 < 0 THEN -1 ELSE 1 END)").arg(c);
    return QStringLiteral("(CASE WHEN abs(%1 - floor(%1) - 0.5) > 1e-9 * (%1 + 1) "
                          "THEN CAST(%2 * floor(%1 + 0.5) AS bigint) "
                          "WHEN %3 < 999999999.9995 "
                          "THEN CAST(%2 * round(to_char(%3, '9.99999999999EEEE')::numeric * 100) AS bigint) "
                          "ELSE CAST(%2 * round(round(%3::numeric, 3) * 100) AS bigint) END)")
        .arg(y, sign, a);
}

QString centsSum(SqlDialect d, const QString& amount)
{
    return QStringLiteral("SUM(%1)").arg(centsOf(d, amount));
}

QString centsToYuan(SqlDialect d, const QString& cents)
{
    if (server(d))
        return QStringLiteral("(CAST(%1 AS double precision) / 100)").arg(cents);
    return QStringLiteral("(%1 / 100.0)").arg(cents);
}

QString moneySum(SqlDialect d, const QString& amount)
{
    return centsToYuan(d, centsSum(d, amount));
}

} // namespace dialect

double valOf(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    const auto m = re.match(t);
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

} // namespace zorvel
