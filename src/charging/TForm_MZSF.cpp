/*
 * Runs the till window: it starts a charge, takes over a visit, adds items, works out the change,
 * charges the lines and prints the receipt, and a second page reprints receipts of earlier
 * charges. The picker and the item dialog write straight into header_ and lines_, which
 * confirmClicked() then passes to Charge::charge. setState() decides which commands are open at
 * each stage, and keepMoney_ whether the total outlives the emptied list. The drug detail and
 * reprint lists belong to desk_; the window holds pointers to them.
 */
#include "TForm_MZSF.h"

#include "Charge.h"
#include "Receipt.h"
#include "TForm_DRCFH.h"
#include "TForm_JCZLMZSH.h"
#include "TillDesk.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SystemSettings.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

namespace {

QLineEdit* yellow(QLineEdit* e)
{
    // The box's own palette is copied and one colour replaced, so its other colours stay. The box
    // is returned to let the call wrap its creation.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, look::kYellow);
    e->setPalette(p);
    return e;
}

bool readNumber(const QString& text, double* out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

TForm_MZSF::TForm_MZSF(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , desk_(std::make_unique<TillDesk>(ctx))
{
    setObjectName(QStringLiteral("TForm_MZSF"));
    setWindowTitle(QStringLiteral("门诊收费"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1200, 700));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"收费", "检查治疗", "取消", "退出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    // action() searches by caption, so the loop above must have filled actions_ before these
    // connections are made.
    connect(action(QStringLiteral("收费")), &QAction::triggered, this, &TForm_MZSF::startClicked);
    connect(action(QStringLiteral("检查治疗")), &QAction::triggered, this, &TForm_MZSF::addExaminationItems);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_MZSF::cancelClicked);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);

    // Header (read-only; filled by the visit picker).
    auto* headerBox = new QGroupBox(this);
    auto* hg = new QGridLayout(headerBox);
    name_ = form::readOnlyBox(headerBox);
    sex_ = new QComboBox(headerBox);
    // headerToBoxes() selects by index, so the box must hold the choices in the order the header's
    // sexIndex counts them.
    sex_->addItems(header_.sexChoices);
    sex_->setEnabled(false);
    years_ = form::readOnlyBox(headerBox);
    months_ = form::readOnlyBox(headerBox);
    weight_ = form::readOnlyBox(headerBox);
    address_ = form::readOnlyBox(headerBox);
    tel_ = form::readOnlyBox(headerBox);
    diagnosis_ = form::readOnlyBox(headerBox);
    doctor_ = form::readOnlyBox(headerBox);
    department_ = form::readOnlyBox(headerBox);
    visit_ = form::readOnlyBox(headerBox);
    idNumber_ = form::readOnlyBox(headerBox);
    for (QLineEdit* e : {years_, months_, weight_})
        e->setMaximumWidth(50);
    pick_ = form::pickButton(headerBox, QStringLiteral("调入处方号"));
    connect(pick_, &QToolButton::clicked, this, &TForm_MZSF::pickVisit);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(pick_);
    auto* ageRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{
             years_, form::unitLabel(headerBox, QStringLiteral("岁"), years_, QStringLiteral("年龄（岁）")), months_,
             form::unitLabel(headerBox, QStringLiteral("月"), months_, QStringLiteral("年龄（月）")), weight_,
             form::unitLabel(headerBox, QStringLiteral("KG"), weight_, QStringLiteral("体重（KG）"))})
        ageRow->addWidget(w);
    ageRow->addStretch();
    // A field takes two grid columns, its label at col * 2 and its content beside it: field 3 lies
    // in columns 6 and 7. Content is either a layout or a single widget; the label's buddy is
    // passed separately because a layout cannot be one.
    auto place = [&](int row, int col, const QString& caption, QWidget* buddy, QLayout* box, QWidget* single) {
        auto* l = new QLabel(caption, headerBox);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        hg->addWidget(l, row, col * 2);
        if (box)
            hg->addLayout(box, row, col * 2 + 1);
        else
            hg->addWidget(single, row, col * 2 + 1);
    };
    place(0, 0, QStringLiteral("姓名"), name_, nameRow, nullptr);
    place(0, 1, QStringLiteral("性别"), sex_, nullptr, sex_);
    place(0, 2, QStringLiteral("年龄"), years_, ageRow, nullptr);
    place(0, 3, QStringLiteral("就诊号"), visit_, nullptr, visit_);
    place(1, 0, QStringLiteral("住址"), address_, nullptr, address_);
    place(1, 1, QStringLiteral("电话"), tel_, nullptr, tel_);
    place(1, 2, QStringLiteral("诊断"), diagnosis_, nullptr, diagnosis_);
    place(1, 3, QStringLiteral("身份证号"), idNumber_, nullptr, idNumber_);
    place(2, 0, QStringLiteral("开单医生"), doctor_, nullptr, doctor_);
    place(2, 1, QStringLiteral("就诊科室"), department_, nullptr, department_);
    withdrawn_ = new QLabel(headerBox);
    withdrawn_->setAccessibleName(visit::withdrawnMark());
    withdrawn_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // The mark spans grid columns 4 to 7, the room of fields 2 and 3, which the third row leaves
    // free.
    hg->addWidget(withdrawn_, 2, 4, 1, 4);
    // The odd columns hold the contents, so they share the spare width and the labels keep theirs.
    for (int c : {1, 3, 5, 7})
        hg->setColumnStretch(c, 1);

    // Page "项目": the lines with the drugs of a prescription below.
    lines_ = new TillLines(this);
    detail_ = &desk_->drugDetail();
    auto* itemsPage = new QWidget(this);
    linesView_ = readOnlyList(lines_, itemsPage);
    linesView_->installEventFilter(this);
    linesFooter_ = new GridFooter(linesView_, itemsPage);
    detailView_ = readOnlyList(detail_, itemsPage);
    detailFooter_ = new GridFooter(detailView_, itemsPage);
    // The database error is caught inside the slot, since Qt does not support exceptions passing
    // through its signal delivery.
    connect(linesView_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        try {
            desk_->showDrugs(*lines_, i.row());
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
    });
    auto updateDetailFooter = [this] {
        double sum = 0;
        for (int r = 0; r < detail_->rowCount(); ++r)
            sum += detail_->value(r, QStringLiteral("JE")).toDouble();
        detailFooter_->setText(1, QStringLiteral("总计："));
        detailFooter_->setText(2, money::text(sum));
    };
    // The footer follows model resets alone; a detail list changed in another way would need a
    // call of its own. The direct call below fills it for the first time.
    connect(detail_, &QAbstractItemModel::modelReset, this, updateDetailFooter);
    updateDetailFooter();
    // Resets and inserted rows renew the total by themselves. Other changes to the lines do not,
    // which is why the dialogs and the focus handler also call updateTotal().
    connect(lines_, &QAbstractItemModel::modelReset, this, &TForm_MZSF::updateTotal);
    connect(lines_, &QAbstractItemModel::rowsInserted, this, &TForm_MZSF::updateTotal);
    auto* detailTabs = new QTabWidget(itemsPage);
    auto* detailPage = new QWidget(detailTabs);
    auto* dl = new QVBoxLayout(detailPage);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(detailView_, 1);
    dl->addWidget(detailFooter_);
    detailTabs->addTab(detailPage, QStringLiteral("药品名细"));
    auto* il = new QVBoxLayout(itemsPage);
    il->addWidget(linesView_, 3);
    il->addWidget(linesFooter_);
    il->addWidget(detailTabs, 2);

    // Page "发票重打".
    auto* reprintPage = new QWidget(this);
    from_ = form::timeBox(reprintPage, QDateTime::currentDateTime().addDays(-1));
    to_ = form::timeBox(reprintPage, QDateTime::currentDateTime());
    auto* query = new QPushButton(QStringLiteral("查询"), reprintPage);
    connect(query, &QPushButton::clicked, this, &TForm_MZSF::queryReprints);
    auto* rtop = new QHBoxLayout;
    for (auto [caption, box] : {std::pair{QStringLiteral("起始时间"), from_}, std::pair{QStringLiteral("终止时间"), to_}}) {
        auto* l = new QLabel(caption, reprintPage);
        l->setBuddy(box);
        rtop->addWidget(l);
        rtop->addWidget(box);
    }
    rtop->addWidget(query);
    rtop->addStretch();
    reprints_ = &desk_->reprints();
    reprintList_ = readOnlyList(reprints_, reprintPage);
    reprintList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(reprintList_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* again = menu.addAction(QStringLiteral("发票重打"));
        // The position arrives in viewport coordinates, so the viewport maps it to the screen.
        // exec() gives null when the menu is closed without a choice.
        if (menu.exec(reprintList_->viewport()->mapToGlobal(at)) == again)
            reprintCurrent();
    });
    auto* rl = new QVBoxLayout(reprintPage);
    rl->addLayout(rtop);
    rl->addWidget(new QLabel(QStringLiteral("按右键进行发票重打"), reprintPage));
    rl->addWidget(reprintList_, 1);

    pages_ = new QTabWidget(this);
    pages_->addTab(itemsPage, QStringLiteral("项目"));
    pages_->addTab(reprintPage, QStringLiteral("发票重打"));
    // Entering the reprint page sets both times anew and queries at once, so a charge made since
    // the last visit to the page falls into the range. Times typed earlier are replaced.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        if (page != 1)
            return;
        // Read once, so that the two boxes lie exactly one day apart.
        const QDateTime now = QDateTime::currentDateTime();
        from_->setText(stampText(now.addDays(-1)));
        to_->setText(stampText(now));
        queryReprints();
    });

    // Panel "费用合计".
    auto* money = new QGroupBox(QStringLiteral("费用合计"), this);
    auto* mg = new QGridLayout(money);
    total_ = yellow(form::readOnlyBox(money));
    received_ = new QLineEdit(money);
    change_ = yellow(form::readOnlyBox(money));
    // The filter sees the focus leave this box and has the amount checked by receivedLeft().
    received_->installEventFilter(this);
    form::addRow(mg, 0, QStringLiteral("合计："), total_);
    form::addRow(mg, 1, QStringLiteral("收款："), received_);
    form::addRow(mg, 2, QStringLiteral("找零："), change_);
    confirm_ = new QPushButton(look::glyphIcon(QStringLiteral("✓"), QColor(46, 139, 87)), QStringLiteral("确定"), money);
    confirm_->setMinimumHeight(40);
    form::bindCommandKey(confirm_);
    connect(confirm_, &QPushButton::clicked, this, &TForm_MZSF::confirmClicked);
    mg->addWidget(confirm_, 3, 0, 1, 2);
    print_ = new QRadioButton(QStringLiteral("打印"), money);
    preview_ = new QRadioButton(QStringLiteral("预览"), money);
    auto* output = new QButtonGroup(money);
    output->addButton(print_);
    output->addButton(preview_);
    // 收费单打印方式 of the system settings, as the till opens.
    bool toPrinter = false;
    // When the settings cannot be read the window still opens, with 预览 chosen.
    try {
        toPrinter = SystemSettings::read(*ctx.connection).receiptToPrinter;
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    (toPrinter ? print_ : preview_)->setChecked(true);
    auto* choice = new QHBoxLayout;
    choice->addWidget(print_);
    choice->addWidget(preview_);
    mg->addLayout(choice, 4, 0, 1, 2);
    mg->setRowStretch(5, 1);
    QFont big = total_->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    for (QLineEdit* e : {total_, received_, change_}) {
        e->setFont(big);
        money::fitAmounts(e);
    }
    form::enterChain({total_, received_, change_});

    auto* split = new QSplitter(this);
    split->addWidget(pages_);
    split->addWidget(money);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    // Dragging the splitter cannot hide the panel with the amounts and 确定.
    split->setCollapsible(1, false);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(headerBox);
    layout->addWidget(split, 1);

    // Opening: everything empty, only "收费".
    header_ = TillHeader{};
    headerToBoxes();
    for (QLineEdit* e : {total_, received_, change_})
        e->clear();
    // Idle state: 收费 starts a charge and 退出 remains usable, while the other commands wait.
    setState(false, false);
    updateTotal();
}

// Defined where TillDesk is a complete type, as deleting the desk needs it.
TForm_MZSF::~TForm_MZSF() = default;

QAction* TForm_MZSF::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    // Reached for a caption no button has. setState() uses the result without a test, so its
    // captions must match those given in the constructor.
    return nullptr;
}

bool TForm_MZSF::confirmEnabled() const
{
    return confirm_->isEnabled();
}

bool TForm_MZSF::hasUnsavedWork() const
{
    // A charge under way: lines taken over (items added here live only in
    // this list) or money already typed.
    return confirm_->isEnabled() && (lines_->count() > 0 || !received_->text().trimmed().isEmpty());
}

void TForm_MZSF::reject()
{
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

// Three states occur: idle (false, false), started without a visit (true, false) and visit taken
// over (true, true). Examination items wait for the third, as they take department and doctor from
// the header. 确定 opens with the second already, and confirmClicked() turns away a charge without a
// name or lines.
void TForm_MZSF::setState(bool charging, bool loaded)
{
    action(QStringLiteral("收费"))->setEnabled(!charging);
    action(QStringLiteral("检查治疗"))->setEnabled(charging && loaded);
    action(QStringLiteral("取消"))->setEnabled(charging);
    confirm_->setEnabled(charging);
    pick_->setEnabled(charging);
}

// Copies one way, from header_ to the boxes. They are read-only, so header_ stays the source for
// the charge and the receipt.
void TForm_MZSF::headerToBoxes()
{
    name_->setText(header_.name);
    sex_->setCurrentIndex(header_.sexIndex);
    years_->setText(header_.ageYears);
    months_->setText(header_.ageMonths);
    weight_->setText(header_.weight);
    address_->setText(header_.address);
    tel_->setText(header_.tel);
    diagnosis_->setText(header_.diagnosis);
    doctor_->setText(header_.doctor);
    department_->setText(header_.department);
    visit_->setText(header_.visitNumber);
    idNumber_->setText(header_.idNumber);
    // The withdrawal is optional: with one, the label names its time and operator; without one, it
    // is emptied and hidden.
    const auto& w = header_.withdrawal;
    withdrawn_->setText(w ? QStringLiteral("%1（%2 %3），不能收费").arg(visit::withdrawnMark(), w->time, w->operatorName)
                          : QString());
    withdrawn_->setVisible(w.has_value());
}

void TForm_MZSF::updateTotal()
{
    const double total = lines_->total();
    // After a charge or "取消" the money fields keep their values until the next "收费".
    if (lines_->count() > 0 || !keepMoney_)
        total_->setText(lines_->count() > 0 ? money::text(total) : QString());
    // The footer, unlike the box above, shows the total of the present lines even when there are
    // none.
    linesFooter_->setText(1, QStringLiteral("总计："));
    linesFooter_->setText(6, money::text(total));
    linesView_->resizeColumnsToContents();
}

void TForm_MZSF::startClicked()
{
    setState(true, false);
    header_ = TillHeader{};
    headerToBoxes();
    for (QLineEdit* e : {total_, received_, change_})
        e->clear();
    // From here on an empty list means an empty total again, until a charge or 取消 sets the flag.
    keepMoney_ = false;
    lines_->clear();
    detail_->clear();
    pages_->setCurrentIndex(0);
    name_->setFocus();
}

void TForm_MZSF::pickVisit()
{
    // The picker fills the header, the lines and the drug detail through these references, so on
    // acceptance there is nothing left to copy back.
    TForm_DRCFH picker(ctx_, header_, *lines_, *detail_, this);
    const bool taken = picker.exec() == QDialog::Accepted;
    if (taken)
        tookOver();
    // Runs after a cancelled pick too, so the total and the focus end up the same way on both
    // paths.
    updateTotal();
    received_->setFocus();
}

void TForm_MZSF::tookOver()
{
    headerToBoxes();
    // With a visit loaded, 检查治疗 becomes available.
    setState(true, true);
    updateTotal();
    received_->setFocus();
}

void TForm_MZSF::cancelClicked()
{
    setState(false, false);
    // The visit number is carried over into the emptied header, so it stays on screen after the
    // charge is dropped.
    const QString visit = header_.visitNumber;
    header_ = TillHeader{};
    header_.visitNumber = visit;
    headerToBoxes();
    // Set before the lines are cleared: the clearing can reach updateTotal() through the model's
    // signals, and without the flag that would blank the total.
    keepMoney_ = true;
    lines_->clear();
    detail_->clear();
    updateTotal();
}

bool TForm_MZSF::showChange(double received)
{
    // Decided on the amounts as shown, to the cent.
    double total = 0;
    // An empty total box leaves the total at 0.
    readNumber(total_->text(), &total);
    const qint64 receivedCents = money::cents(received);
    const qint64 totalCents = money::cents(total);
    // Zero or less is refused even against a total of 0. With a total of 37.50, 50 received is
    // 5000 against 3750 cents and leaves 1250 cents of change; 37.49 received is one cent short
    // and gives false.
    if (receivedCents < totalCents || receivedCents <= 0)
        return false;
    change_->setText(money::centsText(receivedCents - totalCents));
    return true;
}

void TForm_MZSF::receivedLeft()
{
    // The messages and focus changes below can make the box lose the focus again while this check
    // is still running. The flag turns the nested call away, so one mistake does not bring up a
    // chain of messages.
    if (checkingReceived_)
        return;
    checkingReceived_ = true;
    // Clears the flag on whichever return is taken; left set, it would switch off all later
    // checks.
    const auto done = qScopeGuard([this] { checkingReceived_ = false; });
    const QString text = received_->text().trimmed();
    // An empty box is no mistake: the cashier may leave it and charge without entering an amount.
    if (text.isEmpty())
        return;
    double received = 0;
    if (!readNumber(text, &received)) {
        Messages::instance().notice(this, QStringLiteral("收款金额必须是数字！"));
        received_->setFocus();
        return;
    }
    if (showChange(received)) {
        // With enough money received, the focus goes on to 确定, the next step.
        confirm_->setFocus();
        return;
    }
    received_->setFocus();
    Messages::instance().notice(this, QStringLiteral("收款金额不足！"));
}

bool TForm_MZSF::confirmClicked()
{
    // Taken once and used for both the charge and its receipt: the receipt rows are looked up by
    // visit and charge time, so a second reading of the clock could miss them.
    chargeTime_ = nowStamp();
    // A charge needs a name in the header and a total above zero; this also catches 确定 pressed
    // before a visit was taken over.
    if (header_.name.trimmed().isEmpty() || lines_->total() <= 0) {
        Messages::instance().notice(this, QStringLiteral("无 收 费 项 目！"));
        name_->setFocus();
        return false;
    }
    double received = 0;
    // An empty box passes and skips the change; text that is not a number stops the charge before
    // the database is touched.
    if (!received_->text().trimmed().isEmpty() && !readNumber(received_->text(), &received)) {
        Messages::instance().notice(this, QStringLiteral("收款金额必须是数字！"));
        received_->setFocus();
        return false;
    }
    // 确定 straight from 收款 (by its key) never left the box: the change
    // is worked out here too, from the amounts as shown.
    if (!received_->text().trimmed().isEmpty())
        showChange(received);
    Charge::Result r;
    try {
        r = Charge::charge(ctx_, header_.visitNumber, lines_->chargeLines(), chargeTime_);
    } catch (const DbError& e) {
        // The lines and the window's state are left alone on an error, so the cashier can press 确定
        // again.
        Messages::instance().plain(this, e.message());
        return false;
    }
    // The outcomes other than Charged return from here with the lines still listed and the charge
    // still open. Charged alone goes on to the receipt and the clearing.
    switch (r.outcome) {
    case Charge::Outcome::NothingToCharge:
        Messages::instance().notice(this, QStringLiteral("无 收 费 项 目！"));
        return false;
    case Charge::Outcome::StockShort:
    case Charge::Outcome::Withdrawn:
        Messages::instance().notice(this, r.message);
        return false;
    case Charge::Outcome::Conflict:
        Messages::instance().plain(this, r.message);
        return false;
    case Charge::Outcome::Charged:
        break;
    }
    // Warnings accompany a charge that succeeded, so they are shown and the work goes on.
    for (const QString& w : std::as_const(r.warnings))
        Messages::instance().plain(this, w);

    // The charge is committed: a receipt that fails says why, and the
    // charge is still reported done.
    printReceipt(chargeTime_, header_.name, header_.visitNumber, false);
    Messages::instance().notice(this, QStringLiteral("收 费 成 功！"));
    setState(false, false);
    // Set before the list is emptied, so that total, received and change stay readable while the
    // cashier hands back the money.
    keepMoney_ = true;
    lines_->clear();
    detail_->clear();
    return true;
}

// The receipt of a charge: one row per fee type. False when nothing printed.
bool TForm_MZSF::printReceipt(const QString& chargeTime, const QString& name, const QString& visit, bool reprint)
{
    reports::PrintJob job;
    job.templateName = QStringLiteral("门诊收费单");
    job.messages = reports::PrintMessages::Charging;
    // A reprint goes to the preview whatever the buttons say; a new charge follows the cashier's
    // choice.
    job.output = !reprint && print_->isChecked() ? reports::PrintOutput::Printer : reports::PrintOutput::Preview;
    try {
        job.data = desk_->receiptRows(visit, chargeTime, reprint);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    // Without rows nothing is printed, and the wording of the notice depends on whether this is a
    // reprint.
    if (job.data.rowCount() == 0) {
        Messages::instance().notice(this, reprint ? QStringLiteral("\n未收费，没有需要打印的收费项目！\n")
                                                  : QStringLiteral("\n没有需要打印的收费项目！\n"));
        return false;
    }
    job.variables = receipt::variables({name, visit, ctx_.userName, chargeTime, total_->text()});
    // An outcome other than Done counts as not printed, which keeps reprintCurrent() from
    // reporting success.
    return reports::printReport(ctx_, this, job) == reports::PrintOutcome::Done;
}

void TForm_MZSF::queryReprints()
{
    QString from, to;
    // When no valid range can be read, the query ends here and the list stays as it was.
    if (!form::readTimeRange(this, from_, to_, &from, &to))
        return;
    try {
        desk_->queryReprints(from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    reprintList_->resizeColumnsToContents();
}

void TForm_MZSF::reprintCurrent()
{
    const QModelIndex i = reprintList_->currentIndex();
    if (!i.isValid())
        return;
    const QVariant charged = reprints_->value(i.row(), QStringLiteral("SFDate"));
    // A row without a charge time has no charge to look up, so it is turned away before the
    // receipt is read.
    if (isEmptyDate(charged)) {
        Messages::instance().notice(this, QStringLiteral("\n未收费，没有需要打印的收费项目！\n"));
        return;
    }
    // The receipt is found by the row's own charge time, which takes the place of the one last
    // used. The next 确定 sets a new one before charging.
    chargeTime_ = readStamp(charged);
    if (printReceipt(chargeTime_, reprints_->value(i.row(), QStringLiteral("MZNAME")).toString().trimmed(),
                     reprints_->value(i.row(), QStringLiteral("MZID")).toString().trimmed(), true))
        Messages::instance().notice(this, QStringLiteral("发 票 重 打 成 功！"));
}

void TForm_MZSF::addExaminationItems()
{
    TForm_JCZLMZSH items(ctx_, header_, *lines_, this);
    // The result is not needed: the dialog hands its lines over itself on 确定, and totalling again
    // after a cancel does no harm.
    items.exec();
    updateTotal();
}

bool TForm_MZSF::eventFilter(QObject* o, QEvent* e)
{
    // Only the cashier leaving the field counts, not a window or menu taking the focus.
    if (o == received_ && e->type() == QEvent::FocusOut) {
        // The cast rests on the type test above it: a FocusOut event is a QFocusEvent.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            receivedLeft();
    }
    // Leaving the line list renews the total, which also covers changes that sent neither a reset
    // nor an insert signal.
    if (o == linesView_ && e->type() == QEvent::FocusOut)
        updateTotal();
    // Passed on and not swallowed, so the box and the list still handle the loss of focus
    // themselves.
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
