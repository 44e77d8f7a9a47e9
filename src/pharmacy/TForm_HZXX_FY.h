#pragma once
// 患者信息-发药: the pharmacist picks a prescription to dispense; the choice
// goes into the dispensing window's header and lines.

#include "PendingPrescriptions.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QTableView;

namespace zorvel {

struct LoginContext;
class Dispensing;

class TForm_HZXX_FY : public QDialog {
    Q_OBJECT
public:
    TForm_HZXX_FY(const LoginContext& ctx, Dispensing& target, QWidget* parent = nullptr);

    PendingPrescriptions& pending() { return pending_; }
    QLineEdit* searchBox() const { return search_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QLineEdit* appointmentBox() const { return appointment_; }
    QTableView* list() const { return list_; }
    QAction* action(const QString& caption) const;

    void queryClicked(); // "查询", its rows searched by the text in the box
    // Double-click or "确定": hands the current row to the dispensing window.
    // A row that is not waiting gives "查询药品失败!" and closes the picker as
    // well; an error keeps it open with "调用患者信息失败！" and its reason.
    void chooseCurrent();

private:
    void afterLoad();
    void searched(const QString& text);

    const LoginContext& ctx_;
    Dispensing& target_;
    PendingPrescriptions pending_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLineEdit* appointment_;
    QTableView* list_;
    QList<QAction*> actions_;
};

} // namespace zorvel
