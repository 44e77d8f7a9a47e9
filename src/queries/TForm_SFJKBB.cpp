/*
 * Supplies the charging rows and their template to SettlementWindow, which reads the times and
 * previews the report; a DbError from the query passes to the caller.
 */
#include "TForm_SFJKBB.h"

#include "Settlement.h"

namespace zorvel {

TForm_SFJKBB::TForm_SFJKBB(LoginContext& ctx, QWidget* parent)
    : SettlementWindow(ctx, QStringLiteral("收费交款报表"), parent)
{
    setObjectName(QStringLiteral("TForm_SFJKBB"));
    resize(420, 150);
}

reports::ReportData TForm_SFJKBB::rows(const QString& from, const QString& to)
{
    return settlement::charging(ctx_, from, to);
}

QString TForm_SFJKBB::templateName() const
{
    return settlement::chargingTemplate();
}

} // namespace zorvel
