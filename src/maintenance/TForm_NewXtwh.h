#pragma once
// 基本信息维护: a tree of what can be maintained on the left, the chosen
// table in an editable grid on the right; edits are held until "保存".

#include "BasicInfo.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QStyledItemDelegate;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace zorvel {

struct LoginContext;

class TForm_NewXtwh : public QDialog {
    Q_OBJECT
public:
    explicit TForm_NewXtwh(LoginContext& ctx, QWidget* parent = nullptr);
    ~TForm_NewXtwh() override;

    maintenance::BasicInfo& rules() { return rules_; }
    QTreeWidget* tree() const { return tree_; }
    QTableView* grid() const { return grid_; }
    QLineEdit* drugSearchBox() const { return drugSearch_; }
    QLineEdit* itemSearchBox() const { return itemSearch_; }
    QLineEdit* ruleSearchBox() const { return ruleSearch_; }
    QLabel* tableNameLabel() const { return tableName_; }
    QLabel* chosenLabel() const { return chosen_; }
    QLabel* countLabel() const { return count_; }
    QAction* action(const QString& caption) const;

    // Chooses the node with this caption in the tree, as a click does.
    void chooseNode(const QString& text);

    void addClicked();
    void saveClicked();
    void deleteClicked();
    void cancelClicked();
    void exportClicked();
    void setPasswordClicked();
    void rightsClicked();
    // Ctrl+V or "粘贴" on the grid: the clipboard's rows, through pasteText.
    void pasteClicked();
    void pasteText(const QString& text);

    // Esc, "退出" and the close button: asks first when edits are unsaved.
    void reject() override;

private:
    void nodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void showNode();
    bool saveHeld(); // "保存"; true when the rows were written
    void setDelegates();
    void clearSearchBoxes(); // both, without searching again
    void takeBackFocus();    // after a window opened from here has closed
    void updateOperatorTools();
    void updateCount();
    void commitEdits();
    void headerClicked(int column);
    int currentRow() const;

    LoginContext& ctx_;
    maintenance::BasicInfo rules_;
    QTreeWidget* tree_;
    QStackedWidget* pages_;
    QTableView* grid_;
    QWidget* picture_;
    QWidget* drugPanel_;
    QWidget* itemPanel_;
    QWidget* rulePanel_;
    QLineEdit* drugSearch_;
    QLineEdit* itemSearch_;
    QLineEdit* ruleSearch_;
    QLabel* tableName_;
    QLabel* chosen_;
    QLabel* count_;
    QList<QAction*> actions_;
    QAction* add_;
    QAction* save_;
    QAction* delete_;
    QAction* cancel_;
    QAction* export_;
    QAction* password_;
    QAction* rights_;
    QAction* paste_;
    QAction* sort_; // "排序": the current column, as a header click
    std::vector<std::unique_ptr<QStyledItemDelegate>> delegates_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool reverting_ = false;
};

} // namespace zorvel
