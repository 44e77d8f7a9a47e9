/*
 * Turns cell or typed values into a divided price, refusing bad input before the division.
 */
#include "Prices.h"

namespace zorvel::prices {

double perSplitUnit(double price, double ratio)
{
    return price / ratio;
}

std::optional<double> proposal(const QVariant& price, const QVariant& ratio)
{
    bool priceOk = false;
    bool ratioOk = false;
    const double p = price.toDouble(&priceOk);
    const double r = ratio.toDouble(&ratioOk);
    // Written as !(x > 0) so that NaN is refused too.
    if (!priceOk || !ratioOk || !(p > 0) || !(r > 0))
        return std::nullopt;
    return perSplitUnit(p, r);
}

} // namespace zorvel::prices
