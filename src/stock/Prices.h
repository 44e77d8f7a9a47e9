#pragma once
// Prices per split unit: 拆分后单价 (CFHDJ) proposed from the retail price,
// 拆分后购入单价 (GRDJCFH) from the purchase price, both divided by the split
// ratio. They keep the full precision of the division and are never rounded
// to the cent: a herb at 85 per kg sells at 0.085 per gram, and a batch is
// found again by exactly the price it was stored with. Only their text is cut
// (money::priceText).

#include <QVariant>
#include <optional>

namespace zorvel::prices {

// price / ratio; the ratio must be above 0.
double perSplitUnit(double price, double ratio);

// The split price proposed from a price and a split ratio held as cells or
// typed texts: nothing unless both are numbers above 0.
std::optional<double> proposal(const QVariant& price, const QVariant& ratio);

} // namespace zorvel::prices
