/*
 * Looks things up in a template's band list: the first band of a kind, the grouping levels, and
 * the names its texts and conditions use. The band pointers handed out point into the bands
 * vector, so they hold only until that vector changes.
 */
#include "ReportTemplate.h"

#include <algorithm>

namespace zorvel::reports {

const Band* ReportTemplate::band(BandKind kind) const
{
    for (const Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

std::vector<GroupLevel> ReportTemplate::groups() const
{
    std::vector<GroupLevel> out;
    for (const Band& b : bands) {
        if (b.kind != BandKind::GroupHeader && b.kind != BandKind::GroupFooter)
            continue;
        // Field names match regardless of case: a header on "Dept" and a footer on "dept" share
        // one level.
        auto it = std::find_if(out.begin(), out.end(), [&](const GroupLevel& g) {
            return g.field.compare(b.groupField, Qt::CaseInsensitive) == 0;
        });
        if (it == out.end()) {
            out.push_back({b.groupField, nullptr, nullptr});
            // push_back() may have moved the elements, so the iterator is taken anew.
            it = out.end() - 1;
        }
        (b.kind == BandKind::GroupHeader ? it->header : it->footer) = &b;
    }
    return out;
}

QStringList ReportTemplate::referencedNames() const
{
    QStringList names;
    for (const Band& b : bands) {
        b.printIf.collectNames(names);
        for (const Item& item : b.items)
            std::visit(
                [&](const auto& i) {
                    i.printIf.collectNames(names);
                    if constexpr (std::is_same_v<std::decay_t<decltype(i)>, TextItem>)
                        i.content.collectNames(names);
                },
                item);
    }
    return names;
}

} // namespace zorvel::reports
