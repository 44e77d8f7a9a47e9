/*
 * Builds the stock-in window on the shared StockWindow and adds a low-stock reminder. The
 * constructor hands windowLayout() to the base, puts the dictionary grid above two tabs, one for
 * the pending receipt and one for the stock, and then passes the whole to finish(), so the grids
 * have to exist by then. The rows belong to rules_, and this class arranges views of them.
 * showEvent() lets the base handle the event first and then reads the stock level and the drugs
 * below it.
 */
#include "TForm_YPRK.h"

#include "LowStock.h"
#include "db/Connection.h"
#include "db/SystemSettings.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>

namespace zorvel {

namespace {

using F = StockIn::Field;

StockWindow<StockIn>::Layout windowLayout()
{
    auto at = [](F f) { return static_cast<int>(f); };
    return {QStringLiteral("TForm_YPRK"),
            QStringLiteral("药品入库"),
            {at(F::Name), at(F::Spec), at(F::PurchaseUnit), at(F::RetailUnit), at(F::Supplier), at(F::PurchasePrice),
             at(F::RetailPrice), at(F::SplitRatio), at(F::SplitRetailPrice), at(F::Quantity), at(F::SplitQuantity),
             at(F::Amount), at(F::Lot), at(F::Expiry), at(F::Time), at(F::Number)},
            QStringLiteral("RKJE"),
            14,
            QStringLiteral("入库查询"),
            QStringLiteral("入库单重新打印"),
            QStringLiteral("RKJE"),
            14};
}

} // namespace

TForm_YPRK::TForm_YPRK(LoginContext& ctx, QWidget* parent)
    : StockWindow<StockIn>(ctx, windowLayout(), parent)
{
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    dictionary_ = stockform::grid(&rules_.dictionary().filter(), split);
    dictionary_->setAccessibleName(QStringLiteral("药典药品"));
    // The dictionary rows can carry more columns than the user is to see. With shownCount() at 8
    // and 10 columns in all, columns 8 and 9 are hidden, yet their values stay readable in rows().
    for (int c = rules_.dictionary().shownCount(); c < rules_.dictionary().rows().columnCount(); ++c)
        dictionary_->setColumnHidden(c, true);
    dictionary_->setColumnWidth(3, 160);
    lists_ = new QTabWidget(split);
    lists_->addTab(pendingPanel(), QStringLiteral("药品入库信息"));
    stock_ = makeStockGrid(rules_.stock(), lists_);
    stock_->setColumnWidth(0, 160);
    lists_->addTab(stock_, QStringLiteral("药房药品库存"));
    pendingGrid()->setColumnWidth(1, 160);
    split->addWidget(dictionary_);
    split->addWidget(lists_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The lot: required for 西药 and 中成药, the expiry a day.
    box(F::Lot)->setToolTip(QStringLiteral("批号：西药、中成药必填，最多%1个字符").arg(stock::kLotNumberLength));
    box(F::Expiry)->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    box(F::Expiry)->setToolTip(QStringLiteral("有效期（yyyy-mm-dd）：西药、中成药必填，早于或等于今天时先询问"));
    finish(QStringLiteral("药典药品信息"), split, dictionary_, rules_.dictionary());
}

void TForm_YPRK::showEvent(QShowEvent* e)
{
    StockWindow<StockIn>::showEvent(e);
    // A spontaneous event comes from the window system, for example a restore after minimising,
    // and does not count as an opening.
    if (e->spontaneous() || reminded_ || !ctx_.stockManaged())
        return;
    // Set before the read, so that neither a failed read nor a later show of the same window
    // brings the reminder up again.
    reminded_ = true;
    try {
        const double level = SystemSettings::read(*ctx_.connection).stockAlertLevel;
        const QString notice = lowStockNotice(lowStock(*ctx_.connection, level), level);
        if (!notice.isEmpty())
            Messages::instance().notice(this, notice);
    } catch (const DbError& err) {
        Messages::instance().plain(this, err.message());
    }
}

} // namespace zorvel
