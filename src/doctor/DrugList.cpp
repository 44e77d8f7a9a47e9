#include "DrugList.h"

#include "db/Connection.h"
#include "stock/DrugChanges.h"
#include "stock/KeptDrugRows.h"
#include "ui/Money.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>

namespace zorvel {

namespace {

QString columnTitle(DrugList::Column c)
{
    switch (c) {
    case DrugList::Column::DM:
        return QStringLiteral("代码");
    case DrugList::Column::PYM:
        return QStringLiteral("拼音码");
    case DrugList::Column::YPMC:
        return QStringLiteral("药品名称");
    case DrugList::Column::YPBM:
        return QStringLiteral("药品别名");
    case DrugList::Column::CFL:
        return QStringLiteral("拆分率");
    case DrugList::Column::CFHSL:
        return QStringLiteral("数量");
    case DrugList::Column::CFHDJ:
        return QStringLiteral("拆分后单价");
    case DrugList::Column::GG:
        return QStringLiteral("规格");
    case DrugList::Column::JLDW:
        return QStringLiteral("剂量单位");
    case DrugList::Column::LSDW:
        return QStringLiteral("零售单位");
    case DrugList::Column::YPFL:
        return QStringLiteral("药品分类");
    }
    return {};
}

// A separator no drug text contains, so that a filter never matches across
// two fields.
constexpr char16_t kSeparator = u'\u0001';

// The describing columns a Drug is read from, then its quantity on hand.
const QString kDrugColumns =
    QStringLiteral("DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, LSDW, YPFL, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ");

Drug readDrug(const QSqlQuery& q)
{
    Drug d;
    QString* texts[] = {&d.dm, &d.pym, &d.zdym, &d.ypmc, &d.ypbm, &d.gg, &d.jldw, &d.grdw, &d.lsdw, &d.ypfl};
    for (int i = 0; i < 10; ++i)
        *texts[i] = q.value(i).toString().trimmed();
    double* numbers[] = {&d.grdj, &d.grdjcfh, &d.lsdj, &d.cfl, &d.cfhdj, &d.cfhsl};
    for (int i = 0; i < 6; ++i)
        *numbers[i] = q.value(10 + i).toDouble();
    return d;
}

bool sameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString searchKey(const Drug& d)
{
    return (d.ypmc + kSeparator + d.dm + kSeparator + d.pym + kSeparator + d.zdym + kSeparator + d.ypbm).toLower();
}

} // namespace

DrugList::DrugList(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

namespace {

// Code order (letter case aside, as the columns compare), rows of one code
// in the order they were made.
template <typename Row>
bool before(const Row& a, const Row& b)
{
    const int byCode = a.drug.dm.compare(b.drug.dm, Qt::CaseInsensitive);
    return byCode != 0 ? byCode < 0 : a.id < b.id;
}

// Changed rows read again one by one up to this many; more read the list whole.
constexpr int kMostChangedRows = 2000;
// Keys bound per statement when reading changed rows.
constexpr int kKeysPerRead = 500;

} // namespace

bool DrugList::load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly)
{
    const QString table = stockManaged ? QStringLiteral("MZ_YF") : QStringLiteral("MZ_YD");
    // The count is read before the rows: a change committed in between is
    // read again next time rather than missed.
    const std::optional<qint64> count = drugchanges::count(c, table);
    const bool sameList = kept_ && kept_->connection == &c && kept_->stockManaged == stockManaged
        && kept_->choice == choice && kept_->inStockOnly == inStockOnly
        && kept_->generation == keptdrugrows::generation();
    if (count && sameList && kept_->count == *count) {
        setFilter(QString());
        return false;
    }
    // The server compares the kind as plain text: its kinds have no letter
    // case, and the case-blind comparison was most of the scan's time.
    const QString kind = c.isServer() ? QStringLiteral("CAST(YPFL AS text)") : QStringLiteral("YPFL");
    QString where;
    QVariantList binds;
    switch (choice) {
    case Choice::All:
        where = kind + QStringLiteral(" IN (?, ?)");
        binds = {QStringLiteral("西药"), QStringLiteral("中成药")};
        break;
    case Choice::Western:
        where = kind + QStringLiteral(" = ?");
        binds = {QStringLiteral("西药")};
        break;
    case Choice::Patent:
        where = kind + QStringLiteral(" = ?");
        binds = {QStringLiteral("中成药")};
        break;
    case Choice::Herbal:
        where = kind + QStringLiteral(" = ?");
        binds = {QStringLiteral("中草药")};
        break;
    }
    if (stockManaged && inStockOnly)
        where += QStringLiteral(" AND CFHSL > 0");
    // A count lower than the one read (a database put back from a backup)
    // says nothing about what changed.
    if (count && sameList && *count > kept_->count && refreshChanged(c, table, where, binds, kept_->count, *count)) {
        kept_->count = *count;
        ++reads_;
        return true;
    }
    kept_.reset();
    const quint64 generation = keptdrugrows::generation();
    const QString sql = stockManaged
        ? QStringLiteral("SELECT %1, CFHSL, RID FROM MZ_YF WHERE %2 ORDER BY DM, RID").arg(kDrugColumns, where)
        : QStringLiteral("SELECT %1, 0, BH FROM MZ_YD WHERE %2 ORDER BY DM, BH").arg(kDrugColumns, where);
    QSqlQuery q = c.exec(sql, binds);
    std::vector<Row> rows;
    while (q.next()) {
        Row r{readDrug(q), q.value(16).toLongLong(), {}};
        r.key = searchKey(r.drug);
        rows.push_back(std::move(r));
    }
    rowsRead_ += static_cast<qint64>(rows.size());
    // The database's order, unless its collation sorts codes otherwise.
    if (!std::is_sorted(rows.begin(), rows.end(), before<Row>))
        std::sort(rows.begin(), rows.end(), before<Row>);
    setRows(std::move(rows));
    ++reads_;
    if (count)
        kept_ = Kept{&c, stockManaged, choice, inStockOnly, *count, generation};
    return true;
}

bool DrugList::refreshChanged(Connection& c, const QString& table, const QString& where, const QVariantList& binds,
                              qint64 from, qint64 to)
{
    const std::optional<QSet<qint64>> changed = drugchanges::changedRows(c, table, from, to, kMostChangedRows);
    if (!changed)
        return false;
    const QString key = drugchanges::keyColumn(table);
    const QList<qint64> keys(changed->cbegin(), changed->cend());
    std::vector<Row> fresh; // the changed rows that belong to the list
    for (qsizetype at = 0; at < keys.size(); at += kKeysPerRead) {
        const QList<qint64> part = keys.mid(at, kKeysPerRead);
        QVariantList values = binds;
        for (qint64 k : part)
            values << k;
        QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery q = c.exec(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 AND %3 IN (%6)")
                                 .arg(kDrugColumns, table == QLatin1String("MZ_YF") ? QStringLiteral("CFHSL") : QStringLiteral("0"),
                                      key, table, where, marks.join(QStringLiteral(", "))),
                             values);
        while (q.next()) {
            Row r{readDrug(q), q.value(16).toLongLong(), {}};
            r.key = searchKey(r.drug);
            fresh.push_back(std::move(r));
        }
    }
    rowsRead_ += static_cast<qint64>(fresh.size());
    std::sort(fresh.begin(), fresh.end(), before<Row>);
    // The unchanged rows and the fresh ones, merged in order.
    std::vector<Row> rows;
    rows.reserve(rows_.size() + fresh.size());
    auto next = fresh.begin();
    for (Row& r : rows_) {
        if (changed->contains(r.id))
            continue;
        while (next != fresh.end() && before(*next, r))
            rows.push_back(std::move(*next++));
        rows.push_back(std::move(r));
    }
    std::move(next, fresh.end(), std::back_inserter(rows));
    setRows(std::move(rows));
    return true;
}

void DrugList::setDrugs(std::vector<Drug> drugs)
{
    kept_.reset();
    std::vector<Row> rows;
    rows.reserve(drugs.size());
    for (Drug& d : drugs) {
        Row r{std::move(d), static_cast<qint64>(rows.size()), {}};
        r.key = searchKey(r.drug);
        rows.push_back(std::move(r));
    }
    setRows(std::move(rows));
}

void DrugList::setRows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    filter_.clear();
    shown_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        shown_[i] = static_cast<int>(i);
    endResetModel();
}

void DrugList::setFilter(const QString& text)
{
    const QString f = text.trimmed().toLower();
    if (f == filter_)
        return;
    beginResetModel();
    // A longer text keeps a subset of what the shorter one kept.
    const bool narrowing = !filter_.isEmpty() && f.contains(filter_);
    std::vector<int> shown;
    if (f.isEmpty()) {
        shown.resize(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            shown[i] = static_cast<int>(i);
    } else if (narrowing) {
        for (int i : shown_)
            if (rows_[static_cast<size_t>(i)].key.contains(f))
                shown.push_back(i);
    } else {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].key.contains(f))
                shown.push_back(static_cast<int>(i));
    }
    shown_ = std::move(shown);
    filter_ = f;
    endResetModel();
}

int DrugList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int DrugList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DrugList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Drug& d = drug(index.row());
    const Column c = columns_[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole) {
        const bool number = c == Column::CFL || c == Column::CFHSL || c == Column::CFHDJ;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (c) {
    case Column::DM:
        return d.dm;
    case Column::PYM:
        return d.pym;
    case Column::YPMC:
        return d.ypmc;
    case Column::YPBM:
        return d.ypbm;
    case Column::CFL:
        return QString::number(d.cfl, 'g', 15);
    case Column::CFHSL:
        return QString::number(d.cfhsl, 'g', 15);
    case Column::CFHDJ:
        return money::fixed(d.cfhdj, 4);
    case Column::GG:
        return d.gg;
    case Column::JLDW:
        return d.jldw;
    case Column::LSDW:
        return d.lsdw;
    case Column::YPFL:
        return d.ypfl;
    }
    return {};
}

QVariant DrugList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(columns_.size())) {
        const Column c = columns_[static_cast<size_t>(section)];
        return c == Column::CFHDJ ? priceTitle_ : columnTitle(c);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

std::optional<Drug> currentDrug(Connection& c, bool stockManaged, const DrugDescription& want)
{
    // The name narrows by its index (the column ignores letter case); the
    // other describing values are compared here, batches with most on hand first.
    const QString sql = stockManaged
        ? QStringLiteral("SELECT %1, CFHSL FROM MZ_YF WHERE YPMC = ? AND CFHSL > 0 ORDER BY CFHSL DESC, RID")
        : QStringLiteral("SELECT %1, 0 FROM MZ_YD WHERE YPMC = ? ORDER BY BH");
    QSqlQuery q = c.exec(sql.arg(kDrugColumns), {want.name.trimmed()});
    while (q.next()) {
        Drug d = readDrug(q);
        if (sameText(d.gg, want.gg) && sameText(d.grdw, want.grdw) && sameText(d.lsdw, want.lsdw) && d.cfl == want.cfl)
            return d;
    }
    return std::nullopt;
}

} // namespace zorvel
