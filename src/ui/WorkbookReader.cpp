/*
 * Turns an XLSX file into a Sheet. readFirstSheet loads the whole file and Zip indexes its central
 * directory; the shared strings are read before the sheet, because text cells refer to them by
 * index, and workbook.xml with its relationships tells which part holds the sheet. Each part is
 * unpacked whole and walked forwards with a QXmlStreamReader, whose position is the state passed
 * between a loop and its helpers. Content that cannot be read is thrown as a ReadError, so a
 * caller gets a complete Sheet or none.
 */
#include "WorkbookReader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>

namespace zorvel::workbook {

ReadError::ReadError(const QString& reason)
    : std::runtime_error(reason.toStdString())
    , reason_(reason)
{
}

Cell Sheet::cell(int row, int column) const
{
    // Rows differ in length, as each grows only to its last filled cell, so the column is checked
    // against its own row. The row test must come first, since rows[row] is indexed right after
    // it.
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return {};
    return rows[row][column];
}

QString columnLetters(int column)
{
    QString out;
    // Letters have no zero digit, hence the 1 taken off before each division. Column 27: n = 28
    // gives 27 % 26 = 1, "B", then n = 27 / 26 = 1 gives "A", so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

namespace {

// A workbook bigger than this is no sheet filled in by hand.
constexpr qint64 kMostBytes = 64LL * 1024 * 1024;
// Bounds the buffer that read() allocates from the size an entry declares, before anything is
// inflated.
constexpr quint32 kMostEntryBytes = 256U * 1024 * 1024;

// Little-endian, byte by byte, so neither alignment nor the host's byte order matters. There is no
// range check here: the caller must know that four bytes exist at the position.
quint32 u32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

ReadError notAWorkbook(const QString& why)
{
    return ReadError(QStringLiteral("不是可以读取的 Excel 工作簿（.xlsx）：%1").arg(why));
}

// The entries of a zip file, by name, read as they are needed.
class Zip {
public:
    explicit Zip(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
        // The end of the central directory: its signature within the last
        // 64 KiB (a comment may follow it).
        const qsizetype n = bytes_.size();
        qsizetype end = -1;
        // 22 bytes is the record without a comment, so the search starts at the last place it fits
        // and goes backwards. A file shorter than that never enters the loop and is refused below.
        for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
            if (u32(bytes_, at) == 0x06054b50) {
                end = at;
                break;
            }
        if (end < 0)
            throw notAWorkbook(QStringLiteral("文件不是 zip 格式"));
        const quint16 count = u16(bytes_, end + 10);
        qsizetype at = u32(bytes_, end + 16);
        for (int i = 0; i < count; ++i) {
            // The length test guards the signature read after it. It also catches a previous entry
            // whose extra field or comment ran past the end, as those lengths are only added to
            // the position.
            if (at + 46 > n || u32(bytes_, at) != 0x02014b50)
                throw notAWorkbook(QStringLiteral("zip 目录损坏"));
            Entry e;
            e.method = u16(bytes_, at + 10);
            e.packed = u32(bytes_, at + 20);
            e.size = u32(bytes_, at + 24);
            const quint16 nameLength = u16(bytes_, at + 28);
            const quint16 extra = u16(bytes_, at + 30);
            const quint16 comment = u16(bytes_, at + 32);
            e.header = u32(bytes_, at + 42);
            if (at + 46 + nameLength > n)
                throw notAWorkbook(QStringLiteral("zip 目录损坏"));
            entries_.insert(QString::fromUtf8(bytes_.constData() + at + 46, nameLength), e);
            at += 46 + nameLength + extra + comment;
        }
    }

    bool contains(const QString& name) const { return entries_.contains(name); }

    // Sizes come from the central directory, not from the local header, where a zip written as a
    // stream may hold zeros.
    QByteArray read(const QString& name) const
    {
        const auto it = entries_.constFind(name);
        if (it == entries_.cend())
            throw notAWorkbook(QStringLiteral("缺少 %1").arg(name));
        const Entry& e = *it;
        // ZIP64 puts 0xFFFFFFFF in a 32-bit size field when the real size is kept elsewhere; for
        // the unpacked size the limit already covers that value.
        if (e.size > kMostEntryBytes || e.packed == 0xFFFFFFFFU)
            throw notAWorkbook(QStringLiteral("%1 太大").arg(name));
        const qsizetype h = e.header;
        if (h + 30 > bytes_.size() || u32(bytes_, h) != 0x04034b50)
            throw notAWorkbook(QStringLiteral("zip 数据损坏"));
        // The name and extra lengths are taken from the local header itself, as its extra field
        // may differ in length from the directory's.
        const qsizetype data = h + 30 + u16(bytes_, h + 26) + u16(bytes_, h + 28);
        if (data + qsizetype(e.packed) > bytes_.size())
            throw notAWorkbook(QStringLiteral("zip 数据不完整"));
        if (e.method == 0)
            return bytes_.mid(data, e.packed);
        if (e.method != 8)
            throw notAWorkbook(QStringLiteral("%1 的压缩方式无法读取").arg(name));
        QByteArray out(qsizetype(e.size), Qt::Uninitialized);
        z_stream z;
        std::memset(&z, 0, sizeof z);
        // Negative window bits select raw deflate: zip entries carry no zlib header or checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw notAWorkbook(QStringLiteral("无法解压"));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.constData() + data));
        z.avail_in = e.packed;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = e.size;
        // One call is enough, since the whole input and room for the whole output are at hand. The
        // stream is released before the result is judged, so the throw below leaks nothing.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        // The buffer started uninitialized, so it is returned only if the stream ended and filled
        // it exactly.
        if (rc != Z_STREAM_END || produced != e.size)
            throw notAWorkbook(QStringLiteral("%1 解压失败").arg(name));
        return out;
    }

private:
    struct Entry {
        quint16 method = 0;
        quint32 packed = 0, size = 0, header = 0;
    };
    QByteArray bytes_;
    QHash<QString, Entry> entries_;
};

// To be called after a read loop: atEnd() is also true after a parse error, so the loop alone
// cannot tell a broken part from a finished one.
void failOn(const QXmlStreamReader& x, const QString& part)
{
    if (x.hasError())
        throw notAWorkbook(QStringLiteral("%1 不是正确的 XML（%2）").arg(part, x.errorString()));
}

// The text of the <t> elements inside the current element (a shared
// string's runs, an inline string), phonetic runs left out; the reader ends
// on the element's end.
QString textOf(QXmlStreamReader& x)
{
    QString out;
    // Copied, because name() is a view that changes as the reader moves on.
    const QString element = x.name().toString();
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("rPh"))
            ++phonetic;
        else if (x.isEndElement() && x.name() == QLatin1String("rPh"))
            --phonetic;
        else if (x.isStartElement() && x.name() == QLatin1String("t") && phonetic == 0)
            out += x.readElementText();
        else if (x.isEndElement() && x.name() == element)
            break;
    }
    return out;
}

// The part is optional; without it the list is empty and any cell that refers to a shared string
// is refused later. An item without text still adds an empty string, which keeps the later indexes
// right.
QStringList sharedStrings(const Zip& zip)
{
    QStringList out;
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.contains(part))
        return out;
    QXmlStreamReader x(zip.read(part));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << textOf(x);
    }
    failOn(x, part);
    return out;
}

// The first sheet's name and the part that holds it.
std::pair<QString, QString> firstSheet(const Zip& zip)
{
    const QString book = QStringLiteral("xl/workbook.xml");
    QXmlStreamReader x(zip.read(book));
    QString name, id;
    while (!x.atEnd() && id.isEmpty()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
            name = x.attributes().value(QLatin1String("name")).toString();
            // Compared by local name, so the relationship id is found whatever its namespace
            // prefix; "sheetId" is a different name and does not match.
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
        }
    }
    failOn(x, book);
    if (id.isEmpty())
        throw notAWorkbook(QStringLiteral("工作簿中没有工作表"));
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    QXmlStreamReader r(zip.read(rels));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")
            && r.attributes().value(QLatin1String("Id")) == id) {
            QString target = r.attributes().value(QLatin1String("Target")).toString();
            // A leading slash means from the package's root, otherwise the target is relative to
            // xl/. Both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
            // "xl/worksheets/sheet1.xml", the form of the zip's entry names.
            target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            return {name, target};
        }
    }
    failOn(r, rels);
    throw notAWorkbook(QStringLiteral("找不到工作表“%1”的内容").arg(name));
}

// "C12" → (11, 2); false for anything else.
bool cellPlace(const QString& ref, int* row, int* column)
{
    int c = 0, i = 0;
    // Base 26 with A as 1: "AA3" gives 1, then 1 * 26 + 1 = 27, so column 26 and row 2 once both
    // are made 0-based.
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || c < 1)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

} // namespace

Sheet readFirstSheet(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("无法打开 %1：%2").arg(path, f.errorString()));
    // Checked before readAll(), so that an oversized file is not loaded into memory.
    if (f.size() > kMostBytes)
        throw notAWorkbook(QStringLiteral("文件太大"));
    const Zip zip(f.readAll());
    const QStringList strings = sharedStrings(zip);
    const auto [name, part] = firstSheet(zip);
    Sheet sheet;
    sheet.name = name;
    QXmlStreamReader x(zip.read(part));
    // The place of the last cell seen. Row and cell references may be left out of the XML, and
    // then the place is counted on from here; -1 makes the first one 0.
    int row = -1, column = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
            row = ok && r >= 1 ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (x.name() != QLatin1String("c"))
            continue;
        // The next cell along, unless the cell names its own place; that reference then overrides
        // the row element's number too.
        int r = row, c = column + 1;
        const QString ref = x.attributes().value(QLatin1String("r")).toString();
        if (!ref.isEmpty() && !cellPlace(ref, &r, &c))
            throw notAWorkbook(QStringLiteral("单元格位置“%1”无法读取").arg(ref));
        // Excel's own limits, 1048576 rows and 16384 columns (XFD). They also bound the padding
        // loops below, and r < 0 catches a cell outside any row.
        if (r < 0 || r > 1048575 || c > 16383)
            throw notAWorkbook(QStringLiteral("单元格位置超出范围"));
        row = r;
        column = c;
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        Cell cell;
        QString value;
        bool hasValue = false;
        // Each branch leaves the reader on the child's own end tag, so the first end of a "c" seen
        // here is this cell's.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("c"))
                break;
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("v")) {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == QLatin1String("is")) {
                value = textOf(x);
                hasValue = true;
            } else {
                x.skipCurrentElement(); // a formula: its cached value follows
            }
        }
        // A cell with formatting only adds nothing to the sheet, but its place was already
        // counted.
        if (!hasValue)
            continue;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= strings.size())
                throw notAWorkbook(QStringLiteral("单元格 %1 引用了不存在的文字").arg(columnLetters(c) + QString::number(r + 1)));
            cell.type = Cell::Type::Text;
            cell.text = strings[i];
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("d")) {
            cell.type = Cell::Type::Text;
            cell.text = value;
        } else if (type == QLatin1String("b")) {
            cell.type = Cell::Type::Boolean;
            cell.text = value.trimmed();
        } else if (type == QLatin1String("e")) {
            cell.type = Cell::Type::Error;
            cell.text = value.trimmed();
        } else {
            bool ok = false;
            cell.number = value.trimmed().toDouble(&ok);
            if (!ok)
                throw notAWorkbook(QStringLiteral("单元格 %1 的数字“%2”无法读取")
                                       .arg(columnLetters(c) + QString::number(r + 1), value));
            cell.type = Cell::Type::Number;
            cell.text = value.trimmed();
        }
        while (sheet.rows.size() <= r)
            sheet.rows.append(QList<Cell>());
        // Taken after the rows have grown, as append() may move them. For D3 in an empty sheet, r
        // = 2 and c = 3 give three rows, the last with four cells.
        QList<Cell>& cells = sheet.rows[r];
        while (cells.size() <= c)
            cells.append(Cell());
        cells[c] = cell;
    }
    failOn(x, part);
    return sheet;
}

} // namespace zorvel::workbook
