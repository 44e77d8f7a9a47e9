#pragma once
// Buffered rows that must not stay are written with a marker text in one of
// their name columns, and one statement then deletes every marked row of the
// table (also rows an earlier save left behind).

#include <QString>

namespace zorvel {

class Connection;

inline constexpr const char* kDiscardMarker = "需要删除的数据";

// Deletes every row of table whose column holds the marker; returns how
// many. Throws DbError.
int deleteMarkedRows(Connection& c, const QString& table, const QString& column);

} // namespace zorvel
