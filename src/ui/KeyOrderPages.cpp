#include "KeyOrderPages.h"

#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace zorvel {

namespace {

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
    query_.table = dialect::checkedIdentifier(q.table);
    query_.key = dialect::checkedIdentifier(q.key);
    if (!q.runningOf.isEmpty()) {
        query_.runningOf = dialect::checkedIdentifier(q.runningOf);
        query_.runningAs = dialect::checkedIdentifier(q.runningAs);
    }
}

QString KeyOrderPages::pageSql(bool first, int limit) const
{
    QStringList conditions;
    if (!query_.where.isEmpty())
        conditions << QLatin1Char('(') + query_.where + QLatin1Char(')');
    if (!first)
        conditions << query_.key + QStringLiteral(" > ?");
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(query_.columns, query_.table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + query_.key;
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    if (query_.runningOf.isEmpty())
        return sql;
    // The page's rows first, then their running sum from the page's start,
    // added to the sum of the rows before it.
    const QString carried = connection_.isServer() ? QStringLiteral("CAST(? AS double precision)")
                                                   : QStringLiteral("CAST(? AS REAL)");
    return QStringLiteral("SELECT p.*, %1 + SUM(p.%2) OVER (ORDER BY p.%3 ROWS UNBOUNDED PRECEDING) AS %4 "
                          "FROM (%5) p ORDER BY p.%3")
        .arg(carried, query_.runningOf, query_.key, query_.runningAs, sql);
}

QList<QVariantList> KeyOrderPages::next(int limit)
{
    QList<QVariantList> out;
    if (done_ || limit == 0)
        return out;
    // In the order of their places: the sum so far comes first.
    QVariantList binds;
    if (!query_.runningOf.isEmpty())
        binds << running_;
    binds += query_.binds;
    if (started_)
        binds << lastKey_;
    QSqlQuery q = connection_.exec(pageSql(!started_, limit), binds);
    if (fields_.isEmpty()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            fields_ << record.fieldName(i);
        keyAt_ = fieldAt(fields_, query_.key);
        runningAt_ = query_.runningOf.isEmpty() ? -1 : fieldAt(fields_, query_.runningAs);
        if (keyAt_ < 0)
            throw DbError(QStringLiteral("paged list without %1 among its columns").arg(query_.key));
    }
    const int columns = static_cast<int>(fields_.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        out << row;
    }
    if (limit < 0 || out.size() < limit)
        done_ = true;
    if (!out.isEmpty()) {
        started_ = true;
        lastKey_ = out.last()[keyAt_];
        if (runningAt_ >= 0)
            running_ = out.last()[runningAt_].toDouble();
    }
    return out;
}

} // namespace zorvel
