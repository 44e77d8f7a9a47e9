#pragma once
// A drug table's rows in a RowsModel, in code order (DM, then the row key,
// rows without a code where the back end sorts NULL), as a whole read
// orders them: the first rows read at once, the rest a page at a time (as a
// view scrolls, by fetchMore, or when a filter needs every row), each page
// continuing after the last code and key read. A list read whole is kept
// beyond its model (KeptDrugRows.h) under its connection, database, table
// and query: loaded again, here or by another list of the same query, only
// the rows changed since (DrugChanges.h) are read and put in place.

#include "ui/TableModels.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace zorvel {

class Connection;

// The columns a drug list's filter searches (name, code, pinyin initials,
// own code, alias) added after the shown ones that are not among them, and
// the places of the searched ones.
QList<ColumnSpec> withDrugLookup(QList<ColumnSpec> shown);
QList<int> drugLookupColumns(const QList<ColumnSpec>& columns);

// Which rows of a drug table a list holds, and which of their columns. The
// texts are fixed SQL fragments; values are bound.
struct DrugRowsQuery {
    QString table;                         // MZ_YD, MZ_YF
    QString key;                           // the row key, unique and never NULL: BH, RID
    QString columns = QStringLiteral("*"); // the select list; it holds DM and the key
    QString where;                         // a condition on a row; empty for every row
    QVariantList binds;                    // the condition's values
};

class PagedDrugRows {
public:
    // The first read's rows (a screen of the tallest list) and a later page's.
    static constexpr int kFirstRows = 100;
    static constexpr int kPageRows = 1000;

    // Loads into rows, which outlives this object's loads and pages.
    explicit PagedDrugRows(RowsModel& rows);
    ~PagedDrugRows();
    PagedDrugRows(const PagedDrugRows&) = delete;
    PagedDrugRows& operator=(const PagedDrugRows&) = delete;

    // Loads the query's rows. A list of the same query read whole and kept
    // (by this list or another) is taken with the rows changed since read
    // and put in place, unless the database notes none or very many, or its
    // count went back (a database put back from a backup); a list still
    // being read in pages with nothing changed since its first page reads
    // on; otherwise the first page is read. A table whose changes are not
    // counted, or a query keyed otherwise, is read whole at once. Returns
    // whether rows were read from the database. Throws DbError.
    bool load(Connection& c, const DrugRowsQuery& q);
    // The next load reads anew from its first page, whatever is kept.
    void forget();
    // Rows read from the database by the loads and pages so far.
    qint64 rowsRead() const { return rowsRead_; }
    // Every row of the last load is read (a page that could not be read
    // leaves it false).
    bool whole() const { return whole_; }

private:
    // Called once the last page was read: the rows are kept for later loads.
    void allRead();

    struct Kept {
        QString place;   // connection, database, table and query
        qint64 count;    // the change count read before the rows
        quint64 generation;
        bool whole;      // every row read
    };
    RowsModel& rows_;
    std::optional<Kept> kept_;
    bool anew_ = false;
    bool whole_ = false;
    qint64 rowsRead_ = 0;
};

} // namespace zorvel
