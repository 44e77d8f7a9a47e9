/*
 * Builds two warning lists from the pharmacy stock: batches that have expired or will within a set
 * number of days, and drugs with nothing usable left or less than their lower limit. open() reads
 * the number of days from the settings and then calls load() for today; load() uses whatever days_
 * holds at that point. lotsCost() adds up the batches loaded last, so it follows load().
 */
#include "ExpiryWarnings.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/SystemSettings.h"
#include "startup/LoginContext.h"
#include "stock/Lots.h"

#include <QDate>
#include <QSqlQuery>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

QList<ColumnSpec> lotColumns()
{
    return {{"ZT", "状态"},
            {"YPMC", "药品名称"},
            {"GG", "规格"},
            {"PH", "批号"},
            {"YXQ", "有效期", K::DateTime},
            {"SYTS", "剩余天数", K::Number},
            {"CFHSL", "数量", K::Number},
            {"CBJE", "成本金额", K::Money},
            {"LSDW", "零售单位"},
            {"GRDJCFH", "拆分后购入单价", K::Price},
            {"YPFL", "药品分类"}};
}

QList<ColumnSpec> drugColumns()
{
    return {{"ZT", "状态"},
            {"YPMC", "药品名称"},
            {"GG", "规格"},
            {"LSDW", "零售单位"},
            {"KYSL", "可用数量", K::Number},
            {"GQSL", "过期数量", K::Number},
            {"KCXX", "库存下限", K::Number},
            {"YPFL", "药品分类"}};
}

// Gives a plain day the time part that the date columns and the bound limit are written with.
QString midnight(const QString& day)
{
    return day + QStringLiteral(" 00:00:00");
}

} // namespace

ExpiryWarnings::ExpiryWarnings(const LoginContext& ctx)
    : ctx_(ctx)
    , lots_(lotColumns())
    , drugs_(drugColumns())
{
}

QString ExpiryWarnings::title()
{
    return QStringLiteral("效期与库存预警");
}

QString ExpiryWarnings::expiredText()
{
    return QStringLiteral("已过期");
}

QString ExpiryWarnings::soonText()
{
    return QStringLiteral("近效期");
}

QString ExpiryWarnings::zeroText()
{
    return QStringLiteral("零库存");
}

QString ExpiryWarnings::belowText()
{
    return QStringLiteral("低于库存下限");
}

void ExpiryWarnings::open()
{
    // Read at each opening, so a changed setting counts from the next time on. It must precede
    // load(), which works out its last day from days_.
    days_ = SystemSettings::read(*ctx_.connection).expiryWarningDays;
    load(todayText());
}

void ExpiryWarnings::load(const QString& today)
{
    Connection& c = *ctx_.connection;
    const QDate day = QDate::fromString(today, QStringLiteral("yyyy-MM-dd"));
    // The last day is included: with 30 days set, 2025-03-01 gives 2025-03-31, and a batch
    // expiring at that midnight is still listed. There is no lower bound, so batches that expired
    // long ago appear for as long as they hold stock.
    const QString last = day.addDays(days_).toString(QStringLiteral("yyyy-MM-dd"));
    // The limit is bound as text; the server is told to treat it as a timestamp, while the
    // embedded back end compares it as bound.
    const QString stamp = c.isServer() ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");

    // The lots: the earliest expiry first.
    QSqlQuery q = c.exec(QStringLiteral("SELECT RID, YPMC, GG, PH, YXQ, CFHSL, LSDW, GRDJCFH, YPFL FROM MZ_YF "
                                        "WHERE CFHSL > 0 AND YXQ IS NOT NULL AND YXQ <= %1 ORDER BY YXQ, YPMC, RID")
                             .arg(stamp),
                         {midnight(last)});
    QList<QVariantList> lots;
    while (q.next()) {
        const QString expiry = stock::expiryDay(q.value(4));
        const double quantity = q.value(5).toDouble();
        const double price = q.value(7).toDouble();
        // Days written as yyyy-MM-dd sort as text in date order, so a plain comparison will do. On
        // 2025-03-01 a batch of 2025-02-27 is expired with -2 days left, while one expiring that
        // same day counts as near expiry with 0 days left.
        lots << QVariantList{expiry < today ? expiredText() : soonText(),
                             q.value(1).toString().trimmed(),
                             q.value(2).toString().trimmed(),
                             q.value(3).toString().trimmed(),
                             midnight(expiry),
                             double(day.daysTo(QDate::fromString(expiry, QStringLiteral("yyyy-MM-dd")))),
                             quantity,
                             q.value(6).toString().trimmed(),
                             price,
                             price * quantity,
                             q.value(8).toString().trimmed(),
                             q.value(0)};
    }
    // The names must follow the order of the values in each row built above, which is not the
    // order of lotColumns(): the cost comes after unit and price here but before them on screen.
    // RID goes along without a column.
    lots_.setRows({QStringLiteral("ZT"), QStringLiteral("YPMC"), QStringLiteral("GG"), QStringLiteral("PH"),
                   QStringLiteral("YXQ"), QStringLiteral("SYTS"), QStringLiteral("CFHSL"), QStringLiteral("LSDW"),
                   QStringLiteral("GRDJCFH"), QStringLiteral("CBJE"), QStringLiteral("YPFL"), QStringLiteral("RID")},
                  lots);

    // The drugs, by name and strength: what their unexpired and expired
    // batches hold, and the dictionary's lower limit. Stocked drugs with
    // nothing usable, or below a limit; and drugs with a limit the pharmacy
    // holds no batch of at all.
    const SqlCond usable = stock::usableOn(c.dialect(), QStringLiteral("YXQ"), today);
    // These two conditions fill %1 and %2 of the drug query, and their values are bound in that
    // same order further down. Swapping one without the other would mix up usable and expired
    // stock.
    const SqlCond expired = stock::expiredOn(c.dialect(), QStringLiteral("YXQ"), today);
    // A template for two table aliases. A missing strength and an empty one count as the same,
    // whereas a plain = would never match a null.
    const QString sameDrug = QStringLiteral("%1.YPMC = %2.YPMC AND COALESCE(%1.GG, '') = COALESCE(%2.GG, '')");
    // Dictionary rows sharing name and strength are reduced to one with the highest limit: 10 and
    // 25 give 25. Joined one by one, they would repeat the stock row.
    const QString limits = QStringLiteral("(SELECT YPMC, GG, MAX(KCXX) AS KCXX, MIN(CAST(LSDW AS TEXT)) AS LSDW, "
                                          "MIN(CAST(YPFL AS TEXT)) AS YPFL FROM MZ_YD GROUP BY YPMC, GG)");
    // With 8 usable, 5 expired and a limit of 10, a drug is listed as 8 against 10, the 5 shown
    // apart. Without a dictionary row KCXX is null and its comparison not true, so such a drug
    // appears only when nothing usable is left. The sort is by position, name then strength,
    // because it applies to the union as a whole.
    QSqlQuery d = c.exec(
        QStringLiteral("SELECT s.YPMC, s.GG, s.LSDW, s.KY, s.GQ, d.KCXX, s.YPFL FROM "
                       "(SELECT YPMC, GG, MIN(CAST(LSDW AS TEXT)) AS LSDW, MIN(CAST(YPFL AS TEXT)) AS YPFL, "
                       "SUM(CASE WHEN %1 THEN CFHSL ELSE 0 END) AS KY, SUM(CASE WHEN %2 THEN CFHSL ELSE 0 END) AS GQ "
                       "FROM MZ_YF GROUP BY YPMC, GG) s LEFT JOIN %3 d ON %4 "
                       "WHERE s.KY <= 0 OR (d.KCXX > 0 AND s.KY < d.KCXX) "
                       "UNION ALL SELECT d.YPMC, d.GG, d.LSDW, 0, 0, d.KCXX, d.YPFL FROM %3 d WHERE d.KCXX > 0 AND "
                       "NOT EXISTS (SELECT 1 FROM MZ_YF f WHERE %5) ORDER BY 1, 2")
            .arg(usable.sql, expired.sql, limits, sameDrug.arg(QStringLiteral("d"), QStringLiteral("s")),
                 sameDrug.arg(QStringLiteral("f"), QStringLiteral("d"))),
        usable.binds + expired.binds);
    QList<QVariantList> drugs;
    while (d.next()) {
        const double usableQuantity = d.value(3).toDouble();
        // Nothing usable outranks being below the limit. Drugs from the second half of the union
        // come with a usable quantity of 0 and so get the zero-stock text too.
        drugs << QVariantList{usableQuantity <= 0 ? zeroText() : belowText(),
                              d.value(0).toString().trimmed(),
                              d.value(1).toString().trimmed(),
                              d.value(2).toString().trimmed(),
                              usableQuantity,
                              d.value(4).toDouble(),
                              d.value(5),
                              d.value(6).toString().trimmed()};
    }
    // As with the lots, each name stands for the value at the same place in the rows above;
    // drugColumns() only decides what is shown and where.
    drugs_.setRows({QStringLiteral("ZT"), QStringLiteral("YPMC"), QStringLiteral("GG"), QStringLiteral("LSDW"),
                    QStringLiteral("KYSL"), QStringLiteral("GQSL"), QStringLiteral("KCXX"), QStringLiteral("YPFL")},
                   drugs);
}

double ExpiryWarnings::lotsCost() const
{
    // Each amount is turned into whole cents before adding, so no binary fractions pile up: three
    // batches at 0.10 make 30 cents and give 0.30. An empty list costs 0.
    qint64 cents = 0;
    for (int r = 0; r < lots_.rowCount(); ++r)
        cents += money::cents(lots_.value(r, QStringLiteral("CBJE")).toDouble());
    return money::fromCents(cents);
}

} // namespace zorvel
