#pragma once
// The movements of one stock batch as its ledger holds them, oldest first,
// with the balance after each, read a page at a time from the newest back; their number and sum,
// and whether the batch agrees with its ledger. TForm_KCLS shows them.

#include "stock/Lots.h"
#include "ui/TableModels.h"

#include <QVariant>

namespace zorvel {

struct LoginContext;

class BatchLedger {
public:
    static constexpr int kPageRows = 100;
    // The last pageRows rows are read at first, the earlier pages as the
    // list scrolls up (and any rows written since as it scrolls down).
    explicit BatchLedger(const LoginContext& ctx, int pageRows = kPageRows);

    RowsModel& rows() { return rows_; }
    // Reads the batch (its MZ_YF.RID), the number and sum of its ledger
    // rows and their first page. Throws DbError.
    void load(const QVariant& batch);
    // Puts the page before the rows read in front (every earlier row with
    // all). Throws DbError.
    void readEarlier(bool all = false);

    bool found() const { return found_; } // the batch is still in stock
    QString name() const { return name_; }
    QString spec() const { return spec_; }
    // What tells the batch from others of the same drug (while in stock).
    double purchasePrice() const { return purchasePrice_; }
    double retailPrice() const { return retailPrice_; }
    double splitRatio() const { return splitRatio_; }
    // Its lot (批号, 有效期): the lot's own rows are the batch's.
    const stock::Lot& lot() const { return lot_; }
    double onHand() const { return onHand_; }
    double ledgerTotal() const { return total_; }
    // The batch's ledger rows, read or not.
    qint64 movementCount() const { return count_; }
    bool agrees() const;

private:
    const LoginContext& ctx_;
    int pageRows_;
    RowsModel rows_;
    bool found_ = false;
    QString name_, spec_;
    double purchasePrice_ = 0, retailPrice_ = 0, splitRatio_ = 0;
    stock::Lot lot_;
    double onHand_ = 0, total_ = 0;
    qint64 count_ = 0;
};

} // namespace zorvel
