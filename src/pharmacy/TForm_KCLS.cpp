/*
 * Shows the movements of one stock batch beside its quantity on hand and warns when the two
 * disagree. The constructor loads the ledger, writes the summary and footer, and selects the
 * newest movement at the bottom. Older movements are read on demand: the scroll bar, the current
 * row and Ctrl+Home all lead to readEarlier, which asks the ledger for more rows and puts the view
 * back where it was.
 */
#include "TForm_KCLS.h"

#include "StockDocument.h"
#include "StockForms.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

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
        // A failed load leaves the dialog usable but empty: the return skips the summary, the
        // connections and the event filter, so nothing asks for earlier rows.
        Messages::instance().plain(this, e.message());
        return;
    }
    // A batch that is gone has no lot, prices or ratio to show, so prices becomes empty and the
    // quantity is replaced by a remark.
    const QString onHand = ledger_.found() ? plainNumber(ledger_.onHand()) : QStringLiteral("（批次已不在库存中）");
    // The lot and the prices tell this batch from other batches of the same drug.
    const QString prices = ledger_.found() ? QStringLiteral("批号：%1　　有效期：%2　　购入单价：%3　　零售单价：%4　　拆分率：%5　　")
                                                 .arg(stock::numberText(ledger_.lot()), stock::expiryText(ledger_.lot()),
                                                      twoDecimals(ledger_.purchasePrice()),
                                                      twoDecimals(ledger_.retailPrice()),
                                                      plainNumber(ledger_.splitRatio()))
                                           : QString();
    // One arg call fills the places in a single pass, so a percent sign in a drug name or in
    // prices is not taken for a place marker.
    summary_->setText(QStringLiteral("药品名称：%1　　规格：%2　　%3现库存拆分后数量：%4　　流水合计：%5%6")
                          .arg(ledger_.name(), ledger_.spec(), prices, onHand, plainNumber(ledger_.ledgerTotal()),
                               ledger_.agrees() ? QString() : QStringLiteral("　　库存与流水不符！")));
    if (!ledger_.agrees())
        summary_->setStyleSheet(QStringLiteral("color: #b03020;"));
    footer_->setText(1, QStringLiteral("合计：%1 笔").arg(ledger_.movementCount()));
    footer_->setText(2, plainNumber(ledger_.ledgerTotal()));
    // The newest movement current; earlier ones are read as the list
    // reaches its top, all of them at Ctrl+Home.
    if (ledger_.rows().rowCount() > 0) {
        const QModelIndex last = ledger_.rows().index(ledger_.rows().rowCount() - 1, 0);
        grid_->setCurrentIndex(last);
        grid_->scrollTo(last);
    }
    // Connected after the first scroll to the end, so that placing the view does not itself start
    // a read.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == grid_->verticalScrollBar()->minimum())
            readEarlier(false);
    });
    // Covers reaching row 0 with the keyboard or a click when the scroll bar does not move, as
    // with a list that fits the window.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() == 0)
                    readEarlier(false);
            });
    grid_->installEventFilter(this);
    grid_->setFocus();
}

bool TForm_KCLS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Home && (key->modifiers() & Qt::ControlModifier))
            readEarlier(true); // then the view moves to the first row
    }
    // Ctrl+Home is not swallowed: the grid still gets the key and jumps to row 0, which by then is
    // the oldest movement.
    return QDialog::eventFilter(watched, event);
}

void TForm_KCLS::readEarlier(bool all)
{
    if (!ledger_.rows().canFetchEarlier())
        return;
    const int before = ledger_.rows().rowCount();
    // rowAt gives -1 when no row lies at the top edge; the first row is then taken as the anchor.
    const int top = std::max(0, grid_->rowAt(0));
    try {
        ledger_.readEarlier(all);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // New rows go in above the old ones, so the old top row moves down by their number: with row 0
    // on top and 50 rows added, row 50 is scrolled to the top. After reading all, the view is left
    // to the Ctrl+Home jump.
    const int added = ledger_.rows().rowCount() - before;
    if (added > 0 && !all)
        grid_->scrollTo(ledger_.rows().index(top + added, 0), QAbstractItemView::PositionAtTop);
}

} // namespace zorvel
