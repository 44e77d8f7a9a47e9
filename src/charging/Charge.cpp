#include "Charge.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/Transaction.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QSqlQuery>

namespace zorvel {

QString Charge::conflictMessage()
{
    return QStringLiteral("收费项目已被其他工作站收费、退费或修改，本次收费没有完成，请重新调入患者！");
}

QString Charge::withdrawnMessage(const QString& name, const QString& visitNumber, const QString& withdrawnAt)
{
    return QStringLiteral("该患者已经退号，不能收费！\n\n    姓名:%1\n    就诊号:%2\n    退号时间:%3")
        .arg(name, visitNumber, withdrawnAt);
}

namespace {

struct Demand {
    DrugKey drug;
    QString prescription; // MZCFH
    double quantity = 0;
};

// What the listed drug prescriptions need, per prescription and drug.
std::vector<Demand> drugDemand(Connection& c, const std::vector<ChargeLine>& lines)
{
    QStringList marks;
    QVariantList binds;
    for (const ChargeLine& l : lines)
        if (l.xh.isValid() && l.sfxm.trimmed() == QStringLiteral("药品费")) {
            marks << QStringLiteral("?");
            binds << l.xh;
        }
    std::vector<Demand> out;
    if (marks.isEmpty())
        return out;
    const SqlDialect d = c.dialect();
    QSqlQuery q = c.exec(
        QStringLiteral("SELECT c.CFLR, c.GG, c.GRDW, c.LSDW, c.CFL, c.GRDJ, c.GRDJCFH, c.LSDJ, c.CFHDJ, SUM(c.SL), c.MZCFH "
                       "FROM MZ_MXZ m JOIN MZ_CFXX c ON c.MZID = m.MZID AND c.MZCFH = m.MZCFH "
                       "WHERE m.XH IN (%1) AND %2 AND %3 "
                       "GROUP BY c.MZCFH, c.CFLR, c.GG, c.GRDW, c.LSDJ, c.LSDW, c.CFL, c.GRDJ, c.GRDJCFH, c.CFHDJ "
                       "ORDER BY c.CFLR, c.GG, c.MZCFH")
            .arg(marks.join(QStringLiteral(", ")), dialect::isEmptyDate(d, QStringLiteral("m.SFDate")),
                 dialect::isEmptyDate(d, QStringLiteral("m.TFDate"))),
        binds);
    while (q.next()) {
        Demand dm;
        dm.drug = stock::keyFrom(q);
        dm.quantity = q.value(9).toDouble();
        dm.prescription = q.value(10).toString();
        out.push_back(dm);
    }
    return out;
}

QString shortage(const DrugKey& d)
{
    return QStringLiteral("药品名称:【%1】库存不足\n规     格：【%2】").arg(d.name.trimmed(), d.gg.trimmed());
}

} // namespace

Charge::Result Charge::charge(const LoginContext& ctx, const QString& visitNumber, const std::vector<ChargeLine>& lines,
                              const QString& chargeTime)
{
    Result r;
    if (lines.empty() || money::sumCents(lines, [](const ChargeLine& l) { return l.sumje; }) <= 0)
        return r;

    Connection& c = *ctx.connection;
    const SqlDialect d = c.dialect();
    Transaction t(c);
    if (const auto w = visit::withdrawalOf(c, visitNumber, true)) {
        r.outcome = Outcome::Withdrawn;
        r.message = withdrawnMessage(w->name, visitNumber, w->time);
        return r; // rolled back: nothing changed
    }
    if (ctx.stockManaged()) {
        const std::vector<Demand> demand = drugDemand(c, lines);
        std::vector<DrugKey> drugs;
        for (const Demand& dm : demand)
            drugs.push_back(dm.drug);
        const std::vector<std::optional<StockRow>> rows = stock::findEach(c, drugs, true);
        for (size_t i = 0; i < demand.size(); ++i)
            if (demand[i].quantity > (rows[i] ? rows[i]->quantity : 0.0)) {
                r.outcome = Outcome::StockShort;
                r.message = shortage(demand[i].drug);
                return r; // rolled back: nothing changed
            }
        // Every batch at once; when that cannot be (a batch shared by two
        // prescriptions, one short or gone) one after another, as below.
        std::vector<stock::Taking> takings;
        for (size_t i = 0; i < demand.size(); ++i)
            if (rows[i])
                takings.push_back({rows[i]->key, demand[i].quantity,
                                   {stock::Kind::Charge, visitNumber, demand[i].prescription, {}, ctx.userName,
                                    chargeTime}});
        const bool allTaken = takings.size() == demand.size() && stock::takeEach(c, takings);
        for (size_t i = 0; i < demand.size() && !allTaken; ++i) {
            // Two prescriptions of one drug share a batch: the second group
            // may find it short although each passed alone.
            const stock::Movement why{stock::Kind::Charge, visitNumber, demand[i].prescription, {}, ctx.userName,
                                      chargeTime};
            if (!rows[i] || !stock::take(c, rows[i]->key, demand[i].quantity, why)) {
                if (rows[i] && stock::find(c, demand[i].drug, true)) {
                    r.outcome = Outcome::StockShort;
                    r.message = shortage(demand[i].drug);
                    return r;
                }
                r.warnings << QStringLiteral("2:真是见鬼了！");
            }
        }
    }

    // Only lines still open as they were read are marked.
    const QString open = dialect::isEmptyDate(d, QStringLiteral("SFDate")) + QStringLiteral(" AND ")
        + dialect::isEmptyDate(d, QStringLiteral("TFDate"));
    for (const ChargeLine& l : lines) {
        if (l.xh.isValid()) {
            const int marked = c.execAffected(
                QStringLiteral("UPDATE MZ_MXZ SET SFDate = ?, SFOperator = ? WHERE XH = ? AND SUMJE = ? AND ") + open,
                {chargeTime, ctx.userName, l.xh, l.sumje});
            if (marked != 1) {
                r.outcome = Outcome::Conflict;
                r.message = conflictMessage();
                return r;
            }
            continue;
        }
        // Column names are compared without regard to case, as the database does.
        QVariantMap v;
        for (auto it = l.values.cbegin(); it != l.values.cend(); ++it)
            v[it.key().toUpper()] = it.value();
        v[QStringLiteral("SFDATE")] = chargeTime;
        v[QStringLiteral("SFOPERATOR")] = ctx.userName;
        v[QStringLiteral("MZID")] = visitNumber;
        QStringList cols;
        QStringList marks;
        QVariantList binds;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            cols << dialect::checkedIdentifier(it.key());
            marks << QStringLiteral("?");
            binds << it.value();
        }
        c.exec(QStringLiteral("INSERT INTO MZ_MXZ (%1) VALUES (%2)")
                   .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               binds);
    }
    // Its time is the charge's: the check of the log finds a charge's row by
    // visit and SFDate.
    audit::log(c, ctx,
               {.action = audit::action::kCharge, .visit = visitNumber, .table = QStringLiteral("MZ_MXZ"),
                .amount = money::fromCents(money::sumCents(lines, [](const ChargeLine& l) { return l.sumje; })),
                .quantity = double(lines.size()), .time = chargeTime});
    t.commit();
    r.outcome = Outcome::Charged;
    return r;
}

QString Charge::receiptSql(const LoginContext& ctx, QVariantList& binds, const QString& visitNumber,
                           const QString& chargeTime)
{
    const SqlCond at = dialect::exactInstant(ctx.dialect, QStringLiteral("SFDate"), chargeTime);
    binds = QVariantList{visitNumber} + at.binds;
    return QStringLiteral("SELECT MZID, FYLX, %1 AS JE FROM MZ_MXZ WHERE MZID = ? AND ")
               .arg(dialect::moneySum(ctx.dialect, QStringLiteral("SUMJE")))
        + at.sql
        + QStringLiteral(" GROUP BY MZID, FYLX ORDER BY FYLX");
}

} // namespace zorvel
