#include "LoadSimChecks.h"

#include "audit/LogCheck.h"

#include "db/Connection.h"
#include "db/Transaction.h"
#include "stock/Ledger.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

namespace zorvel::loadsim {

namespace {

// How far two amounts may differ and still be the same.
const QString kSame = QStringLiteral("0.000001");

const char* const kTextKey[] = {"GG", "GRDW", "LSDW"};
const char* const kNumberKey[] = {"CFL", "GRDJ", "GRDJCFH", "LSDJ", "CFHDJ"};

// A text the rules group and join prescriptions by. The server's citext
// compares the lower-case forms of two texts; grouping and joining by that
// lower-case text compares the same, and hashes the ledger's and the lines'
// millions of prescription numbers faster than citext's own operators. The
// embedded file compares as it is.
QString folded(SqlDialect d, const QString& text)
{
    return d == SqlDialect::SqlServer ? QStringLiteral("lower(CAST(%1 AS TEXT))").arg(text) : text;
}

// The describing values a stock document or prescription line (alias a, its
// name column first) names its batch by, as the columns K1..K4 (texts) and
// N1..N5 (numbers) of a derived table.
QString keyOf(const QString& a, const QString& nameColumn)
{
    QStringList parts{QStringLiteral("COALESCE(%1.%2, '') AS K1").arg(a, nameColumn)};
    int i = 1;
    for (const char* text : kTextKey)
        parts << QStringLiteral("COALESCE(%1.%2, '') AS K%3").arg(a, QLatin1String(text)).arg(++i);
    i = 0;
    for (const char* number : kNumberKey)
        parts << QStringLiteral("COALESCE(%1.%2, 0) AS N%3").arg(a, QLatin1String(number)).arg(++i);
    return parts.join(QStringLiteral(", "));
}

const QString kKey = QStringLiteral("K1, K2, K3, K4, N1, N2, N3, N4, N5");

// Two derived tables' keys name the same drug: texts equal, numbers within
// kSame (exact: numbers equal, for a table grouped by the key itself).
QString sameKey(const QString& a, const QString& b, bool exact = false)
{
    QStringList parts;
    for (int i = 1; i <= 4; ++i)
        parts << QStringLiteral("%1.K%3 = %2.K%3").arg(a, b).arg(i);
    for (int i = 1; i <= 5; ++i)
        parts << (exact ? QStringLiteral("%1.N%3 = %2.N%3").arg(a, b).arg(i)
                        : QStringLiteral("ABS(%1.N%3 - %2.N%3) < %4").arg(a, b).arg(i).arg(kSame));
    return parts.join(QStringLiteral(" AND "));
}

// A prescription line c names batch f, compared as sameKey does.
QString lineOfBatch()
{
    QStringList parts{QStringLiteral("COALESCE(c.CFLR, '') = COALESCE(f.YPMC, '')")};
    for (const char* text : kTextKey)
        parts << QStringLiteral("COALESCE(c.%1, '') = COALESCE(f.%1, '')").arg(QLatin1String(text));
    for (const char* number : kNumberKey)
        parts << QStringLiteral("ABS(COALESCE(c.%1, 0) - COALESCE(f.%1, 0)) < %2").arg(QLatin1String(number), kSame);
    return parts.join(QStringLiteral(" AND "));
}

QString quoted(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A document number the counter of MZ_HMB handed out: digits only. Numbers
// written otherwise (a generated dataset's "RK00000001") are not counted
// against the counter, but must be unique all the same.
QString issuedNumber(SqlDialect d, const QString& column)
{
    return d == SqlDialect::SqlServer ? QStringLiteral("%1 ~ '^[0-9]+$'").arg(column)
                                      : QStringLiteral("(%1 <> '' AND %1 NOT GLOB '*[^0-9]*')").arg(column);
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

    // A prescription's numbers, and grouping by them, as the ledger's sums
    // are matched with the drug rows and the lines.
    const auto byPrescription = [d](const QString& a) {
        return QStringLiteral("%1 AS MZID, %2 AS MZCFH")
            .arg(folded(d, a + QStringLiteral(".MZID")), folded(d, a + QStringLiteral(".MZCFH")));
    };
    const auto groupByPrescription = [d](const QString& a) {
        return QStringLiteral("GROUP BY %1, %2")
            .arg(folded(d, a + QStringLiteral(".MZID")), folded(d, a + QStringLiteral(".MZCFH")));
    };

    // Stock per batch, by its ledger and by the documents: two statements,
    // run side by side. Each source is read once and summed by batch or by
    // drug, then the sums are matched (a correlated sum per batch reads the
    // documents once per batch). A document names its drug, not its batch:
    // batches of one drug with the same describing values (made by an
    // import, or two per drug in a generated dataset) share what the
    // documents say, so the documents are weighed against the batches of
    // such a group together; a batch on its own is its group. The ledger is
    // read in stored order and sorted by batch: walking the batch index
    // would visit its rows at random.
    const QString ledgerByBatch =
        QStringLiteral("SELECT CAST(k.YFRID AS INTEGER) AS RID, SUM(k.SL) AS LEDGER, "
                       "SUM(CASE WHEN k.LX IN (%1) THEN k.SL ELSE 0 END) AS SETQ FROM MZ_KCLS k "
                       "GROUP BY CAST(k.YFRID AS INTEGER)")
            .arg(setKinds);
    const QString setByBatch = QStringLiteral("SELECT CAST(k.YFRID AS INTEGER) AS RID, 0 AS LEDGER, SUM(k.SL) AS SETQ "
                                              "FROM MZ_KCLS k WHERE k.LX IN (%1) GROUP BY CAST(k.YFRID AS INTEGER)")
                                   .arg(setKinds);
    auto stockByBatch = [&](const QString& ledgerSums) {
        return QStringLiteral(
                   "WITH led AS MATERIALIZED (%1), "
                   "bat AS MATERIALIZED (SELECT f.RID, f.YPMC, f.GG, f.CFHSL, COALESCE(l.LEDGER, 0) AS LEDGER, "
                   "COALESCE(l.SETQ, 0) AS SETQ, %2 FROM MZ_YF f LEFT JOIN led l ON l.RID = f.RID), "
                   "grp AS MATERIALIZED (SELECT %3, SUM(CFHSL) AS HELD, SUM(SETQ) AS SETQ FROM bat GROUP BY %3), "
                   "moved AS MATERIALIZED (SELECT %3, SUM(Q) AS Q FROM ("
                   "SELECT %4, r.CFHSL AS Q FROM MZ_YPRK r "
                   "UNION ALL SELECT %5, -t.CFHSL AS Q FROM MZ_YPTH t "
                   "UNION ALL SELECT %6, -c.SL AS Q FROM MZ_CFXX c JOIN MZ_MXZ m ON m.MZID = c.MZID AND m.MZCFH = c.MZCFH "
                   "WHERE m.SFXM = '药品费' AND %7 AND %8) d GROUP BY %3), "
                   "due AS MATERIALIZED (SELECT %9, g.HELD, g.SETQ + COALESCE(SUM(d.Q), 0) AS EXPECTED FROM grp g "
                   "LEFT JOIN moved d ON %10 GROUP BY %9, g.HELD, g.SETQ) ")
            .arg(ledgerSums, keyOf(QStringLiteral("f"), QStringLiteral("YPMC")), kKey,
                 keyOf(QStringLiteral("r"), QStringLiteral("YPMC")), keyOf(QStringLiteral("t"), QStringLiteral("YPMC")),
                 keyOf(QStringLiteral("c"), QStringLiteral("CFLR")), charged, unrefunded)
            .arg(QStringLiteral("g.K1, g.K2, g.K3, g.K4, g.N1, g.N2, g.N3, g.N4, g.N5"),
                 sameKey(QStringLiteral("g"), QStringLiteral("d")));
    };
    const QString unbalanced = QStringLiteral("FROM bat b JOIN due e ON %1 WHERE ABS(e.HELD - e.EXPECTED) > %2")
                                   .arg(sameKey(QStringLiteral("b"), QStringLiteral("e"), true), kSame);
    const QString offLedger =
        QStringLiteral("SELECT COUNT(*) FROM MZ_YF f LEFT JOIN (%1) l ON l.RID = f.RID "
                       "WHERE ABS(f.CFHSL - COALESCE(l.LEDGER, 0)) > %2")
            .arg(ledgerByBatch, kSame);

    // Numbers of a counter row of MZ_HMB and the documents that used it: the
    // counter is one more than the numbers it handed out, and no number went
    // to two documents (rows of one document share their operator and time).
    auto documentCounter = [d](const char* kind, const char* table, const char* number, const char* who,
                               const char* when) {
        return QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM MZ_HMB WHERE 项目 = '%1') = 1 AND "
                              "(SELECT 编号 FROM MZ_HMB WHERE 项目 = '%1') = 1 + (SELECT COUNT(DISTINCT %3) FROM %2 "
                              "WHERE %6) THEN 0 ELSE 1 END + (SELECT COUNT(*) FROM (SELECT %3 FROM %2 GROUP BY %3 "
                              "HAVING COUNT(DISTINCT %4 || ' ' || CAST(%5 AS TEXT)) > 1) x)")
            .arg(QString::fromUtf8(kind), QLatin1String(table), QLatin1String(number), QLatin1String(who),
                 QLatin1String(when), issuedNumber(d, QLatin1String(number)));
    };
    auto counterSample = [d](const char* kind, const char* table, const char* number, const char* who,
                             const char* when) {
        return QStringLiteral("SELECT 编号, (SELECT COUNT(DISTINCT %3) FROM %2 WHERE %6) FROM MZ_HMB WHERE 项目 = '%1' "
                              "UNION ALL SELECT %3, COUNT(DISTINCT %4 || ' ' || CAST(%5 AS TEXT)) FROM %2 GROUP BY %3 "
                              "HAVING COUNT(DISTINCT %4 || ' ' || CAST(%5 AS TEXT)) > 1")
            .arg(QString::fromUtf8(kind), QLatin1String(table), QLatin1String(number), QLatin1String(who),
                 QLatin1String(when), issuedNumber(d, QLatin1String(number)));
    };

    // Visit numbers: counted, lowest and highest, in one pass.
    const QString visitNumbers = QStringLiteral(
        "SELECT COUNT(*) AS N, MIN(CAST(CAST(MZID AS TEXT) AS INTEGER)) AS LO, "
        "MAX(CAST(CAST(MZID AS TEXT) AS INTEGER)) AS HI FROM MZ_GH");

    // A batch and prescription with more ledger rows of one kind than the
    // prescription has lines of the batch's drug. The program writes one row
    // per batch (it sums the lines of a drug); a ledger written line by line,
    // as a generated dataset's is, has one per line.
    // The server hashes the ledger by those four; the embedded file finds
    // the prescriptions with such rows in the order of its (MZID, MZCFH)
    // index first, and only then groups their rows.
    const QString repeatedRows =
        d == SqlDialect::SqlServer
            ? QStringLiteral("MZ_KCLS k WHERE k.LX IN (%1, %2)")
            : QStringLiteral("(SELECT p.MZID, p.MZCFH FROM MZ_KCLS p WHERE p.LX IN (%1, %2) GROUP BY p.MZID, p.MZCFH "
                             "HAVING COUNT(*) > COUNT(DISTINCT CAST(p.YFRID AS TEXT) || ' ' || p.LX)) p "
                             "JOIN MZ_KCLS k ON k.MZID = p.MZID AND k.MZCFH = p.MZCFH WHERE k.LX IN (%1, %2)");
    const QString takenTwice =
        QStringLiteral("FROM (SELECT k.MZID, k.MZCFH, k.YFRID, k.LX, COUNT(*) AS N FROM %1 "
                       "GROUP BY k.MZID, k.MZCFH, k.YFRID, k.LX HAVING COUNT(*) > 1) x WHERE x.N > "
                       "(SELECT COUNT(*) FROM MZ_CFXX c JOIN MZ_YF f ON f.RID = x.YFRID WHERE c.MZID = x.MZID "
                       "AND c.MZCFH = x.MZCFH AND %2)")
            .arg(repeatedRows.arg(chargeKind, refundKind), lineOfBatch());

    // Documents and charges against the ledger. A stock document moved
    // stock by what its rows hold (documents from before the ledger began on
    // an older database are left out); a drug prescription whose charge took
    // stock gave back all of it when refunded and none otherwise. The ledger
    // is summed once per document and once per prescription (kp), and each
    // such prescription is given its drug rows' state (kf: CHARGED is null
    // when it has none) and what its lines took. The server hashes all drug
    // rows and all lines by prescription and joins the sums; the embedded
    // file looks each prescription up by its (MZID, MZCFH) indexes, in the
    // order it read the ledger.
    const bool server = d == SqlDialect::SqlServer;
    const QString drugRows = QStringLiteral("FROM MZ_MXZ m WHERE m.MZID = kp.MZID AND m.MZCFH = kp.MZCFH AND "
                                            "m.SFXM = '药品费'");
    const QString flags =
        server ? QStringLiteral("SELECT kp.MZID, kp.MZCFH, kp.NET, kp.TOOK, p.CHARGED, p.REFUNDED FROM kp LEFT JOIN "
                                "(SELECT %3, MAX(CASE WHEN %1 THEN 1 ELSE 0 END) AS CHARGED, "
                                "MAX(CASE WHEN %2 THEN 1 ELSE 0 END) AS REFUNDED FROM MZ_MXZ m "
                                "WHERE m.SFXM = '药品费' %4) p ON p.MZID = kp.MZID AND p.MZCFH = kp.MZCFH")
                     .arg(charged, refunded, byPrescription(QStringLiteral("m")),
                          groupByPrescription(QStringLiteral("m")))
               : QStringLiteral("SELECT kp.MZID, kp.MZCFH, kp.NET, kp.TOOK, "
                                "(SELECT MAX(CASE WHEN %1 THEN 1 ELSE 0 END) %3) AS CHARGED, "
                                "(SELECT MAX(CASE WHEN %2 THEN 1 ELSE 0 END) %3) AS REFUNDED FROM kp")
                     .arg(charged, refunded, drugRows);
    const QString ledgerSums =
        QStringLiteral("WITH since AS MATERIALIZED (SELECT COALESCE(MIN(o.CreateDate), '1900-01-01 00:00:00') AS T "
                       "FROM MZ_KCLS o WHERE o.LX = %5), "
                       "kd AS MATERIALIZED (SELECT k.LX, k.DJH, SUM(k.SL) AS Q FROM MZ_KCLS k "
                       "WHERE k.LX IN (%1, %2) GROUP BY k.LX, k.DJH), "
                       "kp AS MATERIALIZED (SELECT %7, SUM(k.SL) AS NET, "
                       "MAX(CASE WHEN k.LX = %3 THEN 1 ELSE 0 END) AS TOOK FROM MZ_KCLS k WHERE k.LX IN (%3, %4) "
                       "%8), "
                       "kf AS MATERIALIZED (%6) ")
            .arg(quoted(stock::kindText(stock::Kind::StockIn)), quoted(stock::kindText(stock::Kind::SupplierReturn)),
                 chargeKind, refundKind, quoted(stock::kindText(stock::Kind::Opening)), flags,
                 byPrescription(QStringLiteral("k")), groupByPrescription(QStringLiteral("k")));
    // Each part lists (what, document, expected, ledger) of the documents
    // that do not agree.
    auto documentLedger = [&](const char* table, const char* number, const char* when, stock::Kind kind, int sign) {
        return QStringLiteral("SELECT '%1' AS WHAT, CAST(d.N AS TEXT) AS DOC, d.Q AS EXPECTED, COALESCE(l.Q, 0) AS LEDGER "
                              "FROM (SELECT %3 AS N, %4 * SUM(CFHSL) AS Q FROM %1 WHERE %5 >= %6 GROUP BY %3) d "
                              "LEFT JOIN kd l ON l.LX = %2 AND l.DJH = d.N WHERE ABS(d.Q - COALESCE(l.Q, 0)) > %7")
            .arg(QLatin1String(table), quoted(stock::kindText(kind)), QLatin1String(number))
            .arg(sign)
            .arg(QLatin1String(when), QStringLiteral("(SELECT T FROM since)"), kSame);
    };
    const QString took =
        server ? QStringLiteral("CASE WHEN kf.REFUNDED = 1 THEN 0 ELSE -COALESCE(tk.SL, 0) END")
               : QStringLiteral("CASE WHEN kf.REFUNDED = 1 THEN 0 ELSE -COALESCE((SELECT SUM(c.SL) FROM MZ_CFXX c "
                                "WHERE c.MZID = kf.MZID AND c.MZCFH = kf.MZCFH), 0) END");
    const QString lineSums =
        server ? QStringLiteral("LEFT JOIN (SELECT %1, SUM(c.SL) AS SL FROM MZ_CFXX c %2) tk "
                                "ON tk.MZID = kf.MZID AND tk.MZCFH = kf.MZCFH ")
                     .arg(byPrescription(QStringLiteral("c")), groupByPrescription(QStringLiteral("c")))
               : QString();
    const QString charges =
        QStringLiteral("SELECT 'MZ_MXZ' AS WHAT, CAST(kf.MZID AS TEXT) || '/' || CAST(kf.MZCFH AS TEXT) AS DOC, "
                       "%1 AS EXPECTED, kf.NET AS LEDGER FROM kf %2"
                       "WHERE kf.TOOK = 1 AND kf.CHARGED IS NOT NULL AND (kf.CHARGED = 0 OR ABS(kf.NET - (%1)) > %3)")
            .arg(took, lineSums, kSame);
    // Ledger rows of charges and refunds that name no charged drug line.
    const QString strays =
        QStringLiteral("SELECT 'MZ_KCLS' AS WHAT, CAST(kf.MZID AS TEXT) || '/' || CAST(kf.MZCFH AS TEXT) AS DOC, "
                       "0 AS EXPECTED, kf.NET AS LEDGER FROM kf WHERE COALESCE(kf.CHARGED, 0) = 0");
    const QString disagreeing = QStringLiteral("%1 UNION ALL %2 UNION ALL %3 UNION ALL %4")
                                    .arg(documentLedger("MZ_YPRK", "RKDH", "RKDate", stock::Kind::StockIn, 1),
                                         documentLedger("MZ_YPTH", "THDH", "THDate", stock::Kind::SupplierReturn, -1),
                                         charges, strays);

    // Charges from a lot that had expired by the day of the charge: the
    // ledger's charge rows (their time is the charge's) of batches with an
    // expiry, from the day after it. Read from the lots, few beside the
    // ledger, by the ledger's batch index.
    const QString expiredFrom = server ? QStringLiteral("f.YXQ + interval '1 day'")
                                       : QStringLiteral("datetime(f.YXQ, '+1 day')");
    const QString expiredTaken =
        QStringLiteral("FROM MZ_YF f JOIN MZ_KCLS k ON k.YFRID = f.RID WHERE f.YXQ IS NOT NULL AND k.LX = %1 "
                       "AND k.CreateDate >= %2")
            .arg(chargeKind, expiredFrom);
    // A lot (a batch with a lot number or an expiry) per drug at its
    // describing values is one batch, holding what its ledger says; batches
    // of no lot are checked by batch above.
    const QString lotBatches = QStringLiteral("(f.YXQ IS NOT NULL OR COALESCE(f.PH, '') <> '')");
    const QString lotGroups =
        QStringLiteral("FROM (SELECT %1, COALESCE(f.PH, '') AS PH, f.YXQ, COUNT(*) AS BATCHES, SUM(f.CFHSL) AS HELD, "
                       "SUM(COALESCE(l.LEDGER, 0)) AS LEDGER FROM MZ_YF f LEFT JOIN (SELECT k.YFRID AS RID, SUM(k.SL) "
                       "AS LEDGER FROM MZ_YF f JOIN MZ_KCLS k ON k.YFRID = f.RID WHERE %2 GROUP BY k.YFRID) l "
                       "ON l.RID = f.RID WHERE %2 GROUP BY %3, COALESCE(f.PH, ''), f.YXQ) g "
                       "WHERE g.BATCHES > 1 OR ABS(g.HELD - g.LEDGER) > %4")
            .arg(keyOf(QStringLiteral("f"), QStringLiteral("YPMC")), lotBatches,
                 QStringLiteral("COALESCE(f.YPMC, ''), COALESCE(f.GG, ''), COALESCE(f.GRDW, ''), COALESCE(f.LSDW, ''), "
                                "COALESCE(f.CFL, 0), COALESCE(f.GRDJ, 0), COALESCE(f.GRDJCFH, 0), COALESCE(f.LSDJ, 0), "
                                "COALESCE(f.CFHDJ, 0)"),
                 kSame);

    return {
        {QStringLiteral("visit numbers unique"),
         QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT MZID) FROM MZ_GH"),
         QStringLiteral("SELECT MZID, COUNT(*) FROM MZ_GH GROUP BY MZID HAVING COUNT(*) > 1")},
        {QStringLiteral("visit counter exact (one more than the highest number, and no number skipped)"),
         QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM MZ_GHBH) = 1 AND (CASE WHEN v.N = 0 THEN "
                        "(SELECT GHBH FROM MZ_GHBH) >= 1 ELSE (SELECT GHBH FROM MZ_GHBH) = v.HI + 1 AND "
                        "v.N = v.HI - v.LO + 1 END) THEN 0 ELSE 1 END FROM (%1) v")
             .arg(visitNumbers),
         QStringLiteral("SELECT (SELECT GHBH FROM MZ_GHBH), v.N, v.LO, v.HI FROM (%1) v").arg(visitNumbers)},
        {QStringLiteral("stock-in receipt numbers unique and counter exact"),
         documentCounter("药品入库", "MZ_YPRK", "RKDH", "RKOperator", "RKDate"),
         counterSample("药品入库", "MZ_YPRK", "RKDH", "RKOperator", "RKDate")},
        {QStringLiteral("supplier return numbers unique and counter exact"),
         documentCounter("药品退货", "MZ_YPTH", "THDH", "THOperator", "THDate"),
         counterSample("药品退货", "MZ_YPTH", "THDH", "THOperator", "THDate")},
        {QStringLiteral("no prescription's drugs taken or given back twice from one batch"),
         QStringLiteral("SELECT COUNT(*) ") + takenTwice,
         QStringLiteral("SELECT x.YFRID, x.MZID, x.MZCFH, x.LX, x.N ") + takenTwice, true},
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
                        "charged and unrefunded; batches of one drug with equal describing values together), and "
                        "equal to its ledger"),
         {stockByBatch(setByBatch) + QStringLiteral("SELECT COUNT(*) ") + unbalanced, offLedger},
         stockByBatch(ledgerByBatch) + QStringLiteral("SELECT b.RID, b.YPMC, b.GG, b.CFHSL, e.HELD, e.EXPECTED, b.LEDGER ")
             + unbalanced + QStringLiteral(" OR ABS(b.CFHSL - b.LEDGER) > ") + kSame,
         true},
        {QStringLiteral("every stock document and drug charge moved its stock in the ledger as its rows say"),
         ledgerSums + QStringLiteral("SELECT COUNT(*) FROM (%1) x").arg(disagreeing), ledgerSums + disagreeing, true},
        {QStringLiteral("no stock below zero"), QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE CFHSL < 0"),
         QStringLiteral("SELECT RID, YPMC, GG, CFHSL FROM MZ_YF WHERE CFHSL < 0")},
        {QStringLiteral("nothing charged from a lot that had expired by the time of the charge"),
         QStringLiteral("SELECT COUNT(*) ") + expiredTaken,
         QStringLiteral("SELECT k.XH, f.RID, f.YPMC, f.PH, f.YXQ, k.MZID, k.MZCFH, k.CreateDate ") + expiredTaken},
        {QStringLiteral("every lot one batch, equal to its ledger"), QStringLiteral("SELECT COUNT(*) ") + lotGroups,
         QStringLiteral("SELECT g.K1, g.K2, g.PH, g.YXQ, g.BATCHES, g.HELD, g.LEDGER ") + lotGroups},
    };
}

namespace {

// What one statement of a rule found.
struct Found {
    qlonglong violations = 0;
    QString error;    // it could not run
    double seconds = 0;
    bool done = false;
};

// The count of one rule's statement. The server may spend more memory per
// sort and hash on the check's few large statements than on the
// workstations' small ones: for that statement alone, inside a transaction
// of its own, so that a pooler handing the server session on between
// transactions passes nothing on to the workstations.
qlonglong violations(Connection& c, const QString& sql)
{
    if (!c.isServer())
        return c.scalar(sql).toLongLong();
    Transaction t(c);
    c.exec(QStringLiteral("SET LOCAL work_mem = '512MB'"));
    const qlonglong n = c.scalar(sql).toLongLong();
    t.commit();
    return n;
}

} // namespace

namespace {

// The operation log's chain of hashes (walked by the program, which makes
// them) and the charges, refunds and stock changes that have no row.
int checkOperationLog(Connection& c, QTextStream& out)
{
    QElapsedTimer took;
    took.start();
    try {
        const audit::Check log = audit::check(c);
        const QString seconds = QStringLiteral(" (%1 s)").arg(static_cast<double>(took.elapsed()) / 1000.0, 0, 'f', 1);
        if (log.whole()) {
            out << "  ok    the operation log's chain is whole and names every money and stock change ("
                << log.rows << " rows)" << seconds << '\n';
            return 0;
        }
        out << "  FAIL  the operation log: " << seconds << '\n';
        for (const QString& line : audit::report(log).split(QLatin1Char('\n')).mid(0, 12))
            out << "          " << line << '\n';
    } catch (const DbError& e) {
        if (e.connectionLost())
            throw;
        out << "  FAIL  the operation log: cannot run: " << e.message() << '\n';
    }
    return 1;
}

} // namespace

int runChecks(Connection& c, QTextStream& out)
{
    const std::vector<Check> list = checks(c.dialect());
    // Every statement of every rule, the slow rules' first, shared by two
    // connections (the caller's and one more on a thread of its own).
    std::vector<std::pair<size_t, qsizetype>> work;
    for (const bool slow : {true, false})
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].slow == slow)
                for (qsizetype k = 0; k < list[i].violations.size(); ++k)
                    work.emplace_back(i, k);
    std::vector<std::vector<Found>> found(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        found[i].resize(static_cast<size_t>(list[i].violations.size()));

    std::mutex m;
    size_t next = 0;
    size_t printed = 0;
    int failed = 0;
    std::exception_ptr lost;
    QElapsedTimer all;
    all.start();

    // Prints, in the list's order, every rule whose statements are all done.
    auto printDone = [&] {
        for (; printed < list.size(); ++printed) {
            const Check& check = list[printed];
            const std::vector<Found>& parts = found[printed];
            if (!std::all_of(parts.begin(), parts.end(), [](const Found& f) { return f.done; }))
                return;
            qlonglong n = 0;
            double seconds = 0;
            QString error;
            for (const Found& f : parts) {
                n += f.violations;
                seconds = std::max(seconds, f.seconds);
                if (error.isEmpty())
                    error = f.error;
            }
            const QString took = QStringLiteral(" (%1 s)").arg(seconds, 0, 'f', 1);
            if (!error.isEmpty()) {
                ++failed;
                out << "  FAIL  " << check.name << ": cannot run: " << error << '\n';
            } else if (n == 0) {
                out << "  ok    " << check.name << took << '\n';
            } else {
                ++failed;
                out << "  FAIL  " << check.name << ": " << n << took << '\n';
                if (!check.sample.isEmpty()) {
                    try {
                        QSqlQuery q = c.exec(check.sample);
                        for (int row = 0; row < 5 && q.next(); ++row) {
                            QStringList values;
                            for (int i = 0; i < q.record().count(); ++i)
                                values << q.value(i).toString();
                            out << "          " << values.join(QStringLiteral(" | ")) << '\n';
                        }
                    } catch (const DbError& e) {
                        out << "          (the rows cannot be listed: " << e.message() << ")\n";
                    }
                }
            }
            out.flush();
        }
    };

    // Takes the next statement until none is left or a connection was lost.
    auto runOn = [&](Connection& conn, bool prints) {
        while (true) {
            std::pair<size_t, qsizetype> item;
            {
                std::lock_guard<std::mutex> l(m);
                if (prints)
                    printDone();
                if (next == work.size() || lost)
                    return;
                item = work[next++];
            }
            const auto& [i, k] = item;
            Found f;
            QElapsedTimer took;
            took.start();
            try {
                f.violations = violations(conn, list[i].violations.at(k));
            } catch (const DbError& e) {
                if (e.connectionLost()) {
                    std::lock_guard<std::mutex> l(m);
                    if (!lost)
                        lost = std::current_exception();
                    return;
                }
                f.error = e.message();
            }
            f.seconds = static_cast<double>(took.elapsed()) / 1000.0;
            f.done = true;
            std::lock_guard<std::mutex> l(m);
            found[i][static_cast<size_t>(k)] = f;
        }
    };

    std::thread helper([&] {
        try {
            Connection other(QStringLiteral("loadsim-check-2"));
            other.configure(c.settings());
            runOn(other, false);
        } catch (const DbError&) {
            std::lock_guard<std::mutex> l(m);
            if (!lost)
                lost = std::current_exception();
        }
    });
    runOn(c, true);
    helper.join();
    if (lost)
        std::rethrow_exception(lost);
    printDone();
    failed += checkOperationLog(c, out);
    out << "  checked in " << QString::number(static_cast<double>(all.elapsed()) / 1000.0, 'f', 1)
        << " s on two connections\n";
    out.flush();
    return failed;
}

} // namespace zorvel::loadsim
