/*
 * Reads and writes the millimetre rects of a band's items, so that boxed items and lines can be
 * moved and sized alike. moveItem takes the rect from itemRect, shifts it and passes it to
 * setItemRect, which rounds what it stores through roundedMm. The caption functions name items and
 * bands for the user, and forgetSource clears an item's source pointer.
 */
#include "ItemGeometry.h"

#include <cmath>

namespace zorvel::reports::designer {

namespace {

QRectF boxRect(const Box& b)
{
    return QRectF(b.x, b.y, b.width, b.height);
}

void setBox(Box& b, const QRectF& r)
{
    // A negative width or height becomes 0, so a stored box is never inside out.
    b = {roundedMm(r.x()), roundedMm(r.y()), roundedMm(std::max(0.0, r.width())),
         roundedMm(std::max(0.0, r.height()))};
}

} // namespace

double roundedMm(double mm)
{
    // 12.346 becomes 1234.6, then 1235, then 12.35; -0.004 rounds to -0, which the next line turns
    // into 0.
    const double r = std::round(mm * 100) / 100;
    return r == 0 ? 0 : r; // no -0
}

QRectF itemRect(const Item& item)
{
    if (const auto* l = std::get_if<LineItem>(&item))
        return QRectF(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2)).normalized();
    return std::visit(
        [](const auto& i) -> QRectF {
            // Lines have returned above, but std::visit still compiles this lambda for LineItem,
            // so the branch keeps i.box out of that case.
            if constexpr (std::is_same_v<std::decay_t<decltype(i)>, LineItem>)
                return {};
            else
                return boxRect(i.box);
        },
        item);
}

double contentHeight(const Band& band)
{
    double bottom = 0;
    for (const Item& item : band.items)
        bottom = std::max(bottom, itemRect(item).bottom());
    return roundedMm(bottom);
}

void moveItem(Item& item, double dx, double dy)
{
    QRectF r = itemRect(item);
    r.translate(dx, dy);
    setItemRect(item, r);
}

void setItemRect(Item& item, const QRectF& rect)
{
    if (auto* l = std::get_if<LineItem>(&item)) {
        // A copy taken before the writes below, since changing x1 or y1 would change the span the
        // other end is measured against.
        const QRectF old = itemRect(item);
        // Each end keeps its side of the old box: left or right, top or bottom.
        auto place = [](double v, double oldStart, double oldSize, double start, double size) {
            // Ends at 30 and 10 put into a start of 50 and a size of 40 go to 90 and 50, so the
            // line keeps its direction. With no extent, as the height of a level line, both ends
            // go to start and size is ignored.
            return oldSize <= 0 ? start : start + (v - oldStart) / oldSize * size;
        };
        const double w = std::max(0.0, rect.width()), h = std::max(0.0, rect.height());
        l->x1 = roundedMm(place(l->x1, old.x(), old.width(), rect.x(), w));
        l->x2 = roundedMm(place(l->x2, old.x(), old.width(), rect.x(), w));
        l->y1 = roundedMm(place(l->y1, old.y(), old.height(), rect.y(), h));
        l->y2 = roundedMm(place(l->y2, old.y(), old.height(), rect.y(), h));
        return;
    }
    std::visit(
        [&](auto& i) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(i)>, LineItem>)
                setBox(i.box, rect);
        },
        item);
}

QString itemKindCaption(const Item& item)
{
    // The numbers are the positions of the types in the Item variant; reordering it would mix up
    // the captions.
    switch (item.index()) {
    case 0:
        return QStringLiteral("文本");
    case 1:
        return QStringLiteral("线条");
    case 2:
        return QStringLiteral("方框");
    default:
        return QStringLiteral("图片");
    }
}

QString bandKindCaption(BandKind kind)
{
    // Indexed by the value of BandKind, so a new kind needs its caption at the same position.
    static const char* const captions[] = {"页眉", "标题", "列头", "分组头", "明细", "分组尾", "汇总", "页脚"};
    return QString::fromUtf8(captions[static_cast<int>(kind)]);
}

QString bandCaption(const Band& band)
{
    const QString kind = bandKindCaption(band.kind);
    return band.groupField.isEmpty() ? kind : QStringLiteral("%1 [%2]").arg(kind, band.groupField);
}

void forgetSource(Item& item)
{
    std::visit([](auto& i) { i.source = nullptr; }, item);
}

} // namespace zorvel::reports::designer
