#pragma once
// Every table of the clinic database, described once; the DDL of both back
// ends is generated from this description.

#include "db/SqlDialect.h"

#include <QStringList>
#include <vector>

namespace zorvel::schema {

enum class Kind {
    Text,      // compared without regard to letter case
    Number,    // double
    Integer,
    DateTime,  // "yyyy-MM-dd hh:mm:ss" text on the embedded back end
    Memo,      // long text
    Counter,   // assigned by the database on insert
    Flag,      // 0 / 1
};

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// Tables that have no counter column of their own get "RID" as their last
// column, so that buffered edits can identify every row.
inline constexpr const char* kRowIdColumn = "RID";

const std::vector<Table>& tables();
QStringList tableNames();
// The statements that create every table and index, in order.
QStringList createStatements(SqlDialect d);
// The statements that create one table and its indexes (a table added to
// databases made before it existed); empty for an unknown table.
QStringList createTableStatements(SqlDialect d, const QString& table);
// Every index of the schema on a back end: its name and the statement that
// creates it.
struct IndexStatement {
    QString name;
    QString sql;
};
std::vector<IndexStatement> indexStatements(SqlDialect d);
// The drug tables whose changes are counted in MZ_YPBD, and the statements
// that count them (its rows and triggers; each made only when missing).
inline constexpr const char* kChangeCountedTables[] = {"MZ_YD", "MZ_YF"};
QStringList drugChangeStatements(SqlDialect d);
// Besides, MZ_YF's updates that changed its quantity (CFHSL) and none of its
// describing columns are counted in MZ_YPBD's row kQuantityCount, by the
// trigger kQuantityTrigger (part of drugChangeStatements; alone for a
// database counted before it).
inline constexpr const char* kQuantityCount = "MZ_YF.CFHSL";
inline constexpr const char* kQuantityTrigger = "TR_MZ_YF_SL";
QStringList quantityChangeStatements(SqlDialect d);
// The statements that drop every table (for a forced re-creation).
QStringList dropStatements(SqlDialect d);

} // namespace zorvel::schema
