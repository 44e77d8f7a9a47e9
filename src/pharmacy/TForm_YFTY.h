#pragma once
// 药房退药: a patient brings dispensed Western drugs back; the prescription
// returns to waiting, to be refunded at the till or dispensed again.

#include "DrugReturn.h"

#include <QDialog>

class QAction;
class QTableView;

namespace zorvel {

struct LoginContext;

class TForm_YFTY : public QDialog {
    Q_OBJECT
public:
    TForm_YFTY(const LoginContext& ctx, QWidget* parent = nullptr);

    DrugReturn& rules() { return rules_; }
    QTableView* patientList() const { return patients_; }
    QTableView* prescriptionList() const { return prescriptions_; }
    QTableView* lineList() const { return lines_; }
    QAction* action(const QString& caption) const;

    void returnClicked(); // "退药"

private:
    void patientChosen(const QModelIndex& index);
    void prescriptionChosen(const QModelIndex& index);

    DrugReturn rules_;
    QTableView* patients_;
    QTableView* prescriptions_;
    QTableView* lines_;
    QList<QAction*> actions_;
};

} // namespace zorvel
