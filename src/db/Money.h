#pragma once
// Money as the till collects it: every amount rounded half away from zero to
// the cent on its decimal digits, so 2.675 is 2.68 although the double
// closest to it lies just below. Stored values are never rounded; a charge
// row's amount is rounded once where it is shown, collected or summed, and a
// total is the sum of the rounded amounts (SqlDialect's moneySum gives the
// same cents in SQL on both back ends).

#include <QString>
#include <QtGlobal>

namespace zorvel::money {

// The amount in whole cents. The value is first read with 12 significant
// digits (more for amounts of ten digits and up), which absorbs the binary
// noise of sums and differences (20 - 19.9 is 0.1 here), then rounded half
// away from zero.
qint64 cents(double amount);

// Whole cents as an amount in yuan: the double closest to cents / 100, the
// same number a database gives for a sum of cents divided by 100.
inline double fromCents(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// The sum of the amounts, each rounded to the cent first, in whole cents.
// amountOf maps an element to its amount.
template <typename Range, typename AmountOf>
qint64 sumCents(const Range& items, AmountOf amountOf)
{
    qint64 sum = 0;
    for (const auto& item : items)
        sum += cents(amountOf(item));
    return sum;
}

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

} // namespace zorvel::money
