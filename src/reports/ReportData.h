#pragma once
// The one tabular dataset a report is bound to: named columns and rows of
// values. Column names are found without regard to letter case, as the two
// back ends spell unquoted names differently.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

namespace zorvel::reports {

class ReportData {
public:
    ReportData() = default;
    explicit ReportData(QStringList columns);
    // Every remaining row of an executed query.
    static ReportData fromQuery(QSqlQuery& query);

    const QStringList& columns() const { return columns_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    // -1 when the dataset has no such column.
    int column(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& name) const;

    // Values in column order; missing ones are NULL, extra ones are dropped.
    void addRow(QVector<QVariant> values);

private:
    QStringList columns_;
    QVector<QVector<QVariant>> rows_;
};

} // namespace zorvel::reports
