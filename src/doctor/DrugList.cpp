#include "DrugList.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "stock/DrugChanges.h"
#include "stock/Lots.h"
#include "ui/Look.h"
#include "ui/Money.h"

#include <QDate>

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

// The describing columns a Drug is read from, then its quantity on hand.
const QString kDrugColumns =
    QStringLiteral("DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, LSDW, YPFL, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ");

// A Drug from the values of a row laid out as kDrugColumns, then its
// quantity on hand: value(i) is the i-th.
template <typename Value>
Drug drugOf(const Value& value)
{
    Drug d;
    // The order must match the first ten names of kDrugColumns: position 0 is DM, 3 is YPMC and 9
    // is YPFL. A column added to one list has to be added to the other.
    QString* texts[] = {&d.dm, &d.pym, &d.zdym, &d.ypmc, &d.ypbm, &d.gg, &d.jldw, &d.grdw, &d.lsdw, &d.ypfl};
    for (int i = 0; i < 10; ++i)
        *texts[i] = value(i).toString().trimmed();
    double* numbers[] = {&d.grdj, &d.grdjcfh, &d.lsdj, &d.cfl, &d.cfhdj, &d.cfhsl};
    for (int i = 0; i < 6; ++i)
        *numbers[i] = value(10 + i).toDouble();
    return d;
}

bool sameText(const QString& a, const QString& b)
{
    // Blanks at the ends and letter case do not count as a difference.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Where a shown column's value stands in a row: the describing columns,
// then the quantity on hand, then the row's key.
int valueAt(DrugList::Column c)
{
    // These are positions in kDrugColumns, not in the shown table. Positions 2, 7 and 10 to 12 are
    // carried in each row for drug() but have no shown column.
    switch (c) {
    case DrugList::Column::DM:
        return 0;
    case DrugList::Column::PYM:
        return 1;
    case DrugList::Column::YPMC:
        return 3;
    case DrugList::Column::YPBM:
        return 4;
    case DrugList::Column::GG:
        return 5;
    case DrugList::Column::JLDW:
        return 6;
    case DrugList::Column::LSDW:
        return 8;
    case DrugList::Column::YPFL:
        return 9;
    case DrugList::Column::CFL:
        return 13;
    case DrugList::Column::CFHDJ:
        return 14;
    case DrugList::Column::CFHSL:
        return 15;
    }
    return 0;
}

// The expiry of a stock row follows its key.
constexpr int kExpiryAt = 17;

const QStringList& rowFields()
{
    static const QStringList fields = kDrugColumns.split(QStringLiteral(", ")) << QStringLiteral("CFHSL")
                                                                              << QStringLiteral("ID")
                                                                              << QStringLiteral("YXQ");
    return fields;
}

// A row's drug: its name and strength (规格).
QString drugGroup(const ColumnRows& rows, qsizetype row)
{
    return rows.value(row, 3).toString().trimmed().toLower() + QChar(0x1F)
        + rows.value(row, 5).toString().trimmed().toLower();
}

bool numeric(DrugList::Column c)
{
    return c == DrugList::Column::CFL || c == DrugList::Column::CFHSL || c == DrugList::Column::CFHDJ;
}

// The shown columns for the rows' model, then the searched ones.
QList<ColumnSpec> columnSpecs(const std::vector<DrugList::Column>& columns)
{
    // Each field name is taken from rowFields() by position, so the model's columns and the row
    // layout cannot drift apart.
    QList<ColumnSpec> out;
    for (const DrugList::Column c : columns)
        out << ColumnSpec{rowFields().at(valueAt(c)), columnTitle(c),
                          numeric(c) ? ColumnSpec::Kind::Number : ColumnSpec::Kind::Text};
    return withDrugLookup(out);
}

} // namespace

DrugList::DrugList(std::vector<Column> columns, QObject* parent)
    : ContainsFilter(drugLookupColumns(columnSpecs(columns)), parent)
    , columns_(std::move(columns))
    , rows_(columnSpecs(columns_))
{
    setSourceModel(&rows_);
    const auto forget = [this] { lastingKnown_ = false; };
    connect(&rows_, &QAbstractItemModel::modelReset, this, forget);
    connect(&rows_, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&rows_, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(&rows_, &QAbstractItemModel::dataChanged, this, forget);
}

DrugList::~DrugList()
{
    // rows_ is a member and is destroyed before the base class, which must not be left holding a
    // pointer to it.
    setSourceModel(nullptr);
}

bool DrugList::load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly)
{
    setFilter(QString());
    DrugRowsQuery q;
    q.table = stockManaged ? QStringLiteral("MZ_YF") : QStringLiteral("MZ_YD");
    q.key = drugchanges::keyColumn(q.table);
    q.columns = kDrugColumns + (stockManaged ? QStringLiteral(", CFHSL, ") : QStringLiteral(", 0 AS CFHSL, ")) + q.key
        + (stockManaged ? QStringLiteral(", YXQ") : QStringLiteral(", NULL AS YXQ"));
    // The server compares the kind as plain text: its kinds have no letter
    // case, and the case-blind comparison was most of the scan's time.
    const QString kind = c.isServer() ? QStringLiteral("CAST(YPFL AS text)") : QStringLiteral("YPFL");
    switch (choice) {
    case Choice::All:
        q.where = kind + QStringLiteral(" IN (?, ?)");
        q.binds = {QStringLiteral("西药"), QStringLiteral("中成药")};
        break;
    case Choice::Western:
        q.where = kind + QStringLiteral(" = ?");
        q.binds = {QStringLiteral("西药")};
        break;
    case Choice::Patent:
        q.where = kind + QStringLiteral(" = ?");
        q.binds = {QStringLiteral("中成药")};
        break;
    case Choice::Herbal:
        q.where = kind + QStringLiteral(" = ?");
        q.binds = {QStringLiteral("中草药")};
        break;
    }
    if (stockManaged && inStockOnly) {
        const SqlCond usable = stock::usableOn(c.dialect(), QStringLiteral("YXQ"), todayText());
        q.where += QStringLiteral(" AND CFHSL > 0 AND ") + usable.sql;
        q.binds += usable.binds;
    }
    given_ = false;
    const bool read = paged_.load(c, q);
    if (read)
        ++reads_;
    return read;
}

void DrugList::invalidate()
{
    paged_.forget();
}

bool DrugList::readMore()
{
    // Fetches one further portion and tells whether more remain, so a caller can repeat the call
    // until it returns false.
    rows_.fetchMore({});
    return rows_.canFetchMore({});
}

void DrugList::readAll()
{
    rows_.fetchAll();
}

void DrugList::setDrugs(std::vector<Drug> drugs)
{
    paged_.forget();
    QList<QVariantList> rows;
    rows.reserve(static_cast<qsizetype>(drugs.size()));
    for (const Drug& d : drugs)
        rows << QVariantList{d.dm,   d.pym,  d.zdym, d.ypmc,    d.ypbm, d.gg,  d.jldw,  d.grdw, d.lsdw,
                             d.ypfl, d.grdj, d.grdjcfh, d.lsdj, d.cfl,  d.cfhdj, d.cfhsl, rows.size(),
                             d.yxq.isEmpty() ? QVariant() : QVariant(d.yxq + QStringLiteral(" 00:00:00"))};
    setFilter(QString());
    given_ = true;
    rows_.setRows(rowFields(), std::move(rows));
    prepare(rows_.rowCount());
}

void DrugList::setFilter(const QString& text)
{
    // A text that differs from the current filter only by blanks around it is not set again, which
    // spares a new filter run.
    if (text.trimmed() != this->text())
        setText(text);
}

Drug DrugList::drug(int row) const
{
    const int at = mapToSource(index(row, 0)).row();
    Drug d = drugOf([&](int i) { return rows_.allRows().value(at, i); });
    d.yxq = stock::expiryDay(rows_.allRows().value(at, kExpiryAt));
    if (expired(at))
        d.cfhsl = 0;
    return d;
}

bool DrugList::expired(int sourceRow) const
{
    const QString day = stock::expiryDay(rows_.allRows().value(sourceRow, kExpiryAt));
    return !day.isEmpty() && day < todayText();
}

bool DrugList::nearExpiry(int sourceRow) const
{
    const QString today = todayText();
    const QString last = QDate::currentDate().addDays(kNearExpiryDays).toString(QStringLiteral("yyyy-MM-dd"));
    if (!lastingKnown_ || today != today_) {
        // Per drug whose lot in stock expires within the warning: whether
        // another of its lots in stock lasts beyond it (or never expires).
        // Most lists hold no such lot and are looked through once.
        lasting_.clear();
        const ColumnRows& all = rows_.allRows();
        auto inStock = [&](qsizetype r, const QString& day) {
            return all.value(r, 15).toDouble() > 0 && (day.isEmpty() || day >= today);
        };
        for (qsizetype r = 0; r < all.size(); ++r) {
            const QVariant yxq = all.value(r, kExpiryAt);
            if (yxq.isNull())
                continue;
            const QString day = stock::expiryDay(yxq);
            if (day <= last && inStock(r, day))
                lasting_.insert(drugGroup(all, r), false);
        }
        if (!lasting_.isEmpty())
            for (qsizetype r = 0; r < all.size(); ++r) {
                const QString day = stock::expiryDay(all.value(r, kExpiryAt));
                if ((day.isEmpty() || day > last) && inStock(r, day)) {
                    const auto found = lasting_.find(drugGroup(all, r));
                    if (found != lasting_.end())
                        *found = true;
                }
            }
        lastingKnown_ = true;
        today_ = today;
    }
    const ColumnRows& all = rows_.allRows();
    const QString day = stock::expiryDay(all.value(sourceRow, kExpiryAt));
    return !day.isEmpty() && day >= today && day <= last && all.value(sourceRow, 15).toDouble() > 0
        && !lasting_.value(drugGroup(all, sourceRow), false);
}

QVariant DrugList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const Column c = columns_[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (numeric(c) ? Qt::AlignRight : Qt::AlignLeft));
    const int at = mapToSource(index).row();
    if (role == Qt::BackgroundRole)
        return nearExpiry(at) ? QVariant(look::kYellow) : QVariant();
    if (role == Qt::ToolTipRole) {
        const QString day = stock::expiryDay(rows_.allRows().value(at, kExpiryAt));
        if (expired(at))
            return QStringLiteral("此批药品已于 %1 过期，不能收费").arg(day);
        if (nearExpiry(at))
            return QStringLiteral("此药品的库存都将在%1天内过期（此批有效期至 %2）").arg(kNearExpiryDays).arg(day);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    const QVariant v = rows_.allRows().value(at, valueAt(c));
    switch (c) {
    case Column::CFHSL:
        // An expired lot holds nothing the till may take.
        return QString::number(expired(at) ? 0.0 : v.toDouble(), 'g', 15);
    case Column::CFL:
        return QString::number(v.toDouble(), 'g', 15);
    case Column::CFHDJ:
        return money::fixed(v.toDouble(), 4);
    default:
        return v.toString().trimmed();
    }
}

QVariant DrugList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < static_cast<int>(columns_.size())) {
        const Column c = columns_[static_cast<size_t>(section)];
        // The price column takes its heading from priceTitle_, so it can change while the list
        // exists; the other headings are fixed.
        return c == Column::CFHDJ ? priceTitle_ : columnTitle(c);
    }
    return ContainsFilter::headerData(section, orientation, role);
}

bool DrugList::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const
{
    // The searched columns that are not shown follow the shown ones.
    return sourceColumn < static_cast<int>(columns_.size());
}

std::optional<Drug> currentDrug(Connection& c, bool stockManaged, const DrugDescription& want)
{
    // The name narrows by its index (the column ignores letter case); the
    // other describing values are compared here, batches with most on hand first.
    const QString sql = stockManaged
        ? QStringLiteral("SELECT %1, CFHSL FROM MZ_YF WHERE YPMC = ? AND CFHSL > 0 AND %2 ORDER BY CFHSL DESC, RID")
        : QStringLiteral("SELECT %1, 0 FROM MZ_YD WHERE YPMC = ? ORDER BY BH");
    // A lot expired today is in stock no more.
    const SqlCond usable = stock::usableOn(c.dialect(), QStringLiteral("YXQ"), todayText());
    QSqlQuery q = stockManaged ? c.exec(sql.arg(kDrugColumns, usable.sql), QVariantList{want.name.trimmed()} + usable.binds)
                               : c.exec(sql.arg(kDrugColumns), {want.name.trimmed()});
    while (q.next()) {
        Drug d = drugOf([&](int i) { return q.value(i); });
        if (sameText(d.gg, want.gg) && sameText(d.grdw, want.grdw) && sameText(d.lsdw, want.lsdw) && d.cfl == want.cfl)
            return d;
    }
    return std::nullopt;
}

} // namespace zorvel
