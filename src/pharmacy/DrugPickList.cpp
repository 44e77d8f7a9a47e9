#include "DrugPickList.h"

#include "db/Connection.h"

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
    rows_.load(c, QStringLiteral("SELECT * FROM %1 ORDER BY DM, %2")
                      .arg(dialect::checkedIdentifier(table), dialect::checkedIdentifier(rowKey)));
}

QVariant DrugPickList::value(int filteredRow, const QString& field) const
{
    if (filteredRow < 0 || filteredRow >= filter_.rowCount())
        return {};
    return rows_.value(filter_.mapToSource(filter_.index(filteredRow, 0)).row(), field);
}

} // namespace zorvel
