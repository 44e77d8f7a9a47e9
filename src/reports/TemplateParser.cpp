/*
 * Turns the bytes of a template into a ReportTemplate in one forward pass, converting and checking
 * attribute values on the way. Next to the values it records the raw characters of the elements it
 * keeps and of what stands before them, so that the writer can put unchanged parts back as they
 * were. This rests on one shared offset, lastEnd_, and on a fixed order: startSource at the start
 * tag, then the content, then finish at the end tag. When text and offsets do not fit together,
 * the sources are dropped as a whole and the values alone remain.
 */
#include "TemplateParser.h"

#include "TemplateAttributes.h"
#include "db/Base64.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>

namespace zorvel::reports {

namespace {

// The line number is where the reader stands at the time of the call, so a check made after the
// element's content was read reports a later line than one made at its start tag. Being noreturn
// lets flag() and condition() end in it without a return value.
[[noreturn]] void fail(const QXmlStreamReader& xml, const QString& what)
{
    throw TemplateError(QStringLiteral("报表文件第 %1 行：%2").arg(xml.lineNumber()).arg(what));
}

// Typed access to the attributes of the start tag the reader stands on. The list is copied on
// construction, so build it before reading on; the copy then stays usable while the reader moves
// through the content.
class Attributes {
public:
    explicit Attributes(const QXmlStreamReader& xml)
        : xml_(xml)
        , attrs_(xml.attributes())
    {
    }

    bool has(const char* name) const { return attrs_.hasAttribute(QLatin1String(name)); }
    // The fallback stands in for a missing attribute, not for an empty one: name="" gives an empty
    // string.
    QString text(const char* name, const QString& fallback = {}) const
    {
        return has(name) ? attrs_.value(QLatin1String(name)).toString() : fallback;
    }

    // A length or size: a finite number, not negative unless allowed.
    double number(const char* name, double fallback, bool allowNegative = false) const
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double d = text(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d) || (!allowNegative && d < 0) || std::fabs(d) > 10000)
            fail(xml_, QStringLiteral("%1=\"%2\" 不是有效的数值").arg(QLatin1String(name), text(name)));
        return d;
    }

    bool flag(const char* name, bool fallback) const
    {
        if (!has(name))
            return fallback;
        // Case and outer blanks do not matter, but an attribute that is present and empty matches
        // neither list and fails.
        const QString v = text(name).trimmed().toLower();
        if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"))
            return true;
        if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"))
            return false;
        fail(xml_, QStringLiteral("%1=\"%2\" 不是是/否值").arg(QLatin1String(name), text(name)));
    }

    QColor color(const char* name, const QColor& fallback) const
    {
        if (!has(name))
            return fallback;
        const QString v = text(name).trimmed();
        // An invalid QColor stands for "no colour". It differs from a missing attribute, which
        // gives the fallback.
        if (v.isEmpty() || v == QLatin1String("none"))
            return {};
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(xml_, QStringLiteral("%1=\"%2\" 不是有效的颜色").arg(QLatin1String(name), v));
        return c;
    }

    // One of the given words; the first is the default.
    int choice(const char* name, const QStringList& words) const
    {
        if (!has(name))
            return 0;
        // The file's word is lowered before the search, so the words passed in must be lower case:
        // "A5" is found as "a5", index 1. Callers turn the index into an enum or a case, so the
        // order of the words matters as well.
        const qsizetype i = words.indexOf(text(name).trimmed().toLower());
        if (i < 0)
            fail(xml_, QStringLiteral("%1=\"%2\" 应为 %3").arg(QLatin1String(name), text(name),
                                                              words.join(QLatin1Char('|'))));
        return static_cast<int>(i);
    }

    Condition condition() const
    {
        try {
            // A missing print-if is parsed as an empty string. The parser's own error knows
            // nothing of the file, so it is caught and thrown again with the line number.
            return Condition::parse(text("print-if"));
        } catch (const TemplateError& e) {
            fail(xml_, e.message());
        }
    }

    Box box() const
    {
        return {number("x", 0, true), number("y", 0, true), number("w", 0), number("h", 0)};
    }

private:
    const QXmlStreamReader& xml_;
    QXmlStreamAttributes attrs_;
};

// Gives a set of bit flags: "left, top" becomes LeftBorder | TopBorder, and doubled separators are
// skipped. "all" and "none" count only when they stand alone; "all left" fails in the loop.
unsigned borderSides(const QXmlStreamReader& xml, const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("none"))
        return NoBorder;
    if (t == QLatin1String("all"))
        return AllBorders;
    unsigned sides = NoBorder;
    for (const QString& part : t.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("left"))
            sides |= LeftBorder;
        else if (part == QLatin1String("top"))
            sides |= TopBorder;
        else if (part == QLatin1String("right"))
            sides |= RightBorder;
        else if (part == QLatin1String("bottom"))
            sides |= BottomBorder;
        else
            fail(xml, QStringLiteral("border=\"%1\" 无法识别").arg(text));
    }
    return sides;
}

// f comes in holding the defaults and keeps them for attributes that are absent. For the font
// element these are the values of t_.font so far; for a text item they are t_.font as it stands
// when the item is read, so a font element has to come before the bands that should take it.
FontSpec readFont(const Attributes& a, FontSpec f)
{
    f.family = a.text("family", f.family);
    f.size = a.number("size", f.size);
    f.bold = a.flag("bold", f.bold);
    f.italic = a.flag("italic", f.italic);
    f.underline = a.flag("underline", f.underline);
    return f;
}

// Sources are kept for the whole template or not at all: raw text from a file whose offsets went
// wrong halfway must not be mixed with freshly written parts.
void dropSources(ReportTemplate& t)
{
    t.source = t.pageSource = t.fontSource = nullptr;
    for (Band& b : t.bands) {
        b.source = nullptr;
        for (Item& item : b.items)
            std::visit([](auto& i) { i.source = nullptr; }, item);
    }
}

// Serves one read() call, which moves the template out. The read functions are entered with the
// reader on a start tag and leave it on the matching end tag, which the loops over child elements
// depend on.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : xml_(bytes)
    {
        // The file's text as the XML reader sees it, for the sources of its
        // elements; a file that is not UTF-8 is read without them.
        QStringDecoder decode(QStringDecoder::Utf8);
        text_ = decode(bytes);
        // Has to follow the assignment to text_: the decoder does its work when its result is
        // converted to a QString, and knows of errors only then.
        keep_ = !decode.hasError();
        // The decoder leaves the byte-order mark out of text_, so it is held apart until
        // startSource puts it in front of the first element.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bom_ = QString(QChar(0xFEFF));
    }

    ReportTemplate read()
    {
        if (!xml_.readNextStartElement())
            fail(xml_, xml_.hasError() ? xml_.errorString() : QStringLiteral("没有内容"));
        if (xml_.name() != QLatin1String("report"))
            fail(xml_, QStringLiteral("不是报表文件"));
        // The writer puts out UTF-8 and would repeat the file's own XML declaration from the
        // source. A declaration naming another encoding would then contradict the bytes, even if
        // these happen to decode as UTF-8.
        const QString encoding = xml_.documentEncoding().toString().toLower();
        keep_ = keep_ && (encoding.isEmpty() || encoding == QLatin1String("utf-8") || encoding == QLatin1String("utf8"));
        const auto source = startSource();
        const Attributes a(xml_);
        bool ok = false;
        // A missing version is an empty string, which toInt refuses, as it does "1.0".
        const int version = a.text("version").toInt(&ok);
        if (!ok || version < 1)
            fail(xml_, QStringLiteral("缺少版本号"));
        if (version > ReportTemplate::kFormatVersion)
            fail(xml_, QStringLiteral("报表文件版本 %1 高于本程序支持的版本").arg(version));
        t_.name = a.text("name");

        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("page"))
                readPage();
            else if (name == QLatin1String("font")) {
                const auto fontSource = startSource();
                t_.font = readFont(Attributes(xml_), t_.font);
                xml_.skipCurrentElement();
                t_.fontSource = finish(fontSource, attributesOf(t_.font));
            } else if (name == QLatin1String("band"))
                readBand();
            else
                ignore();
        }
        // The loop ends at the closing report tag and on malformed XML alike; the error state
        // tells the two apart. Errors that ended the loop inside a band are caught here too.
        if (xml_.hasError())
            fail(xml_, xml_.errorString());
        if (source)
            source->values = valuesOf(attributesOf(t_));
        t_.source = finish(source, {});
        // Nothing may follow the root element but comments and blanks.
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                fail(xml_, QStringLiteral("根元素之后还有内容"));
        }
        if (xml_.hasError())
            fail(xml_, xml_.errorString());
        // What follows the root element, such as a comment or the last line break, is added to its
        // end tag, so the writer gives it back with it. keep_ may have turned false after the
        // root's source was made, so both are tested.
        if (keep_ && source)
            source->endTag += text_.mid(lastEnd_);
        else
            dropSources(t_);
        return std::move(t_);
    }

private:
    // The start tag just read and what stands before it since the element
    // read last. Null when sources are not kept.
    std::shared_ptr<SourceText> startSource()
    {
        if (!keep_)
            return nullptr;
        const qsizetype end = xml_.characterOffset();
        // The offset stands just behind the tag. Searching back for the opening bracket finds the
        // tag's start, since well-formed XML allows no bare one inside an attribute value, while a
        // closing bracket may occur there.
        const qsizetype start = text_.lastIndexOf(QLatin1Char('<'), end - 1);
        auto s = std::make_shared<SourceText>();
        // Reaches from the end of the tag read before: line break, indentation, comments and
        // elements that were ignored. The writer thus repeats them without knowing them.
        s->before = text_.mid(lastEnd_, start - lastEnd_);
        s->startTag = text_.mid(start, end - start);
        if (start < lastEnd_ || !s->startTag.startsWith(QLatin1Char('<') + xml_.name().toString())) {
            keep_ = false; // the offsets do not match the text: no sources at all
            return nullptr;
        }
        if (lastEnd_ == 0)
            s->before.prepend(bom_);
        // Set to the end of the start tag, not of the element, so the first child's "before"
        // begins right behind its parent's tag.
        lastEnd_ = end;
        return s;
    }

    // After the end tag: the content and the end tag as written.
    SourceRef finish(const std::shared_ptr<SourceText>& s, const AttributeList& attrs)
    {
        if (!s || !keep_)
            return nullptr;
        const qsizetype end = xml_.characterOffset();
        // For a self-closing element the offset has not moved since the start tag, and content and
        // end tag stay empty. Otherwise content is what follows the last recorded child, or the
        // whole text when there is none.
        if (end > lastEnd_) {
            const qsizetype start = text_.lastIndexOf(QLatin1Char('<'), end - 1);
            s->content = text_.mid(lastEnd_, start - lastEnd_);
            s->endTag = text_.mid(start, end - start);
        }
        if (!attrs.empty())
            s->values = valuesOf(attrs);
        // Numbers are given when an element ends, so a band comes after its items: a page, then a
        // band with two texts, gives page 0, texts 1 and 2, band 3. Among siblings the numbers
        // rise in file order, which is what the writer compares.
        s->position = xml_.name() == QLatin1String("report") ? -1 : position_++;
        lastEnd_ = end;
        return s;
    }

    // lastEnd_ is left where it was, so the raw text of the skipped element falls into the source
    // of whatever is recorded next. The name and line lists grow together and match by index.
    void ignore()
    {
        t_.ignored << xml_.name().toString();
        t_.ignoredLines.push_back(xml_.lineNumber());
        xml_.skipCurrentElement();
    }

    void readPage()
    {
        const auto source = startSource();
        const Attributes a(xml_);
        PageSetup& p = t_.page;
        const int size = a.choice("size", {QStringLiteral("a4"), QStringLiteral("a5"), QStringLiteral("roll80"),
                                           QStringLiteral("custom")});
        double margin = 10;
        switch (size) {
        case 0:
            p.width = 210, p.height = 297;
            break;
        case 1:
            p.width = 148, p.height = 210;
            break;
        case 2:
            // Height 0 marks a roll. The narrower paper also gets a smaller default margin, 4
            // instead of 10.
            p.width = 80, p.height = 0, margin = 4;
            break;
        default:
            p.width = a.number("width", 0);
            p.height = a.number("height", 0);
            // A custom page without a width reads as 0 and fails here, while height 0 is let
            // through as a roll.
            if (p.width < 20)
                fail(xml_, QStringLiteral("纸张宽度太小"));
            if (p.height > 0 && p.height < 20)
                fail(xml_, QStringLiteral("纸张高度太小"));
        }
        // Turns the page only if it is upright: A5 goes from 148 x 210 to 210 x 148, a custom page
        // of 297 x 210 stays as it is.
        if (a.choice("orientation", {QStringLiteral("portrait"), QStringLiteral("landscape")}) == 1 && !p.isRoll()
            && p.width < p.height)
            std::swap(p.width, p.height);
        // From the general to the particular: the size gives the default, margin replaces it, and
        // a side of its own replaces margin. A4 with margin="15" left="20" gets 20 on the left and
        // 15 elsewhere.
        margin = a.number("margin", margin);
        p.left = a.number("left", margin);
        p.top = a.number("top", margin);
        p.right = a.number("right", margin);
        p.bottom = a.number("bottom", margin);
        if (p.bodyWidth() < 10 || (!p.isRoll() && p.height - p.top - p.bottom < 10))
            fail(xml_, QStringLiteral("页边距太大"));
        xml_.skipCurrentElement();
        t_.pageSource = finish(source, attributesOf(p));
    }

    void readBand()
    {
        const auto source = startSource();
        const Attributes a(xml_);
        const QStringList& kinds = bandKindNames();
        // Tested separately because choice() would take a missing kind for the first one in the
        // list.
        if (!a.has("kind"))
            fail(xml_, QStringLiteral("band 缺少 kind"));
        Band b;
        b.kind = static_cast<BandKind>(a.choice("kind", kinds));
        b.height = a.number("height", 0);
        b.printIf = a.condition();
        const bool group = b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter;
        if (group) {
            b.groupField = a.text("field").trimmed();
            if (b.groupField.isEmpty())
                fail(xml_, QStringLiteral("分组区缺少 field"));
        }
        // Bands other than group bands have an empty groupField, so a second one of the same kind
        // is a duplicate. Group headers for "DEPT" and "dept" clash; a header and a footer for the
        // same field do not, as their kinds differ.
        for (const Band& other : t_.bands)
            if (other.kind == b.kind && other.groupField.compare(b.groupField, Qt::CaseInsensitive) == 0)
                fail(xml_, QStringLiteral("%1 区重复").arg(kinds.at(static_cast<int>(b.kind))));

        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("text"))
                b.items.emplace_back(readText());
            else if (name == QLatin1String("line"))
                b.items.emplace_back(readLine());
            else if (name == QLatin1String("rect"))
                b.items.emplace_back(readRect());
            else if (name == QLatin1String("image")) {
                ImageItem img = readImage();
                // A null image means readImage has already noted it as ignored.
                if (!img.image.isNull())
                    b.items.emplace_back(std::move(img));
            } else
                ignore();
        }
        b.source = finish(source, attributesOf(b));
        t_.bands.push_back(std::move(b));
    }

    TextItem readText()
    {
        const auto source = startSource();
        const Attributes a(xml_);
        TextItem t;
        t.box = a.box();
        t.font = readFont(a, t_.font);
        t.color = a.color("color", Qt::black);
        if (!t.color.isValid())
            t.color = Qt::black;
        t.align = static_cast<HAlign>(
            a.choice("align", {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}));
        // Middle is listed first because the first word is the default, so the index is mapped by
        // hand; align above casts its index and needs HAlign to count in the order of its words.
        const int v = a.choice("valign", {QStringLiteral("middle"), QStringLiteral("top"), QStringLiteral("bottom")});
        t.valign = v == 0 ? VAlign::Middle : (v == 1 ? VAlign::Top : VAlign::Bottom);
        t.grow = a.flag("grow", false);
        // A growing text wraps unless wrap="0" says otherwise.
        t.wrap = a.flag("wrap", t.grow);
        t.padding = a.number("padding", t.padding);
        t.border = borderSides(xml_, a.text("border"));
        t.borderWidth = a.number("border-width", t.borderWidth);
        t.borderColor = a.color("border-color", Qt::black);
        t.fill = a.color("fill", QColor());
        t.printIf = a.condition();
        const QString content = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(xml_, xml_.errorString());
        t.content = TextTemplate::parse(content);
        // Kept in the writer's spelling, not as read, so that a later comparison shows a real
        // change and not a different way of writing the same text.
        if (source)
            source->contentValue = contentOf(t);
        t.source = finish(source, attributesOf(t, t_.font));
        return t;
    }

    LineItem readLine()
    {
        const auto source = startSource();
        const Attributes a(xml_);
        LineItem l;
        l.x1 = a.number("x1", 0, true);
        l.y1 = a.number("y1", 0, true);
        l.x2 = a.number("x2", 0, true);
        l.y2 = a.number("y2", 0, true);
        l.width = a.number("width", l.width);
        l.color = a.color("color", Qt::black);
        const int style = a.choice("style", {QStringLiteral("solid"), QStringLiteral("dash"), QStringLiteral("dot")});
        l.style = style == 0 ? Qt::SolidLine : (style == 1 ? Qt::DashLine : Qt::DotLine);
        l.printIf = a.condition();
        xml_.skipCurrentElement();
        l.source = finish(source, attributesOf(l));
        return l;
    }

    RectItem readRect()
    {
        const auto source = startSource();
        const Attributes a(xml_);
        RectItem r;
        r.box = a.box();
        r.borderWidth = a.number("border", r.borderWidth);
        r.color = a.color("color", Qt::black);
        r.fill = a.color("fill", QColor());
        r.radius = a.number("radius", 0);
        r.printIf = a.condition();
        xml_.skipCurrentElement();
        r.source = finish(source, attributesOf(r));
        return r;
    }

    ImageItem readImage()
    {
        // Both are taken before startSource and the content move on; they are needed if the
        // picture turns out not to decode.
        const qsizetype lastEnd = lastEnd_;
        const qint64 line = xml_.lineNumber();
        const auto source = startSource();
        const Attributes a(xml_);
        ImageItem img;
        img.box = a.box();
        img.keepAspect = a.flag("keep-aspect", true);
        img.printIf = a.condition();
        const QString data = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(xml_, xml_.errorString());
        img.data = base64::decode(data);
        img.image = QImage::fromData(img.data);
        if (img.image.isNull()) {
            t_.ignored << QStringLiteral("image");
            t_.ignoredLines.push_back(line);
            lastEnd_ = lastEnd; // left out: what it was written as stays with what follows
            return img;
        }
        if (source)
            source->contentValue = contentOf(img);
        img.source = finish(source, attributesOf(img));
        return img;
    }

    QXmlStreamReader xml_;
    ReportTemplate t_;
    QString text_;        // the file decoded, for the sources
    QString bom_;         // the byte-order mark the file starts with, if any
    bool keep_ = false;   // sources are recorded
    // Offset in text_ up to which the characters already belong to a recorded source.
    qsizetype lastEnd_ = 0;
    int position_ = 0;
};

} // namespace

ReportTemplate parseTemplate(const QByteArray& bytes)
{
    // Blank input gets a message of its own instead of the XML reader's error.
    if (bytes.trimmed().isEmpty())
        throw TemplateError(QStringLiteral("报表文件为空"));
    return Reader(bytes).read();
}

} // namespace zorvel::reports
