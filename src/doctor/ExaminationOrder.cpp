#include "ExaminationOrder.h"

#include "audit/OperationLog.h"

#include "DiscardMarker.h"
#include "MedicalRecord.h"
#include "VisitNumber.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/RowBuffer.h"
#include "db/Transaction.h"
#include "registration/PrescriptionHeader.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel {

namespace {

const QString kSheet = QStringLiteral("检查治疗单");

// A trimmed text to store; never NULL, an empty text stays an empty text.
QVariant text(const QString& s)
{
    // A null text and one of blanks both end as the non-null empty text; " 12 " is stored as "12".
    const QString t = s.trimmed();
    return t.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(t);
}

// The order must match the Column enum of the class: FYLX is column 0 (Hidden), SUMJE column 6
// (Amount).
QList<ColumnSpec> gridColumns()
{
    using K = ColumnSpec::Kind;
    return {{"FYLX", "费用类型"},
            {"SFXM", "收费项目"},
            {"DJ", "单价", K::Money, true},
            {"SL", "数量", K::Number, true},
            {"JZKS", "就诊科室"},
            {"ZXKS", "执行科室", K::Text, true},
            {"SUMJE", "金额", K::Money}};
}

} // namespace

ExaminationOrder::ExaminationOrder(const LoginContext& ctx, PrescriptionHeader& header)
    : ctx_(ctx)
    , header_(header)
    , lines_(*ctx.connection, gridColumns())
{
}

QVariantMap ExaminationOrder::addedValues() const
{
    return {{QStringLiteral("JZKS"), ctx_.medOffice}};
}

ExaminationOrder::SaveResult ExaminationOrder::save(const QDateTime& now)
{
    const QDateTime at(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString saveTime = stampText(at);
    const QString number = MakeTimeCode(at);
    if (!lines_.hasLines())
        return {Outcome::NothingToSave, QStringLiteral("保 存 失 败！"), {}};
    try {
        EnsureVisitNumber(ctx_, header_);
    } catch (const DbError& e) {
        return {Outcome::NoVisit, visitNumberFailure(e.message()), {}};
    }

    const QString appointment = normaliseStamp(header_.appointment);
    const QString empty = stampText(emptyDate());
    const QVariantMap common{
        {"MZID", text(header_.visitNumber)},
        {"GHYYDate", appointment.isEmpty() ? empty : appointment},
        {"MZNAME", text(header_.name)},
        {"MZSEX", text(header_.sex())},
        {"MZAGEONE", text(header_.ageYears)},
        {"MZAGETWO", text(header_.ageMonths)},
        {"MZWEIGHT", text(header_.weight)},
        {"MZADDRESS", text(header_.address)},
        {"MZTEL", text(header_.tel)},
        {"MZDIAGNOSIS", text(header_.diagnosis)},
        {"SFZH", text(header_.idNumber)},
        {"JZKS", text(ctx_.medOffice)},
        {"MainDoctor", text(ctx_.userName)},
        {"CreateDate", saveTime},
        {"SFDate", empty},
        {"TFDate", empty},
        {"FYDate", empty},
        {"TYDate", empty},
        {"FYOperator", text({})},
        {"TYOperator", text({})},
        {"TFOperator", text({})},
        {"MZCFH", number},
    };
    try {
        Connection& c = *ctx_.connection;
        RowBuffer stored(QStringLiteral("MZ_MXZ"), ItemLines::fields(), QStringLiteral("XH"));
        int items = 0;
        double amount = 0;
        for (const QVariantMap& line : lines_.linesForSave(common)) {
            stored.appendRow(line);
            if (line.value(QStringLiteral("ZXKS")).toString() != QString::fromUtf8(kDiscardMarker)) {
                ++items;
                amount += line.value(QStringLiteral("SUMJE")).toDouble();
            }
        }
        Transaction t(c);
        stored.write(c);
        deleteMarkedRows(c, QStringLiteral("MZ_MXZ"), QStringLiteral("ZXKS"));
        // A walk-in registered here: records written so far join the visit.
        MedicalRecord::followToVisit(c, ctx_, header_, header_.prescriptionNumber);
        audit::log(c, ctx_,
                   {.action = audit::action::kExaminationOrder, .visit = header_.visitNumber.trimmed(),
                    .prescription = number, .table = QStringLiteral("MZ_MXZ"), .amount = amount,
                    .quantity = double(items), .after = header_.name.trimmed(), .time = saveTime});
        t.commit();
        MedicalRecord::forgetFiledRecords(header_);
    } catch (const DbError& e) {
        return {Outcome::Failed, e.message(), {}};
    }
    return {Outcome::Saved, {}, number};
}

reports::ReportData ExaminationOrder::sheetRows(Connection& c, const QString& prescriptionNumber, const QString& visit)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ? ORDER BY XH"),
                         {prescriptionNumber, visit});
    return reports::ReportData::fromQuery(q);
}

reports::PrintJob ExaminationOrder::storedSheet(const LoginContext& ctx, const QString& prescriptionNumber,
                                                const QString& visitNumber, const QString& patient,
                                                const QString& shownVisit)
{
    reports::PrintJob job;
    job.templateName = kSheet;
    job.messages = reports::PrintMessages::Examination;
    job.data = sheetRows(*ctx.connection, prescriptionNumber, visitNumber);
    job.variables = [patient, shownVisit](const QString& variable) -> std::optional<QString> {
        if (variable == QLatin1String("XM"))
            return patient;
        if (variable == QLatin1String("MZID"))
            return shownVisit;
        return std::nullopt;
    };
    return job;
}

reports::PrintJob ExaminationOrder::sheet(const QString& prescriptionNumber) const
{
    const QString visit = header_.visitNumber.trimmed().isEmpty() ? header_.prescriptionNumber.trimmed()
                                                                  : header_.visitNumber.trimmed();
    reports::PrintJob job = storedSheet(ctx_, prescriptionNumber, header_.visitNumber.trimmed(), header_.name.trimmed(), visit);
    const QString operatorName = ctx_.userName;
    job.variables = [answers = job.variables, operatorName](const QString& variable) -> std::optional<QString> {
        if (variable == QLatin1String("CZY"))
            return operatorName;
        return answers(variable); // YYMC: the clinic's name, answered by the print sequence
    };
    return job;
}

} // namespace zorvel
