#pragma once
// The user manual: where its HTML is, and opening it in the desktop's browser.

#include <QString>

class QWidget;

namespace zorvel::manual {

// The manual's start page for a program in programDir: beside a build's
// program folder (<build>/manual) or where the package installs it
// (<prefix>/share/zorvel/manual); empty when neither holds it.
QString find(const QString& programDir);

// Opens the manual of the running program; says so when it is missing or
// cannot be opened.
void open(QWidget* parent);

} // namespace zorvel::manual
