/*
 * Shows one operator's rights as a tickable list and stores them on request. OperatorRightsModel
 * keeps no data of its own: it reads the rows from OperatorRights and passes ticks back to it, and
 * the dialog drives both. Showing the dialog loads the rows inside a model reset; ticks, 全选 and 全清
 * then change the marks in memory until saveClicked() writes them. The model must be told of every
 * change made to the rules directly, through reload() or marksChanged(), or the grid shows old
 * marks.
 */
#include "TForm_YHQXWH.h"

#include "OperatorRights.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

namespace zorvel {

// The grid's view of the operator's marks: 序号, 菜单中文名称, 选择.
class OperatorRightsModel : public QAbstractTableModel {
public:
    // The values are the column positions used by the model, the headers and the grid's width
    // settings; ColumnCount must stay last to give their number.
    enum Column { Number, Caption, Mark, ColumnCount };

    explicit OperatorRightsModel(OperatorRights& rules, QObject* parent)
        : QAbstractTableModel(parent)
        , rules_(rules)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent means a cell, and cells of a flat table have no children, hence zero.
        return parent.isValid() ? 0 : static_cast<int>(rules_.rows().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const OperatorRights::Row& r = rules_.rows().at(static_cast<size_t>(index.row()));
        switch (index.column()) {
        case Number:
            if (role == Qt::DisplayRole)
                return r.xh;
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignCenter);
            break;
        case Caption:
            // Trimmed for display only; the row keeps the text that save() will store.
            if (role == Qt::DisplayRole)
                return r.cdmccn.trimmed();
            break;
        case Mark:
            // The column answers no display role, so its cells show a tick box without text.
            if (role == Qt::CheckStateRole)
                return r.marked ? Qt::Checked : Qt::Unchecked;
            break;
        default:
            break;
        }
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Anything but a tick in the 选择 column is refused, which leaves the number and caption
        // read-only.
        if (!index.isValid() || index.column() != Mark || role != Qt::CheckStateRole)
            return false;
        rules_.setMarked(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Only the 选择 column can be ticked, but cells of the other columns can still be current,
        // which lets Space work from anywhere in a row.
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == Mark)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case Number:
            return QStringLiteral("序号");
        case Caption:
            return QStringLiteral("菜单中文名称");
        case Mark:
            return QStringLiteral("选择");
        default:
            return {};
        }
    }

    // Runs a change of the rows inside a model reset, also when it throws.
    void reload(const std::function<void()>& change)
    {
        // The change may alter the number of rows, so views have to drop their indexes first. The
        // reset also clears the grid's current cell, which is why the dialog goes to the first row
        // after loading.
        beginResetModel();
        try {
            change();
        } catch (...) {
            // Each begin needs its end: without this a failed load would leave the grid stuck in
            // an unfinished reset.
            endResetModel();
            throw;
        }
        endResetModel();
    }

    void marksChanged()
    {
        // The number of rows is the same, so announcing the one column is enough and no reset is
        // needed. With no rows the last index would be invalid, hence the test.
        if (rowCount() > 0)
            emit dataChanged(index(0, Mark), index(rowCount() - 1, Mark), {Qt::CheckStateRole});
    }

private:
    OperatorRights& rules_;
};

// Builds the widgets only; nothing is read from the database until the dialog is shown. rules_ is
// created in the initializer list because the model below takes a reference to it.
TForm_YHQXWH::TForm_YHQXWH(Connection& c, QString operatorName, QString medOffice, QWidget* parent, audit::Actor who)
    : QDialog(parent)
    , rules_(std::make_unique<OperatorRights>(c, std::move(operatorName), std::move(medOffice), std::move(who)))
{
    setWindowTitle(QStringLiteral("用户权限分配"));
    form::fitToScreen(this, QSize(560, 640));

    QToolBar* tools = form::toolBar(this);
    save_ = form::addTool(tools, QStringLiteral("保存"));
    exit_ = form::addTool(tools, QStringLiteral("退出"));
    tools->addSeparator();
    selectAll_ = form::addTool(tools, QStringLiteral("全选"));
    clearAll_ = form::addTool(tools, QStringLiteral("全清"));
    connect(save_, &QAction::triggered, this, &TForm_YHQXWH::saveClicked);
    // reject() is virtual, so this reaches the override that asks about unsaved marks.
    connect(exit_, &QAction::triggered, this, &QDialog::reject);
    connect(selectAll_, &QAction::triggered, this, [this] { markAll(true); });
    connect(clearAll_, &QAction::triggered, this, [this] { markAll(false); });

    name_ = form::readOnlyBox(this);
    office_ = form::readOnlyBox(this);
    auto* fields = new QGridLayout;
    form::addRow(fields, 0, QStringLiteral("操作员名称"), name_);
    form::addRow(fields, 1, QStringLiteral("操作员科室"), office_);

    model_ = new OperatorRightsModel(*rules_, this);
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops cell editors from opening; a click on a tick box still works, since the item delegate
    // handles it without an editor.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setAlternatingRowColors(true);
    // Lets eventFilter() see the Space key before the grid does.
    grid_->installEventFilter(this);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setSectionResizeMode(OperatorRightsModel::Number, QHeaderView::Fixed);
    grid_->horizontalHeader()->setSectionResizeMode(OperatorRightsModel::Caption, QHeaderView::Stretch);
    grid_->horizontalHeader()->setSectionResizeMode(OperatorRightsModel::Mark, QHeaderView::Fixed);
    grid_->setColumnWidth(OperatorRightsModel::Number, 60);
    grid_->setColumnWidth(OperatorRightsModel::Mark, 64);
    grid_->setStyleSheet(QStringLiteral("QTableView { selection-background-color: %1; selection-color: black; }")
                             .arg(look::kBlue.name()));

    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(grid_);
    pages->addTab(page, QStringLiteral("用户权限列表"));

    auto* layout = new QVBoxLayout(this);
    // Put in as the menu bar, the toolbar lies along the top edge, outside the layout's margins.
    layout->setMenuBar(tools);
    layout->addLayout(fields);
    layout->addWidget(pages, 1);
}

// Defined here, where OperatorRights is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TForm_YHQXWH::~TForm_YHQXWH() = default;

void TForm_YHQXWH::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Loading again then would throw away marks not yet saved.
    if (!e->spontaneous())
        load();
}

void TForm_YHQXWH::load()
{
    name_->setText(rules_->operatorName());
    office_->setText(rules_->medOffice());
    try {
        // reload() passes a DbError on after ending the reset, so the grid is usable with the
        // earlier rows when the message appears.
        model_->reload([this] { rules_->load(); });
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    moveToFirstRow();
}

void TForm_YHQXWH::markAll(bool marked)
{
    // The marks change first and are announced second, because the grid reads them back from the
    // rules when it repaints.
    rules_->markAll(marked);
    model_->marksChanged();
    moveToFirstRow();
}

void TForm_YHQXWH::moveToFirstRow()
{
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, OperatorRightsModel::Number));
}

void TForm_YHQXWH::toggleCurrent()
{
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return;
    // The current cell may lie in any column, so the tick is looked up in the same row.
    const QModelIndex mark = current.siblingAtColumn(OperatorRightsModel::Mark);
    const bool marked = mark.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Goes through the model rather than the rules, so that the grid is told to repaint the cell.
    model_->setData(mark, marked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool TForm_YHQXWH::eventFilter(QObject* o, QEvent* e)
{
    if (o == grid_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Space with a modifier passes on to the grid. Plain Space is swallowed, since on the 选择
        // column the delegate would otherwise toggle the tick a second time and undo it.
        if (k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier) {
            toggleCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

bool TForm_YHQXWH::hasUnsavedWork() const
{
    return rules_->changed();
}

void TForm_YHQXWH::reject()
{
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

void TForm_YHQXWH::saveClicked()
{
    try {
        // On failure the dialog stays open with its marks, so the operator can try again.
        rules_->save();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    Messages::instance().notice(this, QStringLiteral("保存成功!"));
    // accept() does not pass through reject(), so no question about unsaved marks follows.
    accept();
}

} // namespace zorvel
