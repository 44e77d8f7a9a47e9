/*
 * Finds earlier prescriptions and the lines of one of them, and keeps both as table models that a
 * view can bind. browse() fills the list; the other methods take a row of that list and read its
 * number, visit or charge date back by column name. The list is read page by page, while the lines
 * are loaded whole for one prescription.
 */
#include "PrescriptionHistory.h"

#include "ExaminationOrder.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "startup/LoginContext.h"
#include "ui/Look.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// The names are those of the SELECT in browse(), and value() looks cells up by them. XH is
// selected there for the ordering and gets no column.
QList<ColumnSpec> rowColumns()
{
    return {{"MZNAME", "姓名"},
            {"CreateDate", "日期", K::DateTime},
            {"MZCFH", "处方号"},
            {"MZID", "就诊号"},
            {"MainDoctor", "医生"},
            {"SFXM", "收费项目"},
            {"SFDate", "收费时间", K::DateTime},
            {"SFOperator", "收费员"},
            {"MZDIAGNOSIS", "诊断"}};
}

QList<ColumnSpec> lineColumns(bool herbal)
{
    QList<ColumnSpec> out = {{"SUBFZH", "序号"}, {"MAINFZH", "组号"}, {"CFLR", "处方内容"}, {"GG", "规格"},
                             {"YYFS", "用药方式"}};
    if (herbal)
        out << ColumnSpec{"YFBZ", "用法备注"};
    out << QList<ColumnSpec>{{"ZXPL", "执行频率"},     {"YCJL", "一次剂量", K::Number},
                             {"JLDW", "剂量单位"},     {"SL", "领用总量", K::Number},
                             {"SLDW", "单位"},         {"LSDJ", "单价", K::Money},
                             {"JE", "金额", K::Money}, {"MZDIAGNOSIS", "诊断"},
                             {"YPFL", "药品分类"}};
    return out;
}

} // namespace

PrescriptionHistory::PrescriptionHistory(const LoginContext& ctx, bool herbal, int pageRows)
    : ctx_(ctx)
    , pageRows_(pageRows)
    , rows_(rowColumns())
    , lines_(lineColumns(herbal))
{
    // Asked per row from the listed SFDate, so the colour follows what the list holds. The
    // callback keeps this, so the object must stay where it was built.
    rows_.rowBackground = [this](int row) { return unpaid(row) ? QVariant(look::kYellow) : QVariant(); };
}

void PrescriptionHistory::browse(SearchBy by, const QString& text, const QString& from, const QString& to)
{
    SqlCond cond;
    // Name and number searches use only text, the time search only from and to.
    switch (by) {
    case SearchBy::Name:
        cond = {QStringLiteral("MZNAME = ?"), {text}};
        break;
    case SearchBy::PrescriptionNumber:
        cond = {QStringLiteral("MZCFH = ?"), {text}};
        break;
    case SearchBy::Time:
        cond = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("CreateDate"), from, to);
        break;
    }
    NewestFirstQuery q{QStringLiteral("SELECT MZNAME, CreateDate, MZCFH, MZID, MainDoctor, SFXM, SFDate, SFOperator, "
                                      "MZDIAGNOSIS, XH FROM MZ_MXZ"),
                       cond.sql, cond.binds, QStringLiteral("MZCFH"), QStringLiteral("XH")};
    // Prescriptions run downwards by MZCFH, but XH runs upwards inside each, so that its rows keep
    // their stored order.
    q.keyAscending = true;
    q.textStamp = true;
    rows_.loadNewestFirst(*ctx_.connection, q, pageRows_);
}

void PrescriptionHistory::showLines(int row)
{
    // A view without a current row passes -1, which empties the lines instead of leaving those of
    // the row before.
    if (row < 0 || row >= rows_.rowCount()) {
        lines_.clear();
        return;
    }
    // A prescription can have several MZ_MXZ rows. A join would repeat each line once per row; the
    // subquery with MAX gives one diagnosis per line.
    lines_.load(*ctx_.connection,
                QStringLiteral("SELECT c.SUBFZH, c.MAINFZH, c.CFLR, c.GG, c.YYFS, c.YFBZ, c.ZXPL, c.YCJL, c.JLDW, c.SL, "
                               "c.SLDW, c.LSDJ, c.JE, c.YPFL, (SELECT MAX(m.MZDIAGNOSIS) FROM MZ_MXZ m WHERE "
                               "m.MZID = c.MZID AND m.MZCFH = c.MZCFH) AS MZDIAGNOSIS FROM MZ_CFXX c "
                               "WHERE c.MZCFH = ? AND c.MZID = ? ORDER BY c.SUBFZH"),
                {prescriptionNumber(row), visitNumber(row)});
}

QString PrescriptionHistory::prescriptionNumber(int row) const
{
    return rows_.value(row, QStringLiteral("MZCFH")).toString().trimmed();
}

QString PrescriptionHistory::visitNumber(int row) const
{
    return rows_.value(row, QStringLiteral("MZID")).toString().trimmed();
}

bool PrescriptionHistory::unpaid(int row) const
{
    return isEmptyDate(rows_.value(row, QStringLiteral("SFDate")));
}

// The number and visit of the row choose what is read, while shownVisit is only handed on to be
// shown.
reports::PrintJob PrescriptionHistory::examinationSheet(int row, const QString& shownVisit) const
{
    return ExaminationOrder::storedSheet(ctx_, prescriptionNumber(row), visitNumber(row),
                                         rows_.value(row, QStringLiteral("MZNAME")).toString().trimmed(), shownVisit);
}

} // namespace zorvel
