/*
 * Builds the doctor station window and joins its panels: the toolbar and the panels' callbacks
 * lead to the methods here, each change of the line model runs recheck(), and save() passes
 * through reviewBeforeSave() before anything is stored. The header is shared by the panels, the
 * dialogs and the save, so readBoxes() comes before each of them uses it. StartNewPrescription()
 * sets the station up for the next prescription and also ends the constructor.
 * printPrescriptionNo_ and printVisitNumber_ say what a print is about; a save and a choice on the
 * history page both set them.
 */
#include "TForm_CFLR.h"

#include "DrugList.h"
#include "PrescriptionHistory.h"
#include "PrescriptionSave.h"
#include "TForm_BL.h"
#include "TForm_CFMB.h"
#include "TForm_CFMBSAVE.h"
#include "TForm_HLYY.h"
#include "TForm_JCZL.h"
#include "db/Connection.h"
#include "registration/TForm_HZXXCX.h"
#include "reports/PrintSequence.h"
#include "reports/TForm_PRINT.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

using Field = PrescriptionLines::Field;

namespace {

const QString kWesternGuard = QStringLiteral("请录入患者【姓名】或单击选择【患者信息】信息，并完善相关资料后再录入药品!");
const QString kHerbalGuard = QStringLiteral("请选择患者姓名，并完善相关信息后再录入药品!");
// Ends with a line break, as each caller appends the sentence that names its own action.
const QString kPickFirst = QStringLiteral("请录入患者【姓名】或点击选择【患者挂号信息】按键\n");

} // namespace

TForm_CFLR::TForm_CFLR(LoginContext& ctx, const QString& mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ctx_(ctx)
    , checks_(*ctx.connection)
{
    // Any mode but "中医" gives the Western station, an empty one included.
    const bool isWestern = mode != QStringLiteral("中医");
    setObjectName(QStringLiteral("TForm_CFLR"));
    setWindowTitle(isWestern ? QStringLiteral("TELMOR--西医") : QStringLiteral("TELMOR--中医"));
    form::fitToScreen(this, QSize(1280, 720));

    QToolBar* bar = form::toolBar(this);
    // The captions are also the keys that action() searches by: one changed here must change in
    // the connects below and in the enabling loops, or action() returns null there.
    for (const char* caption : {"检查治疗", "病历", "删除", "取消", "保存打印", "调用模板", "存为模板", "退出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("检查治疗")), &QAction::triggered, this, &TForm_CFLR::openExamination);
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_CFLR::deleteLine);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_CFLR::StartNewPrescription);
    connect(action(QStringLiteral("保存打印")), &QAction::triggered, this, &TForm_CFLR::saveAndPrint);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);
    connect(action(QStringLiteral("病历")), &QAction::triggered, this, &TForm_CFLR::openMedicalRecord);
    connect(action(QStringLiteral("调用模板")), &QAction::triggered, this, &TForm_CFLR::useTemplate);
    connect(action(QStringLiteral("存为模板")), &QAction::triggered, this, &TForm_CFLR::saveAsTemplate);

    header_ = new PatientHeaderPanel(ctx_, this);
    connect(header_->patientButton(), &QToolButton::clicked, this, &TForm_CFLR::pickPatient);
    pages_ = new QTabWidget(this);

    // The prescription page: the lines beside the drug list.
    auto* page = new QWidget(this);
    // The drug list is built before the lines, whose panel takes a reference to it.
    drugList_ = new DrugListPanel(ctx_, isWestern, page);
    lines_ = new PrescriptionLinesPanel(isWestern ? PrescriptionLines::Mode::Western : PrescriptionLines::Mode::Herbal,
                                        *drugList_, page);
    // The lines panel knows nothing of the patient: it asks guard() through this callback whether
    // a line may be edited.
    lines_->mayEdit = [this] { return guard(); };
    lines_->saveAsTemplate = [this] { saveAsTemplate(); };
    connect(drugList_->view(), &QTableView::doubleClicked, this, &TForm_CFLR::chooseDrugListRow);
    // Every change of the lines is checked at once, in memory.
    PrescriptionLines* model = lines_->lines();
    connect(model, &QAbstractItemModel::dataChanged, this, &TForm_CFLR::recheck);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TForm_CFLR::recheck);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TForm_CFLR::recheck);
    // Without the clearing, a reset that brings back lines with the same marks would look
    // unchanged to recheck(), which would return early and leave the new lines unmarked.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        shownMarks_.clear(); // a reset takes every mark with its lines
        recheck();
    });
    header_->safetyChanged = [this] { recheck(); };
    auto* split = new QSplitter(page);
    split->addWidget(lines_);
    split->addWidget(drugList_);
    // The herbal lines need less room than the Western ones: there the drug
    // list gets as much, so that its prices stay in view at 1024 × 768.
    split->setStretchFactor(0, isWestern ? 2 : 1);
    // Spare width is shared 2 to 1 with Western lines and 1 to 1 with herbal ones.
    split->setStretchFactor(1, 1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(split);
    pages_->addTab(page, QStringLiteral("处方信息"));

    history_ = new PrescriptionHistoryPage(ctx_, isWestern, this);
    // A choice here replaces the numbers left by the last save, so that a reprint takes the chosen
    // prescription.
    history_->chosen = [this](const QString& number, const QString& visit) {
        printPrescriptionNo_ = number;
        printVisitNumber_ = visit;
    };
    history_->reprint = [this](const QString& kind) { reprint(kind); };
    history_->reprintSheet = [this] { reprintExaminationSheet(); };
    pages_->addTab(history_, QStringLiteral("历史处方"));

    // Tab reads the header in order, each "..." after its box, and goes on
    // from 诊断 to the prescription.
    const QList<QWidget*> tabs = header_->tabChain() + lines_->tabChain();
    // Starts at 1, since each step ties a widget to the one before it.
    for (qsizetype i = 1; i < tabs.size(); ++i)
        QWidget::setTabOrder(tabs[i - 1], tabs[i]);
    // The history is page 1 by the order of the addTab calls; another page put before it would
    // need this number changed.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int shown) {
        if (shown == 1)
            history_->opened();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(header_);
    layout->addWidget(pages_, 1);

    for (const char* caption : {"调用模板", "存为模板"})
        action(QString::fromUtf8(caption))->setEnabled(false);
    // A failed read is reported and the window still opens, without the choices that could not be
    // loaded.
    try {
        lines_->loadChoices(*ctx_.connection);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Stays last: it uses the panels, the pages and the actions made above.
    StartNewPrescription();
}

TForm_CFLR::~TForm_CFLR()
{
    // Hiding the dialog as it goes may still change a line (the grid losing
    // the focus): there is nothing left to check by then.
    disconnect(lines_->lines(), nullptr, this, nullptr);
    // The callback holds this, and the panel is a child widget, destroyed by the base class only
    // after the members recheck() works with are gone.
    header_->safetyChanged = nullptr;
}

// Compares the whole caption and returns null when no action has it.
QAction* TForm_CFLR::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

RowsModel* TForm_CFLR::historyModel() const
{
    return &history_->rules().rows();
}

RowsModel* TForm_CFLR::historyLines() const
{
    return &history_->rules().lines();
}

// The order matters: the header is reset before the lines start, because they take their
// prescription number from it, and it is shown before recheck(), which reads the patient from the
// boxes.
void TForm_CFLR::StartNewPrescription()
{
    pages_->setCurrentIndex(0);
    for (const char* caption : {"调用模板", "存为模板"})
        action(QString::fromUtf8(caption))->setEnabled(true);
    checks_.start();
    header_->reset();
    history_->searchBox()->clear();
    drugList_->load(western()); // herbs out of stock are offered; the save checks them
    // Western choices are read once, in the constructor; the herbal ones are read again for each
    // prescription. An error is reported and the rest of the reset still runs.
    if (!western()) {
        try {
            lines_->loadChoices(*ctx_.connection); // usage notes and ways of taking, the first way selected
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
    }
    lines_->start(header().prescriptionNumber);
    saved_ = false;
    header_->lock(false);
    header_->showHeader();
    recheck();
    patientButton()->setFocus();
}

void TForm_CFLR::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    patientButton()->setFocus();
}

// The picker works on the same header object, so what was typed is read into it first. When the
// picker is cancelled, the boxes, the lines and the checks stay as they are.
void TForm_CFLR::pickPatient()
{
    header_->readBoxes();
    TForm_HZXXCX picker(ctx_, header(), this);
    if (picker.exec() != QDialog::Accepted)
        return;
    header_->showHeader();
    // A request for one time: it is cleared once followed, or a later pick would turn the page
    // again.
    if (header().showPrescriptionPage) {
        pages_->setCurrentIndex(0);
        header().showPrescriptionPage = false;
    }
    if (western())
        history_->searchBox()->setText(header().westernHistorySearch);
    lines()->setVisitNumber(header().visitNumber);
    // The visit's other prescriptions of today join the checks (this one is
    // not stored yet, whatever its number).
    try {
        // On an error the message is shown and recheck() still runs, with what checks_ holds by
        // then.
        checks_.readVisit(header().visitNumber, QString());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    recheck();
    grid()->setFocus(); // the patient chosen, the lines come next
}

// The patient's details come from the boxes and not from header(), so an entry counts before
// readBoxes() has taken it over.
void TForm_CFLR::recheck()
{
    checks_.setPatient(header_->sexBox()->currentText(), header_->box(QStringLiteral("年龄"))->text(),
                       header_->pregnant(), header_->allergies());
    // Stored before the early return below, so findings() is up to date even when the marks on the
    // grid stay the same.
    findings_ = checks_.check(*lines());
    // Marks move with their lines: they are made anew only when they change.
    std::vector<CheckMark> marks = checks_.marks(findings_, *lines());
    if (marks == shownMarks_)
        return;
    lines_->clearMarks();
    for (const CheckMark& m : marks)
        lines_->markCell(m.row, m.field, m.stop ? look::kStop : look::kWarning, m.tip);
    shownMarks_ = std::move(marks);
}

// Returns no value when the database fails or the doctor goes back, and save() then stops.
// Otherwise the review holds the pregnancy record and, if the window was shown, the reason typed
// there, which may be empty.
std::optional<safety::Review> TForm_CFLR::reviewBeforeSave()
{
    // The rules, the patient's allergies and the visit's prescriptions as
    // they stand now: another workstation may have changed them.
    header_->readAllergies();
    try {
        // Once this prescription is stored, its own number goes along, so that its stored copy is
        // not taken for another prescription of the visit. Before the first save there is no such
        // copy and the number is empty.
        checks_.beforeSave(header().visitNumber, saved_ ? header().prescriptionNumber : QString());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return std::nullopt;
    }
    // Must follow beforeSave(): the decision below rests on findings_, which would otherwise come
    // from the older data.
    recheck();
    safety::Review review;
    review.pregnant = header_->pregnancyRecord();
    if (!SafetyReview::needed(findings_))
        return review;
    TForm_HLYY w(findings_, checks_.context(), this);
    if (w.exec() != QDialog::Accepted) {
        // Back to the first line the checks marked.
        for (const safety::Finding& f : findings_)
            for (const safety::LineRef& l : f.lines)
                if (l.prescription == 0) {
                    // Prescription 0 stands for the lines on the grid. When the findings name only
                    // other prescriptions of the visit, no line matches and the current cell stays
                    // where it was.
                    grid()->setCurrentIndex(lines()->index(l.line, lines()->column(Field::CFLR)));
                    grid()->setFocus();
                    return std::nullopt;
                }
        return std::nullopt;
    }
    review.reason = w.reason();
    return review;
}

// A name of blanks counts as none. The edit already begun is dropped, so that a refused entry
// leaves nothing in the line.
bool TForm_CFLR::guard()
{
    if (!header_->name().trimmed().isEmpty())
        return true;
    lines_->dropEdit();
    Messages::instance().notice(this, western() ? kWesternGuard : kHerbalGuard);
    patientButton()->setFocus();
    return false;
}

// Asks for the name as guard() does, but has no cell edit to drop, as the double-click comes from
// the drug list.
void TForm_CFLR::chooseDrugListRow()
{
    if (header_->name().trimmed().isEmpty()) {
        Messages::instance().notice(this, kPickFirst + QStringLiteral("选择患者或录入患者姓名后，再双击录入药品"));
        patientButton()->setFocus();
        return;
    }
    lines_->takeListedDrug();
}

// Open cell edits and the header boxes are taken over first, so that the review and the save see
// the same values as the screen. Each early return leaves saved_ and the print numbers unchanged.
bool TForm_CFLR::save()
{
    if (!lines_->takeOverEdits())
        return false;
    header_->readBoxes();
    const std::optional<safety::Review> review = reviewBeforeSave();
    if (!review)
        return false;
    PrescriptionSave::Result r;
    try {
        PrescriptionSave saving(ctx_, header(), *lines());
        // Set before save(), which stores the review with the prescription.
        saving.setReview(*review);
        r = saving.save();
    } catch (const DbError& e) {
        // Shown after a failure as after a success, so that the box agrees with header() whatever
        // the save did to it.
        header_->showVisitNumber();
        Messages::instance().plain(this, e.message());
        return false;
    }
    header_->showVisitNumber();
    // A refusal is no exception: it brings its own message, and the header stays unlocked for
    // corrections.
    if (r.outcome != PrescriptionSave::Outcome::Saved) {
        Messages::instance().notice(this, r.message);
        return false;
    }
    header_->showPrescriptionNumber(r.prescriptionNumber);
    printPrescriptionNo_ = r.prescriptionNumber;
    printVisitNumber_ = header().visitNumber;
    // Stays locked until StartNewPrescription() unlocks it.
    header_->lock(true);
    // From here on closing asks nothing, and a further review passes this prescription's number.
    saved_ = true;
    return true;
}

// Lines without a drug do not count, so an empty line on the grid raises no question on closing.
bool TForm_CFLR::hasUnsavedWork() const
{
    if (saved_)
        return false;
    for (const PrescriptionLine& l : lines()->lines())
        if (l.hasDrug())
            return true;
    return false;
}

void TForm_CFLR::reject()
{
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

void TForm_CFLR::saveAndPrint()
{
    // The number is read only after save() has set it, so an earlier choice on the history page
    // cannot be printed here.
    if (save())
        print(western() ? QStringLiteral("5") : QStringLiteral("6"), printPrescriptionNo_);
}

bool TForm_CFLR::print(const QString& kind, const QString& number)
{
    sharedValues().doctorStationMode = western() ? QStringLiteral("西医") : QStringLiteral("中医");
    // The window is passed twice: as the parent, and as the DoctorStationLink through which
    // printing can ask for the name and line counts, reload the lines or start anew.
    return TForm_PRINT::run(this, ctx_, kind, number, this, printVisitNumber_);
}

QString TForm_CFLR::patientName() const
{
    return header_->name();
}

int TForm_CFLR::lineCount(PrescriptionFamily family) const
{
    // Asked for Western lines, a herbal station compares true with false and answers 0; asked for
    // herbal ones it compares false with false and answers its count.
    const bool mine = (family == PrescriptionFamily::Western) == western();
    return mine ? lines()->count() : 0;
}

void TForm_CFLR::reloadWesternLines()
{
    if (!western())
        return;
    try {
        // The stored lines are read before setLines() is called, so a failed read leaves the grid
        // as it was.
        lines()->setLines(PrescriptionSave::storedLines(ctx_, printPrescriptionNo_, printVisitNumber_));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// The mode is ignored: a window keeps the kind it was built with.
void TForm_CFLR::startNewPrescription(const QString&)
{
    StartNewPrescription();
}

void TForm_CFLR::reprint(const QString& kind)
{
    // Takes the prescription last chosen in the history or last saved, whichever came later.
    print(kind, printPrescriptionNo_);
}

void TForm_CFLR::reprintExaminationSheet()
{
    const int row = history_->currentRow();
    if (row < 0)
        return;
    reports::PrintJob job;
    try {
        job = history_->rules().examinationSheet(row, header_->shownVisit());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    reports::printReport(ctx_, this, job);
}

void TForm_CFLR::openMedicalRecord()
{
    header_->readBoxes();
    TForm_BL w(ctx_, header(), this);
    w.exec();
}

void TForm_CFLR::saveAsTemplate()
{
    if (!lines_->takeOverEdits())
        return;
    QList<int> rows;
    bool anyDrug = false;
    // There is one index for each selected cell, so a row with three selected cells enters rows
    // three times. Rows without a drug go along too; one line with a drug is enough to go on.
    for (const QModelIndex& i : grid()->selectionModel()->selectedIndexes()) {
        rows << i.row();
        anyDrug = anyDrug || lines()->line(i.row()).hasDrug();
    }
    if (!anyDrug) {
        Messages::instance().notice(this, QStringLiteral("没有选中处方中的记录，请选中处方中的药品记录！"));
        return;
    }
    TForm_CFMBSAVE w(ctx_, *lines(), rows, this);
    w.exec();
}

void TForm_CFLR::useTemplate()
{
    if (!lines_->takeOverEdits())
        return;
    const QModelIndex cur = grid()->currentIndex();
    // With no current cell the last line stands in: row 3 of four lines, or -1 when there are
    // none.
    TForm_CFMB w(ctx_, *lines(), cur.isValid() ? cur.row() : lines()->count() - 1, this);
    w.exec();
    // Only applied lines move the current cell; closing the window without using a template leaves
    // it in place.
    if (w.appliedLines() > 0)
        grid()->setCurrentIndex(lines()->index(w.currentRow(), lines()->column(Field::CFLR)));
    lines_->updateFooter();
    grid()->setFocus();
    // The applied lines were checked as they came; what they break is said now.
    if (w.appliedLines() > 0) {
        // Makes sure that findings_ belongs to the lines as they are now, before the notice is
        // drawn from it.
        recheck();
        if (const QString notice = PrescriptionChecks::templateNotice(findings_); !notice.isEmpty())
            Messages::instance().notice(this, notice);
    }
}

void TForm_CFLR::openExamination()
{
    header_->readBoxes();
    // The orders need a prescription number as well as a name, so a name alone is refused with the
    // same message.
    if (header().name.trimmed().isEmpty() || header().prescriptionNumber.trimmed().isEmpty()) {
        Messages::instance().notice(this, kPickFirst + QStringLiteral("选择患者或录入患者姓名后，再按【检查治疗】键"));
        patientButton()->setFocus();
        return;
    }
    TForm_JCZL w(ctx_, header(), this);
    w.exec();
    // The window works on header() and may leave another visit number there; the box and the lines
    // are brought into step whether or not it was accepted.
    header_->showVisitNumber();
    lines()->setVisitNumber(header().visitNumber);
}

} // namespace zorvel
