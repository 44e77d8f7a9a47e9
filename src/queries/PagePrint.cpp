#include "PagePrint.h"

#include "PagedRows.h"
#include "ui/GridExport.h"

#include "reports/ClinicName.h"
#include "reports/PrintSequence.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QApplication>
#include <QBuffer>
#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetricsF>
#include <QXmlStreamWriter>

#include <algorithm>

namespace zorvel::pageprint {

namespace {

// Landscape A4 with 10 mm margins: the body is 277 × 190 mm.
constexpr double kBodyWidth = 277;
constexpr double kPictureHeight = 158;
constexpr double kPixelsPerMm = 8; // about 200 dots per inch

QString mm(double v)
{
    return QString::number(v, 'f', 1);
}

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
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("size"), QStringLiteral("A4"));
    w.writeAttribute(QStringLiteral("orientation"), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("margin"), QStringLiteral("10"));
    w.writeEmptyElement(QStringLiteral("font"));
    w.writeAttribute(QStringLiteral("family"), QStringLiteral("Noto Sans CJK SC"));
    w.writeAttribute(QStringLiteral("size"), fontSize);
}

} // namespace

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

QString cellName(int k)
{
    return QStringLiteral("C%1").arg(k);
}

// Millimetres an em takes per point of type, and what a cell adds to its text.
constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kCellPadding = 1.8;
constexpr int kWidthSampleRows = 500;

} // namespace

QByteArray gridTemplate(const Grid& grid, const QString& name)
{
    // Each column's longest text in ems of the report's font.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    auto ems = [&](const QString& t) { return metrics.horizontalAdvance(t) / 100.0; };
    const qsizetype columnCount = grid.titles.size();
    QList<double> wanted;
    double total = 0;
    for (qsizetype k = 0; k < columnCount; ++k) {
        double e = ems(grid.titles[k]);
        for (qsizetype r = 0; r < std::min<qsizetype>(grid.rows.size(), kWidthSampleRows); ++r)
            e = std::max(e, ems(grid.rows[r].value(k)));
        e = std::clamp(e, 1.5, 24.0);
        wanted << e;
        total += e;
    }
    // The largest type up to 9 points that fits portrait, else landscape,
    // else 5 points with the widest columns wrapping.
    const double padding = kCellPadding * static_cast<double>(columnCount);
    auto fitting = [&](double body) { return (body - padding) / (std::max(total, 1.0) * kMmPerPoint); };
    const bool landscape = fitting(190) < 8;
    const double body = landscape ? kBodyWidth : 190;
    const double size = std::clamp(fitting(body), 5.0, 9.0);
    QList<double> widths;
    for (double e : wanted)
        widths << e * kMmPerPoint * size + kCellPadding;
    auto sumCapped = [&](double cap) {
        double sum = 0;
        for (double w : widths)
            sum += std::min(w, cap);
        return sum;
    };
    if (sumCapped(1e9) > body) {
        // The widest columns give way first: find the cap that fills the page.
        double lo = 0, hi = *std::max_element(widths.cbegin(), widths.cend());
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            (sumCapped(mid) > body ? hi : lo) = mid;
        }
        for (double& w : widths)
            w = std::min(w, lo);
    }
    const double rowHeight = size * 0.3528 * 1.5 + 1;

    QByteArray out;
    QXmlStreamWriter w(&out);
    startReport(w, name, landscape, QString::number(size, 'f', 1));

    const double width = landscape ? kBodyWidth : 190;
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-header"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("7"));
    text(w, 0, 0, width, 6.5, QString(), QStringLiteral("14"), false);
    w.writeEndElement();

    auto cells = [&](const QString& kind, bool titles) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), kind);
        w.writeAttribute(QStringLiteral("height"), mm(titles ? rowHeight + 1 : rowHeight));
        double x = 0;
        for (qsizetype k = 0; k < columnCount; ++k) {
            const bool numeric = grid.numeric.value(k);
            w.writeStartElement(QStringLiteral("text"));
            w.writeAttribute(QStringLiteral("x"), mm(x));
            w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("w"), QString::number(widths[k], 'f', 2));
            w.writeAttribute(QStringLiteral("h"), mm(titles ? rowHeight + 1 : rowHeight));
            w.writeAttribute(QStringLiteral("border"), QStringLiteral("all"));
            w.writeAttribute(QStringLiteral("border-width"), QStringLiteral("0.15"));
            w.writeAttribute(QStringLiteral("padding"), QStringLiteral("0.6"));
            w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("grow"), QStringLiteral("1"));
            if (titles) {
                w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
                w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
                w.writeAttribute(QStringLiteral("fill"), QStringLiteral("#e6ebf1"));
                // A caption is the program's own text: it holds no references.
                w.writeCharacters(grid.titles[k]);
            } else {
                w.writeAttribute(QStringLiteral("align"), numeric ? QStringLiteral("right") : QStringLiteral("left"));
                w.writeCharacters(QLatin1Char('[') + cellName(static_cast<int>(k)) + QLatin1Char(']'));
            }
            w.writeEndElement();
            x += widths[k];
        }
        w.writeEndElement();
    };
    cells(QStringLiteral("column-header"), true);
    cells(QStringLiteral("detail"), false);

    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("page-footer"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("11"));
    text(w, 0, 1, width, 5, QStringLiteral("第 [PAGE#] 页  共 [PAGES#] 页          [DATE#:yyyy-MM-dd]"),
         QStringLiteral("9"), false, QStringLiteral("left"));
    text(w, 0, 6, width, 5, QStringLiteral("  "), QStringLiteral("9"), false, QStringLiteral("left"));
    w.writeEndElement();

    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

reports::ReportData gridData(const Grid& grid)
{
    QStringList names;
    for (int k = 0; k < grid.titles.size(); ++k)
        names << cellName(k);
    reports::ReportData data(names);
    for (const QStringList& texts : grid.rows) {
        QVector<QVariant> row;
        row.reserve(grid.titles.size());
        for (int k = 0; k < grid.titles.size(); ++k)
            row << texts.value(k);
        data.addRow(std::move(row));
    }
    return data;
}

reports::ReportData pictureData()
{
    reports::ReportData data({QStringLiteral("PAGE")});
    data.addRow({1});
    return data;
}

bool preview(LoginContext& ctx, QWidget* parent, const QByteArray& rmf, const reports::ReportData& data,
             reports::VariableAnswers answers)
{
    reports::Report report;
    try {
        report.load(rmf);
        if (report.reportTemplate().refersTo(QStringLiteral("YYMC")) && ctx.connection)
            loadClinicName(ctx);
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
    rows.finish();
    const int count = rows.rowCount();
    if (count == 0) {
        Messages::instance().notice(parent, reports::noDataMessage(reports::PrintMessages::Standard));
        return false;
    }
    if (count > maxRows) {
        Messages::instance().notice(parent, QStringLiteral("查询结果共 %1 行，超过打印上限 %2 行，请缩小查询范围或导出后打印！")
                                                .arg(count)
                                                .arg(maxRows));
        return false;
    }
    // The rows are read again on a worker, as for an export.
    gridexport::Source source = rows.exportRows(gridexport::shownColumns(view));
    Grid shown;
    for (const ColumnSpec& c : std::as_const(source.columns)) {
        shown.titles << c.title;
        shown.numeric << numericKind(c.kind);
    }
    const gridexport::Outcome read = gridexport::textsInBackground(parent, std::move(source), &shown.rows);
    if (read.kind == gridexport::Outcome::Kind::Cancelled)
        return false;
    if (read.kind == gridexport::Outcome::Kind::Failed) {
        Messages::instance().plain(parent, read.reason);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray rmf = gridTemplate(shown, title);
    const reports::ReportData dataset = gridData(shown);
    QApplication::restoreOverrideCursor();
    return preview(ctx, parent, rmf, dataset, {});
}

} // namespace zorvel::pageprint
