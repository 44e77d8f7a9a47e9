/*
 * Turns the PH and YXQ columns into Lot values and back, and decides which batches a quantity is
 * taken from. allot() works only on the batches it is handed and the caller's `taken` map, while
 * usableOn(), expiredOn() and expiryCounts() put the same day rule into SQL. Days are compared as
 * "yyyy-MM-dd" text in memory and as midnight values in the database, so both sides agree on the
 * expiry day itself.
 */
#include "Lots.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zorvel::stock {

namespace {

QString quantityText(double v)
{
    // Fifteen significant digits hide the rounding of summed doubles: 0.1 + 0.2 prints as 0.3.
    return QString::number(v, 'g', 15);
}

QString midnight(const QString& day)
{
    return day + QStringLiteral(" 00:00:00");
}

// A bound day at midnight as the back end compares it with a date-time column.
QString dayParam(SqlDialect d)
{
    return d == SqlDialect::SqlServer ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
}

} // namespace

QString lotNumberProblem(const QString& number)
{
    // Checked as numberValue() stores it, trimmed: a line break at either end is accepted, one
    // inside is refused.
    const QString t = number.trimmed();
    if (t.size() > kLotNumberLength)
        return QStringLiteral("批号不能超过%1个字符（现在是%2个），请重新输入！").arg(kLotNumberLength).arg(t.size());
    for (const QChar ch : t)
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format
            || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            return QStringLiteral("批号中不能有换行、制表符等控制字符，请重新输入！");
    return {};
}

QString expiryDay(const QVariant& stored)
{
    return readStamp(stored).left(10);
}

Lot lotOf(const QVariantMap& row)
{
    Lot lot;
    // Column names are matched in any letter case, as PostgreSQL returns unquoted names in lower
    // case. A missing column leaves its part of the lot empty.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(QLatin1String("PH"), Qt::CaseInsensitive) == 0)
            lot.number = it.value().toString().trimmed();
        else if (it.key().compare(QLatin1String("YXQ"), Qt::CaseInsensitive) == 0)
            lot.expiry = expiryDay(it.value());
    return lot;
}

QVariant numberValue(const Lot& lot)
{
    return lot.number.trimmed().isEmpty() ? QVariant() : QVariant(lot.number.trimmed());
}

QVariant expiryValue(const Lot& lot)
{
    return lot.registered() ? QVariant(midnight(lot.expiry)) : QVariant();
}

QString expiryText(const Lot& lot)
{
    return lot.registered() ? lot.expiry : QStringLiteral("效期未登记");
}

QString numberText(const Lot& lot)
{
    return lot.number.isEmpty() ? QStringLiteral("无批号") : lot.number;
}

void sortFirstExpiring(std::vector<Batch>& batches)
{
    std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
        if (a.lot.registered() != b.lot.registered())
            return a.lot.registered();
        // Year-first text of fixed width sorts in date order, so no QDate is needed.
        if (a.lot.expiry != b.lot.expiry)
            return a.lot.expiry < b.lot.expiry;
        return a.key.toLongLong() < b.key.toLongLong();
    });
}

// For 8 units on 2026-02-01 from 5 expiring 2026-01-31 and 10 expiring 2026-06-30, the 5 are
// listed as expired, the portion is 8 of the 10, and usable is 10. When stock falls short, the
// portions found and their additions to `taken` remain, so `enough` has to be checked.
Allotment allot(std::vector<Batch> batches, double quantity, const QString& day, QHash<qint64, double>* taken)
{
    sortFirstExpiring(batches);
    Allotment a;
    double wanted = quantity;
    // Quantities are sums of doubles: what is left below this is nothing.
    const double nothing = 1e-9 * std::max(1.0, std::abs(quantity));
    for (const Batch& b : batches) {
        const qint64 key = b.key.toLongLong();
        const double left = b.quantity - (taken ? taken->value(key, 0) : 0);
        if (b.lot.expiredOn(day)) {
            if (left > nothing)
                a.expired.push_back({b.key, left, b.lot});
            continue;
        }
        if (left <= nothing)
            continue;
        a.usable += left;
        // The loop goes on once the quantity is met, so that usable and expired cover every batch.
        if (wanted <= nothing)
            continue;
        const double portion = std::min(left, wanted);
        a.portions.push_back({b.key, portion});
        wanted -= portion;
        if (taken)
            (*taken)[key] += portion;
    }
    a.enough = wanted <= nothing;
    return a;
}

QString shortageMessage(const QString& name, const QString& strength, const std::vector<Batch>& expired)
{
    QString text = QStringLiteral("药品名称:【%1】库存不足\n规     格：【%2】").arg(name.trimmed(), strength.trimmed());
    for (const Batch& b : expired)
        text += QStringLiteral("\n已过期批号：【%1】有效期至 %2，数量 %3（已过期的药品不能收费）")
                    .arg(numberText(b.lot), b.lot.expiry, quantityText(b.quantity));
    return text;
}

SqlCond usableOn(SqlDialect d, const QString& column, const QString& day)
{
    // The column name becomes part of the SQL text and cannot be bound, hence the identifier
    // check.
    const QString& col = dialect::checkedIdentifier(column);
    return {QStringLiteral("(%1 IS NULL OR %1 >= %2)").arg(col, dayParam(d)), {midnight(day)}};
}

SqlCond expiredOn(SqlDialect d, const QString& column, const QString& day)
{
    // A NULL expiry makes this comparison unknown, so unregistered batches are not selected.
    return {QStringLiteral("%1 < %2").arg(dialect::checkedIdentifier(column), dayParam(d)), {midnight(day)}};
}

ExpiryCounts expiryCounts(Connection& c, const QString& today, int days)
{
    // The last day counts as soon: 2026-03-01 with 90 days gives 2026-05-30.
    const QString last = QDate::fromString(today, QStringLiteral("yyyy-MM-dd")).addDays(days).toString(
        QStringLiteral("yyyy-MM-dd"));
    const QString p = dayParam(c.dialect());
    // Each %1 becomes its own placeholder, so today is bound twice, then the last day. COALESCE
    // turns the NULL sum of no rows into 0.
    QSqlQuery q = c.exec(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN YXQ < %1 THEN 1 ELSE 0 END), 0), "
                                        "COALESCE(SUM(CASE WHEN YXQ >= %1 AND YXQ <= %1 THEN 1 ELSE 0 END), 0) "
                                        "FROM MZ_YF WHERE YXQ IS NOT NULL AND CFHSL > 0")
                             .arg(p),
                         {midnight(today), midnight(today), midnight(last)});
    ExpiryCounts out;
    if (q.next()) {
        out.expired = q.value(0).toInt();
        out.soon = q.value(1).toInt();
    }
    return out;
}

QString expiryNotice(const ExpiryCounts& counts, int days)
{
    QStringList parts;
    if (counts.expired > 0)
        parts << QStringLiteral("%1 个批号已过期").arg(counts.expired);
    if (counts.soon > 0)
        parts << QStringLiteral("%1 个批号将在 %2 天内过期").arg(counts.soon).arg(days);
    return parts.isEmpty() ? QString() : QStringLiteral("有 ") + parts.join(QStringLiteral("，"));
}

} // namespace zorvel::stock
