/*
 * Makes sure the ledger exists, compares it with the stock and prints one tab-separated line for
 * each batch that differs. The exit status goes back to the caller as the return value.
 */
#include "StockCheck.h"

#include "db/Connection.h"
#include "stock/Ledger.h"

#include <QTextStream>

int runStockCheck(const zorvel::ConnectionSettings& settings)
{
    zorvel::Connection c(QStringLiteral("zorvel-check-stock"));
    c.configure(settings);
    c.ensureOpen();
    zorvel::stock::prepareLedger(c);
    const std::vector<zorvel::stock::Difference> found = zorvel::stock::reconcile(c);
    QTextStream out(stdout);
    const int batches = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt();
    if (found.empty()) {
        out << "库存与流水一致 / every batch agrees with its ledger (" << batches << " 批 / batches)\n";
        return 0;
    }
    out << "库存与流水不符 / batches that do not agree with their ledger:\n"
        << "批次(RID)\t药品名称\t规格\t现库存\t流水合计\t差额\n";
    for (const zorvel::stock::Difference& d : found) {
        // A batch with no quantity on hand counts as 0 here, so its difference is the negated
        // ledger sum: a ledger of 12 prints -12.
        const double onHand = d.onHand.value_or(0);
        out << d.batch.toString() << '\t' << d.name.trimmed() << '\t' << d.gg.trimmed() << '\t'
            << (d.onHand ? QString::number(onHand, 'g', 15) : QStringLiteral("（已删除 / gone）")) << '\t'
            << QString::number(d.ledger, 'g', 15) << '\t' << QString::number(onHand - d.ledger, 'g', 15) << '\n';
    }
    out << found.size() << " 批不符 / batches differ\n";
    return 1;
}
