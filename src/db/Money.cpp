#include "Money.h"

#include <algorithm>
#include <cmath>

namespace zorvel::money {

namespace {

constexpr int kDigits = 12;    // significant digits an amount is read with at least
constexpr int kMaxDigits = 17; // a double holds no more

// |v| as kept significant digits and the power of ten of the first one.
void decimalDigits(double v, int significant, QString* digits, int* exponent)
{
    const QString e = QString::number(std::fabs(v), 'e', significant - 1); // d.ddde+xx
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    *digits = e.left(at).remove(QLatin1Char('.'));
    *exponent = e.mid(at + 1).toInt();
}

// The decimal digits of |v| rounded half up at `decimals` places, as an
// integer text without point ("3682" for 36.8248 at 2). Large amounts are
// read with as many more digits as their cut needs.
QString roundedDigits(double v, int decimals)
{
    QString digits;
    int exponent = 0;
    decimalDigits(v, kDigits, &digits, &exponent);
    if (exponent + 2 + decimals > kDigits)
        decimalDigits(v, std::min(exponent + 2 + decimals, kMaxDigits), &digits, &exponent);
    // How many of the digits lie before the cut.
    const int kept = exponent + 1 + decimals;
    if (kept >= digits.size())
        return digits + QString(kept - digits.size(), QLatin1Char('0'));
    if (kept < 0)
        return QStringLiteral("0");
    const bool up = digits.at(kept) >= QLatin1Char('5');
    digits.truncate(kept);
    // Add one to the kept digits, carrying through the nines.
    int i = static_cast<int>(digits.size()) - 1;
    for (; up && i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            break;
        }
        digits[i] = QLatin1Char('0');
    }
    if (up && i < 0)
        digits.prepend(QLatin1Char('1'));
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

} // namespace

QString fixed(double amount, int decimals)
{
    if (!std::isfinite(amount))
        return QString::number(amount);
    decimals = std::max(decimals, 0);
    QString digits = roundedDigits(amount, decimals);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals + 1 - digits.size(), QLatin1Char('0')));
    const bool zero = digits.count(QLatin1Char('0')) == digits.size();
    if (decimals > 0)
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    return amount < 0 && !zero ? QLatin1Char('-') + digits : digits;
}

qint64 cents(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    // Most amounts lie far enough from a half cent that the double's own
    // product decides: the 12-digit decimal reading moves them by far less
    // than this band. Sums of whole cents, as the reports add them up, are
    // all decided here.
    const double y = std::fabs(amount) * 100;
    if (std::fabs(y - std::floor(y) - 0.5) > 1e-9 * (y + 1)) {
        const auto c = static_cast<qint64>(std::floor(y + 0.5));
        return amount < 0 ? -c : c;
    }
    if (std::fabs(amount) >= 1e15) // no cents left to round
        return std::llround(std::clamp(amount * 100, -9e18, 9e18));
    const qint64 c = roundedDigits(amount, 2).toLongLong();
    return amount < 0 ? -c : c;
}

QString centsText(qint64 cents)
{
    const qint64 whole = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

QString text(double amount)
{
    return fixed(amount, 2);
}

QString priceText(double price)
{
    QString t = fixed(price, 4);
    if (!t.contains(QLatin1Char('.')))
        return t;
    while (t.endsWith(QLatin1Char('0')) && t.size() - t.indexOf(QLatin1Char('.')) > 3)
        t.chop(1);
    return t;
}

} // namespace zorvel::money
