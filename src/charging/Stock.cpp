/*
 * Finds a stock batch by its drug's descriptive values and changes its quantity by key. A caller
 * builds the drug from a query row, looks up the batch, and passes the key found to take or
 * giveBack. Both work relative to the stored quantity and report through the affected row count
 * whether the batch was changed.
 */
#include "Stock.h"

#include "db/Connection.h"

#include <QSqlQuery>

namespace zorvel::stock {

// Reads nine consecutive columns by position: with first = 2 the name comes from column 2 and
// cfhdj from column 10. A SELECT in another order would fill the wrong fields without an error.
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

std::optional<StockRow> find(Connection& c, const DrugKey& d, bool lock)
{
    const SqlDialect dl = c.dialect();
    // Trimming loses the column's case-insensitive comparison; it is restored here.
    const QString ci = dl == SqlDialect::SqlServer ? QStringLiteral("CAST(TRIM(%1) AS citext) = ?")
                                                   : QStringLiteral("TRIM(%1) = ? COLLATE NOCASE");
    QString sql = QStringLiteral("SELECT RID, CFHSL FROM MZ_YF WHERE YPMC = ? AND ") + ci.arg(QStringLiteral("GG"))
        + QStringLiteral(" AND ") + ci.arg(QStringLiteral("GRDW")) + QStringLiteral(" AND ") + ci.arg(QStringLiteral("LSDW"));
    QVariantList binds{d.name.trimmed(), d.gg.trimmed(), d.grdw.trimmed(), d.lsdw.trimmed()};
    for (const auto& [column, value] : {std::pair{"CFL", d.cfl}, std::pair{"GRDJ", d.grdj},
                                        std::pair{"GRDJCFH", d.grdjcfh}, std::pair{"LSDJ", d.lsdj},
                                        std::pair{"CFHDJ", d.cfhdj}}) {
        // Seventeen significant digits are enough to give back the same double, so no precision is
        // lost on the way into the text.
        const SqlCond cond = dialect::numberEqualsText(dl, QString::fromLatin1(column), QString::number(value, 'g', 17));
        sql += QStringLiteral(" AND ") + cond.sql;
        binds += cond.binds;
    }
    // When several batches match, the lowest RID wins, so repeated lookups settle on the same row
    // while it exists.
    sql += QStringLiteral(" ORDER BY RID LIMIT 1");
    if (lock)
        sql += dialect::forUpdate(dl);
    QSqlQuery q = c.exec(sql, binds);
    if (!q.next())
        return std::nullopt;
    return StockRow{q.value(0), q.value(1).toDouble()};
}

double onHand(Connection& c, const DrugKey& d, bool lock)
{
    const auto row = find(c, d, lock);
    return row ? row->quantity : 0.0;
}

bool take(Connection& c, const QVariant& key, double quantity)
{
    // Check and subtraction are one statement, so no other change can slip between them. With 5
    // stored, taking 6 matches no row and returns false; taking 5 leaves 0.
    return c.execAffected(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - ? WHERE RID = ? AND CFHSL >= ?"),
                          {quantity, key, quantity})
        == 1;
}

bool giveBack(Connection& c, const QVariant& key, double quantity)
{
    return c.execAffected(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + ? WHERE RID = ?"), {quantity, key}) == 1;
}

} // namespace zorvel::stock
