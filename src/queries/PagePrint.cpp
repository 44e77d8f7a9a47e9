/*
 * Builds report templates as XML in memory, for a picture or a grid of texts, and shows them with
 * a dataset through the report engine. The longest path is previewList(): it waits for the list's
 * count, has the rows read as texts on a worker, lays them out with gridPrint() and ends in
 * preview(), which loads, binds, prepares and shows. Template and dataset must agree: gridPrint()
 * uses the field names C0, C1 … and GRIDLINE in both. Places are in millimetres; text widths are
 * measured in ems, multiples of the type size, until the size is chosen.
 */
#include "PagePrint.h"

#include "PagedRows.h"
#include "ui/GridExport.h"

#include "reports/ClinicName.h"
#include "reports/PrintSequence.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "reports/TextMetrics.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QApplication>
#include <QBuffer>
#include <QAbstractItemModel>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace zorvel::pageprint {

namespace {

// Landscape A4 with 10 mm margins: the body is 277 × 190 mm.
constexpr double kBodyWidth = 277;
// With the header band of 22 mm and the footer of 6 mm this makes 186 mm, which leaves 4 mm of the
// body's height unused.
constexpr double kPictureHeight = 158;
constexpr double kPixelsPerMm = 8; // about 200 dots per inch

// The decimal sign is a point whatever the system's locale, as the template needs: 8.5 gives "8.5"
// and 22 gives "22.0".
QString mm(double v)
{
    return QString::number(v, 'f', 1);
}

// Writes one text element of a band. The attributes must come before the content, because the
// stream writer closes the start tag at the first characters. The content may hold references in
// square brackets, which are filled in when the report is prepared.
void text(QXmlStreamWriter& w, double x, double y, double width, double height, const QString& content,
          const QString& size, bool bold, const QString& align = QStringLiteral("center"))
{
    w.writeStartElement(QStringLiteral("text"));
    w.writeAttribute(QStringLiteral("x"), mm(x));
    w.writeAttribute(QStringLiteral("y"), mm(y));
    w.writeAttribute(QStringLiteral("w"), mm(width));
    w.writeAttribute(QStringLiteral("h"), mm(height));
    w.writeAttribute(QStringLiteral("size"), size);
    if (bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("align"), align);
    w.writeCharacters(content);
    w.writeEndElement();
}

// Opens a template: the report element with an A4 page and its default font.
void startReport(QXmlStreamWriter& w, const QString& name, bool landscape, const QString& fontSize)
{
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("name"), name);
    // The page and font elements are complete in themselves, while the report element stays open:
    // the caller writes its bands into it and then ends it.
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("size"), QStringLiteral("A4"));
    w.writeAttribute(QStringLiteral("orientation"), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("margin"), QStringLiteral("10"));
    w.writeEmptyElement(QStringLiteral("font"));
    w.writeAttribute(QStringLiteral("family"), QStringLiteral("Noto Sans CJK SC"));
    w.writeAttribute(QStringLiteral("size"), fontSize);
}

} // namespace

// Gives 2216 × 1264 pixels (277 × 8 by 158 × 8), the same proportions as the image element, so a
// picture of this size fills it without a margin.
QSize picturePixels()
{
    return QSize(qRound(kBodyWidth * kPixelsPerMm), qRound(kPictureHeight * kPixelsPerMm));
}

QByteArray pictureTemplate(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    QByteArray out;
    QXmlStreamWriter w(&out);
    startReport(w, QStringLiteral("收入统计图表"), true, QStringLiteral("9"));

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-header"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("22"));
    // The answers for BT and FBT come from the caller of preview(); YYMC is added there.
    text(w, 0, 0, kBodyWidth, 8, QStringLiteral("[YYMC]"), QStringLiteral("15"), true);
    text(w, 0, 8.5, kBodyWidth, 7, QStringLiteral("[BT]"), QStringLiteral("13"), true);
    text(w, 0, 16, kBodyWidth, 5.5, QStringLiteral("[FBT]"), QStringLiteral("9"), false);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("detail"));
    w.writeAttribute(QStringLiteral("height"), mm(kPictureHeight));
    w.writeStartElement(QStringLiteral("image"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("w"), mm(kBodyWidth));
    w.writeAttribute(QStringLiteral("h"), mm(kPictureHeight));
    w.writeAttribute(QStringLiteral("keep-aspect"), QStringLiteral("1"));
    // Base64 lets the PNG's bytes stand as plain text in the XML, so the template needs no file
    // beside it.
    w.writeCharacters(QString::fromLatin1(png.toBase64()));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-footer"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("6"));
    text(w, 0, 1, 150, 5, QStringLiteral("打印时间：[DATE#:yyyy-MM-dd hh:mm:ss]"), QStringLiteral("7.5"), false,
         QStringLiteral("left"));
    w.writeEndElement();

    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

namespace {

// Fields are named by position rather than by title, so titles that repeat or hold brackets cannot
// disturb the references.
QString cellName(int k)
{
    return QStringLiteral("C%1").arg(k);
}

// The field telling which line of its row a data row is (1, 2 …).
const QString kLineField = QStringLiteral("GRIDLINE");

// Millimetres an em takes per point of type, and what a cell adds to its text.
constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kCellPadding = 1.8;
// Longer texts in later rows do not widen their column; they wrap. This bounds the measuring for a
// long list.
constexpr int kWidthSampleRows = 500;
constexpr double kPortraitBody = 190;
// Type sizes: the largest used, the least a portrait page takes, and the
// least a row is printed in before its cells go on to a further line.
constexpr double kLargestPoints = 9;
constexpr double kPortraitPoints = 8;
constexpr double kLeastPoints = 7;
// A longer text (in ems) wraps in its cell.
constexpr double kWidestEms = 24;

// Each column's longest text in ems of the report's font: the title's, and
// the values' up to kWidestEms.
QList<double> columnEms(const Grid& grid)
{
    // Measured at 100 points and divided by the millimetres of 100 ems, the width no longer
    // depends on the type size, and rounding weighs little.
    reports::FontSpec font;
    font.size = 100;
    auto ems = [&](const QString& t) { return reports::textWidth(t, font) / (100 * kMmPerPoint); };
    QList<double> out;
    for (qsizetype k = 0; k < grid.titles.size(); ++k) {
        // The values' width is capped but the title's is not. A title of 4 ems over values of 30
        // gives max(1.5, 4.32, 24) = 24; the 1.5 keeps an empty column from vanishing. A row with
        // too few texts counts as empty there.
        double values = 0;
        for (qsizetype r = 0; r < std::min<qsizetype>(grid.rows.size(), kWidthSampleRows); ++r)
            values = std::max(values, ems(grid.rows[r].value(k)));
        // Bold titles run a little wider than the measure.
        out << std::max({1.5, ems(grid.titles[k]) * 1.08, std::min(values, kWidestEms)});
    }
    return out;
}

// The largest type (unbounded) at which the columns [from, to) fit one line
// of the body's width.
double fittingPoints(const QList<double>& ems, qsizetype from, qsizetype to, double body)
{
    // Solves body = padding × columns + ems × mm per point × points for the points. Five columns
    // of 60 ems together on 190 mm give (190 − 9) / (60 × 0.3528), about 8.55. The sum is taken as
    // at least 1, so that an empty range does not divide by zero.
    double sum = 0;
    for (qsizetype k = from; k < to; ++k)
        sum += ems[k];
    return (body - kCellPadding * static_cast<double>(to - from)) / (std::max(sum, 1.0) * kMmPerPoint);
}

// The columns split, in their order, into `lines` lines so that the type
// they allow is largest: where each line starts (the first at 0), and that
// type.
struct Split {
    QList<qsizetype> starts;
    double points = 0;
};

// Works line by line: the best type for i columns on l lines comes from trying each start j of the
// last line after the best split of the first j columns. Widths of 10, 10 and 20 ems on two lines
// of 277 mm give starts 0 and 2 at about 38.7 points; breaking after the first column would allow
// about 25.8. There must be no more lines than columns, as a line takes at least one.
Split bestSplit(const QList<double>& ems, int lines, double body)
{
    const qsizetype n = ems.size();
    // best[l][i]: the largest type for the first i columns on l lines.
    std::vector<std::vector<double>> best(lines + 1, std::vector<double>(n + 1, -1));
    // Where the last line begins in that best split, for the walk back below.
    std::vector<std::vector<qsizetype>> from(lines + 1, std::vector<qsizetype>(n + 1, 0));
    // No columns on no lines set no limit, so the first line's own type decides. The −1 elsewhere
    // marks a split not reached.
    best[0][0] = 1e9;
    for (int l = 1; l <= lines; ++l)
        for (qsizetype i = l; i <= n; ++i)
            for (qsizetype j = l - 1; j < i; ++j) {
                if (best[l - 1][j] < 0)
                    continue;
                // The whole row is printed in one size, so its tightest line decides.
                const double points = std::min(best[l - 1][j], fittingPoints(ems, j, i, body));
                // On equal sizes the earlier break is kept.
                if (points > best[l][i]) {
                    best[l][i] = points;
                    from[l][i] = j;
                }
            }
    Split out;
    out.points = best[lines][n];
    // Follows the breaks from the last line to the first. The column must be replaced before the
    // line number drops, as from is read with the line just handled.
    for (qsizetype i = n, l = lines; l > 0; i = from[l][i], --l)
        out.starts.prepend(from[l][i]);
    return out;
}

} // namespace

// Chooses page, type and line split from the measured widths, places the columns, writes the
// template and then fills the dataset to match. The measured texts and the printed ones are the
// same, so a change to either must keep them so.
GridPrint gridPrint(const Grid& grid, const QString& name, const QString& heading)
{
    const qsizetype columnCount = grid.titles.size();
    const QList<double> ems = columnEms(grid);

    // One line on a portrait page in 8 points or more, else landscape in the
    // fewest lines that allow 7 points.
    bool landscape = false;
    Split split{{0}, fittingPoints(ems, 0, columnCount, kPortraitBody)};
    if (split.points < kPortraitPoints) {
        landscape = true;
        // Stops at the first count that allows the least type, or at one column per line, where
        // splitting further is impossible.
        for (int lines = 1; lines <= std::max<qsizetype>(columnCount, 1); ++lines) {
            split = bestSplit(ems, lines, kBodyWidth);
            if (split.points >= kLeastPoints || lines >= columnCount)
                break;
        }
    }
    const double body = landscape ? kBodyWidth : kPortraitBody;
    // A narrow grid would allow far larger type, and one column per line may still ask for
    // smaller; both are brought back into the range.
    const double size = std::clamp(split.points, kLeastPoints, kLargestPoints);
    const int lines = std::max<int>(1, static_cast<int>(split.starts.size()));
    // An end mark, so that starts[l + 1] holds for the last line too. It must follow the count of
    // the lines, which it would otherwise raise by one.
    split.starts << columnCount;

    // Each column's width and place; a row of several lines fills the body's
    // width on each, so that its lines share both edges.
    QList<double> widths, xs;
    QList<int> lineOf;
    for (int l = 0; l < lines; ++l) {
        double sum = 0;
        for (qsizetype k = split.starts[l]; k < split.starts[l + 1]; ++k)
            sum += ems[k] * kMmPerPoint * size + kCellPadding;
        // A single line keeps its natural width, so a small grid is not spread over the page. Of
        // several lines, one 200 mm wide on a 277 mm body is stretched by 1.385, and a cell of 40
        // mm becomes 55.4.
        const double stretch = lines > 1 && sum > 0 ? body / sum : 1;
        double x = 0;
        for (qsizetype k = split.starts[l]; k < split.starts[l + 1]; ++k) {
            const double w = (ems[k] * kMmPerPoint * size + kCellPadding) * stretch;
            widths << w;
            xs << x;
            lineOf << l;
            x += w;
        }
    }
    // One line of text at 1.5 times the type's height (0.3528 mm to the point) and 1 mm to spare:
    // about 5.8 mm at 9 points and 4.7 at 7.
    const double rowHeight = size * 0.3528 * 1.5 + 1;
    const double titleHeight = rowHeight + 1;

    QByteArray out;
    QXmlStreamWriter w(&out);
    startReport(w, name, landscape, QString::number(size, 'f', 1));

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-header"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("7"));
    text(w, 0, 0, body, 6.5, heading, QStringLiteral("14"), false);
    w.writeEndElement();

    // Titles and data cells are both written here, from the same places and widths, so their
    // borders meet down the page. Horizontal places keep two decimals, where one would let
    // neighbouring edges drift apart.
    auto cell = [&](qsizetype k, double y, double height, bool title) {
        w.writeStartElement(QStringLiteral("text"));
        w.writeAttribute(QStringLiteral("x"), QString::number(xs[k], 'f', 2));
        w.writeAttribute(QStringLiteral("y"), mm(y));
        w.writeAttribute(QStringLiteral("w"), QString::number(widths[k], 'f', 2));
        w.writeAttribute(QStringLiteral("h"), mm(height));
        w.writeAttribute(QStringLiteral("border"), QStringLiteral("all"));
        w.writeAttribute(QStringLiteral("border-width"), QStringLiteral("0.15"));
        w.writeAttribute(QStringLiteral("padding"), QStringLiteral("0.6"));
        w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("grow"), QStringLiteral("1"));
        if (title) {
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
            w.writeAttribute(QStringLiteral("fill"), QStringLiteral("#e6ebf1"));
            // A caption is the program's own text: it holds no references.
            w.writeCharacters(grid.titles[k]);
        } else {
            // Cells of different lines lie at the same height in the detail band, so each prints
            // just for the data row of its own line: lineOf 1 gives "[GRIDLINE] = 2".
            if (lines > 1)
                w.writeAttribute(QStringLiteral("print-if"),
                                 QStringLiteral("[%1] = %2").arg(kLineField).arg(lineOf[k] + 1));
            w.writeAttribute(QStringLiteral("align"),
                             grid.numeric.value(k) ? QStringLiteral("right") : QStringLiteral("left"));
            w.writeCharacters(QLatin1Char('[') + cellName(static_cast<int>(k)) + QLatin1Char(']'));
        }
        w.writeEndElement();
    };

    // The titles, every line of them; texts fit their cells, so none grows.
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("column-header"));
    // One band holds the titles of all lines, stacked: two lines at 9 points take about 13.5 mm.
    w.writeAttribute(QStringLiteral("height"), mm(titleHeight * lines));
    for (qsizetype k = 0; k < columnCount; ++k)
        cell(k, titleHeight * lineOf[k], titleHeight, true);
    w.writeEndElement();

    // A data row is one line of a row: the cells of its line print, each
    // growing with its text, so that a line's height is its own.
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("detail"));
    w.writeAttribute(QStringLiteral("height"), mm(rowHeight));
    for (qsizetype k = 0; k < columnCount; ++k)
        cell(k, 0, rowHeight, false);
    // Marks where a grid row begins, which the cell borders alone would not show once a row takes
    // several lines.
    if (lines > 1) {
        w.writeEmptyElement(QStringLiteral("line"));
        w.writeAttribute(QStringLiteral("x1"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("y1"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("x2"), mm(body));
        w.writeAttribute(QStringLiteral("y2"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("width"), QStringLiteral("0.5"));
        w.writeAttribute(QStringLiteral("print-if"), QStringLiteral("[%1] = 1").arg(kLineField));
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-footer"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("11"));
    text(w, 0, 1, body, 5, QStringLiteral("第 [PAGE#] 页  共 [PAGES#] 页          [DATE#:yyyy-MM-dd]"),
         QStringLiteral("9"), false, QStringLiteral("left"));
    text(w, 0, 6, body, 5, QStringLiteral("  "), QStringLiteral("9"), false, QStringLiteral("left"));
    w.writeEndElement();

    w.writeEndElement();
    w.writeEndDocument();

    // The names stand in the order in which the values are appended below: the cells first, the
    // line number last.
    QStringList names;
    for (int k = 0; k < columnCount; ++k)
        names << cellName(k);
    names << kLineField;
    reports::ReportData data(names);
    // A grid row becomes one data row per line, so 3 rows on 2 lines give 6. Cells of the other
    // lines are left empty, and a row shorter than the titles is filled up with empty texts.
    for (const QStringList& texts : grid.rows)
        for (int l = 1; l <= lines; ++l) {
            QVector<QVariant> row;
            row.reserve(columnCount + 1);
            for (int k = 0; k < columnCount; ++k)
                row << (lines == 1 || lineOf[k] + 1 == l ? texts.value(k) : QString());
            row << l;
            data.addRow(std::move(row));
        }
    return {out, std::move(data), lines};
}

// A single row makes the detail band, and with it the picture, print once; the template does not
// refer to the field.
reports::ReportData pictureData()
{
    reports::ReportData data({QStringLiteral("PAGE")});
    data.addRow({1});
    return data;
}

// Loading to preparing and showing are tried apart because their failures have different messages:
// the first gives a fixed text without the cause, the second passes the cause on.
bool preview(LoginContext& ctx, QWidget* parent, const QByteArray& rmf, const reports::ReportData& data,
             reports::VariableAnswers answers)
{
    reports::Report report;
    try {
        report.load(rmf);
        // The name is looked up just for a template that mentions it, and before ctx goes to
        // withClinicName().
        if (report.reportTemplate().refersTo(QStringLiteral("YYMC")) && ctx.connection)
            loadClinicName(ctx);
        // The rows and the answers must be in place before prepare() lays out the pages.
        report.setData(data);
        report.setVariables(reports::withClinicName(ctx, std::move(answers)));
        report.prepare();
    } catch (const std::exception&) {
        Messages::instance().notice(parent, reports::downloadFailureMessage(reports::PrintMessages::Standard));
        return false;
    }
    try {
        reports::ReportOutput::instance().preview(parent, report, true);
    } catch (const std::exception& e) {
        Messages::instance().notice(parent, reports::printFailureMessage(reports::PrintMessages::Standard,
                                                                        QString::fromStdString(e.what())));
        return false;
    }
    return true;
}

bool previewList(LoginContext& ctx, QWidget* parent, PagedRowsModel& rows, const QTableView* view,
                 const QString& title, int maxRows)
{
    // Until the background count is taken in, the model may hold its first page alone; waiting
    // here makes the row count below, and the keys that exportRows() copies, cover the whole list.
    rows.finish();
    const int count = rows.rowCount();
    if (count == 0) {
        Messages::instance().notice(parent, reports::noDataMessage(reports::PrintMessages::Standard));
        return false;
    }
    // The limit itself is still printed. The check comes before the reading, so a refused list
    // costs no second query.
    if (count > maxRows) {
        Messages::instance().notice(parent, QStringLiteral("查询结果共 %1 行，超过打印上限 %2 行，请缩小查询范围或导出后打印！")
                                                .arg(count)
                                                .arg(maxRows));
        return false;
    }
    // The rows are read again on a worker, as for an export.
    gridexport::Source source = rows.exportRows(gridexport::shownColumns(view));
    // Titles and kinds are copied now, because source is moved into the reading call below and
    // must not be used after it.
    Grid shown;
    for (const ColumnSpec& c : std::as_const(source.columns)) {
        shown.titles << c.title;
        shown.numeric << numericKind(c.kind);
    }
    // Fills the rows with the shown texts. Cancelling was the user's own choice and ends silently;
    // a failure shows its reason.
    const gridexport::Outcome read = gridexport::textsInBackground(parent, std::move(source), &shown.rows);
    if (read.kind == gridexport::Outcome::Kind::Cancelled)
        return false;
    if (read.kind == gridexport::Outcome::Kind::Failed) {
        Messages::instance().plain(parent, read.reason);
        return false;
    }
    // Measuring and laying out run on the calling thread, so the window does not respond
    // meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const GridPrint printout = gridPrint(shown, title);
    QApplication::restoreOverrideCursor();
    // A grid's template asks for no answers of the caller's.
    return preview(ctx, parent, printout.rmf, printout.data, {});
}

} // namespace zorvel::pageprint
