/*
 * Keeps a visit's lines in memory as maps from upper-case column name to value and shows them as a
 * flat, read-only table. Lines come in either from the database, with their XH, or from the till,
 * without one; that difference later tells the charge which lines it must be given in full. Every
 * lookup upper-cases the column name, so callers may write it in either case.
 */
#include "TillLines.h"

#include "db/Connection.h"
#include "db/Money.h"
#include "ui/TableModels.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace zorvel {

namespace {
const QList<ColumnSpec>& columns()
{
    using K = ColumnSpec::Kind;
    // The order here is the order on screen: data() and headerData() use the table's column number
    // as an index into this list.
    static const QList<ColumnSpec> c = {{"FYLX", "费用类型"},        {"SFXM", "收费项目"},
                                        {"JZKS", "就诊科室"},        {"ZXKS", "执行科室"},
                                        {"DJ", "单价", K::Money},    {"SL", "数量", K::Number},
                                        {"SUMJE", "金额", K::Money}, {"MainDoctor", "医生"},
                                        {"CreateDate", "创建时间", K::DateTime}};
    return c;
}
} // namespace

TillLines::TillLines(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TillLines::loadOpenLines(Connection& c, const QString& visitNumber)
{
    const SqlDialect d = c.dialect();
    QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND ")
                             + dialect::isEmptyDate(d, QStringLiteral("SFDate")) + QStringLiteral(" AND ")
                             + dialect::isEmptyDate(d, QStringLiteral("TFDate")) + QStringLiteral(" ORDER BY XH"),
                         {visitNumber});
    // The rows are gathered aside first, so a query that throws leaves the shown list as it was
    // and the model reset covers only the swap.
    std::vector<QVariantMap> lines;
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m[r.fieldName(i).toUpper()] = q.value(i);
        lines.push_back(std::move(m));
    }
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

void TillLines::addLine(const QVariantMap& values)
{
    QVariantMap m;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m[it.key().toUpper()] = it.value();
    // A line made at the till must not carry an XH, even if the caller passes one: chargeLines()
    // would take it for a stored line and leave out its values.
    m.remove(QStringLiteral("XH"));
    beginInsertRows({}, count(), count());
    lines_.push_back(std::move(m));
    endInsertRows();
}

void TillLines::clear()
{
    beginResetModel();
    lines_.clear();
    endResetModel();
}

QVariant TillLines::value(int row, const QString& column) const
{
    return line(row).value(column.toUpper());
}

double TillLines::total() const
{
    // Adding whole cents keeps binary fractions from piling up: ten lines of 0.1 give 100 cents
    // and so 1.00, where adding doubles gives 0.9999999999999999.
    return money::fromCents(
        money::sumCents(lines_, [](const QVariantMap& l) { return l.value(QStringLiteral("SUMJE")).toDouble(); }));
}

std::vector<ChargeLine> TillLines::chargeLines() const
{
    std::vector<ChargeLine> out;
    for (const QVariantMap& l : lines_) {
        ChargeLine c;
        c.xh = l.value(QStringLiteral("XH"));
        c.sumje = l.value(QStringLiteral("SUMJE")).toDouble();
        c.sfxm = l.value(QStringLiteral("SFXM")).toString();
        // Only a line without an XH hands over its column values; a stored line is known by its
        // XH. Null values are left out, so their columns are absent from the map.
        if (!c.xh.isValid())
            for (auto it = l.cbegin(); it != l.cend(); ++it)
                if (!it.value().isNull())
                    c.values[it.key()] = it.value();
        out.push_back(std::move(c));
    }
    return out;
}

int TillLines::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : count();
}

int TillLines::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

QVariant TillLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ColumnSpec& col = columns()[index.column()];
    if (role == Qt::DisplayRole)
        return cellText(value(index.row(), col.field), col.kind);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (col.kind == ColumnSpec::Kind::Text || col.kind == ColumnSpec::Kind::DateTime
                                          ? Qt::AlignLeft
                                          : Qt::AlignRight));
    return {};
}

QVariant TillLines::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns().size())
        return columns()[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace zorvel
