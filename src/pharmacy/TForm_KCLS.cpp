#include "TForm_KCLS.h"

#include "StockDocument.h"
#include "StockForms.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_KCLS::TForm_KCLS(const LoginContext& ctx, const QVariant& batch, QWidget* parent)
    : QDialog(parent)
    , ledger_(ctx)
{
    setObjectName(QStringLiteral("TForm_KCLS"));
    setWindowTitle(QStringLiteral("库存流水"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(900, 520));

    QToolBar* bar = form::toolBar(this);
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    summary_ = new QLabel(this);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);
    grid_ = stockform::grid(&ledger_.rows(), this);
    ledger_.rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    grid_->setAccessibleName(QStringLiteral("库存流水"));
    grid_->setColumnWidth(0, 160);
    footer_ = new GridFooter(grid_, this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(summary_);
    layout->addWidget(grid_, 1);
    layout->addWidget(footer_);

    try {
        ledger_.load(batch);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    const QString onHand = ledger_.found() ? plainNumber(ledger_.onHand()) : QStringLiteral("（批次已不在库存中）");
    // The prices tell this batch from other batches of the same drug.
    const QString prices = ledger_.found() ? QStringLiteral("购入单价：%1　　零售单价：%2　　拆分率：%3　　")
                                                 .arg(twoDecimals(ledger_.purchasePrice()),
                                                      twoDecimals(ledger_.retailPrice()),
                                                      plainNumber(ledger_.splitRatio()))
                                           : QString();
    summary_->setText(QStringLiteral("药品名称：%1　　规格：%2　　%3现库存拆分后数量：%4　　流水合计：%5%6")
                          .arg(ledger_.name(), ledger_.spec(), prices, onHand, plainNumber(ledger_.ledgerTotal()),
                               ledger_.agrees() ? QString() : QStringLiteral("　　库存与流水不符！")));
    if (!ledger_.agrees())
        summary_->setStyleSheet(QStringLiteral("color: #b03020;"));
    footer_->setText(1, QStringLiteral("合计：%1 笔").arg(ledger_.movementCount()));
    footer_->setText(2, plainNumber(ledger_.ledgerTotal()));
    // The oldest movements first; the rest are read as the list scrolls.
    if (ledger_.rows().rowCount() > 0)
        grid_->setCurrentIndex(ledger_.rows().index(0, 0));
    grid_->setFocus();
}

} // namespace zorvel
