#pragma once
// Report templates live in the database, one MZ_SysFrxPath row per name,
// the ".rmf" file stored as Base64 text. Every print fetches its template
// afresh, so a template pushed from one workstation is used by all of them
// from their next print on.

#include "Report.h"

#include <QString>

namespace zorvel {
class Connection;
}

namespace zorvel::reports {

// The stored Base64 text of a template; empty when there is no such row.
QString storedTemplateText(Connection& c, const QString& name);

// Loads the template stored under name into report, straight from memory.
// A missing row counts as a template that cannot be loaded. Throws
// TemplateError, or DbError when the database fails.
void fetchReportTemplate(Connection& c, const QString& name, Report& report);

} // namespace zorvel::reports
