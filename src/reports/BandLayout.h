#pragma once
// One band laid out for one row: its pieces relative to the band's top left
// corner and its height after growing texts. Pieces can be cut at a height
// when the band continues on the next page.

#include "Expression.h"
#include "PreparedReport.h"

namespace zorvel::reports {

struct PlacedBand {
    double height = 0;
    std::vector<Piece> pieces;

    // Moves every piece by (dx, dy).
    void shift(double dx, double dy);
    // Where to cut at most `limit` from the top without cutting a text line;
    // 0 when the first line does not fit.
    double cutBefore(double limit) const;
    // Splits at cut: this keeps the top part, the bottom part is returned with
    // its top at 0. Boxes and lines crossing the cut are split in two.
    PlacedBand splitAt(double cut);
};

PlacedBand layoutBand(const Band& band, const ValueSource& values);

} // namespace zorvel::reports
