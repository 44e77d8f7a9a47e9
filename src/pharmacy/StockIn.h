#pragma once
// The stock-in window's rules, without widgets: the drug dictionary and the
// stock to pick from, the entry fields with their checks and proposals, the
// pending receipt (one row per drug name) and its saving, which adds every
// row to its batch (or creates the batch) in the transaction that gives the
// receipt its number. TForm_YPRK binds them.

#include "StockRules.h"

namespace zorvel {

enum class StockInField {
    Name,             // 药名
    Spec,             // 规格
    PurchaseUnit,     // 入库单位
    RetailUnit,       // 零售单位
    Supplier,         // 进货单位
    PurchasePrice,    // 购入价
    RetailPrice,      // 零售价
    SplitRatio,       // 拆分率
    SplitRetailPrice, // 拆分后单价
    Number,           // 入库单号
    Quantity,         // 入库数量
    SplitQuantity,    // 拆分后数量
    Amount,           // 零售价入库金额
    Time,             // 入库日期
    Lot,              // 批号
    Expiry,           // 有效期
};
inline constexpr int StockInFieldCount = 16;

class StockIn : public StockRules<StockIn, StockInField, StockInFieldCount> {
public:
    static QString caption(Field f);
    // The fields the user types into; the others only show.
    static bool editable(Field f);
    // Number fields: digits and one decimal point only.
    static bool numeric(Field f);

    explicit StockIn(const LoginContext& ctx);

    DrugPickList& dictionary() { return dictionary_; }

    // Opening: the dictionary and the stock are loaded, the fields take their
    // defaults. Throws DbError.
    void open();

    // Typing in the name field: filters the dictionary and the stock; the
    // drug chosen before is forgotten.
    void nameTyped(const QString& text);
    // Enter in the name field or a double-click on the dictionary: the
    // dictionary row (as filtered) fills the fields.
    Step choose(int dictionaryRow);
    // Enter in a field: its check, reset or proposal, and where the focus
    // goes. The lot (批号, 有效期) follows the quantity; both are required
    // for 西药 and 中成药 and may stay empty for 中草药. A lot number longer
    // than stock::kLotNumberLength or holding a control character is
    // refused, and so is an expiry that is no day "yyyy-MM-dd"; an expiry
    // not later than today asks before it is taken.
    Step enter(Field f);
    // "增加": the entry becomes a pending row (after the checks of every
    // number field and of the lot). One row per drug name and lot.
    Step add();

    // "保存": number, rows and stock in one transaction. Throws DbError with
    // nothing written.
    SaveResult save();

    static QString savedMessage();
    static QString reprintedMessage();
    // The question before an expiry not later than today is taken.
    static QString pastExpiryQuestion(const QString& expiry, const QString& today);

private:
    // Whether the chosen drug needs its lot (not a 中草药).
    bool lotRequired() const;
    // The lot as entered; the step refusing it (or asking) when it is not
    // to be taken as it stands.
    std::optional<Step> checkLot(Field f);
    stock::Lot enteredLot() const;
    std::optional<Step> check(Field f);
    // The retail price, split ratio and split retail price are still those
    // of the drug chosen from the dictionary.
    bool keepsChosenSplitPrice() const;

    DrugPickList dictionary_;
};

} // namespace zorvel
