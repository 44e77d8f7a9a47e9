/*
 * Runs the entry of one stock document, and the query page beside it, for two sets of rules:
 * stock-in and supplier return. Typed text goes into the rules' entry; Enter and 增加 run a step of
 * the rules, whose answer may hold a question, a message and a field to focus, and the boxes are
 * then filled again from the entry. The constructor builds the shared parts, but the window has no
 * pages until finish() is called, which also opens the rules and sets the toolbar to its closed
 * state. 开始 opens a document; a successful save or 取消 closes it.
 */
#include "StockWindow.h"

#include "DrugPickList.h"
#include "StockIn.h"
#include "SupplierReturn.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/IdleReading.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// The order matters: the constructor connects these by position, 0 for 开始 to 4 for 取消, and
// setOpen() switches 0 against 1 to 4.
const char* const kCommands[] = {"开始", "增加", "删除", "保存", "取消"};

// A box that only shows: grey, out of the Tab order unless Enter stops in it.
void showOnly(QLineEdit* box, bool stopsEnter)
{
    box->setReadOnly(true);
    box->setFocusPolicy(stopsEnter ? Qt::StrongFocus : Qt::ClickFocus);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, QColor(240, 240, 240));
    box->setPalette(p);
}

template <class Rules>
bool stopsEnter(typename Rules::Field f)
{
    // Rules need not declare stopsEnter(): the test is settled at compile time, so rules without
    // it still build and get false.
    if constexpr (requires { Rules::stopsEnter(f); })
        return Rules::stopsEnter(f);
    else
        return false;
}

} // namespace

template <class Rules>
StockWindow<Rules>::StockWindow(LoginContext& ctx, const Layout& layout, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(layout.objectName);
    setWindowTitle(layout.title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 700));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : kCommands)
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    actions_ << exit;
    connect(actions_[0], &QAction::triggered, this, &StockWindow::startClicked);
    connect(actions_[1], &QAction::triggered, this, &StockWindow::addClicked);
    connect(actions_[2], &QAction::triggered, this, &StockWindow::deleteClicked);
    connect(actions_[3], &QAction::triggered, this, &StockWindow::saveClicked);
    connect(actions_[4], &QAction::triggered, this, &StockWindow::cancelClicked);
    // A pointer to the virtual QDialog::reject still calls the override below, so 退出 asks about
    // unsaved rows too.
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    entry_ = new QWidget(this);
    auto* grid = new QGridLayout(entry_);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    QStringList captions;
    for (int i = 0; i < Rules::kFieldCount; ++i)
        captions << Rules::caption(static_cast<Field>(i));
    // boxes_ is indexed by the field's value, which box() relies on, whatever place entryOrder
    // gives the field on the page.
    boxes_ = stockform::entryBoxes(entry_, grid, captions, layout.entryOrder, 4);
    for (int i = 0; i < Rules::kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        QLineEdit* b = boxes_[i];
        if (!Rules::editable(f))
            showOnly(b, stopsEnter<Rules>(f));
        if (Rules::numeric(f))
            stockform::acceptAmountsOnly(b);
        // The name field is left out here and in the next connection because finish() binds it:
        // Enter there chooses a row, and typing goes through nameTyped().
        if (f != Field::Name && (Rules::editable(f) || stopsEnter<Rules>(f)))
            stockform::onEnter(b, [this, f] { run([this, f] { return rules_.enter(f); }); });
        // textEdited is sent for the user's typing but not for setText(), so showEntry() filling a
        // box does not write back into the entry.
        if (f != Field::Name && Rules::editable(f))
            connect(b, &QLineEdit::textEdited, this, [this, f](const QString& text) { rules_.entry()[f] = text; });
    }
    // A whole time stamp shows in the time box.
    box(Field::Time)->setMinimumWidth(box(Field::Time)->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"))
                                      + 16);

    pending_ = stockform::grid(&rules_.document().pending(), this);
    pending_->setAccessibleName(QStringLiteral("待保存的药品"));
    // Copied because the footer's lambda is kept after the constructor returns, when the caller's
    // layout may be gone.
    const QString amountField = layout.pendingAmountField;
    pendingFooter_ = stockform::totalsFooter(pending_, this, 1, layout.pendingAmountColumn, [this, amountField] {
        double sum = 0;
        for (int r = 0; r < rules_.document().count(); ++r)
            sum += rules_.document().value(r, amountField).toDouble();
        return sum;
    });
    pendingPanel_ = new QWidget(this);
    auto* pendingLayout = new QVBoxLayout(pendingPanel_);
    pendingLayout->setContentsMargins(0, 0, 0, 0);
    pendingLayout->setSpacing(0);
    pendingLayout->addWidget(pending_, 1);
    pendingLayout->addWidget(pendingFooter_);

    query_ = new stockform::QueryPage(rules_.document(), ctx_, layout.reprintCaption, Rules::reprintedMessage(),
                                      layout.queryAmountField, layout.queryAmountColumn, this);
    queryCaption_ = layout.queryCaption;
    pages_ = new QTabWidget(this);
    idleReading_ = new IdleReading(*ctx_.connection, this);
    auto* main = new QVBoxLayout(this);
    main->setMenuBar(bar);
    main->addWidget(pages_);
}

// Must run once the derived window has built its content, and before any command is used:
// chooseCurrent() needs pickView_, and reading while idle needs the lists added here.
template <class Rules>
void StockWindow<Rules>::finish(const QString& firstCaption, QWidget* content, QTableView* pickView,
                                DrugPickList& pickList)
{
    auto* page = new QWidget(pages_);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(entry_);
    v->addWidget(content, 1);
    pages_->addTab(page, firstCaption);
    pages_->addTab(query_, queryCaption_);

    pickView_ = pickView;
    pickLists_ = {&pickList};
    // The list to pick from may be the stock list itself, as when a batch in stock is returned; it
    // is then added once, so that its rows are not registered twice for reading.
    if (&rules_.stock() != &pickList)
        pickLists_ << &rules_.stock();
    for (DrugPickList* list : pickLists_) {
        idleReading_->add(&list->rows(), &list->filter());
        list->rows().onFetchError = [this](const QString& message) {
            // Stopped before the message is shown, so that idle reading does not run on into the
            // same failure. The next readRestWhileIdle() starts it again.
            idleReading_->stop();
            Messages::instance().plain(this, message);
        };
    }
    look::markCurrentRow(pickView);
    QLineEdit* name = box(Field::Name);
    bindSearchBox(name, pickView, &pickList.filter(), [this] { chooseCurrent(); });
    connect(name, &QLineEdit::textEdited, this, [this, name] { rules_.nameTyped(name->text()); });
    stockform::onEnter(pickView, [this] { chooseCurrent(); });
    connect(pickView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // chooseCurrent() looks at the current index, so the row that was double-clicked has to
        // become current first.
        if (index.isValid())
            pickView_->setCurrentIndex(index);
        chooseCurrent();
    });

    // A failed read is reported and the window still comes up in its closed state, from which 开始
    // can be tried.
    try {
        rules_.open();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    showEntry();
    setOpen(false);
    readRestWhileIdle();
}

template <class Rules>
QTableView* StockWindow<Rules>::makeStockGrid(DrugPickList& stock, QWidget* parent)
{
    QTableView* v = stockform::grid(&stock.filter(), parent);
    v->setAccessibleName(QStringLiteral("药房药品库存"));
    // Columns from shownCount() on are hidden in the view but stay in the model.
    for (int c = stock.shownCount(); c < stock.rows().columnCount(); ++c)
        v->setColumnHidden(c, true);
    stockform::addLedgerCommand(v, stock, ctx_);
    return v;
}

// Finds a button by its caption, 退出 included; null when no button has it, so callers must check.
template <class Rules>
QAction* StockWindow<Rules>::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

template <class Rules>
void StockWindow<Rules>::showEntry()
{
    for (int i = 0; i < Rules::kFieldCount; ++i) {
        const QString& text = rules_.entry()[static_cast<Field>(i)];
        // An unchanged box is left alone because setText() would move the cursor to the end and
        // clear the undo history.
        if (boxes_[i]->text() != text)
            boxes_[i]->setText(text);
    }
}

// A step that asks a question is run twice: once to get the question and, after OK, again from the
// start with the answer recorded by accept(). Such a step must therefore leave its real work
// undone while it is still asking. On 取消 nothing is accepted, and the focus goes back to the field
// the step names.
template <class Rules>
void StockWindow<Rules>::run(const std::function<typename Rules::Step()>& step)
{
    typename Rules::Step s = step();
    if (!s.question.isEmpty()) {
        // The step may have changed the entry, so the boxes are brought up to date before the user
        // has to judge the question.
        showEntry();
        if (!Messages::instance().confirm(this, s.question, Messages::Default::Cancel)) {
            if (s.focus) {
                box(*s.focus)->setFocus(Qt::OtherFocusReason);
                box(*s.focus)->selectAll();
            }
            return;
        }
        rules_.accept(s);
        s = step();
    }
    apply(s);
}

template <class Rules>
void StockWindow<Rules>::apply(const typename Rules::Step& step)
{
    showEntry();
    // The message comes before the focus, so that the named field is the one ready for typing once
    // the box is closed.
    if (!step.message.isEmpty())
        Messages::instance().notice(this, step.message);
    if (step.focus) {
        QLineEdit* b = box(*step.focus);
        b->setFocus(Qt::OtherFocusReason);
        b->selectAll();
    }
}

template <class Rules>
void StockWindow<Rules>::setOpen(bool open)
{
    // 开始 is enabled exactly when the four commands after it are not, so a second document cannot
    // be started over an open one. 退出, at position 5, is left as it is.
    actions_[0]->setEnabled(!open);
    for (int i = 1; i <= 4; ++i)
        actions_[i]->setEnabled(open);
    for (int i = 0; i < Rules::kFieldCount; ++i)
        if (Rules::editable(static_cast<Field>(i)))
            boxes_[i]->setEnabled(open);
    if (open)
        box(Field::Name)->setFocus(Qt::OtherFocusReason);
    else if (pickView_) // nothing to type: the list to look through
        pickView_->setFocus(Qt::OtherFocusReason);
}

template <class Rules>
void StockWindow<Rules>::chooseCurrent()
{
    const QModelIndex current = pickView_->currentIndex();
    // -1 tells the rules that no row is current; what to answer then is left to them.
    apply(rules_.choose(current.isValid() ? current.row() : -1));
}

template <class Rules>
void StockWindow<Rules>::startClicked()
{
    try {
        rules_.start();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        // The toolbar stays closed when the start fails, as there is no document to add to.
        return;
    }
    showEntry();
    setOpen(true);
    readRestWhileIdle();
}

template <class Rules>
void StockWindow<Rules>::addClicked()
{
    // A step does not say whether it added a row, so the count before and after tells; the new
    // row, the last one, is then made current.
    const int before = rules_.document().count();
    run([this] { return rules_.add(); });
    if (rules_.document().count() > before)
        pending_->setCurrentIndex(rules_.document().pending().index(rules_.document().count() - 1, 0));
}

template <class Rules>
void StockWindow<Rules>::deleteClicked()
{
    const QModelIndex current = pending_->currentIndex();
    // Without a current row the last one is meant: with 3 rows pending that is row 2, and with
    // none it is -1, which the rules have to answer.
    const QString message = rules_.remove(current.isValid() ? current.row() : rules_.document().count() - 1);
    if (!message.isEmpty())
        Messages::instance().notice(this, message);
}

template <class Rules>
void StockWindow<Rules>::cancelClicked()
{
    rules_.cancel();
    setOpen(false);
}

// Only a saved document moves the window on to its closed state. After a DbError or a refusal the
// method returns early, leaving the commands enabled and the pending rows in reach, so that the
// user can correct them and save again.
template <class Rules>
void StockWindow<Rules>::saveClicked()
{
    typename Rules::SaveResult r;
    try {
        r = rules_.save();
    } catch (const DbError& e) {
        Messages::instance().plain(
            this, QStringLiteral("保存失败，单据、单号和库存都没有改变，请重新保存。\n") + e.message());
        return;
    }
    if (r.outcome != Rules::SaveResult::Outcome::Saved) {
        if (r.plain)
            Messages::instance().plain(this, r.message);
        else
            Messages::instance().notice(this, r.message);
        return;
    }
    // Shown before printing and the message, so that both come up over the entry as the save left
    // it.
    showEntry();
    // The document is saved whatever its print does.
    try {
        rules_.document().print(ctx_, this, rules_.document().number());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    Messages::instance().notice(this, r.message);
    setOpen(false);
    // The save has changed quantities in stock, so the lists are read again before the next
    // choice.
    reloadStock();
}

template <class Rules>
void StockWindow<Rules>::reloadStock()
{
    try {
        rules_.reloadStock();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Started even after a failed reload, which is reported and otherwise leaves the window
    // usable.
    readRestWhileIdle();
}

template <class Rules>
void StockWindow<Rules>::readRestWhileIdle()
{
    idleReading_->start();
}

// Besides 退出, Esc and the window's close button end here, since QDialog sends both through
// reject(). Returning without calling the base keeps the window open.
template <class Rules>
void StockWindow<Rules>::reject()
{
    if (!form::mayDiscard(this, rules_.document().unsaved()))
        return;
    QDialog::reject();
}

// The member bodies are in this .cpp, so other sources can link just the instances named here;
// another set of rules needs its own line.
template class StockWindow<StockIn>;
template class StockWindow<SupplierReturn>;

} // namespace zorvel
