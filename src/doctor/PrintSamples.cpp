/*
 * Describes the sample rows the report designer can preview: each source carries captions, a
 * template name, the names of its variables and two callbacks. The read callback finds the latest
 * matching line, then hands that line's visit and number to the same print code that lays out the
 * sheet. The columns callback runs the same layout for no document, so both give the same fields.
 * Registration only stores the callbacks; they get the login context, and with it the connection,
 * when they are called.
 */
#include "PrintSamples.h"

#include "ExaminationOrder.h"
#include "reports/PrescriptionPrint.h"
#include "reports/designer/SampleSources.h"
#include "startup/LoginContext.h"

namespace zorvel {

namespace {

using reports::ReportData;
using reports::designer::SampleRows;
using reports::designer::SampleSource;

// These two values split the lines by FYLX: a prescription equals one of them, an examination
// order differs from both. They must match the stored text exactly, or prescriptions would turn up
// among the examination orders.
const QString kWesternFee = QStringLiteral("中西药费");
const QString kHerbalFee = QStringLiteral("中草药费");

// A prescription's rows as the print window lays them out.
ReportData prescriptionRows(LoginContext& ctx, bool western, const QString& visit, const QString& number)
{
    // A fresh print object for each call, so the visit set here cannot carry over into the next
    // sample.
    PrescriptionPrint print(ctx);
    print.setVisitNumber(visit);
    if (western)
        return print.westernRows(number);
    ReportData rows;
    print.layoutHerbs(number, rows);
    return rows;
}

SampleSource prescriptions(bool western)
{
    SampleSource s;
    s.caption = western ? QStringLiteral("中西药处方：最近一张") : QStringLiteral("中草药处方：最近一张");
    s.templateName = western ? QStringLiteral("门诊中西药处方") : QStringLiteral("门诊中草药处方");
    s.variableNames = {QStringLiteral("YYMC"), QStringLiteral("ZJE")};
    // Captures western by value because the callback runs after this function has returned. why
    // must point to a string: it is written when no line is found, together with an empty result.
    s.read = [western](LoginContext& ctx, const QString& visit, QString* why) -> std::optional<SampleRows> {
        const auto last = reports::designer::latestLine(*ctx.connection, visit, QStringLiteral("FYLX = ?"),
                                                        {western ? kWesternFee : kHerbalFee});
        if (!last) {
            *why = western ? QStringLiteral("没有中西药处方") : QStringLiteral("没有中草药处方");
            return std::nullopt;
        }
        SampleRows rows;
        rows.data = prescriptionRows(ctx, western, last->visit, last->number);
        PrescriptionPrint print(ctx);
        print.setVisitNumber(last->visit);
        rows.caption = QStringLiteral("就诊号 %1 处方 %2").arg(last->visit, last->number);
        rows.answers = reports::designer::sampleAnswers(ctx, {{QStringLiteral("ZJE"), print.total(last->number)}});
        return rows;
    };
    // With an empty visit and number only the column names are of use, so the designer can list
    // the fields before any prescription exists.
    s.columns = [western](LoginContext& ctx) { return prescriptionRows(ctx, western, {}, {}).columns(); };
    return s;
}

SampleSource examinationOrders()
{
    SampleSource s;
    s.caption = QStringLiteral("检查治疗单：最近一张");
    s.templateName = QStringLiteral("检查治疗单");
    s.variableNames = {QStringLiteral("YYMC"), QStringLiteral("XM"), QStringLiteral("MZID"), QStringLiteral("CZY")};
    s.read = [](LoginContext& ctx, const QString& visit, QString* why) -> std::optional<SampleRows> {
        const auto last = reports::designer::latestLine(*ctx.connection, visit, QStringLiteral("FYLX <> ? AND FYLX <> ?"),
                                                        {kWesternFee, kHerbalFee});
        if (!last) {
            *why = QStringLiteral("没有检查治疗项目");
            return std::nullopt;
        }
        SampleRows rows;
        // The number comes first here and the visit second, the reverse of the caption below; both
        // are passed as text, so a swap would still compile.
        rows.data = ExaminationOrder::sheetRows(*ctx.connection, last->number, last->visit);
        rows.caption = QStringLiteral("就诊号 %1 单号 %2").arg(last->visit, last->number);
        rows.answers = reports::designer::sampleAnswers(ctx, {{QStringLiteral("XM"), last->name},
                                                              {QStringLiteral("MZID"), last->visit},
                                                              {QStringLiteral("CZY"), ctx.userName}});
        return rows;
    };
    s.columns = [](LoginContext& ctx) { return ExaminationOrder::sheetRows(*ctx.connection, {}, {}).columns(); };
    return s;
}

} // namespace

void addDoctorSamples()
{
    reports::designer::addSampleSource(prescriptions(true));
    reports::designer::addSampleSource(prescriptions(false));
    reports::designer::addSampleSource(examinationOrders());
}

} // namespace zorvel
