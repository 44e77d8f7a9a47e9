#include "PagedRows.h"

#include "db/Connection.h"

#include <QMetaObject>
#include <QSqlQuery>

#include <algorithm>

namespace zorvel {

PagedRowsModel::PagedRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void PagedRowsModel::setQuery(Connection* c, const QString& table, const QString& key, QList<ColumnSpec> columns,
                              const SqlCond& where)
{
    beginResetModel();
    connection_ = c;
    table_ = dialect::checkedIdentifier(table);
    key_ = dialect::checkedIdentifier(key);
    columns_ = std::move(columns);
    for (const ColumnSpec& col : columns_)
        dialect::checkedIdentifier(col.field);
    where_ = where;
    keys_.clear();
    pages_.clear();
    recent_.clear();
    endResetModel();
}

void PagedRowsModel::clear()
{
    beginResetModel();
    keys_.clear();
    pages_.clear();
    recent_.clear();
    endResetModel();
}

void PagedRowsModel::run(const QString& orderColumn, Qt::SortOrder order)
{
    clear();
    if (!connection_ || table_.isEmpty())
        return;
    QString orderBy;
    const QString dir = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    if (!orderColumn.isEmpty()) {
        const bool shown = std::any_of(columns_.cbegin(), columns_.cend(), [&](const ColumnSpec& c) {
            return c.field.compare(orderColumn, Qt::CaseInsensitive) == 0;
        });
        if (shown)
            orderBy = dialect::checkedIdentifier(orderColumn) + dir + QStringLiteral(", ");
    }
    orderBy += key_ + dir;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4").arg(key_, table_, where_.sql, orderBy);
    QSqlQuery q = connection_->exec(sql, where_.binds);
    QVector<qint64> keys;
    while (q.next())
        keys.append(q.value(0).toLongLong());
    beginResetModel();
    keys_ = std::move(keys);
    endResetModel();
}

void PagedRowsModel::readPage(int page) const
{
    const int first = page * kPageRows;
    const int last = std::min(static_cast<int>(keys_.size()), first + kPageRows);
    QList<QVariantList> rows(last - first);
    QHash<qint64, int> at;
    QVariantList binds;
    QStringList marks;
    for (int r = first; r < last; ++r) {
        at.insert(keys_[r], r - first);
        binds << keys_[r];
        marks << QStringLiteral("?");
    }
    QStringList cols{key_};
    for (const ColumnSpec& c : columns_)
        cols << c.field;
    try {
        QSqlQuery q = connection_->exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                                            .arg(cols.join(QStringLiteral(", ")), table_, key_, marks.join(QLatin1Char(','))),
                                        binds);
        while (q.next()) {
            const int i = at.value(q.value(0).toLongLong(), -1);
            if (i < 0)
                continue;
            QVariantList values;
            values.reserve(columns_.size());
            for (int c = 1; c <= columns_.size(); ++c)
                values << q.value(c);
            rows[i] = std::move(values);
        }
    } catch (const DbError& e) {
        // The page stays empty; the list is told once it has been painted.
        if (onError && !errorPending_) {
            errorPending_ = true;
            const QString message = e.message();
            QMetaObject::invokeMethod(
                const_cast<PagedRowsModel*>(this),
                [this, message] {
                    errorPending_ = false;
                    if (onError)
                        onError(message);
                },
                Qt::QueuedConnection);
        }
    }
    ++pagesRead_;
    pages_.insert(page, std::move(rows));
    recent_.append(page);
    while (recent_.size() > kKeptPages)
        pages_.remove(recent_.takeFirst());
}

const QVariantList& PagedRowsModel::rowAt(int row) const
{
    static const QVariantList none;
    if (row < 0 || row >= keys_.size())
        return none;
    const int page = row / kPageRows;
    if (!pages_.contains(page))
        readPage(page);
    else if (recent_.last() != page) {
        recent_.removeOne(page);
        recent_.append(page);
    }
    const QList<QVariantList>& rows = pages_[page];
    const int i = row - page * kPageRows;
    return i < rows.size() ? rows[i] : none;
}

QVariant PagedRowsModel::value(int row, const QString& field) const
{
    const QVariantList& r = rowAt(row);
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c < r.size() ? r[c] : QVariant();
    return {};
}

int PagedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

int PagedRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PagedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    const ColumnSpec& col = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case kTypedValueRole: {
        const QVariantList& r = rowAt(index.row());
        const QVariant v = index.column() < r.size() ? r[index.column()] : QVariant();
        return role == Qt::DisplayRole ? QVariant(cellText(v, col.kind)) : typedValue(v, col.kind);
    }
    case kColumnKindRole:
        return static_cast<int>(col.kind);
    case Qt::TextAlignmentRole: {
        const bool numeric = col.kind == ColumnSpec::Kind::Money || col.kind == ColumnSpec::Kind::Number;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant PagedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace zorvel
