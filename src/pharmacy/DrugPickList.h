#pragma once
// A list of drugs to pick from: the dictionary (MZ_YD) or the pharmacy stock
// (MZ_YF), filtered in memory while the name field is typed in, by name,
// code, pinyin initials, own code or alias (contains, letter case ignored).

#include "ui/TableModels.h"

#include <optional>

namespace zorvel {

class Connection;

class DrugPickList {
public:
    // The columns shown, in order; the lookup columns not among them follow
    // as columns the view hides (from shownCount() on).
    explicit DrugPickList(QList<ColumnSpec> shown);

    RowsModel& rows() { return rows_; }
    ContainsFilter& filter() { return filter_; }
    int shownCount() const { return shownCount_; }

    // Every row of the table, ordered by code (then by its row key column).
    // Loaded again from the same table and connection, only the rows changed
    // since (stock/DrugChanges.h) are read and put in place, unless the
    // database notes none or very many; the rows and their order are those
    // of a whole read. Throws DbError.
    void load(Connection& c, const QString& table, const QString& rowKey);
    // Rows read by the loads so far (tests, benchmarks).
    qint64 rowsRead() const { return rowsRead_; }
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
    // Puts the rows changed after count `from` up to `to` in place; false,
    // with nothing changed, when they cannot be told or read so.
    bool refreshChanged(Connection& c, qint64 from, qint64 to);

    struct Kept {
        const Connection* connection;
        QString table, rowKey;
        qint64 count;
    };
    std::optional<Kept> kept_;
    qint64 rowsRead_ = 0;
    RowsModel rows_;
    ContainsFilter filter_;
    int shownCount_;
};

} // namespace zorvel
