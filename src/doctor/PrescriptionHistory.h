#pragma once
// The doctor station's history page, without widgets: the MZ_MXZ rows of
// earlier prescriptions (every doctor's, drugs and examination items alike)
// found by patient name, by prescription number or by creation time, and the
// MZ_CFXX lines of a listed prescription, and its examination sheet to
// print again. PrescriptionHistoryPage binds them.

#include "reports/PrintSequence.h"
#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;

class PrescriptionHistory {
public:
    static constexpr int kPageRows = 100;
    // herbal: the lines show 用法备注 after 用药方式. The list reads pageRows
    // rows at first and the next pages as it scrolls.
    PrescriptionHistory(const LoginContext& ctx, bool herbal, int pageRows = kPageRows);

    // 姓名, 日期, 处方号, 就诊号, 医生, 收费项目, 收费时间, 收费员, 诊断; rows not
    // yet charged are yellow.
    RowsModel& rows() { return rows_; }
    // 序号 … 药品分类 of the prescription shown by showLines().
    RowsModel& lines() { return lines_; }

    enum class SearchBy { Name, PrescriptionNumber, Time };
    // "浏览": rows whose MZNAME or MZCFH equals text (letter case ignored), or
    // whose CreateDate lies between from and to ("yyyy-MM-dd hh:mm:ss", both
    // included). Ordered by MZCFH descending, the rows of one prescription as
    // they were stored (rows without a number first on the server, last on
    // the embedded file). Throws DbError with the list empty.
    void browse(SearchBy by, const QString& text, const QString& from = {}, const QString& to = {});

    // The lines of a listed row's prescription (its MZCFH and MZID), by
    // SUBFZH, each with the prescription's diagnosis; none for a row that is
    // not listed. Throws DbError.
    void showLines(int row);

    // A listed row's trimmed MZCFH and MZID.
    QString prescriptionNumber(int row) const;
    QString visitNumber(int row) const;
    // Not yet charged: SFDate is EmptyDate.
    bool unpaid(int row) const;

    // "检查治疗单" of a listed row's prescription: its MZ_MXZ rows by XH, the
    // row's patient as XM and shownVisit (the station's visit number) as
    // MZID. Throws DbError.
    reports::PrintJob examinationSheet(int row, const QString& shownVisit) const;

private:
    const LoginContext& ctx_;
    int pageRows_;
    RowsModel rows_;
    RowsModel lines_;
};

} // namespace zorvel
