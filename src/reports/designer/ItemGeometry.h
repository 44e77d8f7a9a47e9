#pragma once
// Where the items of a band stand, in millimetres from the band's top left
// corner, and how the designer moves and sizes them. A line's rect is the
// box its two ends span.

#include "reports/ReportTemplate.h"

#include <QRectF>

namespace zorvel::reports::designer {

QRectF itemRect(const Item& item);
// Moves an item by (dx, dy).
void moveItem(Item& item, double dx, double dy);
// Gives an item a new rect; a line's ends keep their places inside it.
void setItemRect(Item& item, const QRectF& rect);
// Lengths as the designer writes them: to the hundredth of a millimetre.
double roundedMm(double mm);
// How far down a band's items reach, millimetres: the least height that
// shows them all (0 for an empty band).
double contentHeight(const Band& band);
// The caption of an item kind ("文本", "线条", "方框", "图片").
QString itemKindCaption(const Item& item);
// The caption of a band kind ("页眉", "明细" …).
QString bandKindCaption(BandKind kind);
// A band's caption with its group field: "分组头 [FYLX]".
QString bandCaption(const Band& band);
// Drops what the item was read from: it is written as a new item.
void forgetSource(Item& item);

} // namespace zorvel::reports::designer
