#pragma once
// Amounts as the windows and printouts show them: the rounding rule of
// db/Money.h, and boxes that hold amounts.

#include "db/Money.h"

class QLineEdit;

namespace zorvel::money {

// Keeps a box of amounts wide enough for its text in its own font: at least
// "-999999.99", and wider while it holds a longer text. Call after its font
// is set.
void fitAmounts(QLineEdit* box);

} // namespace zorvel::money
