/*
 * Reads a template's Base64 text from the database and loads the decoded bytes into a report.
 */
#include "FetchReportTemplate.h"

#include "TemplateError.h"
#include "db/Base64.h"
#include "db/Connection.h"

#include <QSqlQuery>

namespace zorvel::reports {

QString storedTemplateText(Connection& c, const QString& name)
{
    // When several rows share the name, the one that sorts first by XH is used and the rest are
    // ignored.
    QSqlQuery q = c.exec(QStringLiteral("SELECT Frx FROM MZ_SysFrxPath WHERE FrxName = ? ORDER BY XH"), {name});
    return q.next() ? q.value(0).toString() : QString();
}

void fetchReportTemplate(Connection& c, const QString& name, Report& report)
{
    const QString text = storedTemplateText(c, name);
    if (text.trimmed().isEmpty()) {
        report.clear();
        throw TemplateError(QStringLiteral("没有报表文件 %1").arg(name));
    }
    report.load(base64::decode(text));
}

} // namespace zorvel::reports
