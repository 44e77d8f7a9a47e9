#pragma once
// A read-only result that may hold a million rows. A query first reads the
// first page of rows itself, so the list shows them at once; the row numbers
// of all matching rows follow, in order, from a connection of their own on a
// worker thread, and the list grows to its full length when they arrive. The
// rows beyond the first page are read a page at a time as the list shows
// them, and only the pages seen last are kept. Sorting runs the query again
// in the new order. An amount column may be totalled over every matching
// row, each row's amount rounded to the cent (the total comes with the row
// numbers).

#include "db/SqlDialect.h"
#include "ui/GridExport.h"
#include "ui/TableModels.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace zorvel {

class Connection;

class PagedRowsModel : public QAbstractTableModel {
public:
    static constexpr int kPageRows = 256;
    static constexpr int kKeptPages = 48;

    explicit PagedRowsModel(QObject* parent = nullptr);
    ~PagedRowsModel() override;

    // What is queried: the table, its row number column (unique integers),
    // the columns shown, the condition (without "WHERE") and the shown
    // amount column to total (empty: none).
    void setQuery(Connection* c, const QString& table, const QString& key, QList<ColumnSpec> columns,
                  const SqlCond& where, const QString& totalled = {});
    // Reads the first page in the order of the column (the row number
    // breaking ties, and ordering alone when column is empty; the column must
    // be one of the shown ones) and starts reading the rest. Throws DbError
    // with the result left empty.
    void run(const QString& orderColumn = {}, Qt::SortOrder order = Qt::AscendingOrder);
    // The statement run() reads the first page with (binds: the condition's).
    QString firstPageSql(const QString& orderColumn = {}, Qt::SortOrder order = Qt::AscendingOrder) const;
    // On the embedded file, ordered by a column an index is led by: the
    // first page among the first kAlongIndexRows entries of that index
    // (binds: the condition's); empty otherwise. run() reads it first and
    // keeps it when it holds a whole page and the row after.
    static constexpr int kAlongIndexRows = 20000;
    QString alongIndexSql(const QString& orderColumn, Qt::SortOrder order) const;
    // Waits until every matching row is counted (at once when it is).
    void finish();
    // True when rowCount() is every matching row.
    bool complete() const { return complete_; }
    // The totalled column's sum over every matching row in cents, each
    // row's amount rounded to the cent first; nothing until complete() or
    // without a totalled column.
    std::optional<qint64> totalCents() const;
    void clear();
    const QList<ColumnSpec>& columns() const { return columns_; }

    // A value by field name; reads its page when needed.
    QVariant value(int row, const QString& field) const;
    // Called when rows could not be read (after the list has been painted,
    // for pages read while painting).
    std::function<void(const QString& message)> onError;
    // Called when the full count has arrived.
    std::function<void()> onComplete;
    int pagesRead() const { return pagesRead_; }
    // The rows as listed, for an export on a worker thread: the given
    // columns of every row the list holds, in its order, read afresh by
    // their row numbers on a connection of the worker's own (a row deleted
    // since gives empty cells, as the list shows it). Call finish() first.
    gridexport::Source exportRows(const QList<int>& columns) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Counting; // what the worker reads, handed over when it is done

    const QVariantList& rowAt(int row) const;
    void readPage(int page) const;
    QString selectList() const;
    // " FROM … WHERE … ORDER BY …" of the rows in the order run() is given.
    QString orderedFrom(const QString& orderColumn, Qt::SortOrder order) const;
    void stopCounting();
    void takeCount(int generation);

    Connection* connection_ = nullptr;
    QString table_;
    QString key_;
    QList<ColumnSpec> columns_;
    SqlCond where_;
    int totalled_ = -1; // the totalled column among columns_
    qint64 totalCents_ = 0;
    QVector<qint64> keys_;
    bool complete_ = true;
    int generation_ = 0;
    std::unique_ptr<QThread> worker_;
    std::shared_ptr<Counting> counting_;
    mutable QHash<int, QList<QVariantList>> pages_;
    mutable QList<int> recent_; // pages by last use, the latest last
    mutable int pagesRead_ = 0;
    mutable bool errorPending_ = false;
};

} // namespace zorvel
