#include "DrugPickList.h"

#include "db/Connection.h"
#include "stock/DrugChanges.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace zorvel {

namespace {

const char* const kLookup[] = {"YPMC", "DM", "PYM", "ZDYM", "YPBM"};

QList<ColumnSpec> withLookup(QList<ColumnSpec> columns)
{
    for (const char* field : kLookup) {
        const QString f = QString::fromLatin1(field);
        if (std::none_of(columns.cbegin(), columns.cend(), [&](const ColumnSpec& c) { return c.field == f; }))
            columns << ColumnSpec{f, f};
    }
    return columns;
}

QList<int> lookupColumns(const QList<ColumnSpec>& columns)
{
    QList<int> out;
    for (int i = 0; i < columns.size(); ++i)
        for (const char* field : kLookup)
            if (columns[i].field == QLatin1String(field))
                out << i;
    return out;
}

// Changed rows read again by key up to this many; more read the list whole.
constexpr int kMostChangedRows = 2000;
// Keys bound per statement when reading changed rows.
constexpr qsizetype kKeysPerRead = 500;

} // namespace

DrugPickList::DrugPickList(QList<ColumnSpec> shown)
    : rows_(withLookup(shown))
    , filter_(lookupColumns(withLookup(shown)))
    , shownCount_(static_cast<int>(shown.size()))
{
    filter_.setSourceModel(&rows_);
}

void DrugPickList::load(Connection& c, const QString& table, const QString& rowKey)
{
    // The count is read before the rows: a change committed in between is
    // read again next time rather than missed.
    const bool noted = rowKey.compare(drugchanges::keyColumn(table), Qt::CaseInsensitive) == 0;
    const std::optional<qint64> count = noted ? drugchanges::count(c, table) : std::nullopt;
    // A count below the one kept (a database put back from a backup) reads it all.
    if (count && kept_ && kept_->connection == &c && kept_->table == table && kept_->rowKey == rowKey
        && *count >= kept_->count && refreshChanged(c, kept_->count, *count)) {
        kept_->count = *count;
        return;
    }
    kept_.reset();
    rows_.load(c, QStringLiteral("SELECT * FROM %1 ORDER BY DM, %2")
                      .arg(dialect::checkedIdentifier(table), dialect::checkedIdentifier(rowKey)));
    rowsRead_ += rows_.rowCount();
    if (count)
        kept_ = Kept{&c, table, rowKey, *count};
}

bool DrugPickList::refreshChanged(Connection& c, qint64 from, qint64 to)
{
    const std::optional<QSet<qint64>> changed = drugchanges::changedRows(c, kept_->table, from, to, kMostChangedRows);
    if (!changed)
        return false;
    const QStringList& fields = rows_.fields();
    const auto column = [&](const QString& name) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const int code = column(QStringLiteral("DM"));
    const int key = column(kept_->rowKey);
    if (code < 0 || key < 0)
        return false;

    // The changed rows that are still there, in the list's order.
    const QList<qint64> keys(changed->cbegin(), changed->cend());
    QList<QVariantList> fresh;
    for (qsizetype at = 0; at < keys.size(); at += kKeysPerRead) {
        const QList<qint64> part = keys.mid(at, kKeysPerRead);
        QVariantList binds;
        for (const qint64 k : part)
            binds << k;
        QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3) ORDER BY DM, %2")
                                 .arg(dialect::checkedIdentifier(kept_->table), dialect::checkedIdentifier(kept_->rowKey),
                                      QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                             binds);
        if (q.record().count() != fields.size())
            return false;
        while (q.next()) {
            QVariantList row;
            row.reserve(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                row << q.value(i);
            fresh << row;
        }
    }
    rowsRead_ += fresh.size();
    // Code order, letter case aside as the column compares, then key order.
    const auto before = [&](const QVariantList& a, const QVariantList& b) {
        const int byCode = a[code].toString().compare(b[code].toString(), Qt::CaseInsensitive);
        return byCode != 0 ? byCode < 0 : a[key].toLongLong() < b[key].toLongLong();
    };
    std::stable_sort(fresh.begin(), fresh.end(), before);

    // The unchanged rows as they were, each fresh one before the first it sorts before.
    QList<QVariantList> rows;
    rows.reserve(rows_.allRows().size() + fresh.size());
    auto next = fresh.cbegin();
    for (const QVariantList& r : rows_.allRows()) {
        if (changed->contains(r[key].toLongLong()))
            continue;
        while (next != fresh.cend() && before(*next, r))
            rows << *next++;
        rows << r;
    }
    for (; next != fresh.cend(); ++next)
        rows << *next;
    rows_.setRows(std::move(rows));
    return true;
}

QVariant DrugPickList::value(int filteredRow, const QString& field) const
{
    if (filteredRow < 0 || filteredRow >= filter_.rowCount())
        return {};
    return rows_.value(filter_.mapToSource(filter_.index(filteredRow, 0)).row(), field);
}

} // namespace zorvel
