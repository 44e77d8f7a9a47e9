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

class EnterMovesOn : public QObject {
public:
    explicit EnterMovesOn(QTableView* grid)
        : QObject(grid)
        , grid_(grid)
    {
    }

protected:
    // Enter typed in a cell editor reaches the grid after the editor has
    // ignored it; the editor's delegate has then already queued handing
    // over the value and closing the editor.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        const QModelIndex from = grid_->currentIndex();
        if (!from.isValid())
            return true;
        if (!grid_->indexWidget(from)) {
            moveOn(from, false);
            return true;
        }
        QMetaObject::invokeMethod(
            this,
            [this, at = QPersistentModelIndex(from)] {
                // Still open: the editor refused its text; the cursor stays.
                if (at.isValid() && !grid_->indexWidget(at))
                    moveOn(at, true);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    void moveOn(const QModelIndex& from, bool edit)
    {
        const QModelIndex next = nextEditableCell(grid_, from);
        if (!next.isValid())
            return;
        grid_->setCurrentIndex(next);
        grid_->scrollTo(next);
        if (edit)
            grid_->edit(next);
    }

    QTableView* grid_;
};

} // namespace

void enterMovesOn(QTableView* grid)
{
    grid->installEventFilter(new EnterMovesOn(grid));
}

} // namespace zorvel
