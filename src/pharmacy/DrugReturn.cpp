/*
 * Takes a dispensed prescription back to waiting, after leading the user from today's patients to
 * their prescriptions and lines. The three lists form a chain: loading patients empties the two
 * below, and choosing a patient empties the lines. returnDrugs() does not rely on the listed row
 * being current; its update tests the dispensed state itself and is logged in the same
 * transaction.
 */
#include "DrugReturn.h"

#include "audit/OperationLog.h"
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

QList<ColumnSpec> patientColumns()
{
    return {{"MZID", "就诊号"}, {"MZNAME", "姓名"}};
}

QList<ColumnSpec> prescriptionColumns()
{
    return {{"MZID", "就诊号"},       {"MZCFH", "处方号"},    {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number}, {"MainDoctor", "医生"}, {"JZKS", "就诊科室"},
            {"ZXKS", "执行科室"},      {"SUMJE", "金额", K::Money}, {"FYDate", "发药时间", K::DateTime}};
}

QList<ColumnSpec> lineColumns()
{
    return {{"SUBFZH", "序号", K::Number},  {"MAINFZH", "组号", K::Number}, {"CFLR", "处方内容"},
            {"GG", "规格"},                 {"YYFS", "用药方式"},           {"ZXPL", "执行频率"},
            {"YCJL", "一次剂量", K::Number}, {"JLDW", "剂量单位"},           {"ZYFS", "中药副数", K::Number},
            {"SL", "领用总量", K::Number},   {"SLDW", "总量单位"},           {"LSDJ", "单价", K::Money},
            {"JE", "金额", K::Money},        {"MainDoctor", "医师"},         {"CreateDate", "日期", K::DateTime}};
}

} // namespace

DrugReturn::DrugReturn(const LoginContext& ctx)
    : ctx_(ctx)
    , patients_(patientColumns())
    , prescriptions_(prescriptionColumns())
    , lines_(lineColumns())
{
}

QString DrugReturn::returnedMessage()
{
    return QStringLiteral("退药操作成功！");
}

QString DrugReturn::notDispensedMessage()
{
    return QStringLiteral("该处方已不是发药状态（已被退药），本次没有退药！");
}

void DrugReturn::loadPatients()
{
    // Visit numbers rise with the registration's row key, so this is
    // "highest visit number first" without comparing numbers held as text.
    patients_.load(*ctx_.connection,
                   QStringLiteral("SELECT MZID, MZNAME FROM MZ_GH WHERE MZID IN (SELECT MZID FROM MZ_CFXX WHERE %1) "
                                  "ORDER BY XH DESC")
                       .arg(dialect::onOrAfterToday(ctx_.dialect, QStringLiteral("CreateDate"))));
    // What the lower lists show belongs to a patient picked from the former list. They are emptied
    // only after the new list is loaded, so a failed load leaves them alone.
    prescriptions_.clear();
    lines_.clear();
}

void DrugReturn::choosePatient(int row)
{
    const QVariant visit = patients_.value(row, QStringLiteral("MZID"));
    // A row that is not in the list yields no visit number, and the lists stay as they are.
    if (!visit.isValid())
        return;
    // MZNAME has no column in this list but is selected because confirmation() reads it from the
    // row.
    prescriptions_.load(*ctx_.connection,
                        QStringLiteral("SELECT MZID, MZCFH, MZNAME, DJ, SL, MainDoctor, JZKS, ZXKS, SUMJE, FYDate FROM MZ_MXZ "
                                       "WHERE FYLX = ? AND %1 AND MZID = ? ORDER BY XH")
                            .arg(dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("FYDate"))),
                        {QStringLiteral("中西药费"), visit});
    lines_.clear();
}

void DrugReturn::choosePrescription(int row)
{
    const QVariant visit = prescriptions_.value(row, QStringLiteral("MZID"));
    if (!visit.isValid())
        return;
    // The visit is part of the condition as well as the prescription number, just as in the update
    // of returnDrugs().
    lines_.load(*ctx_.connection,
                QStringLiteral("SELECT * FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY MAINFZH, SUBFZH"),
                {visit, prescriptions_.value(row, QStringLiteral("MZCFH"))});
}

QString DrugReturn::confirmation(int row) const
{
    if (row < 0 || row >= prescriptions_.rowCount())
        return {};
    auto text = [&](const char* field) { return prescriptions_.value(row, QString::fromLatin1(field)).toString().trimmed(); };
    return QStringLiteral("确定要进行退药操作吗？\n\n    姓名:%1\n    就诊号:%2\n    处方号:%3")
        .arg(text("MZNAME"), text("MZID"), text("MZCFH"));
}

DrugReturn::Outcome DrugReturn::returnDrugs(int row)
{
    if (row < 0 || row >= prescriptions_.rowCount())
        return Outcome::NoPrescription;
    Connection& c = *ctx_.connection;
    // Taken once, so that TYDate and the log entry carry the same time.
    const QString now = nowStamp();
    const QString number = prescriptions_.value(row, QStringLiteral("MZCFH")).toString().trimmed();
    const QString visit = prescriptions_.value(row, QStringLiteral("MZID")).toString().trimmed();
    Transaction t(c);
    // Test and change are one statement: if another workstation has returned the prescription
    // meanwhile, its FYDate is already empty and no row matches. RETURNING hands back the amount
    // of each row changed, so no second read is needed. FYDate gets the empty-date stamp, the
    // value take() in Dispensing accepts as waiting.
    QSqlQuery q = c.exec(QStringLiteral("UPDATE MZ_MXZ SET TYDate = ?, TYOperator = ?, FYDate = ?, FYOperator = ? "
                                        "WHERE MZCFH = ? AND MZID = ? AND %1 RETURNING SUMJE")
                             .arg(dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("FYDate"))),
                         {now, ctx_.userName, stampText(emptyDate()), QStringLiteral(""), number, visit});
    double amount = 0;
    int changed = 0;
    // One result row comes per header row changed: amounts of 12.50 and 7.50 give an amount of 20
    // and a count of 2.
    for (; q.next(); ++changed)
        amount += q.value(0).toDouble();
    // Ends the update's result set before the log entry and the commit run on the same connection.
    q.finish();
    // Nothing was changed, so this leaves without a commit or a log entry, and the list stays on
    // show.
    if (changed == 0)
        return Outcome::NotDispensed;
    // Logged before the commit so that the return and its entry are stored together or not at all.
    // The quantity is the number of MZ_MXZ rows changed, not a quantity of drugs.
    audit::log(c, ctx_,
               {.action = audit::action::kDrugReturn, .visit = visit, .prescription = number,
                .table = QStringLiteral("MZ_MXZ"), .amount = amount, .quantity = double(changed), .time = now});
    t.commit();
    // Emptied only once the commit has gone through, since the listed rows still show the old
    // dispensing date. The lines list is left as it is.
    prescriptions_.clear();
    return Outcome::Returned;
}

} // namespace zorvel
