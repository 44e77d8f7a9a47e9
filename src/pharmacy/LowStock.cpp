/*
 * Finds the drugs whose usable stock in MZ_YF falls below a level and words a notice naming them.
 * The database does the summing and the comparison, so lowStock() returns only the short drugs,
 * and lowStockNotice() turns that list into text without reading anything further. Both take the
 * same level, which the notice repeats in its heading.
 */
#include "LowStock.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "stock/Lots.h"

#include <QSqlQuery>
#include <QStringList>
#include <cmath>

namespace zorvel {

namespace {

QString quantityText(double v)
{
    // Two decimals at most, without trailing zeros: 12.50 gives "12.5" and 3.00 gives "3". The
    // decimal point stops the loop, so 100.00 keeps the zeros of its hundred. A tiny negative such
    // as -0.001 ends as "-0", which the last line turns into "0".
    QString text = QString::number(std::round(v * 100) / 100, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace

std::vector<LowStockDrug> lowStock(Connection& c, double level)
{
    std::vector<LowStockDrug> out;
    // A level of zero or less switches the check off before the database is asked.
    if (level <= 0)
        return out;
    // A batch without a split ratio counts its split units as retail units;
    // a lot expired today counts for nothing.
    const SqlCond usable = stock::usableOn(c.dialect(), QStringLiteral("YXQ"), todayText());
    // Each lot is converted by its own ratio before summing: 30 split units at CFL 10 add 3. An
    // expired lot adds 0 but keeps its row in the group, so a drug with only expired lots is still
    // listed, at 0.
    const QString held = QStringLiteral("SUM(CASE WHEN %1 THEN (CASE WHEN CFL > 0 THEN CFHSL / CFL ELSE CFHSL END) ELSE 0 END)")
                             .arg(usable.sql);
    // The sum stands in both the SELECT and the HAVING, so its bound values are passed twice,
    // ahead of the level. LSDW is part of the group: one drug held in two retail units is compared
    // once per unit.
    QSqlQuery q = c.exec(QStringLiteral("SELECT YPMC, GG, LSDW, %1 FROM MZ_YF GROUP BY YPMC, GG, LSDW HAVING %1 < ? "
                                        "ORDER BY YPMC, GG")
                             .arg(held),
                         usable.binds + usable.binds + QVariantList{level});
    while (q.next())
        out.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                       q.value(3).toDouble()});
    return out;
}

QString lowStockNotice(const std::vector<LowStockDrug>& drugs, double level)
{
    if (drugs.empty())
        return {};
    constexpr size_t kShown = 20;
    QStringList lines;
    for (size_t i = 0; i < drugs.size() && i < kShown; ++i) {
        const LowStockDrug& d = drugs[i];
        // All four values go into one arg() call, so a percent sign followed by a digit in a name
        // or strength is not taken for a placeholder.
        lines << QStringLiteral("%1%2：%3%4")
                     .arg(d.name, d.strength.isEmpty() ? QString() : QStringLiteral(" ") + d.strength,
                          quantityText(d.retailUnits), d.unit);
    }
    // The closing line gives the full count, not the remainder: with 25 drugs it follows 20 names
    // and says 25.
    if (drugs.size() > kShown)
        lines << QStringLiteral("……共%1种药品").arg(drugs.size());
    return QStringLiteral("以下药品的药房库存低于库存下限（%1）：\n%2").arg(quantityText(level), lines.join(QLatin1Char('\n')));
}

} // namespace zorvel
