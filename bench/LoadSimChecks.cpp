#include "LoadSimChecks.h"

#include "db/Connection.h"
#include "stock/Ledger.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

namespace zorvel::loadsim {

namespace {

// A stock document or prescription line (alias a, its name column first)
// that names batch f by the drug's describing values.
QString sameDrug(const QString& a, const QString& nameColumn)
{
    QStringList parts{QStringLiteral("COALESCE(%1.%2, '') = COALESCE(f.YPMC, '')").arg(a, nameColumn)};
    for (const char* text : {"GG", "GRDW", "LSDW"})
        parts << QStringLiteral("COALESCE(%1.%2, '') = COALESCE(f.%2, '')").arg(a, QLatin1String(text));
    for (const char* number : {"CFL", "GRDJ", "GRDJCFH", "LSDJ", "CFHDJ"})
        parts << QStringLiteral("ABS(COALESCE(%1.%2, 0) - COALESCE(f.%2, 0)) < 0.000001").arg(a, QLatin1String(number));
    return parts.join(QStringLiteral(" AND "));
}

QString quoted(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

std::vector<Check> checks(SqlDialect d)
{
    const QString charged = dialect::isNotEmptyDate(d, QStringLiteral("m.SFDate"));
    const QString uncharged = dialect::isEmptyDate(d, QStringLiteral("m.SFDate"));
    const QString refunded = dialect::isNotEmptyDate(d, QStringLiteral("m.TFDate"));
    const QString unrefunded = dialect::isEmptyDate(d, QStringLiteral("m.TFDate"));
    const QString dispensed = dialect::isNotEmptyDate(d, QStringLiteral("m.FYDate"));
    const QString returned = dialect::isNotEmptyDate(d, QStringLiteral("m.TYDate"));
    const QString chargeKind = quoted(stock::kindText(stock::Kind::Charge));
    const QString refundKind = quoted(stock::kindText(stock::Kind::Refund));
    // Quantities set rather than moved by a document.
    const QString setKinds = QStringList{quoted(stock::kindText(stock::Kind::Opening)),
                                         quoted(stock::kindText(stock::Kind::Import)),
                                         quoted(stock::kindText(stock::Kind::Correction))}
                                 .join(QStringLiteral(", "));

    // What a batch should hold by the documents: its opening balance (and
    // quantities set by hand), the stock-in receipts, less returns to
    // suppliers and the prescriptions charged and not refunded.
    const QString expected =
        QStringLiteral("(COALESCE((SELECT SUM(k.SL) FROM MZ_KCLS k WHERE k.YFRID = f.RID AND k.LX IN (%1)), 0)"
                       " + COALESCE((SELECT SUM(r.CFHSL) FROM MZ_YPRK r WHERE %2), 0)"
                       " - COALESCE((SELECT SUM(t.CFHSL) FROM MZ_YPTH t WHERE %3), 0)"
                       " - COALESCE((SELECT SUM(c.SL) FROM MZ_CFXX c JOIN MZ_MXZ m ON m.MZID = c.MZID AND m.MZCFH = c.MZCFH"
                       " WHERE m.SFXM = '药品费' AND %4 AND %5 AND %6), 0))")
            .arg(setKinds, sameDrug(QStringLiteral("r"), QStringLiteral("YPMC")),
                 sameDrug(QStringLiteral("t"), QStringLiteral("YPMC")), charged, unrefunded,
                 sameDrug(QStringLiteral("c"), QStringLiteral("CFLR")));

    // Numbers of a counter row of MZ_HMB and the documents that used it: the
    // counter is one more than the documents, and no number went to two
    // documents (rows of one document share their operator and time).
    auto documentCounter = [](const char* kind, const char* table, const char* number, const char* who,
                              const char* when) {
        return QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM MZ_HMB WHERE 项目 = '%1') = 1 AND "
                              "(SELECT 编号 FROM MZ_HMB WHERE 项目 = '%1') = 1 + (SELECT COUNT(DISTINCT %3) FROM %2) "
                              "THEN 0 ELSE 1 END + (SELECT COUNT(*) FROM (SELECT %3 FROM %2 GROUP BY %3 "
                              "HAVING COUNT(DISTINCT %4 || ' ' || CAST(%5 AS TEXT)) > 1) x)")
            .arg(QString::fromUtf8(kind), QLatin1String(table), QLatin1String(number), QLatin1String(who),
                 QLatin1String(when));
    };
    auto sharedNumbers = [](const char* table, const char* number, const char* who, const char* when) {
        return QStringLiteral("SELECT %2, COUNT(DISTINCT %3 || ' ' || CAST(%4 AS TEXT)) FROM %1 GROUP BY %2 "
                              "HAVING COUNT(DISTINCT %3 || ' ' || CAST(%4 AS TEXT)) > 1")
            .arg(QLatin1String(table), QLatin1String(number), QLatin1String(who), QLatin1String(when));
    };

    // What a batch holds by its ledger.
    const QString ledger = QStringLiteral("COALESCE((SELECT SUM(k.SL) FROM MZ_KCLS k WHERE k.YFRID = f.RID), 0)");

    // Documents and charges against the ledger. A stock document moved
    // stock by what its rows hold (documents from before the ledger began on
    // an older database are left out); a drug prescription whose charge took
    // stock gave back all of it when refunded and none otherwise.
    const QString ledgerSince =
        QStringLiteral("COALESCE((SELECT MIN(o.CreateDate) FROM MZ_KCLS o WHERE o.LX = %1), '1900-01-01 00:00:00')")
            .arg(quoted(stock::kindText(stock::Kind::Opening)));
    // Each part lists (what, document, expected, ledger) of the documents
    // that do not agree.
    auto documentLedger = [&](const char* table, const char* number, const char* when, stock::Kind kind, int sign) {
        const QString moved = QStringLiteral("COALESCE((SELECT SUM(k.SL) FROM MZ_KCLS k WHERE k.LX = %1 AND k.DJH = d.N), 0)")
                                  .arg(quoted(stock::kindText(kind)));
        return QStringLiteral("SELECT '%1' AS WHAT, CAST(d.N AS TEXT) AS DOC, d.Q AS EXPECTED, %2 AS LEDGER FROM "
                              "(SELECT %3 AS N, %4 * SUM(CFHSL) AS Q FROM %1 WHERE %5 >= %6 GROUP BY %3) d "
                              "WHERE ABS(d.Q - %2) > 0.000001")
            .arg(QLatin1String(table), moved, QLatin1String(number))
            .arg(sign)
            .arg(QLatin1String(when), ledgerSince);
    };
    const QString net = QStringLiteral("COALESCE((SELECT SUM(k.SL) FROM MZ_KCLS k WHERE k.MZID = p.MZID AND "
                                       "k.MZCFH = p.MZCFH AND k.LX IN (%1, %2)), 0)")
                            .arg(chargeKind, refundKind);
    const QString took = QStringLiteral("CASE WHEN p.REFUNDED = 1 THEN 0 ELSE -COALESCE((SELECT SUM(c.SL) FROM MZ_CFXX c "
                                        "WHERE c.MZID = p.MZID AND c.MZCFH = p.MZCFH), 0) END");
    const QString charges =
        QStringLiteral("SELECT 'MZ_MXZ' AS WHAT, CAST(p.MZID AS TEXT) || '/' || CAST(p.MZCFH AS TEXT) AS DOC, "
                       "%2 AS EXPECTED, %1 AS LEDGER FROM (SELECT m.MZID, m.MZCFH, "
                       "MAX(CASE WHEN %3 THEN 1 ELSE 0 END) AS CHARGED, MAX(CASE WHEN %4 THEN 1 ELSE 0 END) AS REFUNDED "
                       "FROM MZ_MXZ m WHERE m.SFXM = '药品费' GROUP BY m.MZID, m.MZCFH) p "
                       "WHERE EXISTS (SELECT 1 FROM MZ_KCLS k WHERE k.MZID = p.MZID AND k.MZCFH = p.MZCFH AND k.LX = %5) "
                       "AND (p.CHARGED = 0 OR ABS(%1 - (%2)) > 0.000001)")
            .arg(net, took, charged, refunded, chargeKind);
    // Ledger rows of charges and refunds that name no charged drug line.
    const QString strays =
        QStringLiteral("SELECT 'MZ_KCLS' AS WHAT, CAST(k.MZID AS TEXT) || '/' || CAST(k.MZCFH AS TEXT) AS DOC, "
                       "0 AS EXPECTED, SUM(k.SL) AS LEDGER FROM MZ_KCLS k WHERE k.LX IN (%1, %2) AND NOT EXISTS "
                       "(SELECT 1 FROM MZ_MXZ m WHERE m.MZID = k.MZID AND m.MZCFH = k.MZCFH AND m.SFXM = '药品费' "
                       "AND %3) GROUP BY k.MZID, k.MZCFH")
            .arg(chargeKind, refundKind, charged);
    const QString disagreeing = QStringLiteral("%1 UNION ALL %2 UNION ALL %3 UNION ALL %4")
                                    .arg(documentLedger("MZ_YPRK", "RKDH", "RKDate", stock::Kind::StockIn, 1),
                                         documentLedger("MZ_YPTH", "THDH", "THDate", stock::Kind::SupplierReturn, -1),
                                         charges, strays);
    const QString ledgerAgrees = QStringLiteral("SELECT COUNT(*) FROM (%1) x").arg(disagreeing);

    return {
        {QStringLiteral("visit numbers unique"),
         QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT MZID) FROM MZ_GH"),
         QStringLiteral("SELECT MZID, COUNT(*) FROM MZ_GH GROUP BY MZID HAVING COUNT(*) > 1")},
        {QStringLiteral("visit counter exact (one more than the visits, and than the highest number)"),
         QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM MZ_GHBH) = 1 AND "
                        "(SELECT GHBH FROM MZ_GHBH) = 1 + (SELECT COUNT(*) FROM MZ_GH) AND "
                        "(SELECT GHBH FROM MZ_GHBH) = 1 + COALESCE((SELECT MAX(CAST(CAST(MZID AS TEXT) AS INTEGER)) "
                        "FROM MZ_GH), 0) THEN 0 ELSE 1 END"),
         QStringLiteral("SELECT (SELECT GHBH FROM MZ_GHBH), COUNT(*), MAX(CAST(CAST(MZID AS TEXT) AS INTEGER)) FROM MZ_GH")},
        {QStringLiteral("stock-in receipt numbers unique and counter exact"),
         documentCounter("药品入库", "MZ_YPRK", "RKDH", "RKOperator", "RKDate"),
         QStringLiteral("SELECT 编号, (SELECT COUNT(DISTINCT RKDH) FROM MZ_YPRK) FROM MZ_HMB WHERE 项目 = '药品入库' "
                        "UNION ALL ")
             + sharedNumbers("MZ_YPRK", "RKDH", "RKOperator", "RKDate")},
        {QStringLiteral("supplier return numbers unique and counter exact"),
         documentCounter("药品退货", "MZ_YPTH", "THDH", "THOperator", "THDate"),
         QStringLiteral("SELECT 编号, (SELECT COUNT(DISTINCT THDH) FROM MZ_YPTH) FROM MZ_HMB WHERE 项目 = '药品退货' "
                        "UNION ALL ")
             + sharedNumbers("MZ_YPTH", "THDH", "THOperator", "THDate")},
        {QStringLiteral("no prescription's drugs taken or given back twice from one batch"),
         QStringLiteral("SELECT COUNT(*) FROM (SELECT k.YFRID FROM MZ_KCLS k WHERE k.LX IN (%1, %2) "
                        "GROUP BY k.YFRID, k.MZID, k.MZCFH, k.LX HAVING COUNT(*) > 1) x")
             .arg(chargeKind, refundKind),
         QStringLiteral("SELECT k.YFRID, k.MZID, k.MZCFH, k.LX, COUNT(*) FROM MZ_KCLS k WHERE k.LX IN (%1, %2) "
                        "GROUP BY k.YFRID, k.MZID, k.MZCFH, k.LX HAVING COUNT(*) > 1")
             .arg(chargeKind, refundKind)},
        {QStringLiteral("nothing refunded that was not charged first"),
         QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ m WHERE %1 AND (%2 OR m.TFDate < m.SFDate)").arg(refunded, uncharged),
         QStringLiteral("SELECT m.XH, m.MZID, m.MZCFH, m.SFDate, m.TFDate FROM MZ_MXZ m WHERE %1 AND (%2 OR m.TFDate < "
                        "m.SFDate)")
             .arg(refunded, uncharged)},
        {QStringLiteral("nothing dispensed that is uncharged or was refunded before"),
         QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ m WHERE %1 AND (%2 OR m.FYDate < m.SFDate OR (%3 AND m.FYDate > "
                        "m.TFDate))")
             .arg(dispensed, uncharged, refunded),
         QStringLiteral("SELECT m.XH, m.MZID, m.MZCFH, m.SFDate, m.TFDate, m.FYDate FROM MZ_MXZ m WHERE %1 AND (%2 OR "
                        "m.FYDate < m.SFDate OR (%3 AND m.FYDate > m.TFDate))")
             .arg(dispensed, uncharged, refunded)},
        {QStringLiteral("a returned prescription is dispensed again only after its return"),
         QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ m WHERE %1 AND %2 AND m.FYDate < m.TYDate").arg(returned, dispensed),
         QStringLiteral("SELECT m.XH, m.MZID, m.MZCFH, m.FYDate, m.TYDate FROM MZ_MXZ m WHERE %1 AND %2 AND m.FYDate < "
                        "m.TYDate")
             .arg(returned, dispensed)},
        {QStringLiteral("stock conserved per batch (opening and hand-set quantities + stock-ins - supplier returns - "
                        "charged and unrefunded), and equal to its ledger"),
         QStringLiteral("SELECT COUNT(*) FROM MZ_YF f WHERE ABS(f.CFHSL - %1) > 0.000001 OR ABS(f.CFHSL - %2) > 0.000001")
             .arg(expected, ledger),
         QStringLiteral("SELECT f.RID, f.YPMC, f.GG, f.CFHSL, %1, %2 FROM MZ_YF f WHERE ABS(f.CFHSL - %1) > 0.000001 "
                        "OR ABS(f.CFHSL - %2) > 0.000001")
             .arg(expected, ledger)},
        {QStringLiteral("every stock document and drug charge moved its stock in the ledger as its rows say"),
         ledgerAgrees, disagreeing},
        {QStringLiteral("no stock below zero"), QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE CFHSL < 0"),
         QStringLiteral("SELECT RID, YPMC, GG, CFHSL FROM MZ_YF WHERE CFHSL < 0")},
    };
}

int runChecks(Connection& c, QTextStream& out)
{
    int failed = 0;
    for (const Check& check : checks(c.dialect())) {
        try {
            const qlonglong n = c.scalar(check.violations).toLongLong();
            if (n == 0) {
                out << "  ok    " << check.name << '\n';
                continue;
            }
            ++failed;
            out << "  FAIL  " << check.name << ": " << n << '\n';
            if (!check.sample.isEmpty()) {
                QSqlQuery q = c.exec(check.sample);
                for (int row = 0; row < 5 && q.next(); ++row) {
                    QStringList values;
                    for (int i = 0; i < q.record().count(); ++i)
                        values << q.value(i).toString();
                    out << "          " << values.join(QStringLiteral(" | ")) << '\n';
                }
            }
        } catch (const DbError& e) {
            if (e.connectionLost())
                throw;
            ++failed;
            out << "  FAIL  " << check.name << ": cannot run: " << e.message() << '\n';
        }
    }
    out.flush();
    return failed;
}

} // namespace zorvel::loadsim
