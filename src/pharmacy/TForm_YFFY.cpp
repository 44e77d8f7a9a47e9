/*
 * Lets the pharmacist pick a waiting prescription, look over its header, safety findings and
 * lines, and hand it out; a second tab searches past dispensing. The Dispensing object rules_
 * holds the state: the picker writes into it, showHeader copies it to the boxes, and the grids are
 * bound to its models. Handing out goes through a fixed chain of a patient check, the safety
 * question, a fresh look at the prescription's state, the unpaid question and the print window.
 * After that, or when the prescription is no longer waiting, the state is cleared and the header
 * redrawn.
 */
#include "TForm_YFFY.h"

#include "TForm_HZXX_FY.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "reports/TForm_PRINT.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// A field with its unit after it ("岁", "KG"), named by the field it holds.
QWidget* withUnit(QWidget* parent, QLineEdit* box, const QString& unit, const QString& name,
                  QLineEdit* second = nullptr, const QString& secondUnit = {}, const QString& secondName = {})
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box);
    row->addWidget(form::unitLabel(holder, unit, box, name));
    // The second box is optional; the age uses it to put years and months in one grid cell.
    if (second) {
        row->addWidget(second);
        row->addWidget(form::unitLabel(holder, secondUnit, second, secondName));
    }
    // The stretch takes the spare width, so the unit stays next to its box.
    row->addStretch();
    return holder;
}

} // namespace

TForm_YFFY::TForm_YFFY(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_YFFY"));
    setWindowTitle(QStringLiteral("药房发药"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1060, 720)); // the safety checks above the lines

    QToolBar* bar = form::toolBar(this);
    QAction* dispense = form::addTool(bar, QStringLiteral("发药"));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    actions_ = {dispense, exit};
    connect(dispense, &QAction::triggered, this, &TForm_YFFY::dispenseClicked);
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    pages_ = new QTabWidget(this);
    pages_->addTab(dispensingPage(), QStringLiteral("药房发药"));
    pages_->addTab(queryPage(), QStringLiteral("发药查询"));
    // Page 1 is the query tab, by the order of the addTab calls above. Coming back to page 0
    // changes nothing, so a chosen prescription survives a look at the queries.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            queryPageShown();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_);

    // The print window opened from here must not return to the doctor station.
    sharedValues().doctorStationMode.clear();
    // Both pages exist by now, which showHeader needs, as it writes to the boxes and the safety
    // panel straight away.
    rules_.clear();
    showHeader();
}

QWidget* TForm_YFFY::dispensingPage()
{
    auto* page = new QWidget(this);
    name_ = form::readOnlyBox(page);
    pick_ = form::pickButton(page, QStringLiteral("选择处方"));
    connect(pick_, &QToolButton::clicked, this, &TForm_YFFY::pickClicked);
    sex_ = new QComboBox(page);
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // Disabled because it only displays; showHeader sets the entry from the prescription.
    sex_->setEnabled(false);
    years_ = form::readOnlyBox(page);
    months_ = form::readOnlyBox(page);
    weight_ = form::readOnlyBox(page);
    for (QLineEdit* e : {years_, months_, weight_})
        e->setMaximumWidth(56);
    address_ = form::readOnlyBox(page);
    tel_ = form::readOnlyBox(page);
    diagnosis_ = form::readOnlyBox(page);
    visit_ = form::readOnlyBox(page);
    number_ = form::readOnlyBox(page);

    auto* nameHolder = new QWidget(page);
    auto* nameRow = new QHBoxLayout(nameHolder);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(name_);
    nameRow->addWidget(pick_);

    auto* header = new QGroupBox(QStringLiteral("患者信息"), page);
    auto* grid = new QGridLayout(header);
    // Captions lie in the even grid columns and boxes in the odd ones, so only the boxes share the
    // spare width.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    // Here col counts pairs of caption and box, and so does span. Pair 2 puts its caption in grid
    // column 4 and its box in column 5. A box over span pairs also covers the captions between
    // them, 2 * span - 1 columns: the diagnosis with span 3 takes columns 1 to 5, the address with
    // span 2 takes 1 to 3.
    auto place = [&](int row, int col, const QString& caption, QWidget* box, QWidget* buddy, int span = 1) {
        auto* label = new QLabel(caption, header);
        label->setBuddy(buddy);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, col * 2);
        grid->addWidget(box, row, col * 2 + 1, 1, span * 2 - 1);
    };
    place(0, 0, QStringLiteral("姓名"), nameHolder, name_);
    place(0, 1, QStringLiteral("性别"), sex_, sex_);
    // The label's buddy is the years box itself, since the holder around it is a plain widget and
    // no entry field.
    place(0, 2, QStringLiteral("年龄"), withUnit(header, years_, QStringLiteral("岁"), QStringLiteral("年龄（岁）"), months_,
                                                        QStringLiteral("月"), QStringLiteral("年龄（月）")),
          years_);
    place(1, 0, QStringLiteral("体重"), withUnit(header, weight_, QStringLiteral("KG"), QStringLiteral("体重（KG）")), weight_);
    place(1, 1, QStringLiteral("电话"), tel_, tel_);
    place(1, 2, QStringLiteral("就诊号"), visit_, visit_);
    place(2, 0, QStringLiteral("住址"), address_, address_, 2);
    place(2, 2, QStringLiteral("处方号"), number_, number_);
    place(3, 0, QStringLiteral("诊断"), diagnosis_, diagnosis_, 3);

    auto* linesBox = new QGroupBox(QStringLiteral("药品名细"), page);
    lines_ = readOnlyList(&rules_.lines(), linesBox);
    setCompactWidths(lines_, rules_.lines()); // 中药副数 and 领用总量 in view
    footer_ = new GridFooter(lines_, linesBox);
    auto* linesLayout = new QVBoxLayout(linesBox);
    linesLayout->setSpacing(0);
    linesLayout->addWidget(lines_);
    linesLayout->addWidget(footer_);
    // The footer follows the model's reset, so whoever replaces the lines, the picker included,
    // need not refresh the total.
    connect(&rules_.lines(), &QAbstractItemModel::modelReset, this, [this] {
        footer_->setText(Dispensing::CFLR, QStringLiteral("总计："));
        footer_->setText(Dispensing::JE, money::text(rules_.linesTotal()));
    });
    // No reset has reached the handler yet, so the empty list gets its caption and zero total
    // here.
    footer_->setText(Dispensing::CFLR, QStringLiteral("总计："));
    footer_->setText(Dispensing::JE, money::text(0));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(header);
    layout->addWidget(safetyPanel(page));
    // The lines take the spare height; header and safety panel keep what they need.
    layout->addWidget(linesBox, 1);
    return page;
}

// The second look before 发药: what the checks find in the prescription now,
// in the doctor station's list and colours, and the doctor's reason in red.
QGroupBox* TForm_YFFY::safetyPanel(QWidget* page)
{
    auto* box = new QGroupBox(QStringLiteral("用药安全复核"), page);
    safetySummary_ = new QLabel(box);
    doctorNote_ = new QLabel(box);
    doctorNote_->setWordWrap(true);
    QPalette red = doctorNote_->palette();
    red.setColor(QPalette::WindowText, look::kStopText);
    doctorNote_->setPalette(red);
    // The red is a starting value for the summary: showHeader chooses its colour anew by whether a
    // second check is needed. The doctor's note stays red.
    safetySummary_->setPalette(red);
    safetyList_ = readOnlyList(&rules_.safetyRows(), box);
    safetyList_->setAccessibleName(QStringLiteral("用药安全问题"));
    safetyList_->setColumnWidth(0, 48);
    safetyList_->setColumnWidth(1, 84);
    safetyList_->setColumnWidth(2, 180);
    safetyList_->setColumnWidth(3, 420);
    // Three findings in view, more scroll: the lines keep their room.
    safetyList_->setMaximumHeight(safetyList_->horizontalHeader()->sizeHint().height()
                                  + 3 * safetyList_->verticalHeader()->defaultSectionSize() + 4);
    auto* texts = new QHBoxLayout;
    texts->addWidget(safetySummary_);
    texts->addSpacing(12);
    texts->addWidget(doctorNote_, 1);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
    layout->addLayout(texts);
    layout->addWidget(safetyList_);
    return box;
}

QWidget* TForm_YFFY::queryPage()
{
    auto* page = new QWidget(this);
    byName_ = new QRadioButton(QStringLiteral("姓名"), page);
    byVisit_ = new QRadioButton(QStringLiteral("就诊号"), page);
    byDate_ = new QRadioButton(QStringLiteral("按日期查询"), page);
    byDate_->setChecked(true);
    // The group makes the three choices exclude one another whatever widget they end up in.
    auto* choices = new QButtonGroup(page);
    for (QRadioButton* b : {byName_, byVisit_, byDate_})
        choices->addButton(b);
    querySearch_ = new QLineEdit(page);
    querySearch_->setMaximumWidth(180);
    const QDateTime now = QDateTime::currentDateTime();
    // The range starts seven days back, the same span queryPageShown sets again when the tab is
    // opened.
    queryFrom_ = form::timeBox(page, now.addDays(-7));
    queryTo_ = form::timeBox(page, now);
    browse_ = new QPushButton(QStringLiteral("浏览"), page);
    // Push buttons in a dialog are auto-default, so without this Enter in a field could start the
    // query.
    browse_->setAutoDefault(false);
    connect(browse_, &QPushButton::clicked, this, &TForm_YFFY::browseClicked);

    auto* top = new QHBoxLayout;
    auto* kind = new QGroupBox(QStringLiteral("查询方式"), page);
    auto* kindRow = new QHBoxLayout(kind);
    for (QRadioButton* b : {byName_, byVisit_, byDate_})
        kindRow->addWidget(b);
    top->addWidget(kind);
    auto* searchLabel = new QLabel(QStringLiteral("查询内容"), page);
    searchLabel->setBuddy(querySearch_);
    top->addWidget(searchLabel);
    top->addWidget(querySearch_);
    for (auto [caption, box] :
         {std::pair{QStringLiteral("起始时间"), queryFrom_}, std::pair{QStringLiteral("终止时间"), queryTo_}}) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(box);
        top->addWidget(label);
        top->addWidget(box);
    }
    top->addWidget(browse_);
    top->addStretch();

    queryGrid_ = readOnlyList(&rules_.queryRows(), page);
    // Rows that the grid fetches later, outside browseClicked and its catch, report their errors
    // through this hook.
    rules_.queryRows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    queryGrid_->horizontalHeader()->setDefaultSectionSize(84);
    queryGrid_->setColumnWidth(0, 180);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(queryGrid_, 1);
    return page;
}

QAction* TForm_YFFY::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    // Null when no caption matches exactly; a changed button text must be changed at the callers
    // as well.
    return nullptr;
}

QRadioButton* TForm_YFFY::queryChoice(Dispensing::QueryBy by) const
{
    switch (by) {
    case Dispensing::QueryBy::Name:
        return byName_;
    case Dispensing::QueryBy::VisitNumber:
        return byVisit_;
    case Dispensing::QueryBy::Date:
        // Date leaves the switch and shares the final return, which also gives the function a
        // result on every path.
        break;
    }
    return byDate_;
}

void TForm_YFFY::showHeader()
{
    const DispensingHeader& h = rules_.header();
    name_->setText(h.name);
    // A text that is neither of the two entries gives -1 and leaves the box blank, so no wrong sex
    // is shown.
    sex_->setCurrentIndex(sex_->findText(h.sex));
    years_->setText(h.ageYears);
    months_->setText(h.ageMonths);
    weight_->setText(h.weight);
    address_->setText(h.address);
    tel_->setText(h.tel);
    diagnosis_->setText(h.diagnosis);
    visit_->setText(h.visitNumber);
    number_->setText(h.prescriptionNumber);
    safetySummary_->setText(rules_.safetySummary());
    QPalette p = safetySummary_->palette();
    // The normal colour is taken from the dialog, because the label's own palette may still hold
    // the red of the prescription before.
    p.setColor(QPalette::WindowText, rules_.needsSecondCheck() ? look::kStopText : palette().color(QPalette::WindowText));
    safetySummary_->setPalette(p);
    doctorNote_->setText(rules_.doctorNote());
    // An empty note and an empty findings list are hidden, which leaves their room to the lines
    // below.
    doctorNote_->setVisible(!doctorNote_->text().isEmpty());
    safetyList_->setVisible(rules_.safetyRows().rowCount() > 0);
    // Row heights are worked out again because the findings change with the prescription and may
    // wrap.
    safetyList_->resizeRowsToContents();
}

void TForm_YFFY::pickClicked()
{
    // The picker gets rules_ by reference and fills it while it is open. Its result is not needed:
    // after a cancelled pick showHeader draws the state rules_ holds, which a rejected choice may
    // have changed too.
    TForm_HZXX_FY picker(ctx_, rules_, this);
    picker.exec();
    showHeader();
    lines_->resizeRowsToContents();
}

void TForm_YFFY::dispenseClicked()
{
    // The name box stands for a chosen prescription: showHeader fills it from the rules, and it is
    // blank after clear().
    if (name_->text().trimmed().isEmpty()) {
        Messages::instance().notice(this, Dispensing::noPatientMessage());
        return;
    }
    // An empty kind skips the readiness check and the print window; the code then goes straight to
    // clearing the header.
    const QString kind = rules_.printKind();
    // The pharmacist's second check of what the checks stop (Enter declines).
    if (rules_.needsSecondCheck()
        && !Messages::instance().confirm(this, rules_.secondCheckQuestion(), Messages::Default::Cancel))
        return;
    if (!kind.isEmpty()) {
        Dispensing::Readiness ready;
        PrescriptionPrint print(ctx_);
        try {
            // The state is read again here because the prescription may have changed since it was
            // picked, for example at another workstation. A failed read returns with the header
            // kept, so the pharmacist can try again.
            ready = rules_.readiness(print);
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
            return;
        }
        // A prescription that is no longer waiting cannot be handed out from here, so it is
        // dropped from the window, unlike the declined questions, which keep it.
        if (!ready.state.waiting) {
            Messages::instance().notice(this, Dispensing::notWaitingMessage());
            rules_.clear();
            showHeader();
            return;
        }
        // Not yet charged: handed out only when the pharmacist says so (Enter
        // declines); the header stays for a later try. The print then reads
        // the prescription again, as it stands after the question.
        if (ready.state.unpaid) {
            if (!Messages::instance().confirm(this, rules_.unpaidQuestion(), Messages::Default::Cancel))
                return;
            ready.print.reset();
        }
        // The number and visit are read from the rules before clear() empties them. ready.print is
        // moved into the call: it carries what readiness prepared, or nothing after the unpaid
        // question. The message appears only when run reports success.
        if (TForm_PRINT::run(this, ctx_, kind, rules_.header().prescriptionNumber.trimmed(), nullptr,
                             rules_.header().visitNumber.trimmed(), std::move(ready.print)))
            Messages::instance().notice(this, Dispensing::dispensedMessage());
    }
    // Reached whether or not the print window reported success, so the next try starts with a new
    // pick.
    rules_.clear();
    showHeader();
}

void TForm_YFFY::queryPageShown()
{
    // Opening the tab resets the text and the range; the chosen kind of query and the rows found
    // earlier stay. Opened on 8 June at 10:00, the range runs from 1 June 10:00 to 8 June 10:00.
    querySearch_->clear();
    const QDateTime now = QDateTime::currentDateTime();
    queryFrom_->setText(stampText(now.addDays(-7)));
    queryTo_->setText(stampText(now));
}

void TForm_YFFY::browseClicked()
{
    // The date is the fallback, matching the button checked at the start.
    const Dispensing::QueryBy by = byName_->isChecked()    ? Dispensing::QueryBy::Name
                                 : byVisit_->isChecked()   ? Dispensing::QueryBy::VisitNumber
                                                           : Dispensing::QueryBy::Date;
    QString from, to;
    // The times are read only for a date query; for a name or visit number both stay empty, and an
    // unreadable range in the boxes does not block the search.
    if (by == Dispensing::QueryBy::Date && !form::readTimeRange(this, queryFrom_, queryTo_, &from, &to))
        return;
    try {
        rules_.query(by, querySearch_->text(), from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Fits the columns to the rows just read and replaces the starting widths from queryPage; a
    // failed query returns before this.
    queryGrid_->resizeColumnsToContents();
}

} // namespace zorvel
