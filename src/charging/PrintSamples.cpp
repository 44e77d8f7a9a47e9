/*
 * Feeds the report designer's preview with real receipt rows from the database. One sample source
 * is built with two callbacks: read finds a charged line, takes that visit's latest charge time
 * and returns its rows with the variables' answers, while columns reports the layout alone. Both
 * run the reprint's query, so the preview has the same columns as a reprinted receipt.
 */
#include "PrintSamples.h"

#include "Receipt.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/PrintSamples.h"
#include "reports/ValueFormat.h"
#include "reports/designer/SampleSources.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel {

namespace {

using reports::ReportData;
using reports::designer::SampleRows;
using reports::designer::SampleSource;

// A reprint's rows: those of the charge made at chargeTime, refunded lines
// marked.
ReportData receiptRows(LoginContext& ctx, const QString& visit, const QString& chargeTime)
{
    // Uses reprintSql directly rather than reprintRows, so a preview writes no reprint row to the
    // operation log.
    QVariantList binds;
    QSqlQuery q = ctx.connection->exec(receipt::reprintSql(ctx.dialect, binds, visit, chargeTime), binds);
    return ReportData::fromQuery(q);
}

SampleSource receipts()
{
    SampleSource s;
    s.caption = QStringLiteral("收费单：最近一次收费");
    s.templateName = QStringLiteral("门诊收费单");
    s.variableNames = {QStringLiteral("YYMC"), QStringLiteral("XM"),  QStringLiteral("MZID"),
                       QStringLiteral("CZY"),  QStringLiteral("ZJE"), QStringLiteral("SFRQ")};
    s.read = [](LoginContext& ctx, const QString& visit, QString* why) -> std::optional<SampleRows> {
        Connection& c = *ctx.connection;
        const QString charged = dialect::isNotEmptyDate(ctx.dialect, QStringLiteral("SFDate"));
        const auto last = reports::designer::latestLine(c, visit, charged, {});
        if (!last) {
            *why = QStringLiteral("没有收费记录");
            return std::nullopt;
        }
        // A visit can be charged more than once: with charges at 09:00 and 10:30, only the lines
        // of 10:30 are shown.
        const QString chargeTime = readStamp(
            c.scalar(QStringLiteral("SELECT MAX(SFDate) FROM MZ_MXZ WHERE MZID = ? AND ") + charged, {last->visit}));
        SampleRows rows;
        rows.data = receiptRows(ctx, last->visit, chargeTime);
        // JE includes refunded rows: 30.00 kept and 12.00 refunded give 42.00, the amount first
        // charged. A JE that is no number counts as 0.
        double total = 0;
        for (int r = 0; r < rows.data.rowCount(); ++r)
            total += reports::numberOf(rows.data.value(r, QStringLiteral("JE"))).value_or(0);
        rows.caption = QStringLiteral("就诊号 %1 %2 的收费").arg(last->visit, chargeTime);
        // CZY is the user logged in now, not the SFOperator stored with the charge.
        rows.answers = reports::designer::sampleAnswers(
            ctx, {{QStringLiteral("XM"), last->name},
                  {QStringLiteral("MZID"), last->visit},
                  {QStringLiteral("CZY"), ctx.userName},
                  {QStringLiteral("ZJE"), reports::formatValue(total, QStringLiteral("0.00"))},
                  {QStringLiteral("SFRQ"), chargeTime}});
        return rows;
    };
    // A charge time no row has: the query's columns alone.
    s.columns = [](LoginContext& ctx) { return receiptRows(ctx, {}, stampText(emptyDate())).columns(); };
    return s;
}

} // namespace

void addPrintSamples()
{
    reports::designer::addSampleSource(receipts());
    addDoctorSamples();
}

} // namespace zorvel
