/*
 * Moves the cursor through a grid's editable cells on Enter, using an event filter that swallows
 * the key and calls a function. With no editor open the move happens at once; with one open it is
 * queued, so that the editor can hand over its value first. Both ways end in moveOn, which relies
 * on nextEditableCell for the target.
 */
#include "GridKeys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QTableView>

namespace zorvel {

QModelIndex nextEditableCell(const QTableView* grid, const QModelIndex& from)
{
    const QAbstractItemModel* m = grid->model();
    if (!m || !from.isValid())
        return {};
    const QHeaderView* header = grid->horizontalHeader();
    const int columns = m->columnCount();
    // The scan runs over visual positions, since columns may have been dragged. From position 3 of
    // 5 it tries 4, then 0 to 4 of the next row; the loop's increment resets the position even
    // after a hidden row.
    int visual = header->visualIndex(from.column()) + 1;
    for (int row = from.row(); row < m->rowCount(); ++row, visual = 0) {
        if (grid->isRowHidden(row))
            continue;
        for (; visual < columns; ++visual) {
            const int column = header->logicalIndex(visual);
            if (grid->isColumnHidden(column))
                continue;
            const QModelIndex at = m->index(row, column);
            if ((at.flags() & Qt::ItemIsEditable) && (at.flags() & Qt::ItemIsEnabled))
                return at;
        }
    }
    return {};
}

namespace {

class EnterKey : public QObject {
public:
    EnterKey(QWidget* w, std::function<void()> fn)
        : QObject(w)
        , fn_(std::move(fn))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Shift+Enter and
        // the like pass through.
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        fn_();
        return true;
    }

private:
    std::function<void()> fn_;
};

void moveOn(QTableView* grid, const QModelIndex& from, bool edit)
{
    const QModelIndex next = nextEditableCell(grid, from);
    if (!next.isValid())
        return;
    grid->setCurrentIndex(next);
    grid->scrollTo(next);
    if (edit)
        grid->edit(next);
}

} // namespace

void onEnter(QWidget* w, std::function<void()> fn)
{
    // The widget owns the filter. Calling this twice on one widget stacks filters: the latest runs
    // first and swallows the key.
    w->installEventFilter(new EnterKey(w, std::move(fn)));
}

void enterMovesOn(QTableView* grid)
{
    // Enter typed in a cell editor reaches the grid after the editor has
    // ignored it; the editor's delegate has then already queued handing
    // over the value and closing the editor.
    onEnter(grid, [grid] {
        const QModelIndex from = grid->currentIndex();
        if (!from.isValid())
            return;
        if (!grid->indexWidget(from)) {
            moveOn(grid, from, false);
            return;
        }
        // A persistent index follows the cell if storing the value moves rows, and turns invalid
        // if its row goes.
        QMetaObject::invokeMethod(
            grid,
            [grid, at = QPersistentModelIndex(from)] {
                // Still open: the editor refused its text; the cursor stays.
                if (at.isValid() && !grid->indexWidget(at))
                    moveOn(grid, at, true);
            },
            Qt::QueuedConnection);
    });
}

} // namespace zorvel
