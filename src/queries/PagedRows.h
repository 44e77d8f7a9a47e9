#pragma once
// A read-only result that may hold a million rows: the query reads only the
// row numbers of the matching rows, in their order; the rows themselves are
// read a page at a time as the list shows them, and only the pages seen last
// are kept. Sorting runs the query again in the new order.

#include "db/SqlDialect.h"
#include "ui/TableModels.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVector>
#include <functional>

namespace zorvel {

class Connection;

class PagedRowsModel : public QAbstractTableModel {
public:
    static constexpr int kPageRows = 256;
    static constexpr int kKeptPages = 48;

    explicit PagedRowsModel(QObject* parent = nullptr);

    // What is queried: the table, its row number column (unique integers),
    // the columns shown and the condition (without "WHERE").
    void setQuery(Connection* c, const QString& table, const QString& key, QList<ColumnSpec> columns,
                  const SqlCond& where);
    // Reads the matching row numbers in the order of the column (the row
    // number breaking ties and ordering alone when column is empty); the
    // column must be one of the shown ones. Throws DbError with the result
    // left empty.
    void run(const QString& orderColumn = {}, Qt::SortOrder order = Qt::AscendingOrder);
    void clear();
    const QList<ColumnSpec>& columns() const { return columns_; }

    // A value by field name; reads its page when needed.
    QVariant value(int row, const QString& field) const;
    // Called (once the list has been painted) when a page could not be read.
    std::function<void(const QString& message)> onError;
    int pagesRead() const { return pagesRead_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QVariantList& rowAt(int row) const;
    void readPage(int page) const;

    Connection* connection_ = nullptr;
    QString table_;
    QString key_;
    QList<ColumnSpec> columns_;
    SqlCond where_;
    QVector<qint64> keys_;
    mutable QHash<int, QList<QVariantList>> pages_;
    mutable QList<int> recent_; // pages by last use, the latest last
    mutable int pagesRead_ = 0;
    mutable bool errorPending_ = false;
};

} // namespace zorvel
