/*
 * Turns a FontSpec into a QFont and measures text with it in millimetres. The measuring functions
 * and the line breaker all take their font from qtFont() and their metrics from one shared 1200
 * dpi image, and convert with kPixelsPerMm, so the results do not depend on the screen or printer
 * in use. breakLines() first brings line ends to one form, then lets QTextLayout wrap paragraph by
 * paragraph.
 */
#include "TextMetrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

namespace zorvel::reports {

namespace {

constexpr double kReferenceDpi = 1200;
constexpr double kPixelsPerMm = kReferenceDpi / 25.4;

const QPaintDevice* referenceDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // QImage keeps its resolution in whole dots per metre: 1200 / 0.0254 is 47244.09, stored
        // as 47244.
        const int dotsPerMeter = static_cast<int>(kReferenceDpi / 0.0254 + 0.5);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return &device;
}

} // namespace

QFont qtFont(const FontSpec& spec)
{
    QFont f(spec.family);
    // A size of zero or less falls back to 9 points, since Qt refuses such sizes.
    f.setPointSizeF(spec.size > 0 ? spec.size : 9);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStyleHint(QFont::SansSerif);
    // Shaping would give Latin runs of a CJK font its proportional digits,
    // glyphs without a code point of their own: the PDF's text would lose them.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setKerning(false);
    return f;
}

double lineHeight(const FontSpec& spec)
{
    return QFontMetricsF(qtFont(spec), referenceDevice()).height() / kPixelsPerMm;
}

double textWidth(const QString& text, const FontSpec& spec)
{
    return QFontMetricsF(qtFont(spec), referenceDevice()).horizontalAdvance(text) / kPixelsPerMm;
}

QStringList breakLines(const QString& text, const FontSpec& spec, double width, bool wrap)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    if (!wrap)
        return paragraphs;
    const QFont font = qtFont(spec);
    // At least one pixel, so that a zero or negative width still has something to wrap against.
    const double widthPx = std::max(1.0, width * kPixelsPerMm);
    QStringList out;
    for (const QString& p : paragraphs) {
        if (p.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(p, font, const_cast<QPaintDevice*>(referenceDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(widthPx);
            QString piece = p.mid(line.textStart(), line.textLength());
            // Blanks at a break belong to the line before it; without this cut "ab  cd" broken
            // there would give "ab  " and "cd".
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out << piece;
        }
        layout.endLayout();
    }
    return out;
}

} // namespace zorvel::reports
