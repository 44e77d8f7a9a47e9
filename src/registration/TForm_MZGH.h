#pragma once
// 挂号: the registration desk.

#include "RegistrationDesk.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QTableView;
class QToolButton;

namespace zorvel {

struct LoginContext;
class RowsModel;

class TForm_MZGH : public QDialog {
    Q_OBJECT
public:
    explicit TForm_MZGH(const LoginContext& ctx, QWidget* parent = nullptr);

    enum class Field { VisitNumber, Name, Sex, Years, Months, Fee, Department, Doctor, IdNumber, Tel, Address };
    QWidget* field(Field f) const;
    QLineEdit* lineEdit(Field f) const;
    QComboBox* sexBox() const { return sex_; }
    QComboBox* departmentBox() const { return department_; }
    QComboBox* doctorBox() const { return doctor_; }
    // 过敏史 of the patient entered, in red; its "..." records them.
    QLineEdit* allergyBox() const { return allergy_; }
    QToolButton* allergyButton() const { return allergyPick_; }
    QLineEdit* appointmentBox() const { return appointment_; }
    QTableView* list() const { return list_; }
    RowsModel* listModel() const { return model_; }
    QAction* action(const QString& caption) const;
    bool entering() const { return entering_; }
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;

    void startClicked();    // "挂号"
    void saveClicked();     // "保存"
    void cancelClicked();   // "取消"
    void withdrawCurrent(); // "退此条挂号记录"
    void pickAddress();     // "..."
    void editAllergies();   // "..." beside 过敏史
    void refillDoctors();

protected:
    // Sees another object's events only after installEventFilter() on that object; returning true
    // stops the event there.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Empty fields, the day's fee and sex, nothing to save; the day's list
    // read again when reload.
    void enterIdle(bool reload = true);
    void setEntering(bool on);
    void reloadList();
    RegistrationEntry entry() const;
    void showAllergies();

    const LoginContext& ctx_;
    RegistrationDesk desk_;
    bool entering_ = false;
    QLineEdit* visit_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit* years_;
    QLineEdit* months_;
    QLineEdit* fee_;
    QComboBox* department_;
    QComboBox* doctor_;
    QLineEdit* appointment_;
    QLineEdit* id_;
    QLineEdit* tel_;
    QLineEdit* address_;
    QToolButton* addressPick_;
    QLineEdit* allergy_;
    QToolButton* allergyPick_;
    QAction* start_;
    QAction* save_;
    QAction* cancel_;
    QAction* exit_;
    QTableView* list_;
    RowsModel* model_;
};

} // namespace zorvel
