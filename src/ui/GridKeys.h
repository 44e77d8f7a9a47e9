#pragma once
// Enter in the editable grids moves on, as it does everywhere else: it takes
// the value of an open cell editor and goes to the next editable cell along
// the row, then to the first editable cell of the next row, opening its
// editor when one was open (as Tab does). On the last editable cell it stays:
// no row is added.

#include <QModelIndex>

#include <functional>

class QAbstractItemView;
class QString;
class QTableView;
class QWidget;

namespace zorvel {

// Runs fn when Enter (Return, or the keypad's Enter, with no other modifier)
// is pressed in w, or reaches w from a child that ignored it; the key goes
// no further.
void onEnter(QWidget* w, std::function<void()> fn);

void enterMovesOn(QTableView* grid);

// Ctrl+V in a cell editor of the grid pastes only what fits one cell: the
// clipboard's text up to its first tab or line end, which for a block copied
// from a spreadsheet is its first cell. A whole sheet goes through the
// grid's own paste, which Ctrl+V reaches when no cell is being edited.
void pasteOneCellWhileEditing(QAbstractItemView* grid);
// A clipboard text's first cell: up to the first tab or line end.
QString firstCell(const QString& text);

// The editable cell after `from` in that order (visible columns in the order
// shown); invalid when there is none.
QModelIndex nextEditableCell(const QTableView* grid, const QModelIndex& from);

} // namespace zorvel
