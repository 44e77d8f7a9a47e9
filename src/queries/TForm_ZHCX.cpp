/*
 * Lets the user assemble conditions and shows the matching rows of one table. addClicked() and
 * removeClicked() change conditions_ and redraw list_ from it; the result stays as it was until
 * queryClicked() turns the conditions into a where clause, hands it to result_ with setQuery() and
 * calls run(). sortBy() runs that same query again in another order, and printing and exporting
 * read result_. sortColumn_ and sortOrder_ hold the order in force, and showCount() has to follow
 * whatever changes the rows.
 */
#include "TForm_ZHCX.h"

#include "ReportReading.h"

#include "PagePrint.h"
#include "QueryForms.h"
#include "db/Connection.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/GridFooter.h"
#include "ui/Money.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// Not editable, so currentText() is one of the given items, or empty when there are none.
QComboBox* listBox(const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setEditable(false);
    return box;
}

} // namespace

// A mode that is not found becomes an empty Mode: the window still opens, but the field box has
// nothing to choose.
TForm_ZHCX::TForm_ZHCX(LoginContext& ctx, const QString& modeName, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , mode_(combined::mode(modeName, caption).value_or(combined::Mode{}))
{
    setObjectName(QStringLiteral("TForm_ZHCX"));
    setWindowTitle(caption);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    resize(1000, 680);
    // The size above is what the window returns to when it is no longer maximized.
    setWindowState(Qt::WindowMaximized);

    QToolBar* bar = form::toolBar(this);
    QAction* add = form::addTool(bar, QStringLiteral("添加"));
    QAction* remove = form::addTool(bar, QStringLiteral("删除"));
    bar->addSeparator();
    QAction* query = form::addTool(bar, QStringLiteral("查询"));
    QAction* print = form::addTool(bar, QStringLiteral("打印"));
    QAction* save = form::addTool(bar, QStringLiteral("导出"));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    actions_ = {add, remove, query, print, save, exit};
    connect(add, &QAction::triggered, this, &TForm_ZHCX::addClicked);
    connect(remove, &QAction::triggered, this, &TForm_ZHCX::removeClicked);
    connect(query, &QAction::triggered, this, [this] { queryClicked(); });
    connect(print, &QAction::triggered, this, [this] { printClicked(); });
    connect(save, &QAction::triggered, this, [this] { exportClicked(); });
    // reject() is virtual, so this connection reaches the override below and asks before
    // conditions are lost.
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    // Left: " 条件".
    auto* group = new QGroupBox(QStringLiteral(" 条件"), this);
    QStringList captions;
    for (const combined::Field& f : mode_.fields)
        captions << f.caption;
    field_ = listBox(captions, group);
    operator_ = listBox(combined::operators(), group);
    value_ = new QLineEdit(group);
    logic_ = listBox({combined::andWord(), combined::orWord()}, group);
    list_ = new QListWidget(group);
    list_->setAccessibleName(QStringLiteral("查询条件"));
    auto* fields = new QGridLayout(group);
    queryform::addField(fields, 0, QStringLiteral("名称"), field_);
    queryform::addField(fields, 1, QStringLiteral("关系"), operator_);
    queryform::addField(fields, 2, QStringLiteral("值"), value_);
    queryform::addField(fields, 3, QStringLiteral("逻辑关系"), logic_);
    fields->addWidget(list_, 4, 0, 1, 2);
    fields->setRowStretch(4, 1);
    group->setFixedWidth(280);
    // Enter walks 逻辑关系 → 名称 → 关系 → 值, and in 值 adds the condition.
    form::enterChain({logic_, field_, operator_, value_}, [this] { addClicked(); });

    // Right: the result.
    grid_ = queryform::resultList(&result_, caption, this);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 marks no column: the rows start in the query's own order.
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm_ZHCX::sortBy);
    // The keyboard's way to the same sort: the list's menu key sorts by the current column.
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The column is -1 while no cell is current, which disables the entry. The position
        // arrives in viewport coordinates, hence the mapping through viewport(). A dismissed menu
        // returns null from exec() and so does not sort.
        const int column = grid_->currentIndex().column();
        QMenu menu(this);
        QAction* sort = menu.addAction(QStringLiteral("按此列排序"));
        sort->setEnabled(column >= 0 && result_.rowCount() > 0);
        if (menu.exec(grid_->viewport()->mapToGlobal(at)) == sort)
            sortBy(column);
    });
    footer_ = new GridFooter(grid_, this);
    count_ = new QLabel(this);
    result_.onError = [this](const QString& message) { Messages::instance().plain(this, message); };
    // Once the rest of the rows is in, the label changes from "已显示前" to the final count and the
    // total can appear.
    result_.onComplete = [this] { showCount(); };
    // Describes the result without running it; queryClicked() does that. The fallback table and
    // key serve the empty Mode, whose own names are empty.
    result_.setQuery(ctx_.connection, mode_.table.isEmpty() ? QStringLiteral("MZ_MXZ") : mode_.table,
                     mode_.key.isEmpty() ? QStringLiteral("XH") : mode_.key, mode_.columns, {});

    auto* right = new QVBoxLayout;
    right->addWidget(grid_, 1);
    right->addWidget(footer_);
    right->addWidget(count_);
    auto* body = new QHBoxLayout;
    body->addWidget(group);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(body);

    showCount();
    field_->setFocus(Qt::OtherFocusReason);
}

QString TForm_ZHCX::dropConditionsQuestion()
{
    return QStringLiteral("查询条件将被清除，确定退出吗？");
}

// A value typed but not yet added counts as work to lose, blanks alone do not. Cancel is the
// default answer, so a hasty Enter keeps the window. Closing it from the title bar comes here too,
// as QDialog's close event calls reject().
void TForm_ZHCX::reject()
{
    const bool assembled = !conditions_.isEmpty() || !value_->text().trimmed().isEmpty();
    if (assembled && !Messages::instance().confirm(this, dropConditionsQuestion(), Messages::Default::Cancel))
        return;
    QDialog::reject();
}

// Matches the caption exactly; null when there is no such action.
QAction* TForm_ZHCX::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The list is rebuilt as a whole, so its rows match the positions in conditions_, which
// removeClicked() relies on. Callers pass size() - 1, which is -1 for an empty list and selects
// nothing.
void TForm_ZHCX::showConditions(int selected)
{
    list_->clear();
    list_->addItems(conditions_.lines());
    if (selected >= 0 && selected < list_->count())
        list_->setCurrentRow(selected);
}

// The footer is cleared first, so a total from an earlier result cannot remain. It is filled again
// when the total is known, the mode has an amount column and there are rows.
void TForm_ZHCX::showCount()
{
    count_->setText(result_.complete() ? QStringLiteral("共 %1 条记录").arg(result_.rowCount())
                                       : QStringLiteral("已显示前 %1 条记录，正在读取其余记录……").arg(result_.rowCount()));
    // The total comes with the count of every row.
    footer_->clear();
    const int amount = mode_.columnIndex(mode_.amount);
    if (const std::optional<qint64> cents = result_.totalCents(); cents && amount >= 0 && result_.rowCount() > 0) {
        footer_->setText(0, QStringLiteral("合计："));
        footer_->setText(amount, money::centsText(*cents));
    }
}

// conditions_.add() returns the reason for a refusal, or an empty string. After a refusal the
// value stays in its box to be corrected. After success it is cleared and the focus goes to 逻辑关系,
// where the Enter chain starts for the next condition.
void TForm_ZHCX::addClicked()
{
    const QString refused =
        conditions_.add(field_->currentText(), operator_->currentText(), value_->text(), logic_->currentText());
    if (!refused.isEmpty()) {
        Messages::instance().notice(this, refused);
        value_->setFocus(Qt::OtherFocusReason);
        return;
    }
    value_->clear();
    showConditions(conditions_.size() - 1);
    logic_->setFocus(Qt::OtherFocusReason);
}

// Selects the last remaining condition, not the neighbour: with three conditions, removing row 0
// leaves two and selects row 1.
void TForm_ZHCX::removeClicked()
{
    const int at = list_->currentRow();
    if (at < 0)
        return;
    conditions_.remove(at);
    showConditions(conditions_.size() - 1);
}

// Both refusals come before result_ is touched, so the rows of the last query stay on show. Once
// setQuery() has been called the old result is given up, even if run() then fails.
bool TForm_ZHCX::queryClicked()
{
    if (conditions_.isEmpty()) {
        Messages::instance().notice(this, combined::ConditionList::noConditionMessage());
        return false;
    }
    const combined::Where w = combined::where(ctx_.dialect, mode_, conditions_.conditions());
    if (!w.refused.isEmpty()) {
        Messages::instance().notice(this, w.refused);
        return false;
    }
    result_.setQuery(ctx_.connection, mode_.table, mode_.key, mode_.columns, {w.sql, w.binds}, mode_.amount);
    // The new result starts unsorted. With the old column left here, the first click on a column
    // that had been sorted ascending would sort it descending.
    sortColumn_ = -1;
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result_.run();
    } catch (const DbError& e) {
        // Override cursors stack, so the one set above needs its own restore here, before the
        // message box opens, as well as on the normal path.
        QApplication::restoreOverrideCursor();
        showCount();
        Messages::instance().plain(this, e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    grid_->scrollToTop();
    grid_->resizeColumnsToContents();
    showCount();
    if (result_.rowCount() > 0) { // the keys go on in the result: arrows, the menu key's sort
        grid_->setCurrentIndex(result_.index(0, 0));
        grid_->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Sorts by running the query again with the column's field, not by rearranging the rows at hand.
// From an unsorted result, clicks on column 2 give ascending, descending, ascending; a click on
// another column starts at ascending again. Without rows, or with a column outside the mode's,
// nothing happens.
void TForm_ZHCX::sortBy(int column)
{
    if (column < 0 || column >= mode_.columns.size() || result_.rowCount() == 0)
        return;
    // The order shown is the window's own: a click on a title has already
    // flipped the header's marker by the time it reaches here.
    const Qt::SortOrder order =
        column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result_.run(mode_.columns[column].field, order);
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        showCount();
        Messages::instance().plain(this, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    // Recorded after run() has succeeded, so after a failure the next click on the column tries
    // the same order again.
    sortColumn_ = column;
    sortOrder_ = order;
    // Overrides the marker that the header flipped by itself, and sets it when the sort came from
    // the menu.
    grid_->horizontalHeader()->setSortIndicator(column, order);
    grid_->scrollToTop();
    showCount();
}

bool TForm_ZHCX::printClicked()
{
    return pageprint::previewList(ctx_, this, result_, grid_, ReportReading::plainCaption(this), kMaxPrintRows);
}

// finish() comes before the row count is tested, because the result may still be reading; the
// export is meant to hold all rows, not just those shown so far. Returns an empty path when there
// is nothing to export.
QString TForm_ZHCX::exportClicked()
{
    result_.finish();
    if (result_.rowCount() == 0) {
        Messages::instance().notice(this, QStringLiteral("没有可以导出的记录！"));
        return {};
    }
    using gridexport::Format;
    return gridexport::exportView(this, grid_, ReportReading::plainCaption(this), {Format::Xlsx, Format::Xls, Format::Html},
                                  [this](const QList<int>& columns) { return result_.exportRows(columns); });
}

} // namespace zorvel
