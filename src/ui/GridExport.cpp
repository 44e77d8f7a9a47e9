#include "GridExport.h"

#include "DateFormats.h"
#include "FormTools.h"
#include "Messages.h"
#include "TableModels.h"
#include "ZipWriter.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/ProgramHome.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace zorvel::gridexport {

namespace {

// Excel's limits: rows of a sheet (the title row included), characters of a
// cell and of a sheet name.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxCellText = 32767;
constexpr int kMaxSheetName = 31;
// Column widths are measured over the titles and this many rows.
constexpr int kWidthSampleRows = 2000;

struct Cell {
    enum class Type { Empty, Text, Number, DateTime };
    Type type = Type::Empty;
    QString text;     // what the list shows (a date-time's only where asked for)
    double number = 0;
    bool money = false;
    QDate day;        // a date-time's day and time of day, as stored
    QTime time;
    bool notHappened = false; // a date-time that is EmptyDate: a file leaves it blank
};

// A date-time cell of the day and time, EmptyDate marked.
void setDateTime(Cell& c, QDate day, QTime time)
{
    c.type = Cell::Type::DateTime;
    c.day = day;
    c.time = time;
    c.notHappened = time == QTime(0, 0) && day == QDate::fromString(QLatin1String(kEmptyDateText), Qt::ISODate);
}

// A cell from a model's roles, for write() on the window's thread.
Cell cellAt(const QAbstractItemModel& model, int row, int column)
{
    const QModelIndex i = model.index(row, column);
    Cell c;
    const QVariant shown = i.data(Qt::DisplayRole);
    c.text = shown.toString();
    QVariant v = i.data(kTypedValueRole);
    const QVariant kind = i.data(kColumnKindRole);
    if (!v.isValid() && !kind.isValid())
        v = shown; // a model of its own: the display value's own type decides
    if (!kind.isValid() || kind.toInt() != static_cast<int>(ColumnSpec::Kind::Text)) {
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            c.type = Cell::Type::Number;
            c.money = kind.isValid() && kind.toInt() == static_cast<int>(ColumnSpec::Kind::Money);
            // An amount goes out as the list shows it, to the cent, so that a
            // sum over the sheet gives the reports' totals.
            c.number = c.money ? money::fromCents(money::cents(v.toDouble())) : v.toDouble();
            return c;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const QDateTime t = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
            if (t.isValid()) {
                setDateTime(c, t.date(), t.time());
                return c;
            }
            break;
        }
        default:
            break;
        }
    }
    c.type = c.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
    return c;
}

// The same cell from the stored value and its column's kind, as the shared
// models' roles give it, on any thread. A stored date-time text is read by
// position, without a date-time parser or a time-zone look-up. The shown
// text of a number or a date-time is made only when withText is set.
Cell cellOf(const QVariant& v, ColumnSpec::Kind kind, bool withText)
{
    Cell c;
    if (v.isNull() || !v.isValid())
        return c;
    switch (kind) {
    case ColumnSpec::Kind::Text:
        c.text = v.toString().trimmed();
        c.type = c.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
        return c;
    case ColumnSpec::Kind::DateTime: {
        QDate day;
        QTime time;
        if (readDayAndTime(v, &day, &time)) {
            setDateTime(c, day, time);
            if (withText)
                c.text = DateFormats::instance().value(v);
            return c;
        }
        break;
    }
    case ColumnSpec::Kind::Money:
    case ColumnSpec::Kind::Price: // a number at its full precision, as stored
    case ColumnSpec::Kind::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok) {
            c.type = Cell::Type::Number;
            c.money = kind == ColumnSpec::Kind::Money;
            c.number = c.money ? money::fromCents(money::cents(d)) : d;
            if (withText)
                c.text = cellText(v, kind);
            return c;
        }
        break;
    }
    }
    c.text = cellText(v, kind);
    c.type = c.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
    return c;
}

// The rows a writer writes, a row of cells at a time.
class CellRows {
public:
    virtual ~CellRows() = default;
    virtual int rowCount() const = 0;
    // The next row; false after the last. With withText every cell carries
    // its shown text.
    virtual bool next(QList<Cell>& row, bool withText) = 0;
};

// A model read on the calling thread.
class ModelCells : public CellRows {
public:
    ModelCells(const QAbstractItemModel& model, const QList<int>& columns)
        : model_(model)
        , columns_(columns)
        , rows_(model.rowCount())
    {
    }
    int rowCount() const override { return rows_; }
    bool next(QList<Cell>& row, bool) override
    {
        if (at_ >= rows_)
            return false;
        row.clear();
        for (int c : columns_)
            row << cellAt(model_, at_, c);
        ++at_;
        return true;
    }

private:
    const QAbstractItemModel& model_;
    QList<int> columns_;
    int rows_;
    int at_ = 0;
};

// A source's stored values made into cells by their columns' kinds.
class SourceCells : public CellRows {
public:
    SourceCells(SourceRows& rows, const QList<ColumnSpec>& columns)
        : rows_(rows)
        , columns_(columns)
    {
    }
    int rowCount() const override { return rows_.rowCount(); }
    bool next(QList<Cell>& row, bool withText) override
    {
        if (!rows_.next(values_))
            return false;
        row.clear();
        for (int k = 0; k < columns_.size(); ++k)
            row << cellOf(k < values_.size() ? values_[k] : QVariant(), columns_[k].kind, withText);
        return true;
    }

private:
    SourceRows& rows_;
    const QList<ColumnSpec>& columns_;
    QVariantList values_;
};

// What a writer reports to the window and hears from it.
struct Progress {
    std::atomic<int> rows{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> closing{false}; // the rows are written, the file is being finished
    std::atomic<bool> finished{false}; // the worker is done
};

// Thrown inside a writer when the user cancelled.
struct Cancelled {};

void step(Progress* p, int rowsDone)
{
    if (!p)
        return;
    p->rows.store(rowsDone, std::memory_order_relaxed);
    if (p->cancel.load(std::memory_order_relaxed))
        throw Cancelled{};
}

// The listed numbers are model columns in output order; an empty list stands for every column in
// model order.
QList<int> columnsOf(const QAbstractItemModel& model, const Options& options)
{
    if (!options.columns.isEmpty())
        return options.columns;
    QList<int> all;
    for (int c = 0; c < model.columnCount(); ++c)
        all << c;
    return all;
}

QString titleOf(const QAbstractItemModel& model, int column)
{
    return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

// Estimates display width, counting wide East Asian characters as 2 and others as 1: "DM代码" gives
// 2 + 4 = 6. It walks UTF-16 units, so a character stored as a surrogate pair counts 1 for each
// half, 2 in all.
int textUnits(const QString& text)
{
    int units = 0;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3)
            || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60)
            || (u >= 0xffe0 && u <= 0xffe6);
        units += wide ? 2 : 1;
    }
    return units;
}

namespace {

QString sheetName(const QString& title)
{
    QString name = title;
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        name.remove(bad);
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    name = name.left(kMaxSheetName);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

QString openFailure(const QString& path, const QString& why)
{
    return QStringLiteral("无法写入文件 %1（%2）").arg(QDir::toNativeSeparators(path), why);
}

// --- XLSX ------------------------------------------------------------------

// The temporary name a file is built under, beside the target.
QString partOf(const QString& path)
{
    return path + QStringLiteral(".part");
}

// A sheet holds the title row and at most this many rows.
void checkSheetRows(int rows)
{
    if (rows + 1 > kMaxSheetRows)
        throw ExportError(QStringLiteral("工作表最多容纳 %1 行，本结果有 %2 行，请缩小查询范围或导出为其他格式")
                              .arg(kMaxSheetRows - 1)
                              .arg(rows));
}

// A spreadsheet's day numbers count a 29 February 1900 that never was, so a
// day before March 1900 would be shown a day early: such a day goes out as
// its text. (EmptyDate, 1900-01-01, is left blank before this is asked.)
bool sheetDay(QDate day)
{
    return day >= QDate(1900, 3, 1);
}

// A date-time's text as stored and shown by default: yyyy-MM-dd, and the
// time of day unless midnight.
QString dayText(const Cell& c)
{
    const QString day = c.day.toString(QStringLiteral("yyyy-MM-dd"));
    return c.time == QTime(0, 0) ? day : day + c.time.toString(QStringLiteral(" hh:mm:ss"));
}

// The first rows of a sheet, read before its columns are written, and the
// columns' widths in character units: the longest text of the title and of
// those rows.
struct Measured {
    QList<QList<Cell>> sample;
    QList<int> widths;
};

Measured measure(CellRows& cells, const QStringList& titles, Progress* progress)
{
    Measured m;
    QList<Cell> row;
    while (m.sample.size() < kWidthSampleRows && cells.next(row, true)) {
        m.sample << row;
        step(progress, 0);
    }
    for (const QString& t : titles)
        m.widths << textUnits(t);
    for (const QList<Cell>& r : std::as_const(m.sample))
        for (int k = 0; k < m.widths.size() && k < r.size(); ++k)
            if (!r[k].notHappened) // left blank
                m.widths[k] = std::max(m.widths[k], textUnits(r[k].text));
    for (int& w : m.widths)
        w = std::clamp(w + 2, 6, 60);
    return m;
}

// A sheet's rows in order: those measured for the widths (let go as they
// are written), then the rest as they come.
template <typename Put>
void eachRow(Measured& measured, CellRows& cells, Put&& put)
{
    for (const QList<Cell>& r : std::as_const(measured.sample))
        put(r);
    measured.sample.clear();
    QList<Cell> row;
    while (cells.next(row, false))
        put(row);
}

// The workbook's parts besides its sheet: the package's content types and
// relations, the document's properties, the workbook naming its one sheet,
// and the styles the cells refer to by number (kStyle…).
enum : int { kStyleTitle = 1, kStyleMoney = 2, kStyleStamp = 3, kStyleDay = 4 };

constexpr char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

constexpr char kPackageRelations[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

constexpr char kAppProperties[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>ZORVEL</Application></Properties>";

constexpr char kWorkbookRelations[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// Cell styles 0 (none) to 4; the title row bold on the list's title colour,
// amounts with two decimals (the built-in format 2), date-times and days.
constexpr char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE6EBF1\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "</fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color auto=\"1\"/></right>"
    "<top style=\"thin\"><color auto=\"1\"/></top><bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border>"
    "</borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
    "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
    "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

void append(QByteArray& out, std::string_view s)
{
    out.append(s.data(), qsizetype(s.size()));
}

void appendNumber(QByteArray& out, double v)
{
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr - digits);
}

void appendNumber(QByteArray& out, int v)
{
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr - digits);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Text as XML character data (or an attribute's value) in UTF-8: the markup
// characters escaped, what XML cannot carry dropped (control characters but
// tab and line breaks, lone surrogates), and an "_x" that a spreadsheet
// would read as the start of an escape ("_x0041_") escaped itself.
void appendXml(QByteArray& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            switch (u) {
            case u'&':
                append(out, "&amp;");
                break;
            case u'<':
                append(out, "&lt;");
                break;
            case u'>':
                append(out, "&gt;");
                break;
            case u'"':
                append(out, "&quot;");
                break;
            case u'_':
                if (i + 6 < n && (text[i + 1] == u'x' || text[i + 1] == u'X') && isHex(text[i + 2])
                    && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_')
                    append(out, "_x005F_");
                else
                    out.append('_');
                break;
            case u'\r': // a reference, which a reader does not turn into a line feed
                append(out, "&#13;");
                break;
            default:
                if (u >= 0x20 || u == u'\t' || u == u'\n')
                    out.append(char(u));
            }
        } else if (u < 0x800) {
            out.append(char(0xc0 | (u >> 6))).append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
                out.append(char(0xf0 | (c >> 18)))
                    .append(char(0x80 | ((c >> 12) & 0x3f)))
                    .append(char(0x80 | ((c >> 6) & 0x3f)))
                    .append(char(0x80 | (c & 0x3f)));
            }
        } else if (!QChar::isLowSurrogate(u) && u != 0xfffe && u != 0xffff) {
            out.append(char(0xe0 | (u >> 12))).append(char(0x80 | ((u >> 6) & 0x3f))).append(char(0x80 | (u & 0x3f)));
        }
    }
}

QByteArray xmlOf(QStringView text)
{
    QByteArray out;
    appendXml(out, text);
    return out;
}

// "A" … "Z", "AA" …: a column's letters.
QByteArray columnLetters(int column)
{
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters;
}

// The day number and fraction a spreadsheet stores a date-time as (days
// since 1899-12-30, for days from March 1900 on).
double sheetSerial(QDate day, QTime time)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    return double(day.toJulianDay() - epoch) + time.msecsSinceStartOfDay() / 86400000.0;
}

// A column width as the file stores it: the character units and the padding
// a spreadsheet adds for its default font (seven pixels a unit and five).
double storedWidth(int units)
{
    return std::floor((units * 7.0 + 5) / 7 * 256) / 256;
}

// The workbook's document properties: made now, by this program.
QByteArray coreProperties()
{
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>ZORVEL</dc:creator>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
        + now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now
        + "</dcterms:modified></cp:coreProperties>";
}

// One row of the sheet: each cell with its place, its style and its value;
// a text inline (no shared-string table to keep), an empty cell left out.
class SheetRows {
public:
    explicit SheetRows(int columns)
    {
        for (int k = 0; k < columns; ++k)
            letters_ << columnLetters(k);
    }

    void titles(QByteArray& out, const QStringList& titles)
    {
        startRow(out);
        for (int k = 0; k < titles.size() && k < letters_.size(); ++k)
            text(out, k, titles[k], kStyleTitle);
        append(out, "</row>");
    }

    void cells(QByteArray& out, const QList<Cell>& r)
    {
        startRow(out);
        for (int k = 0; k < r.size() && k < letters_.size(); ++k) {
            const Cell& c = r[k];
            switch (c.type) {
            case Cell::Type::Empty:
                break;
            case Cell::Type::Number:
                number(out, k, c.number, c.money ? kStyleMoney : 0);
                break;
            case Cell::Type::DateTime:
                if (c.notHappened)
                    break;
                if (!sheetDay(c.day))
                    text(out, k, dayText(c), 0);
                else
                    number(out, k, sheetSerial(c.day, c.time), c.time == QTime(0, 0) ? kStyleDay : kStyleStamp);
                break;
            case Cell::Type::Text:
                text(out, k, QStringView(c.text).left(kMaxCellText), 0);
                break;
            }
        }
        append(out, "</row>");
    }

private:
    void startRow(QByteArray& out)
    {
        ++row_;
        rowText_.clear();
        appendNumber(rowText_, row_);
        append(out, "<row r=\"");
        out += rowText_;
        append(out, "\">");
    }

    void open(QByteArray& out, int k, int style)
    {
        append(out, "<c r=\"");
        out += letters_[k];
        out += rowText_;
        out.append('"');
        if (style) {
            append(out, " s=\"");
            out.append(char('0' + style));
            out.append('"');
        }
    }

    void number(QByteArray& out, int k, double v, int style)
    {
        if (!std::isfinite(v)) { // no number a spreadsheet stores
            text(out, k, QString::number(v), 0);
            return;
        }
        open(out, k, style);
        append(out, "><v>");
        appendNumber(out, v);
        append(out, "</v></c>");
    }

    void text(QByteArray& out, int k, QStringView t, int style)
    {
        open(out, k, style);
        const bool blanksAtEnds = !t.isEmpty() && (t.front().isSpace() || t.back().isSpace());
        append(out, blanksAtEnds ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>");
        appendXml(out, t);
        append(out, "</t></is></c>");
    }

    QList<QByteArray> letters_;
    QByteArray rowText_;
    int row_ = 0;
};

// zlib's fastest level: the sheet's XML repeats itself so much that the
// file is only a fifth larger than at the default level, deflated in a
// fraction of the time.
constexpr int kZipLevel = 1;

void writeXlsx(CellRows& cells, const QStringList& titles, const QString& path, const Options& options,
               Progress* progress)
{
    checkSheetRows(cells.rowCount());

    // The workbook is built beside the target and moved over it when whole,
    // so a failure never leaves half a file under the chosen name.
    const QString part = partOf(path);
    struct PartGuard {
        QString file;
        bool keep = false;
        ~PartGuard()
        {
            if (!keep)
                QFile::remove(file);
        }
    } guard{part};
    QFile file(part);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw ExportError(openFailure(path, file.errorString()));

    int written = 0;
    try {
        ZipWriter zip(file, kZipLevel);
        zip.begin("[Content_Types].xml");
        zip.write(kContentTypes, qsizetype(sizeof kContentTypes - 1));
        zip.begin("_rels/.rels");
        zip.write(kPackageRelations, qsizetype(sizeof kPackageRelations - 1));
        zip.begin("docProps/app.xml");
        zip.write(kAppProperties, qsizetype(sizeof kAppProperties - 1));
        zip.begin("docProps/core.xml");
        zip.write(coreProperties());
        zip.begin("xl/workbook.xml");
        zip.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                  "<bookViews><workbookView/></bookViews><sheets><sheet name=\""
                  + xmlOf(sheetName(options.title)) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        zip.begin("xl/_rels/workbook.xml.rels");
        zip.write(kWorkbookRelations, qsizetype(sizeof kWorkbookRelations - 1));
        zip.begin("xl/styles.xml");
        zip.write(kStyles, qsizetype(sizeof kStyles - 1));

        // The sheet: its columns' widths (measured over the first rows,
        // which are kept and written first), the title row held in view, the
        // rows streamed into the archive as they come.
        Measured measured = measure(cells, titles, progress);
        zip.begin("xl/worksheets/sheet1.xml");
        QByteArray& out = zip.buffer();
        append(out, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                    "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                    "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>"
                    "<sheetFormatPr defaultRowHeight=\"15\"/>");
        if (!measured.widths.isEmpty()) {
            append(out, "<cols>");
            for (int k = 0; k < measured.widths.size(); ++k) {
                append(out, "<col min=\"");
                appendNumber(out, k + 1);
                append(out, "\" max=\"");
                appendNumber(out, k + 1);
                append(out, "\" width=\"");
                appendNumber(out, storedWidth(measured.widths[k]));
                append(out, "\" customWidth=\"1\"/>");
            }
            append(out, "</cols>");
        }
        append(out, "<sheetData>");
        SheetRows rows(static_cast<int>(titles.size()));
        rows.titles(out, titles);
        auto put = [&](const QList<Cell>& r) {
            rows.cells(out, r);
            zip.flushIfFull();
            ++written;
            if ((written & 255) == 0)
                step(progress, written);
        };
        eachRow(measured, cells, put);
        if (written + 1 > kMaxSheetRows)
            throw ExportError(QStringLiteral("XLSX 工作表最多容纳 %1 行，请缩小查询范围或导出为其他格式").arg(kMaxSheetRows - 1));
        append(out, "</sheetData></worksheet>");
        step(progress, written);
        if (progress)
            progress->closing = true;
        zip.finish();
    } catch (const ZipWriter::Error& e) {
        throw ExportError(openFailure(path, e.reason()));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ExportError(openFailure(path, file.errorString()));
    step(progress, written); // a 取消 while the file was finished still leaves nothing
    if (QFile::exists(path) && !QFile::remove(path))
        throw ExportError(openFailure(path, QStringLiteral("原文件无法替换")));
    if (!QFile::rename(part, path))
        throw ExportError(openFailure(path, QStringLiteral("无法改名")));
    guard.keep = true;
}

// --- text forms ----------------------------------------------------------------

void commit(QSaveFile& file, const QString& path)
{
    // QSaveFile replaces the target only at this call, and an earlier write error makes it fail.
    // This one check therefore covers the writes made in the loops before it.
    if (!file.commit())
        throw ExportError(openFailure(path, file.errorString()));
}

void openForWriting(QSaveFile& file, const QString& path)
{
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(openFailure(path, file.errorString()));
}

// A stream whose device failed (a full disk) fails the export.
void checkStream(const QTextStream& out, const QSaveFile& file, const QString& path)
{
    if (out.status() != QTextStream::Ok)
        throw ExportError(openFailure(path, file.errorString()));
}

// XML 1.0 text: the markup characters escaped, tabs and line breaks kept as
// references, the other control characters (which XML cannot carry)
// dropped.
QString xmlText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\t':
            out += QLatin1String("&#9;");
            break;
        case u'\n':
            out += QLatin1String("&#10;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if (ch.unicode() >= 0x20 && ch.unicode() != 0xfffe && ch.unicode() != 0xffff)
                out += ch;
        }
    }
    return out;
}

// The ".xls" form: an XML spreadsheet (the 2003 form), which Excel and
// LibreOffice Calc both open as a sheet. Every cell is typed, so codes and
// ID numbers stay text and amounts stay numbers, whatever they look like.
void writeXmlSheet(CellRows& cells, const QStringList& titles, const QString& path, const Options& options,
                   Progress* progress)
{
    checkSheetRows(cells.rowCount());
    QSaveFile file(path); // written under a temporary name, dropped unless committed
    openForWriting(file, path);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    Measured measured = measure(cells, titles, progress);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Styles>\n"
           "<Style ss:ID=\"h\"><Alignment ss:Horizontal=\"Center\"/><Borders>"
           "<Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
           "<Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
           "<Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
           "<Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/></Borders>"
           "<Font ss:Bold=\"1\"/><Interior ss:Color=\"#E6EBF1\" ss:Pattern=\"Solid\"/></Style>\n"
           "<Style ss:ID=\"s\"><NumberFormat ss:Format=\"@\"/></Style>\n"
           "<Style ss:ID=\"m\"><NumberFormat ss:Format=\"0.00\"/></Style>\n"
           "<Style ss:ID=\"d\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\"/></Style>\n"
           "<Style ss:ID=\"t\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/></Style>\n"
           "</Styles>\n<Worksheet ss:Name=\""
        << xmlText(sheetName(options.title)) << "\">\n<Table>\n";
    // A width in points: seven pixels a character unit and five more, as the
    // XLSX form's.
    for (const int w : std::as_const(measured.widths))
        out << "<Column ss:Width=\"" << QString::number((w * 7 + 5) * 0.75) << "\"/>\n";
    out << "<Row>";
    for (const QString& t : titles)
        out << "<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">" << xmlText(t) << "</Data></Cell>";
    out << "</Row>\n";
    auto text = [&](const QString& t) {
        out << "<Cell ss:StyleID=\"s\"><Data ss:Type=\"String\">" << xmlText(QStringView(t).left(kMaxCellText))
            << "</Data></Cell>";
    };
    int written = 0;
    auto put = [&](const QList<Cell>& r) {
        out << "<Row>";
        for (const Cell& c : r) {
            switch (c.type) {
            case Cell::Type::Empty:
                out << "<Cell/>";
                break;
            case Cell::Type::Number:
                out << (c.money ? "<Cell ss:StyleID=\"m\">" : "<Cell>") << "<Data ss:Type=\"Number\">"
                    << (c.money ? QString::number(c.number, 'f', 2) : QString::number(c.number, 'g', 15))
                    << "</Data></Cell>";
                break;
            case Cell::Type::DateTime:
                if (c.notHappened)
                    out << "<Cell/>";
                else if (!sheetDay(c.day))
                    text(dayText(c));
                else
                    out << (c.time == QTime(0, 0) ? "<Cell ss:StyleID=\"d\">" : "<Cell ss:StyleID=\"t\">")
                        << "<Data ss:Type=\"DateTime\">" << c.day.toString(QStringLiteral("yyyy-MM-dd"))
                        << c.time.toString(QStringLiteral("'T'hh:mm:ss'.000'")) << "</Data></Cell>";
                break;
            case Cell::Type::Text:
                text(c.text);
                break;
            }
        }
        out << "</Row>\n";
        if ((++written & 255) == 0) {
            checkStream(out, file, path);
            step(progress, written);
        }
    };
    eachRow(measured, cells, put);
    step(progress, written);
    out << "</Table>\n<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><FreezePanes/>"
           "<FrozenNoSplit/><SplitHorizontal>1</SplitHorizontal><TopRowBottomPane>1</TopRowBottomPane>"
           "<ActivePane>2</ActivePane></WorksheetOptions>\n</Worksheet>\n</Workbook>\n";
    out.flush();
    checkStream(out, file, path);
    if (progress)
        progress->closing = true;
    commit(file, path);
}

void writeHtml(CellRows& cells, const QStringList& titles, const QString& path, const Options& options,
               Progress* progress)
{
    QSaveFile file(path);
    openForWriting(file, path);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << options.title.toHtmlEscaped()
        << "</title>\n<style>\ntable { border-collapse: collapse; font-family: 'Noto Sans CJK SC', sans-serif; "
           "font-size: 10pt; }\nth, td { border: 1px solid #a0a8b4; padding: 2px 6px; white-space: nowrap; }\n"
           "th { background: #e6ebf1; }\ntd.n, td.m { text-align: right; }\n"
           // Excel reads a cell's number format from mso-number-format,
           // LibreOffice from the cell's sdnum (and its value from sdval).
           "td.s { mso-number-format: \"\\@\"; }\ntd.m { mso-number-format: \"0\\.00\"; }\n"
           "td.d { mso-number-format: \"yyyy\\-mm\\-dd\"; }\n"
           "td.t { mso-number-format: \"yyyy\\-mm\\-dd\\ hh\\:mm\\:ss\"; }\n</style>\n</head>\n<body>\n";
    if (!options.title.isEmpty())
        out << "<h3>" << options.title.toHtmlEscaped() << "</h3>\n";
    out << "<table>\n<thead>\n<tr>";
    for (const QString& t : titles)
        out << "<th>" << t.toHtmlEscaped() << "</th>";
    out << "</tr>\n</thead>\n<tbody>\n";
    QList<Cell> row;
    int written = 0;
    while (cells.next(row, true)) {
        out << "<tr>";
        for (const Cell& cell : std::as_const(row)) {
            switch (cell.type) {
            case Cell::Type::Empty:
                out << "<td></td>";
                continue;
            case Cell::Type::Number:
                if (cell.money)
                    out << "<td class=\"m\" sdval=\"" << QString::number(cell.number, 'f', 2)
                        << "\" sdnum=\"2052;0;0.00\">";
                else
                    out << "<td class=\"n\">";
                break;
            case Cell::Type::DateTime:
                if (cell.notHappened) {
                    out << "<td></td>";
                    continue;
                }
                out << (cell.time == QTime(0, 0) ? "<td class=\"d\">" : "<td class=\"t\">");
                break;
            case Cell::Type::Text:
                out << "<td class=\"s\" sdnum=\"2052;0;@\">";
                break;
            }
            out << cell.text.toHtmlEscaped() << "</td>";
        }
        out << "</tr>\n";
        if ((++written & 255) == 0) {
            checkStream(out, file, path);
            step(progress, written);
        }
    }
    step(progress, written);
    out << "</tbody>\n</table>\n</body>\n</html>\n";
    out.flush();
    checkStream(out, file, path);
    commit(file, path);
}

// A file in a folder that is missing fails before anything is written.
void checkFolder(const QString& path)
{
    // A relative path is resolved against the current directory before the folder is looked up.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw ExportError(openFailure(path, QStringLiteral("文件夹不存在")));
}

} // namespace

// The reason is kept twice: as UTF-8 for what() and as a QString for the notice shown to the user.
ExportError::ExportError(const QString& reason)
    : std::runtime_error(reason.toStdString())
    , reason_(reason)
{
}

QString extension(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Xls:
        return QStringLiteral("xls");
    case Format::Html:
        return QStringLiteral("html");
    }
    return {};
}

QString filterText(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("Excel 工作簿 (*.xlsx)");
    case Format::Xls:
        return QStringLiteral("Excel 2003 XML 表格 (*.xls)");
    case Format::Html:
        return QStringLiteral("网页 (*.html)");
    }
    return {};
}

// Case is ignored, so "a.XLSX" is left alone for Xlsx. Another ending is kept and added to:
// "a.xls" becomes "a.xls.xlsx".
QString withExtension(const QString& path, Format f)
{
    const QString ext = QLatin1Char('.') + extension(f);
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

namespace {

void writeCells(CellRows& cells, const QStringList& titles, const QString& path, Format f, const Options& options,
                Progress* progress)
{
    checkFolder(path);
    switch (f) {
    case Format::Xlsx:
        writeXlsx(cells, titles, path, options, progress);
        return;
    case Format::Xls:
        writeXmlSheet(cells, titles, path, options, progress);
        return;
    case Format::Html:
        writeHtml(cells, titles, path, options, progress);
        return;
    }
}

} // namespace

void write(const QAbstractItemModel& model, const QString& path, Format f, const Options& options)
{
    const QList<int> columns = columnsOf(model, options);
    QStringList titles;
    for (int c : columns)
        titles << titleOf(model, c);
    ModelCells cells(model, columns);
    writeCells(cells, titles, path, f, options, nullptr);
}

namespace {

// The stored values of a RowsModel, shared with it (the copy costs nothing
// and stays as it was when the window changes its rows), in the order of
// the rows of the model the view shows.
class StoredRows : public SourceRows {
public:
    StoredRows(QList<QVariantList> rows, QList<int> order, QList<int> fields)
        : rows_(std::move(rows))
        , order_(std::move(order))
        , fields_(std::move(fields))
    {
    }
    int rowCount() const override { return static_cast<int>(order_.size()); }
    bool next(QVariantList& values) override
    {
        if (at_ >= order_.size())
            return false;
        const QVariantList& r = rows_[order_[at_++]];
        values.clear();
        for (int f : fields_)
            values << (f >= 0 && f < r.size() ? r[f] : QVariant());
        return true;
    }

private:
    QList<QVariantList> rows_;
    QList<int> order_;
    QList<int> fields_;
    qsizetype at_ = 0;
};

// Cells read from a model of another kind on the window's thread, as they
// are written: the worker takes them as they are (the cells of such a model
// are typed one by one, not by column).
class CopiedCells : public SourceRows, public CellRows {
public:
    explicit CopiedCells(QList<QList<Cell>> rows)
        : rows_(std::move(rows))
    {
    }
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    bool next(QVariantList&) override { return false; }
    bool next(QList<Cell>& row, bool) override
    {
        if (at_ >= rows_.size())
            return false;
        row = std::move(rows_[at_++]);
        return true;
    }

private:
    QList<QList<Cell>> rows_;
    qsizetype at_ = 0;
};

} // namespace

Source sourceOf(const QAbstractItemModel& model, const QList<int>& wanted)
{
    const QList<int> columns = wanted.isEmpty() ? columnsOf(model, {}) : wanted;
    Source out;
    // Down through the proxies to the model that holds the rows.
    QList<const QAbstractProxyModel*> proxies;
    const QAbstractItemModel* base = &model;
    while (const auto* p = qobject_cast<const QAbstractProxyModel*>(base)) {
        proxies << p;
        base = p->sourceModel();
    }
    const int rows = model.rowCount();
    if (const auto* stored = dynamic_cast<const RowsModel*>(base)) {
        auto toBase = [&](QModelIndex i) {
            for (const QAbstractProxyModel* p : proxies)
                i = p->mapToSource(i);
            return i;
        };
        QList<int> order;
        order.reserve(rows);
        for (int r = 0; r < rows; ++r)
            order << toBase(model.index(r, 0)).row();
        QList<int> fields;
        for (int c : columns) {
            const int at = proxies.isEmpty() || rows == 0 ? c : toBase(model.index(0, c)).column();
            const ColumnSpec spec = stored->columns().value(at);
            out.columns << ColumnSpec{spec.field, titleOf(model, c), spec.kind};
            int field = -1;
            for (int f = 0; f < stored->fields().size() && !spec.field.isEmpty(); ++f)
                if (stored->fields()[f].compare(spec.field, Qt::CaseInsensitive) == 0) {
                    field = f;
                    break;
                }
            fields << field;
        }
        out.rows = std::make_unique<StoredRows>(stored->allRows(), std::move(order), std::move(fields));
        return out;
    }
    // Any other model: its cells as they are written.
    for (int c : columns)
        out.columns << ColumnSpec{{}, titleOf(model, c), ColumnSpec::Kind::Text};
    QList<QList<Cell>> copied;
    copied.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QList<Cell> row;
        row.reserve(columns.size());
        for (int c : columns)
            row << cellAt(model, r, c);
        copied << std::move(row);
    }
    out.rows = std::make_unique<CopiedCells>(std::move(copied));
    return out;
}

namespace {

// The pages of a list read through once on the worker. The connection is
// opened, and the pages made, at the first row: on the worker's thread.
class PagedRows : public SourceRows {
public:
    static constexpr int kBatchRows = 2000;

    PagedRows(ConnectionSettings settings, PagesMaker make, QStringList fields, int rows)
        : settings_(std::move(settings))
        , make_(std::move(make))
        , wanted_(std::move(fields))
        , rows_(rows)
    {
    }
    int rowCount() const override { return rows_; }
    bool next(QVariantList& values) override
    {
        if (at_ >= batch_.size()) {
            if (!readBatch())
                return false;
        }
        const QVariantList& r = batch_[at_++];
        values.clear();
        for (int f : fields_)
            values << (f >= 0 && f < r.size() ? r[f] : QVariant());
        return true;
    }

private:
    bool readBatch()
    {
        if (!connection_) {
            connection_ = std::make_unique<Connection>(
                QStringLiteral("zorvel-export-%1").arg(reinterpret_cast<quintptr>(this)));
            connection_->configure(settings_);
            pages_ = make_(*connection_);
        }
        if (pages_->done())
            return false;
        batch_ = pages_->next(kBatchRows);
        at_ = 0;
        if (fields_.isEmpty()) {
            const QStringList read = pages_->fields();
            for (const QString& w : std::as_const(wanted_)) {
                int at = -1;
                for (int f = 0; f < read.size() && !w.isEmpty(); ++f)
                    if (read[f].compare(w, Qt::CaseInsensitive) == 0) {
                        at = f;
                        break;
                    }
                fields_ << at;
            }
        }
        return !batch_.isEmpty();
    }

    ConnectionSettings settings_;
    PagesMaker make_;
    QStringList wanted_;
    int rows_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<RowPages> pages_;
    QList<int> fields_;
    QList<QVariantList> batch_;
    qsizetype at_ = 0;
};

} // namespace

Source pagedSource(const RowsModel& model, const QList<int>& wanted, const ConnectionSettings& settings,
                   PagesMaker pages, int rows)
{
    const QList<int> columns = wanted.isEmpty() ? columnsOf(model, {}) : wanted;
    Source out;
    QStringList fields;
    for (int c : columns) {
        const ColumnSpec spec = model.columns().value(c);
        out.columns << ColumnSpec{spec.field, titleOf(model, c), spec.kind};
        fields << spec.field;
    }
    out.rows = std::make_unique<PagedRows>(settings, std::move(pages), std::move(fields), rows);
    return out;
}

namespace {

// The progress of an export: the rows written of all, 取消 (its key shown),
// Esc and the title bar's close button asking first. It closes itself when
// the worker is done, also after a 取消 (the worker stops at its next row).
class ExportProgress : public QDialog {
public:
    ExportProgress(QWidget* parent, Progress& progress, int rows, const QString& what, const QString& question)
        : QDialog(parent)
        , progress_(progress)
        , rows_(rows)
        , question_(question)
    {
        setObjectName(QStringLiteral("ExportProgress"));
        setWindowTitle(QStringLiteral("导出"));
        setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint));
        setModal(true);
        label_ = new QLabel(what, this);
        label_->setWordWrap(true);
        count_ = new QLabel(this);
        bar_ = new QProgressBar(this);
        bar_->setAccessibleName(QStringLiteral("导出进度"));
        bar_->setRange(0, std::max(rows, 1));
        bar_->setValue(0);
        cancel_ = new QPushButton(QStringLiteral("取消"), this);
        cancel_->setAccessibleName(QStringLiteral("取消"));
        cancel_->setAutoDefault(false);
        form::bindCommandKey(cancel_);
        connect(cancel_, &QPushButton::clicked, this, &ExportProgress::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        layout->addWidget(count_);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        setMinimumWidth(420);
        showCount();
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] {
            showCount();
            if (progress_.finished.load())
                accept();
        });
        timer_.start();
    }

    void reject() override
    {
        if (progress_.finished.load() || progress_.cancel.load())
            return;
        if (!Messages::instance().confirm(this, question_, Messages::Default::Cancel))
            return;
        progress_.cancel = true;
        label_->setText(QStringLiteral("正在取消导出……"));
        cancel_->setEnabled(false);
    }

private:
    void showCount()
    {
        const int done = progress_.rows.load(std::memory_order_relaxed);
        bar_->setValue(std::min(done, std::max(rows_, 1)));
        if (progress_.cancel.load())
            return;
        count_->setText(progress_.closing.load()
                            ? QStringLiteral("已写出 %1 行，正在保存文件……").arg(done)
                            : QStringLiteral("已处理 %1 / %2 行").arg(done).arg(rows_));
    }

    Progress& progress_;
    int rows_;
    QString question_;
    QLabel* label_;
    QLabel* count_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer timer_;
};

} // namespace

namespace {

// The source's rows made into cells on a thread of its own, a few thousand
// rows ahead of the writer, so that reading and writing overlap. The source
// is read and deleted on that thread (a connection of its own lives there).
// The first textRows rows carry their shown texts.
class ReadAhead : public CellRows {
public:
    static constexpr int kChunkRows = 512;
    static constexpr std::size_t kChunks = 8;

    ReadAhead(std::shared_ptr<Source> source, int textRows)
        : rows_(source->rows->rowCount())
    {
        reader_.reset(QThread::create([this, source, textRows] {
            read(*source, textRows);
            source->rows.reset();
        }));
        reader_->start();
    }
    ~ReadAhead() override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        reader_->wait();
    }
    int rowCount() const override { return rows_; }
    bool next(QList<Cell>& row, bool) override
    {
        if (at_ >= current_.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !chunks_.empty() || done_; });
            if (chunks_.empty()) {
                if (error_)
                    std::rethrow_exception(error_);
                return false;
            }
            current_ = std::move(chunks_.front());
            chunks_.pop_front();
            at_ = 0;
            changed_.notify_all();
        }
        row = std::move(current_[at_++]);
        return true;
    }

private:
    void read(Source& source, int textRows)
    {
        try {
            std::unique_ptr<SourceCells> made;
            auto* cells = dynamic_cast<CellRows*>(source.rows.get());
            if (!cells) {
                made = std::make_unique<SourceCells>(*source.rows, source.columns);
                cells = made.get();
            }
            QList<QList<Cell>> chunk;
            QList<Cell> row;
            int n = 0;
            while (cells->next(row, n < textRows)) {
                ++n;
                chunk << std::exchange(row, {});
                if (chunk.size() == kChunkRows && !hand(std::exchange(chunk, {})))
                    break;
            }
            if (!chunk.isEmpty())
                hand(std::move(chunk));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // False when the writer has stopped.
    bool hand(QList<QList<Cell>>&& chunk)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return chunks_.size() < kChunks || stop_; });
        if (stop_)
            return false;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
        return true;
    }

    int rows_;
    std::unique_ptr<QThread> reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QList<QList<Cell>>> chunks_;
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    QList<QList<Cell>> current_;
    qsizetype at_ = 0;
};

} // namespace

QString cancelQuestion()
{
    return QStringLiteral("要取消导出吗？已写出的部分不会保留。");
}

namespace {

// Runs work over the source's cells on a worker thread behind the progress
// window; the first textRows rows carry their shown texts.
Outcome runInBackground(QWidget* parent, Source source, const QString& what, const QString& question, int textRows,
                        const std::function<void(CellRows&, Progress*)>& work)
{
    // The formats the worker shows date-times with are read, never changed,
    // while it runs (the progress window keeps the time-format window shut);
    // they are made here, on the window's thread.
    DateFormats::instance();
    auto progress = std::make_shared<Progress>();
    auto outcome = std::make_shared<Outcome>();
    const int rows = source.rows ? source.rows->rowCount() : 0;
    auto shared = std::make_shared<Source>(std::move(source));
    std::unique_ptr<QThread> worker(QThread::create([shared, progress, outcome, textRows, work] {
        try {
            if (!shared->rows)
                throw ExportError(QStringLiteral("没有可读的行"));
            ReadAhead cells(shared, textRows);
            work(cells, progress.get());
            outcome->kind = Outcome::Kind::Written;
        } catch (const Cancelled&) {
            outcome->kind = Outcome::Kind::Cancelled;
        } catch (const ExportError& e) {
            *outcome = {Outcome::Kind::Failed, e.reason()};
        } catch (const DbError& e) {
            *outcome = {Outcome::Kind::Failed, e.message()};
        } catch (const std::exception& e) {
            *outcome = {Outcome::Kind::Failed, QString::fromUtf8(e.what())};
        }
        progress->finished = true;
    }));
    ExportProgress window(parent, *progress, rows, what, question);
    worker->start();
    window.exec();
    worker->wait();
    return *outcome;
}

} // namespace

Outcome writeInBackground(QWidget* parent, Source source, const QString& path, Format f, const Options& options)
{
    QStringList titles;
    for (const ColumnSpec& c : source.columns)
        titles << c.title;
    return runInBackground(parent, std::move(source),
                           QStringLiteral("正在导出到 %1").arg(QDir::toNativeSeparators(path)), cancelQuestion(),
                           f == Format::Html ? std::numeric_limits<int>::max() : kWidthSampleRows,
                           [titles, path, f, options](CellRows& cells, Progress* progress) {
                               writeCells(cells, titles, path, f, options, progress);
                           });
}

Outcome textsInBackground(QWidget* parent, Source source, QList<QStringList>* texts)
{
    auto read = std::make_shared<QList<QStringList>>();
    read->reserve(source.rows ? source.rows->rowCount() : 0);
    const Outcome done = runInBackground(parent, std::move(source), QStringLiteral("正在读取要打印的行"),
                                         QStringLiteral("要取消打印吗？"),
                                         std::numeric_limits<int>::max(), [read](CellRows& cells, Progress* progress) {
                                             QList<Cell> row;
                                             while (cells.next(row, true)) {
                                                 QStringList line;
                                                 line.reserve(row.size());
                                                 for (const Cell& c : std::as_const(row))
                                                     line << c.text;
                                                 read->append(std::move(line));
                                                 if ((read->size() & 255) == 0)
                                                     step(progress, static_cast<int>(read->size()));
                                             }
                                         });
    if (done.kind == Outcome::Kind::Written)
        *texts = std::move(*read);
    return done;
}

// Walks the header in visual order, so columns the user has dragged are exported as they stand on
// screen. With column 2 of three moved to the front and column 1 hidden, the result is 2, 0.
QList<int> shownColumns(const QTableView* view)
{
    QList<int> out;
    const QHeaderView* h = view->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            out << logical;
    }
    return out;
}

QString exportFolder()
{
    QDir home(home::folder());
    // mkpath also succeeds when the folder is already there, so it can run each time the path is
    // asked for.
    home.mkpath(QStringLiteral("Export"));
    return home.filePath(QStringLiteral("Export"));
}

QString suggestedName()
{
    return QStringLiteral("导出文件-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("日期");
}

QString doneMessage(const QString& path)
{
    return QStringLiteral("已导出到：") + QDir::toNativeSeparators(path);
}

QString failureMessage(const QString& reason)
{
    return QStringLiteral("导出失败：") + reason;
}

// The two lists run in parallel: the position of the picked filter selects the ending and is
// handed back through chosen, which may be null. An empty result means the user cancelled, either
// in the dialog or at the overwrite question, and chosen is then left unchanged.
QString chooseFile(QWidget* parent, const QStringList& filters, const QStringList& extensions, int* chosen)
{
    QFileDialog dialog(parent, QStringLiteral("导出"), QDir(exportFolder()).filePath(suggestedName()));
    dialog.setObjectName(QStringLiteral("GridExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, whose overwrite question goes through Messages below,
    // after the extension has been settled.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf gives -1 for a filter that is not in the list, which the lower bound turns into the
    // first format.
    const int at = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    const QString ext = QLatin1Char('.') + extensions.value(at);
    QString path = dialog.selectedFiles().constFirst();
    // Has to come before the existence check: if the user types "a" and "a.xlsx" exists, the
    // question must be about "a.xlsx".
    if (!path.endsWith(ext, Qt::CaseInsensitive))
        path += ext;
    if (QFileInfo::exists(path)
        && !Messages::instance().confirm(parent, QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QFileInfo(path).fileName()),
                                         Messages::Default::Cancel))
        return {};
    if (chosen)
        *chosen = at;
    return path;
}

QString exportView(QWidget* parent, const QTableView* view, const QString& title, const QList<Format>& formats,
                   const SourceMaker& rows)
{
    if (!view->model() || formats.isEmpty())
        return {};
    QStringList filters, extensions;
    for (Format f : formats) {
        filters << filterText(f);
        extensions << extension(f);
    }
    int chosen = 0;
    const QString path = chooseFile(parent, filters, extensions, &chosen);
    if (path.isEmpty())
        return {};
    const QList<int> columns = shownColumns(view);
    Source source = rows ? rows(columns) : sourceOf(*view->model(), columns);
    const Outcome done = writeInBackground(parent, std::move(source), path, formats.value(chosen), {columns, title});
    switch (done.kind) {
    case Outcome::Kind::Written:
        Messages::instance().notice(parent, doneMessage(path));
        return path;
    case Outcome::Kind::Failed:
        Messages::instance().notice(parent, failureMessage(done.reason));
        return {};
    case Outcome::Kind::Cancelled:
        return {};
    }
    return {};
}

} // namespace zorvel::gridexport
