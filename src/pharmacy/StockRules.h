#pragma once
// What the stock-in and supplier-return rules share, without widgets: the
// entry fields' texts, the stock list, the pending document, and the steps
// that are the same in both windows: opening, "开始", "取消", "删除", the
// checks before a drug is chosen, the supplier check, one row per drug name,
// appending a row and "保存" with its outcome. Derived is StockIn or
// SupplierReturn, FieldT its fields; both name Name, Supplier, SplitRatio,
// Quantity, Number and Time alike. Derived provides nameTyped().

#include "DrugPickList.h"
#include "StockDocument.h"
#include "ui/Money.h"

#include <QList>
#include <QVariantMap>
#include <array>
#include <optional>

namespace zorvel {

struct LoginContext;

template <class Derived, class FieldT, int N>
class StockRules {
public:
    using Field = FieldT;
    static constexpr int kFieldCount = N;

    // The texts of the entry fields. A price the rules put into a field
    // (read from a stored row or proposed) shows at most 4 decimals and keeps
    // its full value for as long as the field shows that text.
    struct Entry {
        std::array<QString, N> text;
        std::array<std::optional<double>, N> price;
        QString& operator[](Field f) { return text[static_cast<size_t>(f)]; }
        const QString& operator[](Field f) const { return text[static_cast<size_t>(f)]; }
        void setPrice(Field f, double value)
        {
            text[static_cast<size_t>(f)] = money::priceText(value);
            price[static_cast<size_t>(f)] = value;
        }
        // The field's number: the full price behind the text shown, otherwise
        // what was typed (nothing when that is no number).
        std::optional<double> number(Field f) const
        {
            const auto& held = price[static_cast<size_t>(f)];
            if (held && text[static_cast<size_t>(f)] == money::priceText(*held))
                return held;
            return readAmount(text[static_cast<size_t>(f)]);
        }
    };

    // What the window does after a step: show the message (a notice) when
    // there is one, then move the focus to the field when one is named. A
    // step with a question asks it first (OK or Cancel): accepted, the
    // window calls accept() with the step and runs the step again, which
    // then goes on without asking; refused, the focus goes to the field.
    struct Step {
        QString message;
        std::optional<Field> focus;
        QString question;
    };

    struct SaveResult {
        enum class Outcome { Saved, NothingToSave, Refused } outcome = Outcome::NothingToSave;
        QString message;
        bool plain = false; // a plain message box rather than a notice
    };

    DrugPickList& stock() { return stock_; }
    StockDocument& document() { return document_; }
    const Entry& entry() const { return entry_; }
    Entry& entry() { return entry_; }

    // Opening: the stock is loaded, the fields take their defaults. Throws DbError.
    void open();
    // "开始": the next number, an empty document, the stock reloaded, the
    // fields at their defaults. Throws DbError with nothing changed.
    void start();
    // The stock list read again (after a save). Throws DbError.
    void reloadStock();
    // "取消": the pending rows are dropped.
    void cancel();
    // "删除": the pending row goes; the message when there is none.
    QString remove(int row);
    // The user said OK to the step's question: it is not asked again for
    // the entry as it stands.
    void accept(const Step& step) { accepted_ << step.question; }

protected:
    // Price fields default to "0.00", count fields to "0".
    StockRules(const LoginContext& ctx, StockDocumentKind kind, QList<ColumnSpec> stockColumns,
               QList<ColumnSpec> pendingColumns, QList<ColumnSpec> queryColumns, QList<Field> priceFields,
               QList<Field> countFields);

    Entry defaults() const;
    // Enter in the name field with nothing typed, or with no row of `from`
    // at `row`: the prompt, focus staying in the name field.
    std::optional<Step> refuseChoice(const DrugPickList& from, int row) const;
    // Where the focus goes once a drug is chosen: the supplier while it is
    // empty, else `next`.
    Step chosen(Field next) const;
    // "请录入进货单位" while the supplier is empty.
    std::optional<Step> refuseSupplier() const;
    // A pending row already holds the drug name of the lot: the message, the
    // name emptied.
    std::optional<Step> refuseDuplicate(const stock::Lot& lot);
    // The question, unless the user has accepted it for the entry as it stands.
    std::optional<Step> ask(const QString& question, Field f) const;
    // Appends the pending row; the fields return to their defaults (the
    // supplier stays, `zeroed` show "0") and the focus to the name field.
    Step append(const QVariantMap& row, const QList<Field>& zeroed = {});
    // "保存" with one stock step per row: nothing to save, refused with
    // nothing written, or saved (savedMessage) with the number given shown.
    // Throws DbError with nothing written.
    SaveResult saveDocument(const StockDocument::StockStep& step, const QString& savedMessage);

    const LoginContext& ctx_;
    DrugPickList stock_;
    StockDocument document_;
    const QList<Field> priceFields_, countFields_;
    Entry entry_;
    QVariantMap chosen_; // the row the fields were filled from
    QStringList accepted_; // questions said OK to since the fields were last reset

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

} // namespace zorvel
