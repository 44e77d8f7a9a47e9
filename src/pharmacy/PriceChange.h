#pragma once
// 药品调价 without widgets: a drug chosen from the dictionary with its
// batches in stock, its new retail price and split retail price, a reason,
// and the saving that sets them on the dictionary row and on every batch of
// the drug, with the price history (MZ_YPTJ, its batches MZ_YPTJMX) and a
// ledger row "调价" of quantity 0 per batch; the query page of the history
// and its printout "药品调价单". TForm_YPTJ binds it.
//
// Lines already prescribed keep the prices they were written with; the
// doctor station's drug lists read the changed rows through the drug tables'
// change counts.

#include "DrugPickList.h"
#include "reports/PrintSequence.h"
#include "ui/TableModels.h"

#include <QString>
#include <optional>

namespace zorvel {

struct LoginContext;

class PriceChange {
public:
    explicit PriceChange(const LoginContext& ctx);

    enum class Field { Price, SplitPrice, Reason };
    static QString caption(Field f); // 新零售价, 新拆分后单价, 调价原因

    // The dictionary to choose from, filtered as the name is typed.
    DrugPickList& dictionary() { return dictionary_; }
    // The chosen drug's batches: 批次编号, 批号, 有效期, 拆分后数量, 零售单价, 拆分后单价.
    RowsModel& batches() { return batches_; }

    // Opening: the dictionary is read. Throws DbError.
    void open();
    // Typing in the name field filters the dictionary; the drug chosen is
    // forgotten.
    void nameTyped(const QString& text);
    // Chooses the dictionary row (as filtered): its prices and its batches
    // are read; false, with nothing chosen, when there is no such row.
    // Throws DbError.
    bool choose(int row);
    bool hasChoice() const { return chosen_.has_value(); }
    // What the choice shows: 药品名称, 规格, 零售单位, 拆分率, the prices now,
    // the quantity in stock (split units) and the value difference a price
    // would make.
    QString name() const;
    QString spec() const;
    QString retailUnit() const;
    double splitRatio() const;
    double price() const;
    double splitPrice() const;
    double inStock() const;

    // The split retail price proposed for a typed retail price (price /
    // split ratio with its full precision) and the text shown for it; empty
    // when the text is no price. The proposal is what "保存" stores while
    // the split price box still shows that text.
    QString proposeSplit(const QString& priceText);

    // What is wrong with a typed price (its caption named); empty when it
    // is a number above zero.
    static QString priceError(Field f, const QString& text);

    struct Result {
        enum class Outcome { Saved, Refused, Conflict } outcome = Outcome::Refused;
        QString message;
        std::optional<Field> focus; // the field to put right
        QString number;             // the number given, once saved
    };
    // "保存" in one transaction: the number (MZ_HMB "药品调价"), the new
    // prices on the dictionary row and on every batch of the drug whose
    // prices differ (each with its ledger row), the history row and its
    // batches. Refused with nothing written when nothing is chosen, a price
    // is no number above zero, both prices are as they are, the reason is
    // missing, or another workstation changed the drug's prices since it was
    // chosen. Saved: the drug is chosen again with its new prices. Throws
    // DbError with nothing written.
    Result save(const QString& priceText, const QString& splitText, const QString& reason);

    // The query page (调价单号 … 差额, 操作员; the reason 调价原因 as the
    // field TJYY): changes made between two times (both included) of the
    // drugs whose name contains the text (all for an empty text), newest
    // first, and the sum of their value differences (each to the cent).
    // Throws DbError.
    RowsModel& history() { return history_; }
    void query(const QString& from, const QString& to, const QString& name);
    qint64 historyDifferenceCents() const;
    QString historyNumber(int row) const;
    // The printout of a change ("药品调价单"): its batches (one row with the
    // drug alone when it had none).
    reports::PrintJob printJob(const QString& number);

    static QString savedMessage(const QString& number, int batches);

private:
    struct Chosen {
        QVariant bh;
        QString dm, name, spec, purchaseUnit, retailUnit, kind;
        double ratio = 0, price = 0, splitPrice = 0;
    };
    void readBatches();

    const LoginContext& ctx_;
    DrugPickList dictionary_;
    RowsModel batches_;
    RowsModel history_;
    std::optional<Chosen> chosen_;
    double inStock_ = 0;
    std::optional<double> proposed_;
    QString proposedText_;
};

} // namespace zorvel
