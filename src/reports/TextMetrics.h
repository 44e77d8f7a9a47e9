#pragma once
// Text measured the same way for every output: fonts are resolved against
// one high-resolution reference device, and wrapped lines are fixed at
// preparation, so preview, printer and PDF break lines alike.

#include "ReportTemplate.h"

#include <QFont>
#include <QStringList>

namespace zorvel::reports {

QFont qtFont(const FontSpec& spec);
// Height of one line of the font, in millimetres.
double lineHeight(const FontSpec& spec);
// Width of a text on one line, in millimetres.
double textWidth(const QString& text, const FontSpec& spec);
// The text broken at its line breaks and, with wrap, wherever it is wider
// than width millimetres (CJK text breaks between any two characters).
QStringList breakLines(const QString& text, const FontSpec& spec, double width, bool wrap);

} // namespace zorvel::reports
