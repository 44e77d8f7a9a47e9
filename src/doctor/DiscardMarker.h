#pragma once
// Buffered rows that must not stay are written with a marker text in one of
// their name columns, and one statement then deletes every marked row of the
// table (also rows an earlier save left behind).

#include "db/SqlDialect.h"

#include <QString>

namespace zorvel {

class Connection;

inline constexpr const char* kDiscardMarker = "需要删除的数据";

// The delete of every marked row. The marker is written into the statement
// (it is a fixed text, never user input) so that each back end can serve it
// from the partial index on marked rows instead of reading the whole table.
QString markedRowsDelete(SqlDialect d, const QString& table, const QString& column);

// Deletes every row of table whose column holds the marker; returns how
// many. Throws DbError.
int deleteMarkedRows(Connection& c, const QString& table, const QString& column);

} // namespace zorvel
