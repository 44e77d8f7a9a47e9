#pragma once
// The movements of one stock batch as its ledger holds them, oldest first,
// with the balance after each, and whether the batch agrees with its ledger.
// TForm_KCLS shows them.

#include "ui/TableModels.h"

#include <QVariant>

namespace zorvel {

struct LoginContext;

class BatchLedger {
public:
    explicit BatchLedger(const LoginContext& ctx);

    RowsModel& rows() { return rows_; }
    // Reads the batch (its MZ_YF.RID) and its ledger rows. Throws DbError.
    void load(const QVariant& batch);

    bool found() const { return found_; } // the batch is still in stock
    QString name() const { return name_; }
    QString spec() const { return spec_; }
    // What tells the batch from others of the same drug (while in stock).
    double purchasePrice() const { return purchasePrice_; }
    double retailPrice() const { return retailPrice_; }
    double splitRatio() const { return splitRatio_; }
    double onHand() const { return onHand_; }
    double ledgerTotal() const { return total_; }
    bool agrees() const;

private:
    const LoginContext& ctx_;
    RowsModel rows_;
    bool found_ = false;
    QString name_, spec_;
    double purchasePrice_ = 0, retailPrice_ = 0, splitRatio_ = 0;
    double onHand_ = 0, total_ = 0;
};

} // namespace zorvel
