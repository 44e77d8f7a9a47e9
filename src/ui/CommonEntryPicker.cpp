/*
 * Loads one table's code, pinyin and entry columns into rows_ and shows them through two layers:
 * model_ presents rows_ for editing, and filter_ narrows model_ to the search text for the list.
 * Indexes taken from the list therefore belong to filter_ and are mapped back before they address
 * rows_ or model_. Adding, deleting and pasting go through model_, and saveChanges() submits rows_
 * to the database. Whenever rows_ itself is loaded, reverted or submitted, model_->refresh() has
 * to follow so that the list shows the result.
 */
#include "CommonEntryPicker.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/GridKeys.h"
#include "ui/GridPaste.h"
#include "ui/Messages.h"
#include "ui/PinyinModel.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

CommonEntryPicker::Kind CommonEntryPicker::addresses(const QString& caption, bool confirmButton)
{
    // The last field is left out, so choosing keeps its default of true.
    return {QStringLiteral("MZ_DZDM"), QStringLiteral("DZ"), QStringLiteral("地址"), caption, confirmButton};
}

CommonEntryPicker::Kind CommonEntryPicker::diagnoses(const QString& caption, bool confirmButton)
{
    return {QStringLiteral("MZ_MZCYZD"), QStringLiteral("MZZD"), QStringLiteral("门诊诊断"), caption, confirmButton};
}

// Takes the kind by value, so the caller's own stays as it was. With both flags false the
// constructor puts "退出" first and leaves double-click and Enter to cell editing.
CommonEntryPicker::Kind CommonEntryPicker::maintained(Kind kind)
{
    kind.confirmButton = false;
    kind.choosing = false;
    return kind;
}

CommonEntryPicker::CommonEntryPicker(Connection& c, const Kind& kind, QWidget* parent)
    : QDialog(parent)
    , c_(c)
    , kind_(kind)
    , rows_(kind.table, {QStringLiteral("DM"), QStringLiteral("PYM"), kind.column})
{
    setWindowTitle(kind.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(560, 480));

    QToolBar* bar = form::toolBar(this);
    // The slot may be a member of this class or of QDialog. &QDialog::reject is virtual, so the
    // call lands in the override below, with its question about unsaved edits. actions_ keeps each
    // command for action() to find.
    const auto add = [&](const char* caption, auto slot) {
        QAction* a = form::addTool(bar, QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, slot);
        actions_ << a;
    };
    // The flags place "退出" in one of three spots: second, after "确定", with a confirm button; first
    // in a maintenance window; last when rows are chosen without a confirm button.
    if (kind.confirmButton) {
        add("确定", &CommonEntryPicker::chooseCurrent);
        add("退出", &QDialog::reject);
        bar->addSeparator();
    } else if (!kind.choosing) {
        add("退出", &QDialog::reject);
    }
    add("增加", &CommonEntryPicker::addRow);
    add("删除", &CommonEntryPicker::deleteCurrent);
    add("取消", &CommonEntryPicker::cancelChanges);
    add("保存", &CommonEntryPicker::saveChanges);
    if (!kind.confirmButton && kind.choosing)
        add("退出", &QDialog::reject);

    search_ = new QLineEdit(this);
    auto* searchLabel = new QLabel(QStringLiteral("检索："), this);
    searchLabel->setBuddy(search_);
    auto* top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(search_, 1);
    auto* hint = new QLabel(QStringLiteral("双击选择"), this);
    hint->setVisible(kind.choosing);

    // The pinyin is proposed from the entry as it is typed.
    model_ = new PinyinModel(rows_,
                             {{"DM", "代码", ColumnSpec::Kind::Text, true},
                              {"PYM", "拼音码", ColumnSpec::Kind::Text, true},
                              {kind.column, kind.title, ColumnSpec::Kind::Text, true}},
                             kind.column, QStringLiteral("PYM"), this);
    filter_ = new ContainsFilter({0, 1, 2}, this);
    filter_->setSourceModel(model_);
    list_ = new QTableView(this);
    list_->setModel(filter_);
    setupListView(list_);
    // NoEditTriggers is zero and adds nothing to the set, so in a choosing list double-click stays
    // free to choose the row instead of opening an editor.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked
                           | (kind.choosing ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked));
    if (kind.choosing) {
        list_->installEventFilter(this);
        bindSearchBox(search_, list_, filter_, [this] { chooseCurrent(); });
        connect(list_, &QTableView::doubleClicked, this, &CommonEntryPicker::chooseCurrent);
    } else {
        enterMovesOn(list_);
        pasteOneCellWhileEditing(list_);
        bindSearchBox(search_, list_, filter_);
    }

    auto* paste = new QAction(QStringLiteral("粘贴"), list_);
    paste->setShortcut(QKeySequence::Paste);
    // Works only while the list or a child of it has the focus, so Ctrl+V in the search box still
    // pastes into the search text.
    paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QAction::triggered, this, [this] { pasteRows(QGuiApplication::clipboard()->text()); });
    list_->addAction(paste);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(list_, 1);

    try {
        rows_.load(c_);
    } catch (const DbError& e) {
        // A failed load is reported and the window is still built to the end.
        Messages::instance().plain(this, e.message());
    }
    model_->refresh();
    list_->resizeColumnsToContents();
    // Starts with a current row, so that chooseCurrent() has one to take before the user clicks
    // anything.
    if (filter_->rowCount() > 0)
        list_->setCurrentIndex(filter_->index(0, 0));
    search_->setFocus();
}

CommonEntryPicker::~CommonEntryPicker() = default;

// Finds a command by the exact caption given to add(); null when this kind has no such command, as
// with "确定" when confirmButton is false.
QAction* CommonEntryPicker::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The current row as rows_ and model_ number it, or -1 without one. If the search leaves only
// source rows 2 and 5, the list's row 1 gives 5.
int CommonEntryPicker::currentSourceRow() const
{
    const QModelIndex i = list_->currentIndex();
    return i.isValid() ? filter_->mapToSource(i).row() : -1;
}

void CommonEntryPicker::chooseCurrent()
{
    const int row = currentSourceRow();
    if (row < 0 || !kind_.choosing)
        return;
    // Set before accept(), so chosen() is ready once the dialog has closed.
    chosen_ = rows_.value(row, kind_.column).toString().trimmed();
    accept();
}

// The base class is named in the call, since a plain reject() would call this method again.
void CommonEntryPicker::reject()
{
    if (form::mayDiscard(this, rows_.isDirty()))
        QDialog::reject();
}

void CommonEntryPicker::addRow()
{
    // A new row is shown whatever the search text.
    search_->clear();
    // The filter must be emptied before the new row is mapped: a row it hides maps to an invalid
    // index, which can be neither made current nor edited.
    filter_->setText(QString());
    const int row = model_->appendRow();
    const QModelIndex at = filter_->mapFromSource(model_->index(row, 0));
    list_->setCurrentIndex(at);
    list_->edit(at);
}

void CommonEntryPicker::deleteCurrent()
{
    const int row = currentSourceRow();
    if (row < 0) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    model_->removeRow(row);
}

void CommonEntryPicker::pasteRows(const QString& text)
{
    QList<paste::Column> columns(3);
    columns[0].title = QStringLiteral("代码");
    columns[0].field = QStringLiteral("DM");
    columns[1].title = QStringLiteral("拼音码");
    columns[1].field = QStringLiteral("PYM");
    columns[2].title = kind_.title;
    columns[2].field = kind_.column;
    // Only the entry itself is marked required, not its code or pinyin.
    columns[2].required = true;
    const paste::Result parsed = paste::parse(text, columns);
    // Text that does not parse adds no rows at all and leaves the search as it was.
    if (!parsed.ok()) {
        Messages::instance().notice(this, parsed.error);
        return;
    }
    search_->clear();
    filter_->setText(QString());
    const int first = paste::append(model_, parsed.rows);
    list_->setCurrentIndex(filter_->mapFromSource(model_->index(first, 0)));
}

void CommonEntryPicker::cancelChanges()
{
    rows_.revert();
    model_->refresh();
}

void CommonEntryPicker::saveChanges()
{
    // Must run before submit(), so that pinyin proposed for the changed rows is saved together
    // with them.
    model_->proposeForChangedRows();
    try {
        rows_.submit(c_);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    model_->refresh();
    Messages::instance().notice(this, QStringLiteral("保存成功!"));
}

bool CommonEntryPicker::eventFilter(QObject* o, QEvent* e)
{
    // Enter in the list chooses its current row.
    if (o == list_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseCurrent();
            // Takes the key, so that neither the list nor the dialog acts on the same Enter. The
            // filter is installed only when choosing; a maintenance list leaves Enter to
            // enterMovesOn().
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
