#include "Ledger.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "schema/StockLedger.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <mutex>

namespace zorvel::stock {

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Opening:
        return QString::fromUtf8(schema::kOpeningBalanceKind);
    case Kind::Charge:
        return QStringLiteral("收费");
    case Kind::Refund:
        return QStringLiteral("退费");
    case Kind::StockIn:
        return QStringLiteral("入库");
    case Kind::SupplierReturn:
        return QStringLiteral("退货");
    case Kind::Import:
        return QStringLiteral("导入");
    case Kind::Correction:
        return QStringLiteral("更正");
    case Kind::StockTake:
        return QStringLiteral("盘点");
    case Kind::PriceChange:
        return QStringLiteral("调价");
    }
    return {};
}

namespace {

// Databases known to hold the ledger, by connection and database; and those
// a connection made the ledger in itself, which a rollback may still undo.
std::mutex knownLock;
// Callers must hold knownLock while they use this set or madeHere().
QSet<QString>& known()
{
    static QSet<QString> k;
    return k;
}
QSet<QString>& madeHere()
{
    static QSet<QString> m;
    return m;
}

// On the server, to_regclass yields NULL for an absent table instead of raising an error, which
// would abort the caller's transaction.
bool ledgerExists(Connection& c)
{
    if (c.isServer())
        return c.scalar(QStringLiteral("SELECT to_regclass('mz_kcls') IS NOT NULL")).toBool();
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                    {QString::fromLatin1(schema::kStockLedgerTable)})
               .toInt()
        > 0;
}

// A movement without a visit, prescription or document number stores NULL there, not an empty
// text.
QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A batch's number as both tables hold it (an integer); none for NULL or
// anything else, which names no batch.
std::optional<qint64> batchId(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    default:
        return std::nullopt;
    }
}

// Quantities are sums of doubles: equal when they agree to far below the
// smallest unit a prescription uses.
bool same(double a, double b)
{
    // The tolerance grows with the first value but never drops below 0.000001: around 1000 it is
    // 0.001, and against 0 it is the floor itself.
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(a));
}

} // namespace

// Connection a to database d on host h, port 5432, gives "a|h:5432/d". As the name is part of the
// key, two connections to one database are looked up separately.
QString databaseKey(Connection& c)
{
    const ConnectionSettings& s = c.settings();
    const QString where = c.isServer() ? QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(s.database) : s.file;
    return c.database().connectionName() + QLatin1Char('|') + where;
}

// Looks in the remembered set, then in the database, and creates the ledger only if both lack it.
// On the server it needs an open transaction to create it: the advisory lock lasts only as long as
// the transaction, and without one it would be gone before the table is made.
void ensureLedger(Connection& c)
{
    const QString key = databaseKey(c);
    {
        std::lock_guard<std::mutex> g(knownLock);
        if (known().contains(key))
            return;
    }
    if (!ledgerExists(c)) {
        // One station creates it; the others wait here until it is
        // committed and then find it. (The embedded back end's transaction
        // already holds the file's write lock.)
        if (c.isServer())
            c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(3870217519)"));
        if (!ledgerExists(c)) {
            schema::createStockLedger(c);
            schema::insertOpeningBalances(c, nowStamp());
            std::lock_guard<std::mutex> g(knownLock);
            madeHere().insert(key);
            return;
        }
    }
    std::lock_guard<std::mutex> g(knownLock);
    // Made by this connection: looked for every time, as the transaction
    // that made it may not have committed.
    if (!madeHere().contains(key))
        known().insert(key);
}

void prepareLedger(Connection& c)
{
    {
        std::lock_guard<std::mutex> g(knownLock);
        if (known().contains(databaseKey(c)))
            return;
    }
    Transaction t(c);
    // knownLock must be free here, because ensureLedger takes it itself and a std::mutex cannot be
    // locked twice by one thread.
    ensureLedger(c);
    t.commit();
    std::lock_guard<std::mutex> g(knownLock);
    // After the commit no rollback can undo the ledger, so the key moves from madeHere to known
    // and later calls stop querying for the table.
    madeHere().remove(databaseKey(c));
    known().insert(databaseKey(c));
}

void forgetKnownLedgers()
{
    std::lock_guard<std::mutex> g(knownLock);
    // Both sets are emptied, since a key left in madeHere would keep the replacement database from
    // ever being remembered by ensureLedger.
    known().clear();
    madeHere().clear();
}

namespace {

// The ledger rows of the batches `rows` holds (RID, YPMC, GG), and the
// values that statement binds after those of `rows`.
QString ledgerInsertFrom(const QString& rows)
{
    // Three columns are copied from the batch and seven are bound; ledgerValues must list its
    // values in this same order, from LX to CreateDate.
    return QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, MZID, MZCFH, DJH, Operator, CreateDate) "
                          "SELECT RID, YPMC, GG, ?, ?, ?, ?, ?, ?, ? FROM ")
        + rows;
}

QVariantList ledgerValues(double quantity, const Movement& why)
{
    return {kindText(why.kind), quantity, orNull(why.visit), orNull(why.prescription), orNull(why.document),
            why.operatorName, why.time.isEmpty() ? nowStamp() : why.time};
}

} // namespace

void record(Connection& c, const QVariant& batch, double quantity, const Movement& why)
{
    ensureLedger(c);
    // The batch is appended last because its placeholder, in the WHERE clause, follows the seven
    // of the select list. Name and specification are copied from MZ_YF, so the batch row must
    // still exist at this point.
    c.exec(ledgerInsertFrom(QStringLiteral("MZ_YF WHERE RID = ?")), ledgerValues(quantity, why) << batch);
}

bool updateAndRecord(Connection& c, const QString& update, const QVariantList& binds, const QVariant& batch,
                     double quantity, const Movement& why)
{
    ensureLedger(c);
    // The text of `update` stands first in the combined statement, so its binds go before the
    // ledger's. The affected count is that of the INSERT, one row per changed batch; an update
    // that matches nothing inserts nothing and gives false.
    if (c.isServer())
        // The ledger row from the row just changed, without reading it again.
        return c.execAffected(QStringLiteral("WITH changed AS (%1 RETURNING RID, YPMC, GG) ").arg(update)
                                  + ledgerInsertFrom(QStringLiteral("changed")),
                              binds + ledgerValues(quantity, why))
            == 1;
    // The embedded back end takes two statements, and only this branch uses `batch`. Nothing is
    // recorded unless exactly one row changed.
    if (c.execAffected(update, binds) != 1)
        return false;
    record(c, batch, quantity, why);
    return true;
}

bool takeAndRecordEach(Connection& c, const std::vector<Taking>& takings)
{
    ensureLedger(c);
    if (takings.empty())
        return true;
    for (size_t i = 0; i < takings.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (takings[i].batch == takings[j].batch)
                return false;
    // One row per taking: the batch, its place, what it takes and its ledger
    // row's values, typed on the server as the columns they go into.
    const bool server = c.isServer();
    const QString number = server ? QStringLiteral("CAST(? AS double precision)") : QStringLiteral("?");
    const QString time = server ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
    QStringList rows;
    QVariantList binds;
    for (size_t i = 0; i < takings.size(); ++i) {
        const Taking& t = takings[i];
        rows << QStringLiteral("(%1, %2, %3, ?, %3, ?, ?, ?, ?, %4)")
                    .arg(server ? QStringLiteral("CAST(? AS bigint)") : QStringLiteral("?"))
                    .arg(i)
                    .arg(number, time);
        QVariantList ledger = ledgerValues(-t.quantity, t.why); // LX, SL, MZID, MZCFH, DJH, Operator, CreateDate
        binds << t.batch << t.quantity << ledger.takeFirst();
        binds += ledger;
    }
    const QString v = QStringLiteral("(SELECT column1 AS rid, column2 AS ord, column3 AS q, column4 AS lx, column5 AS sl, "
                                     "column6 AS mzid, column7 AS mzcfh, column8 AS djh, column9 AS op, column10 AS at "
                                     "FROM (VALUES %1) AS x)")
                          .arg(rows.join(QStringLiteral(", ")));
    const QString insert = QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, MZID, MZCFH, DJH, Operator, "
                                          "CreateDate) SELECT y.RID, y.YPMC, y.GG, v.lx, v.sl, v.mzid, v.mzcfh, v.djh, "
                                          "v.op, v.at FROM ");
    // Every batch still holds enough, or none is changed.
    const QString enough = QStringLiteral("(SELECT COUNT(*) FROM MZ_YF b JOIN %1 w ON b.RID = w.rid WHERE b.CFHSL >= w.q) = %2")
                               .arg(v)
                               .arg(takings.size());
    if (server)
        return c.execAffected(QStringLiteral("WITH v AS %1, y AS (UPDATE MZ_YF SET CFHSL = MZ_YF.CFHSL - v.q FROM v "
                                             "WHERE MZ_YF.RID = v.rid AND %2 RETURNING MZ_YF.RID, MZ_YF.YPMC, MZ_YF.GG, "
                                             "v.ord) ")
                                  .arg(v, QString(enough).replace(QStringLiteral("JOIN ") + v + QStringLiteral(" w"),
                                                                  QStringLiteral("JOIN v w")))
                                  + insert + QStringLiteral("y JOIN v ON v.ord = y.ord ORDER BY v.ord"),
                              binds)
            == int(takings.size());
    if (c.execAffected(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - v.q FROM %1 v WHERE MZ_YF.RID = v.rid AND %2")
                           .arg(v, enough),
                       binds + binds)
        != int(takings.size()))
        return false;
    c.exec(insert + v + QStringLiteral(" v JOIN MZ_YF y ON y.RID = v.rid ORDER BY v.ord"), binds);
    return true;
}

std::vector<Taken> takenBy(Connection& c, const QString& visit, const QString& prescription)
{
    ensureLedger(c);
    // Grouping is by batch alone, so MIN picks one name and specification should the ledger rows
    // of a batch differ in them.
    QSqlQuery q = c.exec(QStringLiteral("SELECT YFRID, MIN(YPMC), MIN(GG), SUM(SL) FROM MZ_KCLS "
                                        "WHERE MZID = ? AND MZCFH = ? AND LX IN (?, ?) GROUP BY YFRID "
                                        "ORDER BY MIN(YPMC), MIN(GG), YFRID"),
                         {visit, prescription, kindText(Kind::Charge), kindText(Kind::Refund)});
    std::vector<Taken> out;
    while (q.next()) {
        const double net = q.value(3).toDouble();
        // Charges count as negative and refunds as positive: -10 and +4 sum to -6, reported as 6
        // still taken. A fully refunded batch sums to about 0 and is left out, as is a positive
        // sum.
        if (net < 0 && !same(net, 0))
            out.push_back({q.value(0), q.value(1).toString(), q.value(2).toString(), -net});
    }
    return out;
}

QString ledgerStart(Connection& c)
{
    ensureLedger(c);
    return readStamp(c.scalar(QStringLiteral("SELECT MIN(CreateDate) FROM MZ_KCLS WHERE LX = ?"),
                              {kindText(Kind::Opening)}));
}

std::vector<Difference> reconcile(Connection& c)
{
    ensureLedger(c);
    // One walk of each table: the ledger's sums per batch in batch order
    // (from the index on YFRID and SL alone), and every batch.
    struct Sum {
        QVariant batch;
        double ledger = 0;
    };
    std::vector<Sum> sums;
    QHash<qint64, double> byBatch;
    QSqlQuery l = c.exec(QStringLiteral("SELECT YFRID, SUM(SL) FROM MZ_KCLS GROUP BY YFRID ORDER BY YFRID"));
    while (l.next()) {
        sums.push_back({l.value(0), l.value(1).toDouble()});
        if (const auto id = batchId(sums.back().batch))
            byBatch.insert(*id, sums.back().ledger);
    }
    std::vector<Difference> out;
    QSet<qint64> batches;
    QSqlQuery q = c.exec(QStringLiteral("SELECT RID, YPMC, GG, COALESCE(CFHSL, 0) FROM MZ_YF ORDER BY RID"));
    while (q.next()) {
        const auto id = batchId(q.value(0));
        if (id)
            batches.insert(*id);
        const double onHand = q.value(3).toDouble();
        const double ledger = id ? byBatch.value(*id, 0) : 0;
        if (!same(onHand, ledger))
            out.push_back({q.value(0), q.value(1).toString(), q.value(2).toString(), onHand, ledger});
    }
    // Ledger rows of batches that are gone: named from their own rows.
    for (const Sum& s : sums) {
        const auto id = batchId(s.batch);
        if ((id && batches.contains(*id)) || same(s.ledger, 0))
            continue;
        QSqlQuery named = s.batch.isNull()
            ? c.exec(QStringLiteral("SELECT MIN(YPMC), MIN(GG) FROM MZ_KCLS WHERE YFRID IS NULL"))
            : c.exec(QStringLiteral("SELECT MIN(YPMC), MIN(GG) FROM MZ_KCLS WHERE YFRID = ?"), {s.batch});
        named.next();
        out.push_back({s.batch, named.value(0).toString(), named.value(1).toString(), std::nullopt, s.ledger});
    }
    return out;
}

KeyOrderQuery movements(const QVariant& batch)
{
    return {QStringLiteral("XH, CreateDate, LX, SL, MZID, MZCFH, DJH, Operator, YPMC, GG"),
            QStringLiteral("MZ_KCLS"),
            QStringLiteral("YFRID = ?"),
            {batch},
            QStringLiteral("XH"),
            QStringLiteral("SL"),
            QStringLiteral("JC")};
}

QString movementsTotalSql()
{
    return QStringLiteral("SELECT COUNT(*), SUM(SL) FROM MZ_KCLS WHERE YFRID = ?");
}

} // namespace zorvel::stock
