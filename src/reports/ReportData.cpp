/*
 * An in-memory table with named columns, filled from a query or row by row.
 */
#include "ReportData.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace zorvel::reports {

ReportData::ReportData(QStringList columns)
    : columns_(std::move(columns))
{
}

// Copies the rows that next() still delivers, so the query must stand before its first row; rows
// already stepped over are missing.
ReportData ReportData::fromQuery(QSqlQuery& query)
{
    const QSqlRecord rec = query.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    ReportData d(columns);
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << query.value(i);
        d.rows_ << row;
    }
    return d;
}

// Ignores case; of two columns with the same name the first is found.
int ReportData::column(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ReportData::value(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        return {};
    return rows_.at(row).value(column);
}

// An unknown name becomes column -1, which the range check turns into an invalid QVariant.
QVariant ReportData::value(int row, const QString& name) const
{
    return value(row, column(name));
}

void ReportData::addRow(QVector<QVariant> values)
{
    // Keeps each row as wide as the column list: short rows are padded with invalid values,
    // surplus values are cut off.
    values.resize(columns_.size());
    rows_ << std::move(values);
}

} // namespace zorvel::reports
