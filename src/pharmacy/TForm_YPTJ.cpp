/*
 * Lets the user change a drug's retail prices and look up earlier changes, on two tabs of one
 * dialog. The widgets hold what is typed, while rules_ holds the chosen drug, its batches and the
 * history rows. A choice goes through chooseCurrent(), which fills rules_ and then calls
 * showChoice() to bring the boxes and the save action in line with it. saveClicked() passes the
 * typed texts to rules_ and keeps the new number in lastSaved_, which printClicked() uses on the
 * first tab. Database errors are caught in the handlers here and shown as messages.
 */
#include "TForm_YPTJ.h"

#include "StockDocument.h"
#include "StockForms.h"
#include "db/Connection.h"
#include "db/Money.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/IdleReading.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

using F = PriceChange::Field;

TForm_YPTJ::TForm_YPTJ(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_YPTJ"));
    setWindowTitle(QStringLiteral("药品调价"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 700));

    QToolBar* bar = form::toolBar(this);
    // The order matters: index 0 is saving and index 1 is printing, both in the connections below
    // and in showChoice().
    actions_ << form::addTool(bar, QStringLiteral("保存")) << form::addTool(bar, QStringLiteral("打印"));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    connect(actions_[0], &QAction::triggered, this, &TForm_YPTJ::saveClicked);
    connect(actions_[1], &QAction::triggered, this, &TForm_YPTJ::printClicked);
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    // The change.
    auto* page = new QWidget(this);
    name_ = new QLineEdit(page);
    name_->setPlaceholderText(QStringLiteral("名称、代码或拼音码，回车选择"));
    auto* nameLabel = new QLabel(QStringLiteral("药品名称"), page);
    nameLabel->setBuddy(name_);
    name_->setAccessibleName(nameLabel->text());
    auto* split = new QSplitter(Qt::Vertical, page);
    split->setChildrenCollapsible(false);
    dictionary_ = stockform::grid(&rules_.dictionary().filter(), split);
    dictionary_->setAccessibleName(QStringLiteral("药典药品"));
    for (int c = rules_.dictionary().shownCount(); c < rules_.dictionary().rows().columnCount(); ++c)
        dictionary_->setColumnHidden(c, true);
    dictionary_->setColumnWidth(0, 190);
    look::markCurrentRow(dictionary_);
    auto* lower = new QWidget(split);
    chosen_ = new QLabel(lower);
    chosen_->setWordWrap(true);
    // Keeps room for the two lines that showChoice() writes for a chosen drug, so that the fields
    // below do not jump when the one-line hint is replaced.
    chosen_->setMinimumHeight(2 * chosen_->fontMetrics().lineSpacing() + 6);
    chosen_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* fields = new QGridLayout;
    price_ = new QLineEdit(lower);
    split_ = new QLineEdit(lower);
    reason_ = new QLineEdit(lower);
    stockform::acceptAmountsOnly(price_);
    stockform::acceptAmountsOnly(split_);
    int column = 0;
    // Label and box take turns in one grid row: the price gets columns 0 and 1, the split price 2
    // and 3, the reason 4 and 5. That is why column 5, the reason box, gets the stretch below.
    for (const auto& [f, box] : {std::pair{F::Price, price_}, std::pair{F::SplitPrice, split_}, std::pair{F::Reason, reason_}}) {
        auto* label = new QLabel(PriceChange::caption(f), lower);
        label->setBuddy(box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setAccessibleName(label->text());
        fields->addWidget(label, 0, column++);
        fields->addWidget(box, 0, column++);
    }
    fields->setColumnStretch(5, 1);
    batches_ = stockform::grid(&rules_.batches(), lower);
    batches_->setAccessibleName(QStringLiteral("库存批次"));
    batches_->setColumnWidth(1, 120);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(chosen_);
    lowerLayout->addLayout(fields);
    lowerLayout->addWidget(batches_, 1);
    split->addWidget(dictionary_);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(nameLabel);
    top->addWidget(name_, 1);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->addLayout(top);
    v->addWidget(split, 1);

    // The history.
    auto* query = new QWidget(this);
    queryBar_ = new stockform::TimeRangeBar(QStringLiteral("调价时间从"), QStringLiteral("到"), 30, query);
    queryName_ = queryBar_->addBox(QStringLiteral("药品"));
    queryBar_->onQuery = [this] { runQuery(); };
    history_ = stockform::grid(&rules_.history(), query);
    history_->setAccessibleName(QStringLiteral("调价记录"));
    // The total is passed as a function, so the footer can ask rules_ for the sum of the latest
    // query instead of keeping a copy.
    footer_ = stockform::totalsFooter(history_, query, 2, 9,
                                      [this] { return money::fromCents(rules_.historyDifferenceCents()); });
    onEnter(history_, [this] { printClicked(); });
    auto* q = new QVBoxLayout(query);
    q->setContentsMargins(4, 4, 4, 4);
    q->addWidget(queryBar_);
    q->addWidget(history_, 1);
    q->addWidget(footer_);
    shownReason_ = new QLabel(query);
    shownReason_->setWordWrap(true);
    shownReason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    q->addWidget(shownReason_);
    // A view gets its selection model together with its model, so this connection has to follow
    // the creation of the grid. With no current row the old reason is cleared.
    connect(history_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        shownReason_->setText(current.isValid() ? QStringLiteral("调价原因：")
                                       + rules_.history().value(current.row(), QStringLiteral("TJYY")).toString().trimmed()
                                                 : QString());
    });

    pages_ = new QTabWidget(this);
    pages_->addTab(page, QStringLiteral("调价"));
    pages_->addTab(query, QStringLiteral("调价查询"));
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_);
    // The query page is read afresh whenever it comes to the front, so a change just saved can
    // appear there. The 1 is its place in the addTab() order, and printClicked() relies on the
    // same number.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int shown) {
        if (shown == 1)
            runQuery();
    });

    // Typing filters, Down and Up walk the list, Enter chooses; then Enter
    // moves on to the split price (proposed from the price), the reason and
    // 保存.
    bindSearchBox(name_, dictionary_, &rules_.dictionary().filter(), [this] { chooseCurrent(); });
    // textEdited is sent for the user's typing but not for setText(), so the name that
    // chooseCurrent() writes into the box does not reach nameTyped() and disturb the choice just
    // made.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        rules_.nameTyped(text);
        showChoice();
    });
    onEnter(dictionary_, [this] { chooseCurrent(); });
    // The row is made current first because chooseCurrent() takes the drug from the grid's current
    // index.
    connect(dictionary_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        dictionary_->setCurrentIndex(index);
        chooseCurrent();
    });
    // A proposal replaces what stands in the split price box. When there is none the box is left
    // as it is, and the text is selected so that typing overwrites it.
    onEnter(price_, [this] {
        const QString proposed = rules_.proposeSplit(price_->text());
        if (!proposed.isEmpty())
            split_->setText(proposed);
        split_->setFocus();
        split_->selectAll();
    });
    onEnter(split_, [this] { reason_->setFocus(); });
    onEnter(reason_, [this] { saveClicked(); });

    idleReading_ = new IdleReading(*ctx_.connection, this);
    // Background reading of the dictionary starts after open() has succeeded. If open() throws,
    // the dialog still appears, with the message and without that reading.
    try {
        rules_.open();
        idleReading_->add(&rules_.dictionary().rows(), &rules_.dictionary().filter());
        idleReading_->start();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // The background reading is stopped before the message is shown, so that a failing fetch is
    // not tried again from there with one message after another.
    rules_.dictionary().rows().onFetchError = [this](const QString& message) {
        idleReading_->stop();
        Messages::instance().plain(this, message);
    };
    showChoice();
    name_->setFocus();
}

// Finds saving or printing by its caption. The exit action is not kept in actions_, so asking for
// it gives nullptr, as an unknown caption does.
QAction* TForm_YPTJ::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// A field that is neither of the two prices ends up at the reason box, so a new field in
// PriceChange needs a case here before saveClicked() can put the focus on it.
QLineEdit* TForm_YPTJ::box(F f) const
{
    return f == F::Price ? price_ : f == F::SplitPrice ? split_ : reason_;
}

// Has to be called whenever the choice in rules_ may have changed: after typing a name, choosing
// and saving. Without a choice the boxes and the save action are disabled, so a price cannot be
// entered for no drug.
void TForm_YPTJ::showChoice()
{
    const bool chosen = rules_.hasChoice();
    for (QLineEdit* b : {price_, split_, reason_})
        b->setEnabled(chosen);
    actions_[0]->setEnabled(chosen);
    if (!chosen) {
        chosen_->setText(QStringLiteral("在上面的药典中选择要调价的药品（回车或双击）。"));
        return;
    }
    // The seven texts are filled in one call, and the batch count, an int, takes the remaining %8
    // in a second one.
    chosen_->setText(QStringLiteral("药品：%1　　规格：%2　　零售单位：%3　　拆分率：%4\n现零售价：%5　　现拆分后单价：%6　　"
                                    "库存拆分后数量：%7（%8 个批次）")
                         .arg(rules_.name(), rules_.spec(), rules_.retailUnit(), plainNumber(rules_.splitRatio()),
                              money::text(rules_.price()), money::priceText(rules_.splitPrice()),
                              plainNumber(rules_.inStock()))
                         .arg(rules_.batches().rowCount()));
}

// Moves the choice to the dictionary's current row. The question about typed prices comes before
// choose(), because choose() already replaces the drug in rules_. The boxes are cleared once it
// has succeeded, so prices typed for one drug do not carry over to the next.
void TForm_YPTJ::chooseCurrent()
{
    const QModelIndex current = dictionary_->currentIndex();
    if (unsaved() && !form::mayDiscard(this, true))
        return;
    try {
        if (!current.isValid() || !rules_.choose(current.row())) {
            Messages::instance().notice(this, QStringLiteral("请在药典中选择要调价的药品。"));
            return;
        }
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    name_->setText(rules_.name());
    price_->clear();
    split_->clear();
    reason_->clear();
    showChoice();
    price_->setFocus();
}

// Prices count as unsaved work, but a reason alone does not: with a drug chosen, both prices blank
// and a reason typed, this is false and the dialog closes without asking.
bool TForm_YPTJ::unsaved() const
{
    return rules_.hasChoice() && (!price_->text().trimmed().isEmpty() || !split_->text().trimmed().isEmpty());
}

void TForm_YPTJ::saveClicked()
{
    PriceChange::Result r;
    try {
        r = rules_.save(price_->text(), split_->text(), reason_->text());
    } catch (const DbError& e) {
        Messages::instance().plain(this, QStringLiteral("保存失败，价格没有改变，请重新保存。\n") + e.message());
        return;
    }
    // Refused input leaves the boxes as typed. The rules may name the field at fault, which then
    // gets the focus with its text selected.
    if (r.outcome != PriceChange::Result::Outcome::Saved) {
        Messages::instance().notice(this, r.message);
        if (r.focus) {
            box(*r.focus)->setFocus();
            box(*r.focus)->selectAll();
        }
        return;
    }
    // Kept before printing starts, so that the print action can repeat the printout if this one
    // fails.
    lastSaved_ = r.number;
    price_->clear();
    split_->clear();
    reason_->clear();
    showChoice();
    try {
        reports::printReport(ctx_, this, rules_.printJob(r.number));
        rules_.open(); // the dictionary's changed row read again
    } catch (const DbError& e) {
        // The change is already stored here, so an error in printing or rereading is reported on
        // its own and the success notice still follows.
        Messages::instance().plain(this, e.message());
    }
    Messages::instance().notice(this, r.message);
    name_->setFocus();
    name_->selectAll();
}

// On the query page the number comes from the current row, and with no row it is empty. It does
// not fall back to lastSaved_, which would print a change the user is not looking at.
void TForm_YPTJ::printClicked()
{
    QString number = lastSaved_;
    if (pages_->currentIndex() == 1) {
        const QModelIndex current = history_->currentIndex();
        number = current.isValid() ? rules_.historyNumber(current.row()) : QString();
    }
    if (number.isEmpty()) {
        Messages::instance().notice(this, QStringLiteral("没有需要打印的调价单。"));
        return;
    }
    try {
        reports::printReport(ctx_, this, rules_.printJob(number));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// If the time range cannot be read, the method ends before the query and the rows of the last one
// stay. Making the first row current also fills in its reason, through the connection made in the
// constructor.
void TForm_YPTJ::runQuery()
{
    QString from, to;
    if (!queryBar_->read(&from, &to))
        return;
    try {
        rules_.query(from, to, queryName_->text());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    history_->resizeColumnsToContents();
    if (rules_.history().rowCount() > 0)
        history_->setCurrentIndex(rules_.history().index(0, 0));
}

// The exit action, Escape and the window's close button all come through here, since QDialog turns
// a close into reject(). One question about unsaved prices therefore covers the three.
void TForm_YPTJ::reject()
{
    if (!form::mayDiscard(this, unsaved()))
        return;
    QDialog::reject();
}

} // namespace zorvel
