#pragma once
// The stock-in window's rules, without widgets: the drug dictionary and the
// stock to pick from, the entry fields with their checks and proposals, the
// pending receipt (one row per drug name) and its saving, which adds every
// row to its batch (or creates the batch) in the transaction that gives the
// receipt its number. TForm_YPRK binds them.

#include "DrugPickList.h"
#include "StockDocument.h"

#include <QVariantMap>
#include <array>
#include <optional>

namespace zorvel {

struct LoginContext;

class StockIn {
public:
    enum class Field {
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
    };
    static constexpr int kFieldCount = 14;
    static QString caption(Field f);
    // The fields the user types into; the others only show.
    static bool editable(Field f);
    // Number fields: digits and one decimal point only.
    static bool numeric(Field f);

    // The texts of the entry fields.
    struct Entry {
        std::array<QString, kFieldCount> text;
        QString& operator[](Field f) { return text[static_cast<size_t>(f)]; }
        const QString& operator[](Field f) const { return text[static_cast<size_t>(f)]; }
    };

    // What the window does after a step: show the message (a notice) when
    // there is one, then move the focus to the field when one is named.
    struct Step {
        QString message;
        std::optional<Field> focus;
    };

    explicit StockIn(const LoginContext& ctx);

    DrugPickList& dictionary() { return dictionary_; }
    DrugPickList& stock() { return stock_; }
    StockDocument& document() { return document_; }
    const Entry& entry() const { return entry_; }
    Entry& entry() { return entry_; }

    // Opening: the dictionary and the stock are loaded, the fields take their
    // defaults. Throws DbError.
    void open();
    // "开始": the next receipt number, an empty receipt, the stock reloaded,
    // the fields at their defaults. Throws DbError with nothing changed.
    void start();
    // The stock list read again (after a save). Throws DbError.
    void reloadStock();
    // "取消": the pending rows are dropped.
    void cancel();

    // Typing in the name field: filters the dictionary and the stock; the
    // drug chosen before is forgotten.
    void nameTyped(const QString& text);
    // Enter in the name field or a double-click on the dictionary: the
    // dictionary row (as filtered) fills the fields.
    Step choose(int dictionaryRow);
    // Enter in a field: its check, reset or proposal, and where the focus goes.
    Step enter(Field f);
    // "增加": the entry becomes a pending row (after the checks of every
    // number field).
    Step add();
    // "删除": the pending row goes; the message when there is none.
    QString remove(int row);

    struct SaveResult {
        enum class Outcome { Saved, NothingToSave } outcome = Outcome::NothingToSave;
        QString message;
        bool plain = false;
    };
    // "保存": number, rows and stock in one transaction. Throws DbError with
    // nothing written.
    SaveResult save();

    static QString savedMessage();
    static QString reprintedMessage();

private:
    Entry defaults() const;
    std::optional<Step> check(Field f);

    const LoginContext& ctx_;
    DrugPickList dictionary_;
    DrugPickList stock_;
    StockDocument document_;
    Entry entry_;
    QVariantMap chosen_; // the dictionary row the fields were filled from
};

} // namespace zorvel
