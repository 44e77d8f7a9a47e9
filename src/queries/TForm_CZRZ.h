#pragma once
// 操作日志: who did what and when, filtered by time, operator, department,
// action and a visit, prescription or document number; read by pages,
// newest first; exported and printed; "校验" walks the log's chain and says
// where it breaks. For the information department.

#include "OperationLogQuery.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace zorvel {

struct LoginContext;

class TForm_CZRZ : public QDialog {
    Q_OBJECT
public:
    explicit TForm_CZRZ(LoginContext& ctx, QWidget* parent = nullptr);

    OperationLogQuery& rules() { return rules_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QLineEdit* operatorBox() const { return operator_; }
    QLineEdit* departmentBox() const { return department_; }
    QComboBox* actionBox() const { return action_; }
    QComboBox* numberKindBox() const { return numberKind_; }
    QLineEdit* numberBox() const { return number_; }
    QTableView* grid() const { return grid_; }
    QLabel* countLabel() const { return count_; }
    QAction* action(const QString& caption) const;

    bool queryClicked();     // "查询"; true when the rows were listed
    bool printClicked();     // "打印"; true when previewed
    QString exportClicked(); // "导出"; the path written
    // "校验": the chain walked; its report shown (a notice when whole, a
    // plain message naming the first broken row otherwise) and returned.
    QString verifyClicked();

    static constexpr int kMaxPrintRows = 20000;

private:
    LogFilter filter() const;
    void showCount();

    LoginContext& ctx_;
    OperationLogQuery rules_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLineEdit* operator_;
    QLineEdit* department_;
    QComboBox* action_;
    QComboBox* numberKind_;
    QLineEdit* number_;
    QTableView* grid_;
    QLabel* count_;
    QList<QAction*> actions_;
};

} // namespace zorvel
