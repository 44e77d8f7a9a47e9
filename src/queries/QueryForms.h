#pragma once
// Pieces the query and report windows share: a captioned field that screen
// readers know by its caption, a read-only result list named after what it
// lists, and the window's "导出" of a list.

#include <QString>

class QAbstractItemModel;
class QGridLayout;
class QTableView;
class QWidget;

namespace zorvel::queryform {

// A caption and its box in row `row` of the grid (the caption the box's
// buddy and its accessible name).
void addField(QGridLayout* grid, int row, const QString& caption, QWidget* box);
// A read-only list of whole rows, named for screen readers.
QTableView* resultList(QAbstractItemModel* model, const QString& name, QWidget* parent);
// "导出" of a list: the exporter's save dialog and messages; the window's
// caption names the sheet.
void exportList(QWidget* window, const QTableView* list);

} // namespace zorvel::queryform
