#pragma once
// 处方查询: charge lines by prescription number, visit number or creation
// time, the drugs of a clicked line's prescription, and "发票重打".

#include "ChargeLineQueries.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace zorvel {

struct LoginContext;

class TForm_CFCX : public QDialog {
    Q_OBJECT
public:
    explicit TForm_CFCX(LoginContext& ctx, QWidget* parent = nullptr);

    PrescriptionQuery& rules() { return rules_; }
    QRadioButton* choice(PrescriptionQuery::By by) const;
    QLabel* numberLabel() const { return numberLabel_; }
    QLineEdit* numberBox() const { return number_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QTableView* lineList() const { return lines_; }
    QTableView* drugList() const { return drugs_; }
    QAction* action(const QString& caption) const; // toolbar commands and "发票重打"

    void queryClicked();   // "查询"
    void reprintCurrent(); // "发票重打"

private:
    PrescriptionQuery::By by() const;
    void byChanged();
    void showDrugs(const QModelIndex& index);

    PrescriptionQuery rules_;
    QRadioButton* byNumber_;
    QRadioButton* byTime_;
    QRadioButton* byVisit_;
    QLabel* numberLabel_;
    QLineEdit* number_;
    QLabel* fromLabel_;
    QLineEdit* from_;
    QLabel* toLabel_;
    QLineEdit* to_;
    QTableView* lines_;
    QTableView* drugs_;
    QList<QAction*> actions_;
};

} // namespace zorvel
