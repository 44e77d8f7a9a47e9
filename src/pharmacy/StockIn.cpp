/*
 * Turns what is typed for a received drug into a pending receipt row and, on saving, into stock.
 * choose() copies a dictionary row into entry_ and chosen_, enter() checks one field at a time and
 * fills in the derived ones, and add() repeats the checks, merges chosen_ with entry_ into a row
 * and appends it. save() then receives each pending row into its batch. An empty chosen_ means
 * that no drug is picked: typing in the name field empties it, and add() sends the focus back to
 * the name until choose() has filled it again.
 */
#include "StockIn.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "stock/Prices.h"
#include "stock/Stock.h"
#include "ui/FormTools.h"
#include "ui/Money.h"

#include <QDate>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;
using F = StockIn::Field;

using stockcolumns::Purchase;

// choose() reads the row by these column names. YPFL has to be among them, since lotRequired()
// decides by it.
QList<ColumnSpec> dictionaryColumns()
{
    return QList<ColumnSpec>{{"DM", "代码"}, {"PYM", "拼音码"}, {"ZDYM", "自定义码"}} + stockcolumns::drug()
        + stockcolumns::prices(Purchase::Unit) + QList<ColumnSpec>{{"YPFL", "药品分类"}};
}

const ColumnSpec kNumberColumn{"RKDH", "入库单号"};

// What a receipt's row holds beside the drug and its prices.
QList<ColumnSpec> receivedColumns()
{
    return {{"RKSL", "入库数量", K::Number}, {"RKJE", "入库金额", K::Money}, {"YPFL", "药品分类"}};
}

QList<ColumnSpec> pendingColumns()
{
    return stockcolumns::documentRows(kNumberColumn, Purchase::Unit, receivedColumns());
}

// Differs from pendingColumns() in two ways: the prices are asked for with Purchase::Split instead
// of Purchase::Unit, and the operator and date of the receipt follow the received columns.
QList<ColumnSpec> queryColumns()
{
    return stockcolumns::documentRows(
        kNumberColumn, Purchase::Split,
        receivedColumns() << ColumnSpec{"RKOperator", "入库操作员"} << ColumnSpec{"RKDate", "入库日期", K::DateTime});
}

// choose() and add() between them fill every column listed here except RKDH, RKDate and
// RKOperator, which are also named singly above the list as the document's own. A column added to
// the list needs its value set there too.
StockDocumentKind receiptKind()
{
    return {documents::Kind::StockIn,
            stock::Kind::StockIn,
            QStringLiteral("MZ_YPRK"),
            QStringLiteral("RKDH"),
            QStringLiteral("RKDate"),
            QStringLiteral("RKOperator"),
            {"RKDH", "JHDW",    "DM",   "PYM", "ZDYM", "YPBM",  "YPMC", "JLDW",  "YPFL",       "GG",
             "GRDW", "LSDW",    "GRDJ", "GRDJCFH", "LSDJ", "CFL", "CFHDJ", "RKSL", "CFHSL", "RKJE",
             "RKDate", "RKOperator", "PH", "YXQ"},
            QStringLiteral("药品入库单")};
}

// Each number field's prompt, the value it returns to, and whether zero is
// allowed.
struct NumberRule {
    F field;
    const char* prompt;
    const char* reset; // nullptr: the field keeps what was typed
    bool zeroAllowed;
};
// add() runs the checks in this order, so the first failing field here is the one reported.
// Quantity has no reset: a mistyped one stays to be corrected. A purchase price of 0 passes, while
// a retail price of 0 is refused and set back to "0.00".
const NumberRule kNumberRules[] = {
    {F::PurchasePrice, "请输入购入价", "0.00", true},
    {F::RetailPrice, "请输入零售价", "0.00", false},
    {F::SplitRatio, "请输入拆分率", "1", false},
    {F::SplitRetailPrice, "请输入拆分后单价", "0.00", false},
    {F::Quantity, "请输入入库数量", nullptr, false},
};

} // namespace

QString StockIn::caption(Field f)
{
    // Indexed by the enum's value, so the order must follow StockInField: Lot is 14 and finds
    // "批号". The array's size is fixed by kFieldCount, so a caption left out would be a null entry
    // and not a compile error.
    static const char* const captions[kFieldCount] = {"药名",     "规格",       "入库单位", "零售单位",   "进货单位",
                                                      "购入价",   "零售价",     "拆分率",   "拆分后单价", "入库单号",
                                                      "入库数量", "拆分后数量", "零售价入库金额", "入库日期",
                                                      "批号",     "有效期"};
    return QString::fromUtf8(captions[static_cast<int>(f)]);
}

bool StockIn::editable(Field f)
{
    switch (f) {
    case F::Name:
    case F::Supplier:
    case F::PurchasePrice:
    case F::RetailPrice:
    case F::SplitRatio:
    case F::SplitRetailPrice:
    case F::Quantity:
    case F::Lot:
    case F::Expiry:
        return true;
    default:
        return false;
    }
}

bool StockIn::numeric(Field f)
{
    // What remains is the five fields of kNumberRules. A new editable field counts as numeric
    // unless it is excluded here.
    return editable(f) && f != F::Name && f != F::Supplier && f != F::Lot && f != F::Expiry;
}

QString StockIn::pastExpiryQuestion(const QString& expiry, const QString& today)
{
    return QStringLiteral("有效期【%1】不晚于今天（%2），这批药品已经过期或今天到期。\n\n确定按此有效期入库吗？")
        .arg(expiry, today);
}

bool StockIn::lotRequired() const
{
    // Just the one class is exempt; a drug with any other class, or with none, needs its lot.
    return chosen_.value(QStringLiteral("YPFL")).toString().trimmed() != QStringLiteral("中草药");
}

stock::Lot StockIn::enteredLot() const
{
    const QDate day = QDate::fromString(entry_[F::Expiry].trimmed(), QStringLiteral("yyyy-MM-dd"));
    // An expiry that is no valid day becomes empty here. add() calls this after checkLot() has
    // refused such a text, so there an empty day means that none was typed.
    return {entry_[F::Lot].trimmed(), day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString()};
}

std::optional<StockIn::Step> StockIn::checkLot(Field f)
{
    if (f == F::Lot) {
        const QString number = entry_[F::Lot].trimmed();
        if (number.isEmpty() && lotRequired())
            return Step{StockDocument::prompt(QStringLiteral("请输入批号")), F::Lot};
        if (const QString problem = stock::lotNumberProblem(number); !problem.isEmpty())
            return Step{problem, F::Lot};
        return std::nullopt;
    }
    const QString typed = entry_[F::Expiry].trimmed();
    if (typed.isEmpty())
        return lotRequired() ? std::optional<Step>(Step{StockDocument::prompt(QStringLiteral("请输入有效期")), F::Expiry})
                             : std::nullopt;
    const QDate day = QDate::fromString(typed, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return Step{form::badDateMessage(StockIn::caption(F::Expiry)), F::Expiry};
    // Today itself also asks: on 2025-06-10 an expiry of 2025-06-10 brings the question and
    // 2025-06-11 passes. Acceptance is remembered by the question's text, which holds the expiry,
    // so changing the date to another such day asks again.
    if (day <= QDate::currentDate())
        return ask(pastExpiryQuestion(typed, todayText()), F::Expiry);
    return std::nullopt;
}

QString StockIn::savedMessage()
{
    return StockDocument::prompt(QStringLiteral("入库记录保存成功"));
}

QString StockIn::reprintedMessage()
{
    return StockDocument::prompt(QStringLiteral("入库单重打成功"));
}

StockIn::StockIn(const LoginContext& ctx)
    : StockRules(ctx, receiptKind(), stockcolumns::stock(Purchase::Unit), pendingColumns(), queryColumns(),
                 {F::PurchasePrice, F::RetailPrice, F::SplitRetailPrice}, {F::Quantity, F::SplitQuantity})
    , dictionary_(dictionaryColumns())
{
}

void StockIn::open()
{
    // The dictionary is loaded first; if that throws, the stock list and the entry are still as
    // they were.
    dictionary_.load(*ctx_.connection, QStringLiteral("MZ_YD"), QStringLiteral("BH"));
    StockRules::open();
}

void StockIn::nameTyped(const QString& text)
{
    entry_[F::Name] = text;
    // Only the name and the choice are dropped. The other fields filled by choose() keep their
    // texts until another drug is chosen or the entry is reset.
    chosen_.clear();
    dictionary_.setFilter(text);
    stock_.setFilter(text);
}

StockIn::Step StockIn::choose(int row)
{
    if (auto refused = refuseChoice(dictionary_, row))
        return *refused;
    chosen_.clear();
    for (const char* field : {"DM", "PYM", "ZDYM", "YPBM", "YPMC", "JLDW", "YPFL"})
        chosen_[QString::fromLatin1(field)] = dictionary_.value(row, QString::fromLatin1(field)).toString().trimmed();
    auto text = [&](const char* field) { return dictionary_.value(row, QString::fromLatin1(field)).toString().trimmed(); };
    entry_[F::Name] = text("YPMC");
    entry_[F::Spec] = text("GG");
    entry_[F::PurchaseUnit] = text("GRDW");
    entry_[F::RetailUnit] = text("LSDW");
    entry_[F::PurchasePrice] = text("GRDJ");
    entry_[F::RetailPrice] = text("LSDJ");
    entry_[F::SplitRatio] = text("CFL");
    entry_[F::SplitRetailPrice] = text("CFHDJ");
    // setPrice() keeps the full value behind the shown text: a stored 0.416667 shows at most four
    // decimals, yet number() goes on returning 0.416667 until the text is edited. A null price
    // gets no such value.
    if (const QVariant cfhdj = dictionary_.value(row, QStringLiteral("CFHDJ")); !cfhdj.isNull())
        entry_.setPrice(F::SplitRetailPrice, cfhdj.toDouble());
    // The pending row takes the entry's prices; these only tell whether the
    // entry still holds the drug's own.
    for (const char* field : {"LSDJ", "CFL", "CFHDJ"})
        chosen_[QString::fromLatin1(field)] = dictionary_.value(row, QString::fromLatin1(field));
    return chosen(F::PurchasePrice);
}

bool StockIn::keepsChosenSplitPrice() const
{
    // A column that is null in the dictionary, or a field that holds no number, counts as changed,
    // so enter() then computes a price. The exact comparison works for CFHDJ because number()
    // returns the full value and not the rounded text.
    const auto same = [&](Field f, const char* column) {
        const QVariant own = chosen_.value(QString::fromLatin1(column));
        const std::optional<double> shown = entry_.number(f);
        return !own.isNull() && shown && *shown == own.toDouble();
    };
    return same(F::RetailPrice, "LSDJ") && same(F::SplitRatio, "CFL") && same(F::SplitRetailPrice, "CFHDJ");
}

// Empty when the field may stand. A refused number field with a reset value has its text replaced
// as a side effect, and a field without a rule passes.
std::optional<StockIn::Step> StockIn::check(Field f)
{
    if (f == F::Supplier)
        return refuseSupplier();
    if (f == F::Lot || f == F::Expiry)
        return checkLot(f);
    for (const NumberRule& rule : kNumberRules) {
        if (rule.field != f)
            continue;
        const std::optional<double> v = entry_.number(f);
        if (v && (*v > 0 || (rule.zeroAllowed && *v == 0)))
            return std::nullopt;
        if (rule.reset)
            entry_[f] = QString::fromLatin1(rule.reset);
        return Step{StockDocument::prompt(QString::fromUtf8(rule.prompt)), f};
    }
    return std::nullopt;
}

StockIn::Step StockIn::enter(Field f)
{
    if (auto refused = check(f))
        return *refused;
    auto number = [&](Field of) { return entry_.number(of).value_or(0); };
    switch (f) {
    case F::Supplier:
        return {{}, F::PurchasePrice};
    case F::PurchasePrice:
        return {{}, F::RetailPrice};
    case F::RetailPrice:
        return {{}, F::SplitRatio};
    case F::SplitRatio:
        // The chosen drug's own split retail price stands while its retail
        // price and split ratio do: it was proposed or set in the dictionary,
        // and its batch holds it.
        if (!keepsChosenSplitPrice())
            entry_.setPrice(F::SplitRetailPrice, prices::perSplitUnit(number(F::RetailPrice), number(F::SplitRatio)));
        return {{}, F::SplitRetailPrice};
    case F::SplitRetailPrice:
        return {{}, F::Quantity};
    case F::Quantity:
        // These two are for show; add() computes its own figures. A retail price of 12.5, a ratio
        // of 24 and a quantity of 10 give 125 and 240. They are refreshed by Enter in the quantity
        // field, not when a price changes later.
        entry_[F::Amount] = money::text(number(F::RetailPrice) * number(F::Quantity));
        entry_[F::SplitQuantity] = plainNumber(number(F::SplitRatio) * number(F::Quantity));
        return {{}, F::Lot};
    case F::Lot:
        return {{}, F::Expiry};
    default:
        return {};
    }
}

StockIn::Step StockIn::add()
{
    if (!document_.isOpen() || entry_[F::Name].trimmed().isEmpty())
        return {};
    if (chosen_.isEmpty())
        return {{}, F::Name};
    // Everything is checked again, because a field can be changed without Enter being pressed in
    // it. An expiry question accepted by the user passes on the second run.
    for (const NumberRule& rule : kNumberRules)
        if (auto refused = check(rule.field))
            return *refused;
    for (Field f : {F::Lot, F::Expiry})
        if (auto refused = check(f))
            return *refused;
    const stock::Lot lot = enteredLot();
    if (auto duplicate = refuseDuplicate(lot))
        return *duplicate;
    // All five fields have passed their checks above, so each optional holds a number.
    const double grdj = *entry_.number(F::PurchasePrice);
    const double lsdj = *entry_.number(F::RetailPrice);
    const double cfl = *entry_.number(F::SplitRatio);
    const double cfhdj = *entry_.number(F::SplitRetailPrice);
    const double rksl = *entry_.number(F::Quantity);
    // chosen_ brings the codes, the name and the class; its LSDJ, CFL and CFHDJ are overwritten
    // below with the entry's values.
    QVariantMap row = chosen_;
    row[QStringLiteral("JHDW")] = entry_[F::Supplier].trimmed();
    row[QStringLiteral("GG")] = entry_[F::Spec].trimmed();
    row[QStringLiteral("GRDW")] = entry_[F::PurchaseUnit].trimmed();
    row[QStringLiteral("LSDW")] = entry_[F::RetailUnit].trimmed();
    row[QStringLiteral("GRDJ")] = grdj;
    row[QStringLiteral("GRDJCFH")] = prices::perSplitUnit(grdj, cfl);
    row[QStringLiteral("LSDJ")] = lsdj;
    row[QStringLiteral("CFL")] = cfl;
    row[QStringLiteral("CFHDJ")] = cfhdj;
    row[QStringLiteral("RKSL")] = rksl;
    // The quantity in split units is what save() adds to stock: ratio 24 times 10 received gives
    // 240. RKJE is valued at the retail price, not the purchase price.
    row[QStringLiteral("CFHSL")] = cfl * rksl;
    row[QStringLiteral("RKJE")] = lsdj * rksl;
    row[QStringLiteral("PH")] = stock::numberValue(lot);
    row[QStringLiteral("YXQ")] = stock::expiryValue(lot);
    return append(row);
}

StockIn::SaveResult StockIn::save()
{
    return saveDocument(
        [](Connection& c, const QVariantMap& row, const stock::Movement& why) {
            stock::receive(c, stock::matchOf(row, {QStringLiteral("YPFL")}), row,
                           row.value(QStringLiteral("CFHSL")).toDouble(), why);
            // The empty result means not refused: a receipt adds to stock, so this step has no
            // shortage to report.
            return std::optional<StockDocument::Refusal>();
        },
        savedMessage());
}

} // namespace zorvel
