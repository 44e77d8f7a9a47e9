#include "DrugList.h"

#include "db/Connection.h"
#include "schema/Tables.h"
#include "ui/Money.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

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

struct Counts {
    std::optional<qint64> table;    // none when the database has no counts
    std::optional<qint64> quantity; // MZ_YF's quantity-only updates
};

// The table's change counts, read together so that they agree.
Counts changeCounts(Connection& c, const QString& table)
{
    Counts out;
    try {
        QSqlQuery q = c.exec(QStringLiteral("SELECT BM, BDCS FROM MZ_YPBD WHERE BM IN (?, ?)"),
                             {table, QString::fromLatin1(schema::kQuantityCount)});
        while (q.next()) {
            if (q.value(1).isNull())
                continue;
            if (q.value(0).toString().compare(table, Qt::CaseInsensitive) == 0)
                out.table = q.value(1).toLongLong();
            else
                out.quantity = q.value(1).toLongLong();
        }
    } catch (const DbError&) {
        // Made before the counts existed: read every time.
    }
    return out;
}

} // namespace

bool DrugList::load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly)
{
    // The counts are read before the rows: a change committed in between is
    // read again next time rather than missed.
    const Counts counts = changeCounts(c, stockManaged ? QStringLiteral("MZ_YF") : QStringLiteral("MZ_YD"));
    const bool sameList = kept_ && kept_->connection == &c && kept_->stockManaged == stockManaged
        && kept_->choice == choice && kept_->inStockOnly == inStockOnly;
    if (counts.table && sameList && kept_->count == *counts.table) {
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
    // Every change since the rows were read changed only quantities when
    // the two counts moved alike.
    if (stockManaged && counts.table && counts.quantity && sameList && kept_->quantityCount
        && *counts.table - kept_->count == *counts.quantity - *kept_->quantityCount
        && patchQuantities(c, where, binds)) {
        kept_->count = *counts.table;
        kept_->quantityCount = counts.quantity;
        ++reads_;
        return true;
    }
    kept_.reset();
    // Batches of one code in the order they were made, so that a list whose
    // quantities were put in place keeps the order a new read gives.
    const QString sql = stockManaged
        ? QStringLiteral("SELECT %1, CFHSL, RID FROM MZ_YF WHERE %2 ORDER BY DM, RID").arg(kDrugColumns, where)
        : QStringLiteral("SELECT %1, 0 FROM MZ_YD WHERE %2 ORDER BY DM").arg(kDrugColumns, where);
    QSqlQuery q = c.exec(sql, binds);
    std::vector<Drug> drugs;
    std::vector<qint64> rids;
    while (q.next()) {
        drugs.push_back(readDrug(q));
        if (stockManaged)
            rids.push_back(q.value(16).toLongLong());
    }
    setDrugs(std::move(drugs));
    rids_ = std::move(rids);
    ++reads_;
    if (counts.table)
        kept_ = Kept{&c, stockManaged, choice, inStockOnly, *counts.table, counts.quantity};
    return true;
}

bool DrugList::patchQuantities(Connection& c, const QString& where, const QVariantList& binds)
{
    QHash<qint64, int> at; // batch -> its row in drugs_
    at.reserve(static_cast<qsizetype>(rids_.size()));
    for (size_t i = 0; i < rids_.size(); ++i)
        at.insert(rids_[i], static_cast<int>(i));
    std::vector<double> quantity(drugs_.size());
    std::vector<char> listed(drugs_.size(), 0);
    QSqlQuery q = c.exec(QStringLiteral("SELECT RID, CFHSL FROM MZ_YF WHERE ") + where, binds);
    while (q.next()) {
        const auto it = at.constFind(q.value(0).toLongLong());
        if (it == at.cend())
            return false; // a batch come back into stock: its place needs a full read
        quantity[static_cast<size_t>(*it)] = q.value(1).toDouble();
        listed[static_cast<size_t>(*it)] = 1;
    }
    const bool removed = std::find(listed.begin(), listed.end(), 0) != listed.end();
    if (removed) {
        beginResetModel();
        size_t kept = 0;
        for (size_t i = 0; i < drugs_.size(); ++i) {
            if (!listed[i])
                continue;
            drugs_[kept] = std::move(drugs_[i]);
            drugs_[kept].cfhsl = quantity[i];
            keys_[kept] = std::move(keys_[i]);
            rids_[kept] = rids_[i];
            ++kept;
        }
        drugs_.resize(kept);
        keys_.resize(kept);
        rids_.resize(kept);
        filter_.clear();
        shown_.resize(kept);
        for (size_t i = 0; i < kept; ++i)
            shown_[i] = static_cast<int>(i);
        endResetModel();
        return true;
    }
    setFilter(QString());
    int first = -1, last = -1; // the shown rows whose quantity changed
    for (size_t i = 0; i < drugs_.size(); ++i) {
        if (drugs_[i].cfhsl == quantity[i])
            continue;
        drugs_[i].cfhsl = quantity[i];
        if (first < 0)
            first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    const auto column = std::find(columns_.begin(), columns_.end(), Column::CFHSL);
    if (first >= 0 && column != columns_.end()) {
        const int col = static_cast<int>(column - columns_.begin());
        emit dataChanged(index(first, col), index(last, col), {Qt::DisplayRole});
    }
    return true;
}

void DrugList::setDrugs(std::vector<Drug> drugs)
{
    kept_.reset();
    rids_.clear();
    beginResetModel();
    drugs_ = std::move(drugs);
    keys_.clear();
    keys_.reserve(drugs_.size());
    for (const Drug& d : drugs_)
        keys_.push_back(searchKey(d));
    filter_.clear();
    shown_.resize(drugs_.size());
    for (size_t i = 0; i < drugs_.size(); ++i)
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
        shown.resize(drugs_.size());
        for (size_t i = 0; i < drugs_.size(); ++i)
            shown[i] = static_cast<int>(i);
    } else if (narrowing) {
        for (int i : shown_)
            if (keys_[static_cast<size_t>(i)].contains(f))
                shown.push_back(i);
    } else {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].contains(f))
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
