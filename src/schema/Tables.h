#pragma once
// src/schema owns the clinic's database itself: every table and index described once for both back ends, the
// supplied rows and the demo clinic, set-up and the upgrade of older databases at login, backups, restores and the
// copy to a server.
//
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
// The statements that add to an existing table the columns of its
// description it lacks (columns added since it was made; a counter is never
// added), given the names of the columns it has.
QStringList addColumnStatements(SqlDialect d, const QString& table, const QStringList& existingColumns);
// Every index of the schema on a back end: its name and the statement that
// creates it.
struct IndexStatement {
    QString name;
    QString sql;
    QString table;
    bool trigram = false; // needs the server's kTrigramExtension
};
std::vector<IndexStatement> indexStatements(SqlDialect d);
// The drug tables whose changes are counted in MZ_YPBD, each changed row
// noted in kChangedRowsTable with the count after its latest change, and
// the statements that count them (their rows and triggers, made anew).
inline constexpr const char* kChangeCountedTables[] = {"MZ_YD", "MZ_YF"};
inline constexpr const char* kChangedRowsTable = "MZ_YPBDMX";
QStringList drugChangeStatements(SqlDialect d);
// The statement that gives a counted table (a name the code spells) its
// count's row in MZ_YPBD, at 0, unless it has one.
QString changeCountRow(const QString& table);
// The server's trigger on a counted table that notes its rows before a
// TRUNCATE empties it (the embedded file empties by DELETE, row by row).
QString emptiedTrigger(const QString& table);
// The embedded file's index of the pharmacy's prescriptions for the
// dispensing picker's search: the name, telephone, prescription and visit
// number of every MZ_MXZ row of the pharmacy, by their three-character
// pieces (any part of three characters or more is found without reading
// the table), kept by triggers on every insert, change and delete; filled
// from the table when it is made. The server has none (empty list).
inline constexpr const char* kPharmacySearchTable = "MZ_FYJS";
// The server's indexes of three-character pieces (the dispensing picker's
// search), installed with the schema and at the upgrade.
inline constexpr const char* kTrigramExtension = "CREATE EXTENSION IF NOT EXISTS pg_trgm";
QStringList pharmacySearchStatements(SqlDialect d);
// A trigger of older databases, dropped by drugChangeStatements.
inline constexpr const char* kRetiredQuantityTrigger = "TR_MZ_YF_SL";
// Tables added after the first databases were made, created at the login's
// upgrade when missing: the operation log, its end, medical records'
// earlier versions.
inline constexpr const char* kAddedTables[] = {"MZ_CZRZ", "MZ_CZRZWZ", "MZ_BLLS"};
// The statements that drop every table (for a forced re-creation).
QStringList dropStatements(SqlDialect d);

} // namespace zorvel::schema
