#pragma once
// Lays a template out over a dataset into prepared pages.
//
// Page order: the page header, on the first page the title, the column
// header; then per row its group headers (outermost first), the detail band
// and the group footers that end with it (innermost first); after the last
// row the summary; the page footer at the foot of every page. A band that does
// not fit moves to the next page (a group header takes its first detail row
// along); a band taller than a whole page continues on the next page.
//
// A reference [NAME] asks the window's answers first, once per name; a name
// the window does not answer is the current row's field, and a name that is
// neither prints empty.

#include "PreparedReport.h"
#include "ReportData.h"
#include "ReportTemplate.h"

#include <QString>
#include <functional>
#include <optional>

namespace zorvel::reports {

// The window's answer for a variable name, or nothing when it has none.
using VariableAnswers = std::function<std::optional<QString>(const QString& name)>;

// page: a page setup that replaces the template's (the preview's page setup).
// Throws TemplateError when the pages would run into the tens of thousands.
PreparedReport layoutReport(const ReportTemplate& t, const ReportData& data, const VariableAnswers& answers,
                            const std::optional<PageSetup>& page = std::nullopt);

} // namespace zorvel::reports
