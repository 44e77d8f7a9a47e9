#include "Refund.h"

#include "audit/OperationLog.h"
#include "db/Money.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QSqlQuery>
#include <vector>

namespace zorvel {

QString Refund::missingStockMessage()
{
    return QStringLiteral("01药品退回药房时没找到原药品，退回失败！");
}

QString Refund::alreadyRefundedMessage()
{
    return QStringLiteral("该处方已经退费，不能重复退费！");
}

QString Refund::nothingChargedMessage()
{
    return QStringLiteral("该处方没有已收费的项目，不能退费！");
}

QString Refund::conflictMessage()
{
    return QStringLiteral("退费项目已被其他工作站退费或修改，本次退费没有完成，请重新查询！");
}

namespace {

struct DrugBack {
    DrugKey drug;
    double quantity = 0;
};

// The drug rows of a prescription, in the order a charge locks their batches
// (charges made before the ledger began: their batches are found by value).
std::vector<DrugBack> drugRows(Connection& c, const QString& visitNumber, const QString& prescriptionNumber)
{
    std::vector<DrugBack> out;
    QSqlQuery q = c.exec(QStringLiteral("SELECT CFLR, GG, GRDW, LSDW, CFL, GRDJ, GRDJCFH, LSDJ, CFHDJ, SL FROM MZ_CFXX "
                                        "WHERE MZID = ? AND MZCFH = ? ORDER BY CFLR, GG"),
                         {visitNumber, prescriptionNumber});
    while (q.next()) {
        DrugBack b;
        b.drug = stock::keyFrom(q);
        b.quantity = q.value(9).toDouble();
        out.push_back(b);
    }
    return out;
}

} // namespace

Refund::Result Refund::refund(const LoginContext& ctx, const QString& visitNumber, const QString& prescriptionNumber)
{
    Connection& c = *ctx.connection;
    const SqlDialect d = c.dialect();
    Transaction t(c);

    // The lines as they are now, locked until the refund ends.
    const QString charged = dialect::isNotEmptyDate(d, QStringLiteral("SFDate"));
    const QString refunded = dialect::isNotEmptyDate(d, QStringLiteral("TFDate"));
    QSqlQuery q = c.exec(QStringLiteral("SELECT XH, SFXM, CASE WHEN %1 THEN 1 ELSE 0 END, CASE WHEN %2 THEN 1 ELSE 0 END, "
                                        "SFDate, SUMJE FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? ORDER BY XH")
                             .arg(charged, refunded)
                             + dialect::forUpdate(d),
                         {visitNumber, prescriptionNumber});
    // Timed once the lines are locked: a dispensing that got in first is
    // never stamped later than the refund that follows it.
    const QString refundTime = nowStamp();
    QVariantList toRefund;
    bool anyRefunded = false;
    bool drugLine = false;
    QString chargeTime;
    qint64 cents = 0;
    while (q.next()) {
        if (q.value(3).toInt() == 1) {
            anyRefunded = true;
        } else if (q.value(2).toInt() == 1) {
            toRefund << q.value(0);
            cents += money::cents(q.value(5).toDouble());
            if (q.value(1).toString().trimmed() == QStringLiteral("药品费")) {
                drugLine = true;
                chargeTime = readStamp(q.value(4));
            }
        }
    }
    if (toRefund.isEmpty())
        return anyRefunded ? Result{Outcome::AlreadyRefunded, alreadyRefundedMessage()}
                           : Result{Outcome::NothingCharged, nothingChargedMessage()};

    // The drug line is refunded here for the first time, so its drugs have
    // not gone back yet: they go back to the batches the ledger says the
    // charge took them from, whatever this workstation's stock mode. A charge
    // made before the ledger began left no rows; its drugs go back by value
    // as they did then, when this workstation manages stock.
    if (drugLine) {
        const stock::Movement why{stock::Kind::Refund, visitNumber, prescriptionNumber, {}, ctx.userName, refundTime};
        const std::vector<stock::Taken> taken = stock::takenBy(c, visitNumber, prescriptionNumber);
        for (const stock::Taken& back : taken)
            if (!stock::giveBack(c, back.batch, back.quantity, why))
                return {Outcome::StockMissing, missingStockMessage()}; // rolled back
        const QString ledgerStart = taken.empty() && ctx.stockManaged() ? stock::ledgerStart(c) : QString();
        if (!ledgerStart.isEmpty() && !chargeTime.isEmpty() && chargeTime < ledgerStart) {
            for (const DrugBack& b : drugRows(c, visitNumber, prescriptionNumber)) {
                const auto batch = stock::find(c, b.drug, true);
                if (!batch || !stock::giveBack(c, batch->key, b.quantity, why))
                    return {Outcome::StockMissing, missingStockMessage()};
            }
        }
    }

    QStringList marks;
    for (qsizetype i = 0; i < toRefund.size(); ++i)
        marks << QStringLiteral("?");
    const int marked = c.execAffected(
        QStringLiteral("UPDATE MZ_MXZ SET TFDate = ?, TFOperator = ? WHERE XH IN (%1) AND %2 AND %3")
            .arg(marks.join(QStringLiteral(", ")), charged, dialect::isEmptyDate(d, QStringLiteral("TFDate"))),
        QVariantList{refundTime, ctx.userName} + toRefund);
    if (marked != toRefund.size())
        return {Outcome::Conflict, conflictMessage()};
    audit::log(c, ctx,
               {.action = audit::action::kRefund, .visit = visitNumber, .prescription = prescriptionNumber,
                .table = QStringLiteral("MZ_MXZ"), .amount = money::fromCents(cents),
                .quantity = double(toRefund.size()), .time = refundTime});
    t.commit();
    return {Outcome::Refunded, {}};
}

} // namespace zorvel
