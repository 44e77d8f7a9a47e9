/*
 * Lets the user pick a stored prescription template and copy its ticked lines into the
 * prescription being written. book_ holds the template data, and the two grids are read-only views
 * on its models. Moving the current row of the left list chooses a template, whose lines then fill
 * the right grid, while the search box and the own/all choice act on the same book. useTemplate
 * writes into target_, a reference to the caller's lines, so those must outlive the dialog. The
 * caller can read the resulting row and the number of lines added from currentRow_ and applied_
 * once the dialog has closed.
 */
#include "TForm_CFMB.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zorvel {

TForm_CFMB::TForm_CFMB(const LoginContext& ctx, PrescriptionLines& lines, int currentRow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , target_(lines)
    , currentRow_(currentRow)
    , book_(ctx, lines.mode())
{
    setObjectName(QStringLiteral("TForm_CFMB"));
    setWindowTitle(QStringLiteral("处方模板"));
    form::fitToScreen(this, QSize(1010, 600));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"全选", "全清", "使用模板", "退出", "增加", "删除", "取消", "保存"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("全选")), &QAction::triggered, this, [this] { tickAll(true); });
    connect(action(QStringLiteral("全清")), &QAction::triggered, this, [this] { tickAll(false); });
    connect(action(QStringLiteral("使用模板")), &QAction::triggered, this, &TForm_CFMB::useTemplate);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);
    action(QStringLiteral("增加"))->setEnabled(false); // a template grows only from a prescription
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_CFMB::deleteClicked);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_CFMB::cancelClicked);
    connect(action(QStringLiteral("保存")), &QAction::triggered, this, &TForm_CFMB::saveClicked);

    auto* searchGroup = new QGroupBox(QStringLiteral(" 检索"), this);
    search_ = new QLineEdit(searchGroup);
    search_->setAccessibleName(QStringLiteral("检索"));
    search_->setPlaceholderText(QStringLiteral("编号、名称、拼音码"));
    all_ = new QRadioButton(QStringLiteral("全部"), searchGroup);
    own_ = new QRadioButton(QStringLiteral("自己"), searchGroup);
    // Set before toggled is connected below, so it triggers no load of its own. The reload(true)
    // at the end of the constructor has to agree with this choice.
    own_->setChecked(true);
    auto* choices = new QButtonGroup(this);
    choices->addButton(all_);
    choices->addButton(own_);
    auto* searchRow = new QHBoxLayout(searchGroup);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(all_);
    searchRow->addWidget(own_);

    list_ = readOnlyList(book_.templates(), this);
    list_->setAccessibleName(QStringLiteral("处方模板"));
    list_->horizontalHeader()->setMinimumSectionSize(40);
    list_->horizontalHeader()->setDefaultSectionSize(56);
    list_->setColumnWidth(0, 114);
    list_->setColumnWidth(1, 84);
    list_->setColumnWidth(2, 50);
    list_->horizontalHeader()->setStretchLastSection(false); // it would keep 100 pixels at least
    list_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    lines_ = readOnlyList(book_.lines(), this);
    lines_->setAccessibleName(QStringLiteral("模板药品"));
    lines_->horizontalHeader()->setDefaultSectionSize(56);
    for (const auto& [column, width] : {std::pair{0, 36}, std::pair{1, 36}, std::pair{2, 84}, std::pair{3, 120},
                                        std::pair{4, 76}})
        lines_->setColumnWidth(column, width);
    // A chosen template's texts (每日一次, 0.25g*24粒) are shown whole.
    const auto fitLines = [this] {
        // Columns 0 and 1 keep their fixed narrow widths; only the text columns are fitted.
        for (int c = 2; c < book_.lines()->columnCount(); ++c)
            if (!lines_->isColumnHidden(c)) {
                // resizeColumnToContents can also shrink a column, so the width before it is the
                // lower limit. A column at 120 stays at 120 for contents needing 90 and grows to
                // 160 for contents needing 160. It does not narrow again for the next template,
                // because the grown width is then the limit.
                const int set = lines_->columnWidth(c);
                lines_->resizeColumnToContents(c);
                lines_->setColumnWidth(c, std::max(set, lines_->columnWidth(c)));
            }
    };
    connect(book_.lines(), &QAbstractItemModel::modelReset, this, fitLines);
    connect(book_.lines(), &QAbstractItemModel::layoutChanged, this, fitLines);
    connect(book_.lines(), &QAbstractItemModel::rowsInserted, this, fitLines);
    // Qt delivers wheel events to a table's viewport but key presses to the table itself, so
    // lines_ needs a filter on both for eventFilter to see the wheel and the space key.
    for (QTableView* v : {list_, lines_})
        v->viewport()->installEventFilter(this);
    lines_->installEventFilter(this);

    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Caught here because an exception must not leave a slot and pass through Qt's
                // event loop. Row -1 tells the book that no template is current.
                try {
                    book_.choose(current.isValid() ? current.row() : -1); // reads its lines the first time
                } catch (const DbError& e) {
                    Messages::instance().plain(this, e.message());
                }
            });
    // The lines follow the search first; the shared binding then filters the
    // list and makes its first template current.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { book_.setSearch(text); });
    // Has to stay below the connect above: Qt calls slots in the order they were connected, and
    // the lines must know the new search text before the list changes its current template.
    bindSearchBox(search_, list_, book_.templateFilter(), [this] {
        lines_->setFocus();
        if (book_.lines()->rowCount() > 0)
            lines_->setCurrentIndex(book_.lines()->index(0, 0));
    });
    // Watching own_ alone covers both buttons. They exclude each other, so picking all_ unchecks
    // own_ and arrives here as false.
    connect(own_, &QRadioButton::toggled, this, [this](bool own) {
        try {
            book_.setOwnOnly(own);
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
    });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(searchGroup);
    leftLayout->addWidget(list_, 1);
    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(lines_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({330, 680});

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(split, 1);

    // Comes after all the connections, so the first rows already reach the handlers that fit the
    // columns and choose a template.
    reload(true);
    search_->setFocus();
}

TForm_CFMB::~TForm_CFMB() = default;

// Compares the whole caption and gives nullptr when none matches. The constructor uses the result
// unchecked, so the captions it looks up must equal those in its list character for character.
QAction* TForm_CFMB::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_CFMB::reload(bool ownOnly)
{
    try {
        book_.load(ownOnly);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// Closes the dialog only when the outcome is Done; otherwise it shows the message and stays open
// for another try. The current row is taken over either way, and applied_ adds up over the tries:
// 2 lines reported by one and 3 by the next make 5.
void TForm_CFMB::useTemplate()
{
    const TemplateBook::Applied a = book_.apply(target_, currentRow_);
    currentRow_ = a.currentRow;
    applied_ += a.lines;
    if (a.outcome == TemplateBook::Applied::Outcome::Done) {
        accept();
        return;
    }
    Messages::instance().notice(this, a.message);
}

void TForm_CFMB::tickAll(bool on)
{
    book_.tickAll(on);
}

void TForm_CFMB::deleteClicked()
{
    const QModelIndex cur = lines_->currentIndex();
    if (!cur.isValid() || !book_.removeLine(cur.row())) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    const int rows = book_.lines()->rowCount();
    // The line that moved up into the gap becomes current, or the new last one: removing row 4 of
    // 5 leaves 4 rows, and min(4, 3) selects row 3.
    if (rows > 0)
        lines_->setCurrentIndex(book_.lines()->index(std::min(cur.row(), rows - 1), 0));
}

void TForm_CFMB::cancelClicked()
{
    book_.revert();
}

void TForm_CFMB::saveClicked()
{
    try {
        book_.save();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // The chosen template stays chosen when it still has lines.
    const QString chosen = book_.chosen().value_or(QString());
    // Looks the template up by the text in column 0, since its row number may differ after saving.
    // With nothing chosen the text is empty and the selection is left as it is.
    for (int row = 0; row < book_.templates()->rowCount(); ++row)
        if (!chosen.isEmpty() && book_.templates()->index(row, 0).data().toString() == chosen)
            list_->setCurrentIndex(book_.templates()->index(row, 0));
    Messages::instance().notice(this, QStringLiteral("保存成功!"));
}

// accept() does not pass through here, so using a template closes the dialog without the question
// about unsaved changes.
void TForm_CFMB::reject()
{
    if (form::mayDiscard(this, book_.unsaved()))
        QDialog::reject();
}

// Stops at both ends instead of wrapping: in a list of 5, a step of 1 from row 4 gives 5 and is
// clamped back to 4. Without a current row it starts at row 0 whatever the step. The empty list
// must return first, because std::clamp is undefined when its upper limit, here -1, is below the
// lower one.
void TForm_CFMB::moveTemplate(int step)
{
    const int rows = book_.templates()->rowCount();
    if (rows == 0)
        return;
    const QModelIndex cur = list_->currentIndex();
    const int next = std::clamp(cur.isValid() ? cur.row() + step : 0, 0, rows - 1);
    list_->setCurrentIndex(book_.templates()->index(next, 0));
}

bool TForm_CFMB::eventFilter(QObject* o, QEvent* e)
{
    // The wheel over a focused grid walks the template list.
    if (e->type() == QEvent::Wheel) {
        for (QTableView* v : {list_, lines_})
            if (o == v->viewport() && v->hasFocus()) {
                // Turning the wheel towards the user gives a negative delta and moves to the next
                // template. Returning true keeps the grid from scrolling as well; over a grid
                // without the focus the wheel scrolls as usual.
                moveTemplate(static_cast<QWheelEvent*>(e)->angleDelta().y() < 0 ? 1 : -1);
                return true;
            }
    }
    // Space ticks or unticks the current line.
    if (o == lines_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        if (lines_->currentIndex().isValid())
            book_.toggle(lines_->currentIndex().row());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
