/*
 * Builds the entry fields, grids, footers and time-range controls for stock documents. QueryPage
 * reads its two time boxes, has the StockDocument load the matching rows into its queried() model,
 * and the grid and footer follow that model's signals; a reprint goes from the current row's
 * number back to the document. TimeRangeBar runs no query itself but calls the owner's onQuery,
 * which can then fetch the range with read(). Documents, lists and contexts passed in are kept by
 * reference, so they must outlive the widgets using them.
 */
#include "StockForms.h"

#include "DrugPickList.h"
#include "StockDocument.h"
#include "TForm_KCLS.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace zorvel::stockform {

// Boxes are created in caption order and placed in a second pass in layout order, so the returned
// indexes do not depend on where a box stands. Each layout entry must be a valid caption index,
// and a caption left out still gets a box, but no place in the grid.
QList<QLineEdit*> entryBoxes(QWidget* parent, QGridLayout* grid, const QStringList& captions, const QList<int>& layout,
                             int perRow)
{
    QList<QLineEdit*> boxes;
    for (const QString& caption : captions) {
        auto* box = new QLineEdit(parent);
        box->setAccessibleName(caption);
        boxes << box;
    }
    for (int i = 0; i < layout.size(); ++i) {
        const int at = layout[i];
        auto* label = new QLabel(captions[at], parent);
        label->setBuddy(boxes[at]);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each entry takes two grid columns, caption then box. With perRow 3, entry 4 goes to row
        // 1, its caption in column 2 and its box in column 3.
        const int row = i / perRow;
        const int column = (i % perRow) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(boxes[at], row, column + 1);
    }
    // Only box columns stretch, the first twice as much as the others.
    for (int c = 0; c < perRow; ++c)
        grid->setColumnStretch(c * 2 + 1, c == 0 ? 2 : 1);
    return boxes;
}

// The pattern also matches "" and ".", because a validator has to let half-typed text through.
// readAmount() refuses both, so the text still needs that check when it is used.
void acceptAmountsOnly(QLineEdit* box)
{
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*\\.?\\d*$")), box));
}

void onEnter(QWidget* w, std::function<void()> fn)
{
    // The zorvel:: prefix is required: without it the call would find this function itself and
    // recurse without end.
    zorvel::onEnter(w, std::move(fn));
}

QTableView* grid(QAbstractItemModel* model, QWidget* parent)
{
    QTableView* v = readOnlyList(model, parent);
    QHeaderView* header = v->horizontalHeader();
    header->setDefaultSectionSize(88);
    header->setStretchLastSection(false);
    // A caption wider than the default column gets the room it needs.
    const QFontMetrics fm(header->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        // The 20 pixels leave room around the text: a caption 75 wide needs 95 and widens its
        // column, one 60 wide needs 80 and keeps the default 88.
        const int needed = fm.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 20;
        if (needed > header->defaultSectionSize())
            header->resizeSection(c, needed);
    }
    v->setTabKeyNavigation(false); // Tab leaves the grid for the next control
    return v;
}

// The view must already have its model, as the signals are connected to that model here. total is
// stored and called again on each change, so whatever it refers to must live as long as the
// footer.
GridFooter* totalsFooter(QTableView* view, QWidget* parent, int captionColumn, int amountColumn,
                         std::function<double()> total)
{
    auto* footer = new GridFooter(view, parent);
    QAbstractItemModel* model = view->model();
    auto update = [footer, model, captionColumn, amountColumn, total] {
        footer->setText(captionColumn, QStringLiteral("合计：%1 项").arg(model->rowCount()));
        footer->setText(amountColumn, money::text(total()));
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, footer, update);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, footer, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, footer, update);
    QObject::connect(model, &QAbstractItemModel::dataChanged, footer, update);
    // Fills the footer once by hand, since rows already in the model send no signal.
    update();
    return footer;
}

QAction* addLedgerCommand(QTableView* stockGrid, DrugPickList& stock, LoginContext& ctx)
{
    auto* a = new QAction(QStringLiteral("库存流水"), stockGrid);
    a->setObjectName(QStringLiteral("库存流水"));
    stockGrid->addAction(a);
    stockGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(a, &QAction::triggered, stockGrid, [stockGrid, &stock, &ctx] {
        const QModelIndex current = stockGrid->currentIndex();
        // The grid row is used directly as a row of the list, so the grid must show the list in
        // its own order. With no current row, or no RID, the command does nothing.
        const QVariant batch = current.isValid() ? stock.value(current.row(), QStringLiteral("RID")) : QVariant();
        if (!batch.isValid())
            return;
        TForm_KCLS w(ctx, batch, stockGrid->window());
        w.exec();
    });
    return a;
}

QueryPage::QueryPage(StockDocument& document, LoginContext& ctx, const QString& reprintCaption,
                     const QString& reprintedMessage, const QString& amountField, int amountColumn,
                     QWidget* parent)
    : QWidget(parent)
    , document_(document)
    , ctx_(ctx)
    , reprinted_(reprintedMessage)
{
    const QDateTime now = QDateTime::currentDateTime();
    from_ = form::timeBox(this, now.addDays(-7));
    // Ending a day ahead keeps documents saved while the page is open inside the range.
    to_ = form::timeBox(this, now.addDays(1));
    query_ = new QPushButton(QStringLiteral("查询"), this);
    // In a dialog an auto-default button would answer Enter itself; here Enter is handled by the
    // boxes.
    query_->setAutoDefault(false);
    form::bindCommandKey(query_);
    auto* fromLabel = new QLabel(QStringLiteral("入库起始时间"), this);
    fromLabel->setBuddy(from_);
    from_->setAccessibleName(fromLabel->text());
    auto* toLabel = new QLabel(QStringLiteral("入库终止时间"), this);
    toLabel->setBuddy(to_);
    to_->setAccessibleName(toLabel->text());
    auto* top = new QHBoxLayout;
    top->addWidget(fromLabel);
    top->addWidget(from_);
    top->addSpacing(12);
    top->addWidget(toLabel);
    top->addWidget(to_);
    top->addSpacing(12);
    top->addWidget(query_);
    top->addStretch(1);

    grid_ = stockform::grid(&document_.queried(), this);
    grid_->setAccessibleName(QStringLiteral("查询结果"));
    reprint_ = new QAction(reprintCaption, grid_);
    reprint_->setObjectName(reprintCaption);
    reprint_->setShortcut(QKeySequence(form::commandKey(QStringLiteral("打印"))));
    // The key works only while the grid or a child of it has the focus, so the same key can serve
    // another command elsewhere in the window.
    reprint_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_->addAction(reprint_);
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adds up the listed rows afresh at each model change; a value that is no number counts as 0.
    GridFooter* footer = totalsFooter(grid_, this, 1, amountColumn, [this, amountField] {
        double sum = 0;
        for (int r = 0; r < document_.queried().rowCount(); ++r)
            sum += document_.queried().value(r, amountField).toDouble();
        return sum;
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(footer);

    connect(query_, &QPushButton::clicked, this, [this] { runQuery(); });
    onEnter(from_, [this] { to_->setFocus(); });
    onEnter(to_, [this] { runQuery(); });
    connect(reprint_, &QAction::triggered, this, &QueryPage::reprint);
}

void QueryPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Opening the page (not the window coming back from the task bar) lists
    // the last week again, so documents saved since it was last open show.
    if (e->spontaneous())
        return;
    // Times the user typed earlier are replaced at each opening. The constructor runs no query, so
    // this is what first fills the grid.
    const QDateTime now = QDateTime::currentDateTime();
    from_->setText(stampText(now.addDays(-7)));
    to_->setText(stampText(now.addDays(1)));
    runQuery();
}

// Also returns false when the database fails, after showing the error.
bool QueryPage::runQuery()
{
    QString start, end;
    if (!form::readTimeRange(this, from_, to_, &start, &end))
        return false;
    try {
        document_.query(start, end);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    grid_->resizeColumnsToContents(); // whole times and names, captions still whole
    // Selecting the first row gives the reprint a document to work on straight away.
    if (document_.queried().rowCount() > 0)
        grid_->setCurrentIndex(document_.queried().index(0, 0));
    return true;
}

// An empty number stands for both no current row and a row without a number. print() loads the
// document again by number, so the paper shows what the table holds now rather than the listed
// rows.
void QueryPage::reprint()
{
    const QModelIndex current = grid_->currentIndex();
    const QString number = current.isValid() ? document_.queriedNumber(current.row()) : QString();
    if (number.isEmpty()) {
        Messages::instance().notice(this, StockDocument::notPrintableMessage());
        return;
    }
    try {
        // False means no rows, which print() has already reported, or a preview that did not
        // finish as done; neither gets the success message.
        if (document_.print(ctx_, this, number))
            Messages::instance().notice(this, reprinted_);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

TimeRangeBar::TimeRangeBar(const QString& fromCaption, const QString& toCaption, int daysBack, QWidget* parent)
    : QWidget(parent)
    , daysBack_(daysBack)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The two time boxes must be the first entries of boxes_ and captions_: fromBox(), toBox() and
    // read() find them by position.
    for (const QString& caption : {fromCaption, toCaption}) {
        QLineEdit* box = form::timeBox(this, QDateTime::currentDateTime());
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        box->setAccessibleName(caption);
        row->addWidget(label);
        row->addWidget(box);
        row->addSpacing(8);
        boxes_ << box;
        captions_ << caption;
    }
    query_ = new QPushButton(QStringLiteral("查询"), this);
    query_->setAutoDefault(false);
    form::bindCommandKey(query_);
    row->addWidget(query_);
    row->addStretch(1);
    connect(query_, &QPushButton::clicked, this, [this] {
        // Checked at the click, because the owner sets onQuery after construction and may leave it
        // empty.
        if (onQuery)
            onQuery();
    });
    for (int i = 0; i < boxes_.size(); ++i)
        onEnter(boxes_[i], [this, i] { enteredIn(i); });
    // Replaces the current time both boxes were created with by the default range, so it has to
    // follow the loop that makes them.
    reset();
}

QLineEdit* TimeRangeBar::addBox(const QString& caption)
{
    auto* box = new QLineEdit(this);
    auto* label = new QLabel(caption, this);
    label->setBuddy(box);
    box->setAccessibleName(caption);
    // The cast holds because the constructor installs a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Inserting at the button's position pushes it right: the first added box finds it at 6, puts
    // caption, box and gap at 6, 7 and 8, and leaves it at 9.
    const int at = row->indexOf(query_);
    row->insertWidget(at, label);
    row->insertWidget(at + 1, box);
    row->insertSpacing(at + 2, 8);
    boxes_ << box;
    captions_ << caption;
    // The captured index stays right because boxes are only ever appended.
    onEnter(box, [this, i = static_cast<int>(boxes_.size()) - 1] { enteredIn(i); });
    return box;
}

// The last box is worked out at each key press, so boxes added later join the chain. With three
// boxes, Enter in box 1 moves to box 2, and Enter in box 2 queries.
void TimeRangeBar::enteredIn(int box)
{
    if (box + 1 < boxes_.size())
        boxes_[box + 1]->setFocus(Qt::TabFocusReason);
    else if (onQuery)
        onQuery();
}

bool TimeRangeBar::read(QString* from, QString* to)
{
    return form::readTimeRange(this, fromBox(), toBox(), from, to, captions_[0], captions_[1]);
}

// Only the time boxes are reset; text in boxes from addBox() stays. With daysBack 7 the range
// spans eight days, from a week ago to tomorrow.
void TimeRangeBar::reset()
{
    const QDateTime now = QDateTime::currentDateTime();
    fromBox()->setText(stampText(now.addDays(-daysBack_)));
    toBox()->setText(stampText(now.addDays(1)));
}

} // namespace zorvel::stockform
