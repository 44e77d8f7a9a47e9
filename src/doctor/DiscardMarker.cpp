#include "DiscardMarker.h"

#include "db/Connection.h"

namespace zorvel {

int deleteMarkedRows(Connection& c, const QString& table, const QString& column)
{
    return c.execAffected(dialect::deleteFrom(c.dialect(), table) + QStringLiteral(" WHERE ") +
                              dialect::checkedIdentifier(column) + QStringLiteral(" = ?"),
                          {QString::fromUtf8(kDiscardMarker)});
}

} // namespace zorvel
