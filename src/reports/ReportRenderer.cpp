#include "ReportRenderer.h"

#include "TextMetrics.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QSet>

namespace zorvel::reports {

namespace {

QRectF scaled(const QRectF& r, double k)
{
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Lines are at least half a dot wide, so thin ones stay visible at low resolution: 0.1 mm at 96
// dpi is 0.38 dots and becomes 0.5. The square cap lets borders drawn side by side close their
// corners.
QPen pen(const QColor& color, double widthMm, double k, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(color.isValid() ? color : QColor(Qt::black));
    p.setWidthF(std::max(widthMm * k, 0.5));
    p.setStyle(style);
    p.setCapStyle(Qt::SquareCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

void drawRect(QPainter& p, const PreparedRect& r, double k)
{
    const QRectF box = scaled(r.rect, k);
    // The fill goes first and without a pen, so that the border lies on top of it.
    if (r.fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(r.fill);
        if (r.radius > 0)
            p.drawRoundedRect(box, r.radius * k, r.radius * k);
        else
            p.drawRect(box);
    }
    if (r.borderWidth <= 0 || r.sides == NoBorder)
        return;
    p.setPen(pen(r.color, r.borderWidth, k));
    p.setBrush(Qt::NoBrush);
    if (r.sides == AllBorders) {
        if (r.radius > 0)
            p.drawRoundedRect(box, r.radius * k, r.radius * k);
        else
            p.drawRect(box);
        return;
    }
    // Single sides are straight lines; the radius counts only for the fill and for a full border.
    if (r.sides & LeftBorder)
        p.drawLine(box.topLeft(), box.bottomLeft());
    if (r.sides & TopBorder)
        p.drawLine(box.topLeft(), box.topRight());
    if (r.sides & RightBorder)
        p.drawLine(box.topRight(), box.bottomRight());
    if (r.sides & BottomBorder)
        p.drawLine(box.bottomLeft(), box.bottomRight());
}

void drawText(QPainter& p, const PreparedText& t, double k)
{
    const QRectF box = scaled(t.rect, k);
    const QRectF clip = scaled(t.clip, k);
    p.setFont(qtFont(t.font));
    p.setPen(t.color.isValid() ? t.color : QColor(Qt::black));
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    flags |= t.align == HAlign::Center ? Qt::AlignHCenter : (t.align == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft);
    // An empty clip means no clipping. Otherwise the text is drawn unclipped only if its box lies
    // inside the clip and its width fits the box, which spares saving and restoring the painter.
    const bool fits = clip.isEmpty()
        || (clip.contains(box) && p.fontMetrics().horizontalAdvance(t.text) <= box.width());
    if (fits) {
        p.drawText(box, flags, t.text);
        return;
    }
    p.save();
    // Intersecting keeps a clip the caller may have set on the painter.
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawText(box, flags, t.text);
    p.restore();
}

void drawImage(QPainter& p, const PreparedImage& img, double k)
{
    QRectF target = scaled(img.rect, k);
    if (img.keepAspect && !img.image.isNull()) {
        // The image is centred in its box: 400 x 200 pixels in a 30 x 30 box are drawn 30 x 15,
        // with 7.5 free above and below.
        QSizeF s = QSizeF(img.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.center() - QPointF(s.width() / 2, s.height() / 2), s);
    }
    p.drawImage(target, img.image);
}

// Each glyph of a face and the first code point of the BMP that the face maps
// to it. A face's map never changes, and working it out takes some 60,000
// look-ups: it is done once a face, not at every report.
QHash<quint32, char32_t> firstCodePoints(const QRawFont& raw)
{
    static const QString bmp = [] {
        QString s;
        // Surrogates are left out, so each QChar is a whole character and position i in the glyph
        // list matches position i in this string.
        for (char32_t c = 1; c < 0x10000; ++c)
            if (!QChar::isSurrogate(c))
                s += QChar(static_cast<char16_t>(c));
        return s;
    }();
    static QMutex mutex;
    static QHash<QString, QHash<quint32, char32_t>> faces;
    // The size is not part of the key, as it does not change which glyph a character gets. The
    // line breaks keep neighbouring fields from running together.
    const QString face = QStringLiteral("%1\n%2\n%3\n%4")
                             .arg(raw.familyName(), raw.styleName())
                             .arg(raw.weight())
                             .arg(static_cast<int>(raw.style()));
    // Held while a new face is worked out, so two threads do not do the same work or change the
    // table at once.
    const QMutexLocker lock(&mutex);
    const auto known = faces.constFind(face);
    if (known != faces.cend())
        return *known;
    const QList<quint32> glyphs = raw.glyphIndexesForString(bmp);
    QHash<quint32, char32_t> first;
    // Glyph 0 stands for a missing character and is skipped. Code points rise with i, so the first
    // one seen for a glyph is the lowest.
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] != 0 && !first.contains(glyphs[i]))
            first.insert(glyphs[i], bmp[i].unicode());
    faces.insert(face, first);
    return first;
}

// Qt's PDF writer names each glyph, in a font's ToUnicode map, by the first
// code point of the BMP that the font maps to the glyph. The CJK fonts draw a
// radical and its ideograph (⻔ U+2ED4, 门 U+95E8), a rare variant and a common
// ideograph (㬵 U+3B35, 胶 U+80F6), tab and space each with one glyph, so the
// PDF's text read "⻔诊". For each character the report draws whose glyph is
// named by another code point, this maps that code point to the character; a
// code point the report draws itself is left alone.
QHash<char32_t, char32_t> misnamedCharacters(const PreparedReport& report)
{
    QHash<QString, std::pair<QFont, QSet<char32_t>>> byFace;
    QSet<char32_t> drawn;
    for (const PreparedPage& page : report.pages)
        for (const Piece& piece : page.pieces)
            if (const auto* t = std::get_if<PreparedText>(&piece)) {
                // Sizes share an entry, as only family, bold and italic select the face here.
                auto& [font, chars] =
                    byFace[t->font.family + QString::number(t->font.bold) + QString::number(t->font.italic)];
                font = qtFont(t->font);
                for (const char32_t c : t->text.toUcs4()) {
                    chars.insert(c);
                    drawn.insert(c);
                }
            }
    QHash<char32_t, char32_t> names;
    for (const auto& [font, chars] : std::as_const(byFace)) {
        const QRawFont raw = QRawFont::fromFont(font);
        const QHash<quint32, char32_t> first = firstCodePoints(raw);
        for (const char32_t c : chars) {
            const QList<quint32> glyph = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
            // A character without a glyph, or with more than one, keeps its own code point and so
            // is never renamed.
            const char32_t name = glyph.size() == 1 ? first.value(glyph[0], c) : c;
            // If 门 is drawn and ⻔ is not, U+2ED4 is mapped to U+95E8. If both are drawn, the entry
            // is left out, as it would turn the real ⻔ into 门.
            if (name != c && !drawn.contains(name))
                names.insert(name, c);
        }
    }
    return names;
}

// A ToUnicode map of Qt's with its names corrected. Qt writes bfrange lines
// only, "<lo> <hi> <u>" for glyphs named u, u+1, … or "<lo> <hi> [<u> …]", in
// UTF-16BE hex; a map with a name to correct is written anew, one bfchar line
// for each glyph.
QByteArray renamedCMap(const QByteArray& cmap, const QHash<char32_t, char32_t>& names)
{
    // Steps back to the start of the line, so that the block's count in front of beginbfrange is
    // replaced too.
    const qsizetype begin = cmap.lastIndexOf('\n', cmap.indexOf(" beginbfrange")) + 1;
    // The last block's end, so the span covers all blocks. Without any block this is -1 and the
    // map is returned unchanged.
    const qsizetype end = cmap.lastIndexOf("endbfrange\n");
    if (begin <= 0 || end < begin)
        return cmap;
    QList<QByteArray> entries;
    bool renamed = false;
    for (const QByteArray& line : cmap.mid(begin, end - begin).split('\n')) {
        QList<QByteArray> hex;
        for (const QByteArray& token : QByteArray(line).replace('[', ' ').replace(']', ' ').split(' '))
            if (token.size() > 2 && token.startsWith('<') && token.endsWith('>'))
                hex << token.mid(1, token.size() - 2);
        // Block headers and endings between the ranges have fewer than three hex tokens and drop
        // out here.
        if (hex.size() < 3)
            continue;
        const uint lo = hex[0].toUInt(nullptr, 16);
        const uint hi = hex[1].toUInt(nullptr, 16);
        for (uint glyph = lo; glyph <= hi; ++glyph) {
            // Three tokens mean one start value for the range, more mean a list with a value for
            // each glyph.
            const QByteArray named = hex.value(hex.size() == 3 ? 2 : 2 + glyph - lo);
            QString units;
            for (qsizetype i = 0; i + 4 <= named.size(); i += 4)
                units += QChar(named.mid(i, 4).toUShort(nullptr, 16));
            // The last unit counts up through the range: in <0010> <0012> <0041>, glyph 0011 is
            // named 0042.
            if (hex.size() == 3 && !units.isEmpty())
                units.back() = QChar(static_cast<char16_t>(units.back().unicode() + glyph - lo));
            QByteArray utf16;
            // Surrogate pairs are joined for the look-up, as names holds whole code points, and
            // split again into units of four hex digits.
            for (char32_t c : units.toUcs4()) {
                renamed = renamed || names.contains(c);
                c = names.value(c, c);
                for (const QChar unit : QString::fromUcs4(&c, 1))
                    utf16 += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
            }
            entries << '<' + QByteArray::number(glyph, 16).rightJustified(4, '0') + "> <" + utf16 + ">\n";
        }
    }
    // Returning the same bytes tells the caller that this object needs no rewrite.
    if (!renamed)
        return cmap;
    QByteArray out = cmap.left(begin);
    for (qsizetype i = 0; i < entries.size(); i += 100) { // at most 100 lines to a block
        const QList<QByteArray> block = entries.mid(i, 100);
        out += QByteArray::number(block.size()) + " beginbfchar\n" + block.join() + "endbfchar\n";
    }
    return out + cmap.mid(end + qstrlen("endbfrange\n"));
}

// The PDF with its ToUnicode maps corrected. Qt writes each map as a plain
// stream, "n 0 obj\n<< /Length l >>\nstream\n", and one cross-reference table
// after the objects; the objects after a changed map move, so the table is
// written anew. A PDF not laid out so is returned as it was.
QByteArray renamedToUnicodeMaps(QByteArray pdf, const QHash<char32_t, char32_t>& names)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (names.isEmpty() || startxref < 0)
        return pdf;
    // Skips the nine letters of startxref and reads the table's offset behind it.
    qsizetype xref = pdf.mid(startxref + 9, 24).simplified().split(' ').value(0).toLongLong();
    if (!pdf.mid(xref, 7).startsWith("xref\n0 "))
        return pdf;
    const qsizetype table = pdf.indexOf('\n', xref + 5) + 1;
    const int count = pdf.mid(xref + 7, table - xref - 7).trimmed().toInt();
    // A cross-reference entry is exactly 20 bytes, so the table's end follows from the count. The
    // check below keeps the reads of the entries within the file.
    const qsizetype trailer = table + 20 * qsizetype(count);
    if (count <= 0 || trailer > startxref)
        return pdf;
    const QByteArray trailerText = pdf.mid(trailer, startxref - trailer);
    QList<qsizetype> offsets; // -1: a free entry
    // The index is the object number. In an entry, ten digits of offset, a space, five digits of
    // generation and a space put the n or f at byte 17.
    for (int i = 0; i < count; ++i)
        offsets << (pdf.at(table + 20 * i + 17) == 'n' ? pdf.mid(table + 20 * i, 10).toLongLong() : -1);
    // A set, as fonts may refer to the same map. It is filled before any bytes move, since the
    // search relies on positions in the file.
    QSet<int> maps;
    for (qsizetype at = pdf.indexOf("/ToUnicode "); at >= 0 && at < xref; at = pdf.indexOf("/ToUnicode ", at + 1))
        maps.insert(pdf.mid(at + 11, 12).split(' ').value(0).toInt());
    for (const int map : std::as_const(maps)) {
        if (map <= 0 || map >= count || offsets[map] < 0)
            continue;
        const qsizetype at = offsets[map];
        // The object reaches to the nearest higher offset, or to the table. Object numbers need
        // not follow file order, so all offsets are compared.
        qsizetype next = xref;
        for (const qsizetype o : std::as_const(offsets))
            if (o > at && o < next)
                next = o;
        const QByteArray object = pdf.mid(at, next - at);
        const qsizetype lengthAt = object.indexOf("<< /Length ") + 11;
        const qsizetype data = object.indexOf(">>\nstream\n") + 10;
        // A marker that was not found gives -1 plus its length, which lands below these limits.
        if (lengthAt < 11 || data < lengthAt)
            continue;
        const QByteArray length = object.mid(lengthAt, data - 10 - lengthAt).trimmed();
        // A stream with further keys, such as a filter, has no plain number here: the length reads
        // as 0, the map as empty, and the object stays as it is.
        const QByteArray cmap = object.mid(data, length.toLongLong());
        const QByteArray named = renamedCMap(cmap, names);
        if (named == cmap)
            continue;
        const QByteArray replaced = object.left(lengthAt) + QByteArray::number(named.size()) + " >>\nstream\n" + named
            + object.mid(data + cmap.size());
        pdf.replace(at, object.size(), replaced);
        // If the map grows by 40 bytes, each object behind it and the table move by 40; those
        // before it stay. This must be done before the next map, whose position is read from
        // offsets.
        for (qsizetype& o : offsets)
            if (o > at)
                o += replaced.size() - object.size();
        xref += replaced.size() - object.size();
    }
    pdf.truncate(xref);
    pdf += "xref\n0 " + QByteArray::number(count) + '\n';
    // Both forms are 20 bytes long, as the format demands. No object was added, so the count and
    // the old trailer still hold.
    for (const qsizetype o : std::as_const(offsets))
        pdf += o < 0 ? QByteArray("0000000000 65535 f \n")
                     : QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    return pdf + trailerText + "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

} // namespace

// Qt expects the size in portrait and the turn as orientation: 297 x 210 becomes 210 x 297 with
// Landscape. Margins are 0 because the pieces' positions already include them.
QPageLayout pageLayout(const PageSetup& page)
{
    const double w = page.width;
    // A roll has no height of its own to give the device.
    const double h = page.isRoll() ? 297 : page.height;
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// Pieces are painted in their stored order, later ones over earlier ones. The painter's state is
// restored for the caller.
void paintPage(QPainter& p, const PreparedPage& page, double dotsPerMm)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Piece& piece : page.pieces) {
        if (const auto* r = std::get_if<PreparedRect>(&piece))
            drawRect(p, *r, dotsPerMm);
        else if (const auto* t = std::get_if<PreparedText>(&piece))
            drawText(p, *t, dotsPerMm);
        else if (const auto* l = std::get_if<PreparedLine>(&piece)) {
            p.setPen(pen(l->color, l->width, dotsPerMm, l->style));
            p.drawLine(l->a * dotsPerMm, l->b * dotsPerMm);
        } else if (const auto* img = std::get_if<PreparedImage>(&piece))
            drawImage(p, *img, dotsPerMm);
    }
    p.restore();
}

void printPages(const PreparedReport& report, QPrinter& printer)
{
    // The paper is the printer's: the template's unless the print dialog
    // chose another. Pages print at their size, shrunk only to fit a
    // smaller paper.
    printer.setFullPage(true);
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    double scale = 1;
    if (report.page.width > paper.width() + 0.5)
        scale = paper.width() / report.page.width;
    if (!report.page.isRoll() && report.page.height > paper.height() + 0.5)
        scale = std::min(scale, paper.height() / report.page.height);
    QPainter p;
    if (!p.begin(&printer))
        throw OutputError(QStringLiteral("打印机无法使用"));
    const double k = printer.resolution() / 25.4 * scale;
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), report.pageCount()) : report.pageCount();
    // A printer that makes no copies of its own (a PDF file) gets every copy
    // as a whole set of the pages.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    bool first = true;
    for (int copy = 0; copy < copies; ++copy)
        for (int i = from; i <= to; ++i) {
            if (!first && !printer.newPage())
                throw OutputError(QStringLiteral("打印机无法换页"));
            first = false;
            paintPage(p, report.pages[static_cast<size_t>(i - 1)], k);
        }
    if (!p.end())
        throw OutputError(QStringLiteral("打印没有完成"));
    // Printed to a PDF file (the print dialog offers one): its text as well.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::ReadWrite))
            throw OutputError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(file).fileName()));
        const QByteArray pdf = renamedToUnicodeMaps(file.readAll(), misnamedCharacters(report));
        if (!file.seek(0) || file.write(pdf) != pdf.size() || !file.resize(pdf.size()))
            throw OutputError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(file).fileName()));
    }
}

void writePdf(const PreparedReport& report, const QString& path)
{
    const QString failed = QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).fileName());
    QFile file(path);
    // Opened before painting, so a path that cannot be written fails at once.
    if (!file.open(QIODevice::WriteOnly))
        throw OutputError(failed);
    // Built in memory, so the maps are corrected before anything reaches the file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends painter and writer before the buffer is read.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("ZORVEL"));
        writer.setTitle(report.name);
        writer.setResolution(1200);
        writer.setPageLayout(pageLayout(report.page));
        QPainter p;
        if (!p.begin(&writer))
            throw OutputError(failed);
        const double k = writer.resolution() / 25.4;
        for (int i = 0; i < report.pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(p, report.pages[static_cast<size_t>(i)], k);
        }
        if (!p.end())
            throw OutputError(failed);
    }
    const QByteArray pdf = renamedToUnicodeMaps(buffer.data(), misnamedCharacters(report));
    // The flush forces buffered bytes out, so a full disk is noticed here and not lost when the
    // file closes.
    if (file.write(pdf) != pdf.size() || !file.flush())
        throw OutputError(failed);
}

// Pages count from 0; a page outside the report gives a blank white image of the page size. At 96
// dpi a width of 210 mm becomes 794 pixels.
QImage pageImage(const PreparedReport& report, int page, double dpi)
{
    const double k = dpi / 25.4;
    const QSizeF size(report.page.width, report.page.height);
    QImage img(qRound(size.width() * k), qRound(size.height() * k), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    // Set before painting, as Qt turns font sizes given in points into pixels by the image's
    // resolution, which has to agree with k.
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    img.fill(Qt::white);
    if (page >= 0 && page < report.pageCount()) {
        QPainter p(&img);
        paintPage(p, report.pages[static_cast<size_t>(page)], k);
    }
    return img;
}

} // namespace zorvel::reports
