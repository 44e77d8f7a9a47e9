#pragma once
// The supplier-return window's rules, without widgets: the stock to pick
// from, the entry fields, the pending return (one row per drug name, never
// more than the stock on hand) and its saving, which takes every row off its
// batch in the transaction that gives the return its number, after checking
// the batch's quantity again. TForm_YPTH binds them.

#include "DrugPickList.h"
#include "StockDocument.h"

#include <QVariantMap>
#include <array>
#include <optional>

namespace zorvel {

struct LoginContext;

class SupplierReturn {
public:
    enum class Field {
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
    };
    static constexpr int kFieldCount = 14;
    static QString caption(Field f);
    static bool editable(Field f);
    static bool numeric(Field f);
    // Fields Enter stops in although they only show (the split purchase price).
    static bool stopsEnter(Field f);

    struct Entry {
        std::array<QString, kFieldCount> text;
        QString& operator[](Field f) { return text[static_cast<size_t>(f)]; }
        const QString& operator[](Field f) const { return text[static_cast<size_t>(f)]; }
    };
    struct Step {
        QString message;
        std::optional<Field> focus;
    };

    explicit SupplierReturn(const LoginContext& ctx);

    DrugPickList& stock() { return stock_; }
    StockDocument& document() { return document_; }
    const Entry& entry() const { return entry_; }
    Entry& entry() { return entry_; }

    // Opening: the stock is loaded, the fields take their defaults. Throws DbError.
    void open();
    // "开始": the next return number, an empty return, the stock reloaded.
    // Throws DbError with nothing changed.
    void start();
    // The stock list read again (after a save). Throws DbError.
    void reloadStock();
    // "取消".
    void cancel();

    // Typing in the name field filters the stock; a blank text shows it all.
    void nameTyped(const QString& text);
    // Enter in the name field or a double-click on the stock: the stock row
    // (as filtered) fills the fields.
    Step choose(int stockRow);
    Step enter(Field f);
    // "增加".
    Step add();
    QString remove(int row);

    struct SaveResult {
        enum class Outcome { Saved, NothingToSave, Refused } outcome = Outcome::NothingToSave;
        QString message;
        bool plain = false; // "退货失败01" is a plain message box
    };
    // "保存": number, rows and stock in one transaction; a batch that is
    // gone or now holds less than its row refuses the whole return. Throws
    // DbError with nothing written.
    SaveResult save();

    static QString savedMessage();
    static QString reprintedMessage();
    static QString tooManyMessage();
    static QString batchMissingMessage();
    // The batch holds less than the row returns now.
    static QString shortMessage(const QString& name, const QString& spec, double onHand, double wanted);

private:
    Entry defaults() const;
    // The quantity against the stock on hand; the amount follows.
    Step checkQuantity();

    const LoginContext& ctx_;
    DrugPickList stock_;
    StockDocument document_;
    Entry entry_;
    QVariantMap chosen_; // the stock row the fields were filled from
};

} // namespace zorvel
