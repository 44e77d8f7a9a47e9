#pragma once
// 药品盘点: the stock take. The first page starts a count over a scope or
// opens one not posted yet, takes the counts in its grid (Enter moves down)
// or from the count sheet filled in by hand, saves, posts or voids it; the
// second shows its variance (损益表); the third lists the counts of a time
// range, each opened again from there (its variance reprinted). StockTake
// holds the rules.

#include "StockTake.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace zorvel {

class GridFooter;
struct LoginContext;
namespace stockform {
class TimeRangeBar;
}

class TForm_YPPD : public QDialog {
    Q_OBJECT
public:
    explicit TForm_YPPD(LoginContext& ctx, QWidget* parent = nullptr);

    StockTake& rules() { return rules_; }
    QAction* action(const QString& caption) const;
    QTabWidget* pages() const { return pages_; }
    QComboBox* scopeBox() const { return scope_; }
    QComboBox* classBox() const { return drugClass_; }
    QLineEdit* nameBox() const { return name_; }
    QCheckBox* zeroBox() const { return zero_; }
    QComboBox* openBox() const { return open_; }
    QTableView* grid() const { return grid_; }
    QLabel* summary() const { return summary_; }
    QTableView* varianceGrid() const { return variance_; }
    stockform::TimeRangeBar* queryBar() const { return queryBar_; }
    QTableView* queryGrid() const { return queried_; }

    void startClicked();   // "开始"
    void openClicked();    // "打开": the count chosen in the list of open ones, or on the query page
    void saveClicked();    // "保存"
    void postClicked();    // "过账"
    void discardClicked(); // "作废"
    // "打印": the count sheet on the first page, the variance on its page, the
    // variance of the count chosen on the query page (opened).
    void printClicked();
    void exportClicked();  // "导出": asks for the file
    void importClicked();  // "导入": asks for the file
    // The export and import without their file dialogs.
    void exportTo(const QString& path);
    void importFrom(const QString& path);
    // The query page's "查询".
    void runQuery();

protected:
    void reject() override;

private:
    void buildCountPage();
    void buildVariancePage();
    void buildQueryPage();
    // Shows the count in hand: its fields, lines, variance and commands.
    void showCount();
    // The variance page: its rows and totals worked out from the lines now.
    void showVariance();
    void refreshOpenCounts();
    void showResult(const StockTake::Result& r);
    void open(const QString& number);
    CountScope chosenScope() const;
    void scopeChanged();

    LoginContext& ctx_;
    StockTake rules_;
    QList<QAction*> actions_;
    QTabWidget* pages_;
    QComboBox* scope_;
    QComboBox* drugClass_;
    QLineEdit* name_;
    QCheckBox* zero_;
    QComboBox* open_;
    QLineEdit* number_;
    QLineEdit* started_;
    QLineEdit* starter_;
    QLineEdit* state_;
    QTableView* grid_;
    QLabel* summary_;
    QTableView* variance_;
    QLabel* totals_;
    stockform::TimeRangeBar* queryBar_;
    QTableView* queried_;
};

} // namespace zorvel
