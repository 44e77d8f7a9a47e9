#include "Stock.h"

#include "db/Connection.h"

#include <QSqlQuery>

namespace zorvel::stock {

std::optional<StockRow> find(Connection& c, const DrugKey& d, bool lock)
{
    const SqlDialect dl = c.dialect();
    QString sql = QStringLiteral("SELECT RID, CFHSL FROM MZ_YF WHERE YPMC = ? AND TRIM(GG) = ? AND TRIM(GRDW) = ? "
                                 "AND TRIM(LSDW) = ?");
    QVariantList binds{d.name.trimmed(), d.gg.trimmed(), d.grdw.trimmed(), d.lsdw.trimmed()};
    for (const auto& [column, value] : {std::pair{"CFL", d.cfl}, std::pair{"GRDJ", d.grdj},
                                        std::pair{"GRDJCFH", d.grdjcfh}, std::pair{"LSDJ", d.lsdj},
                                        std::pair{"CFHDJ", d.cfhdj}}) {
        const SqlCond cond = dialect::numberEqualsText(dl, QString::fromLatin1(column), QString::number(value, 'g', 17));
        sql += QStringLiteral(" AND ") + cond.sql;
        binds += cond.binds;
    }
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
    return c.execAffected(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - ? WHERE RID = ? AND CFHSL >= ?"),
                          {quantity, key, quantity})
        == 1;
}

bool giveBack(Connection& c, const QVariant& key, double quantity)
{
    return c.execAffected(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + ? WHERE RID = ?"), {quantity, key}) == 1;
}

} // namespace zorvel::stock
