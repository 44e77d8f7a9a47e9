/*
 * Collects the text pieces of one page, skipping lines, rectangles and images; a page index out of
 * range gives an empty list.
 */
#include "PreparedReport.h"

namespace zorvel::reports {

QStringList PreparedReport::texts(int index) const
{
    QStringList out;
    if (index < 0 || index >= pageCount())
        return out;
    for (const Piece& p : pages[static_cast<size_t>(index)].pieces)
        if (const auto* t = std::get_if<PreparedText>(&p))
            out << t->text;
    return out;
}

} // namespace zorvel::reports
