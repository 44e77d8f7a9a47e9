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
    setAttribute(Qt::WA_OpaquePaintEvent);
    QHeaderView* header = grid->horizontalHeader();
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void GridFooter::setText(int column, const QString& text)
{
    if (texts_.value(column) == text && texts_.contains(column))
        return;
    texts_[column] = text;
    update();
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

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), look::kYellow);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    // The viewport's left edge, seen from the footer: the grid's frame and
    // row header come first.
    const int origin = grid_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const QHeaderView* header = grid_->horizontalHeader();
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) {
        if (header->isSectionHidden(it.key()) || it.value().isEmpty())
            continue;
        const int left = origin + header->sectionViewportPosition(it.key());
        const QRect cell(left + 4, 0, header->sectionSize(it.key()) - 8, height());
        p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, it.value());
    }
}

} // namespace zorvel
