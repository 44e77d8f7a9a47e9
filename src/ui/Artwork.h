#pragma once
// The program's drawn pictures: the emblem shared by the main window's
// backdrop and the about window.

#include <QColor>
#include <QRectF>

class QPainter;

namespace zorvel::art {

// A rounded cross on a soft disc, filling the square centred in rect.
void drawEmblem(QPainter& p, const QRectF& rect, const QColor& color);

} // namespace zorvel::art
