#pragma once
// The supplier-return window's rules, without widgets: the stock to pick
// from, a row per lot with its expiry date, expired lots first (the first to
// go back); the entry fields, the pending return (one row per drug name and
// lot, never more than the lot holds) and its saving, which takes every row
// off its lot in the transaction that gives the return its number, after
// checking the lot's quantity again. TForm_YPTH binds them.

#include "StockRules.h"

namespace zorvel {

enum class SupplierReturnField {
    Name,               // 药名
    Spec,               // 规格
    PurchaseUnit,       // 入库单位
    RetailUnit,         // 零售单位
    Supplier,           // 进货单位
    SplitPurchasePrice, // 拆分后购入单价
    RetailPrice,        // 零售单价
    SplitRatio,         // 拆分率
    SplitRetailPrice,   // 拆分后单价
    Time,               // 退货日期
    Quantity,           // 退回拆分后数量
    Amount,             // 退货金额
    OnHand,             // 现库存拆分后数量
    Number,             // 退货单号
    Lot,                // 批号
    Expiry,             // 有效期
};
inline constexpr int SupplierReturnFieldCount = 16;

class SupplierReturn : public StockRules<SupplierReturn, SupplierReturnField, SupplierReturnFieldCount> {
public:
    static QString caption(Field f);
    static bool editable(Field f);
    static bool numeric(Field f);
    // Fields Enter stops in although they only show (the split purchase price).
    static bool stopsEnter(Field f);

    explicit SupplierReturn(const LoginContext& ctx);

    // Typing in the name field filters the stock; a blank text shows it all.
    void nameTyped(const QString& text);
    // Enter in the name field or a double-click on the stock: the stock row
    // (as filtered) fills the fields.
    Step choose(int stockRow);
    Step enter(Field f);
    // "增加".
    Step add();

    // "保存": number, rows and stock in one transaction; a batch that is
    // gone or now holds less than its row refuses the whole return
    // ("退货失败01" in a plain message box). Throws DbError with nothing
    // written.
    SaveResult save();

    static QString savedMessage();
    static QString reprintedMessage();
    static QString tooManyMessage();
    static QString batchMissingMessage();
    // The batch holds less than the row returns now.
    static QString shortMessage(const QString& name, const QString& spec, double onHand, double wanted);

private:
    // The quantity against the stock on hand; the amount follows.
    Step checkQuantity();
};

} // namespace zorvel
