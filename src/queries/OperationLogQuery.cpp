/*
 * Turns the log window's filter into one SQL condition with bound values and hands it to the paged
 * model, which reads and keeps the rows. run() asks refusal() first, then builds condition();
 * columns() fixes both what is selected and what is shown. The other functions are static and
 * touch no member, so a filter can be checked or a log verified without a list being open.
 */
#include "OperationLogQuery.h"

#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"

#include <QRegularExpression>

namespace zorvel {

OperationLogQuery::OperationLogQuery(const LoginContext& ctx)
    : ctx_(ctx)
{
}

QList<ColumnSpec> OperationLogQuery::columns()
{
    using K = ColumnSpec::Kind;
    return {{"XH", "序号", K::Number},   {"CZSJ", "时间", K::DateTime}, {"GZZ", "工作站"},    {"KS", "科室"},
            {"CZY", "操作员"},           {"CZ", "操作"},                {"MZID", "就诊号"},   {"MZCFH", "处方号"},
            {"DJH", "单号"},             {"BM", "表"},                  {"JZ", "键"},         {"JE", "金额", K::Money},
            {"SL", "数量", K::Number},   {"XGQ", "修改前"},             {"XGH", "修改后"}};
}

QStringList OperationLogQuery::actions()
{
    namespace a = audit::action;
    return {a::kLogin,         a::kLoginFailed,       a::kLoginDelayed,     a::kLogout,         a::kRegistration,
            a::kWithdrawal,    a::kPrescriptionSave,  a::kPrescriptionDelete, a::kExaminationOrder, a::kRecordSave,
            a::kRecordCorrection, a::kRecordDelete,   a::kCharge,           a::kReceiptReprint, a::kRefund,
            a::kDispensing,    a::kDrugReturn,        a::kStockIn,          a::kSupplierReturn, a::kStockTake,
            a::kPriceChange,   a::kBasicInfoSave,     a::kRightsChange,     a::kPasswordSet,    a::kPasswordChange,
            a::kDataCleanup,   a::kStockImport,       a::kBackup,           a::kRestore,        a::kTemplatePush,
            a::kProgramPush,   a::kClinicName};
}

std::optional<QString> OperationLogQuery::refusal(const LogFilter& f)
{
    // A stamp passes when normaliseStamp() gives it back unchanged: one that it would rewrite is
    // refused, since condition() binds the text as typed, apart from the trimming.
    for (const auto& [caption, stamp] : {std::pair{"起始时间", f.from}, {"终止时间", f.to}})
        if (!stamp.trimmed().isEmpty() && normaliseStamp(stamp.trimmed()) != stamp.trimmed())
            return QStringLiteral("%1不是正确的时间（yyyy-mm-dd hh:mm:ss）！").arg(QString::fromUtf8(caption));
    // Digits alone pass, so "12a" and "-5" are refused; an empty field is not tested, as it
    // filters nothing.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    for (const auto& [caption, number] : {std::pair{"就诊号", f.visit}, {"处方号", f.prescription}, {"单号", f.document}})
        if (!number.trimmed().isEmpty() && !digits.match(number.trimmed()).hasMatch())
            return QStringLiteral("%1只能是数字！").arg(QString::fromUtf8(caption));
    return std::nullopt;
}

SqlCond OperationLogQuery::condition(SqlDialect d, const LogFilter& f)
{
    // A part and its values are added together, so the ? marks and the binds stay in the same
    // order.
    QStringList parts;
    QVariantList binds;
    const QString from = f.from.trimmed(), to = f.to.trimmed();
    if (!from.isEmpty() && !to.isEmpty()) {
        const SqlCond range = dialect::dateTimeRange(d, QStringLiteral("CZSJ"), from, to);
        parts << range.sql;
        binds += range.binds;
    } else if (!from.isEmpty()) {
        parts << QStringLiteral("CZSJ >= ?");
        binds << from;
    } else if (!to.isEmpty()) {
        parts << QStringLiteral("CZSJ <= ?");
        binds << to;
    }
    // The column names are literals from this table and may be put into the SQL text; the values
    // come from the user and are bound. The match is exact, not a search within the text.
    for (const auto& [column, value] :
         {std::pair{"CZY", f.operatorName}, {"KS", f.department}, {"CZ", f.action}, {"MZID", f.visit},
          {"MZCFH", f.prescription}, {"DJH", f.document}})
        if (!value.trimmed().isEmpty()) {
            parts << QStringLiteral("%1 = ?").arg(QLatin1String(column));
            binds << value.trimmed();
        }
    // The model writes WHERE before the condition, so an empty filter still needs an expression
    // there.
    if (parts.isEmpty())
        parts << QStringLiteral("1 = 1");
    return {parts.join(QStringLiteral(" AND ")), binds};
}

void OperationLogQuery::run(const LogFilter& f)
{
    // The rows listed before stay as they are.
    if (refusal(f))
        return;
    rows_.setQuery(ctx_.connection, QString::fromLatin1(audit::kLogTable), QStringLiteral("XH"), columns(),
                   condition(ctx_.dialect, f));
    // Without an order column the model sorts by its key, XH, alone.
    rows_.run({}, Qt::DescendingOrder);
}

audit::Check OperationLogQuery::verify(Connection& c, const std::function<bool()>& keepGoing)
{
    return audit::check(c, keepGoing);
}

} // namespace zorvel
