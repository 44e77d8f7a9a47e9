#include "TForm_NewXtwh.h"

#include "TForm_SZMM.h"
#include "db/Connection.h"
#include "shell/TForm_YHQXWH.h"
#include "startup/LoginContext.h"
#include "ui/Artwork.h"
#include "ui/FormTools.h"
#include "ui/GridDelegates.h"
#include "ui/GridKeys.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zorvel {

namespace {

using maintenance::DictColumn;
using maintenance::DictNode;

// The picture shown while a group node is chosen.
class Emblem : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws the emblem in a centred square whose side is 45% of the shorter edge. In an 800 by 600
    // widget the side is 270 and the corner lies at 265, 165.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(width(), height()) * 0.45;
        art::drawEmblem(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), QColor(42, 140, 130));
    }
};

// The grid, telling whether a cell editor is open. Tab moves from cell to
// cell; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the tree and the
// search box, as in a text editor that keeps Tab for itself.
class Grid : public QTableView {
public:
    using QTableView::QTableView;
    // QAbstractItemView keeps state() protected, so only a subclass can tell the dialog that an
    // editor is open.
    bool editing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        if (tab && (e->modifiers() & Qt::ControlModifier)) {
            // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both mean
            // backwards.
            const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
            // The qualified call passes over the item view's own version, which would turn the
            // move into another Tab press between cells.
            QWidget::focusNextPrevChild(!back);
            return;
        }
        QTableView::keyPressEvent(e);
    }
};

bool editing(const QTableView* grid)
{
    // The cast is unchecked, so the pointer must be a Grid. The constructor makes grid_ as one.
    return static_cast<const Grid*>(grid)->editing();
}

void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<DictNode>& nodes)
{
    for (const DictNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.text);
        // The item carries the address of its DictNode, not a copy. The vectors passed in must
        // therefore stay alive and unmoved as long as the tree is used, since nodeOf turns the
        // number back into a pointer.
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&n)));
        addNodes(item, tree, n.children);
    }
}

// Gives null when the tree has no current item, and nodeChanged passes that on to rules_.choose.
const DictNode* nodeOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<const DictNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// A search panel: its caption and box.
QWidget* searchPanel(QWidget* parent, const QString& caption, QLineEdit** box)
{
    auto* panel = new QWidget(parent);
    auto* label = new QLabel(caption, panel);
    *box = new QLineEdit(panel);
    (*box)->setAccessibleName(caption);
    (*box)->setClearButtonEnabled(true);
    label->setBuddy(*box);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(*box, 1);
    return panel;
}

} // namespace

TForm_NewXtwh::TForm_NewXtwh(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_NewXtwh"));
    setWindowTitle(QStringLiteral("基本信息维护"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 660));

    QToolBar* bar = form::toolBar(this);
    const auto tool = [&](const char* caption, void (TForm_NewXtwh::*slot)()) {
        QAction* a = form::addTool(bar, QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, slot);
        actions_ << a;
        return a;
    };
    add_ = tool("增加", &TForm_NewXtwh::addClicked);
    save_ = tool("保存", &TForm_NewXtwh::saveClicked);
    delete_ = tool("删除", &TForm_NewXtwh::deleteClicked);
    cancel_ = tool("取消", &TForm_NewXtwh::cancelClicked);
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    actions_ << exit;
    bar->addSeparator();
    export_ = tool("导出", &TForm_NewXtwh::exportClicked);
    password_ = tool("设置密码", &TForm_NewXtwh::setPasswordClicked);
    rights_ = tool("用户权限", &TForm_NewXtwh::rightsClicked);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setAccessibleName(QStringLiteral("维护项目"));
    tree_->setFixedWidth(170);
    addNodes(nullptr, tree_, maintenance::dictionaryTree());
    tree_->expandAll();

    auto* tableCaption = new QLabel(QStringLiteral("表名称"), this);
    tableName_ = new QLabel(this);
    tableName_->setAccessibleName(QStringLiteral("表名称"));
    tableName_->setMinimumWidth(120);
    auto* chosenCaption = new QLabel(QStringLiteral("当前选择："), this);
    chosen_ = new QLabel(this);
    chosen_->setAccessibleName(QStringLiteral("当前选择"));
    chosen_->setMinimumWidth(120);
    count_ = new QLabel(this);
    count_->setAccessibleName(QStringLiteral("记录数"));
    auto* labels = new QHBoxLayout;
    labels->addWidget(tableCaption);
    labels->addWidget(tableName_);
    labels->addSpacing(16);
    labels->addWidget(chosenCaption);
    labels->addWidget(chosen_);
    labels->addStretch(1);
    labels->addWidget(count_);

    grid_ = new Grid(this);
    grid_->setAccessibleName(QStringLiteral("数据表格"));
    grid_->setModel(rules_.view());
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setAlternatingRowColors(true);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    enterMovesOn(grid_);
    pasteOneCellWhileEditing(grid_);
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm_NewXtwh::headerClicked);
    // Rows copied from a spreadsheet; a cell editor keeps Ctrl+V for itself.
    paste_ = new QAction(QStringLiteral("粘贴"), grid_);
    paste_->setShortcut(QKeySequence::Paste);
    paste_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    paste_->setToolTip(QStringLiteral("粘贴 (Ctrl+V)：把从电子表格复制的行添加为新记录"));
    connect(paste_, &QAction::triggered, this, &TForm_NewXtwh::pasteClicked);
    grid_->addAction(paste_);
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    drugPanel_ = searchPanel(this, QStringLiteral("药品检索："), &drugSearch_);
    itemPanel_ = searchPanel(this, QStringLiteral("项目检索："), &itemSearch_);
    rulePanel_ = searchPanel(this, QStringLiteral("规则检索："), &ruleSearch_);
    for (QLineEdit* box : {drugSearch_, itemSearch_, ruleSearch_}) {
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) {
            rules_.view()->setSearch(text);
            updateCount();
            updateOperatorTools();
        });
        // Enter and Down go on to the rows found.
        connect(box, &QLineEdit::returnPressed, grid_, [this] {
            grid_->setFocus();
            if (!grid_->currentIndex().isValid() && rules_.view()->rowCount() > 0)
                grid_->setCurrentIndex(rules_.view()->index(0, 0));
        });
    }

    // Sorting by the current column, for the keyboard as a header click is for the mouse.
    sort_ = new QAction(QStringLiteral("排序"), grid_);
    form::bindCommandKey(sort_);
    sort_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(sort_, &QAction::triggered, this, [this] {
        if (grid_->currentIndex().isValid())
            headerClicked(grid_->currentIndex().column());
    });
    grid_->addAction(sort_);
    actions_ << sort_;

    picture_ = new Emblem(this);
    picture_->setAccessibleName(QStringLiteral("基本信息维护"));
    pages_ = new QStackedWidget(this);
    pages_->addWidget(picture_);
    pages_->addWidget(grid_);

    auto* right = new QVBoxLayout;
    right->addLayout(labels);
    right->addWidget(drugPanel_);
    right->addWidget(itemPanel_);
    right->addWidget(rulePanel_);
    right->addWidget(pages_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tree_);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(body, 1);

    connect(tree_, &QTreeWidget::currentItemChanged, this, &TForm_NewXtwh::nodeChanged);
    // Enter on a leaf goes on to its rows.
    connect(tree_, &QTreeWidget::itemActivated, this, [this] {
        if (rules_.hasRows())
            grid_->setFocus();
    });
    connect(rules_.view(), &QAbstractItemModel::rowsInserted, this, &TForm_NewXtwh::updateCount);
    connect(rules_.view(), &QAbstractItemModel::rowsRemoved, this, &TForm_NewXtwh::updateCount);
    connect(rules_.view(), &QAbstractItemModel::modelReset, this, &TForm_NewXtwh::updateCount);
    connect(rules_.view(), &QAbstractItemModel::dataChanged, this, &TForm_NewXtwh::updateOperatorTools);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TForm_NewXtwh::updateOperatorTools);
    // Tab goes from the tree to the search box shown, then to the rows.
    setTabOrder(tree_, drugSearch_);
    setTabOrder(drugSearch_, itemSearch_);
    setTabOrder(itemSearch_, ruleSearch_);
    setTabOrder(ruleSearch_, grid_);
    showNode();
    tree_->setFocus();
}

TForm_NewXtwh::~TForm_NewXtwh()
{
    // rules_ and the delegates are members and are destroyed before QDialog deletes its child
    // widgets, so grid_ outlives them. Detaching the model here keeps the grid from using it
    // during that time.
    grid_->setModel(nullptr);
}

// Returns the first action with exactly this caption, or null. paste_ is not in actions_, so it
// cannot be found this way.
QAction* TForm_NewXtwh::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_NewXtwh::chooseNode(const QString& text)
{
    // Searches all levels of the tree. With several matches the first is taken, and with none the
    // current node stays; setting the item runs nodeChanged just as a click does.
    const QList<QTreeWidgetItem*> found = tree_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        tree_->setCurrentItem(found.first());
}

void TForm_NewXtwh::nodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // Putting the previous item back after a failure fires this slot again. Without the flag, that
    // node would be chosen anew and its held changes would be at risk.
    if (reverting_)
        return;
    // A node's held changes are thrown away when another is chosen.
    if (editing(grid_))
        grid_->setCurrentIndex(QModelIndex());
    try {
        rules_.choose(nodeOf(current));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        // The node shown before stays, with its held changes.
        reverting_ = true;
        tree_->setCurrentItem(previous);
        reverting_ = false;
        return;
    }
    // No column has the number -1, so the first header click on the new table sorts ascending,
    // whatever was sorted before.
    sortColumn_ = -1;
    grid_->horizontalHeader()->setSortIndicatorShown(false);
    showNode();
}

void TForm_NewXtwh::showNode()
{
    const DictNode* node = rules_.node();
    drugPanel_->hide();
    itemPanel_->hide();
    rulePanel_->hide();
    clearSearchBoxes();
    for (QAction* a : {add_, save_, delete_, cancel_, export_, password_, rights_, paste_, sort_})
        a->setEnabled(false);
    tableName_->setText(rules_.tableName());
    chosen_->setText(rules_.chosenText());
    if (!rules_.hasRows()) {
        pages_->setCurrentWidget(picture_);
        updateCount();
        return;
    }
    pages_->setCurrentWidget(grid_);
    setDelegates();
    drugPanel_->setVisible(node->search == maintenance::Search::Drugs);
    itemPanel_->setVisible(node->search == maintenance::Search::ChargeItems);
    rulePanel_->setVisible(node->search == maintenance::Search::Rules);
    for (QAction* a : {add_, save_, delete_, cancel_, export_, sort_})
        a->setEnabled(true);
    add_->setEnabled(rules_.canAdd());
    delete_->setEnabled(rules_.canDelete());
    paste_->setEnabled(rules_.canAdd());
    grid_->resizeColumnsToContents();
    for (int col = 0; col < rules_.view()->columnCount(); ++col)
        grid_->setColumnWidth(col, std::clamp(grid_->columnWidth(col) + 12, 64, 220));
    if (rules_.view()->rowCount() > 0)
        grid_->setCurrentIndex(rules_.view()->index(0, 0));
    updateCount();
    updateOperatorTools();
}

void TForm_NewXtwh::takeBackFocus()
{
    // The password and rights windows close themselves right after their
    // message; the window manager may then leave no window active.
    activateWindow();
    grid_->setFocus();
}

void TForm_NewXtwh::clearSearchBoxes()
{
    for (QLineEdit* box : {drugSearch_, itemSearch_, ruleSearch_}) {
        QSignalBlocker block(box);
        box->clear();
    }
}

void TForm_NewXtwh::setDelegates()
{
    // The previous table may have had more columns, so the loop runs past the present count: with
    // 10 columns it resets 0 to 25. This must precede delegates_.clear(), because the view does
    // not own its delegates and would be left pointing at destroyed ones.
    for (int col = 0; col < rules_.view()->columnCount() + 16; ++col)
        grid_->setItemDelegateForColumn(col, nullptr);
    delegates_.clear();
    const DictNode* node = rules_.node();
    for (size_t i = 0; i < node->columns.size(); ++i) {
        const DictColumn& col = node->columns[i];
        const int column = static_cast<int>(i);
        // Choices come before the kind, so a numeric column with a choice list gets the list and
        // not the number editor. Plain text columns without choices keep the grid's default
        // editor. Position i in node->columns is also the grid column.
        if (col.choices != maintenance::Choices::None) {
            auto d = std::make_unique<PickListDelegate>();
            d->setChoices(rules_.choices(column));
            grid_->setItemDelegateForColumn(column, d.get());
            delegates_.push_back(std::move(d));
        } else if (col.kind != DictColumn::Kind::Text) {
            auto d = std::make_unique<NumberDelegate>();
            grid_->setItemDelegateForColumn(column, d.get());
            delegates_.push_back(std::move(d));
        }
    }
}

// Gives -1 when no cell is current; callers pass this straight to rules_.
int TForm_NewXtwh::currentRow() const
{
    const QModelIndex i = grid_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TForm_NewXtwh::updateOperatorTools()
{
    // Rights need only an operator row, while setting a password also needs an administrator to be
    // logged in.
    const bool on = rules_.operatorRow(currentRow());
    rights_->setEnabled(on);
    password_->setEnabled(on && ctx_.isAdministrator());
}

void TForm_NewXtwh::updateCount()
{
    count_->setText(rules_.countText());
}

void TForm_NewXtwh::commitEdits()
{
    // Moving the current cell away and back hands an open editor's text to the model.
    if (!editing(grid_))
        return;
    // The cell is remembered and restored so that the caller still finds the same current row and
    // column after the commit.
    const QModelIndex at = grid_->currentIndex();
    grid_->setCurrentIndex(QModelIndex());
    grid_->setCurrentIndex(at);
}

void TForm_NewXtwh::headerClicked(int column)
{
    if (!rules_.hasRows())
        return;
    commitEdits();
    // A second click on the same column reverses the order, and another column starts ascending.
    // Clicking column 2 three times gives ascending, descending, ascending; column 3 after that
    // gives ascending.
    sortOrder_ = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->horizontalHeader()->setSortIndicator(column, sortOrder_);
    rules_.view()->sort(column, sortOrder_);
}

void TForm_NewXtwh::addClicked()
{
    if (!rules_.canAdd())
        return;
    commitEdits();
    clearSearchBoxes();
    const int row = rules_.add();
    if (row < 0)
        return;
    // Only doctors are offered by registration and examination orders: ask.
    if (rules_.node()->operators)
        rules_.setDoctor(row, Messages::instance().confirm(
                                  this, QStringLiteral("新增操作员的人员类型：是医生吗？\n（医生出现在挂号和检查治疗的医生列表中；"
                                                       "选“取消”则不是医生，以后可在“人员类型”一栏修改。）")));
    const QModelIndex at = rules_.view()->index(row, 0);
    grid_->setFocus();
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
    grid_->edit(at);
}

void TForm_NewXtwh::saveClicked()
{
    saveHeld();
}

bool TForm_NewXtwh::saveHeld()
{
    if (!rules_.hasRows())
        return false;
    commitEdits();
    const QModelIndex current = grid_->currentIndex();
    maintenance::BasicInfo::SaveResult result;
    try {
        result = rules_.save([this](const QString& question) {
            return Messages::instance().confirm(this, question, Messages::Default::Cancel);
        });
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    if (!result.saved) {
        if (!result.refusal.isEmpty())
            Messages::instance().notice(this, result.refusal);
        return false;
    }
    // The rows were read back: the same place again.
    if (rules_.view()->rowCount() > 0) {
        const int row = std::clamp(current.row(), 0, rules_.view()->rowCount() - 1);
        grid_->setCurrentIndex(rules_.view()->index(row, std::max(current.column(), 0)));
    }
    Messages::instance().notice(this, maintenance::BasicInfo::savedMessage());
    for (const QString& n : result.notices)
        Messages::instance().notice(this, n);
    updateOperatorTools();
    return true;
}

void TForm_NewXtwh::deleteClicked()
{
    if (!rules_.canDelete())
        return;
    commitEdits();
    // remove refuses by returning false, for which the user sees the message about there being no
    // rows.
    if (!rules_.remove(currentRow()))
        Messages::instance().notice(this, maintenance::BasicInfo::noRowsMessage());
    updateOperatorTools();
}

void TForm_NewXtwh::cancelClicked()
{
    if (!rules_.hasRows())
        return;
    // Leaving the cell hands the editor's text to the held rows, where cancel discards it with the
    // rest. The cell is not restored as in commitEdits, since the first row is made current
    // afterwards.
    if (editing(grid_))
        grid_->setCurrentIndex(QModelIndex());
    rules_.cancel();
    if (rules_.view()->rowCount() > 0)
        grid_->setCurrentIndex(rules_.view()->index(0, 0));
    updateOperatorTools();
}

void TForm_NewXtwh::exportClicked()
{
    if (!rules_.hasRows())
        return;
    commitEdits();
    gridexport::exportView(this, grid_, rules_.chosenText());
}

void TForm_NewXtwh::setPasswordClicked()
{
    int row = currentRow();
    if (!ctx_.isAdministrator() || !rules_.operatorRow(row))
        return;
    commitEdits();
    QString why;
    std::optional<QVariant> key = rules_.savedOperator(row, &why);
    const QString name = rules_.userName(row);
    const QString office = rules_.userOffice(row);
    // An operator not saved yet is saved first (all held rows), when asked to.
    if (!key && !why.isEmpty()) {
        if (!Messages::instance().confirm(
                this, QStringLiteral("操作员“%1”还没有保存。先保存，再设置密码吗？").arg(name)))
            return;
        if (!saveHeld())
            return;
        row = rules_.operatorViewRow(name, office);
        key = rules_.savedOperator(row, &why);
        if (!key)
            return;
        grid_->setCurrentIndex(rules_.view()->index(row, 0));
    }
    if (!key)
        return;
    TForm_SZMM w(*ctx_.connection, *key, name, office, this, ctx_);
    w.exec();
    takeBackFocus();
}

void TForm_NewXtwh::rightsClicked()
{
    const int row = currentRow();
    if (!rules_.operatorRow(row))
        return;
    commitEdits();
    TForm_YHQXWH w(*ctx_.connection, rules_.userName(row), rules_.userOffice(row), this, ctx_);
    w.exec();
    takeBackFocus();
}

void TForm_NewXtwh::pasteClicked()
{
    pasteText(QGuiApplication::clipboard()->text());
}

void TForm_NewXtwh::pasteText(const QString& text)
{
    if (!rules_.canAdd())
        return;
    commitEdits();
    clearSearchBoxes();
    // paste returns a message when it refuses the text and nothing when it succeeds. Only after
    // success is firstPastedRow used, to bring the first of the new rows into view.
    if (const auto refused = rules_.paste(text)) {
        Messages::instance().notice(this, *refused);
        return;
    }
    const QModelIndex at = rules_.view()->index(rules_.firstPastedRow(), 0);
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
    updateCount();
}

void TForm_NewXtwh::reject()
{
    // An open editor's text has to reach the model before isDirty is asked; otherwise a change
    // still being typed would not count, and the window could close without the question.
    commitEdits();
    if (form::mayDiscard(this, rules_.isDirty()))
        QDialog::reject();
}

} // namespace zorvel
