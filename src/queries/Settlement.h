#pragma once
// The shift settlement and income reports, without widgets. Each report sums
// takings and paybacks between two instants ("yyyy-MM-dd hh:mm:ss", both
// included, as the dialect compares date-time ranges); a payback carries the
// negated sums and counts for the operator who took the money, so the
// report's totals net them. Nothing is written.

#include "reports/ReportData.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

namespace zorvel {

struct LoginContext;

namespace settlement {

// 挂号交款报表: GHOperator, GHF ("挂号费" / "退号费"), JEA, ordered by
// operator. A withdrawal counts for the operator who registered, on the day
// it was withdrawn. Identical rows of the two halves are merged on the
// embedded back end and kept on the server. Throws DbError.
reports::ReportData registration(const LoginContext& ctx, const QString& from, const QString& to);

// 收费交款报表: SFOperator, FYLX, SFLB ("收费" for takings, "退费" for
// refunds), SUMJEA, ordered by operator and fee type, takings before
// refunds; a refund counts for the operator who charged. Throws DbError.
reports::ReportData charging(const LoginContext& ctx, const QString& from, const QString& to);

// Income statistics by department and doctor: "药品收入" covers the Western
// and patent drugs (FYLX "中西药费") only; "全部收入" every fee type, each
// row's kind naming it ("检查费收入", "检查费退费").
enum class Income { Drugs, All };

// One group of the income query: a department's doctor's takings (or
// refunds) of one kind on one day.
struct IncomeRow {
    QString department; // JZKS
    QString doctor;     // MainDoctor
    QString kind;       // YFSR: "药品收入", "药品退费", "检查费收入" …
    QDate day;          // of the charge, or of the refund
    double cost = 0;    // GRJJEA: purchase cost (negative for refunds)
    double retail = 0;  // SUMJEA: retail amount (negative for refunds)
};

// The income query, grouped by department, doctor, kind and day, ordered by
// department, doctor, kind and day. Throws DbError.
std::vector<IncomeRow> incomeRows(const LoginContext& ctx, Income income, const QString& from, const QString& to);

// 药品收入统计报表's rows from the income rows: JZKS, MainDoctor, YFSR,
// GRJJEA, SUMJEA, LR (SUMJEA − GRJJEA), one per department, doctor and kind,
// ordered by department and doctor; every row kept.
reports::ReportData incomeReport(const std::vector<IncomeRow>& rows);

// What the income charts draw: retail income with refunds netted, per
// department, per doctor (named with the department when one name works in
// several) and per day of the range (days without any income at 0).
struct IncomeSeries {
    QList<QPair<QString, double>> byDepartment;
    QList<QPair<QString, double>> byDoctor;
    QList<QPair<QDate, double>> byDay;
    bool isEmpty() const { return byDepartment.isEmpty(); }
};
IncomeSeries incomeSeries(const std::vector<IncomeRow>& rows, const QDate& firstDay, const QDate& lastDay);

// The templates.
QString registrationTemplate(); // "挂号交款报表"
QString chargingTemplate();     // "收费交款报表"
QString incomeTemplate();       // "药品收入统计报表"

} // namespace settlement
} // namespace zorvel
