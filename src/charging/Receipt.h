#pragma once
// The receipt "门诊收费单" of one charge, as the till prints it after charging
// and as the till's and 处方查询's "发票重打" print it again: the rows of a
// reprint and the answers to the template's variables. Header-only, so the
// look-up windows share it without linking the till.

#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"
#include "db/Transaction.h"
#include "reports/ReportData.h"
#include "reports/ReportLayout.h"
#include "startup/LoginContext.h"

#include <QVariantList>

#include <optional>

namespace zorvel::receipt {

// The rows of a reprint: MZNAME, MZID, FYLX and the sum of SUMJE (each
// line's amount to the cent, as the charge's own receipt) as JE of the
// visit's lines charged at chargeTime ("yyyy-MM-dd hh:mm:ss"), one per name
// and fee type, refunded lines too but in rows of their own: TFBZ "已退费"
// marks them ("" on the others) and TFJE carries their amount (0 on the
// others), so that SUM(TFJE) is what was paid back. binds receives the values.
inline QString reprintSql(SqlDialect dialect, QVariantList& binds, const QString& visit, const QString& chargeTime)
{
    const SqlCond at = dialect::exactInstant(dialect, QStringLiteral("SFDate"), chargeTime);
    binds = QVariantList{visit} + at.binds;
    const QString refunded = QLatin1Char('(') + dialect::isNotEmptyDate(dialect, QStringLiteral("TFDate"))
        + QLatin1Char(')');
    const QString sum = dialect::moneySum(dialect, QStringLiteral("SUMJE"));
    return QStringLiteral("SELECT MZNAME, MZID, FYLX, %1 AS JE, CASE WHEN %2 THEN '已退费' ELSE '' END AS TFBZ, "
                          "CASE WHEN %2 THEN %1 ELSE 0 END AS TFJE FROM MZ_MXZ WHERE MZID = ? AND ")
               .arg(sum, refunded)
        + at.sql
        + QStringLiteral(" GROUP BY MZNAME, MZID, FYLX, %1 ORDER BY FYLX, TFBZ").arg(refunded);
}

// The rows of a reprint (reprintSql), read with the reprint's operation-log
// row in one transaction on the primary (a report window may read from a
// replica, which takes no writes): no reprint goes unrecorded. Throws DbError.
inline reports::ReportData reprintRows(const LoginContext& ctx, const QString& visit, const QString& chargeTime)
{
    Connection& c = ctx.writer();
    Transaction t(c);
    QVariantList binds;
    QSqlQuery q = c.exec(reprintSql(c.dialect(), binds, visit, chargeTime), binds);
    reports::ReportData rows = reports::ReportData::fromQuery(q);
    q.finish();
    if (rows.isEmpty())
        return rows;
    audit::log(c, ctx,
               {.action = audit::action::kReceiptReprint, .visit = visit, .table = QStringLiteral("MZ_MXZ"),
                .key = chargeTime});
    t.commit();
    return rows;
}

// What the receipt's variables say: XM the patient's name, MZID the visit,
// CZY the operator, SFRQ the charge time and, when a total is given, ZJE.
struct Facts {
    QString name, visit, operatorName, chargeTime;
    std::optional<QString> total; // unanswered: the receipt sums its own rows
};

inline reports::VariableAnswers variables(const Facts& facts)
{
    return [facts](const QString& v) -> std::optional<QString> {
        if (v == QLatin1String("XM"))
            return facts.name;
        if (v == QLatin1String("MZID"))
            return facts.visit;
        if (v == QLatin1String("CZY"))
            return facts.operatorName;
        if (v == QLatin1String("ZJE"))
            return facts.total;
        if (v == QLatin1String("SFRQ"))
            return facts.chargeTime;
        return std::nullopt;
    };
}

} // namespace zorvel::receipt
