/*
 * Draws one emblem, a cross with a shadow on a round disc, through two back ends. The geometry and
 * colours are worked out once from a rectangle and a base colour; the painter routine and the SVG
 * writer both read that description, so a change of shape or shade belongs there and not in either
 * of them. The icon is the painted form repeated at several pixel sizes.
 */
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QXmlStreamWriter>
#include <algorithm>

namespace zorvel::art {

namespace {

// The emblem's shapes and colours in a square, for the painter and for SVG.
struct Emblem {
    QRectF square;
    QColor discInner, discOuter; // the disc's radial gradient, centre to rim
    QPainterPath cross;          // the two arms as one outline
    QPointF shadowOffset;
    QColor shadow;
    QColor crossFrom, crossTo;   // the cross's gradient, top left to bottom right
};

// All measures are shares of the shorter side, so the emblem scales as a whole. In a rect of 200 x
// 100 the square is 100 wide and starts 50 from the left; the arms are 20 thick and 62 long with
// corners of radius 5, and the shadow lies 1.5 right and 2 down.
Emblem emblem(const QRectF& rect, const QColor& color)
{
    Emblem e;
    const qreal side = std::min(rect.width(), rect.height());
    e.square = QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    e.discInner = color.lighter(170);
    e.discInner.setAlpha(200);
    e.discOuter = color.lighter(130);
    e.discOuter.setAlpha(60);

    const qreal arm = side * 0.2;
    const qreal len = side * 0.62;
    const QPointF c = e.square.center();
    QPainterPath cross;
    cross.addRoundedRect(QRectF(c.x() - arm / 2, c.y() - len / 2, arm, len), arm / 4, arm / 4);
    cross.addRoundedRect(QRectF(c.x() - len / 2, c.y() - arm / 2, len, arm), arm / 4, arm / 4);
    // The arms overlap in the middle. The default odd-even rule would leave a hole there; with the
    // winding rule simplified() merges both into one solid outline.
    cross.setFillRule(Qt::WindingFill);
    e.cross = cross.simplified();
    e.shadowOffset = QPointF(side * 0.015, side * 0.02);
    e.shadow = QColor(0, 0, 0, 40);
    e.crossFrom = color.lighter(115);
    e.crossTo = color.darker(115);
    return e;
}

QString number(qreal v)
{
    return QString::number(v, 'f', 3);
}

// Translates the painter path element by element into SVG path commands. The single closing Z ends
// the last subpath, which suits a cross merged into one outline.
QString pathData(const QPainterPath& path)
{
    QStringList d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element el = path.elementAt(i);
        switch (el.type) {
        case QPainterPath::MoveToElement:
            d << QStringLiteral("M%1 %2").arg(number(el.x), number(el.y));
            break;
        case QPainterPath::LineToElement:
            d << QStringLiteral("L%1 %2").arg(number(el.x), number(el.y));
            break;
        case QPainterPath::CurveToElement: {
            // A cubic curve: this control point, then two CurveToData elements.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            d << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(el.x), number(el.y), number(c2.x), number(c2.y), number(to.x), number(to.y));
            // With the loop's own step this passes all three elements of the curve, so its data
            // elements are not met again.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return d.join(QLatin1Char(' ')) + QStringLiteral(" Z");
}

// The colour is written as #rrggbb, which drops the alpha, so the opacity goes into an attribute
// of its own: alpha 200 gives 200 / 255 = 0.784.
void stop(QXmlStreamWriter& w, const QString& offset, const QColor& c)
{
    w.writeEmptyElement(QStringLiteral("stop"));
    w.writeAttribute(QStringLiteral("offset"), offset);
    w.writeAttribute(QStringLiteral("stop-color"), c.name(QColor::HexRgb));
    w.writeAttribute(QStringLiteral("stop-opacity"), number(c.alphaF()));
}

} // namespace

void drawEmblem(QPainter& p, const QRectF& rect, const QColor& color)
{
    const Emblem e = emblem(rect, color);
    const qreal side = e.square.width();
    // Saved and restored so that the caller's pen, brush, render hints and transform survive the
    // drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QRadialGradient disc(e.square.center(), side / 2);
    disc.setColorAt(0, e.discInner);
    disc.setColorAt(1, e.discOuter);
    p.setBrush(disc);
    p.drawEllipse(e.square);

    // The shadow is painted before the cross, which then covers all but its edge. The shift is
    // undone first, or the cross and its gradient would move along with the shadow.
    p.translate(e.shadowOffset);
    p.fillPath(e.cross, e.shadow);
    p.translate(-e.shadowOffset);
    QLinearGradient fill(e.square.topLeft(), e.square.bottomRight());
    fill.setColorAt(0, e.crossFrom);
    fill.setColorAt(1, e.crossTo);
    p.fillPath(e.cross, fill);
    p.restore();
}

QByteArray emblemSvg(int side, const QColor& color)
{
    const Emblem e = emblem(QRectF(0, 0, side, side), color);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("svg"));
    w.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    w.writeAttribute(QStringLiteral("width"), QString::number(side));
    w.writeAttribute(QStringLiteral("height"), QString::number(side));
    // One arg() call replaces both %1: a side of 64 gives "0 0 64 64".
    w.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %1").arg(side));

    w.writeStartElement(QStringLiteral("defs"));
    w.writeStartElement(QStringLiteral("radialGradient"));
    // The id is what the circle's fill refers to as url(#disc); the two must change together, as
    // must "cross" below.
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("disc"));
    w.writeAttribute(QStringLiteral("gradientUnits"), QStringLiteral("userSpaceOnUse"));
    w.writeAttribute(QStringLiteral("cx"), number(e.square.center().x()));
    w.writeAttribute(QStringLiteral("cy"), number(e.square.center().y()));
    w.writeAttribute(QStringLiteral("r"), number(side / 2.0));
    stop(w, QStringLiteral("0"), e.discInner);
    stop(w, QStringLiteral("1"), e.discOuter);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("linearGradient"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("cross"));
    // In user space the gradient runs across the whole square, as in drawEmblem(). By default its
    // coordinates would be taken relative to the cross's bounding box.
    w.writeAttribute(QStringLiteral("gradientUnits"), QStringLiteral("userSpaceOnUse"));
    w.writeAttribute(QStringLiteral("x1"), number(e.square.left()));
    w.writeAttribute(QStringLiteral("y1"), number(e.square.top()));
    w.writeAttribute(QStringLiteral("x2"), number(e.square.right()));
    w.writeAttribute(QStringLiteral("y2"), number(e.square.bottom()));
    stop(w, QStringLiteral("0"), e.crossFrom);
    stop(w, QStringLiteral("1"), e.crossTo);
    w.writeEndElement();
    w.writeEndElement(); // defs

    w.writeEmptyElement(QStringLiteral("circle"));
    w.writeAttribute(QStringLiteral("cx"), number(e.square.center().x()));
    w.writeAttribute(QStringLiteral("cy"), number(e.square.center().y()));
    w.writeAttribute(QStringLiteral("r"), number(side / 2.0));
    w.writeAttribute(QStringLiteral("fill"), QStringLiteral("url(#disc)"));
    // Used for two elements, first shifted as the shadow and then in place; SVG paints in document
    // order.
    const QString cross = pathData(e.cross);
    w.writeEmptyElement(QStringLiteral("path"));
    w.writeAttribute(QStringLiteral("d"), cross);
    w.writeAttribute(QStringLiteral("transform"),
                     QStringLiteral("translate(%1 %2)").arg(number(e.shadowOffset.x()), number(e.shadowOffset.y())));
    w.writeAttribute(QStringLiteral("fill"), e.shadow.name(QColor::HexRgb));
    w.writeAttribute(QStringLiteral("fill-opacity"), number(e.shadow.alphaF()));
    w.writeEmptyElement(QStringLiteral("path"));
    w.writeAttribute(QStringLiteral("d"), cross);
    w.writeAttribute(QStringLiteral("fill"), QStringLiteral("url(#cross)"));
    w.writeEndElement(); // svg
    w.writeEndDocument();
    return out;
}

// Each size is drawn afresh from the shapes rather than scaled from one picture. QPixmap needs the
// QGuiApplication to exist, so call this after it has been created.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined; without this the corners around the disc would
        // show them.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        drawEmblem(p, QRectF(0, 0, size, size), kProgramColour);
        // Painting must be finished before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace zorvel::art
