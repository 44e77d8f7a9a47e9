/*
 * Runs the registration window, which is either idle or entering one registration; entering_
 * records which, and setEntering switches the buttons and fields to match. "挂号" starts an entry
 * with defaults, a previewed number and the departments; saving passes the fields to desk_, and
 * success or cancelling leads back through enterIdle, which also reloads the day's list.
 * Withdrawals start from that list's context menu. Rules and SQL for registrations live in desk_,
 * while this class gathers input and reports outcomes and database errors.
 */
#include "TForm_MZGH.h"

#include "TForm_Address_GH.h"
#include "TForm_GMS.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// The row key XH is not listed, though todaySql selects it; withdrawCurrent fetches it from the
// model by name.
QList<ColumnSpec> listColumns()
{
    using K = ColumnSpec::Kind;
    return {{"MZID", "就诊号"},         {"GHYYDate", "预约日期", K::DateTime}, {"MZNAME", "姓名"},
            {"MZSEX", "性别"},          {"MZAGEONE", "年龄/岁"},               {"JE", "金额", K::Money},
            {"GHKS", "挂号科室"},       {"GHDoctor", "挂号医生"},              {"SFZH", "身份证号"},
            {"THDate", "退号日期", K::DateTime}, {"THOperator", "退号操作员"},   {"MZAGETWO", "年龄/月"},
            {"MZTEL", "联系电话"},      {"MZADDRESS", "住址"}};
}

} // namespace

// Builds the widgets first and touches the database last, because enterIdle writes to the fields
// and fills the list.
TForm_MZGH::TForm_MZGH(const LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , desk_(ctx)
{
    setObjectName(QStringLiteral("TForm_MZGH"));
    setWindowTitle(QStringLiteral("挂号"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 640));

    QToolBar* bar = form::toolBar(this);
    start_ = form::addTool(bar, QStringLiteral("挂号"));
    save_ = form::addTool(bar, QStringLiteral("保存"));
    cancel_ = form::addTool(bar, QStringLiteral("取消"));
    bar->addSeparator();
    exit_ = form::addTool(bar, QStringLiteral("退出"));
    connect(start_, &QAction::triggered, this, &TForm_MZGH::startClicked);
    connect(save_, &QAction::triggered, this, &TForm_MZGH::saveClicked);
    connect(cancel_, &QAction::triggered, this, &TForm_MZGH::cancelClicked);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);

    visit_ = form::readOnlyBox(this);
    QPalette yellow = visit_->palette();
    yellow.setColor(QPalette::Base, look::kYellow);
    visit_->setPalette(yellow);
    // The box is read-only but must still take the focus, as it is the first field in the Enter
    // chain below.
    visit_->setFocusPolicy(Qt::StrongFocus);
    name_ = new QLineEdit(this);
    sex_ = new QComboBox(this);
    // The box is not editable, so setCurrentText can only pick one of these two; another text from
    // the settings would leave the selection as it was.
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    years_ = new QLineEdit(this);
    months_ = new QLineEdit(this);
    years_->setMaximumWidth(60);
    months_->setMaximumWidth(60);
    fee_ = new QLineEdit(this);
    // The same pattern as in isFeeText; the two have to change together. The validator also covers
    // pasted text, which the key filter does not see as single characters.
    fee_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*\\.?\\d*$")), fee_));
    fee_->installEventFilter(this);
    department_ = new QComboBox(this);
    department_->installEventFilter(this);
    doctor_ = new QComboBox(this);
    appointment_ = form::dateBox(this, QDate::currentDate());
    id_ = new QLineEdit(this);
    tel_ = new QLineEdit(this);
    address_ = new QLineEdit(this);
    addressPick_ = form::pickButton(this, QStringLiteral("常用住址"));
    connect(addressPick_, &QToolButton::clicked, this, &TForm_MZGH::pickAddress);
    // activated fires only when the user picks an entry, so filling the box from code in
    // startClicked runs no doctor query.
    connect(department_, &QComboBox::activated, this, &TForm_MZGH::refillDoctors);
    allergy_ = zorvel::allergyBox(this);
    allergyPick_ = form::pickButton(this, QStringLiteral("记录过敏史"));
    connect(allergyPick_, &QToolButton::clicked, this, &TForm_MZGH::editAllergies);
    // The patient named anew: the allergies kept for them.
    for (QLineEdit* e : {name_, id_, tel_})
        connect(e, &QLineEdit::editingFinished, this, &TForm_MZGH::showAllergies);

    auto* ageBox = new QHBoxLayout;
    ageBox->addWidget(years_);
    ageBox->addWidget(form::unitLabel(this, QStringLiteral("岁"), years_, QStringLiteral("年龄（岁）")));
    ageBox->addWidget(months_);
    ageBox->addWidget(form::unitLabel(this, QStringLiteral("月"), months_, QStringLiteral("年龄（月）")));
    ageBox->addStretch();
    auto* ageHolder = new QWidget(this);
    ageBox->setContentsMargins(0, 0, 0, 0);
    ageHolder->setLayout(ageBox);
    auto* addressBox = new QHBoxLayout;
    addressBox->setContentsMargins(0, 0, 0, 0);
    addressBox->addWidget(address_);
    addressBox->addWidget(addressPick_);
    auto* addressHolder = new QWidget(this);
    addressHolder->setLayout(addressBox);

    // Two columns of captioned fields.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    // One captioned field takes two grid columns: col 2 puts the label in column 4 and the box in
    // column 5. The buddy is passed separately because the box may be a holder around several
    // widgets, as for the age.
    auto place = [&](int row, int col, const QString& caption, QWidget* box, QWidget* buddy) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(buddy);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, col * 2);
        grid->addWidget(box, row, col * 2 + 1);
    };
    place(0, 0, QStringLiteral("就诊号"), visit_, visit_);
    place(0, 1, QStringLiteral("姓名"), name_, name_);
    place(0, 2, QStringLiteral("性别"), sex_, sex_);
    place(1, 0, QStringLiteral("年龄"), ageHolder, years_);
    place(1, 1, QStringLiteral("金额"), fee_, fee_);
    place(1, 2, QStringLiteral("预约日期"), appointment_, appointment_);
    place(2, 0, QStringLiteral("挂号科室"), department_, department_);
    place(2, 1, QStringLiteral("挂号医师"), doctor_, doctor_);
    place(2, 2, QStringLiteral("身份证号"), id_, id_);
    place(3, 0, QStringLiteral("电话"), tel_, tel_);
    // Placed by hand because place cannot span: the box starts in column 3 and covers three
    // columns, to the right edge.
    auto* addressLabel = new QLabel(QStringLiteral("住址"), this);
    addressLabel->setBuddy(address_);
    addressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(addressLabel, 3, 2);
    grid->addWidget(addressHolder, 3, 3, 1, 3);
    auto* allergyBox = new QHBoxLayout;
    allergyBox->setContentsMargins(0, 0, 0, 0);
    allergyBox->addWidget(allergy_);
    allergyBox->addWidget(allergyPick_);
    auto* allergyHolder = new QWidget(this);
    allergyHolder->setLayout(allergyBox);
    auto* allergyLabel = new QLabel(QStringLiteral("过敏史"), this);
    allergyLabel->setBuddy(allergy_);
    allergyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(allergyLabel, 4, 0);
    // Covers columns 1 to 5, the full width beside its label.
    grid->addWidget(allergyHolder, 4, 1, 1, 5);

    auto* hint = new QLabel(QStringLiteral("在以下记录上按右键进行退号操作"), this);
    hint->setStyleSheet(QStringLiteral("color: #b24a40;"));
    model_ = new RowsModel(listColumns(), this);
    // A registration counts as withdrawn once THOperator is filled. Such rows turn grey, and
    // withdrawCurrent applies the same test, so the two should stay alike.
    model_->rowBackground = [this](int row) -> QVariant {
        return model_->value(row, QStringLiteral("THOperator")).toString().trimmed().isEmpty()
            ? QVariant()
            : QVariant(QColor(235, 235, 235));
    };
    list_ = new QTableView(this);
    list_->setModel(model_);
    setupListView(list_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates and is mapped from there. Closing the menu
    // without a choice gives null, which does not equal the action, so nothing is withdrawn.
    connect(list_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* withdraw = menu.addAction(QStringLiteral("退此条挂号记录"));
        if (menu.exec(list_->viewport()->mapToGlobal(at)) == withdraw)
            withdrawCurrent();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    layout->addWidget(hint);
    layout->addWidget(list_, 1);

    form::enterChain({visit_, name_, sex_, years_, months_, fee_, department_, doctor_, id_, tel_, address_},
                     [this] { saveClicked(); });

    // Opening: the settings of the day, today, idle, empty department and doctor.
    try {
        // If the settings cannot be read, the window still opens and newEntry supplies the
        // built-in fee and sex.
        desk_.readSettings();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    enterIdle();
}

// The switch has no default, so a compiler with the usual warnings points out an enumerator added
// without a case.
QWidget* TForm_MZGH::field(Field f) const
{
    switch (f) {
    case Field::VisitNumber:
        return visit_;
    case Field::Name:
        return name_;
    case Field::Sex:
        return sex_;
    case Field::Years:
        return years_;
    case Field::Months:
        return months_;
    case Field::Fee:
        return fee_;
    case Field::Department:
        return department_;
    case Field::Doctor:
        return doctor_;
    case Field::IdNumber:
        return id_;
    case Field::Tel:
        return tel_;
    case Field::Address:
        return address_;
    }
    return nullptr;
}

// Gives null for the sex, department and doctor, which are combo boxes; callers must allow for
// that.
QLineEdit* TForm_MZGH::lineEdit(Field f) const
{
    return qobject_cast<QLineEdit*>(field(f));
}

// Looks only at fields that start out empty. Fee, sex, department and date are filled in by
// startClicked, so they would make an untouched entry look like work.
bool TForm_MZGH::hasUnsavedWork() const
{
    if (!entering_)
        return false;
    for (const QLineEdit* e : {name_, years_, months_, id_, tel_, address_})
        if (!e->text().trimmed().isEmpty())
            return true;
    return false;
}

void TForm_MZGH::reject()
{
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

// Matches the caption exactly and gives null when no action has it.
QAction* TForm_MZGH::action(const QString& caption) const
{
    for (QAction* a : {start_, save_, cancel_, exit_})
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The one place that changes entering_, so the flag and the buttons stay in step: either "挂号" is
// enabled, or "保存" and "取消" are. Fields missing from the list below, such as fee and identity
// number, are not switched.
void TForm_MZGH::setEntering(bool on)
{
    entering_ = on;
    start_->setEnabled(!on);
    save_->setEnabled(on);
    cancel_->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(years_), static_cast<QWidget*>(months_),
                       static_cast<QWidget*>(tel_), static_cast<QWidget*>(address_), static_cast<QWidget*>(visit_),
                       static_cast<QWidget*>(addressPick_), static_cast<QWidget*>(allergyPick_)})
        w->setEnabled(on);
}

// Clears the entry and puts the defaults back. The appointment date is left as it stands, since
// startClicked sets it to today. Pass false for reload to leave the list and the database alone.
void TForm_MZGH::enterIdle(bool reload)
{
    for (QLineEdit* e : {name_, years_, months_, tel_, address_, id_, visit_, allergy_})
        e->clear();
    fee_->setText(desk_.newEntry().fee);
    sex_->setCurrentText(desk_.newEntry().sex);
    department_->clear();
    doctor_->clear();
    setEntering(false);
    if (reload)
        reloadList();
}

void TForm_MZGH::reloadList()
{
    try {
        model_->load(*ctx_.connection, desk_.todaySql());
        list_->resizeColumnsToContents();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// The fields are enabled first, because a disabled name box could not take the focus at the end.
void TForm_MZGH::startClicked()
{
    setEntering(true);
    for (QLineEdit* e : {name_, years_, months_, tel_, address_, id_, allergy_})
        e->clear();
    fee_->setText(desk_.newEntry().fee);
    appointment_->setText(todayText());
    sex_->setCurrentText(desk_.newEntry().sex);
    try {
        // Only a preview: saving may assign another number if the counter has moved on meanwhile.
        visit_->setText(desk_.previewNumber());
        department_->clear();
        department_->addItems(desk_.departments());
        // Selects the first department, or nothing when there are none. The doctors stay empty
        // until the department box is used or left, which calls refillDoctors.
        department_->setCurrentIndex(department_->count() > 0 ? 0 : -1);
        doctor_->clear();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        // A registration without its number or departments is not started:
        // the desk is idle again, and "挂号" starts it anew. The list stays
        // as it was rather than fail a second time.
        enterIdle(false);
        return;
    }
    name_->setFocus();
}

// The old names go first, so no doctor of another department remains when the query fails or no
// department is chosen. Filling the emptied box selects its first name, so each call starts the
// choice of doctor anew.
void TForm_MZGH::refillDoctors()
{
    doctor_->clear();
    if (department_->currentText().isEmpty())
        return;
    try {
        doctor_->addItems(desk_.doctors(department_->currentText()));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// Takes the fields as typed; the desk trims them when it stores or looks up a patient. The date is
// only cut to its first ten characters here, without being checked, which is enough for the
// allergy lookups.
RegistrationEntry TForm_MZGH::entry() const
{
    RegistrationEntry e;
    e.name = name_->text();
    e.sex = sex_->currentText();
    e.ageYears = years_->text();
    e.ageMonths = months_->text();
    e.fee = fee_->text();
    e.department = department_->currentText();
    e.doctor = doctor_->currentText();
    e.appointmentDay = normaliseStamp(appointment_->text()).left(10);
    e.idNumber = id_->text();
    e.tel = tel_->text();
    e.address = address_->text();
    return e;
}

void TForm_MZGH::saveClicked()
{
    // The Enter chain calls this directly and not through the action, so a disabled "保存" does not
    // keep it from running while idle.
    if (!entering_)
        return;
    QString day;
    // Checked before anything is stored. On a bad date the entry stays open as typed.
    if (!form::readDate(this, appointment_, QStringLiteral("预约日期"), &day))
        return;
    if (fee_->text().trimmed().isEmpty())
        fee_->setText(QStringLiteral("0"));
    try {
        QString stored;
        RegistrationEntry e = entry();
        // Replaces the unchecked day from entry() with the one readDate accepted.
        e.appointmentDay = day;
        const auto outcome = desk_.save(e, visit_->text(), &stored);
        if (outcome != RegistrationDesk::SaveOutcome::Saved) {
            Messages::instance().notice(this, RegistrationDesk::message(outcome));
            // Still entering, so the clerk can add the missing name and save again.
            return;
        }
        // Shows the number really stored before the notice appears; enterIdle empties the box
        // afterwards.
        visit_->setText(stored);
        Messages::instance().notice(this, RegistrationDesk::message(outcome));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Reached only after a successful save; after a database error the typed values are still
    // there for another try.
    enterIdle();
}

// Drops the entry without asking, unlike reject, and reloads the list.
void TForm_MZGH::cancelClicked()
{
    enterIdle();
}

// Works on the selected row as it was last loaded. That may be out of date, so the check here
// merely spares a pointless question; desk_.withdraw tests again in the database.
void TForm_MZGH::withdrawCurrent()
{
    const int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    if (row < 0 || !model_->value(row, QStringLiteral("THOperator")).toString().trimmed().isEmpty()) {
        Messages::instance().notice(this, RegistrationDesk::message(RegistrationDesk::WithdrawOutcome::NothingToWithdraw));
        return;
    }
    const QString text = RegistrationDesk::withdrawConfirmation(model_->value(row, QStringLiteral("MZNAME")).toString(),
                                                                model_->value(row, QStringLiteral("MZID")).toString());
    if (!Messages::instance().confirm(this, text))
        return;
    try {
        const auto outcome = desk_.withdraw(model_->value(row, QStringLiteral("XH")));
        Messages::instance().notice(this, RegistrationDesk::message(outcome));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Also done when nothing was withdrawn, so that a withdrawal made at another desk becomes
    // visible.
    reloadList();
    // Keeps the selection near its old place: row 4 in a list that now has three rows becomes row
    // 2.
    list_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 0));
}

// A cancelled picker leaves the address as typed.
void TForm_MZGH::pickAddress()
{
    TForm_Address_GH picker(*ctx_.connection, this);
    if (picker.exec() == QDialog::Accepted)
        address_->setText(picker.chosenAddress());
}

// Runs when the name, identity number or telephone has been edited, since these three identify the
// patient.
void TForm_MZGH::showAllergies()
{
    QStringList kept;
    try {
        kept = desk_.allergiesOf(entry());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    allergy_->setText(PatientAllergies::shown(kept));
    // Back to the start, so that a long text shows its beginning and not its end.
    allergy_->setCursorPosition(0);
}

// Allergies belong to the person and not to the registration, so they can be recorded before it is
// saved. The patient must be identifiable from the fields first; otherwise the focus goes to the
// name.
void TForm_MZGH::editAllergies()
{
    const safety::Patient p = RegistrationDesk::patientOf(entry());
    if (!p.known()) {
        Messages::instance().notice(this, PatientAllergies::message(PatientAllergies::Outcome::NoPatient));
        name_->setFocus();
        return;
    }
    TForm_GMS w(*ctx_.connection, p, desk_.operatorName(), this);
    // The result is not needed: the dialog records changes as they are made, however it is closed.
    w.exec();
    // Taken from the dialog's own list, which saves a second query.
    allergy_->setText(PatientAllergies::shown(w.rules().allergies()));
    allergy_->setCursorPosition(0);
}

bool TForm_MZGH::eventFilter(QObject* o, QEvent* e)
{
    // Returning true swallows the key before the box sees it. With "12.5" in the fee, a second "."
    // is dropped while "3" goes through.
    if (o == fee_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Only printable characters are filtered: Tab, Backspace, Enter
        // and the like keep their work.
        if (!t.isEmpty() && t.at(0).isPrint()) {
            const QChar c = t.at(0);
            // isDigit also accepts digits of other scripts, such as the full-width "１"; the limit
            // of 128 keeps to 0 to 9.
            if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
                return true;
            if (c == QLatin1Char('.') && fee_->text().contains(QLatin1Char('.')))
                return true;
        }
    }
    if (o == department_) {
        // Opening the drop-down list also takes the focus from the box, with the popup reason.
        // That is not leaving it, so the doctors are not refilled then.
        const bool left = e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason;
        if (left || e->type() == QEvent::MouseButtonRelease)
            refillDoctors();
    }
    // Department events are only observed and still pass on, so the box itself works as usual.
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
