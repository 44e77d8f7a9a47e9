#pragma once
// The program's drawn pictures: the emblem shared by the main window's
// backdrop, the login and about windows and the program's icon.

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zorvel::art {

// The emblem's colour on the login window and in the program's icon.
inline const QColor kProgramColour{42, 140, 130};

// A rounded cross on a soft disc, filling the square centred in rect.
void drawEmblem(QPainter& p, const QRectF& rect, const QColor& color);

// The same emblem as an SVG document of side × side user units: the same
// shapes, gradients and colours as drawEmblem() paints in a square that size.
QByteArray emblemSvg(int side, const QColor& color);

// The program's icon for its windows: the emblem in kProgramColour, drawn at
// the sizes window systems ask for (16 to 256 pixels).
QIcon programIcon();

} // namespace zorvel::art
