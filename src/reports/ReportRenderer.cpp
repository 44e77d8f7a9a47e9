#include "ReportRenderer.h"

#include "TextMetrics.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace zorvel::reports {

namespace {

QRectF scaled(const QRectF& r, double k)
{
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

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
    const bool fits = clip.isEmpty()
        || (clip.contains(box) && p.fontMetrics().horizontalAdvance(t.text) <= box.width());
    if (fits) {
        p.drawText(box, flags, t.text);
        return;
    }
    p.save();
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawText(box, flags, t.text);
    p.restore();
}

void drawImage(QPainter& p, const PreparedImage& img, double k)
{
    QRectF target = scaled(img.rect, k);
    if (img.keepAspect && !img.image.isNull()) {
        QSizeF s = QSizeF(img.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.center() - QPointF(s.width() / 2, s.height() / 2), s);
    }
    p.drawImage(target, img.image);
}

} // namespace

QPageLayout pageLayout(const PageSetup& page)
{
    const double w = page.width;
    const double h = page.isRoll() ? 297 : page.height;
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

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
    printer.setFullPage(true);
    if (!printer.setPageLayout(pageLayout(report.page)))
        printer.setPageSize(pageLayout(report.page).pageSize());
    QPainter p;
    if (!p.begin(&printer))
        throw OutputError(QStringLiteral("打印机无法使用"));
    const double k = printer.resolution() / 25.4;
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), report.pageCount()) : report.pageCount();
    bool first = true;
    for (int i = from; i <= to; ++i) {
        if (!first && !printer.newPage())
            throw OutputError(QStringLiteral("打印机无法换页"));
        first = false;
        paintPage(p, report.pages[static_cast<size_t>(i - 1)], k);
    }
    if (!p.end())
        throw OutputError(QStringLiteral("打印没有完成"));
}

void writePdf(const PreparedReport& report, const QString& path)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("ZORVEL"));
    writer.setTitle(report.name);
    writer.setResolution(1200);
    writer.setPageLayout(pageLayout(report.page));
    QPainter p;
    if (!p.begin(&writer))
        throw OutputError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).fileName()));
    const double k = writer.resolution() / 25.4;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        paintPage(p, report.pages[static_cast<size_t>(i)], k);
    }
    if (!p.end())
        throw OutputError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).fileName()));
}

QImage pageImage(const PreparedReport& report, int page, double dpi)
{
    const double k = dpi / 25.4;
    const QSizeF size(report.page.width, report.page.height);
    QImage img(qRound(size.width() * k), qRound(size.height() * k), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(dpi / 0.0254);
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
