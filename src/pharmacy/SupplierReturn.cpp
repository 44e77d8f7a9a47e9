/*
 * Holds the rules for returning batches from stock to a supplier, without any widgets. choose()
 * copies a stock row into chosen_ and shows it in the entry, checkQuantity() works out the amount,
 * add() turns both into a pending row, and save() takes each row's quantity out of stock. The
 * quantity is checked twice, against the stock as it was when chosen and against the stock at
 * saving, because others may have drawn on the batch in between. Typing in the name field drops
 * the chosen batch, so a batch has to be chosen again before a row can be added.
 */
#include "SupplierReturn.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;
using F = SupplierReturn::Field;

using stockcolumns::Purchase;

// The pending return and the return query show the same columns.
QList<ColumnSpec> returnColumns()
{
    return stockcolumns::documentRows({"THDH", "退货单号"}, Purchase::Split,
                                      {{"CFHSL", "退回拆分后数量", K::Number},
                                       {"THJE", "退货金额", K::Money},
                                       {"YPFL", "药品分类"},
                                       {"THDW", "进货单位"}});
}

QList<ColumnSpec> queryColumns()
{
    // The query adds who made the return and when, which the pending rows do not show.
    return returnColumns() << ColumnSpec{"THOperator", "退货操作员"} << ColumnSpec{"THDate", "退货日期", K::DateTime};
}

StockDocumentKind returnKind()
{
    // The fields are filled by position, so the order here has to follow StockDocumentKind's
    // declaration.
    return {documents::Kind::SupplierReturn,
            stock::Kind::SupplierReturn,
            QStringLiteral("MZ_YPTH"),
            QStringLiteral("THDH"),
            QStringLiteral("THDate"),
            QStringLiteral("THOperator"),
            {"THDH", "THDW", "DM",    "PYM",  "ZDYM",  "YPMC",  "YPBM", "JLDW",   "GRDJ",      "YPFL",
             "GG",   "GRDW", "LSDW", "GRDJCFH", "LSDJ", "CFL",  "CFHDJ", "CFHSL", "THJE", "THDate", "THOperator",
             "PH",   "YXQ"},
            QStringLiteral("药品退货单")};
}

// The stock row's columns a pending row takes over as they are.
const char* const kFromStock[] = {"DM",   "PYM",     "ZDYM", "YPMC", "YPBM",  "JLDW", "GRDJ", "YPFL",
                                   "GG",   "GRDW",    "LSDW", "GRDJCFH", "LSDJ", "CFL", "CFHDJ", "CFHSL", "PH"};

} // namespace

QString SupplierReturn::caption(Field f)
{
    // Indexed by the field's value, so the captions must stay in the order of Field.
    static const char* const captions[kFieldCount] = {
        "药名",   "规格",           "入库单位", "零售单位",         "进货单位",   "拆分后购入单价", "零售单价",
        "拆分率", "拆分后单价",     "退货日期", "退回拆分后数量", "退货金额", "现库存拆分后数量", "退货单号",
        "批号",   "有效期"};
    return QString::fromUtf8(captions[static_cast<int>(f)]);
}

bool SupplierReturn::editable(Field f)
{
    // The rest of the entry comes from the chosen batch or is worked out, so the window makes
    // those boxes read-only.
    return f == F::Name || f == F::Supplier || f == F::Quantity;
}

bool SupplierReturn::numeric(Field f)
{
    return f == F::Quantity;
}

bool SupplierReturn::stopsEnter(Field f)
{
    // This box is read-only, yet Enter passes through it on the way from supplier to quantity;
    // without this the window would give it no Enter handler and the path would end there.
    return f == F::SplitPurchasePrice;
}

QString SupplierReturn::savedMessage()
{
    return StockDocument::prompt(QStringLiteral("退货操作保存成功"));
}

QString SupplierReturn::reprintedMessage()
{
    return StockDocument::prompt(QStringLiteral("药品退货单重打成功"));
}

QString SupplierReturn::tooManyMessage()
{
    return QStringLiteral("退回时的数量不能大于现在的库存数量\n");
}

QString SupplierReturn::batchMissingMessage()
{
    return QStringLiteral("退货失败01");
}

QString SupplierReturn::shortMessage(const QString& name, const QString& spec, double onHand, double wanted)
{
    // One arg() call fills all four places in a single pass, so a name or strength that itself
    // holds something like %3 is not filled in by mistake.
    return QStringLiteral("药品【%1】（规格：%2）现在的库存拆分后数量只有 %3，不能退回 %4。\n本次退货没有保存。")
        .arg(name.trimmed(), spec.trimmed(), plainNumber(onHand), plainNumber(wanted));
}

SupplierReturn::SupplierReturn(const LoginContext& ctx)
    : StockRules(ctx, returnKind(), stockcolumns::stock(Purchase::Both), returnColumns(), queryColumns(),
                 {F::SplitPurchasePrice, F::RetailPrice, F::SplitRetailPrice}, {F::Quantity})
{
    stock_.putExpiredFirst();
}

void SupplierReturn::nameTyped(const QString& text)
{
    entry_[F::Name] = text.trimmed().isEmpty() ? QString() : text;
    // chosen_ would otherwise still hold the earlier batch under a newly typed name, and add()
    // would return that one.
    chosen_.clear();
    stock_.setFilter(text);
}

SupplierReturn::Step SupplierReturn::choose(int row)
{
    if (auto refused = refuseChoice(stock_, row))
        return *refused;
    chosen_.clear();
    for (const char* field : kFromStock) {
        const QVariant v = stock_.value(row, QString::fromLatin1(field));
        // Text loses its surrounding blanks, while numbers keep their type and full precision for
        // the later calculation.
        chosen_[QString::fromLatin1(field)] = v.typeId() == QMetaType::QString ? QVariant(v.toString().trimmed()) : v;
    }
    // The lot as the return's row stores it (a server's date-time as text).
    const stock::Lot lot = stock::lotOf({{QStringLiteral("YXQ"), stock_.value(row, QStringLiteral("YXQ"))}});
    // Put into its stored form here because the duplicate check and the search at saving both work
    // from this map.
    chosen_[QStringLiteral("YXQ")] = stock::expiryValue(lot);
    auto text = [&](const char* field) { return chosen_.value(QString::fromLatin1(field)).toString(); };
    auto number = [&](const char* field) { return chosen_.value(QString::fromLatin1(field)).toDouble(); };
    entry_[F::Name] = text("YPMC");
    entry_[F::Spec] = text("GG");
    entry_[F::PurchaseUnit] = text("GRDW");
    entry_[F::RetailUnit] = text("LSDW");
    entry_.setPrice(F::SplitPurchasePrice, number("GRDJCFH"));
    entry_.setPrice(F::RetailPrice, number("LSDJ"));
    entry_[F::SplitRatio] = plainNumber(number("CFL"));
    entry_.setPrice(F::SplitRetailPrice, number("CFHDJ"));
    entry_[F::OnHand] = plainNumber(number("CFHSL"));
    // Read back from chosen_, so that the lot and expiry shown are the ones the row will carry.
    const stock::Lot chosenLot = stock::lotOf(chosen_);
    entry_[F::Lot] = chosenLot.number;
    entry_[F::Expiry] = stock::expiryText(chosenLot);
    return chosen(F::SplitPurchasePrice);
}

// Sets the amount from the quantity, taking an unreadable quantity as 0. With 10 on hand at a
// split purchase price of 1.25, a quantity of 4 gives 5.00, while 12 is refused and sets the
// amount to 0. Returning exactly what is on hand is allowed. The chosen batch's own numbers are
// used before the text in the boxes, which serves when no batch is chosen.
SupplierReturn::Step SupplierReturn::checkQuantity()
{
    const double quantity = readAmount(entry_[F::Quantity]).value_or(0);
    const double onHand = chosen_.isEmpty() ? readAmount(entry_[F::OnHand]).value_or(0)
                                            : chosen_.value(QStringLiteral("CFHSL")).toDouble();
    if (quantity > onHand) {
        entry_[F::Amount] = QStringLiteral("0");
        return {tooManyMessage(), F::Quantity};
    }
    const double price = chosen_.isEmpty() ? entry_.number(F::SplitPurchasePrice).value_or(0)
                                           : chosen_.value(QStringLiteral("GRDJCFH")).toDouble();
    entry_[F::Amount] = twoDecimals(price * quantity);
    return {};
}

// Leads Enter from supplier to price to quantity. In the quantity field it works out the amount
// and, unless the quantity is refused, leaves the focus where it is; the row itself is added by
// add().
SupplierReturn::Step SupplierReturn::enter(Field f)
{
    switch (f) {
    case F::Supplier:
        if (auto refused = refuseSupplier())
            return *refused;
        return {{}, F::SplitPurchasePrice};
    case F::SplitPurchasePrice:
        if (!entry_.number(f)) {
            // A price that cannot be read is replaced by 0.00 and the focus stays here with a
            // prompt.
            entry_[f] = QStringLiteral("0.00");
            return {StockDocument::prompt(QStringLiteral("请输入购入价")), f};
        }
        return {{}, F::Quantity};
    case F::Quantity:
        return checkQuantity();
    default:
        return {};
    }
}

SupplierReturn::Step SupplierReturn::add()
{
    if (!document_.isOpen())
        return {};
    // Worked out again because the quantity may have been typed without Enter, which would leave
    // an old amount in the entry.
    if (Step s = checkQuantity(); !s.message.isEmpty())
        return s;
    const std::optional<double> quantity = readAmount(entry_[F::Quantity]);
    // No message here: a missing name, an unreadable quantity or an amount of 0, as a quantity of
    // 0 gives, simply adds nothing.
    if (entry_[F::Name].trimmed().isEmpty() || !quantity || readAmount(entry_[F::Amount]).value_or(0) <= 0)
        return {};
    // A name was typed but no batch picked from the list, so the user is sent back to pick one.
    if (chosen_.isEmpty())
        return {{}, F::Name};
    if (auto duplicate = refuseDuplicate(stock::lotOf(chosen_)))
        return *duplicate;
    QVariantMap row = chosen_;
    row[QStringLiteral("THDW")] = entry_[F::Supplier].trimmed();
    // In the stock row CFHSL is what is on hand; in the return's row the same column is the
    // quantity going back, so the copied value must be replaced.
    row[QStringLiteral("CFHSL")] = *quantity;
    // Taken from the batch's price and not from the amount box, whose text is cut to two decimals:
    // 3 at 0.333 gives 0.999 here and 1.00 in the box.
    row[QStringLiteral("THJE")] = chosen_.value(QStringLiteral("GRDJCFH")).toDouble() * *quantity;
    return append(row, {F::Amount, F::OnHand});
}

// Hands saveDocument() the stock step for a row: find the batch, compare, take. A refusal stops
// with its reason; nullopt lets the row through.
SupplierReturn::SaveResult SupplierReturn::save()
{
    return saveDocument(
        [](Connection& c, const QVariantMap& row, const stock::Movement& why) -> std::optional<StockDocument::Refusal> {
            const double wanted = row.value(QStringLiteral("CFHSL")).toDouble();
            const auto batch =
                stock::find(c, stock::matchOf(row, {QStringLiteral("JLDW"), QStringLiteral("YPFL")}), true);
            if (!batch)
                return StockDocument::Refusal{batchMissingMessage(), true};
            const QString name = row.value(QStringLiteral("YPMC")).toString();
            const QString spec = row.value(QStringLiteral("GG")).toString();
            // Compared with the quantity found just now, since the one copied by choose() may be
            // out of date.
            if (batch->quantity < wanted)
                return StockDocument::Refusal{shortMessage(name, spec, batch->quantity, wanted), false};
            // take() can still refuse after the comparison above. The quantity is then read once
            // more, so that the message tells what is left, or 0 when the batch is gone.
            if (!stock::take(c, batch->key, wanted, why))
                return StockDocument::Refusal{
                    shortMessage(name, spec, stock::quantityOf(c, batch->key).value_or(0), wanted), false};
            return std::nullopt;
        },
        savedMessage());
}

} // namespace zorvel
