#pragma once
// 用户权限分配: marks the commands one operator may use and stores them.

#include "audit/OperationLog.h"

#include <QDialog>
#include <memory>

class QAction;
class QLineEdit;
class QTableView;

namespace zorvel {

class Connection;
class OperatorRights;
class OperatorRightsModel;

class TForm_YHQXWH : public QDialog {
    Q_OBJECT
public:
    // who: the operator granting the rights (the operation log names him).
    TForm_YHQXWH(Connection& c, QString operatorName, QString medOffice, QWidget* parent = nullptr,
                 audit::Actor who = {});
    ~TForm_YHQXWH() override;

    QLineEdit* operatorNameBox() const { return name_; }
    QLineEdit* medOfficeBox() const { return office_; }
    QTableView* grid() const { return grid_; }
    QAction* saveAction() const { return save_; }
    QAction* exitAction() const { return exit_; }
    QAction* selectAllAction() const { return selectAll_; }
    QAction* clearAllAction() const { return clearAll_; }

    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when marks are unsaved.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    // Space on any cell of a row ticks or unticks that row's right.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void load();
    void markAll(bool marked);
    void saveClicked();
    void moveToFirstRow();
    void toggleCurrent();

    std::unique_ptr<OperatorRights> rules_;
    OperatorRightsModel* model_;
    QLineEdit* name_;
    QLineEdit* office_;
    QTableView* grid_;
    QAction* save_;
    QAction* exit_;
    QAction* selectAll_;
    QAction* clearAll_;
};

} // namespace zorvel
