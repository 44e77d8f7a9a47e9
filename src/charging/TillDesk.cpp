/*
 * Runs the till's read queries and keeps the results of two of them in models: the drugs of one
 * prescription and the lines of a time range. Each load binds its values as parameters. Receipt
 * rows are not kept but returned to the caller, from one of two sources depending on whether it is
 * a reprint.
 */
#include "TillDesk.h"

#include "Charge.h"
#include "Receipt.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel {

namespace {
using K = ColumnSpec::Kind;
} // namespace

// Keeps a reference to ctx, which must outlive this object. The detail columns stand in the same
// order as the SELECT in showDrugs; change both together.
TillDesk::TillDesk(const LoginContext& ctx)
    : ctx_(ctx)
    , detail_({{"CFLR", "处方内容"}, {"LSDJ", "单价", K::Money}, {"JE", "金额", K::Money}, {"GG", "规格"},
               {"YYFS", "用药方式"}, {"ZXPL", "执行频率"}, {"YCJL", "一次剂量", K::Number}, {"JLDW", "剂量单位"},
               {"ZYFS", "中药副数"}, {"SL", "领用总量", K::Number}, {"LSDW", "总量单位"}})
    , reprints_({{"MZID", "就诊号"}, {"MZCFH", "处方号"}, {"CreateDate", "创建日期", K::DateTime}, {"MZNAME", "姓名"},
                 {"MZSEX", "性别"}, {"SFXM", "收费项目"}, {"DJ", "单价", K::Money}, {"SL", "数量", K::Number},
                 {"MainDoctor", "医生"}, {"JZKS", "就诊科室"}, {"ZXKS", "执行科室"}, {"SUMJE", "金额", K::Money},
                 {"SFOperator", "收费人员"}, {"SFDate", "收费时间", K::DateTime}, {"TFOperator", "退费操作员"},
                 {"TFDate", "退费时间", K::DateTime}, {"MZTEL", "电话"}, {"MZADDRESS", "地址"}})
{
}

void TillDesk::showDrugs(const TillLines& lines, int row)
{
    // A prescription is looked up by visit and prescription number together, both taken from the
    // given row.
    detail_.load(*ctx_.connection,
                 QStringLiteral("SELECT CFLR, LSDJ, JE, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, LSDW FROM MZ_CFXX "
                                "WHERE MZID = ? AND MZCFH = ? ORDER BY SUBFZH"),
                 {lines.value(row, QStringLiteral("MZID")), lines.value(row, QStringLiteral("MZCFH"))});
}

void TillDesk::queryReprints(const QString& from, const QString& to)
{
    // The range supplies its SQL and its binds as a pair, so they must be passed on together. It
    // filters on the creation time, not the charge time, which is why uncharged lines appear too.
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("CreateDate"), from, to);
    reprints_.load(*ctx_.connection,
                   QStringLiteral("SELECT * FROM MZ_MXZ WHERE ") + range.sql
                       + QStringLiteral(" ORDER BY CreateDate DESC, XH DESC"),
                   range.binds);
}

reports::ReportData TillDesk::receiptRows(const QString& visit, const QString& chargeTime, bool reprint) const
{
    if (reprint)
        return receipt::reprintRows(ctx_, visit, chargeTime);
    QVariantList binds;
    // receiptSql fills binds, so it has to finish before exec reads them; keep the two calls as
    // separate statements.
    const QString sql = Charge::receiptSql(ctx_, binds, visit, chargeTime);
    QSqlQuery q = ctx_.connection->exec(sql, binds);
    return reports::ReportData::fromQuery(q);
}

} // namespace zorvel
