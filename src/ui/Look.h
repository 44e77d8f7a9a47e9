#pragma once
// The program's look: Fusion style, a CJK font, Qt's Chinese texts for the
// standard buttons, and the small drawn icons of the toolbars.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>

class QPainter;

class QApplication;
class QAbstractItemView;

namespace zorvel::look {

void apply(QApplication& app);
// The program's font, which apply() sets.
QFont font();
// A toolbar icon: one character on a rounded coloured tile.
QIcon glyphIcon(const QString& glyph, const QColor& color);
// A rounded coloured tile in the usual icon sizes, with draw(painter, size)
// painting its symbol.
QIcon tileIcon(const QColor& color, const std::function<void(QPainter&, int)>& draw);

inline const QColor kYellow = QColor(255, 255, 160);   // read-only previews, unpaid rows
inline const QColor kBlue = QColor(200, 225, 255);      // current rows, marks
inline const QColor kWithdrawn = QColor(255, 210, 210); // withdrawn registrations (退号)
// The prescription checks' marks: what only warns, what stops a save.
inline const QColor kWarning = QColor(255, 224, 150);
inline const QColor kStop = QColor(255, 170, 170);
inline const QColor kStopText = QColor(190, 0, 0); // a patient's allergies, stops named in words

// A list's current row on sky blue, also while the list has no focus.
void markCurrentRow(QAbstractItemView* view);

} // namespace zorvel::look
