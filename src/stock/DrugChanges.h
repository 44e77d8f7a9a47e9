#pragma once
// The drug tables' change counts (MZ_YPBD) and the rows changed after a count
// (MZ_YPBDMX), both kept by the tables' triggers (on the server a TRUNCATE
// too notes every row it removes): a list of drugs read once reads again
// only the rows changed since.

#include <QSet>
#include <QString>
#include <optional>

namespace zorvel {
class Connection;
}

namespace zorvel::drugchanges {

// The key its changed rows are noted by: BH for MZ_YD, RID for MZ_YF; empty
// for a table whose changes are not counted.
QString keyColumn(const QString& table);

// The table's change count; none when the database keeps no counts.
std::optional<qint64> count(Connection& c, const QString& table);

// The keys (MZ_YD.BH, MZ_YF.RID) of the table's rows changed after count
// `from` up to count `to`, deleted rows too; none when the database does not
// note them or more than `most` rows changed.
std::optional<QSet<qint64>> changedRows(Connection& c, const QString& table, qint64 from, qint64 to, int most);

} // namespace zorvel::drugchanges
