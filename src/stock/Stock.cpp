/*
 * Finds, locks and changes the stock rows of MZ_YF. A drug or a stored row becomes a Match,
 * conditionsOf turns it into a WHERE clause with bound values, and the lookups run that; those
 * given a DrugKey try the price history when nothing matches. Changes to a stored quantity or
 * price are single guarded UPDATEs whose result tells whether they took effect, with the movement
 * handed on alongside. A caller that reads with lock and then writes needs both in one
 * transaction, since row locks end with it. The set of databases known to keep the history is
 * shared between threads under a mutex.
 */
#include "Stock.h"

#include "db/Connection.h"

#include <QSet>
#include <QSqlQuery>

#include <mutex>

namespace zorvel::stock {

// purchaseUnit stays unset here, so GRDW is compared as an ordinary text column and RKDW plays no
// part in the match.
Match matchOf(const DrugKey& d)
{
    Match m;
    m.texts = {{QStringLiteral("YPMC"), d.name}, {QStringLiteral("GG"), d.gg}, {QStringLiteral("GRDW"), d.grdw},
               {QStringLiteral("LSDW"), d.lsdw}};
    m.numbers = {{QStringLiteral("CFL"), d.cfl},
                 {QStringLiteral("GRDJ"), d.grdj},
                 {QStringLiteral("GRDJCFH"), d.grdjcfh},
                 {QStringLiteral("LSDJ"), d.lsdj},
                 {QStringLiteral("CFHDJ"), d.cfhdj}};
    m.lot = d.lot;
    return m;
}

// A column missing from the row reads as empty text or 0 and is still compared, so an incomplete
// row looks for batches holding those values. The keys are looked up in upper case exactly as
// written here.
Match matchOf(const QVariantMap& row, const QStringList& alsoTexts)
{
    auto text = [&](const char* column) { return row.value(QString::fromLatin1(column)).toString(); };
    auto number = [&](const char* column) { return row.value(QString::fromLatin1(column)).toDouble(); };
    Match m = matchOf(DrugKey{text("YPMC"), text("GG"), text("GRDW"), text("LSDW"), number("CFL"), number("GRDJ"),
                              number("GRDJCFH"), number("LSDJ"), number("CFHDJ")});
    m.lot = lotOf(row);
    for (const QString& column : alsoTexts)
        m.texts.emplace_back(column, row.value(column).toString());
    return m;
}

// The query must stand on a row and select, from first on, YPMC, GG, GRDW, LSDW, CFL, GRDJ,
// GRDJCFH, LSDJ and CFHDJ in this order. NULL becomes empty text or 0, and the lot is not read.
DrugKey keyFrom(const QSqlQuery& q, int first)
{
    DrugKey d;
    d.name = q.value(first).toString();
    d.gg = q.value(first + 1).toString();
    d.grdw = q.value(first + 2).toString();
    d.lsdw = q.value(first + 3).toString();
    d.cfl = q.value(first + 4).toDouble();
    d.grdj = q.value(first + 5).toDouble();
    d.grdjcfh = q.value(first + 6).toDouble();
    d.lsdj = q.value(first + 7).toDouble();
    d.cfhdj = q.value(first + 8).toDouble();
    return d;
}

namespace {

// The match as conditions on MZ_YF's columns, its values appended to binds.
QString conditionsOf(SqlDialect dl, const Match& m, QVariantList& binds)
{
    // Trimming loses the column's case-insensitive comparison; it is restored
    // here. Names are stored trimmed, so the name is compared as stored and
    // its index serves the lookup.
    const QString ci = dl == SqlDialect::SqlServer ? QStringLiteral("CAST(TRIM(%1) AS citext) = ?")
                                                   : QStringLiteral("TRIM(%1) = ? COLLATE NOCASE");
    // Each condition and its values are appended together, so binds follows the order of the
    // placeholders. A caller that adds placeholders behind this clause must append their values
    // after the call.
    QStringList conds;
    for (const auto& [column, value] : m.texts) {
        // Column names become part of the SQL text and cannot be bound, so each passes the
        // identifier check first.
        const QString& col = dialect::checkedIdentifier(column);
        conds << (col.compare(QLatin1String("YPMC"), Qt::CaseInsensitive) == 0 ? col + QStringLiteral(" = ?")
                                                                               : ci.arg(col));
        binds << value.trimmed();
    }
    // The stored unit is RKDW unless that is NULL or blank, then GRDW, then empty text: a row with
    // RKDW ' ' and GRDW 'kg' matches the unit 'kg'.
    if (m.purchaseUnit) {
        conds << ci.arg(QStringLiteral("COALESCE(NULLIF(TRIM(RKDW), ''), GRDW, '')"));
        binds << m.purchaseUnit->trimmed();
    }
    for (const auto& [column, value] : m.numbers) {
        // Seventeen significant digits are enough to get the same double back from the text: 0.1
        // is written as 0.10000000000000001. Fewer digits could miss a price stored at full
        // precision.
        const SqlCond cond =
            dialect::numberEqualsText(dl, dialect::checkedIdentifier(column), QString::number(value, 'g', 17));
        conds << cond.sql;
        binds += cond.binds;
    }
    // Without a lot, batches of every lot match. With one, a NULL PH counts as an empty number,
    // and a lot that is not registered matches only rows without an expiry.
    if (m.lot) {
        conds << ci.arg(QStringLiteral("COALESCE(PH, '')"));
        binds << m.lot->number.trimmed();
        if (m.lot->registered()) {
            conds << (dl == SqlDialect::SqlServer ? QStringLiteral("YXQ = CAST(? AS timestamp)") : QStringLiteral("YXQ = ?"));
            binds << expiryValue(*m.lot);
        } else {
            conds << QStringLiteral("YXQ IS NULL");
        }
    }
    // An empty Match gives no WHERE at all and so selects every row. Code that continues the
    // clause with AND relies on at least one condition being there.
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

} // namespace

// Of several matching batches the one with the lowest RID is taken, so repeated calls agree on the
// same row as long as it matches. This overload does not look into the price history.
std::optional<StockRow> find(Connection& c, const Match& m, bool lock)
{
    QVariantList binds;
    QString sql = QStringLiteral("SELECT RID, CFHSL FROM MZ_YF") + conditionsOf(c.dialect(), m, binds)
        + QStringLiteral(" ORDER BY RID LIMIT 1");
    if (lock)
        sql += dialect::forUpdate(c.dialect());
    QSqlQuery q = c.exec(sql, binds);
    if (!q.next())
        return std::nullopt;
    return StockRow{q.value(0), q.value(1).toDouble()};
}

namespace {

// Needs RID, CFHSL, PH and YXQ side by side from first on; batchesOfEach passes 1 because its rows
// begin with the drug's index.
Batch batchOf(const QSqlQuery& q, int first)
{
    return {q.value(first), q.value(first + 1).toDouble(),
            Lot{q.value(first + 2).toString().trimmed(), expiryDay(q.value(first + 3))}};
}

// Databases known to keep the price history (a database from before it
// gets it at the next login's upgrade).
std::mutex historyLock;
// The static is built on first use. The returned reference carries no protection of its own, so
// historyLock must be held for as long as the set is used.
QSet<QString>& withHistory()
{
    static QSet<QString> known;
    return known;
}

// Only a yes is remembered. A no is asked again at the next call, so a table added while the
// program runs is noticed.
bool keepsPriceHistory(Connection& c)
{
    const QString key = databaseKey(c);
    {
        // The lock is let go before the database is asked, so a slow query does not hold up other
        // threads. Two threads may then both ask, and inserting the same key twice changes
        // nothing.
        std::lock_guard<std::mutex> g(historyLock);
        if (withHistory().contains(key))
            return true;
    }
    // to_regclass gives NULL for a table that does not exist instead of raising an error, which
    // would abort the running transaction.
    const bool kept = c.isServer()
        ? c.scalar(QStringLiteral("SELECT to_regclass('mz_yptjmx') IS NOT NULL")).toBool()
        : c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'MZ_YPTJMX' "
                                  "COLLATE NOCASE"))
                  .toInt()
            > 0;
    if (kept) {
        std::lock_guard<std::mutex> g(historyLock);
        withHistory().insert(key);
    }
    return kept;
}

// The batches a price change moved from the drug's retail prices: a line
// prescribed before the change names its batches by the prices they had
// then. Batches that match the drug otherwise, first-expiring first; with
// lock locked in the order of name, strength and RID.
std::vector<Batch> repricedBatches(Connection& c, const DrugKey& d, bool lock)
{
    if (!keepsPriceHistory(c))
        return {};
    Match m = matchOf(d);
    // The batch now carries its new retail prices, so these two conditions would exclude it; the
    // old prices are looked for in the history instead. A batch changed from LSDJ 12 to 15 is
    // still found for a line that says 12, provided its old CFHDJ agrees too.
    std::erase_if(m.numbers, [](const auto& n) { return n.first == QLatin1String("LSDJ") || n.first == QLatin1String("CFHDJ"); });
    QVariantList binds;
    QString sql = QStringLiteral("SELECT RID, CFHSL, PH, YXQ FROM MZ_YF") + conditionsOf(c.dialect(), m, binds);
    const QString number = c.isServer() ? QStringLiteral("CAST(? AS double precision)") : QStringLiteral("?");
    // IN rather than a join keeps a batch to one row even if the history holds the same old prices
    // for it several times.
    sql += QStringLiteral(" AND RID IN (SELECT h.YFRID FROM MZ_YPTJMX h WHERE h.YLSDJ = %1 AND h.YCFHDJ = %1) "
                          "ORDER BY YPMC, GG, RID")
               .arg(number);
    // These two placeholders stand behind those of conditionsOf, so their values come last.
    binds << d.lsdj << d.cfhdj;
    if (lock)
        sql += dialect::forUpdate(c.dialect());
    QSqlQuery q = c.exec(sql, binds);
    std::vector<Batch> out;
    while (q.next())
        out.push_back(batchOf(q, 0));
    // The SQL order settles the order of locking; the order of expiry is made here, once the rows
    // are read.
    sortFirstExpiring(out);
    return out;
}

// With lock, every batch found is locked, although only the first-expiring one is returned.
std::optional<StockRow> firstRepriced(Connection& c, const DrugKey& d, bool lock)
{
    const std::vector<Batch> found = repricedBatches(c, d, lock);
    if (found.empty())
        return std::nullopt;
    return StockRow{found.front().key, found.front().quantity};
}

} // namespace

// Rows are locked by name, strength and RID, so two transactions that want the same batches ask
// for them in one order and do not deadlock over them. Sorting by expiry comes afterwards. The
// price history is not consulted.
std::vector<Batch> batchesOf(Connection& c, const Match& m, bool lock)
{
    QVariantList binds;
    QString sql = QStringLiteral("SELECT RID, CFHSL, PH, YXQ FROM MZ_YF") + conditionsOf(c.dialect(), m, binds)
        + QStringLiteral(" ORDER BY YPMC, GG, RID");
    if (lock)
        sql += dialect::forUpdate(c.dialect());
    QSqlQuery q = c.exec(sql, binds);
    std::vector<Batch> out;
    while (q.next())
        out.push_back(batchOf(q, 0));
    sortFirstExpiring(out);
    return out;
}

std::vector<std::vector<Batch>> batchesOfEach(Connection& c, const std::vector<DrugKey>& drugs, bool lock)
{
    // Slot i answers drugs[i] and stays empty when nothing is found. The same drug given twice
    // gets its batches in both slots.
    std::vector<std::vector<Batch>> out(drugs.size());
    if (drugs.size() == 1) {
        out[0] = batchesOf(c, matchOf(drugs[0]), lock);
        if (out[0].empty())
            out[0] = repricedBatches(c, drugs[0], lock);
    }
    if (drugs.size() <= 1)
        return out;
    QStringList each;
    QVariantList binds;
    // Each select carries its drug's index, so a row can be put back in its slot. All of them
    // append to one binds list, in the order in which the union joins them.
    for (size_t i = 0; i < drugs.size(); ++i)
        each << QStringLiteral("SELECT %1 AS i, RID AS rid FROM MZ_YF%2")
                    .arg(i)
                    .arg(conditionsOf(c.dialect(), matchOf(drugs[i]), binds));
    // The first three columns repeat the locking order of batchesOf; the index only separates
    // drugs that share a batch.
    const QString order = QStringLiteral(" ORDER BY y.YPMC, y.GG, y.RID, d.i");
    QString sql = QStringLiteral("SELECT d.i, y.RID, y.CFHSL, y.PH, y.YXQ FROM (%1) d JOIN MZ_YF y ON y.RID = d.rid")
                      .arg(each.join(QStringLiteral(" UNION ALL ")))
        + order;
    if (lock && c.isServer()) {
        // The server locks the batches found by a list of values, as findEach
        // does: locking through the union itself, a batch another till had
        // changed and committed meanwhile is checked again with the rest of
        // the statement, and the union then gave only the first drug's.
        QStringList pairs;
        // This first pass takes only indexes and keys. Quantities are read by the second
        // statement, under the lock, because they may change in between.
        QVariantList keys;
        QSqlQuery found = c.exec(sql, binds);
        while (found.next()) {
            pairs << QStringLiteral("(%1, CAST(? AS bigint))").arg(found.value(0).toInt());
            keys << found.value(1);
        }
        found.finish();
        // VALUES needs at least one row, so with nothing found the statement is left empty and
        // skipped; the price history is still tried below.
        sql = pairs.isEmpty() ? QString()
                              : QStringLiteral("WITH d (i, rid) AS (VALUES %1) SELECT d.i, y.RID, y.CFHSL, y.PH, y.YXQ "
                                               "FROM d JOIN MZ_YF y ON y.RID = d.rid")
                                        .arg(pairs.join(QStringLiteral(", ")))
                    + order + QStringLiteral(" FOR UPDATE OF y");
        // The new statement has the keys as its only placeholders, so the old values must go.
        binds = keys;
    }
    if (!sql.isEmpty()) {
        QSqlQuery q = c.exec(sql, binds);
        while (q.next())
            out[size_t(q.value(0).toInt())].push_back(batchOf(q, 1));
        q.finish();
    }
    // Only drugs without a batch at today's prices cost a further query each.
    for (size_t i = 0; i < drugs.size(); ++i)
        if (out[i].empty())
            out[i] = repricedBatches(c, drugs[i], lock);
    for (std::vector<Batch>& batches : out)
        sortFirstExpiring(batches);
    return out;
}

std::vector<std::optional<StockRow>> findEach(Connection& c, const std::vector<DrugKey>& drugs, bool lock)
{
    std::vector<std::optional<StockRow>> out(drugs.size());
    if (drugs.size() == 1)
        out[0] = find(c, drugs[0], lock);
    if (drugs.size() <= 1)
        return out;
    QStringList firsts;
    QVariantList binds;
    // A drug without a match gets NULL from its subquery. The join drops that row, so its slot
    // stays unset and the history is tried for it.
    for (size_t i = 0; i < drugs.size(); ++i)
        firsts << QStringLiteral("(%1, (SELECT RID FROM MZ_YF%2 ORDER BY RID LIMIT 1))")
                      .arg(i)
                      .arg(conditionsOf(c.dialect(), matchOf(drugs[i]), binds));
    // Locked in the order given, as one find after another locks them. The
    // drugs are a list of values, not a union of selects: when a batch was
    // locked and changed by another till, the server reads it again once
    // that till commits and rechecks the row with the rest of the statement,
    // and with a union it then returned only the first drug's batch, as if
    // the others had no stock.
    QString sql = QStringLiteral("WITH d (i, rid) AS (VALUES %1) "
                                 "SELECT d.i, y.RID, y.CFHSL FROM d JOIN MZ_YF y ON y.RID = d.rid ORDER BY d.i")
                      .arg(firsts.join(QStringLiteral(", ")));
    // Names y alone, as d is a computed list with no stored rows to lock.
    if (lock && c.isServer())
        sql += QStringLiteral(" FOR UPDATE OF y");
    QSqlQuery q = c.exec(sql, binds);
    while (q.next())
        out[size_t(q.value(0).toInt())] = StockRow{q.value(1), q.value(2).toDouble()};
    q.finish();
    for (size_t i = 0; i < drugs.size(); ++i)
        if (!out[i])
            out[i] = firstRepriced(c, drugs[i], lock);
    return out;
}

// A batch at the drug's present prices comes first; one that was repriced is taken only if there
// is none.
std::optional<StockRow> find(Connection& c, const DrugKey& d, bool lock)
{
    if (auto row = find(c, matchOf(d), lock))
        return row;
    return firstRepriced(c, d, lock);
}

// This is the quantity of the single batch that find chooses, not a sum over batches. A result of
// 0 can mean an empty batch or no batch.
double onHand(Connection& c, const DrugKey& d, bool lock)
{
    const auto row = find(c, d, lock);
    return row ? row->quantity : 0.0;
}

// Nothing means there is no such row, while a NULL quantity reads as 0.
std::optional<double> quantityOf(Connection& c, const QVariant& key, bool lock)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE RID = ?") + (lock ? dialect::forUpdate(c.dialect())
                                                                                          : QString()),
                         {key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

// Check and subtraction are one statement, so two tills cannot both take the last units. With 5 in
// stock, taking 5 leaves 0, and taking 6 updates no row.
bool take(Connection& c, const QVariant& key, double quantity, const Movement& why)
{
    return updateAndRecord(c, QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - ? WHERE RID = ? AND CFHSL >= ?"),
                           {quantity, key, quantity}, key, -quantity, why);
}

// Only the key is a condition here, so no quantity in stock prevents the update.
bool giveBack(Connection& c, const QVariant& key, double quantity, const Movement& why)
{
    return updateAndRecord(c, QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + ? WHERE RID = ?"), {quantity, key}, key,
                           quantity, why);
}

// These are the columns addBatch accepts. Anything else in its map, such as RID or CFHSL, is
// passed over, and the names put into its SQL come from here.
const QStringList& batchColumns()
{
    static const QStringList columns = {
        QStringLiteral("DM"),   QStringLiteral("PYM"),  QStringLiteral("ZDYM"),    QStringLiteral("YPMC"),
        QStringLiteral("YPBM"), QStringLiteral("GG"),   QStringLiteral("JLDW"),    QStringLiteral("GRDW"),
        QStringLiteral("RKDW"), QStringLiteral("LSDW"), QStringLiteral("GRDJ"),    QStringLiteral("GRDJCFH"),
        QStringLiteral("LSDJ"), QStringLiteral("CFL"),  QStringLiteral("CFHDJ"),   QStringLiteral("YPFL"),
        QStringLiteral("PH"),   QStringLiteral("YXQ"),
    };
    return columns;
}

// GRDW wins unless it is missing or blank: GRDW ' ' with RKDW 'kg' gives 'kg'. The keys may be in
// either case, and with neither unit the result is empty.
QString purchaseUnitOf(const QVariantMap& columns)
{
    QString grdw, rkdw;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        if (it.key().compare(QLatin1String("GRDW"), Qt::CaseInsensitive) == 0)
            grdw = it.value().toString().trimmed();
        else if (it.key().compare(QLatin1String("RKDW"), Qt::CaseInsensitive) == 0)
            rkdw = it.value().toString().trimmed();
    return grdw.isEmpty() ? rkdw : grdw;
}

QVariant addBatch(Connection& c, const QVariantMap& columns, double quantity, const Movement& why)
{
    ensureLedger(c);
    // One purchase unit in both columns: stock-in and returns find a batch by
    // GRDW, the dictionary import by RKDW.
    const QString unit = purchaseUnitOf(columns);
    QStringList cols{QStringLiteral("CFHSL")};
    QStringList marks{QStringLiteral("?")};
    QVariantList binds{quantity};
    bool unitGiven = false;
    for (const QString& col : batchColumns())
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            if (it.key().compare(col, Qt::CaseInsensitive) != 0)
                continue;
            // Both units are left out here and written once after the loop; adding them here as
            // well would name a column twice in the INSERT.
            if (col == QLatin1String("GRDW") || col == QLatin1String("RKDW")) {
                unitGiven = true;
                continue;
            }
            cols << col;
            marks << QStringLiteral("?");
            // The lot as stored: a date-time read from the server is bound as its text.
            if (col == QLatin1String("YXQ"))
                binds << expiryValue(Lot{{}, expiryDay(it.value())});
            else if (col == QLatin1String("PH"))
                binds << numberValue(Lot{it.value().toString(), {}});
            else
                binds << it.value();
        }
    // One given unit fills both columns: a map with only RKDW 'kg' stores 'kg' in GRDW as well. If
    // neither was given, both are left to the table's defaults.
    if (unitGiven) {
        cols << QStringLiteral("GRDW") << QStringLiteral("RKDW");
        marks << QStringLiteral("?") << QStringLiteral("?");
        binds << unit << unit;
    }
    QSqlQuery q = c.exec(QStringLiteral("INSERT INTO MZ_YF (%1) VALUES (%2) RETURNING RID")
                             .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         binds);
    if (!q.next())
        throw DbError(QStringLiteral("新的药房库存记录没有写入"));
    const QVariant key = q.value(0);
    // The movement needs the new row's key, so it can only follow the INSERT; the whole opening
    // quantity counts as the change.
    record(c, key, quantity, why);
    return key;
}

// columns must describe a batch that match would find. Otherwise the next receipt misses it and
// adds another row.
QVariant receive(Connection& c, const Match& match, const QVariantMap& columns, double quantity, const Movement& why)
{
    ensureLedger(c);
    // A batch that is not there yet cannot be locked: on the server, stations
    // receiving one drug take turns on its name instead (the embedded back
    // end's transaction already holds the file's write lock).
    if (c.isServer()) {
        // Trimmed and lower-cased, so spellings that differ only in case or outer spaces wait on
        // the same lock.
        QString name;
        for (const auto& [column, value] : match.texts)
            if (column.compare(QLatin1String("YPMC"), Qt::CaseInsensitive) == 0)
                name = value.trimmed().toLower();
        // The lock lasts until the transaction ends, so the caller must have one open. It has to
        // come before the lookup: a station that waited then finds the batch the other one added.
        // Names that share a hash merely wait for each other.
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {QStringLiteral("MZ_YF:") + name});
    }
    if (const auto batch = find(c, match, true)) {
        if (!giveBack(c, batch->key, quantity, why))
            throw DbError(QStringLiteral("药房库存记录在入库时被删除"));
        return batch->key;
    }
    return addBatch(c, columns, quantity, why);
}

// The rows of MZ_KCLS go together with the stock, and no movement is recorded for the quantities
// removed.
void emptyStock(Connection& c)
{
    ensureLedger(c);
    c.exec(dialect::emptyTable(c.dialect(), QStringLiteral("MZ_YF")));
    c.exec(dialect::emptyTable(c.dialect(), QStringLiteral("MZ_KCLS")));
}

// delta may have either sign, and the result may not fall below 0: with 5 in stock, -5 is accepted
// and -6 changes nothing.
bool adjust(Connection& c, const QVariant& key, double delta, const Movement& why)
{
    return updateAndRecord(c, QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + ? WHERE RID = ? AND CFHSL + ? >= 0"),
                           {delta, key, delta}, key, delta, why);
}

// Prices never set read as 0, just as reprice compares them, so the prices returned here can be
// handed to it as from. Batches come in RID order, not by expiry.
std::vector<PricedBatch> pricedBatchesOf(Connection& c, const Match& m, bool lock)
{
    QVariantList binds;
    QString sql = QStringLiteral("SELECT RID, COALESCE(CFHSL, 0), COALESCE(LSDJ, 0), COALESCE(CFHDJ, 0), PH FROM MZ_YF")
        + conditionsOf(c.dialect(), m, binds) + QStringLiteral(" ORDER BY RID");
    if (lock)
        sql += dialect::forUpdate(c.dialect());
    QSqlQuery q = c.exec(sql, binds);
    std::vector<PricedBatch> out;
    while (q.next())
        out.push_back({q.value(0), q.value(1).toDouble(), {q.value(2).toDouble(), q.value(3).toDouble()},
                       q.value(4).toString().trimmed()});
    return out;
}

bool reprice(Connection& c, const QVariant& key, const RetailPrices& from, const RetailPrices& to, const Movement& why)
{
    // Compared as the numbers they were read as (a price never set reads
    // as 0): a batch found by value is found by exactly these.
    const QString number = c.isServer() ? QStringLiteral("CAST(? AS double precision)") : QStringLiteral("?");
    // Both prices change only while both old ones still stand, so a price altered since it was
    // read is not overwritten. The movement carries 0 because the quantity stays as it is.
    return updateAndRecord(c,
                           QStringLiteral("UPDATE MZ_YF SET LSDJ = ?, CFHDJ = ? WHERE RID = ? AND COALESCE(LSDJ, 0) = %1 "
                                          "AND COALESCE(CFHDJ, 0) = %1")
                               .arg(number),
                           {to.lsdj, to.cfhdj, key, from.lsdj, from.cfhdj}, key, 0, why);
}

} // namespace zorvel::stock
