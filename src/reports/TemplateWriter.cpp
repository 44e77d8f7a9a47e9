/*
 * Writes a template as XML, reusing the raw text recorded at reading for what has not changed and
 * spelling the rest itself. writeTemplate produces two versions, one from the sources and one
 * without them, and reads them back through parseTemplate before returning either. Writer goes
 * through the template in file order and appends to one string; for an element it puts out the
 * text before it, its start tag, its content and its end tag. RawTag takes a recorded start tag
 * apart so that single attributes can be replaced while the blanks and the others stay.
 */
#include "TemplateWriter.h"

#include "TemplateAttributes.h"
#include "TemplateParser.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <limits>

namespace zorvel::reports {

namespace {

// XML readers turn a bare carriage return into a line feed, and line feeds and tabs in attribute
// values into spaces. Written as character references they come back unchanged; in element content
// line feeds and tabs survive and stay readable.
QString escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case '\t':
            out += attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString indent(int level)
{
    return QLatin1Char('\n') + QString(2 * level, QLatin1Char(' '));
}

// A start tag as written: "<name", its attributes each with the blanks
// before it, and what closes it (">" or "/>" with any blanks before).
struct RawTag {
    QString head;
    struct Attr {
        QString name;
        QString text;
    };
    std::vector<Attr> attrs;
    QString tail;

    // Self-closing, as the tag was written.
    bool empty() const { return tail.endsWith(QLatin1String("/>")); }

    // False when the text is no start tag this can take apart.
    bool read(const QString& tag)
    {
        auto isSpace = [&](qsizetype i) { return i < tag.size() && tag.at(i).isSpace(); };
        qsizetype i = 1;
        while (i < tag.size() && !tag.at(i).isSpace() && tag.at(i) != QLatin1Char('/') && tag.at(i) != QLatin1Char('>'))
            ++i;
        head = tag.left(i);
        for (;;) {
            // j looks ahead while i stays at the end of the last piece, so the blanks between them
            // go to the next attribute's text or to the tail.
            qsizetype j = i;
            while (isSpace(j))
                ++j;
            if (j >= tag.size())
                return false;
            if (tag.at(j) == QLatin1Char('/') || tag.at(j) == QLatin1Char('>')) {
                tail = tag.mid(i);
                return true;
            }
            const qsizetype nameStart = j;
            while (j < tag.size() && !tag.at(j).isSpace() && tag.at(j) != QLatin1Char('='))
                ++j;
            const QString name = tag.mid(nameStart, j - nameStart);
            while (isSpace(j))
                ++j;
            if (j >= tag.size() || tag.at(j) != QLatin1Char('='))
                return false;
            ++j;
            while (isSpace(j))
                ++j;
            if (j >= tag.size() || (tag.at(j) != QLatin1Char('"') && tag.at(j) != QLatin1Char('\'')))
                return false;
            // Looks for the same quote that opened the value; the other kind, or a closing
            // bracket, may stand inside it.
            const qsizetype close = tag.indexOf(tag.at(j), j + 1);
            if (close < 0)
                return false;
            attrs.push_back({name, tag.mid(i, close + 1 - i)});
            i = close + 1;
        }
    }
};

// Good for one write() call, since out_ keeps growing. With useSources false, source() gives null
// throughout and the result depends on the template's values alone.
class Writer {
public:
    explicit Writer(bool useSources)
        : use_(useSources)
    {
    }

    QString write(const ReportTemplate& t)
    {
        // Needed before the bands are written: text items spell their font against it.
        reportFont_ = t.font;
        const SourceText* s = source(t.source);
        out_ += s ? s->before : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        bool empty = false;
        out_ += startTag(QStringLiteral("report"), attributesOf(t), s, true, empty);

        // The page and the font where the file had them among the bands;
        // new ones first.
        struct Header {
            int position;
            std::function<void()> write;
        };
        std::vector<Header> headers;
        const bool wasRead = s != nullptr;
        // A page or font that the file did not have is added only if it differs from the default,
        // so a file that was read does not gain elements it can do without. A template without a
        // source gets both.
        if (source(t.pageSource) || !wasRead || !samePage(t.page, PageSetup()))
            headers.push_back({positionOf(t.pageSource), [&] { leaf(QStringLiteral("page"), attributesOf(t.page),
                                                                    t.pageSource, 1, true); }});
        if (source(t.fontSource) || !wasRead || !(t.font == FontSpec()))
            headers.push_back({positionOf(t.fontSource),
                               [&] { leaf(QStringLiteral("font"), attributesOf(t.font), t.fontSource, 1, false); }});
        // Stable, so that page stays before font when both are new and share position -1.
        std::stable_sort(headers.begin(), headers.end(),
                         [](const Header& a, const Header& b) { return a.position < b.position; });
        size_t next = 0;
        auto headersBefore = [&](int position) {
            while (next < headers.size() && headers[next].position < position)
                headers[next++].write();
        };
        // Writes the new ones, at -1, ahead of the bands, so that the reader knows the font before
        // it meets the text items that take it.
        headersBefore(0);
        for (const Band& b : t.bands) {
            // With page 0, a band 2, font 3 and a band 5, the page goes before the first band and
            // the font between the two. A band without a source has no position and simply follows
            // the one before it.
            if (const SourceText* bs = source(b.source))
                headersBefore(bs->position);
            band(b);
        }
        headersBefore(std::numeric_limits<int>::max());

        out_ += s && !empty ? s->content : QStringLiteral("\n");
        out_ += s && !empty ? s->endTag : QStringLiteral("</report>\n");
        return out_;
    }

private:
    // The source of an element when sources are used and its start tag reads.
    const SourceText* source(const SourceRef& r) const
    {
        // A start tag that cannot be taken apart counts as no source at all, which is why startTag
        // need not check the result when it reads the tag again.
        RawTag raw;
        return use_ && r && raw.read(r->startTag) ? r.get() : nullptr;
    }
    int positionOf(const SourceRef& r) const { return source(r) ? r->position : -1; }

    static bool samePage(const PageSetup& a, const PageSetup& b)
    {
        return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top
            && a.right == b.right && a.bottom == b.bottom;
    }

    // The start tag, open (">") when the element gets content; `empty` says
    // whether the source wrote the element empty ("/>").
    QString startTag(const QString& name, const AttributeList& now, const SourceText* s, bool hasContent,
                     bool& sourceEmpty, bool wholeTag = false)
    {
        RawTag raw;
        if (s) {
            raw.read(s->startTag);
            sourceEmpty = raw.empty();
            // Asked for by the page, whose attributes depend on one another: a named size sets
            // width and height, margin stands in for the sides. Changing one of them in place
            // could alter what the others mean.
            if (wholeTag) {
                // All or nothing: the tag as it stood when no value changed,
                // else a tag of its own that closes itself.
                if (s->values == valuesOf(now))
                    return s->startTag;
                // The new tag closes itself, so the caller must not add the old content and end
                // tag.
                sourceEmpty = true;
            } else {
                QString tag = raw.head;
                for (const RawTag::Attr& a : raw.attrs) {
                    const auto mine = std::find_if(now.begin(), now.end(),
                                                   [&](const Attribute& x) { return x.name == a.name; });
                    const auto read = std::find_if(s->values.begin(), s->values.end(),
                                                   [&](const auto& v) { return v.first == a.name; });
                    // Compares values, not spellings: w="8.50" was recorded as 8.5 and stays
                    // "8.50" until the width changes, say to 9, and is then written as w="9".
                    if (mine == now.end() || (read != s->values.end() && read->second == mine->value)) {
                        tag += a.text; // unchanged, or no attribute of this version: as written
                        continue;
                    }
                    // Keeps the blanks, and thus the line breaks, that stood before the name. A
                    // changed attribute stays in the tag even if its new value is the default.
                    const qsizetype blank = a.text.indexOf(a.name);
                    tag += a.text.left(blank) + a.name + QStringLiteral("=\"") + escaped(mine->value, true)
                        + QLatin1Char('"');
                }
                for (const Attribute& x : now) {
                    const bool written = std::any_of(raw.attrs.begin(), raw.attrs.end(),
                                                     [&](const RawTag::Attr& a) { return a.name == x.name; });
                    // Attributes the tag did not have are added only when the reader would
                    // otherwise take another value.
                    if (!written && !x.isDefault)
                        tag += QLatin1Char(' ') + x.name + QStringLiteral("=\"") + escaped(x.value, true)
                            + QLatin1Char('"');
                }
                if (!sourceEmpty || !hasContent)
                    return tag + raw.tail;
                // The source closed itself but there is content now: cut the two closing
                // characters and leave the tag open. The caller learns from sourceEmpty that it
                // has to write an end tag of its own.
                return tag + raw.tail.left(raw.tail.size() - 2) + QLatin1Char('>');
            }
        } else {
            sourceEmpty = false;
        }
        QString tag = QLatin1Char('<') + name;
        for (const Attribute& x : now)
            if (!x.isDefault || wholeTag)
                tag += QLatin1Char(' ') + x.name + QStringLiteral("=\"") + escaped(x.value, true) + QLatin1Char('"');
        return tag + (hasContent ? QStringLiteral(">") : QStringLiteral("/>"));
    }

    // An element without content: page, font, line, rect.
    void leaf(const QString& name, const AttributeList& now, const SourceRef& ref, int level, bool wholeTag)
    {
        const SourceText* s = source(ref);
        out_ += s ? s->before : indent(level);
        bool empty = false;
        out_ += startTag(name, now, s, false, empty, wholeTag);
        // An element written with a separate end tag gets back what stood inside it, even if its
        // attributes changed.
        if (s && !empty)
            out_ += s->content + s->endTag;
    }

    // An element whose content is text: text items and images.
    void withText(const QString& name, const AttributeList& now, const QString& content, const SourceRef& ref,
                  int level)
    {
        const SourceText* s = source(ref);
        out_ += s ? s->before : indent(level);
        const bool sameContent = s && s->contentValue == content;
        bool empty = false;
        out_ += startTag(name, now, s, !content.isEmpty() || !s, empty);
        // For a self-closing source both strings are empty, and the tag was left closed because
        // the content is empty too.
        if (sameContent) {
            out_ += s->content + s->endTag;
            return;
        }
        if (empty && content.isEmpty())
            return;
        out_ += escaped(content, false);
        // The plus signs bind tighter than the choice, so name and bracket belong to the newly
        // made end tag alone.
        out_ += s && !empty ? s->endTag : QStringLiteral("</") + name + QLatin1Char('>');
    }

    void band(const Band& b)
    {
        const SourceText* s = source(b.source);
        out_ += s ? s->before : indent(1);
        bool empty = false;
        out_ += startTag(QStringLiteral("band"), attributesOf(b), s, !b.items.empty(), empty);
        // In both cases the start tag has closed itself. A band that had its own end tag keeps it
        // even without items.
        if (b.items.empty() && (empty || !s))
            return;
        for (const Item& item : b.items)
            std::visit([&](const auto& i) { this->item(i); }, item);
        // The source's content here is what followed the last item, including elements the reader
        // ignored.
        if (s && !empty)
            out_ += s->content + s->endTag;
        else
            out_ += indent(1) + QStringLiteral("</band>");
    }

    void item(const TextItem& t)
    {
        withText(QStringLiteral("text"), attributesOf(t, reportFont_), contentOf(t), t.source, 2);
    }
    void item(const LineItem& l) { leaf(QStringLiteral("line"), attributesOf(l), l.source, 2, false); }
    void item(const RectItem& r) { leaf(QStringLiteral("rect"), attributesOf(r), r.source, 2, false); }
    void item(const ImageItem& img)
    {
        withText(QStringLiteral("image"), attributesOf(img), contentOf(img), img.source, 2);
    }

    bool use_;
    FontSpec reportFont_;
    QString out_;
};

QByteArray written(const ReportTemplate& t, bool useSources)
{
    return Writer(useSources).write(t).toUtf8();
}

// The bytes, when they load as the template whose fresh spelling is given.
bool loadsAs(const QByteArray& bytes, const QByteArray& fresh)
{
    try {
        return written(parseTemplate(bytes), false) == fresh;
    } catch (const TemplateError&) {
        return false;
    }
}

} // namespace

QByteArray writeTemplateAfresh(const ReportTemplate& t)
{
    return written(t, false);
}

// Prefers the version that keeps the file's own text, and falls back to the fresh one if that text
// no longer loads as this template. Throws TemplateError when neither does.
QByteArray writeTemplate(const ReportTemplate& t)
{
    const QByteArray fresh = written(t, false);
    const QByteArray kept = written(t, true);
    if (loadsAs(kept, fresh))
        return kept;
    if (loadsAs(fresh, fresh))
        return fresh;
    // Say what the engine makes of it.
    try {
        // loadsAs swallowed the reason, so the fresh version is parsed once more for its message.
        parseTemplate(fresh);
    } catch (const TemplateError& e) {
        throw TemplateError(QStringLiteral("报表无法保存：%1").arg(e.message()));
    }
    // Reached when the fresh version loads but spells differently afterwards, so saving it would
    // change the report.
    throw TemplateError(QStringLiteral("报表无法保存：保存后读回的内容与原来不同"));
}

} // namespace zorvel::reports
