#include "GridKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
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

// Watches the editors the grid opens in its viewport, and what they hold
// (an editable pick list's own line box), for Ctrl+V.
class OneCellPaste : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(e)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
            return false;
        auto* line = qobject_cast<QLineEdit*>(o);
        if (!line || line->isReadOnly() || !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste))
            return false;
        // The editor takes the key, as a line box does, before any command
        // bound to Ctrl+V; and pastes the one cell in place of the whole text.
        e->accept();
        if (e->type() == QEvent::KeyPress)
            line->insert(firstCell(QGuiApplication::clipboard()->text()));
        return true;
    }
};

} // namespace

void pasteOneCellWhileEditing(QAbstractItemView* grid)
{
    grid->viewport()->installEventFilter(new OneCellPaste(grid));
}

QString firstCell(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('\t') && text.at(end) != QLatin1Char('\n')
           && text.at(end) != QLatin1Char('\r'))
        ++end;
    return text.left(end);
}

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
