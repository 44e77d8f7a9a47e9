/*
 * Turns charge items picked from a list into order lines held in memory and prepares them for a
 * save. Items are loaded into items_ and searched through filter_; addItem copies one into a row
 * of buffer_ by way of ItemLineModel, which recomputes SUMJE whenever DJ or SL is set. Grid edits
 * and setValue share one number check for prices and quantities, while addItem writes its values
 * directly. linesForSave builds copies with the caller's common values and marks the incomplete
 * ones, leaving buffer_ as it was. loadItems has to run before addItem can find an item.
 */
#include "ItemLines.h"

#include "DiscardMarker.h"
#include "db/Connection.h"
#include "db/Money.h"
#include "db/RowBuffer.h"

#include <QLocale>
#include <QSqlQuery>
#include <cmath>
#include <optional>

namespace zorvel {

namespace {

const QString kItem = QStringLiteral("SFXM");
const QString kPrice = QStringLiteral("DJ");
const QString kQuantity = QStringLiteral("SL");
const QString kAmount = QStringLiteral("SUMJE");

// The order matters: kSearchColumns picks positions 0, 1, 2 and 4, that is 收费代码, 拼音码, 自定义码 and
// 收费项目. A column inserted among them would move the search to other fields.
QList<ColumnSpec> itemColumns()
{
    using K = ColumnSpec::Kind;
    return {{"收费代码", "收费代码"}, {"拼音码", "拼音码"},     {"自定义码", "自定义码"},
            {"项目大类", "项目大类"}, {"收费项目", "收费项目"}, {"单位", "单位"},
            {"单价", "单价", K::Money}, {"医保类型", "医保类型"}, {"合疗类型", "合疗类型"},
            {"说明1", "说明1"}};
}
// Columns of itemColumns() the search looks in.
const QList<int> kSearchColumns{0, 1, 2, 4};

// Null and non-numeric values count as 0, so a line without a price or quantity gets the amount 0
// and then fails isComplete.
double number(const QVariant& v)
{
    return v.toDouble();
}

// A number typed into an amount cell; nothing for letters, signs and the like.
std::optional<double> amountOf(const QVariant& v)
{
    const bool isNumber =
        v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    const QString text = isNumber ? QString() : v.toString().trimmed();
    bool ok = isNumber;
    // Text is read in the C locale, so "2.5" does not depend on the workstation's settings. An
    // emptied cell counts as 0 rather than being refused.
    const double d = isNumber ? v.toDouble() : QLocale::c().toDouble(text.isEmpty() ? QStringLiteral("0") : text, &ok);
    // "nan" and "inf" can parse as numbers, hence the isfinite test beside the sign checks.
    if (!ok || !std::isfinite(d) || d < 0 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return d;
}

} // namespace

// The lines grid's model: amounts are numbers, and changing a price or a
// quantity recomputes the line's amount.
class ItemLineModel : public RowBufferModel {
public:
    ItemLineModel(RowBuffer& buffer, const QList<ColumnSpec>& columns)
        : RowBufferModel(buffer, columns)
    {
        for (const ColumnSpec& col : columns)
            fields_ << col.field;
    }

    // Price and quantity leave the base class's path here so that they are checked and SUMJE
    // follows; other editable fields take the normal one. A false return leaves the line
    // unchanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        const QString& field = fields_[index.column()];
        if (field == kPrice || field == kQuantity)
            return setAmount(index.row(), field, value);
        return RowBufferModel::setData(index, value, role);
    }

    bool setAmount(int row, const QString& field, const QVariant& value)
    {
        const auto amount = amountOf(value);
        if (amount)
            setField(row, field, *amount);
        return amount.has_value();
    }

    // Sets a value and tells the views; a price or quantity recomputes the amount.
    void setField(int row, const QString& field, const QVariant& v)
    {
        // Writes go straight to the buffer, so setting SUMJE does not come back through this
        // method. No check happens here: user input has to pass setAmount first.
        buffer().setValue(row, field, v);
        if (field == kPrice || field == kQuantity)
            buffer().setValue(row, kAmount, number(buffer().value(row, kPrice)) * number(buffer().value(row, kQuantity)));
        // The whole row is announced, because SUMJE may have changed in another column than the
        // one written.
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

private:
    // Field name by grid column, in the order of the constructor's columns.
    QStringList fields_;
};

const QStringList& ItemLines::fields()
{
    static const QStringList f{
        "MZID",     "MZCFH",     "GHYYDate",    "MZNAME",     "MZSEX",      "MZAGEONE",   "MZAGETWO",
        "MZADDRESS", "MZTEL",    "SFZH",        "MZWEIGHT",   "MZDIAGNOSIS", "FYLX",      "SFXM",
        "JZKS",     "ZXKS",      "DJ",          "SL",         "SUMJE",      "MainDoctor", "CreateDate",
        "SFDate",   "TFDate",    "FYDate",      "TYDate",     "FYOperator", "TYOperator", "TFOperator"};
    return f;
}

ItemLines::ItemLines(Connection& c, QList<ColumnSpec> gridColumns)
    : c_(c)
    , items_(std::make_unique<RowsModel>(itemColumns()))
    , filter_(std::make_unique<ContainsFilter>(kSearchColumns))
    , buffer_(std::make_unique<RowBuffer>(QStringLiteral("MZ_MXZ"), fields(), QStringLiteral("XH")))
{
    // The model keeps working on *buffer_, so the buffer must exist first. The member order in the
    // class also destroys the model before the buffer, and the filter before its source.
    lines_ = std::make_unique<ItemLineModel>(*buffer_, gridColumns);
    filter_->setSourceModel(items_.get());
}

// Defined here because RowBuffer and ItemLineModel are only declared in the header, and unique_ptr
// needs the complete types to delete them.
ItemLines::~ItemLines() = default;

void ItemLines::loadItems()
{
    items_->load(c_, QStringLiteral("SELECT 收费代码, 拼音码, 自定义码, 项目大类, 收费项目, 单位, 单价, 医保类型, "
                                    "合疗类型, 说明1 FROM MZ_SFXM WHERE 使用标志 = 1 ORDER BY 收费代码"));
}

RowsModel& ItemLines::items()
{
    return *items_;
}

ContainsFilter& ItemLines::itemFilter()
{
    return *filter_;
}

QStringList ItemLines::executionDepartments() const
{
    QSqlQuery q = c_.exec(QStringLiteral("SELECT ZXKS FROM MZ_ZXKS ORDER BY DM"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QAbstractTableModel& ItemLines::lines()
{
    return *lines_;
}

int ItemLines::lineCount() const
{
    return buffer_->rowCount();
}

QVariant ItemLines::value(int line, const QString& field) const
{
    return buffer_->value(line, field);
}

bool ItemLines::setValue(int line, const QString& field, const QVariant& v)
{
    // Only price and quantity can be refused; any other field is written as given and reports
    // true.
    if (field == kPrice || field == kQuantity)
        return lines_->setAmount(line, field, v);
    lines_->setField(line, field, v);
    return true;
}

bool ItemLines::isBlank(int line) const
{
    return buffer_->value(line, kItem).toString().trimmed().isEmpty();
}

bool ItemLines::hasLines() const
{
    for (int i = 0; i < lineCount(); ++i)
        if (!isBlank(i))
            return true;
    return false;
}

int ItemLines::addItem(int itemRow, int currentLine, const QVariantMap& extra)
{
    if (itemRow < 0 || itemRow >= items_->rowCount())
        return -1;
    int line = -1;
    if (currentLine >= 0 && currentLine < lineCount() && isBlank(currentLine))
        line = currentLine;
    else if (lineCount() > 0 && isBlank(lineCount() - 1))
        line = lineCount() - 1;
    else
        line = lines_->appendRow();
    // A blank line may still hold a quantity, so SUMJE is settled only by the second write: with
    // 单价 12.5 and no SL, setting DJ gives 0, then SL 1 gives 12.5.
    const double price = number(items_->value(itemRow, QStringLiteral("单价")));
    lines_->setField(line, kItem, items_->value(itemRow, QStringLiteral("收费项目")).toString().trimmed());
    lines_->setField(line, QStringLiteral("FYLX"), items_->value(itemRow, QStringLiteral("项目大类")).toString().trimmed());
    lines_->setField(line, kPrice, price);
    lines_->setField(line, kQuantity, 1.0);
    // The extra values come last and so override those of the item; a DJ or SL among them
    // recomputes SUMJE again.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        lines_->setField(line, it.key(), it.value());
    // Filling a blank line in the middle may leave a blank one at the end already; then no second
    // one is added.
    if (!isBlank(lineCount() - 1))
        lines_->appendRow();
    return line;
}

void ItemLines::removeLine(int line)
{
    lines_->removeRow(line);
}

void ItemLines::clear()
{
    while (lineCount() > 0)
        lines_->removeRow(lineCount() - 1);
}

double ItemLines::total() const
{
    qint64 sum = 0; // each line is a charge row of its own: to the cent first
    // Two lines of 1.004 give 100 + 100 cents, 2.00, where rounding the raw sum 2.008 would give
    // 2.01.
    for (int i = 0; i < lineCount(); ++i)
        sum += money::cents(number(buffer_->value(i, kAmount)));
    return money::fromCents(sum);
}

QList<QVariantMap> ItemLines::linesForSave(const QVariantMap& common) const
{
    QList<QVariantMap> out;
    for (int i = 0; i < lineCount(); ++i) {
        if (isBlank(i))
            continue;
        QVariantMap line;
        for (const QString& f : fields())
            line[f] = buffer_->value(i, f);
        // Common values replace the line's own. SUMJE is computed after them, so a DJ or SL given
        // there counts too.
        for (auto it = common.begin(); it != common.end(); ++it)
            line[it.key()] = it.value();
        line[kAmount] = number(line[kPrice]) * number(line[kQuantity]);
        // An incomplete line stays in the result, marked, instead of being dropped: an item with
        // DJ 8 and SL 0 has SUMJE 0 and gets the marker. Whoever stores the list must deal with
        // marked lines, which isMarked recognises.
        if (!isComplete(line)) {
            line[QStringLiteral("ZXKS")] = QString::fromUtf8(kDiscardMarker);
            line[QStringLiteral("MZCFH")] = QStringLiteral(""); // empty text, not NULL
        }
        out << line;
    }
    return out;
}

bool ItemLines::isComplete(const QVariantMap& line)
{
    return number(line.value(kAmount)) != 0 && number(line.value(kPrice)) != 0 &&
           number(line.value(kQuantity)) != 0 && !line.value(kItem).toString().trimmed().isEmpty();
}

bool ItemLines::isMarked(const QVariantMap& line)
{
    return line.value(QStringLiteral("ZXKS")).toString() == QString::fromUtf8(kDiscardMarker);
}

} // namespace zorvel
