#pragma once
// 库存流水: the movements of one stock batch, opened from the stock grids of
// the stock-in and supplier-return windows.

#include "BatchLedger.h"

#include <QDialog>

class QLabel;
class QTableView;

namespace zorvel {

class GridFooter;
struct LoginContext;

class TForm_KCLS : public QDialog {
    Q_OBJECT
public:
    TForm_KCLS(const LoginContext& ctx, const QVariant& batch, QWidget* parent = nullptr);

    BatchLedger& ledger() { return ledger_; }
    QLabel* summary() const { return summary_; }
    QTableView* grid() const { return grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads earlier movements (all of them with all), keeping the rows in
    // sight where they were.
    void readEarlier(bool all);

    BatchLedger ledger_;
    QLabel* summary_;
    QTableView* grid_;
    GridFooter* footer_;
};

} // namespace zorvel
