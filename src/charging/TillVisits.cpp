/*
 * Fills three row models from the database: visits, the open charge lines of one of them, and its
 * drugs. The visit list comes either from recent registrations or from charge lines in a time
 * range, and must be loaded first, because the other methods take a row number in it and read that
 * row's MZID. Taking a visit over queries the database again rather than copying the shown lines,
 * so the till gets their current state.
 */
#include "TillVisits.h"

#include "TillHeader.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"
#include "ui/Look.h"

#include <QSqlQuery>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// Visits carry the registration's department and doctor; lines found by
// "查询" take them from the registration of their visit.
// A withdrawn registration is marked in the list.
const QString kVisitColumns = QStringLiteral("g.MZID, g.MZNAME, g.MZSEX, g.GHDoctor, g.GHKS, ")
    + visit::withdrawnMarkColumn(QStringLiteral("g.")) + QStringLiteral(" AS THMark");
const QString kDrugColumns = QStringLiteral("MZID, MZCFH, MAINFZH, SUBFZH, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, "
                                            "SLDW, LSDW, LSDJ, JE");

QString text(const QVariant& v)
{
    return v.toString().trimmed();
}

} // namespace

// The context is kept by reference and must outlive this object. The order of the visit columns
// matters beyond the display, since searchedColumns() refers to them by position.
TillVisits::TillVisits(const LoginContext& ctx)
    : ctx_(ctx)
    , visits_({{"MZID", "就诊号"}, {"MZNAME", "姓名"}, {"THMark", "退号"}, {"MZSEX", "性别"}, {"GHDoctor", "就诊医师"},
               {"GHKS", "就诊科室"}})
    , open_({{"MZNAME", "姓名"}, {"MZSEX", "性别"}, {"MZCFH", "门诊处方号"}, {"FYLX", "费用类型"}, {"SFXM", "收费项目"},
             {"ZXKS", "执行科室"}, {"DJ", "单价", K::Money}, {"SL", "数量", K::Number}, {"SUMJE", "金额", K::Money},
             {"CreateDate", "创建时间", K::DateTime}})
    , drugs_({{"SUBFZH", "序号"}, {"MAINFZH", "组号"}, {"CFLR", "处方内容"}, {"GG", "规格"}, {"YYFS", "用药方式"},
              {"ZXPL", "执行频率"}, {"YCJL", "一次剂量", K::Number}, {"JLDW", "剂量单位"}, {"ZYFS", "中药副数"},
              {"SL", "领用总量", K::Number}, {"SLDW", "总量单位"}, {"LSDJ", "单价", K::Money}, {"JE", "金额", K::Money}})
{
    visits_.rowBackground = [this](int row) {
        // An empty mark gives an invalid QVariant, which means no background of its own.
        return visits_.value(row, QStringLiteral("THMark")).toString().isEmpty() ? QVariant() : QVariant(look::kWithdrawn);
    };
}

QList<int> TillVisits::searchedColumns()
{
    // Positions in the column list given to visits_: MZID, MZNAME, GHKS, GHDoctor. They must
    // follow any change of order there.
    return {0, 1, 5, 4};
}

void TillVisits::loadOpening()
{
    // The two back ends differ in reach: opened at 09:00, the server's list starts with the
    // current day, while the embedded file's goes back to 09:00 the day before.
    const QString recent = ctx_.dialect == SqlDialect::SqlServer
        ? dialect::onOrAfterToday(ctx_.dialect, QStringLiteral("g.GHCreateDate"))
        : QStringLiteral("g.GHCreateDate >= (SELECT datetime('now', 'localtime', '-1 day'))");
    visits_.load(*ctx_.connection, QStringLiteral("SELECT ") + kVisitColumns + QStringLiteral(" FROM MZ_GH g WHERE ") + recent
                                       + QStringLiteral(" ORDER BY ") + dialect::keyOrder(ctx_.dialect, QStringLiteral("g.XH")));
}

void TillVisits::queryRange(const QString& from, const QString& to)
{
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("m.CreateDate"), from, to);
    // This yields a row for each charge line, so a visit with three lines in the range is listed
    // three times. The left join keeps lines whose visit has no registration; their doctor and
    // department are then null.
    visits_.load(*ctx_.connection,
                 QStringLiteral("SELECT m.MZID, m.MZNAME, m.MZSEX, g.GHDoctor, g.GHKS, ")
                     + visit::withdrawnMarkColumn(QStringLiteral("g."))
                     + QStringLiteral(" AS THMark, m.MZAGEONE, m.MZAGETWO, m.MZWEIGHT, "
                                      "m.MZADDRESS, m.MZTEL, m.MZDIAGNOSIS, m.CreateDate, m.GHYYDate FROM MZ_MXZ m "
                                      "LEFT JOIN MZ_GH g ON g.MZID = m.MZID WHERE ")
                     + range.sql + QStringLiteral(" ORDER BY m.XH"),
                 range.binds);
}

void TillVisits::showOpenLines(int row)
{
    const SqlDialect d = ctx_.dialect;
    // Emptied before the query, so the drugs of the visit chosen earlier never stand beside
    // another visit's lines.
    drugs_.clear();
    open_.load(*ctx_.connection,
               QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND ") + dialect::isEmptyDate(d, QStringLiteral("SFDate"))
                   + QStringLiteral(" AND ") + dialect::isEmptyDate(d, QStringLiteral("TFDate")) + QStringLiteral(" ORDER BY XH"),
               {visits_.value(row, QStringLiteral("MZID"))});
}

void TillVisits::showDrugs(int row)
{
    drugs_.load(*ctx_.connection,
                QStringLiteral("SELECT ") + kDrugColumns + QStringLiteral(" FROM MZ_CFXX WHERE MZID = ? ORDER BY RID"),
                {visits_.value(row, QStringLiteral("MZID"))});
}

void TillVisits::takeOver(int row, bool fromDoubleClick, TillHeader& header, TillLines& lines, RowsModel& detail)
{
    const QString visit = visits_.value(row, QStringLiteral("MZID")).toString();
    Connection& c = *ctx_.connection;
    lines.loadOpenLines(c, visit);
    // Built aside and assigned whole at the end: nothing of the previous visit stays in the
    // header, and a query that throws before then leaves the caller's header unchanged.
    TillHeader h;
    h.visitNumber = visit;
    h.withdrawal = visit::withdrawalOf(c, visit);
    // The line with the lowest XH speaks for the whole visit. With no open lines and no
    // double-click, the header gets just the visit number and the withdrawal.
    if (lines.count() > 0) {
        auto v = [&](const char* col) { return text(lines.value(0, QString::fromLatin1(col))); };
        h.name = v("MZNAME");
        h.ageYears = v("MZAGEONE");
        h.ageMonths = v("MZAGETWO");
        h.address = v("MZADDRESS");
        h.tel = v("MZTEL");
        h.diagnosis = v("MZDIAGNOSIS");
        h.weight = v("MZWEIGHT");
        h.doctor = v("MainDoctor");
        h.department = v("JZKS");
        h.setSex(v("MZSEX"));
        if (fromDoubleClick) {
            h.idNumber = v("SFZH");
            h.appointment = readStamp(lines.value(0, QStringLiteral("GHYYDate")));
        }
    } else if (fromDoubleClick) {
        // The values are read by position below, so the order of this column list and the indexes
        // 0 to 9 must change together.
        QSqlQuery q = c.exec(QStringLiteral("SELECT MZNAME, MZAGEONE, MZAGETWO, MZADDRESS, MZTEL, GHDoctor, GHKS, MZSEX, "
                                            "SFZH, GHYYDate FROM MZ_GH WHERE MZID = ?"),
                             {visit});
        if (q.next()) {
            h.name = text(q.value(0));
            h.ageYears = text(q.value(1));
            h.ageMonths = text(q.value(2));
            h.address = text(q.value(3));
            h.tel = text(q.value(4));
            h.doctor = text(q.value(5));
            h.department = text(q.value(6));
            h.setSex(text(q.value(7)));
            h.idNumber = text(q.value(8));
            h.appointment = readStamp(q.value(9));
        }
    }
    header = h;

    // The drug detail ends with the drugs of the last drug prescription.
    for (int i = 0; i < lines.count(); ++i) {
        const QString fylx = text(lines.value(i, QStringLiteral("FYLX")));
        if (fylx != QStringLiteral("中草药费") && fylx != QStringLiteral("中西药费"))
            continue;
        const QVariantList key{visit, lines.value(i, QStringLiteral("MZCFH"))};
        // The count keeps a prescription without drug rows from replacing what an earlier one
        // loaded: with prescriptions of 3, 2 and 0 drugs in line order, the detail ends with the
        // 2. If no line qualifies, the detail stays as the caller passed it.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?"), key).toInt() > 0)
            detail.load(c, QStringLiteral("SELECT ") + kDrugColumns
                               + QStringLiteral(" FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY SUBFZH"),
                        key);
    }
}

} // namespace zorvel
