/*
 * Declares the refund lookup window, whose accessors expose the inputs, the result list and the
 * toolbar actions, while queryClicked() runs the lookup through rules_.
 */
#pragma once
// 退费查询: refunded charge lines by prescription number or refund time.

#include "ChargeLineQueries.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace zorvel {

struct LoginContext;

class TForm_TFCX : public QDialog {
    Q_OBJECT
public:
    explicit TForm_TFCX(const LoginContext& ctx, QWidget* parent = nullptr);

    RefundQuery& rules() { return rules_; }
    QRadioButton* choice(RefundQuery::By by) const;
    QLineEdit* numberBox() const { return number_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QTableView* lineList() const { return lines_; }
    QAction* action(const QString& caption) const;

    void queryClicked(); // "查询"

private:
    // Held by value, so it exists before the constructor body gives the address of its lines()
    // model to the list.
    RefundQuery rules_;
    QRadioButton* byNumber_;
    QRadioButton* byTime_;
    QLineEdit* number_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTableView* lines_;
    QList<QAction*> actions_;
};

} // namespace zorvel
