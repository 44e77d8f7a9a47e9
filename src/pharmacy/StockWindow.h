#pragma once
// The frame the stock-in and supplier-return windows share: the toolbar
// "开始 增加 删除 保存 取消 退出" and its two states, the entry fields kept in
// step with the rules' entry, Enter in every field, the name lookup over the
// list to pick from, the pending grid, saving with its print and messages,
// and the query page. Rules is StockIn or SupplierReturn; the window classes
// lay out their first page and hand it over with finish().

#include "StockForms.h"

#include <QDialog>
#include <QList>
#include <functional>

class QAction;
class QLineEdit;
class QTabWidget;
class QTableView;
namespace zorvel {

class DrugPickList;
class IdleReading;
class GridFooter;
struct LoginContext;

template <class Rules>
class StockWindow : public QDialog {
public:
    using Field = typename Rules::Field;

    Rules& rules() { return rules_; }
    QLineEdit* box(Field f) const { return boxes_[static_cast<int>(f)]; }
    QAction* action(const QString& caption) const;
    QTabWidget* pages() const { return pages_; }
    QTableView* pendingGrid() const { return pending_; }
    stockform::QueryPage* queryPage() const { return query_; }

    void startClicked();  // "开始"
    void addClicked();    // "增加"
    void deleteClicked(); // "删除"
    void saveClicked();   // "保存"
    void cancelClicked(); // "取消"

    struct Layout {
        QString objectName, title;
        QList<int> entryOrder;      // fields in the order they are laid out
        QString pendingAmountField; // summed in the pending grid's footer
        int pendingAmountColumn;
        QString queryCaption;       // the second page
        QString reprintCaption;
        QString queryAmountField;
        int queryAmountColumn;
    };

protected:
    StockWindow(LoginContext& ctx, const Layout& layout, QWidget* parent);

    // Puts the first page (captioned firstCaption) together: the entry fields
    // above content. Typing in the name field filters; Enter there, Enter in
    // pickView or a double-click on it chooses pickView's current row.
    void finish(const QString& firstCaption, QWidget* content, QTableView* pickView, DrugPickList& pickList);
    // The stock grid with its "库存流水".
    QTableView* makeStockGrid(DrugPickList& stock, QWidget* parent);
    // The pending grid with its footer, for the window's first page.
    QWidget* pendingPanel() const { return pendingPanel_; }

    void reject() override;

    LoginContext& ctx_;
    Rules rules_;

private:
    // Runs a step, asking its question first when it has one (and running
    // it again once the user said OK), then applies it.
    void run(const std::function<typename Rules::Step()>& step);
    void apply(const typename Rules::Step& step);
    void showEntry();
    void setOpen(bool open);
    void chooseCurrent();
    void reloadStock();
    // The pick lists' rows not read yet are read a page at a time while the
    // window waits for input, with the cells their filter searches, so that
    // the first letter typed filters at once (ui/IdleReading).
    void readRestWhileIdle();

    QList<QLineEdit*> boxes_;
    QList<QAction*> actions_;
    QWidget* entry_;
    QTabWidget* pages_;
    QTableView* pending_;
    GridFooter* pendingFooter_;
    QWidget* pendingPanel_;
    QTableView* pickView_ = nullptr;
    QList<DrugPickList*> pickLists_;
    IdleReading* idleReading_;
    stockform::QueryPage* query_;
    QString queryCaption_;
};

} // namespace zorvel
