#pragma once
// Pieces the query and report windows share: a captioned field that screen
// readers know by its caption, a read-only result list named after what it
// lists, the window's "导出" of a list, and the look-up windows' toolbar and
// "查询".

#include "ui/GridExport.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QAction;
class QDialog;
class QGridLayout;
class QLineEdit;
class QTableView;
class QToolBar;
class QWidget;

namespace zorvel::queryform {

// A caption and its box in row `row` of the grid (the caption the box's
// buddy and its accessible name).
void addField(QGridLayout* grid, int row, const QString& caption, QWidget* box);
// A read-only list of whole rows, named for screen readers.
QTableView* resultList(QAbstractItemModel* model, const QString& name, QWidget* parent);
// "导出" of a list: the exporter's save dialog and messages; the window's
// caption names the sheet. A list read by pages gives its rows (rows).
void exportList(QWidget* window, const QTableView* list, const gridexport::SourceMaker& rows = {});

// The captions of a look-up window's two time boxes.
QString fromCaption(); // "起始时间"
QString toCaption();   // "终止时间"

// A look-up window's toolbar: "查询", "导出", a separator and "退出", which
// closes the window. "导出" and the list's own right-click "导出" (added
// here to its menu) export the list (its rows from rows, when given).
struct LookupBar {
    QToolBar* bar = nullptr;
    QAction* query = nullptr;
    QAction* exportLines = nullptr;
    QAction* exit = nullptr;
};
LookupBar lookupBar(QDialog* window, QTableView* list, const gridexport::SourceMaker& rows = {});

// The action among actions whose caption is caption; null when none is.
QAction* actionByCaption(const QList<QAction*>& actions, const QString& caption);

// A look-up window's "查询". With byTime the two boxes are read first (a
// malformed time is named in its message and nothing is queried). run gets
// the times ("" when not by time) and returns the rules' refusal of a blank
// number, shown with the focus put on number. A database error is shown with
// its text. True when the lists were filled.
bool runLookup(QWidget* window, bool byTime, QLineEdit* from, QLineEdit* to, QLineEdit* number,
               const std::function<QString(const QString& from, const QString& to)>& run);

} // namespace zorvel::queryform
