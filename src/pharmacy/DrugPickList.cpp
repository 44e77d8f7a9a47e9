/*
 * Feeds drug rows read page by page into a model and reads them back through a filter.
 */
#include "DrugPickList.h"

namespace zorvel {

DrugPickList::DrugPickList(QList<ColumnSpec> shown)
    : rows_(withDrugLookup(shown))
    , filter_(drugLookupColumns(withDrugLookup(shown)))
    , shownCount_(static_cast<int>(shown.size()))
{
    filter_.setSourceModel(&rows_);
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
    // Filtered and source rows differ: if the filter keeps source rows 4 and 9, filteredRow 1
    // reads source row 9.
    return rows_.value(filter_.mapToSource(filter_.index(filteredRow, 0)).row(), field);
}

} // namespace zorvel
