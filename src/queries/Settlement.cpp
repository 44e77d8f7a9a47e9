#include "Settlement.h"

#include "db/Connection.h"
#include "db/Money.h"
#include "startup/LoginContext.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>

namespace zorvel::settlement {

namespace {

bool server(const LoginContext& ctx)
{
    return ctx.dialect == SqlDialect::SqlServer;
}

// "column between from and to, and the step has happened": a range that
// reaches back to 1900 must not count steps that never happened.
SqlCond stepBetween(const LoginContext& ctx, const QString& column, const QString& from, const QString& to)
{
    SqlCond c = dialect::dateTimeRange(ctx.dialect, column, from, to);
    // The added test contributes text only, so the binds still match the placeholders of the
    // range.
    c.sql += QStringLiteral(" AND ") + dialect::isNotEmptyDate(ctx.dialect, column);
    return c;
}

// The day of a date-time column: the stored text's first ten characters on
// the embedded back end, the date on the server.
QString dayOf(const LoginContext& ctx, const QString& column)
{
    const QString c = dialect::checkedIdentifier(column);
    return server(ctx) ? QStringLiteral("CAST(%1 AS date)").arg(c) : QStringLiteral("substr(%1, 1, 10)").arg(c);
}

// The charge rows whose step (SFDate or TFDate) lies in the range, as the
// reports over charge rows read them: by the schema's index on the step's
// day, the reports' groups and amounts. The range of days picks the index's
// entries (the day of a stamp in the range lies in the range of days); the
// step itself is checked in the index. On the embedded file a unary plus
// keeps the step's own index from drawing the planner away.
SqlCond chargeStepBetween(const LoginContext& ctx, const QString& column, const QString& from, const QString& to)
{
    const QString day = dayOf(ctx, column);
    if (server(ctx)) {
        SqlCond c = stepBetween(ctx, column, from, to);
        c.sql = QStringLiteral("%1 >= CAST(? AS date) AND %1 <= CAST(? AS date) AND ").arg(day) + c.sql;
        c.binds = QVariantList{from.left(10), to.left(10)} + c.binds;
        return c;
    }
    return {QStringLiteral("%1 >= ? AND %1 <= ? AND +%2 >= ? AND +%2 <= ? "
                           "AND (+%2 < '1900-01-01' OR +%2 >= '1900-01-02')")
                .arg(day, dialect::checkedIdentifier(column)),
            {from.left(10), to.left(10), from, to}};
}

// The groups the charging report sums first. The embedded file has no
// hashed grouping: it sums the index's groups as the index orders them (the
// step's day, fee type, department, doctor, cashier), leaving few to sort.
// The server groups by cashier and fee type at once.
QString chargeGroups(const LoginContext& ctx, const QString& column)
{
    if (server(ctx))
        return QStringLiteral("SFOperator, FYLX");
    return dayOf(ctx, column) + QStringLiteral(", FYLX, JZKS, MainDoctor, SFOperator");
}

// Takings and paybacks as one statement: the paybacks half is the takings
// half with the sums negated and another step column.
reports::ReportData twoHalves(const LoginContext& ctx, const QString& takings, const SqlCond& takingsWhere,
                              const QString& paybacks, const SqlCond& paybacksWhere, const QString& groupBy,
                              bool merge, const QString& orderBy)
{
    // The ORDER BY follows the second half and therefore sorts the whole union, by the column
    // names of the first half.
    const QString sql = takings + QStringLiteral(" WHERE ") + takingsWhere.sql + QStringLiteral(" GROUP BY ") + groupBy
        + (merge ? QStringLiteral(" UNION ") : QStringLiteral(" UNION ALL ")) + paybacks + QStringLiteral(" WHERE ")
        + paybacksWhere.sql + QStringLiteral(" GROUP BY ") + groupBy + QStringLiteral(" ORDER BY ") + orderBy;
    // Placeholders are filled by position, so the takings binds must come before the paybacks
    // binds, as in the text.
    QSqlQuery q = ctx.connection->exec(sql, takingsWhere.binds + paybacksWhere.binds);
    return reports::ReportData::fromQuery(q);
}

const QString kDrugFee = QStringLiteral("中西药费");

// A day as dayOf gives it: a date from the server, "yyyy-MM-dd" from the
// embedded file (read as a calendar day, without the workstation's time zone).
QDate readDay(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

} // namespace

QString registrationTemplate()
{
    return QStringLiteral("挂号交款报表");
}

QString chargingTemplate()
{
    return QStringLiteral("收费交款报表");
}

QString incomeTemplate()
{
    return QStringLiteral("药品收入统计报表");
}

reports::ReportData registration(const LoginContext& ctx, const QString& from, const QString& to)
{
    const QString fees = dialect::moneySum(ctx.dialect, QStringLiteral("JE"));
    return twoHalves(ctx, QStringLiteral("SELECT GHOperator, '挂号费' AS GHF, %1 AS JEA FROM MZ_GH").arg(fees),
                     dialect::dateTimeRange(ctx.dialect, QStringLiteral("GHCreateDate"), from, to),
                     QStringLiteral("SELECT GHOperator, '退号费' AS GHF, -%1 AS JEA FROM MZ_GH").arg(fees),
                     stepBetween(ctx, QStringLiteral("THDate"), from, to), QStringLiteral("GHOperator"),
                     !server(ctx), QStringLiteral("GHOperator, GHF"));
}

reports::ReportData charging(const LoginContext& ctx, const QString& from, const QString& to)
{
    // Each half sums the cents of chargeGroups first, then those of cashier
    // and fee type: the same whole cents as one sum over the rows.
    auto half = [&](const QString& step, bool refund, QVariantList& binds) {
        const SqlCond where = chargeStepBetween(ctx, step, from, to);
        binds += where.binds;
        return QStringLiteral("SELECT SFOperator, FYLX, '%6' AS SFLB, %1%2 AS SUMJEA FROM (SELECT SFOperator, FYLX, "
                              "%3 AS C FROM MZ_MXZ WHERE %4 GROUP BY %5) g GROUP BY SFOperator, FYLX")
            .arg(refund ? QStringLiteral("-") : QString(), dialect::centsToYuan(ctx.dialect, QStringLiteral("SUM(C)")),
                 dialect::centsSum(ctx.dialect, QStringLiteral("SUMJE")), where.sql, chargeGroups(ctx, step),
                 refund ? QStringLiteral("退费") : QStringLiteral("收费"));
    };
    QVariantList binds;
    const QString sql = half(QStringLiteral("SFDate"), false, binds) + QStringLiteral(" UNION ")
        + half(QStringLiteral("TFDate"), true, binds) + QStringLiteral(" ORDER BY SFOperator, FYLX, SUMJEA DESC");
    QSqlQuery q = ctx.connection->exec(sql, binds);
    return reports::ReportData::fromQuery(q);
}

std::vector<IncomeRow> incomeRows(const LoginContext& ctx, Income income, const QString& from, const QString& to)
{
    const bool all = income == Income::All;
    // One half per step: charges on their charge day, refunds (negated) on
    // their refund day. The kind is named here, not in SQL, so that both back
    // ends spell it alike.
    auto half = [&](const QString& step, bool refund, QVariantList& binds) {
        const QString sign = refund ? QStringLiteral("-") : QString();
        const SqlCond where = chargeStepBetween(ctx, step, from, to);
        QString sql = QStringLiteral("SELECT JZKS, MainDoctor, FYLX, %1 AS SDAY, %2 AS REFUND, "
                                     "%3%4 AS GRJJEA, %3%5 AS SUMJEA FROM MZ_MXZ WHERE ")
                          .arg(dayOf(ctx, step), refund ? QStringLiteral("1") : QStringLiteral("0"), sign,
                               dialect::moneySum(ctx.dialect, QStringLiteral("GRJJE")),
                               dialect::moneySum(ctx.dialect, QStringLiteral("SUMJE")))
            + where.sql;
        binds += where.binds;
        if (!all) {
            sql += QStringLiteral(" AND FYLX = ?");
            binds << kDrugFee;
        }
        // Drugs only: one fee type, so grouping by it splits nothing.
        return sql + QStringLiteral(" GROUP BY ") + dayOf(ctx, step) + QStringLiteral(", FYLX, JZKS, MainDoctor");
    };
    QVariantList binds;
    const QString sql = half(QStringLiteral("SFDate"), false, binds) + QStringLiteral(" UNION ALL ")
        + half(QStringLiteral("TFDate"), true, binds);
    QSqlQuery q = ctx.connection->exec(sql, binds);

    std::vector<IncomeRow> rows;
    while (q.next()) {
        IncomeRow r;
        r.department = q.value(0).toString().trimmed();
        r.doctor = q.value(1).toString().trimmed();
        const bool refund = q.value(4).toInt() != 0;
        const QString fee = all ? q.value(2).toString().trimmed() : QStringLiteral("药品");
        r.kind = fee + (refund ? QStringLiteral("退费") : QStringLiteral("收入"));
        r.day = readDay(q.value(3));
        r.cost = q.value(5).toDouble();
        r.retail = q.value(6).toDouble();
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const IncomeRow& a, const IncomeRow& b) {
        return std::tie(a.department, a.doctor, a.kind, a.day) < std::tie(b.department, b.doctor, b.kind, b.day);
    });
    return rows;
}

reports::ReportData incomeReport(const std::vector<IncomeRow>& rows)
{
    struct Sums { // in cents
        qint64 cost = 0;
        qint64 retail = 0;
    };
    std::map<std::tuple<QString, QString, QString>, Sums> groups;
    for (const IncomeRow& r : rows) {
        Sums& s = groups[{r.department, r.doctor, r.kind}];
        s.cost += money::cents(r.cost);
        s.retail += money::cents(r.retail);
    }
    reports::ReportData data(
        {QStringLiteral("JZKS"), QStringLiteral("MainDoctor"), QStringLiteral("YFSR"), QStringLiteral("GRJJEA"),
         QStringLiteral("SUMJEA"), QStringLiteral("LR")});
    for (const auto& [key, s] : groups) {
        const auto& [department, doctor, kind] = key;
        data.addRow({department, doctor, kind, money::fromCents(s.cost), money::fromCents(s.retail),
                     money::fromCents(s.retail - s.cost)});
    }
    return data;
}

IncomeSeries incomeSeries(const std::vector<IncomeRow>& rows, const QDate& firstDay, const QDate& lastDay)
{
    IncomeSeries out;
    if (rows.empty())
        return out;
    const QString none = QStringLiteral("（无）");
    auto named = [&](const QString& s) { return s.isEmpty() ? none : s; };

    // In cents, each group's amount rounded as the report rounds it.
    std::map<QString, qint64> departments;
    std::map<std::pair<QString, QString>, qint64> doctors;
    std::map<QDate, qint64> days;
    QHash<QString, QSet<QString>> departmentsOfDoctor;
    for (const IncomeRow& r : rows) {
        const qint64 retail = money::cents(r.retail);
        departments[named(r.department)] += retail;
        doctors[{named(r.department), named(r.doctor)}] += retail;
        days[r.day] += retail;
        departmentsOfDoctor[named(r.doctor)].insert(named(r.department));
    }
    for (const auto& [department, sum] : departments)
        out.byDepartment.append({department, money::fromCents(sum)});
    for (const auto& [key, sum] : doctors) {
        const auto& [department, doctor] = key;
        const bool shared = departmentsOfDoctor.value(doctor).size() > 1;
        out.byDoctor.append({shared ? QStringLiteral("%1（%2）").arg(doctor, department) : doctor, money::fromCents(sum)});
    }
    if (firstDay.isValid() && lastDay.isValid())
        for (QDate d = firstDay; d <= lastDay; d = d.addDays(1))
            out.byDay.append({d, days.count(d) ? money::fromCents(days[d]) : 0.0});
    return out;
}

} // namespace zorvel::settlement
