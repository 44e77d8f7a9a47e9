/*
 * Lays out the lines grid with its footer above the searchable item list and passes the user's
 * actions on to ItemLines. Enter in the search field and a double-click both reach addCurrentItem,
 * which maps the filtered row back to its item and moves the grid to the filled line. Changes to
 * the lines model come back as signals that refresh the footer's total. Adding, deleting and
 * dropping lines first call finishEditing, so that an open cell editor is settled before the rows
 * change. A window calls setTotalColumns to get a total and open to fill the item list.
 */
#include "ItemLinesPanel.h"

#include "ItemLines.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/Look.h"
#include "ui/TableModels.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// The current row on sky blue, also while the list has no focus.
void markCurrentRow(QTableView* view)
{
    QPalette p = view->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, look::kBlue);
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(p);
}

} // namespace

ItemLinesPanel::ItemLinesPanel(ItemLines& lines, const QString& pageCaption, QWidget* parent)
    : QWidget(parent)
    , lines_(lines)
{
    pages_ = new QTabWidget(this);
    auto* page = new QWidget(pages_);
    lineGrid_ = new QTableView(page);
    lineGrid_->setObjectName(QStringLiteral("lineGrid"));
    lineGrid_->setModel(&lines_.lines());
    lineGrid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    lineGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With AnyKeyPressed, typing on a cell starts editing it at once, without a double-click.
    lineGrid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    pasteOneCellWhileEditing(lineGrid_);
    lineGrid_->verticalHeader()->setDefaultSectionSize(24);
    lineGrid_->verticalHeader()->setFixedWidth(24);
    lineGrid_->horizontalHeader()->setHighlightSections(false);
    lineGrid_->horizontalHeader()->setStretchLastSection(true);
    lineGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lineGrid_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click first makes the cell under the pointer current, so the menu deletes the
        // line that was clicked. On empty space the current cell stays, and the entry is disabled
        // when there is none.
        const QModelIndex hit = lineGrid_->indexAt(at);
        if (hit.isValid())
            lineGrid_->setCurrentIndex(hit);
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("删除此行记录"));
        remove->setEnabled(currentLine() >= 0);
        // A dismissed menu returns null, which does not match the action, so nothing is deleted.
        if (menu.exec(lineGrid_->viewport()->mapToGlobal(at)) == remove)
            deleteCurrentLine();
    });
    footer_ = new GridFooter(lineGrid_, page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(lineGrid_, 1);
    pageLayout->addWidget(footer_);
    pages_->addTab(page, pageCaption);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchBox"));
    search_->setPlaceholderText(QStringLiteral("收费代码、拼音码、自定义码或项目名称"));
    auto* searchLabel = new QLabel(QStringLiteral("项目名称"), this);
    searchLabel->setBuddy(search_);
    itemList_ = new QTableView(this);
    itemList_->setObjectName(QStringLiteral("itemList"));
    itemList_->setModel(&lines_.itemFilter());
    setupListView(itemList_);
    itemList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    markCurrentRow(itemList_);
    // The filter model is handed over along with the view, since the list shows filter rows and
    // not rows of items().
    bindSearchBox(search_, itemList_, &lines_.itemFilter(), [this] { addCurrentItem(AddedBy::Enter); });
    connect(itemList_, &QTableView::doubleClicked, this, [this] { addCurrentItem(AddedBy::DoubleClick); });

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(searchRow);
    lowerLayout->addWidget(itemList_, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(pages_);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // These four signals cover edits, added and removed lines, and a reset, so no caller has to
    // refresh the total itself.
    QAbstractItemModel* model = &lines_.lines();
    connect(model, &QAbstractItemModel::dataChanged, this, &ItemLinesPanel::showTotal);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ItemLinesPanel::showTotal);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ItemLinesPanel::showTotal);
    connect(model, &QAbstractItemModel::modelReset, this, &ItemLinesPanel::showTotal);
}

// The footer is emptied before the new columns are stored into it, so a second call with other
// columns does not leave the old texts behind.
void ItemLinesPanel::setTotalColumns(int captionColumn, int amountColumn)
{
    captionColumn_ = captionColumn;
    amountColumn_ = amountColumn;
    footer_->clear();
    footer_->setText(captionColumn_, QStringLiteral("总计："));
    showTotal();
}

void ItemLinesPanel::showTotal()
{
    // Until setTotalColumns has run, amountColumn_ is -1 and line changes leave the footer alone.
    if (amountColumn_ >= 0)
        footer_->setText(amountColumn_, cellText(lines_.total(), ColumnSpec::Kind::Money));
}

void ItemLinesPanel::open()
{
    search_->clear();
    lines_.itemFilter().setText(QString());
    // Lines and items are emptied before loading, so if loadItems throws, nothing of the previous
    // session of the panel is left showing.
    lines_.clear();
    lines_.items().clear();
    lines_.loadItems();
    itemList_->resizeColumnsToContents();
    // A current row from the start lets Enter add an item without moving in the list first.
    if (itemList_->model()->rowCount() > 0)
        itemList_->setCurrentIndex(itemList_->model()->index(0, 0));
}

int ItemLinesPanel::addCurrentItem(AddedBy how)
{
    const QModelIndex current = itemList_->currentIndex();
    int line = -1;
    if (current.isValid()) {
        // The open editor is written back first, because addItem may fill that very line and its
        // blank test has to see what was typed.
        finishEditing();
        // The list's row counts only the matches, while addItem expects a row of items(): with a
        // search active, the first match may be item 40.
        const int itemRow = lines_.itemFilter().mapToSource(current).row();
        line = lines_.addItem(itemRow, currentLine(), addedValues ? addedValues(how) : QVariantMap());
        if (line >= 0) {
            int column = lineGrid_->currentIndex().isValid() ? lineGrid_->currentIndex().column() : 0;
            // Moves right past hidden columns so the current cell is visible: with column 0 hidden
            // and no current cell, it lands on column 1. The bound stops the search at the last
            // column.
            while (column + 1 < lines_.lines().columnCount() && lineGrid_->isColumnHidden(column))
                ++column;
            lineGrid_->setCurrentIndex(lines_.lines().index(line, column));
        }
    }
    // Enter empties the search for the next item even if nothing was added; a double-click keeps
    // it, so several matches can be added in turn.
    if (how == AddedBy::Enter) {
        search_->clear();
        lines_.itemFilter().setText(QString());
    }
    return line;
}

int ItemLinesPanel::currentLine() const
{
    const QModelIndex current = lineGrid_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ItemLinesPanel::deleteCurrentLine()
{
    // The editor is closed before its row goes away; the line is read afterwards.
    finishEditing();
    const int line = currentLine();
    if (line >= 0)
        lines_.removeLine(line);
}

void ItemLinesPanel::dropLines()
{
    finishEditing();
    lines_.clear();
}

void ItemLinesPanel::finishEditing()
{
    // The open editor of the current cell, if any.
    if (QWidget* editor = lineGrid_->indexWidget(lineGrid_->currentIndex())) {
        // commitData and closeEditor are protected slots of the view, hence the calls by name.
        // Committing comes first, as closing alone would lose the typed text. A number the model
        // refuses leaves the old value in the line.
        QMetaObject::invokeMethod(lineGrid_, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(lineGrid_, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

} // namespace zorvel
