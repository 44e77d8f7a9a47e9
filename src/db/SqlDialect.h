#pragma once
// The two back ends and the query fragments that differ between them.
// Every function returns SQL built from fixed text and a column name that the
// caller spells in code; values always travel as bound parameters.

#include <QString>
#include <QVariantList>

namespace zorvel {

enum class SqlDialect { Access, SqlServer };

// "ACCESS" or "SQLDB", as the login window shows it.
QString dialectText(SqlDialect d);
// "SQLDB" selects the server back end; any other value, empty included, the embedded one.
SqlDialect dialectFromDataType(const QString& dataType);

// A condition with the values it binds, in order, to its "?" placeholders.
struct SqlCond {
    QString sql;
    QVariantList binds;
};

namespace dialect {

// Throws std::invalid_argument unless name is a plain identifier, optionally
// qualified ("t.col"). Guards the few places where a name is pasted into SQL.
const QString& checkedIdentifier(const QString& name);

// column lies between two instants "yyyy-MM-dd hh:mm:ss", both ends included.
SqlCond dateTimeRange(SqlDialect d, const QString& column, const QString& from, const QString& to);
// column's day lies between two days "yyyy-MM-dd". On the embedded back end the
// end day is included whole; on the server the end day means its midnight.
SqlCond dayRange(SqlDialect d, const QString& column, const QString& fromDay, const QString& toDay);
// column equals a stored time stamp "yyyy-MM-dd hh:mm:ss".
SqlCond exactInstant(SqlDialect d, const QString& column, const QString& stamp);
// The step has not happened (column holds EmptyDate) / has happened.
QString isEmptyDate(SqlDialect d, const QString& column);
QString isNotEmptyDate(SqlDialect d, const QString& column);
// column lies on the database's current day or later.
QString onOrAfterToday(SqlDialect d, const QString& column);
// An ORDER BY term on a row-key column (same order on both back ends) that
// leaves the choice of index to the WHERE clause.
QString keyOrder(SqlDialect d, const QString& column);
// The server's sort key of a text column: its lower-case text byte by byte,
// the order of the embedded file's NOCASE. The name indexes hold this very
// expression; an ORDER BY that is to use them spells it so.
QString textSortKey(const QString& column);
// A numeric column equals a number the program holds as text (read as Access's val()).
SqlCond numberEqualsText(SqlDialect d, const QString& column, const QString& text);
// "DELETE FROM table": the caller appends " WHERE ...".
QString deleteFrom(SqlDialect d, const QString& table);
// Removes every row of a table.
QString emptyTable(SqlDialect d, const QString& table);
// Row-lock suffix for a SELECT inside a Transaction (the embedded back end
// already holds the write lock from BEGIN IMMEDIATE).
QString forUpdate(SqlDialect d);

// Money in SQL, by the rule of money::cents: an amount column (or a
// qualified "t.col") rounded half away from zero to the cent on its decimal
// value, as whole cents (an integer; NULL stays NULL). Both back ends give
// exactly money::cents for amounts below 10^9; above it the server reads
// the amount with 15 digits.
QString centsOf(SqlDialect d, const QString& amount);
// SUM over the group's rows of their amounts each rounded to the cent, in
// yuan: the double closest to the sum of cents / 100, as money::fromCents.
QString moneySum(SqlDialect d, const QString& amount);
// The same in its two parts, for sums of sums: SUM over the group's rows of
// their amounts in whole cents, and whole cents (an SQL expression) in yuan.
// moneySum is centsToYuan(centsSum).
QString centsSum(SqlDialect d, const QString& amount);
QString centsToYuan(SqlDialect d, const QString& cents);
// The SQL function the embedded connection registers for centsOf.
inline constexpr char kCentsFunction[] = "zorvel_cents";

// A text column contains a text (trimmed by the caller, not empty), letter
// case ignored as the lists' in-memory filter ignores it (each side
// case-folded, then a plain substring). NULL contains nothing.
SqlCond containsText(SqlDialect d, const QString& column, const QString& text);
// The SQL function the embedded connection registers for containsText.
inline constexpr char kContainsFunction[] = "zorvel_contains";

} // namespace dialect

// Access's val(): the leading number of a text, 0 when there is none.
double valOf(const QString& text);

} // namespace zorvel
