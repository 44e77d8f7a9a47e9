#include "PagePrint.h"

#include "reports/ClinicName.h"
#include "reports/PrintSequence.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

#include <QBuffer>
#include <QXmlStreamWriter>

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
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("收入统计图表"));
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("size"), QStringLiteral("A4"));
    w.writeAttribute(QStringLiteral("orientation"), QStringLiteral("landscape"));
    w.writeAttribute(QStringLiteral("margin"), QStringLiteral("10"));
    w.writeEmptyElement(QStringLiteral("font"));
    w.writeAttribute(QStringLiteral("family"), QStringLiteral("Noto Sans CJK SC"));
    w.writeAttribute(QStringLiteral("size"), QStringLiteral("9"));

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

} // namespace zorvel::pageprint
