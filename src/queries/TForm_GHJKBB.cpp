/*
 * Supplies the registration rows and their template to SettlementWindow, which reads the times and
 * previews the report; a DbError from the query passes to the caller.
 */
#include "TForm_GHJKBB.h"

#include "Settlement.h"

namespace zorvel {

TForm_GHJKBB::TForm_GHJKBB(LoginContext& ctx, QWidget* parent)
    : SettlementWindow(ctx, QStringLiteral("挂号交款报表"), parent)
{
    setObjectName(QStringLiteral("TForm_GHJKBB"));
    resize(420, 150);
}

reports::ReportData TForm_GHJKBB::rows(const QString& from, const QString& to)
{
    return settlement::registration(ctx_, from, to);
}

QString TForm_GHJKBB::templateName() const
{
    return settlement::registrationTemplate();
}

} // namespace zorvel
