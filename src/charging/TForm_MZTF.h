/*
 * Declares the refund dialog: a query fills the prescription list, the chosen row fills one of two
 * detail lists, and the refund applies to that row.
 */
#pragma once
// 门诊退费: the till refunds a charged prescription or examination group.

#include "RefundDesk.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace zorvel {

struct LoginContext;

class TForm_MZTF : public QDialog {
    Q_OBJECT
public:
    TForm_MZTF(const LoginContext& ctx, QWidget* parent = nullptr);

    RefundDesk& desk() { return desk_; }
    QLineEdit* visitBox() const { return visit_; }
    QPushButton* queryButton() const { return query_; }
    QTableView* prescriptionList() const { return prescriptions_; }
    QTableView* chargeLineList() const { return chargeLines_; }
    QTableView* drugRowList() const { return drugRows_; }
    // The detail list on show.
    QTableView* shownDetails() const;
    QAction* action(const QString& caption) const;

    void queryClicked();  // "查询"
    void refundClicked(); // "退费"

private:
    void showDetails(const QModelIndex& index);

    // The three views show models taken from this desk by reference, so it must live as long as
    // they do.
    RefundDesk desk_;
    QLineEdit* visit_;
    QPushButton* query_;
    QTableView* prescriptions_;
    QTableView* chargeLines_;
    QTableView* drugRows_;
    // Holds chargeLines_ and drugRows_, one visible at a time.
    QStackedWidget* details_;
    QList<QAction*> actions_;
};

} // namespace zorvel
