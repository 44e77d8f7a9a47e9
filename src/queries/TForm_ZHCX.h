#pragma once
// 综合查询: rows of one business table, found by conditions assembled from
// the mode's fields and the fixed operators; sorted by a click on a column
// title, printed through the report engine and exported.

#include "CombinedQuery.h"
#include "PagedRows.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;

namespace zorvel {

class GridFooter;
struct LoginContext;

class TForm_ZHCX : public QDialog {
    Q_OBJECT
public:
    // mode and caption as the main window sets them for the command.
    TForm_ZHCX(LoginContext& ctx, const QString& mode, const QString& caption, QWidget* parent = nullptr);

    const combined::Mode& mode() const { return mode_; }
    const combined::ConditionList& conditions() const { return conditions_; }
    PagedRowsModel& result() { return result_; }
    QComboBox* fieldBox() const { return field_; }
    QComboBox* operatorBox() const { return operator_; }
    QLineEdit* valueBox() const { return value_; }
    QComboBox* logicBox() const { return logic_; }
    QListWidget* conditionList() const { return list_; }
    QTableView* resultGrid() const { return grid_; }
    QLabel* countLabel() const { return count_; }
    // "合计：" and the total of the mode's amount column over the result,
    // once every row is counted.
    GridFooter* footer() const { return footer_; }
    QAction* action(const QString& caption) const;

    void addClicked();    // "添加", and Enter in "值"
    void removeClicked(); // "删除"
    bool queryClicked();  // "查询"; true when the query ran
    bool printClicked();  // "打印"; true when previewed
    QString exportClicked(); // "导出"; the path written
    // A click on a column title (or the list's menu key on a column):
    // ascending, or descending when the column is sorted ascending now.
    void sortBy(int column);

    // Rows beyond this many are not printed (the user is asked to narrow
    // the query or to export instead).
    static constexpr int kMaxPrintRows = 20000;

    // Esc and "退出": asks first while conditions are set or a value is typed.
    void reject() override;
    static QString dropConditionsQuestion(); // "查询条件将被清除，确定退出吗？"

private:
    void showConditions(int selected);
    void showCount();

    LoginContext& ctx_;
    combined::Mode mode_;
    combined::ConditionList conditions_;
    PagedRowsModel result_;
    QComboBox* field_;
    QComboBox* operator_;
    QLineEdit* value_;
    QComboBox* logic_;
    QListWidget* list_;
    QTableView* grid_;
    QLabel* count_;
    GridFooter* footer_;
    QList<QAction*> actions_;
    int sortColumn_ = -1; // the result's sort; -1: the query's own order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace zorvel
