/*
 * Arranges the supplier return window around the pharmacy stock. windowLayout() gives the
 * StockWindow base its captions and fields, and the stock grid with rules_.stock() goes to
 * finish() as the list to work from, where the stock-in window passes its dictionary.
 */
#include "TForm_YPTH.h"

#include <QTabWidget>
#include <QTableView>

namespace zorvel {

namespace {

using F = SupplierReturn::Field;

StockWindow<SupplierReturn>::Layout windowLayout()
{
    auto at = [](F f) { return static_cast<int>(f); };
    return {QStringLiteral("TForm_YPTH"),
            QStringLiteral("药品退货"),
            {at(F::Name), at(F::Spec), at(F::PurchaseUnit), at(F::RetailUnit), at(F::Supplier),
             at(F::SplitPurchasePrice), at(F::RetailPrice), at(F::SplitRatio), at(F::SplitRetailPrice), at(F::Lot),
             at(F::Expiry), at(F::OnHand), at(F::Quantity), at(F::Amount), at(F::Time), at(F::Number)},
            QStringLiteral("THJE"),
            14,
            QStringLiteral("退货查询"),
            QStringLiteral("退货单重新打印"),
            QStringLiteral("THJE"),
            14};
}

} // namespace

TForm_YPTH::TForm_YPTH(LoginContext& ctx, QWidget* parent)
    : StockWindow<SupplierReturn>(ctx, windowLayout(), parent)
{
    // The tab widget comes first because it is the parent of the stock grid. QTabWidget makes the
    // first tab added the current one, so the stock is added before the pending return.
    lists_ = new QTabWidget(this);
    stock_ = makeStockGrid(rules_.stock(), lists_);
    stock_->setColumnWidth(0, 160);
    lists_->addTab(stock_, QStringLiteral("药房药品库存"));
    lists_->addTab(pendingPanel(), QStringLiteral("药品退货信息"));
    pendingGrid()->setColumnWidth(1, 160);
    finish(QStringLiteral("药品信息"), lists_, stock_, rules_.stock());
}

} // namespace zorvel
