#pragma once
// 效期与库存预警: the lots that have expired or expire soon, and the drugs
// below their lower stock limit or at zero, each list sortable by any
// column, printed through the report engine and exported as a workbook.
// ExpiryWarnings holds the lists.

#include "ExpiryWarnings.h"

#include <QDialog>

class QAction;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace zorvel {

class GridFooter;
struct LoginContext;

class TForm_XQKCYJ : public QDialog {
public:
    explicit TForm_XQKCYJ(LoginContext& ctx, QWidget* parent = nullptr);

    ExpiryWarnings& rules() { return rules_; }
    QAction* action(const QString& caption) const;
    QSpinBox* daysBox() const { return days_; }
    QTabWidget* pages() const { return pages_; }
    QTableView* lotsGrid() const { return lotsGrid_; }
    QTableView* drugsGrid() const { return drugsGrid_; }
    // The grid of the page shown.
    QTableView* currentGrid() const;

    // "查询": both lists read again for the days in the box.
    void queryClicked();
    // "打印": the list shown, as it is sorted, in the report engine's preview.
    bool printClicked();
    // "导出": the list shown, as it is sorted, to a workbook.
    QString exportClicked();

private:
    QTableView* makeGrid(RowsModel& rows, QSortFilterProxyModel* sorted, const QString& name);
    void showTotals();

    LoginContext& ctx_;
    ExpiryWarnings rules_;
    QList<QAction*> actions_;
    QSpinBox* days_;
    QTabWidget* pages_;
    QSortFilterProxyModel* lotsSorted_;
    QSortFilterProxyModel* drugsSorted_;
    QTableView* lotsGrid_;
    QTableView* drugsGrid_;
    GridFooter* lotsFooter_;
    GridFooter* drugsFooter_;
};

} // namespace zorvel
