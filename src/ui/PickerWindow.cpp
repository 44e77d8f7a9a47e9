/*
 * Builds the common frame of a pick dialog and runs its reads. The constructor makes the toolbar
 * and the boxes but no layout; a derived window then calls addList, which sets rules_ and list_,
 * and setBody, which lays everything out. addList has to come before open, queryClicked and
 * currentRow, which use those two. Both reads pass through read, which turns a DbError into a
 * message, and then showRead; the command, Enter and a double-click all end in the virtual choose.
 */
#include "PickerWindow.h"

#include "FormTools.h"
#include "Messages.h"
#include "TableModels.h"
#include "db/Connection.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

PickerWindow::PickerWindow(const Kind& kind, QWidget* parent)
    : QDialog(parent, kind.titleOnly ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint : Qt::WindowFlags())
{
    setObjectName(kind.objectName);
    setWindowTitle(kind.title);
    if (!kind.titleOnly)
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, kind.size);

    bar_ = form::toolBar(this);
    QAction* choice = form::addTool(bar_, kind.chooseCaption);
    QAction* quit = form::addTool(bar_, QStringLiteral("退出"));
    actions_ = {choice, quit};
    connect(choice, &QAction::triggered, this, [this] { choose(Gesture::Command); });
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    search_ = new QLineEdit(this);
    const QDateTime now = QDateTime::currentDateTime();
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    // Push buttons in a dialog are auto-default, so without this Enter in a time box could start
    // the query.
    query->setAutoDefault(false);
    form::bindCommandKey(query);
    connect(query, &QPushButton::clicked, this, [this] { queryClicked(); });
    top_ = new QHBoxLayout;
    for (auto [caption, box] : {std::pair{kind.searchCaption, search_}, std::pair{QStringLiteral("起始时间"), from_},
                                std::pair{QStringLiteral("终止时间"), to_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        top_->addWidget(label);
        top_->addWidget(box, box == search_ ? 1 : 0);
    }
    top_->addWidget(query);
}

QAction* PickerWindow::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The filter stands between the rules' rows and the view. Having filter_ set is also what makes
// currentRow map its row back.
QTableView* PickerWindow::addList(PickerRows& rules, const QList<int>& searchedColumns)
{
    filter_ = new ContainsFilter(searchedColumns, this);
    filter_->setSourceModel(&rules.rows());
    QTableView* view = addList(rules, readOnlyList(filter_, this));
    bindSearchBox(search_, view, filter_, [this] { choose(Gesture::Enter); });
    return view;
}

QTableView* PickerWindow::addList(PickerRows& rules, std::function<void(const QString& text)> search)
{
    QTableView* view = addList(rules, readOnlyList(&rules.rows(), this));
    bindSearchBox(search_, view, std::move(search), [this] { choose(Gesture::Enter); });
    return view;
}

QTableView* PickerWindow::addList(PickerRows& rules, QTableView* view)
{
    rules_ = &rules;
    list_ = view;
    connect(view, &QTableView::doubleClicked, this, [this] { choose(Gesture::DoubleClick); });
    rules.rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    return view;
}

void PickerWindow::setBody(QWidget* body, const QString& hint)
{
    auto* layout = new QVBoxLayout(this);
    // As the layout's menu bar the toolbar spans the top edge, outside the content margins.
    layout->setMenuBar(bar_);
    layout->addLayout(top_);
    if (!hint.isEmpty())
        layout->addWidget(new QLabel(hint, this));
    layout->addWidget(body, 1);
}

// After a failed read the user has been told, and showRead still fits whatever rows the list
// holds.
void PickerWindow::open()
{
    read([this] { rules_->loadOpening(); });
    showRead();
    search_->setFocus();
}

void PickerWindow::queryClicked()
{
    QString from, to;
    if (!readTimes(&from, &to))
        return;
    read([&] { rules_->queryRange(from, to); });
    showRead();
}

// With a search on, the third row of the list may be the fortieth of the rules, so the index is
// mapped through the filter.
int PickerWindow::currentRow() const
{
    const QModelIndex i = list_->currentIndex();
    if (!i.isValid())
        return -1;
    return filter_ ? filter_->mapToSource(i).row() : i.row();
}

bool PickerWindow::readTimes(QString* from, QString* to)
{
    return form::readTimeRange(this, from_, to_, from, to);
}

// Only DbError is caught; any other exception goes on to the caller.
bool PickerWindow::read(const std::function<void()>& read)
{
    try {
        read();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    return true;
}

void PickerWindow::showRead()
{
    list_->resizeColumnsToContents();
    columnsFitted();
    QAbstractItemModel* m = list_->model();
    if (m->rowCount() > 0)
        list_->setCurrentIndex(m->index(0, 0));
}

} // namespace zorvel
