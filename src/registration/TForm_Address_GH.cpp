/*
 * Shows the common addresses of MZ_DZDM in an editable list, narrowed by a search box, and keeps
 * the address of the chosen row for the caller. rows_ holds the records, model_ presents them for
 * editing and filter_ hides those that do not match, so a position in the view has to be mapped to
 * a source row before rows_ or model_ is used. Changes stay in the buffer until saveChanges()
 * submits them, and cancelChanges() drops them.
 */
#include "TForm_Address_GH.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_Address_GH::TForm_Address_GH(Connection& c, QWidget* parent)
    : QDialog(parent)
    , c_(c)
    , rows_(QStringLiteral("MZ_DZDM"), {QStringLiteral("DM"), QStringLiteral("PYM"), QStringLiteral("DZ")})
{
    setObjectName(QStringLiteral("TForm_Address_GH"));
    setWindowTitle(QStringLiteral("常用住址-挂号"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(560, 480);

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"增加", "删除", "取消", "保存", "退出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    // The actions are reached by position, so these indexes must follow the order of the captions
    // in the loop above.
    connect(actions_[0], &QAction::triggered, this, &TForm_Address_GH::addRow);
    connect(actions_[1], &QAction::triggered, this, &TForm_Address_GH::deleteCurrent);
    connect(actions_[2], &QAction::triggered, this, &TForm_Address_GH::cancelChanges);
    connect(actions_[3], &QAction::triggered, this, &TForm_Address_GH::saveChanges);
    connect(actions_[4], &QAction::triggered, this, &QDialog::reject);

    search_ = new QLineEdit(this);
    auto* searchLabel = new QLabel(QStringLiteral("检索："), this);
    searchLabel->setBuddy(search_);
    auto* top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(search_, 1);
    auto* hint = new QLabel(QStringLiteral("双击选择"), this);

    model_ = new RowBufferModel(rows_, {{"DM", "代码", ColumnSpec::Kind::Text, true},
                                        {"PYM", "拼音码", ColumnSpec::Kind::Text, true},
                                        {"DZ", "地址", ColumnSpec::Kind::Text, true}},
                                this);
    filter_ = new ContainsFilter({0, 1, 2}, this);
    filter_->setSourceModel(model_);
    list_ = new QTableView(this);
    list_->setModel(filter_);
    setupListView(list_);
    // Double click is left out of the edit triggers because it chooses the row. Typing, the edit
    // key or a click on a selected cell starts an edit.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked);
    list_->installEventFilter(this);
    bindSearchBox(search_, list_, filter_);
    connect(list_, &QTableView::doubleClicked, this, &TForm_Address_GH::chooseCurrent);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(list_, 1);

    try {
        rows_.load(c_);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // The records went into rows_ directly, so the model has to be told to show them. After a
    // failed load the window still opens.
    model_->refresh();
    list_->resizeColumnsToContents();
    // With a first row current, Enter in the list can choose at once.
    if (filter_->rowCount() > 0)
        list_->setCurrentIndex(filter_->index(0, 0));
    search_->setFocus();
}

TForm_Address_GH::~TForm_Address_GH() = default;

QAction* TForm_Address_GH::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Gives the row in rows_, or -1 when nothing is current. If the filter shows only source rows 4
// and 9 and the second is current, view row 1 becomes 9.
int TForm_Address_GH::currentSourceRow() const
{
    const QModelIndex i = list_->currentIndex();
    return i.isValid() ? filter_->mapToSource(i).row() : -1;
}

void TForm_Address_GH::chooseCurrent()
{
    const int row = currentSourceRow();
    if (row < 0)
        return;
    chosen_ = rows_.value(row, QStringLiteral("DZ")).toString().trimmed();
    accept();
}

void TForm_Address_GH::addRow()
{
    // A new row is shown whatever the search text.
    search_->clear();
    // mapFromSource() gives an invalid index for a filtered-out row, and a blank new row would
    // match no search text, so the filter must be empty before the row is mapped and edited.
    filter_->setText(QString());
    const int row = model_->appendRow();
    const QModelIndex at = filter_->mapFromSource(model_->index(row, 0));
    list_->setCurrentIndex(at);
    list_->edit(at);
}

void TForm_Address_GH::deleteCurrent()
{
    const int row = currentSourceRow();
    if (row < 0) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    model_->removeRow(row);
}

void TForm_Address_GH::cancelChanges()
{
    // The buffer is reverted first; the refresh then makes the view match it.
    rows_.revert();
    model_->refresh();
}

void TForm_Address_GH::saveChanges()
{
    try {
        rows_.submit(c_);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        // Leaving here skips the refresh and the success notice, and the buffer is not reverted,
        // so the user can correct the entries and save again.
        return;
    }
    model_->refresh();
    Messages::instance().notice(this, QStringLiteral("保存成功!"));
}

bool TForm_Address_GH::eventFilter(QObject* o, QEvent* e)
{
    // While a cell is edited its editor gets the keys, not the list.
    if (o == list_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseCurrent();
            // The key ends here, so neither the table nor the dialog acts on the same Enter.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
