#pragma once
// 药品入库: drugs from a supplier go into the pharmacy stock on a numbered
// receipt, which is printed; earlier receipts are listed and reprinted. With
// drug stock managed, opening names the drugs running short.

#include "StockIn.h"
#include "StockWindow.h"

class QTabWidget;
class QTableView;

namespace zorvel {

class TForm_YPRK : public StockWindow<StockIn> {
public:
    explicit TForm_YPRK(LoginContext& ctx, QWidget* parent = nullptr);

    QTableView* dictionaryGrid() const { return dictionary_; }
    QTableView* stockGrid() const { return stock_; }
    // The tabs "药品入库信息" and "药房药品库存" under the dictionary.
    QTabWidget* lists() const { return lists_; }

protected:
    // Opening with drug stock managed: the drugs below 库存下限提醒.
    void showEvent(QShowEvent* e) override;

private:
    bool reminded_ = false;
    QTableView* dictionary_;
    QTableView* stock_;
    QTabWidget* lists_;
};

} // namespace zorvel
