#pragma once
// Amounts as the windows and printouts show them: rounded half away from
// zero on their decimal digits, so 2.675 shows "2.68" although the double
// closest to it lies just below. Stored values are never rounded; only their
// text is.

#include <QString>
#include <QtGlobal>

class QLineEdit;

namespace zorvel::money {

// The amount in whole cents. The value is first read with 12 significant
// digits (more for amounts of ten digits and up), which absorbs the binary
// noise of sums and differences (20 - 19.9 is 0.1 here), then rounded half
// away from zero.
qint64 cents(double amount);

// "36.82", "-0.50", "0.00": the amount rounded to the cent.
QString text(double amount);
// A price per unit as shown: half away from zero to at most 4 decimals,
// trailing zeros dropped down to 2 ("0.085", "1.50", "3.3333"). Prices per
// split unit are stored with their full precision; only their text is cut.
QString priceText(double price);
// Whole cents as "36.82".
QString centsText(qint64 cents);

// The amount rounded half away from zero to the given number of decimals,
// on its decimal digits as cents() reads them: "13" for 12.5 at 0 decimals.
QString fixed(double amount, int decimals);

// Keeps a box of amounts wide enough for its text in its own font: at least
// "-999999.99", and wider while it holds a longer text. Call after its font
// is set.
void fitAmounts(QLineEdit* box);

} // namespace zorvel::money
