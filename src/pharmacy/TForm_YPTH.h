#pragma once
// 药品退货: drugs go from the pharmacy stock back to their supplier on a
// numbered return, which is printed; earlier returns are listed and
// reprinted.

#include "StockWindow.h"
#include "SupplierReturn.h"

class QTabWidget;
class QTableView;

namespace zorvel {

class TForm_YPTH : public StockWindow<SupplierReturn> {
public:
    explicit TForm_YPTH(LoginContext& ctx, QWidget* parent = nullptr);

    QTableView* stockGrid() const { return stock_; }
    // The tabs "药房药品库存" and "药品退货信息".
    QTabWidget* lists() const { return lists_; }

private:
    QTableView* stock_;
    QTabWidget* lists_;
};

} // namespace zorvel
