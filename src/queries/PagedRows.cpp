#include "PagedRows.h"

#include "db/Connection.h"
#include "db/Money.h"

#include <QMetaObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>

namespace zorvel {

struct PagedRowsModel::Counting {
    int generation = 0;
    QVector<qint64> keys;
    qint64 totalCents = 0;
    QString error;
    bool taken = false;
};

PagedRowsModel::PagedRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The worker's closure holds this, so the thread must end before the members go. A call it has
// already queued is dropped by Qt together with its receiver.
PagedRowsModel::~PagedRowsModel()
{
    stopCounting();
}

void PagedRowsModel::setQuery(Connection* c, const QString& table, const QString& key, QList<ColumnSpec> columns,
                              const SqlCond& where, const QString& totalled)
{
    stopCounting();
    beginResetModel();
    connection_ = c;
    table_ = dialect::checkedIdentifier(table);
    key_ = dialect::checkedIdentifier(key);
    columns_ = std::move(columns);
    for (const ColumnSpec& col : columns_)
        dialect::checkedIdentifier(col.field);
    where_ = where;
    totalled_ = -1;
    for (int i = 0; i < columns_.size() && !totalled.isEmpty(); ++i)
        if (columns_[i].field.compare(totalled, Qt::CaseInsensitive) == 0)
            totalled_ = i;
    keys_.clear();
    complete_ = true;
    totalCents_ = 0;
    pages_.clear();
    recent_.clear();
    endResetModel();
}

std::optional<qint64> PagedRowsModel::totalCents() const
{
    if (totalled_ < 0 || !complete_)
        return std::nullopt;
    return totalCents_;
}

void PagedRowsModel::clear()
{
    stopCounting();
    beginResetModel();
    keys_.clear();
    complete_ = true;
    totalCents_ = 0;
    pages_.clear();
    recent_.clear();
    endResetModel();
}

// The key comes first, so value(0) of a row is its row number and columns_[c] is at value(c + 1).
// run() and readPage() both count on this.
QString PagedRowsModel::selectList() const
{
    QStringList cols{key_};
    for (const ColumnSpec& c : columns_)
        cols << c.field;
    return cols.join(QStringLiteral(", "));
}

// Matters even without a worker: the raised generation_ makes a takeCount() call still waiting in
// the event queue return without effect.
void PagedRowsModel::stopCounting()
{
    // A count under way is waited for (a statement cannot be taken back
    // from the database) and its result dropped.
    ++generation_;
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    counting_.reset();
}

QString PagedRowsModel::orderedFrom(const QString& orderColumn, Qt::SortOrder order) const
{
    const QString dir = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString orderBy;
    for (const ColumnSpec& c : columns_)
        if (!orderColumn.isEmpty() && c.field.compare(orderColumn, Qt::CaseInsensitive) == 0) {
            // Text sorts without regard to letter case on both back ends; on
            // the server as its lower-case text byte by byte (the embedded
            // file's NOCASE order), rather than compared as citext, which is
            // many times slower over a million rows. The expression is the
            // one the name indexes hold, so that they serve the sort.
            const bool serverText = connection_->isServer() && c.kind == ColumnSpec::Kind::Text;
            orderBy = (serverText ? dialect::textSortKey(c.field) : c.field) + dir + QStringLiteral(", ");
            break;
        }
    orderBy += key_ + dir;
    return QStringLiteral(" FROM %1 WHERE %2 ORDER BY %3").arg(table_, where_.sql, orderBy);
}

QString PagedRowsModel::firstPageSql(const QString& orderColumn, Qt::SortOrder order) const
{
    return QStringLiteral("SELECT ") + selectList() + orderedFrom(orderColumn, order)
        + QStringLiteral(" LIMIT %1").arg(kPageRows + 1);
}

QString PagedRowsModel::alongIndexSql(const QString& orderColumn, Qt::SortOrder order) const
{
    const bool shown = std::any_of(columns_.cbegin(), columns_.cend(), [&](const ColumnSpec& c) {
        return c.field.compare(orderColumn, Qt::CaseInsensitive) == 0;
    });
    if (connection_->isServer() || orderColumn.isEmpty() || !shown)
        return {};
    const QString column = dialect::checkedIdentifier(orderColumn);
    // An index led by the column, best of the column alone (its entries in
    // column and row key order; otherwise the ties of a value are sorted
    // value by value).
    const QString index = connection_
                              ->scalar(QStringLiteral("SELECT l.name FROM pragma_index_list(?) l "
                                                      "JOIN pragma_index_info(l.name) i ON i.seqno = 0 "
                                                      "WHERE l.partial = 0 AND i.name = ? COLLATE NOCASE "
                                                      "ORDER BY (SELECT COUNT(*) FROM pragma_index_info(l.name)), l.name "
                                                      "LIMIT 1"),
                                       {table_, column})
                              .toString();
    if (index.isEmpty())
        return {};
    const QString dir = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // The index's first entries in the list's order, the condition applied
    // to them as they come.
    return QStringLiteral("SELECT %1 FROM (SELECT * FROM %2 INDEXED BY %3 ORDER BY %4%5, %6%5 LIMIT %7) WHERE %8 LIMIT %9")
        .arg(selectList(), table_, dialect::checkedIdentifier(index), column, dir, key_)
        .arg(kAlongIndexRows)
        .arg(where_.sql)
        .arg(kPageRows + 1);
}

void PagedRowsModel::run(const QString& orderColumn, Qt::SortOrder order)
{
    clear();
    if (!connection_ || table_.isEmpty())
        return;
    const QString from = orderedFrom(orderColumn, order);

    // The first page, with one row more to tell whether there are more. On
    // the embedded file the planner would rather walk an index the
    // condition can use and sort every row it matches: the page is first
    // looked for among the first entries of the order's own index, which
    // hold it whenever the condition matches more than a few rows.
    QVector<qint64> keys;
    QList<QVariantList> rows;
    qint64 cents = 0;
    const auto read = [&](const QString& sql) {
        keys.clear();
        rows.clear();
        cents = 0;
        QSqlQuery q = connection_->exec(sql, where_.binds);
        while (q.next()) {
            keys.append(q.value(0).toLongLong());
            QVariantList values;
            values.reserve(columns_.size());
            for (int c = 1; c <= columns_.size(); ++c)
                values << q.value(c);
            if (totalled_ >= 0 && keys.size() <= kPageRows)
                cents += money::cents(values.at(totalled_).toDouble());
            rows.append(std::move(values));
        }
    };
    const QString along = alongIndexSql(orderColumn, order);
    if (!along.isEmpty())
        read(along);
    if (along.isEmpty() || keys.size() <= kPageRows)
        read(firstPageSql(orderColumn, order));
    const bool more = keys.size() > kPageRows;
    if (more) {
        keys.removeLast();
        rows.removeLast();
    }
    beginResetModel();
    keys_ = std::move(keys);
    complete_ = !more;
    totalCents_ = more ? 0 : cents;
    if (!rows.isEmpty()) {
        pages_.insert(0, std::move(rows));
        recent_.append(0);
    }
    endResetModel();
    if (!more)
        return;

    // Every row number, on a connection of the worker's own.
    const int generation = generation_;
    auto counting = std::make_shared<Counting>();
    counting->generation = generation;
    counting_ = counting;
    const ConnectionSettings settings = connection_->settings();
    const bool totalled = totalled_ >= 0;
    const QString sql = QStringLiteral("SELECT ") + key_
        + (totalled ? QStringLiteral(", ") + dialect::centsOf(connection_->dialect(), columns_[totalled_].field)
                    : QString())
        + from;
    const QVariantList binds = where_.binds;
    const QString name = QStringLiteral("zorvel-rows-%1-%2").arg(reinterpret_cast<quintptr>(this)).arg(generation);
    worker_.reset(QThread::create([this, counting, settings, sql, binds, name, generation, totalled] {
        {
            Connection c(name);
            c.configure(settings);
            try {
                QSqlQuery all = c.exec(sql, binds);
                while (all.next()) {
                    counting->keys.append(all.value(0).toLongLong());
                    if (totalled)
                        counting->totalCents += all.value(1).toLongLong();
                }
            } catch (const DbError& e) {
                counting->error = e.message();
            }
        }
        QMetaObject::invokeMethod(this, [this, generation] { takeCount(generation); }, Qt::QueuedConnection);
    }));
    worker_->start();
}

// The worker's own queued call still arrives after this and returns early, because the count is
// marked as taken.
void PagedRowsModel::finish()
{
    if (!worker_)
        return;
    worker_->wait();
    takeCount(generation_);
}

void PagedRowsModel::takeCount(int generation)
{
    const std::shared_ptr<Counting> counting = counting_;
    if (!counting || counting->generation != generation || generation != generation_ || counting->taken)
        return;
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    counting->taken = true;
    if (!counting->error.isEmpty()) {
        if (onError)
            onError(counting->error);
        return;
    }
    // Rows changed since the first page was read: read the pages afresh.
    const int shown = static_cast<int>(keys_.size());
    const bool samePrefix = counting->keys.size() >= shown
        && std::equal(keys_.cbegin(), keys_.cend(), counting->keys.cbegin());
    totalCents_ = counting->totalCents;
    if (samePrefix && counting->keys.size() > shown) {
        beginInsertRows({}, shown, static_cast<int>(counting->keys.size()) - 1);
        keys_ = std::move(counting->keys);
        complete_ = true;
        endInsertRows();
    } else {
        beginResetModel();
        keys_ = std::move(counting->keys);
        complete_ = true;
        if (!samePrefix) {
            pages_.clear();
            recent_.clear();
        }
        endResetModel();
    }
    if (onComplete)
        onComplete();
}

namespace {

// The rows of keys[first, last), each in the place of its key, read by one
// statement: `head` selects the key and then the row's columns and ends in
// "IN (", the keys' placeholders follow. A key no longer stored leaves its
// row empty. Throws DbError.
QList<QVariantList> rowsByKey(Connection& c, const QString& head, const QVector<qint64>& keys, qsizetype first,
                              qsizetype last)
{
    QHash<qint64, qsizetype> at;
    QVariantList binds;
    QStringList marks;
    for (qsizetype r = first; r < last; ++r) {
        at.insert(keys[r], r - first);
        binds << keys[r];
        marks << QStringLiteral("?");
    }
    QList<QVariantList> rows(last - first);
    QSqlQuery q = c.exec(head + marks.join(QLatin1Char(',')) + QLatin1Char(')'), binds);
    const int columns = q.record().count();
    while (q.next()) {
        const qsizetype i = at.value(q.value(0).toLongLong(), -1);
        if (i < 0)
            continue;
        QVariantList row;
        row.reserve(columns - 1);
        for (int col = 1; col < columns; ++col)
            row << q.value(col);
        rows[i] = std::move(row);
    }
    return rows;
}

} // namespace

void PagedRowsModel::readPage(int page) const
{
    const int first = page * kPageRows;
    const int last = std::min(static_cast<int>(keys_.size()), first + kPageRows);
    QList<QVariantList> rows(last - first);
    try {
        rows = rowsByKey(*connection_,
                         QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (").arg(selectList(), table_, key_), keys_,
                         first, last);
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

// The reference points into the page cache, so use it before asking for another row: reading a
// further page may evict this one.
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

namespace {

// Rows by their row numbers, a batch per statement: a few thousand on the
// server, where every statement is a round trip; on the embedded file as
// many as a page (the driver looks up each bound value among all of them,
// so a long list costs more than its statements).
class KeyedRows : public gridexport::SourceRows {
public:
    KeyedRows(ConnectionSettings settings, QString select, QVector<qint64> keys)
        : batchRows_(settings.dialect == SqlDialect::SqlServer ? 2000 : PagedRowsModel::kPageRows)
        , settings_(std::move(settings))
        , select_(std::move(select))
        , keys_(std::move(keys))
    {
    }
    int rowCount() const override { return static_cast<int>(keys_.size()); }
    bool next(QVariantList& values) override
    {
        if (at_ >= keys_.size())
            return false;
        if (at_ >= batchEnd_)
            readBatch();
        values = std::move(batch_[at_ - batchStart_]);
        ++at_;
        return true;
    }

private:
    void readBatch()
    {
        if (!connection_) {
            connection_ = std::make_unique<Connection>(
                QStringLiteral("zorvel-export-%1").arg(reinterpret_cast<quintptr>(this)));
            connection_->configure(settings_);
        }
        batchStart_ = at_;
        batchEnd_ = std::min<qsizetype>(keys_.size(), at_ + batchRows_);
        batch_ = rowsByKey(*connection_, select_, keys_, batchStart_, batchEnd_);
    }

    const qsizetype batchRows_;
    ConnectionSettings settings_;
    QString select_;
    QVector<qint64> keys_;
    std::unique_ptr<Connection> connection_;
    QList<QVariantList> batch_;
    qsizetype at_ = 0, batchStart_ = 0, batchEnd_ = 0;
};

} // namespace

gridexport::Source PagedRowsModel::exportRows(const QList<int>& columns) const
{
    gridexport::Source out;
    QStringList select{key_};
    const bool server = connection_ && connection_->isServer();
    for (int c : columns) {
        const ColumnSpec& col = columns_.at(c);
        out.columns << col;
        // The server's date-times as their stored text: read by position
        // rather than made into date-times by the driver.
        select << (server && col.kind == ColumnSpec::Kind::DateTime
                       ? QStringLiteral("CAST(%1 AS text)").arg(col.field)
                       : col.field);
    }
    if (!connection_)
        return out;
    out.rows = std::make_unique<KeyedRows>(
        connection_->settings(),
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (").arg(select.join(QStringLiteral(", ")), table_, key_),
        keys_);
    return out;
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
        return QVariant::fromValue(Qt::AlignVCenter | (numericKind(col.kind) ? Qt::AlignRight : Qt::AlignLeft));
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
