/*
 * Reads a table in pages in the order of its key, starting each page from a key already seen, and
 * can add a running sum that carries on across pages. next() goes forward, beginning with the last
 * page if fromEnd is set, and earlier() goes back from the first key read. Both fetch through
 * range(); keyBack() finds where a page going back starts and before() what its sum starts from.
 * The key must be unique, since the strict comparisons would skip rows that share a page's edge
 * key.
 */
#include "KeyOrderPages.h"

#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace zorvel {

namespace {

// Letter case is ignored because a database may report column names in another case than the query
// wrote them.
int fieldAt(const QStringList& fields, const QString& name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

KeyOrderPages::KeyOrderPages(Connection& c, const KeyOrderQuery& q)
    : connection_(c)
    , query_(q)
{
    // Names cannot be bound as values and become part of the SQL text, so they are checked once
    // here, before any statement is built.
    query_.table = dialect::checkedIdentifier(q.table);
    query_.key = dialect::checkedIdentifier(q.key);
    if (!q.runningOf.isEmpty()) {
        query_.runningOf = dialect::checkedIdentifier(q.runningOf);
        query_.runningAs = dialect::checkedIdentifier(q.runningAs);
    }
}

QString KeyOrderPages::pageSql(bool first, int limit) const
{
    return rangeSql(first ? "" : ">", false, limit);
}

QString KeyOrderPages::rangeSql(const char* lowerOp, bool upper, int limit) const
{
    QStringList conditions;
    // The parentheses keep an OR inside the condition from taking in the key bounds joined on with
    // AND.
    if (!query_.where.isEmpty())
        conditions << QLatin1Char('(') + query_.where + QLatin1Char(')');
    if (*lowerOp)
        conditions << query_.key + QLatin1Char(' ') + QLatin1String(lowerOp) + QStringLiteral(" ?");
    if (upper)
        conditions << query_.key + QStringLiteral(" < ?");
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(query_.columns, query_.table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + query_.key;
    // A negative limit means no limit.
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    if (query_.runningOf.isEmpty())
        return sql;
    // The page's rows first, then their running sum from the page's start,
    // added to the sum of the rows before it.
    const QString carried = connection_.isServer() ? QStringLiteral("CAST(? AS double precision)")
                                                   : QStringLiteral("CAST(? AS REAL)");
    // The LIMIT sits in the inner query, so the window sums only this page: with 100 carried and
    // amounts 5 and 7 the rows show 105 and 112. The cast gives the bare placeholder a type.
    return QStringLiteral("SELECT p.*, %1 + SUM(p.%2) OVER (ORDER BY p.%3 ROWS UNBOUNDED PRECEDING) AS %4 "
                          "FROM (%5) p ORDER BY p.%3")
        .arg(carried, query_.runningOf, query_.key, query_.runningAs, sql);
}

QList<QVariantList> KeyOrderPages::range(const char* lowerOp, const QVariant& lower, const QVariant& upper, int limit,
                                         double carried)
{
    // In the order of their places: the sum so far comes first.
    QVariantList binds;
    if (!query_.runningOf.isEmpty())
        binds << carried;
    binds += query_.binds;
    if (*lowerOp)
        binds << lower;
    if (upper.isValid())
        binds << upper;
    QSqlQuery q = connection_.exec(rangeSql(lowerOp, upper.isValid(), limit), binds);
    // The field names come with the first result, even one without rows, and serve all later
    // pages.
    if (fields_.isEmpty()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            fields_ << record.fieldName(i);
        keyAt_ = fieldAt(fields_, query_.key);
        runningAt_ = query_.runningOf.isEmpty() ? -1 : fieldAt(fields_, query_.runningAs);
        // Without the key in the rows there would be nothing to start the next page from.
        if (keyAt_ < 0)
            throw DbError(QStringLiteral("paged list without %1 among its columns").arg(query_.key));
    }
    QList<QVariantList> out;
    const int columns = static_cast<int>(fields_.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

// The key of the limit-th row counted back from upper, or from the end when upper is invalid. With
// keys 1 to 10 and limit 3 it skips 10 and 9 and gives 8, so the page is 8, 9, 10. Invalid when
// fewer than limit rows are there.
QVariant KeyOrderPages::keyBack(const QVariant& upper, int limit)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(query_.key, query_.table);
    QStringList conditions;
    if (!query_.where.isEmpty())
        conditions << QLatin1Char('(') + query_.where + QLatin1Char(')');
    QVariantList binds = query_.binds;
    if (upper.isValid()) {
        conditions << query_.key + QStringLiteral(" < ?");
        binds << upper;
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1 DESC LIMIT 1 OFFSET %2").arg(query_.key).arg(std::max(0, limit - 1));
    QSqlQuery q = connection_.exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

std::pair<qint64, double> KeyOrderPages::before(const QVariant& key)
{
    const QString sum = query_.runningOf.isEmpty() ? QStringLiteral("0") : QStringLiteral("SUM(%1)").arg(query_.runningOf);
    QString sql = QStringLiteral("SELECT COUNT(*), %1 FROM %2 WHERE ").arg(sum, query_.table);
    if (!query_.where.isEmpty())
        sql += QLatin1Char('(') + query_.where + QStringLiteral(") AND ");
    sql += query_.key + QStringLiteral(" < ?");
    QSqlQuery q = connection_.exec(sql, QVariantList(query_.binds) << key);
    if (!q.next())
        return {0, 0};
    return {q.value(0).toLongLong(), q.value(1).toDouble()};
}

QList<QVariantList> KeyOrderPages::next(int limit)
{
    QList<QVariantList> out;
    if (done_ || limit == 0)
        return out;
    QVariant from;
    if (!started_ && query_.fromEnd && limit > 0)
        from = keyBack({}, limit);
    // Not valid when the list is shorter than one page; it is then read from its start like any
    // other.
    if (from.isValid()) {
        // The last page: from the limit-th key back, carried on from the
        // rows before it.
        const auto [count, sum] = before(from);
        out = range(">=", from, {}, limit, sum);
        earlierDone_ = count == 0;
        if (!out.isEmpty())
            firstKey_ = out.first()[keyAt_];
    } else {
        out = started_ ? range(">", lastKey_, {}, limit, running_) : range("", {}, {}, limit, 0);
    }
    // A short page marks the end. Six rows read by threes need a third, empty page to find it.
    if (limit < 0 || out.size() < limit)
        done_ = true;
    // An empty page leaves the last key and sum as they were.
    if (!out.isEmpty()) {
        started_ = true;
        lastKey_ = out.last()[keyAt_];
        if (runningAt_ >= 0)
            running_ = out.last()[runningAt_].toDouble();
    }
    return out;
}

QList<QVariantList> KeyOrderPages::earlier(int limit)
{
    if (earlierDone_ || limit == 0)
        return {};
    // Rows are only ever added after the last key, so the rows before the
    // first key read stay as they were.
    const QVariant from = limit > 0 ? keyBack(firstKey_, limit) : QVariant();
    QList<QVariantList> out;
    if (from.isValid()) {
        // With 8 as the first key read and limit 3 over keys 1 to 10, from is 5: the rows 5, 6 and
        // 7 are read, their sum starting from that of the 4 rows before them. Both ends are
        // bounded by keys, so range() needs no limit.
        const auto [count, sum] = before(from);
        out = range(">=", from, firstKey_, -1, sum);
        earlierDone_ = count == 0;
    } else {
        // Fewer than limit rows are left, or no limit was given: the whole rest is read, its sum
        // starting at 0.
        out = range("", {}, firstKey_, -1, 0);
        earlierDone_ = true;
    }
    // Only the first key moves; lastKey_ and running_ belong to the forward end, where next()
    // carries on.
    if (!out.isEmpty())
        firstKey_ = out.first()[keyAt_];
    return out;
}

} // namespace zorvel
