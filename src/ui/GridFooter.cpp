/*
 * Paints one right-aligned text under each grid column that has one, and widens a column whose
 * text would not fit. The texts are stored by the column's logical number, while positions and
 * widths are read from the grid's header at every paint. The header's signals and the horizontal
 * scroll bar therefore only have to fit columns and ask for a repaint.
 */
#include "GridFooter.h"

#include "Look.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace zorvel {

GridFooter::GridFooter(QTableView* grid, QWidget* parent)
    : QWidget(parent)
    , grid_(grid)
{
    // Qt does not clear the background first, so paintEvent() has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QHeaderView* header = grid->horizontalHeader();
    auto repaint = [this] { update(); };
    // Widening a section in fitColumn() emits this signal again; the nested call finds nothing
    // left to widen, which ends the recursion.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        fitColumn(column);
        update();
    });
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, [this] {
        for (auto it = texts_.cbegin(); it != texts_.cend(); ++it)
            fitColumn(it.key());
        update();
    });
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void GridFooter::setText(int column, const QString& text)
{
    // value() is also empty for a column without an entry, so contains() tells the two apart.
    if (texts_.value(column) == text && texts_.contains(column))
        return;
    texts_[column] = text;
    fitColumn(column);
    update();
}

int GridFooter::neededWidth(int column) const
{
    const QString text = texts_.value(column);
    // The cell keeps 4 pixels either side; one more keeps the text off the
    // grid line.
    return text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + 10;
}

void GridFooter::fitColumn(int column)
{
    const int needed = neededWidth(column);
    if (needed == 0)
        return;
    QHeaderView* header = grid_->horizontalHeader();
    // A text may be set for a column that is hidden or does not exist yet; geometriesChanged tries
    // it again.
    if (column < header->count() && !header->isSectionHidden(column) && header->sectionSize(column) < needed)
        header->resizeSection(column, needed);
}

void GridFooter::clear()
{
    texts_.clear();
    update();
}

QSize GridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

QRect GridFooter::cellRect(int column) const
{
    // The viewport's left edge, seen from the footer: the grid's frame and
    // row header come first.
    const int origin = grid_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const QHeaderView* header = grid_->horizontalHeader();
    // With origin 30, a column at viewport position 100 and 80 wide gets its text from x 134, 72
    // wide.
    return {origin + header->sectionViewportPosition(column) + 4, 0, header->sectionSize(column) - 8, height()};
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), look::kYellow);
    p.setPen(palette().color(QPalette::Mid));
    // The outline is drawn one pixel beyond the rectangle's width and height, so without the -1
    // its right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    const QHeaderView* header = grid_->horizontalHeader();
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) {
        if (header->isSectionHidden(it.key()) || it.value().isEmpty())
            continue;
        p.drawText(cellRect(it.key()), Qt::AlignRight | Qt::AlignVCenter, it.value());
    }
}

} // namespace zorvel
