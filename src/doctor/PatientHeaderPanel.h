#pragma once
// The doctor station's patient header: 姓名 with its "..." for a registered
// patient, 性别, age in years and months, weight, 身份证号, 住址 and 诊断 each
// with its "..." of common entries, 电话, and in yellow, read only, 就诊号,
// 处方号 and 挂号预约时间; the patient's allergies (过敏史) in red with the "..."
// that edits them, and for a woman the tick box 妊娠. The panel owns the
// patient's header and moves it between the header and its boxes; the window
// decides what choosing a patient does.

#include "registration/PrescriptionHeader.h"
#include "safety/PatientSafety.h"

#include <QGroupBox>
#include <QList>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace zorvel {

struct LoginContext;

class PatientHeaderPanel : public QGroupBox {
public:
    PatientHeaderPanel(LoginContext& ctx, QWidget* parent = nullptr);

    PrescriptionHeader& header() { return header_; }
    const PrescriptionHeader& header() const { return header_; }
    // A box by its caption (姓名, 年龄, 月, 体重, 身份证号, 住址, 电话, 诊断,
    // 就诊号, 处方号, 挂号预约时间, 过敏史); none for another caption.
    QLineEdit* box(const QString& caption) const;
    QComboBox* sexBox() const { return sex_; }
    // The "..." beside the name: the window connects what it does.
    QToolButton* patientButton() const { return pickPatient_; }
    // The "..." beside the allergies: the allergy window for the patient.
    QToolButton* allergyButton() const { return pickAllergies_; }
    // 妊娠: shown while the sex is 女.
    QCheckBox* pregnantBox() const { return pregnant_; }
    // The fields in Tab order, each "..." after its box.
    QList<QWidget*> tabChain() const;

    // The name as typed.
    QString name() const;
    // A new prescription: an empty header keeping the sex chosen, no
    // appointment, a new prescription number. The boxes stay until shown.
    void reset();
    // The header into the boxes; a name taken from the registration is
    // locked and yellow.
    void showHeader();
    // The boxes the doctor edits into the header.
    void readBoxes();
    // A saved prescription locks every box the doctor edits.
    void lock(bool locked);
    // The header's visit number into its box.
    void showVisitNumber();
    void showPrescriptionNumber(const QString& number);
    // The visit number shown, or the prescription number while there is
    // none (an examination sheet's MZID).
    QString shownVisit() const;

    // The patient as the boxes name them (identity number, name, telephone).
    safety::Patient patient() const;
    // The allergies kept for that patient, as last read.
    const QStringList& allergies() const { return allergies_; }
    // Reads them again (one statement; none without a name); a database
    // error is shown and the last ones kept.
    void readAllergies();
    // "...": the allergy window; the allergies shown again when changed.
    void editAllergies();
    // Ticked 妊娠 of a woman.
    bool pregnant() const;
    // What the prescription stores: ticked or not for a woman, nothing else.
    std::optional<bool> pregnancyRecord() const;
    // Runs when what the checks read changed: sex, pregnancy, allergies.
    std::function<void()> safetyChanged;

private:
    LoginContext& ctx_;
    PrescriptionHeader header_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit* years_;
    QLineEdit* months_;
    QLineEdit* weight_;
    QLineEdit* idNumber_;
    QLineEdit* address_;
    QLineEdit* tel_;
    QLineEdit* diagnosis_;
    QLineEdit* visit_;
    QLineEdit* number_;
    QLineEdit* appointment_;
    QToolButton* pickPatient_;
    QToolButton* pickAddress_;
    QToolButton* pickDiagnosis_;
    QLineEdit* allergyBox_;
    QToolButton* pickAllergies_;
    QCheckBox* pregnant_;
    QStringList allergies_;
    safety::Patient allergiesOf_; // whose allergies were read
    void showAllergies();
    void patientBoxLeft();
    void changed();
};

} // namespace zorvel
