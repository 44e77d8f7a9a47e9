/*
 * Shows a prescription's patient in edit boxes and keeps the allergies and pregnancy state that
 * the safety checks need. Data goes header to boxes in showHeader() and boxes to header in
 * readBoxes(), so an edit reaches header_ only after readBoxes() has run. Allergies are cached
 * with the patient they were read for, and are read again when the identity number, name or
 * telephone shown no longer matches. Changes of sex, pregnancy or allergies all end in changed(),
 * which calls the window's safetyChanged. A new prescription needs reset() and then showHeader(),
 * and lock(true) must come after showHeader(), which sets the name box's enabled state again.
 */
#include "PatientHeaderPanel.h"

#include "TForm_ADDRESS.h"
#include "VisitNumber.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "registration/TForm_GMS.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace zorvel {

namespace {

QLineEdit* yellowBox(QWidget* parent)
{
    QLineEdit* e = form::readOnlyBox(parent);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, look::kYellow);
    e->setPalette(p);
    return e;
}

// Decides whether the cached allergies still apply. All three values must agree after trimming, so
// a corrected telephone alone counts as another patient and causes a new read, while an added
// trailing space does not.
bool samePatient(const safety::Patient& a, const safety::Patient& b)
{
    return a.idNumber.trimmed() == b.idNumber.trimmed() && a.name.trimmed() == b.name.trimmed()
        && a.telephone.trimmed() == b.telephone.trimmed();
}

} // namespace

PatientHeaderPanel::PatientHeaderPanel(LoginContext& ctx, QWidget* parent)
    : QGroupBox(parent)
    , ctx_(ctx)
{
    name_ = new QLineEdit(this);
    sex_ = new QComboBox(this);
    sex_->addItems(header_.sexChoices);
    // Chosen before the signal below is connected, so the initial choice does not run changed();
    // the tick box's first visibility is therefore set by hand further down.
    sex_->setCurrentText(QStringLiteral("女"));
    years_ = new QLineEdit(this);
    months_ = new QLineEdit(this);
    weight_ = new QLineEdit(this);
    idNumber_ = new QLineEdit(this);
    address_ = new QLineEdit(this);
    tel_ = new QLineEdit(this);
    diagnosis_ = new QLineEdit(this);
    visit_ = yellowBox(this);
    number_ = yellowBox(this);
    appointment_ = yellowBox(this);
    // The narrow maximum does more than limit the width: the layout code below gives stretch only
    // to line edits whose maximum exceeds 1000, so this has to be set before the grid is filled.
    for (QLineEdit* e : {years_, months_, weight_})
        e->setMaximumWidth(56);
    pickPatient_ = form::pickButton(this, QStringLiteral("点击选择挂号患者信息"));
    pickAddress_ = form::pickButton(this, QStringLiteral("常用住址"));
    pickDiagnosis_ = form::pickButton(this, QStringLiteral("常用诊断"));
    // The allergies in red, read only: the "..." beside them edits them.
    allergyBox_ = allergyBox(this);
    pickAllergies_ = form::pickButton(this, QStringLiteral("记录过敏史"));
    connect(pickAllergies_, &QToolButton::clicked, this, &PatientHeaderPanel::editAllergies);
    pregnant_ = new QCheckBox(QStringLiteral("妊娠"), this);
    pregnant_->setVisible(sex_->currentText() == QStringLiteral("女"));
    connect(pregnant_, &QCheckBox::toggled, this, &PatientHeaderPanel::changed);
    // Hiding the tick box does not clear it. A tick survives a switch to another sex and back,
    // which is why pregnant() and pregnancyRecord() test the sex first.
    connect(sex_, &QComboBox::currentTextChanged, this, [this](const QString& sex) {
        pregnant_->setVisible(sex == QStringLiteral("女"));
        changed();
    });
    // editingFinished comes when the user presses Enter or leaves the box, not on setText(), so
    // filling the boxes from the header starts no read here; showHeader() makes its own
    // comparison.
    for (QLineEdit* e : {name_, idNumber_, tel_})
        connect(e, &QLineEdit::editingFinished, this, &PatientHeaderPanel::patientBoxLeft);
    connect(pickAddress_, &QToolButton::clicked, this, [this] {
        // The window works on header_, so what has been typed must be there before it opens. Once
        // accepted, only the address goes back to its box and the other boxes stay as they are.
        readBoxes();
        TForm_ADDRESS w(*ctx_.connection, header_, window());
        if (w.exec() == QDialog::Accepted)
            address_->setText(header_.address);
    });
    connect(pickDiagnosis_, &QToolButton::clicked, this, [this] {
        readBoxes();
        TForm_DIAGNOSIS w(*ctx_.connection, header_, window());
        if (w.exec() == QDialog::Accepted)
            diagnosis_->setText(header_.diagnosis);
    });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    int col = 0;
    // Puts a caption in the current column and its widgets in the next, then moves on past the
    // span. In row 1 the address caption takes column 0 and its box columns 1 to 3, so the
    // telephone lands in 4 and 5 and the diagnosis in 6 and 7, under the identity number of row 0.
    // Set col back to 0 before each new row.
    auto add = [&](int row, const QString& caption, QWidget* buddy, std::initializer_list<QWidget*> widgets, int span = 1) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, col++);
        auto* box = new QHBoxLayout;
        box->setSpacing(3);
        for (QWidget* w : widgets)
            box->addWidget(w, qobject_cast<QLineEdit*>(w) && w->maximumWidth() > 1000 ? 1 : 0);
        grid->addLayout(box, row, col, 1, span);
        col += span;
    };
    auto unit = [this](const char* t, QWidget* box, const char* name) {
        return form::unitLabel(this, QString::fromUtf8(t), box, QString::fromUtf8(name));
    };
    add(0, QStringLiteral("姓名"), name_, {name_, pickPatient_});
    add(0, QStringLiteral("性别"), sex_, {sex_});
    add(0, QStringLiteral("年龄"), years_, {years_, unit("岁", years_, "年龄（岁）"), months_, unit("月", months_, "年龄（月）"), weight_,
                                              unit("KG", weight_, "体重（KG）")});
    add(0, QStringLiteral("身份证号"), idNumber_, {idNumber_});
    col = 0;
    add(1, QStringLiteral("住址"), address_, {address_, pickAddress_}, 3);
    add(1, QStringLiteral("电话"), tel_, {tel_});
    add(1, QStringLiteral("诊断"), diagnosis_, {diagnosis_, pickDiagnosis_});
    col = 0;
    add(2, QStringLiteral("就诊号"), visit_, {visit_});
    add(2, QStringLiteral("处方号"), number_, {number_});
    add(2, QStringLiteral("挂号预约时间"), appointment_, {appointment_});
    add(2, QStringLiteral("过敏史"), allergyBox_, {allergyBox_, pickAllergies_, pregnant_});
    // Columns 1 and 7 hold the boxes with the longest content (name, address, identity number,
    // diagnosis, allergies), so they take the spare width.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(7, 2);

    form::enterChain({name_, sex_, years_, months_, weight_, idNumber_, address_, tel_, diagnosis_}, [] {});
}

QLineEdit* PatientHeaderPanel::box(const QString& caption) const
{
    const std::pair<const char*, QLineEdit*> boxes[] = {
        {"姓名", name_},       {"年龄", years_},   {"月", months_},      {"体重", weight_},
        {"身份证号", idNumber_}, {"住址", address_}, {"电话", tel_},      {"诊断", diagnosis_},
        {"就诊号", visit_},     {"处方号", number_}, {"挂号预约时间", appointment_},
        {"过敏史", allergyBox_},
    };
    for (const auto& [c, box] : boxes)
        if (caption == QString::fromUtf8(c))
            return box;
    return nullptr;
}

QList<QWidget*> PatientHeaderPanel::tabChain() const
{
    return {name_,       pickPatient_,    sex_,     pregnant_, years_, months_,    weight_, idNumber_,
            pickAllergies_, address_, pickAddress_, tel_,  diagnosis_, pickDiagnosis_};
}

QString PatientHeaderPanel::name() const
{
    return name_->text();
}

// Replaces the whole header, which also drops the name lock and the visit number. The sex is read
// from its box first because it must outlive the old header. Cached allergies stay until
// showHeader() finds that the patient differs.
void PatientHeaderPanel::reset()
{
    const QString sex = sex_->currentText();
    header_ = PrescriptionHeader{};
    header_.setSex(sex);
    header_.appointment = QString::fromLatin1(kEmptyDateText);
    header_.prescriptionNumber = MakeTimeCode();
    // Clearing the tick would otherwise run changed() while the boxes still show the previous
    // patient.
    const QSignalBlocker quiet(pregnant_);
    pregnant_->setChecked(false);
}

void PatientHeaderPanel::showHeader()
{
    name_->setText(header_.name);
    // Without a sex in the header the choice already shown stays, except for a locked registered
    // name: there the box is emptied, so that the previous patient's sex is not taken for this
    // one's.
    if (header_.sexIndex >= 0)
        sex_->setCurrentIndex(header_.sexIndex);
    else if (!header_.name.isEmpty() && header_.nameLocked)
        sex_->setCurrentIndex(-1);
    years_->setText(header_.ageYears);
    months_->setText(header_.ageMonths);
    weight_->setText(header_.weight);
    idNumber_->setText(header_.idNumber);
    address_->setText(header_.address);
    tel_->setText(header_.tel);
    diagnosis_->setText(header_.diagnosis);
    visit_->setText(header_.visitNumber);
    number_->setText(header_.prescriptionNumber);
    // Keeps the first ten characters, the date part of a text such as "2025-01-01 09:30:00".
    appointment_->setText(header_.appointment.left(10));
    name_->setEnabled(!header_.nameLocked);
    // A name taken from the registration is locked, yet read as easily as
    // the other boxes: dark text on the yellow, never the disabled grey.
    QPalette p = name_->palette();
    p.setColor(QPalette::Base, header_.nameLocked ? look::kYellow : palette().color(QPalette::Base));
    p.setColor(QPalette::Disabled, QPalette::Text,
               header_.nameLocked ? palette().color(QPalette::Active, QPalette::Text)
                                  : palette().color(QPalette::Disabled, QPalette::Text));
    name_->setPalette(p);
    pregnant_->setVisible(sex_->currentText() == QStringLiteral("女"));
    // Compared only after all the boxes are filled, because patient() reads the boxes and not the
    // header. An unchanged patient costs no statement.
    if (!samePatient(patient(), allergiesOf_))
        readAllergies();
}

// Leaves the visit number, prescription number, appointment and name lock alone, since the doctor
// does not type them. With no sex chosen, sexIndex becomes -1.
void PatientHeaderPanel::readBoxes()
{
    header_.name = name_->text();
    header_.sexIndex = sex_->currentIndex();
    header_.ageYears = years_->text();
    header_.ageMonths = months_->text();
    header_.weight = weight_->text();
    header_.idNumber = idNumber_->text();
    header_.address = address_->text();
    header_.tel = tel_->text();
    header_.diagnosis = diagnosis_->text();
}

void PatientHeaderPanel::lock(bool locked)
{
    for (QWidget* w : {static_cast<QWidget*>(years_), static_cast<QWidget*>(months_), static_cast<QWidget*>(weight_),
                       static_cast<QWidget*>(address_), static_cast<QWidget*>(tel_),
                       static_cast<QWidget*>(diagnosis_), static_cast<QWidget*>(pickAddress_),
                       static_cast<QWidget*>(pickDiagnosis_), static_cast<QWidget*>(pregnant_)})
        w->setEnabled(!locked);
    // Unlocking must not open a name taken from the registration, so the header's own lock is
    // respected as well.
    name_->setEnabled(!locked && !header_.nameLocked);
}

void PatientHeaderPanel::showVisitNumber()
{
    visit_->setText(header_.visitNumber);
}

void PatientHeaderPanel::showPrescriptionNumber(const QString& number)
{
    number_->setText(number);
}

QString PatientHeaderPanel::shownVisit() const
{
    return visit_->text().trimmed().isEmpty() ? number_->text().trimmed() : visit_->text().trimmed();
}

safety::Patient PatientHeaderPanel::patient() const
{
    return {idNumber_->text().trimmed(), name_->text().trimmed(), tel_->text().trimmed()};
}

// For a patient who is not known() the list becomes empty without asking the database. The result
// goes into a local list first, so a failed read leaves the old state whole.
void PatientHeaderPanel::readAllergies()
{
    const safety::Patient p = patient();
    QStringList read;
    if (p.known()) {
        try {
            read = safety::allergiesOf(*ctx_.connection, p);
        } catch (const DbError& e) {
            Messages::instance().plain(window(), e.message());
            // allergiesOf_ still names the earlier patient here, so the next comparison differs
            // again and the read is retried when a naming box is left or the header is shown.
            return;
        }
    }
    allergiesOf_ = p;
    allergies_ = read;
    showAllergies();
    changed();
}

void PatientHeaderPanel::showAllergies()
{
    allergyBox_->setText(PatientAllergies::shown(allergies_));
    allergyBox_->setToolTip(allergies_.isEmpty() ? QStringLiteral("未记录过敏史") : allergyBox_->text());
    // Setting the text leaves the cursor at its end, which would scroll a long list so that its
    // first allergies are out of sight.
    allergyBox_->setCursorPosition(0);
}

// A box that names the patient was left: another patient's allergies.
void PatientHeaderPanel::patientBoxLeft()
{
    if (!samePatient(patient(), allergiesOf_))
        readAllergies();
}

// The patient is taken once, before the window opens, and the cache is filed under that same
// value. The list comes from the window's rules whatever exec() returns, so closing it in any way
// brings over the allergies it holds.
void PatientHeaderPanel::editAllergies()
{
    const safety::Patient p = patient();
    if (!p.known()) {
        Messages::instance().notice(window(), PatientAllergies::message(PatientAllergies::Outcome::NoPatient));
        name_->setFocus();
        return;
    }
    TForm_GMS w(*ctx_.connection, p, ctx_.userName, window());
    w.exec();
    allergiesOf_ = p;
    allergies_ = w.rules().allergies();
    showAllergies();
    changed();
}

bool PatientHeaderPanel::pregnant() const
{
    return sex_->currentText() == QStringLiteral("女") && pregnant_->isChecked();
}

// Three results: true or false for a woman, and nullopt for any other sex or none chosen, so that
// "not pregnant" stays distinct from "not applicable".
std::optional<bool> PatientHeaderPanel::pregnancyRecord() const
{
    if (sex_->currentText() != QStringLiteral("女"))
        return std::nullopt;
    return pregnant_->isChecked();
}

void PatientHeaderPanel::changed()
{
    // An empty std::function throws when called, and the window may not have set one yet.
    if (safetyChanged)
        safetyChanged();
}

} // namespace zorvel
