/*
 * Paints a translucent shaded disc carrying a cross with a faint shadow, all scaled from the
 * rectangle's shorter side and tinted from one colour, and leaves the painter's state as it was.
 */
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zorvel::art {

void drawEmblem(QPainter& p, const QRectF& rect, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QRadialGradient disc(square.center(), side / 2);
    QColor inner = color.lighter(170);
    inner.setAlpha(200);
    QColor outer = color.lighter(130);
    outer.setAlpha(60);
    disc.setColorAt(0, inner);
    disc.setColorAt(1, outer);
    p.setBrush(disc);
    p.drawEllipse(square);

    const qreal arm = side * 0.2;
    const qreal len = side * 0.62;
    const QPointF c = square.center();
    QPainterPath cross;
    cross.addRoundedRect(QRectF(c.x() - arm / 2, c.y() - len / 2, arm, len), arm / 4, arm / 4);
    cross.addRoundedRect(QRectF(c.x() - len / 2, c.y() - arm / 2, len, arm), arm / 4, arm / 4);
    // The two bars overlap in the middle; the default odd-even rule would leave a hole there.
    cross.setFillRule(Qt::WindingFill);
    // The shadow is the same cross shifted slightly right and down; the shift is undone before the
    // cross itself is painted over it.
    p.translate(side * 0.015, side * 0.02);
    p.fillPath(cross.simplified(), QColor(0, 0, 0, 40));
    p.translate(-side * 0.015, -side * 0.02);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, color.lighter(115));
    fill.setColorAt(1, color.darker(115));
    p.fillPath(cross.simplified(), fill);
    p.restore();
}

} // namespace zorvel::art
