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

    // Numbers of a counter row of MZ_HMB and the documents that used it.
    auto documentCounter = [](const char* kind, const char* table, const char* number) {
        return QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM MZ_HMB WHERE 项目 = '%1') = 1 AND "
                              "(SELECT 编号 FROM MZ_HMB WHERE 项目 = '%1') = 1 + (SELECT COUNT(DISTINCT %3) FROM %2) "
                              "THEN 0 ELSE 1 END")
            .arg(QString::fromUtf8(kind), QLatin1String(table), QLatin1String(number));
    };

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
        {QStringLiteral("stock-in receipt counter exact"), documentCounter("药品入库", "MZ_YPRK", "RKDH"),
         QStringLiteral("SELECT 编号, (SELECT COUNT(DISTINCT RKDH) FROM MZ_YPRK) FROM MZ_HMB WHERE 项目 = '药品入库'")},
        {QStringLiteral("supplier return counter exact"), documentCounter("药品退货", "MZ_YPTH", "THDH"),
         QStringLiteral("SELECT 编号, (SELECT COUNT(DISTINCT THDH) FROM MZ_YPTH) FROM MZ_HMB WHERE 项目 = '药品退货'")},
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
        {QStringLiteral("stock conserved per batch (opening and hand-set quantities + stock-ins - supplier returns - charged and unrefunded)"),
         QStringLiteral("SELECT COUNT(*) FROM MZ_YF f WHERE ABS(f.CFHSL - %1) > 0.000001").arg(expected),
         QStringLiteral("SELECT f.RID, f.YPMC, f.GG, f.CFHSL, %1 FROM MZ_YF f WHERE ABS(f.CFHSL - %1) > 0.000001")
             .arg(expected)},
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
