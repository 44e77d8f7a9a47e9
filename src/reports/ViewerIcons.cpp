/*
 * Draws the toolbar icons in code instead of loading pictures. viewerIcon() picks a tile colour
 * and hands look::tileIcon() a callback, which draws the white symbol through drawSymbol() for the
 * size it is given. All coordinates are fractions of that size, so one drawing serves every
 * resolution. page() strokes with the pen and brush drawSymbol() has set beforehand, while
 * triangle() fills in white by itself.
 */
#include "ViewerIcons.h"

#include "ui/Look.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zorvel::reports {

namespace {

QColor tileColour(ViewerIcon icon)
{
    switch (icon) {
    case ViewerIcon::ActualSize:
    case ViewerIcon::WholePage:
    case ViewerIcon::PageWidth:
        return QColor(0x34, 0x6e, 0xbe);
    case ViewerIcon::Print:
        return QColor(0x5b, 0x4e, 0xa8);
    case ViewerIcon::Pdf:
        return QColor(0xc0, 0x39, 0x2b);
    case ViewerIcon::PageSetup:
        return QColor(0x2a, 0x8c, 0x82);
    case ViewerIcon::Close:
        return QColor(0xb2, 0x4a, 0x40);
    // The four page-turning icons share this colour.
    default:
        return QColor(0x3d, 0x5a, 0x80);
    }
}

// A page outline with a folded corner.
void page(QPainter& p, const QRectF& r)
{
    // The fold takes 30 % of the width on both sides of the corner, which makes the cut run at 45
    // degrees.
    const double fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
}

// Fills a white arrowhead h high and 0.8 h wide, its bounding box centred on (cx, cy), pointing
// right or left.
void triangle(QPainter& p, double cx, double cy, double h, bool right)
{
    const double w = h * 0.8;
    QPainterPath path;
    if (right) {
        path.moveTo(cx - w / 2, cy - h / 2);
        path.lineTo(cx + w / 2, cy);
        path.lineTo(cx - w / 2, cy + h / 2);
    } else {
        path.moveTo(cx + w / 2, cy - h / 2);
        path.lineTo(cx - w / 2, cy);
        path.lineTo(cx + w / 2, cy + h / 2);
    }
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

void drawSymbol(QPainter& p, ViewerIcon icon, double s)
{
    // The stroke grows with the icon but stays at least one pixel wide: 14 pixels and less give 1,
    // 28 give 2.
    QPen pen(Qt::white, std::max(1.0, s / 14));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double c = s / 2;
    switch (icon) {
    case ViewerIcon::ActualSize: {
        // A magnifying glass with a "1" in its lens. The lens is centred at 0.44 s with radius
        // 0.24 s, so its rim crosses the diagonal near 0.61 s; the handle starts just outside it,
        // at 0.62 s.
        const double r = s * 0.24;
        p.drawEllipse(QPointF(c - s * 0.06, c - s * 0.06), r, r);
        p.drawLine(QPointF(c + s * 0.12, c + s * 0.12), QPointF(s * 0.8, s * 0.8));
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(static_cast<int>(s * 0.3));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(c - s * 0.06 - r, c - s * 0.06 - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("1"));
        break;
    }
    case ViewerIcon::WholePage:
        page(p, QRectF(s * 0.3, s * 0.2, s * 0.4, s * 0.6));
        break;
    case ViewerIcon::PageWidth:
        page(p, QRectF(s * 0.34, s * 0.22, s * 0.32, s * 0.56));
        // The shaft ends inside both arrowheads, so no gap shows: the left head spans 0.09 s to
        // 0.25 s and the line begins at 0.14 s.
        p.drawLine(QPointF(s * 0.14, c), QPointF(s * 0.86, c));
        triangle(p, s * 0.17, c, s * 0.2, false);
        triangle(p, s * 0.83, c, s * 0.2, true);
        break;
    case ViewerIcon::First:
        // The bar stands at 0.3 s, just before the arrow's tip at 0.39 s; Last is the mirror
        // image.
        p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.3, s * 0.7));
        triangle(p, s * 0.55, c, s * 0.4, false);
        break;
    case ViewerIcon::Previous:
        triangle(p, c, c, s * 0.45, false);
        break;
    case ViewerIcon::Next:
        triangle(p, c, c, s * 0.45, true);
        break;
    case ViewerIcon::Last:
        triangle(p, s * 0.45, c, s * 0.4, true);
        p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.7, s * 0.7));
        break;
    case ViewerIcon::Print:
        // From top to bottom: the sheet going in, the body, and the sheet coming out, which
        // overlaps the body's lower edge.
        p.drawRect(QRectF(s * 0.34, s * 0.2, s * 0.32, s * 0.18));
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.38, s * 0.6, s * 0.26), s * 0.05, s * 0.05);
        p.drawRect(QRectF(s * 0.34, s * 0.56, s * 0.32, s * 0.24));
        break;
    case ViewerIcon::Pdf: {
        page(p, QRectF(s * 0.26, s * 0.16, s * 0.48, s * 0.68));
        QFont f(QStringLiteral("DejaVu Sans"));
        // Never below 5 pixels: at 16 pixels a fifth would give only 3.
        f.setPixelSize(std::max(5, static_cast<int>(s * 0.2)));
        f.setBold(true);
        p.setFont(f);
        // The text box is wider than the page outline, so the letters may reach over its sides.
        p.drawText(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.3), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case ViewerIcon::PageSetup:
        page(p, QRectF(s * 0.3, s * 0.2, s * 0.4, s * 0.6));
        p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.62, s * 0.5));
        p.drawLine(QPointF(s * 0.38, s * 0.62), QPointF(s * 0.62, s * 0.62));
        break;
    case ViewerIcon::Close:
        p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
        break;
    }
}

} // namespace

QIcon viewerIcon(ViewerIcon icon)
{
    // The icon is captured by value, so the callback does not depend on this call's parameter.
    return look::tileIcon(tileColour(icon), [icon](QPainter& p, int size) { drawSymbol(p, icon, size); });
}

} // namespace zorvel::reports
