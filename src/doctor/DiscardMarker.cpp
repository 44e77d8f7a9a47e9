/*
 * Joins a table and a column name, both checked as identifiers, with the quoted marker, which
 * holds no apostrophe to escape, and runs the delete.
 */
#include "DiscardMarker.h"

#include "db/Connection.h"

namespace zorvel {

QString markedRowsDelete(SqlDialect d, const QString& table, const QString& column)
{
    return dialect::deleteFrom(d, table) + QStringLiteral(" WHERE ") + dialect::checkedIdentifier(column) +
           QStringLiteral(" = '") + QString::fromUtf8(kDiscardMarker) + QLatin1Char('\'');
}

int deleteMarkedRows(Connection& c, const QString& table, const QString& column)
{
    return c.execAffected(markedRowsDelete(c.dialect(), table, column));
}

} // namespace zorvel
