/*
 * Runs a stock take on three tabbed pages over one StockTake object, which holds the count in
 * hand, the rows of the grids and whether anything is unsaved. The commands that change the count
 * let the rules act, report their Result or a DbError, and then call showCount, which sets fields,
 * buttons and editing from the rules' state. Starting or opening a count replaces the one in hand,
 * so both, like closing the window, first ask about unsaved work. Pages are told apart by index, 0
 * for counting, 1 for the variance and 2 for the query, so they must be added in that order.
 */
#include "TForm_YPPD.h"

#include "StockForms.h"
#include "db/Connection.h"
#include "db/Money.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/GridKeys.h"
#include "ui/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// A nullptr stands for a separator. The captions are also the keys that action() looks up, so a
// caption changed here must change in the connects and in showCount too.
const char* const kCommands[] = {"开始", "打开", "保存", "过账", "作废", nullptr, "导入", "导出", "打印"};

// The box must exist already: the label becomes its buddy, and the box takes the caption as its
// accessible name because the label is a separate widget.
QLabel* captionFor(QWidget* parent, const QString& caption, QWidget* box)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setAccessibleName(caption);
    return label;
}

} // namespace

TForm_YPPD::TForm_YPPD(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_YPPD"));
    setWindowTitle(QStringLiteral("药品盘点"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 700));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : kCommands) {
        if (!caption) {
            bar->addSeparator();
            continue;
        }
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    }
    bar->addSeparator();
    // Not put into actions_, so action() gives nullptr for this caption.
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    connect(action(QStringLiteral("开始")), &QAction::triggered, this, &TForm_YPPD::startClicked);
    connect(action(QStringLiteral("打开")), &QAction::triggered, this, &TForm_YPPD::openClicked);
    connect(action(QStringLiteral("保存")), &QAction::triggered, this, &TForm_YPPD::saveClicked);
    connect(action(QStringLiteral("过账")), &QAction::triggered, this, &TForm_YPPD::postClicked);
    connect(action(QStringLiteral("作废")), &QAction::triggered, this, &TForm_YPPD::discardClicked);
    connect(action(QStringLiteral("导入")), &QAction::triggered, this, &TForm_YPPD::importClicked);
    connect(action(QStringLiteral("导出")), &QAction::triggered, this, &TForm_YPPD::exportClicked);
    connect(action(QStringLiteral("打印")), &QAction::triggered, this, &TForm_YPPD::printClicked);
    // reject is virtual, so this reaches the override below, which asks about unsaved counts
    // first.
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    pages_ = new QTabWidget(this);
    buildCountPage();
    buildVariancePage();
    buildQueryPage();
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_);
    // Connected only after the pages are built, because adding the first tab already emits
    // currentChanged.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        // The counts may have changed since the page was last seen, so the variance is worked out
        // on each visit.
        if (page == 1)
            showVariance();
        // An empty list is queried on arrival; a filled one stays, with its chosen row.
        if (page == 2 && rules_.queried().rowCount() == 0)
            runQuery();
        action(QStringLiteral("打开"))->setEnabled(open_->count() > 0 || page == 2);
        action(QStringLiteral("打印"))->setEnabled(rules_.isLoaded() || page == 2);
    });

    // Fills the list of open counts first, because showCount enables 打开 by how many entries it
    // has.
    refreshOpenCounts();
    showCount();
    scope_->setFocus();
}

QAction* TForm_YPPD::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_YPPD::buildCountPage()
{
    auto* page = new QWidget(pages_);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);

    scope_ = new QComboBox(page);
    // The kind travels as item data, so the readers of this box do not depend on the order of its
    // entries.
    for (const auto kind : {CountScope::Kind::All, CountScope::Kind::DrugClass, CountScope::Kind::Name})
        scope_->addItem(CountScope::kindText(kind), static_cast<int>(kind));
    drugClass_ = new QComboBox(page);
    // chosenScope hands these texts to the rules as the scope's value, so they are data as well as
    // labels.
    drugClass_->addItems({QStringLiteral("西药"), QStringLiteral("中成药"), QStringLiteral("中草药")});
    name_ = new QLineEdit(page);
    name_->setPlaceholderText(QStringLiteral("名称或拼音码的一部分"));
    zero_ = new QCheckBox(QStringLiteral("含零库存批次"), page);
    zero_->setAccessibleName(zero_->text());
    open_ = new QComboBox(page);
    // The entries are long; sizing by a minimum length keeps them from stretching the window.
    open_->setMinimumContentsLength(28);
    open_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    number_ = form::readOnlyBox(page);
    started_ = form::readOnlyBox(page);
    starter_ = form::readOnlyBox(page);
    state_ = form::readOnlyBox(page);
    // Wide enough for a full date and time, with 16 pixels over for the frame.
    started_->setMinimumWidth(started_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);

    fields->addWidget(captionFor(page, QStringLiteral("盘点范围"), scope_), 0, 0);
    fields->addWidget(scope_, 0, 1);
    fields->addWidget(captionFor(page, QStringLiteral("药品分类"), drugClass_), 0, 2);
    fields->addWidget(drugClass_, 0, 3);
    fields->addWidget(captionFor(page, QStringLiteral("药品名称"), name_), 0, 4);
    fields->addWidget(name_, 0, 5);
    fields->addWidget(zero_, 0, 6, 1, 2);
    fields->addWidget(captionFor(page, QStringLiteral("盘点单号"), number_), 1, 0);
    fields->addWidget(number_, 1, 1);
    fields->addWidget(captionFor(page, QStringLiteral("开始时间"), started_), 1, 2);
    fields->addWidget(started_, 1, 3);
    fields->addWidget(captionFor(page, QStringLiteral("开始人"), starter_), 1, 4);
    fields->addWidget(starter_, 1, 5);
    fields->addWidget(captionFor(page, QStringLiteral("状态"), state_), 1, 6);
    fields->addWidget(state_, 1, 7);
    fields->addWidget(captionFor(page, QStringLiteral("未过账的盘点单"), open_), 2, 0, 1, 2);
    fields->addWidget(open_, 2, 2, 1, 6);
    fields->setColumnStretch(5, 1);

    grid_ = new QTableView(page);
    grid_->setModel(&rules_.lines());
    grid_->setAccessibleName(QStringLiteral("盘点批次"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Tab leaves the grid instead of going from cell to cell; moving on within it is left to
    // Enter.
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setDefaultSectionSize(80);
    grid_->setColumnWidth(0, 70);
    grid_->setColumnWidth(1, 190);
    grid_->setColumnWidth(2, 110);
    grid_->setColumnWidth(3, 110);
    grid_->setColumnWidth(4, 90);
    grid_->setColumnWidth(5, 70);
    enterMovesOn(grid_);
    pasteOneCellWhileEditing(grid_);
    summary_ = new QLabel(page);
    // A count typed into a cell reaches the summary and the buttons this way.
    connect(&rules_.lines(), &QAbstractItemModel::dataChanged, this, [this] { showCount(); });

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->addLayout(fields);
    v->addWidget(grid_, 1);
    v->addWidget(summary_);
    pages_->addTab(page, QStringLiteral("盘点"));

    connect(scope_, &QComboBox::currentIndexChanged, this, [this] { scopeChanged(); });
    // The first entry became current before the connect, without a call, so the boxes get their
    // first state here.
    scopeChanged();
    // Enter moves along the scope's fields to 开始.
    form::enterChain({scope_, drugClass_, name_, zero_}, [this] { startClicked(); });
    onEnter(open_, [this] { openClicked(); });
}

void TForm_YPPD::buildVariancePage()
{
    auto* page = new QWidget(pages_);
    variance_ = stockform::grid(&rules_.variance(), page);
    variance_->setAccessibleName(QStringLiteral("损益表"));
    // Every column in view at 1024 × 768: the drug wide, the numbers narrow.
    const int widths[] = {150, 96, 110, 84, 40, 68, 76, 66, 64, 70, 64, 72};
    // The widths add up to 960, which leaves 64 of the 1024 pixels for margins, row header and
    // scroll bar.
    for (int c = 0; c < static_cast<int>(std::size(widths)); ++c)
        variance_->setColumnWidth(c, widths[c]);
    totals_ = new QLabel(page);
    totals_->setWordWrap(true);
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(variance_, 1);
    v->addWidget(totals_);
    pages_->addTab(page, QStringLiteral("损益表"));
}

void TForm_YPPD::buildQueryPage()
{
    auto* page = new QWidget(pages_);
    queryBar_ = new stockform::TimeRangeBar(QStringLiteral("开始时间从"), QStringLiteral("到"), 90, page);
    queryBar_->onQuery = [this] { runQuery(); };
    queried_ = stockform::grid(&rules_.queried(), page);
    queried_->setAccessibleName(QStringLiteral("盘点单"));
    // Enter and double-click share openClicked, which takes this grid's current row while the
    // query page is in front.
    onEnter(queried_, [this] { openClicked(); });
    connect(queried_, &QTableView::doubleClicked, this, [this] { openClicked(); });
    auto* hint = new QLabel(QStringLiteral("回车或双击打开盘点单，可继续未过账的盘点，或重新打印损益表。"), page);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(queryBar_);
    v->addWidget(queried_, 1);
    v->addWidget(hint);
    pages_->addTab(page, QStringLiteral("盘点单查询"));
}

void TForm_YPPD::scopeChanged()
{
    // A box switched off keeps its content; chosenScope leaves it out.
    const auto kind = static_cast<CountScope::Kind>(scope_->currentData().toInt());
    drugClass_->setEnabled(kind == CountScope::Kind::DrugClass);
    name_->setEnabled(kind == CountScope::Kind::Name);
}

CountScope TForm_YPPD::chosenScope() const
{
    CountScope s;
    s.kind = static_cast<CountScope::Kind>(scope_->currentData().toInt());
    // Only the box that belongs to the kind is read. With a name typed and the scope then set back
    // to all, the value is empty.
    s.value = s.kind == CountScope::Kind::DrugClass ? drugClass_->currentText()
        : s.kind == CountScope::Kind::Name          ? name_->text()
                                                    : QString();
    s.zeroStock = zero_->isChecked();
    return s;
}

void TForm_YPPD::refreshOpenCounts()
{
    try {
        rules_.loadOpenCounts();
    } catch (const DbError& e) {
        // After a failed read the list is still rebuilt, from the rows the rules hold then.
        Messages::instance().plain(this, e.message());
    }
    // Without this each refresh would add the counts again. The first entry added becomes current,
    // so an earlier choice in the list is lost.
    open_->clear();
    RowsModel& counts = rules_.openCounts();
    for (int r = 0; r < counts.rowCount(); ++r) {
        const QString number = counts.value(r, QStringLiteral("PDDH")).toString().trimmed();
        CountScope s;
        const QString fw = counts.value(r, QStringLiteral("FW")).toString().trimmed();
        // The stored text is turned back into a kind by comparing it with kindText; a text that
        // matches neither counts as all. The scope built here serves only the label.
        s.kind = fw == CountScope::kindText(CountScope::Kind::DrugClass) ? CountScope::Kind::DrugClass
            : fw == CountScope::kindText(CountScope::Kind::Name)         ? CountScope::Kind::Name
                                                                         : CountScope::Kind::All;
        s.value = counts.value(r, QStringLiteral("FWZ")).toString().trimmed();
        // The label is for reading; the number stored beside it is what openClicked opens.
        open_->addItem(QStringLiteral("%1　%2　%3 %4").arg(number, s.text(),
                                                          counts.index(r, 3).data().toString(),
                                                          counts.value(r, QStringLiteral("KSOperator")).toString().trimmed()),
                       number);
    }
}

void TForm_YPPD::showCount()
{
    // A count can be loaded without being editable: it can then be printed and exported, but not
    // saved, posted, voided or filled by import.
    const bool loaded = rules_.isLoaded();
    const bool editable = rules_.editable();
    number_->setText(rules_.number());
    started_->setText(rules_.startTime());
    starter_->setText(rules_.starter());
    state_->setText(rules_.state());
    // On the query page 打开 and 打印 depend on the row chosen there, so they stay enabled with no
    // count in hand.
    action(QStringLiteral("打开"))->setEnabled(open_->count() > 0 || pages_->currentIndex() == 2);
    for (const char* caption : {"保存", "过账", "作废", "导入"})
        action(QString::fromUtf8(caption))->setEnabled(editable);
    action(QStringLiteral("导出"))->setEnabled(loaded);
    action(QStringLiteral("打印"))->setEnabled(loaded || pages_->currentIndex() == 2);
    grid_->setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                                          | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                    : QAbstractItemView::NoEditTriggers);
    // With no count there are no numbers to show, and totals left from before would mislead.
    if (!loaded) {
        summary_->setText(QStringLiteral("选择盘点范围后按“开始”，或打开一张未过账的盘点单。"));
        totals_->clear();
        return;
    }
    const int counted = rules_.countedCount();
    // The first arg call fills %1 to %3 and each later one the lowest number left, so their order
    // must follow the text. With 40 batches and 25 counted it ends in 40, 25 and 15.
    summary_->setText(QStringLiteral("盘点单 %1（%2，%3）：共 %4 个批次，已盘点 %5 个，未盘点 %6 个。实盘数量按零售单位填写，"
                                     "回车到下一行。")
                          .arg(rules_.number(), rules_.state(), rules_.scope().text())
                          .arg(rules_.lineCount())
                          .arg(counted)
                          .arg(rules_.lineCount() - counted));
    // No page change happens when the variance is already in front, so it is refreshed from here.
    if (pages_->currentIndex() == 1)
        showVariance();
}

void TForm_YPPD::showVariance()
{
    if (!rules_.isLoaded())
        return;
    // Must come before totals(), so that the sums belong to the rows now shown.
    rules_.computeVariance();
    const StockTake::Totals t = rules_.totals();
    // Gains and losses are summed apart in cents and the net is gain less loss: a gain of 1250 and
    // a loss of 2000 give -750, a net loss. The arg calls fill %1 to %10 in rising order.
    totals_->setText(QStringLiteral("盘盈 %1 个批次：成本 %2，零售 %3　　盘亏 %4 个批次：成本 %5，零售 %6\n"
                                    "净盈亏：成本 %7，零售 %8　　账实相符 %9 个批次，未盘点 %10 个批次")
                         .arg(t.gains)
                         .arg(money::centsText(t.gainCost), money::centsText(t.gainRetail))
                         .arg(t.losses)
                         .arg(money::centsText(t.lossCost), money::centsText(t.lossRetail),
                              money::centsText(t.gainCost - t.lossCost), money::centsText(t.gainRetail - t.lossRetail))
                         .arg(t.equal)
                         .arg(t.uncounted));
}

void TForm_YPPD::showResult(const StockTake::Result& r)
{
    if (!r.message.isEmpty())
        Messages::instance().notice(this, r.message);
    // The row points at a line that needs attention and is independent of the message. A row
    // outside the lines, such as -1, or 40 with 40 lines, moves nothing. The jump comes after the
    // message, so the focus ends in the cell.
    if (r.row >= 0 && r.row < rules_.lineCount()) {
        pages_->setCurrentIndex(0);
        const QModelIndex cell = rules_.lines().index(r.row, StockTake::kCountColumn);
        grid_->setCurrentIndex(cell);
        grid_->scrollTo(cell);
        grid_->setFocus();
    }
}

void TForm_YPPD::startClicked()
{
    // Asked before the rules are touched, because a new count replaces the lines in hand.
    if (!form::mayDiscard(this, rules_.unsaved()))
        return;
    StockTake::Result r;
    try {
        r = rules_.start(chosenScope());
    } catch (const DbError& e) {
        Messages::instance().plain(this, QStringLiteral("开始盘点失败，没有写入任何数据。\n") + e.message());
        return;
    }
    // A refused start shows its reason and leaves the form as it was.
    if (!r.ok()) {
        showResult(r);
        return;
    }
    // The new count has to be in the open list before showCount looks at that list.
    refreshOpenCounts();
    pages_->setCurrentIndex(0);
    showCount();
    // Puts the cursor on the first count to type; a scope that found no batches has no such cell.
    if (rules_.lineCount() > 0) {
        grid_->setCurrentIndex(rules_.lines().index(0, StockTake::kCountColumn));
        grid_->setFocus();
    }
}

void TForm_YPPD::open(const QString& number)
{
    // An empty number means nothing was chosen and ends here without asking about unsaved counts.
    if (number.isEmpty() || !form::mayDiscard(this, rules_.unsaved()))
        return;
    try {
        rules_.open(number);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    showCount();
    // A count still editable goes to the counting page, any other to its variance. showCount has
    // run already, so the variance is current even if its page was in front and no page change
    // follows.
    pages_->setCurrentIndex(rules_.editable() ? 0 : 1);
    if (rules_.editable() && rules_.lineCount() > 0) {
        grid_->setCurrentIndex(rules_.lines().index(0, StockTake::kCountColumn));
        grid_->setFocus();
    }
}

void TForm_YPPD::openClicked()
{
    if (pages_->currentIndex() == 2) {
        const QModelIndex current = queried_->currentIndex();
        open(current.isValid() ? rules_.queriedNumber(current.row()) : QString());
        return;
    }
    // With no open counts the data is empty, and open() does nothing.
    open(open_->currentData().toString());
}

void TForm_YPPD::saveClicked()
{
    try {
        const StockTake::Result r = rules_.save();
        showResult(r);
    } catch (const DbError& e) {
        Messages::instance().plain(this, QStringLiteral("保存失败，实盘数量没有保存，请重新保存。\n") + e.message());
    }
    // Runs after a failure too, so the buttons and the summary match what the rules then hold.
    showCount();
}

void TForm_YPPD::postClicked()
{
    // The button is disabled in this state, but the method is public and can be called without it.
    if (!rules_.editable())
        return;
    const int counted = rules_.countedCount();
    // Cancel is the default because posting is final. By the rule in the question, a batch booked
    // at 100 at the start and counted as 97 is adjusted by -3; if 10 went out meanwhile, it goes
    // from 90 to 87.
    if (!Messages::instance().confirm(
            this,
            QStringLiteral("过账盘点单 %1？\n已盘点的 %2 个批次按“实盘数量 − 开始时的账面数量”调整库存，开始盘点后的收发保留；"
                           "未盘点的 %3 个批次不调整。过账后不能再修改。")
                .arg(rules_.number())
                .arg(counted)
                .arg(rules_.lineCount() - counted),
            Messages::Default::Cancel))
        return;
    StockTake::Result r;
    try {
        r = rules_.post();
    } catch (const DbError& e) {
        Messages::instance().plain(this, QStringLiteral("过账失败，库存和盘点单都没有改变。\n") + e.message());
        return;
    }
    // A refusal may also move to the line that caused it, so this comes before the page change
    // below.
    showResult(r);
    refreshOpenCounts();
    showCount();
    if (r.ok()) {
        // Entering the page works out the variance before the report is built from it.
        pages_->setCurrentIndex(1);
        // The posting is done by now. A separate try keeps a printing error from being reported as
        // a failed posting.
        try {
            reports::printReport(ctx_, this, rules_.varianceJob());
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
    }
}

void TForm_YPPD::discardClicked()
{
    // The order matters: with nothing to void, the question is not asked.
    if (!rules_.editable()
        || !Messages::instance().confirm(
            this, QStringLiteral("作废盘点单 %1？作废后不能再过账，库存不会改变。").arg(rules_.number()),
            Messages::Default::Cancel))
        return;
    try {
        showResult(rules_.discard());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Reads the open list anew, so that a voided count no longer stands in it.
    refreshOpenCounts();
    showCount();
}

void TForm_YPPD::printClicked()
{
    // On the query page: the variance of the count chosen there, opened.
    if (pages_->currentIndex() == 2) {
        const QModelIndex current = queried_->currentIndex();
        const QString number = current.isValid() ? rules_.queriedNumber(current.row()) : QString();
        if (number.isEmpty())
            return;
        // The count in hand is not read again, so its unsaved counts are kept and not asked about.
        if (number != rules_.number())
            open(number);
        // open() may have failed, or the user may have kept the unsaved count. Another count is
        // then still in hand and must not be printed in place of the chosen one.
        if (rules_.number() != number)
            return;
        // open() leaves an editable count on the first page, where the count sheet would be
        // printed instead of the variance.
        pages_->setCurrentIndex(1);
    }
    if (!rules_.isLoaded())
        return;
    try {
        reports::printReport(ctx_, this, pages_->currentIndex() == 0 ? rules_.sheetJob() : rules_.varianceJob());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

void TForm_YPPD::exportClicked()
{
    if (!rules_.isLoaded())
        return;
    // Off the counting page the variance grid is exported as it is shown; the count sheet is only
    // for the first page.
    if (pages_->currentIndex() != 0) {
        gridexport::exportView(this, variance_, QStringLiteral("损益表") + rules_.number());
        return;
    }
    // Filled by the dialog but not needed, since Xlsx is the one format offered; importClicked
    // filters for the same one.
    int chosen = 0;
    const QString path = gridexport::chooseFile(this, {gridexport::filterText(gridexport::Format::Xlsx)},
                                                {gridexport::extension(gridexport::Format::Xlsx)}, &chosen);
    if (!path.isEmpty())
        exportTo(path);
}

void TForm_YPPD::exportTo(const QString& path)
{
    const gridexport::Outcome done = gridexport::writeInBackground(
        this, gridexport::sourceOf(rules_.sheet(), {}), path, gridexport::Format::Xlsx, {{}, rules_.sheetName()});
    // An outcome that is neither written nor failed gets no message.
    if (done.kind == gridexport::Outcome::Kind::Written)
        Messages::instance().notice(this, gridexport::doneMessage(path)
                                              + QStringLiteral("\n在表中“实盘数量”一列填好后，用“导入”读回。"));
    else if (done.kind == gridexport::Outcome::Kind::Failed)
        Messages::instance().notice(this, gridexport::failureMessage(done.reason));
}

void TForm_YPPD::importClicked()
{
    if (!rules_.editable())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入盘点表"), gridexport::exportFolder(),
                                                      gridexport::filterText(gridexport::Format::Xlsx));
    if (!path.isEmpty())
        importFrom(path);
}

void TForm_YPPD::importFrom(const QString& path)
{
    // The result comes first and may lead to a line; showCount follows whatever it says, as it
    // only reads the rules again.
    showResult(rules_.importSheet(path));
    showCount();
}

void TForm_YPPD::runQuery()
{
    QString from, to;
    // If the bar yields no usable range, the earlier list stays.
    if (!queryBar_->read(&from, &to))
        return;
    try {
        rules_.query(from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    queried_->resizeColumnsToContents();
    // A current row lets Enter, 打开 and 打印 work at once, without a click.
    if (rules_.queried().rowCount() > 0)
        queried_->setCurrentIndex(rules_.queried().index(0, 0));
    showCount();
}

void TForm_YPPD::reject()
{
    // Escape, the window's close button and 退出 all come through here, so unsaved counts are asked
    // about on each way out.
    if (!form::mayDiscard(this, rules_.unsaved()))
        return;
    QDialog::reject();
}

} // namespace zorvel
