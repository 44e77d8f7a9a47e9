#include "Charge.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/Transaction.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QHash>
#include <QSet>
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

// The summed quantity of one drug within one prescription. The prescription is kept apart so that
// each stock movement can name the one it belongs to.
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
    // Lines added at the till have no key and so add nothing to the demand, whatever their SFXM
    // says.
    for (const ChargeLine& l : lines)
        if (l.xh.isValid() && l.sfxm.trimmed() == QStringLiteral("药品费")) {
            marks << QStringLiteral("?");
            binds << l.xh;
        }
    std::vector<Demand> out;
    // Without this return the query would contain an empty IN list, which is not valid SQL.
    if (marks.isEmpty())
        return out;
    const SqlDialect d = c.dialect();
    // Each drug line leads to the drug rows of its whole prescription. The first nine columns
    // stand in the order keyFrom reads them, with the sum and the prescription behind at 9 and 10.
    // Sorting by drug before prescription makes concurrent charges lock shared batches in a like
    // order, which keeps them from waiting on each other in a circle.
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

// The charge's row of the operation log, inside the charge's transaction.
// Its time is the charge's: the check of the log finds a charge's row by
// visit and SFDate.
void logCharge(Connection& c, const LoginContext& ctx, const QString& visitNumber, const std::vector<ChargeLine>& lines,
               const QString& chargeTime)
{
    audit::log(c, ctx,
               {.action = audit::action::kCharge, .visit = visitNumber, .table = QStringLiteral("MZ_MXZ"),
                .amount = money::fromCents(money::sumCents(lines, [](const ChargeLine& l) { return l.sumje; })),
                .quantity = double(lines.size()), .time = chargeTime});
}

// On the server, the whole charge by one statement (the server's function
// zorvel_charge, made with the database and at login): the same demand,
// batches, takings, ledger rows and marks as the steps below. False, with
// nothing written, when it cannot be charged so or a line was added at the
// till: the steps then charge it or say why not. Throws DbError.
bool chargedInOne(const LoginContext& ctx, const QString& visitNumber, const std::vector<ChargeLine>& lines,
                  const QString& chargeTime)
{
    Connection& c = *ctx.connection;
    QStringList drugs, keys, amounts;
    for (const ChargeLine& l : lines) {
        bool ok = false;
        const qint64 xh = l.xh.toLongLong(&ok);
        if (!l.xh.isValid() || !ok)
            return false;
        keys << QString::number(xh);
        amounts << QString::number(l.sumje, 'g', 17);
        if (l.sfxm.trimmed() == QStringLiteral("药品费"))
            drugs << QString::number(xh);
    }
    const auto array = [](const QStringList& items) { return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}'); };
    try {
        c.exec(QStringLiteral("SELECT zorvel_charge(?, CAST(? AS bigint[]), CAST(? AS bigint[]), "
                              "CAST(? AS double precision[]), ?, CAST(? AS timestamp), CAST(? AS timestamp), ?, ?)"),
               {visitNumber, array(drugs), array(keys), array(amounts), ctx.stockManaged(),
                chargeTime.left(10) + QStringLiteral(" 00:00:00"), chargeTime.isEmpty() ? nowStamp() : chargeTime,
                ctx.userName, stock::kindText(stock::Kind::Charge)});
    } catch (const DbError& e) {
        if (e.connectionLost() || !e.message().contains(QStringLiteral("zorvel-charge-stepwise")))
            throw;
        return false;
    }
    return true;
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
    if (c.isServer()) {
        if (ctx.stockManaged())
            stock::prepareLedger(c); // a database made before the ledger gets it first
        // The function and the operation log's row commit together.
        Transaction one(c);
        if (chargedInOne(ctx, visitNumber, lines, chargeTime)) {
            logCharge(c, ctx, visitNumber, lines, chargeTime);
            one.commit();
            r.outcome = Outcome::Charged;
            return r;
        }
    }
    Transaction t(c);
    if (const auto w = visit::withdrawalOf(c, visitNumber, true)) {
        r.outcome = Outcome::Withdrawn;
        r.message = withdrawnMessage(w->name, visitNumber, w->time);
        return r; // rolled back: nothing changed
    }
    if (ctx.stockManaged()) {
        // Each drug's units from its batches at the line's prices, the lot
        // expiring first first, never from a lot expired on the day of the
        // charge; a line short of one lot takes the rest from the next. Two
        // prescriptions of one drug share its batches.
        const std::vector<Demand> demand = drugDemand(c, lines);
        std::vector<DrugKey> drugs;
        for (const Demand& dm : demand)
            drugs.push_back(dm.drug);
        const std::vector<std::vector<stock::Batch>> batches = stock::batchesOfEach(c, drugs, true);
        const QString day = chargeTime.left(10);
        QHash<qint64, double> taken;
        std::vector<stock::Taking> takings;
        bool eachBatchOnce = true;
        QSet<qint64> named;
        for (size_t i = 0; i < demand.size(); ++i) {
            const stock::Allotment a = stock::allot(batches[i], demand[i].quantity, day, &taken);
            if (!a.enough) {
                r.outcome = Outcome::StockShort;
                r.message = stock::shortageMessage(demand[i].drug.name, demand[i].drug.gg, a.expired);
                return r; // rolled back: nothing changed
            }
            for (const stock::Portion& p : a.portions) {
                eachBatchOnce = eachBatchOnce && !named.contains(p.batch.toLongLong());
                named.insert(p.batch.toLongLong());
                takings.push_back({p.batch, p.quantity,
                                   {stock::Kind::Charge, visitNumber, demand[i].prescription, {}, ctx.userName,
                                    chargeTime}});
            }
        }
        // Every batch at once; a batch shared by two prescriptions one taking
        // after another. The batches are locked: each taking holds.
        const bool allTaken = eachBatchOnce && stock::takeEach(c, takings);
        for (size_t i = 0; i < takings.size() && !allTaken; ++i)
            if (!stock::take(c, takings[i].batch, takings[i].quantity, takings[i].why)) {
                r.outcome = Outcome::Conflict;
                r.message = conflictMessage();
                return r; // rolled back: nothing changed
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
    logCharge(c, ctx, visitNumber, lines, chargeTime);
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
