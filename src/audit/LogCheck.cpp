/*
 * Verifies the operation log and looks for money and stock changes that it does not mention. The
 * log consists of numbered chains in which a row holds its place, the hash of the row before it
 * and its own hash, while a separate table records where each chain ends. check() first settles
 * when the log began, then walk() recomputes the chains, and findUnlogged() compares the business
 * tables with the log from that start on. All of them fill one Check, which report() turns into
 * text. What is wrong with the log comes back as data in that Check, not as an exception.
 */
#include "LogCheck.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "schema/Setup.h"

#include <QSqlQuery>

#include <map>
#include <set>

namespace zorvel::audit {

namespace {

// Rows fetched per query. A page shorter than this also marks the end of a chain, so the limit in
// the query and the test in walkChain() must use the same number.
constexpr int kPage = 2000;
// Unlogged changes listed per kind; more are counted.
constexpr int kListed = 50;

// rowHash() covers the time as text, so the server's timestamp has to come back in exactly the
// form that was hashed. Another format here would make sound rows look modified.
QString stampColumn(Connection& c, const QString& column)
{
    return c.isServer() ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(column) : column;
}

// Unset and zero must stay apart, because rowHash() writes an unset number as "-" and zero as
// "1:0".
std::optional<double> numberOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// The first five fields are shown even when blank, the rest only when set. The before and after
// texts and the hashes are left out.
QString shownRow(const Row& r)
{
    QStringList parts{r.time, r.workstation, r.department, r.operatorName, r.action};
    for (const auto& [label, value] : {std::pair{"就诊号", r.visit}, {"处方号", r.prescription}, {"单号", r.document},
                                       {"表", r.table}, {"键", r.key}})
        if (!value.isEmpty())
            parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(label), value);
    if (r.amount)
        parts << QStringLiteral("金额 %1").arg(money::text(*r.amount));
    if (r.quantity)
        parts << QStringLiteral("数量 %1").arg(QString::number(*r.quantity, 'g', 12));
    return parts.join(QStringLiteral("  "));
}

// Reads a chain's rows after place `after`, in order.
std::vector<Row> page(Connection& c, int chain, qint64 after)
{
    // Continues from the last place seen instead of using an offset, so later pages cost no more
    // than the first. The column order is tied to the value indexes below.
    QSqlQuery q = c.exec(QStringLiteral("SELECT XH, %1, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, SL, XGQ, XGH, "
                                        "QHash, Hash, LH, LXH FROM MZ_CZRZ WHERE LH = ? AND LXH > ? ORDER BY LXH LIMIT %2")
                             .arg(stampColumn(c, QStringLiteral("CZSJ")), QString::number(kPage)),
                         {chain, after});
    std::vector<Row> out;
    while (q.next()) {
        Row r;
        r.xh = q.value(0).toLongLong();
        r.time = q.value(1).toString();
        // In the order of columns 2 to 10 of the query; the amounts follow at 11 and 12.
        QString* texts[] = {&r.workstation, &r.department, &r.operatorName, &r.action,
                            &r.visit,       &r.prescription, &r.document, &r.table, &r.key};
        int i = 2;
        for (QString* t : texts)
            *t = q.value(i++).toString();
        r.amount = numberOf(q.value(11));
        r.quantity = numberOf(q.value(12));
        r.before = q.value(13).toString();
        r.after = q.value(14).toString();
        r.previousHash = q.value(15).toString();
        r.hash = q.value(16).toString();
        r.chain = q.value(17).toInt();
        r.place = q.value(18).toLongLong();
        out.push_back(std::move(r));
    }
    return out;
}

// The last place and hash that a chain should have. Place 0 with an empty hash is a chain nothing
// has been written to yet.
struct End {
    qint64 place = 0;
    QString hash;
};

// Walks one chain; its first break, if any. rows counts the rows found whole.
std::optional<Break> walkChain(Connection& c, int chain, const std::optional<End>& end, qint64& rows,
                               const std::function<bool()>& keepGoing, bool& stopped)
{
    // Places count from 1, and the first row of a chain has an empty previous hash, which is what
    // a new end row holds.
    qint64 expected = 1;
    QString previous;
    const auto at = [&](const Row& r, const QString& reason) {
        return Break{r.xh, chain, r.place, reason, shownRow(r)};
    };
    for (;;) {
        const std::vector<Row> page_ = page(c, chain, expected - 1);
        for (const Row& r : page_) {
            // Rows arrive in order of place, so a higher place than expected is a gap. With 5
            // expected and 8 found, places 5 to 7 are reported missing; the row shown is the one
            // after the gap.
            if (r.place != expected)
                return Break{r.xh, chain, expected,
                             r.place == expected + 1
                                 ? QStringLiteral("链%1的第%2条不见了（被删除）").arg(chain).arg(expected)
                                 : QStringLiteral("链%1的第%2条到第%3条不见了（被删除）").arg(chain).arg(expected).arg(r.place - 1),
                             shownRow(r)};
            // The link is tested before the row's own content. A row altered together with its
            // hash passes the content test, but then the next row's link fails, or the recorded
            // end if it was the last row.
            if (r.previousHash != previous)
                return at(r, QStringLiteral("所记上一条的校验值与上一条不符（其前有记录被删除、插入或修改）"));
            if (rowHash(r) != r.hash)
                return at(r, QStringLiteral("内容与其校验值不符（被修改）"));
            previous = r.hash;
            ++expected;
            ++rows;
        }
        // A chain of exactly 2000 rows takes a second, empty page to reach this.
        if (page_.size() < static_cast<size_t>(kPage))
            break;
        // Without the flag, the empty result would look like a chain found whole.
        if (keepGoing && !keepGoing()) {
            stopped = true;
            return std::nullopt;
        }
    }
    // The end as recorded must be the last row walked.
    const qint64 last = expected - 1;
    if (!end)
        return Break{0, chain, last, QStringLiteral("链%1的末尾记录不见了（MZ_CZRZWZ 被删除）").arg(chain), {}};
    // Rows cut off the tail leave no gap to see, only an end that lies too far on. With 10 rows
    // walked and an end at 12, places 11 and 12 are missing.
    if (end->place > last)
        return Break{0, chain, last + 1,
                     QStringLiteral("链%1末尾的第%2条到第%3条不见了（被删除）").arg(chain).arg(last + 1).arg(end->place), {}};
    if (end->place < last)
        return Break{0, chain, end->place + 1, QStringLiteral("链%1的第%2条起在链的末尾之后（被插入）").arg(chain).arg(end->place + 1), {}};
    // The counts agree here, so only the hash can reveal that the last row was exchanged.
    if (end->hash != previous)
        return Break{0, chain, last, QStringLiteral("链%1的最后一条与其末尾所记的校验值不符（被替换）").arg(chain), {}};
    return std::nullopt;
}

// Goes through the chains in ascending number and keeps a single break for the result.
void walk(Connection& c, Check& out, const std::function<bool()>& keepGoing)
{
    std::map<int, End> ends;
    QSqlQuery q = c.exec(QStringLiteral("SELECT ID, XH, Hash FROM MZ_CZRZWZ"));
    while (q.next())
        ends[q.value(0).toInt()] = End{q.value(1).toLongLong(), q.value(2).toString()};
    q.finish();
    // Chains are collected from the ends, from the rows and from the fixed range, so one that has
    // lost either its end or its rows is still visited. If both tables are empty, nothing is
    // walked and the log counts as unbroken.
    std::set<int> chains;
    for (const auto& [chain, end] : ends)
        chains.insert(chain);
    q = c.exec(QStringLiteral("SELECT DISTINCT LH FROM MZ_CZRZ"));
    while (q.next())
        chains.insert(q.value(0).toInt());
    q.finish();
    // Every chain's end is made with the log's first row.
    if (!ends.empty() || !chains.empty())
        for (int chain = 1; chain <= kChains; ++chain)
            chains.insert(chain);
    // Breaks that name a row win over those without one, and among them the lowest XH wins. If
    // chain 1 breaks without a row, chain 2 at 70 and chain 3 at 40, the one at 40 is kept.
    for (const int chain : chains) {
        bool stopped = keepGoing && !keepGoing();
        const auto found = ends.count(chain) ? std::optional<End>(ends.at(chain)) : std::nullopt;
        std::optional<Break> b =
            stopped ? std::nullopt : walkChain(c, chain, found, out.rows, keepGoing, stopped);
        // The stop is stored as a break, so whole() is false for a check that was cut short.
        if (stopped) {
            out.stopped = true;
            out.broken = Break{0, chain, 0, QStringLiteral("校验被中止，链%1起没有校验").arg(chain), {}};
            return;
        }
        // Writers only use chains 1 to kChains, so a chain outside that range is foreign even if
        // its hashes agree, and this replaces whatever the walk found.
        if (chain < 1 || chain > kChains)
            b = Break{0, chain, 1, QStringLiteral("链%1不是日志的链（被插入）").arg(chain), {}};
        // The first break the reader meets: the one of the earliest row.
        if (b && (!out.broken || (b->xh > 0 && (out.broken->xh == 0 || b->xh < out.broken->xh))))
            out.broken = b;
    }
}

// One kind of money or stock change that must have a row: the query lists
// each change (its description in column 0) since the start that has none.
void unlogged(Connection& c, Check& out, const QString& sql, const QVariantList& binds)
{
    // Counts every hit but keeps the first kListed: 53 hits give 50 lines and one saying 3 more.
    QSqlQuery q = c.exec(sql, binds);
    int n = 0;
    while (q.next()) {
        if (++n <= kListed)
            out.unlogged << q.value(0).toString();
    }
    if (n > kListed)
        out.unlogged << QStringLiteral("……另有%1处").arg(n - kListed);
}

void findUnlogged(Connection& c, Check& out)
{
    // No start means neither an end nor a row gave a time, so there is no period to ask about.
    if (out.start.isEmpty())
        return;
    // SQLite's || gives null as soon as one part is null, which would blank the whole description.
    // That is why the columns that may be unset are wrapped in COALESCE further down.
    const QString text = c.isServer() ? QStringLiteral("CAST(%1 AS text)") : QStringLiteral("%1");
    const auto cat = [&](const QStringList& parts) {
        return c.isServer() ? QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(", ")))
                            : parts.join(QStringLiteral(" || "));
    };
    // Charges and refunds: each visit's lines marked at one time.
    for (const auto& [column, act] : {std::pair{QStringLiteral("SFDate"), action::kCharge},
                                      std::pair{QStringLiteral("TFDate"), action::kRefund}}) {
        const QString what = cat({QStringLiteral("'%1 就诊号 '").arg(act), text.arg(QStringLiteral("m.MZID")),
                                  QStringLiteral("' 时间 '"), stampColumn(c, QStringLiteral("m.") + column),
                                  QStringLiteral("'（'"), text.arg(QStringLiteral("COUNT(*)")),
                                  QStringLiteral("'行）没有日志记录'")});
        // One result stands for all lines of a visit marked at the same moment. The log row must
        // carry that same time, so an action has to log the very stamp it wrote to its lines.
        unlogged(c, out,
                 QStringLiteral("SELECT %1 FROM MZ_MXZ m WHERE m.%2 >= ? GROUP BY m.MZID, m.%2 "
                                "HAVING NOT EXISTS (SELECT 1 FROM MZ_CZRZ l WHERE l.CZ = ? AND l.MZID = m.MZID "
                                "AND l.CZSJ = m.%2) ORDER BY m.%2, m.MZID")
                     .arg(what, column),
                 {out.start, act});
    }
    // The stock ledger: charges and refunds by visit and time, documents by
    // their number, the dictionary's import by its time. Opening rows are
    // the ledger's own start, no action.
    const QString what = cat({QStringLiteral("'库存变动 '"), QStringLiteral("k.LX"), QStringLiteral("' '"),
                              QStringLiteral("k.YPMC"), QStringLiteral("' 数量 '"), text.arg(QStringLiteral("k.SL")),
                              QStringLiteral("' 时间 '"), stampColumn(c, QStringLiteral("k.CreateDate")),
                              QStringLiteral("' 单号 '"), QStringLiteral("COALESCE(k.DJH, '')"),
                              QStringLiteral("' 就诊号 '"), QStringLiteral("COALESCE(k.MZID, '')"),
                              QStringLiteral("' 没有日志记录'")});
    // A database older than the stock ledger has no changes of it to ask for.
    if (!schema::existingTables(c).contains(QStringLiteral("MZ_KCLS"), Qt::CaseInsensitive))
        return;
    // The ledger's last number at the log's start is a sharper limit than a time: with 120 noted,
    // rows from 121 on are asked for. The bound value must match the condition chosen.
    const bool byKey = out.ledgerStart >= 0;
    const QString since = byKey ? QStringLiteral("k.XH > ?") : QStringLiteral("k.CreateDate >= ?");
    const QVariant from = byKey ? QVariant(out.ledgerStart) : QVariant(out.start);
    // One statement per way of finding the row, each along an index of the log.
    const std::pair<QString, QVariantList> ways[] = {
        {QStringLiteral("k.LX IN (?, ?) AND NOT EXISTS (SELECT 1 FROM MZ_CZRZ l WHERE l.MZID = k.MZID AND l.CZ = k.LX "
                        "AND l.CZSJ = k.CreateDate)"),
         {action::kCharge, action::kRefund}},
        {QStringLiteral("k.LX IN (?, ?) AND NOT EXISTS (SELECT 1 FROM MZ_CZRZ l WHERE l.DJH = k.DJH AND l.CZ IN (?, ?))"),
         {QStringLiteral("入库"), QStringLiteral("退货"), action::kStockIn, action::kSupplierReturn}},
        {QStringLiteral("k.LX = ? AND NOT EXISTS (SELECT 1 FROM MZ_CZRZ l WHERE l.CZSJ = k.CreateDate AND l.CZ = ?)"),
         {QStringLiteral("导入"), action::kStockImport}},
        // Any other kind but the ledger's own opening rows: set by hand.
        {QStringLiteral("k.LX NOT IN (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("期初"), action::kCharge, action::kRefund, QStringLiteral("入库"), QStringLiteral("退货"),
          QStringLiteral("导入")}},
    };
    // The start condition comes first in the statement, so its value has to lead the binds. The
    // limit of listed lines applies to each statement separately.
    for (const auto& [condition, binds] : ways)
        unlogged(c, out, QStringLiteral("SELECT %1 FROM MZ_KCLS k WHERE %2 AND %3 ORDER BY k.XH").arg(what, since, condition),
                 QVariantList{from} + binds);
}

} // namespace

QString noLogMessage()
{
    return QStringLiteral("数据库中没有操作日志");
}

bool hasLog(Connection& c)
{
    // Compared without regard to case, as the server lists unquoted table names in lower case.
    return schema::existingTables(c).contains(QString::fromLatin1(kLogTable), Qt::CaseInsensitive);
}

Check check(Connection& c, const std::function<bool()>& keepGoing)
{
    Check out;
    out.hasLog = hasLog(c);
    if (!out.hasLog)
        return out;
    // The start the chains' ends noted; without them, the first row's time.
    QSqlQuery q = c.exec(QStringLiteral("SELECT MIN(%1), MIN(KCXH) FROM MZ_CZRZWZ").arg(stampColumn(c, QStringLiteral("KSSJ"))));
    // MIN over an empty table still returns a row, holding null, so having a row is not enough.
    if (q.next() && !q.value(0).isNull() && !q.value(0).toString().isEmpty()) {
        out.start = q.value(0).toString();
        out.ledgerStart = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
    } else {
        q.finish();
        // ledgerStart stays -1 on this path, and the stock ledger is then limited by time.
        q = c.exec(QStringLiteral("SELECT MIN(%1) FROM MZ_CZRZ").arg(stampColumn(c, QStringLiteral("CZSJ"))));
        if (q.next())
            out.start = q.value(0).toString();
    }
    q.finish();
    walk(c, out, keepGoing);
    // After a stop the unlogged list stays empty because nobody looked, not because nothing was
    // found.
    if (!out.stopped)
        findUnlogged(c, out);
    return out;
}

QString report(const Check& r)
{
    if (!r.hasLog)
        return noLogMessage();
    QStringList lines;
    if (r.broken) {
        // Without a row number, the reason text itself names the chain and the place.
        lines << (r.broken->xh > 0 ? QStringLiteral("操作日志在第%1条（链%2的第%3条）处断开：%4")
                                         .arg(r.broken->xh)
                                         .arg(r.broken->chain)
                                         .arg(r.broken->place)
                                         .arg(r.broken->reason)
                                   : QStringLiteral("操作日志断开：%1").arg(r.broken->reason));
        if (!r.broken->row.isEmpty())
            lines << QStringLiteral("    ") + r.broken->row;
        lines << QStringLiteral("完好的记录共%1条。").arg(r.rows);
    } else {
        lines << QStringLiteral("操作日志完好，共%1条。").arg(r.rows);
    }
    // Independent of the chains: an unbroken log can still be followed by this list.
    if (!r.unlogged.isEmpty()) {
        lines << QStringLiteral("自日志开始（%1）以来，以下收费、退费或库存变动没有日志记录：").arg(r.start);
        for (const QString& u : r.unlogged)
            lines << QStringLiteral("    ") + u;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zorvel::audit
