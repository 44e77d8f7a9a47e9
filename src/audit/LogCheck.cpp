#include "LogCheck.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "schema/Setup.h"

#include <QSqlQuery>

namespace zorvel::audit {

namespace {

constexpr int kPage = 2000;
// Unlogged changes listed per kind; more are counted.
constexpr int kListed = 50;

QString stampColumn(Connection& c, const QString& column)
{
    return c.isServer() ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(column) : column;
}

std::optional<double> numberOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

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

// Reads the rows after place `after`, in order.
std::vector<Row> page(Connection& c, qint64 after)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT XH, %1, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, SL, XGQ, XGH, "
                                        "QHash, Hash FROM MZ_CZRZ WHERE XH > ? ORDER BY XH LIMIT %2")
                             .arg(stampColumn(c, QStringLiteral("CZSJ")), QString::number(kPage)),
                         {after});
    std::vector<Row> out;
    while (q.next()) {
        Row r;
        r.xh = q.value(0).toLongLong();
        r.time = q.value(1).toString();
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
        out.push_back(std::move(r));
    }
    return out;
}

void walk(Connection& c, Check& out, const std::function<bool()>& keepGoing)
{
    qint64 expected = 1;
    QString previous;
    for (;;) {
        const std::vector<Row> rows = page(c, expected - 1);
        for (const Row& r : rows) {
            if (out.start.isEmpty())
                out.start = r.time;
            if (r.xh != expected) {
                out.broken = Break{expected,
                                   r.xh == expected + 1
                                       ? QStringLiteral("第%1条不见了（被删除）").arg(expected)
                                       : QStringLiteral("第%1条到第%2条不见了（被删除）").arg(expected).arg(r.xh - 1),
                                   {}};
                return;
            }
            if (r.previousHash != previous) {
                out.broken = Break{r.xh, QStringLiteral("所记上一条的校验值与上一条不符（其前有记录被删除、插入或修改）"),
                                   shownRow(r)};
                return;
            }
            if (rowHash(r) != r.hash) {
                out.broken = Break{r.xh, QStringLiteral("内容与其校验值不符（被修改）"), shownRow(r)};
                return;
            }
            previous = r.hash;
            ++expected;
            ++out.rows;
        }
        if (rows.size() < static_cast<size_t>(kPage))
            break;
        if (keepGoing && !keepGoing()) {
            out.broken = Break{expected, QStringLiteral("校验被中止，第%1条起没有校验").arg(expected), {}};
            return;
        }
    }
    // The end as recorded must be the last row walked.
    const qint64 last = expected - 1;
    QSqlQuery q = c.exec(QStringLiteral("SELECT XH, Hash FROM MZ_CZRZWZ WHERE ID = 1"));
    if (!q.next()) {
        if (last > 0)
            out.broken = Break{last, QStringLiteral("日志的末尾记录不见了（MZ_CZRZWZ 被删除）"), {}};
        return;
    }
    const qint64 endPlace = q.value(0).toLongLong();
    const QString endHash = q.value(1).toString();
    if (endPlace > last)
        out.broken = Break{last + 1,
                           QStringLiteral("日志末尾的第%1条到第%2条不见了（被删除）").arg(last + 1).arg(endPlace), {}};
    else if (endPlace < last)
        out.broken = Break{endPlace + 1, QStringLiteral("第%1条起的记录在日志末尾之后（被插入）").arg(endPlace + 1), {}};
    else if (endHash != previous)
        out.broken = Break{last, QStringLiteral("最后一条与日志末尾所记的校验值不符（被替换）"), {}};
}

// One kind of money or stock change that must have a row: the query lists
// each change (its description in column 0) since the start that has none.
void unlogged(Connection& c, Check& out, const QString& sql, const QVariantList& binds)
{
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
    if (out.start.isEmpty())
        return;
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
    unlogged(c, out,
             QStringLiteral("SELECT %1 FROM MZ_KCLS k WHERE k.CreateDate >= ? AND k.LX <> ? AND NOT EXISTS ("
                            "SELECT 1 FROM MZ_CZRZ l WHERE "
                            "(k.LX IN (?, ?) AND l.CZ = k.LX AND l.MZID = k.MZID AND l.CZSJ = k.CreateDate) "
                            "OR (k.LX IN (?, ?) AND l.CZ IN (?, ?) AND l.DJH = k.DJH) "
                            "OR (k.LX = ? AND l.CZ = ? AND l.CZSJ = k.CreateDate)) ORDER BY k.XH")
                 .arg(what),
             {out.start, QStringLiteral("期初"), action::kCharge, action::kRefund, QStringLiteral("入库"),
              QStringLiteral("退货"), action::kStockIn, action::kSupplierReturn, QStringLiteral("导入"),
              action::kStockImport});
}

} // namespace

QString noLogMessage()
{
    return QStringLiteral("数据库中没有操作日志");
}

bool hasLog(Connection& c)
{
    return schema::existingTables(c).contains(QString::fromLatin1(kLogTable), Qt::CaseInsensitive);
}

Check check(Connection& c, const std::function<bool()>& keepGoing)
{
    Check out;
    out.hasLog = hasLog(c);
    if (!out.hasLog)
        return out;
    walk(c, out, keepGoing);
    findUnlogged(c, out);
    return out;
}

QString report(const Check& r)
{
    if (!r.hasLog)
        return noLogMessage();
    QStringList lines;
    if (r.broken) {
        lines << QStringLiteral("操作日志在第%1条处断开：%2").arg(r.broken->xh).arg(r.broken->reason);
        if (!r.broken->row.isEmpty())
            lines << QStringLiteral("    ") + r.broken->row;
        lines << QStringLiteral("此前的%1条完好。").arg(r.rows);
    } else {
        lines << QStringLiteral("操作日志完好，共%1条。").arg(r.rows);
    }
    if (!r.unlogged.isEmpty()) {
        lines << QStringLiteral("自日志开始（%1）以来，以下收费、退费或库存变动没有日志记录：").arg(r.start);
        for (const QString& u : r.unlogged)
            lines << QStringLiteral("    ") + u;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zorvel::audit
