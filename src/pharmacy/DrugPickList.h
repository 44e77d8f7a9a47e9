#pragma once
// A list of drugs to pick from: the dictionary (MZ_YD) or the pharmacy stock
// (MZ_YF), filtered in memory while the name field is typed in, by name,
// code, pinyin initials, own code or alias (contains, letter case ignored).

#include "stock/PagedDrugRows.h"
#include "ui/TableModels.h"

#include <QString>
#include <vector>

namespace zorvel {

class Connection;

// The filter of a pick list over stock batches that shows their lots: an
// expired lot on light red with its tooltip, and (when asked) every expired
// lot before the others, each kept in the list's order.
class LotFilter : public ContainsFilter {
public:
    LotFilter(QList<int> columns, int expiryColumn);
    void setSourceModel(QAbstractItemModel* model) override;
    // Expired lots first from now on (as of today).
    void putExpiredFirst();
    // Whether the source row's lot had expired by today.
    bool expired(int sourceRow) const;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int expiryColumn_; // -1: the rows hold no lot
    QString today_;
    mutable std::vector<char> expired_; // per source row looked at: 1 expired, 0 not
    QList<QMetaObject::Connection> watching_;
};

class DrugPickList {
public:
    // The columns shown, in order; the lookup columns not among them follow
    // as columns the view hides (from shownCount() on).
    explicit DrugPickList(QList<ColumnSpec> shown);

    RowsModel& rows() { return rows_; }
    ContainsFilter& filter() { return filter_; }
    // A list of batches (its columns hold YXQ): expired lots come first.
    void putExpiredFirst() { filter_.putExpiredFirst(); }
    // Whether a row (as filtered) is of a lot expired by today.
    bool expired(int filteredRow) const;
    int shownCount() const { return shownCount_; }

    // Every row of the table, ordered by code (then by its row key column).
    // The first rows are read at once, the rest as a view scrolls to them,
    // by readMore() or when the filter is set (unless the window reads them
    // meanwhile: ContainsFilter::setReader). A list read whole is kept
    // beyond this list (stock/KeptDrugRows.h): loaded again, here or in another
    // list, from the same table on the same connection and database, only
    // the rows changed since (stock/DrugChanges.h) are read and put in
    // place, unless the database notes none or very many, or its count went
    // back (a database put back from a backup). A table whose changes are
    // not counted, or a list keyed otherwise, is read whole at once. Rows
    // and their order are those of a whole read. Throws DbError.
    void load(Connection& c, const QString& table, const QString& rowKey);
    // Reads the next page of a list read in part; whether rows are left to
    // read. A failure goes to rows().onFetchError, paging stopped.
    bool readMore();
    // Rows read by the loads so far (tests, benchmarks).
    qint64 rowsRead() const { return paged_.rowsRead(); }
    // Filters by the text (trimmed); the same text again changes nothing.
    void setFilter(const QString& text)
    {
        if (filter_.text() != text.trimmed())
            filter_.setText(text);
    }
    // Rows the filter lets through.
    int count() const { return filter_.rowCount(); }
    // A field of a row as the filter shows it; invalid without such a row.
    QVariant value(int filteredRow, const QString& field) const;

private:
    RowsModel rows_;
    LotFilter filter_;
    int shownCount_;
    PagedDrugRows paged_{rows_};
};

} // namespace zorvel
