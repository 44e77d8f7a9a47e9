#pragma once
// The till's reads beside its lines, without widgets: the drugs of a line's
// prescription (药品名细), the lines of a time range for "发票重打", and
// the rows a receipt prints. TForm_MZSF binds them.

#include "reports/ReportData.h"
#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;
class TillLines;

class TillDesk {
public:
    explicit TillDesk(const LoginContext& ctx);

    // 处方内容 … 总量单位: the drugs of one prescription.
    RowsModel& drugDetail() { return detail_; }
    // Every line created in the range of the last "查询", newest first.
    RowsModel& reprints() { return reprints_; }

    // The drugs of the prescription of a line of the till's list. Throws DbError.
    void showDrugs(const TillLines& lines, int row);
    // The lines created between two times (valid "yyyy-MM-dd hh:mm:ss"),
    // charged or not. Throws DbError.
    void queryReprints(const QString& from, const QString& to);
    // The rows of the receipt of the visit's charge at chargeTime: as the
    // charge prints it, or, for a reprint, with its refunded lines marked.
    // Throws DbError.
    reports::ReportData receiptRows(const QString& visit, const QString& chargeTime, bool reprint) const;

private:
    const LoginContext& ctx_;
    RowsModel detail_;
    RowsModel reprints_;
};

} // namespace zorvel
