/*
 * Turns the parts of a report template into attribute lists for its file, each entry holding a
 * name, the value as text and whether it is the default. The attributesOf() overloads chain calls
 * on a Builder, whose typed methods format the value, compare it with a fallback and end in add().
 * A default value is only flagged, not dropped, so that choice is left to the caller. contentOf()
 * supplies an element's text, and valuesOf() reduces a list to name and value pairs.
 */
#include "TemplateAttributes.h"

#include <QLocale>

namespace zorvel::reports {

namespace {

QString flagText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Colours as #rrggbb (#aarrggbb when not opaque); "none" for no colour.
QString colorText(const QColor& c)
{
    if (!c.isValid())
        return QStringLiteral("none");
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The sides are bit flags: 5 is LeftBorder plus RightBorder and gives "left right"; 0 gives "none"
// and 15 gives "all".
QString bordersText(unsigned sides)
{
    if (sides == NoBorder)
        return QStringLiteral("none");
    if (sides == AllBorders)
        return QStringLiteral("all");
    QStringList parts;
    if (sides & LeftBorder)
        parts << QStringLiteral("left");
    if (sides & TopBorder)
        parts << QStringLiteral("top");
    if (sides & RightBorder)
        parts << QStringLiteral("right");
    if (sides & BottomBorder)
        parts << QStringLiteral("bottom");
    return parts.join(QLatin1Char(' '));
}

// Collects attributes in the order of the calls; each method returns the builder so that calls can
// be chained. The fallback only decides the isDefault flag, never the value recorded.
class Builder {
public:
    Builder& number(const char* name, double v, double fallback)
    {
        // An exact comparison: a value read from "0.2" equals the literal 0.2, but one that is off
        // by a rounding error counts as changed.
        return add(name, numberText(v), v == fallback);
    }
    Builder& flag(const char* name, bool v, bool fallback) { return add(name, flagText(v), v == fallback); }
    Builder& color(const char* name, const QColor& v, const QColor& fallback)
    {
        // Compares the texts because QColor's own comparison also looks at the colour model: a
        // black given as HSV would differ from Qt::black. Two invalid colours are both "none" and
        // so match.
        return add(name, colorText(v), colorText(v) == colorText(fallback));
    }
    Builder& text(const char* name, const QString& v, const QString& fallback)
    {
        return add(name, v, v == fallback);
    }
    Builder& condition(const Condition& c)
    {
        // A condition that always holds becomes an empty value flagged as default.
        return add("print-if", c.always() ? QString() : c.source(), c.always());
    }
    Builder& box(const Box& b)
    {
        return number("x", b.x, 0).number("y", b.y, 0).number("w", b.width, 0).number("h", b.height, 0);
    }
    Builder& add(const char* name, const QString& value, bool isDefault)
    {
        attrs.push_back({QString::fromLatin1(name), value, isDefault});
        return *this;
    }
    AttributeList attrs;
};

} // namespace

QString numberText(double d)
{
    if (d == 0)
        return QStringLiteral("0"); // no "-0"
    // The shortest digits that read back as the same double, without an exponent: 210 gives "210"
    // and 0.1 gives "0.1".
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

const QStringList& bandKindNames()
{
    // The order must follow BandKind, because attributesOf(Band) uses the enum value as index:
    // Detail is 4 and finds "detail". A kind added to the enum needs its name at the same place.
    static const QStringList kinds = {QStringLiteral("page-header"),  QStringLiteral("title"),
                                      QStringLiteral("column-header"), QStringLiteral("group-header"),
                                      QStringLiteral("detail"),        QStringLiteral("group-footer"),
                                      QStringLiteral("summary"),       QStringLiteral("page-footer")};
    return kinds;
}

// The font attributes are measured against the report's font, not a fixed one: the same text can
// be all defaults in one report and not in another.
AttributeList attributesOf(const TextItem& t, const FontSpec& reportFont)
{
    // Both arrays are indexed by the enum values, so they must keep the order of HAlign and
    // VAlign.
    static const char* const aligns[] = {"left", "center", "right"};
    static const char* const valigns[] = {"top", "middle", "bottom"};
    Builder b;
    // The default of wrap is the value of grow: a growing box that wraps is flagged as default,
    // while one that does not wrap is not.
    b.box(t.box)
        .text("family", t.font.family, reportFont.family)
        .number("size", t.font.size, reportFont.size)
        .flag("bold", t.font.bold, reportFont.bold)
        .flag("italic", t.font.italic, reportFont.italic)
        .flag("underline", t.font.underline, reportFont.underline)
        .color("color", t.color, Qt::black)
        .add("align", QString::fromLatin1(aligns[static_cast<int>(t.align)]), t.align == HAlign::Left)
        .add("valign", QString::fromLatin1(valigns[static_cast<int>(t.valign)]), t.valign == VAlign::Middle)
        .flag("wrap", t.wrap, t.grow)
        .flag("grow", t.grow, false)
        .number("padding", t.padding, 0.5)
        .add("border", bordersText(t.border), t.border == NoBorder)
        .number("border-width", t.borderWidth, 0.2)
        .color("border-color", t.borderColor, Qt::black)
        .color("fill", t.fill, QColor())
        .condition(t.printIf);
    return b.attrs;
}

AttributeList attributesOf(const LineItem& l)
{
    // Pen styles other than dash and dot are written as "solid".
    const QString style = l.style == Qt::DashLine ? QStringLiteral("dash")
        : l.style == Qt::DotLine                  ? QStringLiteral("dot")
                                                  : QStringLiteral("solid");
    Builder b;
    b.number("x1", l.x1, 0)
        .number("y1", l.y1, 0)
        .number("x2", l.x2, 0)
        .number("y2", l.y2, 0)
        .number("width", l.width, 0.2)
        .color("color", l.color, Qt::black)
        .add("style", style, style == QLatin1String("solid"))
        .condition(l.printIf);
    return b.attrs;
}

AttributeList attributesOf(const RectItem& r)
{
    Builder b;
    // "border" is a line width here, while for a text item it names the sides drawn.
    b.box(r.box)
        .number("border", r.borderWidth, 0.2)
        .color("color", r.color, Qt::black)
        .color("fill", r.fill, QColor())
        .number("radius", r.radius, 0)
        .condition(r.printIf);
    return b.attrs;
}

AttributeList attributesOf(const ImageItem& img)
{
    Builder b;
    b.box(img.box).flag("keep-aspect", img.keepAspect, true).condition(img.printIf);
    return b.attrs;
}

AttributeList attributesOf(const Band& band)
{
    Builder b;
    // The kind is never flagged as default, not even for a Detail band, which is what a new Band
    // starts as.
    b.add("kind", bandKindNames().at(static_cast<int>(band.kind)), false)
        .number("height", band.height, 0)
        .condition(band.printIf)
        .text("field", band.groupField, QString());
    return b.attrs;
}

AttributeList attributesOf(const PageSetup& p)
{
    Builder b;
    const bool landscape = p.landscape();
    // Sorting the sides lets one test find a paper size in both orientations: 297 by 210 is still
    // "A4", and the orientation attribute below says that it lies on its side.
    const double shortSide = std::min(p.width, p.height);
    const double longSide = std::max(p.width, p.height);
    // Only a roll exactly 80 wide has a name; one of 58 becomes "custom" with width 58 and height
    // 0.
    if (p.isRoll() && p.width == 80)
        b.add("size", QStringLiteral("roll80"), false);
    else if (!p.isRoll() && shortSide == 210 && longSide == 297)
        b.add("size", QStringLiteral("A4"), false);
    else if (!p.isRoll() && shortSide == 148 && longSide == 210)
        b.add("size", QStringLiteral("A5"), false);
    else
        b.add("size", QStringLiteral("custom"), false)
            .number("width", p.width, -1)
            .number("height", p.height, -1);
    if (landscape)
        b.add("orientation", QStringLiteral("landscape"), false);
    // The fallback of -1 stands for no default: a margin of 0 or 10 is flagged as non-default
    // alike.
    b.number("left", p.left, -1).number("top", p.top, -1).number("right", p.right, -1).number("bottom", p.bottom, -1);
    return b.attrs;
}

AttributeList attributesOf(const FontSpec& f)
{
    // A default-constructed FontSpec supplies the fallbacks, so changing its initial values also
    // changes what is flagged here.
    const FontSpec d;
    Builder b;
    b.text("family", f.family, d.family)
        .number("size", f.size, d.size)
        .flag("bold", f.bold, d.bold)
        .flag("italic", f.italic, d.italic)
        .flag("underline", f.underline, d.underline);
    return b.attrs;
}

AttributeList attributesOf(const ReportTemplate& t)
{
    Builder b;
    b.add("version", QString::number(ReportTemplate::kFormatVersion), false).text("name", t.name, QString());
    return b.attrs;
}

QString contentOf(const TextItem& t)
{
    return t.content.source();
}

QString contentOf(const ImageItem& img)
{
    // Encodes the picture file's bytes as held, not the decoded image, so a picture that could not
    // be decoded still keeps its data.
    return QString::fromLatin1(img.data.toBase64());
}

// Drops the default flag and keeps the order, giving the same type as SourceText::values.
std::vector<std::pair<QString, QString>> valuesOf(const AttributeList& attrs)
{
    std::vector<std::pair<QString, QString>> out;
    out.reserve(attrs.size());
    for (const Attribute& a : attrs)
        out.emplace_back(a.name, a.value);
    return out;
}

} // namespace zorvel::reports
