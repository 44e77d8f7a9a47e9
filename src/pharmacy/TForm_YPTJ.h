#pragma once
// 药品调价: the first page chooses a drug from the dictionary (typing its
// name filters, Enter chooses), shows its prices and batches in stock, and
// takes the new retail price, the split retail price proposed from it and
// the reason; "保存" changes them all at once and prints the 调价单. The
// second page lists the changes of a time range and a drug with the sum of
// their value differences, each printed again. PriceChange holds the rules.

#include "PriceChange.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace zorvel {

class GridFooter;
class IdleReading;
struct LoginContext;
namespace stockform {
class TimeRangeBar;
}

class TForm_YPTJ : public QDialog {
    Q_OBJECT
public:
    explicit TForm_YPTJ(LoginContext& ctx, QWidget* parent = nullptr);

    PriceChange& rules() { return rules_; }
    QAction* action(const QString& caption) const;
    QTabWidget* pages() const { return pages_; }
    QLineEdit* nameBox() const { return name_; }
    QTableView* dictionaryGrid() const { return dictionary_; }
    QLabel* chosenLabel() const { return chosen_; }
    QLineEdit* box(PriceChange::Field f) const;
    QTableView* batchGrid() const { return batches_; }
    stockform::TimeRangeBar* queryBar() const { return queryBar_; }
    QLineEdit* queryName() const { return queryName_; }
    QTableView* historyGrid() const { return history_; }
    GridFooter* historyFooter() const { return footer_; }
    // The reason of the change current in the history.
    QLabel* historyReason() const { return shownReason_; }

    void chooseCurrent();  // Enter in the name box or the list, a double-click
    void saveClicked();    // "保存"
    void printClicked();   // "打印": the change just saved, or the one chosen on the query page
    void runQuery();       // the query page's "查询"

protected:
    void reject() override;

private:
    void showChoice();
    bool unsaved() const;

    LoginContext& ctx_;
    PriceChange rules_;
    QList<QAction*> actions_;
    QTabWidget* pages_;
    QLineEdit* name_;
    QTableView* dictionary_;
    QLabel* chosen_;
    QLineEdit* price_;
    QLineEdit* split_;
    QLineEdit* reason_;
    QTableView* batches_;
    stockform::TimeRangeBar* queryBar_;
    QLineEdit* queryName_;
    QTableView* history_;
    GridFooter* footer_;
    QLabel* shownReason_;
    IdleReading* idleReading_;
    QString lastSaved_;
};

} // namespace zorvel
