#include "DrugList.h"

#include "db/Connection.h"
#include "ui/Money.h"

#include <QSqlQuery>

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

// The table's change count; none when the database has no counts.
std::optional<qint64> changeCount(Connection& c, const QString& table)
{
    try {
        const QVariant v = c.scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = ?"), {table});
        if (!v.isNull())
            return v.toLongLong();
    } catch (const DbError&) {
        // Made before the counts existed: read every time.
    }
    return std::nullopt;
}

} // namespace

bool DrugList::load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly)
{
    // The count is read before the rows: a change committed in between is
    // read again next time rather than missed.
    const std::optional<qint64> count =
        changeCount(c, stockManaged ? QStringLiteral("MZ_YF") : QStringLiteral("MZ_YD"));
    if (count && kept_ && kept_->connection == &c && kept_->stockManaged == stockManaged && kept_->choice == choice
        && kept_->inStockOnly == inStockOnly && kept_->count == *count) {
        setFilter(QString());
        return false;
    }
    kept_.reset();
    QString where;
    QVariantList binds;
    switch (choice) {
    case Choice::All:
        where = QStringLiteral("YPFL IN (?, ?)");
        binds = {QStringLiteral("西药"), QStringLiteral("中成药")};
        break;
    case Choice::Western:
        where = QStringLiteral("YPFL = ?");
        binds = {QStringLiteral("西药")};
        break;
    case Choice::Patent:
        where = QStringLiteral("YPFL = ?");
        binds = {QStringLiteral("中成药")};
        break;
    case Choice::Herbal:
        where = QStringLiteral("YPFL = ?");
        binds = {QStringLiteral("中草药")};
        break;
    }
    if (stockManaged && inStockOnly)
        where += QStringLiteral(" AND CFHSL > 0");
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY DM")
                            .arg(kDrugColumns, stockManaged ? QStringLiteral("CFHSL") : QStringLiteral("0"),
                                 stockManaged ? QStringLiteral("MZ_YF") : QStringLiteral("MZ_YD"), where);
    QSqlQuery q = c.exec(sql, binds);
    std::vector<Drug> drugs;
    while (q.next())
        drugs.push_back(readDrug(q));
    setDrugs(std::move(drugs));
    ++reads_;
    if (count)
        kept_ = Kept{&c, stockManaged, choice, inStockOnly, *count};
    return true;
}

void DrugList::setDrugs(std::vector<Drug> drugs)
{
    kept_.reset();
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
