/*
 * Shows two warning lists on two tabs, lots by expiry and drugs by stock level, and prints or
 * exports the one in front. ExpiryWarnings owns the rows; a sort proxy lies between each list and
 * its grid, so sorting changes the view and leaves the rows as they were read. A query hands the
 * days to the rules, loads both lists and rewrites the footers. Printing and export start from the
 * grid shown, and so follow its sorting, while totals come straight from the rules.
 */
#include "TForm_XQKCYJ.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "queries/PagePrint.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// The tabs' captions.
const char* const kLotsPage = "近效期与过期批号";
const char* const kDrugsPage = "低于库存下限与零库存";

} // namespace

TForm_XQKCYJ::TForm_XQKCYJ(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_XQKCYJ"));
    setWindowTitle(ExpiryWarnings::title());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 640));

    QToolBar* bar = form::toolBar(this);
    // The order of the captions matters: the connections below address actions_ by position, 0 to
    // 2 for these and 3 for the exit added after the separator.
    for (const char* caption : {"查询", "打印", "导出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    bar->addSeparator();
    actions_ << form::addTool(bar, QStringLiteral("退出"));
    connect(actions_[0], &QAction::triggered, this, &TForm_XQKCYJ::queryClicked);
    connect(actions_[1], &QAction::triggered, this, [this] { printClicked(); });
    connect(actions_[2], &QAction::triggered, this, [this] { exportClicked(); });
    connect(actions_[3], &QAction::triggered, this, &QDialog::reject);

    days_ = new QSpinBox(this);
    days_->setRange(0, 3650);
    days_->setSuffix(QStringLiteral(" 天"));
    days_->setAccessibleName(QStringLiteral("预警天数"));
    days_->setToolTip(QStringLiteral("列出今天起这些天内到期的批号；Enter 重新查询"));
    auto* daysLabel = new QLabel(QStringLiteral("预警天数(&D)"), this);
    daysLabel->setBuddy(days_);
    auto* hint = new QLabel(QStringLiteral("红色：已过期　黄色：近效期或零库存"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(daysLabel);
    top->addWidget(days_);
    top->addSpacing(16);
    top->addWidget(hint);
    top->addStretch(1);
    onEnter(days_, [this] { queryClicked(); });

    // Expired lots in red, those expiring soon and drugs at zero in yellow.
    rules_.lots().rowBackground = [this](int row) -> QVariant {
        return rules_.lots().value(row, QStringLiteral("ZT")).toString() == ExpiryWarnings::expiredText()
            ? QVariant(look::kWithdrawn)
            : QVariant(look::kYellow);
    };
    // The row passed in counts in the source list, not in the sorted view, so colours stay with
    // their drug after sorting. An invalid QVariant leaves a drug that is low but not at zero in
    // the normal background.
    rules_.drugs().rowBackground = [this](int row) -> QVariant {
        return rules_.drugs().value(row, QStringLiteral("ZT")).toString() == ExpiryWarnings::zeroText()
            ? QVariant(look::kYellow)
            : QVariant();
    };
    lotsSorted_ = new QSortFilterProxyModel(this);
    drugsSorted_ = new QSortFilterProxyModel(this);
    pages_ = new QTabWidget(this);
    // The footer pointer is taken by reference because the footer is made here and showTotals
    // later writes to the member.
    auto page = [this](QTableView* grid, GridFooter*& footer) {
        auto* w = new QWidget(pages_);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(0);
        v->addWidget(grid, 1);
        footer = new GridFooter(grid, w);
        v->addWidget(footer);
        return w;
    };
    // Both grids are made before rules_.open(), so the reset handler that sizes the columns is
    // already connected when the first rows arrive.
    lotsGrid_ = makeGrid(rules_.lots(), lotsSorted_, QString::fromUtf8(kLotsPage));
    drugsGrid_ = makeGrid(rules_.drugs(), drugsSorted_, QString::fromUtf8(kDrugsPage));
    pages_->addTab(page(lotsGrid_, lotsFooter_), QString::fromUtf8(kLotsPage));
    pages_->addTab(page(drugsGrid_, drugsFooter_), QString::fromUtf8(kDrugsPage));

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);

    try {
        rules_.open();
    } catch (const DbError& e) {
        // The window still opens after a failed read; the days and totals below show whatever the
        // rules hold.
        Messages::instance().plain(this, e.message());
    }
    days_->setValue(rules_.days());
    showTotals();
    lotsGrid_->setFocus(Qt::OtherFocusReason);
}

QTableView* TForm_XQKCYJ::makeGrid(RowsModel& rows, QSortFilterProxyModel* sorted, const QString& name)
{
    sorted->setSourceModel(&rows);
    // Numbers as numbers and days as days, not as their texts.
    sorted->setSortRole(kTypedValueRole);
    QTableView* grid = readOnlyList(sorted, this);
    grid->setAccessibleName(name);
    grid->setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current section. Section -1 means no sort
    // column, so the list starts in the order the rules give it.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->horizontalHeader()->setStretchLastSection(false);
    // Tab leaves the grid for the next control instead of walking through the cells.
    grid->setTabKeyNavigation(false);
    // The keyboard's way to the same sort: the list's menu key sorts by the
    // current column, again the other way round.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        // The column comes from the current cell, not from the mouse position, because the menu
        // key has no position of its own. Without a current cell it is -1 and the entry is
        // disabled.
        const int column = grid->currentIndex().column();
        QMenu menu(this);
        QAction* sort = menu.addAction(QStringLiteral("按此列排序"));
        sort->setEnabled(column >= 0 && grid->model()->rowCount() > 0);
        // Closing the menu without a choice returns null, which also differs from sort.
        if (menu.exec(grid->viewport()->mapToGlobal(at)) != sort)
            return;
        QHeaderView* header = grid->horizontalHeader();
        // Descending is chosen only if this column is already sorted ascending. Column 3 sorts
        // ascending first, descending on the second call and ascending again on the third; going
        // to column 4 starts with ascending.
        const Qt::SortOrder order = header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
        grid->sortByColumn(column, order);
    });
    connect(&rows, &QAbstractItemModel::modelReset, grid, [grid] { grid->resizeColumnsToContents(); });
    return grid;
}

QAction* TForm_XQKCYJ::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    // Captions are compared exactly, so a caller with another text gets null.
    return nullptr;
}

QTableView* TForm_XQKCYJ::currentGrid() const
{
    // Index 1 is the drugs tab, by the order of the addTab calls; anything else falls back to the
    // lots.
    return pages_->currentIndex() == 1 ? drugsGrid_ : lotsGrid_;
}

void TForm_XQKCYJ::showTotals()
{
    int expired = 0;
    // The status text is the mark of an expired lot, the same test that colours the row; each
    // match adds 1.
    for (int r = 0; r < rules_.lots().rowCount(); ++r)
        expired += rules_.lots().value(r, QStringLiteral("ZT")).toString() == ExpiryWarnings::expiredText();
    lotsFooter_->setText(0, QStringLiteral("合计"));
    lotsFooter_->setText(1, QStringLiteral("%1 个批号，已过期 %2 个").arg(rules_.lots().rowCount()).arg(expired));
    lotsFooter_->setText(7, money::text(rules_.lotsCost()));
    drugsFooter_->setText(0, QStringLiteral("合计"));
    drugsFooter_->setText(1, QStringLiteral("%1 种药品").arg(rules_.drugs().rowCount()));
}

void TForm_XQKCYJ::queryClicked()
{
    // The days must be set before load, which is given only today's date.
    rules_.setDays(days_->value());
    try {
        rules_.load(todayText());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Runs after a failed load too, so that the footers match the rows the rules hold now.
    showTotals();
}

bool TForm_XQKCYJ::printClicked()
{
    QTableView* grid = currentGrid();
    const QAbstractItemModel* m = grid->model();
    // Besides sparing an empty page, this guarantees the row 0 that the column kinds are read from
    // below.
    if (m->rowCount() == 0) {
        Messages::instance().notice(this, QStringLiteral("没有可以打印的记录！"));
        return false;
    }
    // The list as it is shown: its columns, its order, its texts.
    pageprint::Grid shown;
    const QList<int> columns = gridexport::shownColumns(grid);
    // Titles, kinds and cells are collected in the same column order, so the three lists line up
    // by position.
    for (int c : columns) {
        shown.titles << m->headerData(c, Qt::Horizontal).toString();
        shown.numeric << numericKind(static_cast<ColumnSpec::Kind>(m->index(0, c).data(kColumnKindRole).toInt()));
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList texts;
        for (int c : columns)
            texts << m->index(r, c).data().toString();
        shown.rows << texts;
    }
    const QString page = pages_->tabText(pages_->currentIndex());
    // The heading gives the days the rules were last set to, not a number typed in the box since.
    // With 90 days the lots page reads "近效期与过期批号（90 天内，…）" and the cost total follows; the drugs
    // page has neither days nor cost.
    const QString heading = grid == lotsGrid_
        ? QStringLiteral("%1（%2 天内，%3）  成本金额合计：%4")
              .arg(page)
              .arg(rules_.days())
              .arg(todayText(), money::text(rules_.lotsCost()))
        : QStringLiteral("%1（%2）").arg(page, todayText());
    try {
        const pageprint::GridPrint print = pageprint::gridPrint(shown, ExpiryWarnings::title(), heading);
        return pageprint::preview(ctx_, this, print.rmf, print.data, {});
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
}

QString TForm_XQKCYJ::exportClicked()
{
    QTableView* grid = currentGrid();
    // The name joins the window title and the tab's caption with a hyphen, which keeps exports of
    // the two lists apart.
    return gridexport::exportView(this, grid,
                                  ExpiryWarnings::title() + QStringLiteral("-") + pages_->tabText(pages_->currentIndex()),
                                  {gridexport::Format::Xlsx, gridexport::Format::Xls, gridexport::Format::Html});
}

} // namespace zorvel
