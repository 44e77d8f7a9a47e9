/*
 * Tells a reader of the drug tables how far their content has moved on. A caller compares a count
 * it remembers with count(), then asks changedRows for the keys noted between the two. An empty
 * optional means the answer is not available, which differs from an empty set: that one means no
 * rows changed.
 */
#include "DrugChanges.h"

#include "db/Connection.h"
#include "schema/Tables.h"

#include <QSqlQuery>

namespace zorvel::drugchanges {

QString keyColumn(const QString& table)
{
    if (table.compare(QLatin1String("MZ_YD"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BH");
    if (table.compare(QLatin1String("MZ_YF"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(schema::kRowIdColumn);
    return {};
}

std::optional<qint64> count(Connection& c, const QString& table)
{
    try {
        // A missing row and a NULL count both end as none, just like a DbError.
        const QVariant v = c.scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = ?"), {table});
        if (!v.isNull())
            return v.toLongLong();
    } catch (const DbError&) {
        // Made before the counts existed.
    }
    return std::nullopt;
}

std::optional<QSet<qint64>> changedRows(Connection& c, const QString& table, qint64 from, qint64 to, int most)
{
    QSet<qint64> changed;
    try {
        // The range leaves out `from` and includes `to`: from 5 to 8 takes counts 6, 7 and 8, so
        // consecutive ranges neither overlap nor leave a gap.
        QSqlQuery q = c.exec(QStringLiteral("SELECT ID FROM %1 WHERE BM = ? AND BDCS > ? AND BDCS <= ?")
                                 .arg(QString::fromLatin1(schema::kChangedRowsTable)),
                             {table, from, to});
        while (q.next()) {
            // The set holds a row changed several times once, so `most` limits distinct keys: with
            // most = 2, the third different key gives up.
            changed.insert(q.value(0).toLongLong());
            if (changed.size() > most)
                return std::nullopt;
        }
    } catch (const DbError&) {
        return std::nullopt; // made before the changed rows were noted
    }
    return changed;
}

} // namespace zorvel::drugchanges
