/*
 * Loads one stock batch together with its ledger: the batch's own row, the count and sum of its
 * movements, and the newest page of them. Earlier pages are put in front on request. The quantity
 * on hand and the ledger's sum are kept apart so that agrees can compare them.
 */
#include "BatchLedger.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "stock/Ledger.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

QList<ColumnSpec> ledgerColumns()
{
    return {{"CreateDate", "时间", K::DateTime}, {"LX", "类型"},         {"SL", "数量", K::Number},
            {"JC", "结存", K::Number},           {"MZID", "就诊号"},     {"MZCFH", "处方号"},
            {"DJH", "单据号"},                   {"Operator", "操作员"}};
}

} // namespace

// A page has at least one row: a pageRows of 0 or less becomes 1, which also keeps it clear of the
// -1 that readEarlier passes for all rows.
BatchLedger::BatchLedger(const LoginContext& ctx, int pageRows)
    : ctx_(ctx)
    , pageRows_(std::max(1, pageRows))
    , rows_(ledgerColumns())
{
}

void BatchLedger::load(const QVariant& batch)
{
    Connection& c = *ctx_.connection;
    stock::prepareLedger(c);
    QSqlQuery q = c.exec(QStringLiteral("SELECT YPMC, GG, CFHSL, GRDJ, LSDJ, CFL, PH, YXQ FROM MZ_YF WHERE RID = ?"), {batch});
    // Each field is reset when the batch is gone, so that a second load does not show values of
    // the batch before.
    found_ = q.next();
    name_ = found_ ? q.value(0).toString().trimmed() : QString();
    spec_ = found_ ? q.value(1).toString().trimmed() : QString();
    onHand_ = found_ ? q.value(2).toDouble() : 0;
    purchasePrice_ = found_ ? q.value(3).toDouble() : 0;
    retailPrice_ = found_ ? q.value(4).toDouble() : 0;
    splitRatio_ = found_ ? q.value(5).toDouble() : 0;
    lot_ = found_ ? stock::Lot{q.value(6).toString().trimmed(), stock::expiryDay(q.value(7))} : stock::Lot{};
    QSqlQuery sum = c.exec(stock::movementsTotalSql(), {batch});
    count_ = sum.next() ? sum.value(0).toLongLong() : 0;
    total_ = count_ > 0 ? sum.value(1).toDouble() : 0;
    // The newest movements first: the last page, the earlier ones as the
    // list scrolls up.
    KeyOrderQuery movements = stock::movements(batch);
    movements.fromEnd = true;
    rows_.loadPaged(std::make_unique<KeyOrderPages>(c, movements), pageRows_, pageRows_);
    // A batch no longer in stock still gets its name and spec, taken from its ledger rows; its
    // prices and quantity stay 0.
    if (!found_ && rows_.rowCount() > 0) {
        name_ = rows_.value(0, QStringLiteral("YPMC")).toString().trimmed();
        spec_ = rows_.value(0, QStringLiteral("GG")).toString().trimmed();
    }
}

void BatchLedger::readEarlier(bool all)
{
    rows_.fetchEarlier(all ? -1 : pageRows_);
}

bool BatchLedger::agrees() const
{
    // The tolerance grows with the quantity but never falls below 1e-6: 5000 on hand allows a
    // difference of 0.005, 0.5 on hand one of 0.000001. This absorbs rounding in sums of doubles.
    return std::abs(onHand_ - total_) <= 1e-6 * std::max(1.0, std::abs(onHand_));
}

} // namespace zorvel
