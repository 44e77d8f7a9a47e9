/*
 * Keeps a drug list in memory and shows it through a filter that also marks expired lots.
 * PagedDrugRows fills rows_, and LotFilter lies over it as a proxy, so row numbers coming from
 * callers are filtered rows and are mapped back before rows_ is read. Whether a lot has expired is
 * worked out once per source row and cached; colouring, tooltip and sort order all use that cache,
 * which is cut back whenever the source rows change.
 */
#include "DrugPickList.h"

#include "db/EmptyDate.h"
#include "stock/Lots.h"
#include "ui/Look.h"

#include <QColor>

namespace zorvel {

namespace {

// Gives -1 when the field is absent, which LotFilter takes to mean that the list holds no lots.
int columnOf(const QList<ColumnSpec>& columns, const char* field)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

LotFilter::LotFilter(QList<int> columns, int expiryColumn)
    : ContainsFilter(std::move(columns))
    , expiryColumn_(expiryColumn)
    , today_(todayText())
{
}

void LotFilter::setSourceModel(QAbstractItemModel* model)
{
    // Signals from the former model would otherwise go on cutting the cache that now belongs to
    // the new one.
    for (const QMetaObject::Connection& c : std::as_const(watching_))
        disconnect(c);
    watching_.clear();
    expired_.clear();
    // Rows that change are looked at again, before the proxy sorts them.
    if (model) {
        // The cache covers the source rows from 0 up to its size without gaps. A change at row 20
        // with 50 rows judged keeps rows 0 to 19; the later ones may have moved and are judged
        // again when asked for.
        const auto forgetFrom = [this](int row) { expired_.resize(std::min(expired_.size(), size_t(std::max(0, row)))); };
        watching_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { expired_.clear(); })
                  << connect(model, &QAbstractItemModel::rowsInserted, this,
                             [forgetFrom](const QModelIndex&, int first, int) { forgetFrom(first); })
                  << connect(model, &QAbstractItemModel::rowsRemoved, this,
                             [forgetFrom](const QModelIndex&, int first, int) { forgetFrom(first); })
                  << connect(model, &QAbstractItemModel::dataChanged, this,
                             [forgetFrom](const QModelIndex& from, const QModelIndex&) { forgetFrom(from.row()); });
    }
    // Must come after the connections above: Qt calls slots in the order they were connected, so
    // the cache is cut before the proxy reacts to the same signal.
    ContainsFilter::setSourceModel(model);
}

void LotFilter::putExpiredFirst()
{
    // The flags were worked out against the old day, so a new day must empty the cache before
    // sorting. The column given to sort() does not matter, since lessThan() compares only rows.
    today_ = todayText();
    expired_.clear();
    sort(0);
}

bool LotFilter::expired(int sourceRow) const
{
    if (expiryColumn_ < 0 || !sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return false;
    auto* rows = dynamic_cast<RowsModel*>(sourceModel());
    // Fills the gap up to the row asked for, which keeps the cache unbroken: asking for row 40 on
    // an empty cache judges rows 0 to 40.
    while (expired_.size() <= size_t(sourceRow)) {
        const int at = static_cast<int>(expired_.size());
        const QVariant v = rows ? rows->value(at, QStringLiteral("YXQ")) : sourceModel()->index(at, expiryColumn_).data();
        expired_.push_back(stock::Lot{{}, stock::expiryDay(v)}.expiredOn(today_) ? 1 : 0);
    }
    return expired_[size_t(sourceRow)] != 0;
}

QVariant LotFilter::data(const QModelIndex& index, int role) const
{
    if ((role == Qt::BackgroundRole || role == Qt::ToolTipRole) && index.isValid()
        && expired(mapToSource(index).row()))
        return role == Qt::BackgroundRole ? QVariant(look::kWithdrawn)
                                          : QVariant(QStringLiteral("此批号已过期，不能收费，请优先退货"));
    return ContainsFilter::data(index, role);
}

bool LotFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Source rows 0 to 3 with lots 1 and 3 expired come out as 1, 3, 0, 2: expired first, and
    // source order within each group.
    const bool a = expired(left.row());
    const bool b = expired(right.row());
    return a != b ? a : left.row() < right.row();
}

DrugPickList::DrugPickList(QList<ColumnSpec> shown)
    : rows_(withDrugLookup(shown))
    , filter_(drugLookupColumns(withDrugLookup(shown)), columnOf(withDrugLookup(shown), "YXQ"))
    , shownCount_(static_cast<int>(shown.size()))
{
    filter_.setSourceModel(&rows_);
}

bool DrugPickList::expired(int filteredRow) const
{
    if (filteredRow < 0 || filteredRow >= filter_.rowCount())
        return false;
    return filter_.expired(filter_.mapToSource(filter_.index(filteredRow, 0)).row());
}

void DrugPickList::load(Connection& c, const QString& table, const QString& rowKey)
{
    paged_.load(c, DrugRowsQuery{table, rowKey});
}

bool DrugPickList::readMore()
{
    rows_.fetchMore({});
    return rows_.canFetchMore({});
}

QVariant DrugPickList::value(int filteredRow, const QString& field) const
{
    if (filteredRow < 0 || filteredRow >= filter_.rowCount())
        return {};
    return rows_.value(filter_.mapToSource(filter_.index(filteredRow, 0)).row(), field);
}

} // namespace zorvel
