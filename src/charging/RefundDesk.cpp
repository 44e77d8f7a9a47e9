/*
 * Holds the three lists of the refund window and passes a chosen row on to Refund. A query fills
 * the prescription list and empties both detail lists; showing a row then loads its charge lines
 * and, for a drug prescription, its drug rows as well. Rows are read by column name from the
 * prescription list, so a query has to come before details or a refund. A refund does not reload
 * the lists, so the caller must query again to see its marks.
 */
#include "RefundDesk.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// MZID and MZCFH must stay among these columns: showDetails and refund read them by name to
// identify the prescription.
QList<ColumnSpec> prescriptionColumns()
{
    return {{"MZID", "就诊号"},     {"MZCFH", "处方号"},      {"MZNAME", "姓名"},
            {"MZSEX", "性别"},      {"MainDoctor", "医生"},   {"SFOperator", "收操作员"},
            {"SFDate", "收费日期", K::DateTime}};
}

QList<ColumnSpec> chargeLineColumns()
{
    return {{"MZNAME", "姓名"},
            {"MZSEX", "性别"},
            {"MZCFH", "处方号"},
            {"TFOperator", "退费操作员"},
            {"TFDate", "退费时间", K::DateTime},
            {"SFOperator", "收费操作员"},
            {"SFDate", "收费日期", K::DateTime},
            {"SFXM", "收费项目"},
            {"SUMJE", "金额", K::Money},
            {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number},
            {"MainDoctor", "医生"},
            {"JZKS", "就诊科室"},
            {"ZXKS", "执行科室"},
            {"MZTEL", "电话"},
            {"MZADDRESS", "地址"}};
}

QList<ColumnSpec> drugRowColumns()
{
    return {{"CFLR", "药品名称"},
            {"GG", "规格"},
            {"YCJL", "一次剂量", K::Number},
            {"JLDW", "剂量单位"},
            {"SL", "数量", K::Number},
            {"LSDW", "零售单位"},
            {"LSDJ", "零售单价", K::Money},
            {"CFL", "拆分率", K::Number},
            {"CFHDJ", "拆分后单价", K::Number},
            {"JE", "金额", K::Money},
            {"YPFL", "药品分类"},
            {"JZKS", "就诊科室"},
            {"MainDoctor", "医生"},
            {"Operator", "操作员"},
            {"CreateDate", "日期", K::DateTime}};
}

} // namespace

// The context is kept by reference and must outlive this object.
RefundDesk::RefundDesk(const LoginContext& ctx)
    : ctx_(ctx)
    , prescriptions_(prescriptionColumns())
    , chargeLines_(chargeLineColumns())
    , drugRows_(drugRowColumns())
{
}

QString RefundDesk::queryFirstMessage()
{
    return QStringLiteral("请输入患者【就诊号】并按查询操作！");
}

QString RefundDesk::doneMessage()
{
    return QStringLiteral("退 费 操 作 成 功！");
}

bool RefundDesk::query(const QString& visitNumber)
{
    const QString visit = visitNumber.trimmed();
    // A blank number leaves the lists of the previous query as they are.
    if (visit.isEmpty())
        return false;
    // DISTINCT folds the lines of a prescription into one row as long as the selected columns
    // agree; lines charged at two different times give two rows.
    prescriptions_.load(*ctx_.connection,
                        QStringLiteral("SELECT DISTINCT MZID, MZCFH, MZNAME, MZSEX, SFDate, MainDoctor, SFOperator "
                                       "FROM MZ_MXZ WHERE MZID = ? AND %1 ORDER BY SFDate, MZCFH")
                            .arg(dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("SFDate"))),
                        {visit});
    // The details belong to the visit listed before, so they go as soon as the new list is loaded.
    chargeLines_.clear();
    drugRows_.clear();
    detail_ = Detail::ChargeLines;
    // Reached only when the load did not throw, so a failed first query does not open the way to a
    // refund.
    queried_ = true;
    return true;
}

void RefundDesk::showDetails(int row)
{
    const QVariant visit = prescriptions_.value(row, QStringLiteral("MZID"));
    const QVariant number = prescriptions_.value(row, QStringLiteral("MZCFH"));
    if (!visit.isValid())
        return;
    Connection& c = *ctx_.connection;
    chargeLines_.load(c, QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? ORDER BY XH"), {visit, number});
    // The first line by XH decides for the whole prescription: if its SFXM is 药品费 the drug rows
    // are shown, otherwise the charge lines. The charge lines are loaded in both cases.
    const bool drugs = chargeLines_.rowCount() > 0
        && chargeLines_.value(0, QStringLiteral("SFXM")).toString().trimmed() == QStringLiteral("药品费");
    if (drugs)
        drugRows_.load(c, QStringLiteral("SELECT * FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY MAINFZH, SUBFZH"),
                       {visit, number});
    else
        drugRows_.clear();
    // Switched last, so a load that throws leaves the previous choice of list in place.
    detail_ = drugs ? Detail::DrugRows : Detail::ChargeLines;
}

Refund::Result RefundDesk::refund(int row)
{
    // The row's own visit number: the field may have been changed since the
    // query, and a prescription number alone is not unique across visits.
    const QString visit = prescriptions_.value(row, QStringLiteral("MZID")).toString();
    const QString number = prescriptions_.value(row, QStringLiteral("MZCFH")).toString();
    // The outcome is shared with a prescription that has no charged lines; here the message is
    // what tells the user to query first.
    if (!queried_ || visit.trimmed().isEmpty())
        return {Refund::Outcome::NothingCharged, queryFirstMessage()};
    return Refund::refund(ctx_, visit, number);
}

} // namespace zorvel
