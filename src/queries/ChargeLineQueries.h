#pragma once
// The till's look-ups after the fact, without widgets: charge lines by
// prescription number, visit number or creation time with the drugs of a
// prescription and the reprint of a receipt (处方查询), and refunded lines by
// prescription number or refund time (退费查询). TForm_CFCX and TForm_TFCX
// bind them. Nothing here writes.
//
// A query's lines are read a page at a time, newest first, as the list
// scrolls (a year of lines is hundreds of thousands); an export reads every
// line of the query again on a connection of its own.

#include "ui/GridExport.h"
#include "ui/TableModels.h"

#include <QString>

class QWidget;

namespace zorvel {

struct LoginContext;

class PrescriptionQuery {
public:
    enum class By { PrescriptionNumber, Time, VisitNumber };
    static constexpr int kPageRows = 100;

    explicit PrescriptionQuery(LoginContext& ctx, int pageRows = kPageRows);

    // 就诊号 … 地址: every column of MZ_MXZ is kept, whatever the line's state.
    RowsModel& lines() { return lines_; }
    // "处方药品信息": the MZ_CFXX rows of the clicked line's prescription.
    RowsModel& drugs() { return drugs_; }

    // "查询", newest CreateDate first (the newer row first within a
    // second). number: the prescription or visit number; from, to:
    // "yyyy-MM-dd hh:mm:ss", both included. Returns the message for a blank
    // number (nothing is queried then), else empty. Throws DbError.
    QString query(By by, const QString& number, const QString& from, const QString& to);
    // The drugs of a listed line's prescription (its visit and number). Throws DbError.
    void showDrugs(int row);
    // "导出": the given columns of lines() for every line of the last query,
    // read again on the export's worker (counted here first, for the
    // progress).
    gridexport::Source exportRows(const QList<int>& columns);

    // "发票重打": previews the receipt of the charge the listed line belongs
    // to (refunded lines too), then says so. Messages go to parent. True when
    // the receipt was shown.
    bool reprint(QWidget* parent, int row);

    static QString nothingToPrintMessage(); // "\n没有需要打印的收费项目！\n"
    static QString reprintedMessage();      // "发 票 重 打 成 功！"

private:
    LoginContext& ctx_;
    int pageRows_;
    NewestFirstQuery query_; // the last query's
    RowsModel lines_;
    RowsModel drugs_;
};

class RefundQuery {
public:
    enum class By { PrescriptionNumber, Time };
    static constexpr int kPageRows = 100;

    explicit RefundQuery(const LoginContext& ctx, int pageRows = kPageRows);

    // 就诊号 … 地址 of the refunded lines.
    RowsModel& lines() { return lines_; }

    // "查询": the refunded lines of the prescription number, or refunded
    // between from and to ("yyyy-MM-dd hh:mm:ss", both included), the latest
    // refund first and the lines of one refund in the order they were
    // written. Returns the message for a blank number (nothing is queried
    // then), else empty. Throws DbError.
    QString query(By by, const QString& number, const QString& from, const QString& to);
    // "导出", as PrescriptionQuery's.
    gridexport::Source exportRows(const QList<int>& columns);

private:
    const LoginContext& ctx_;
    int pageRows_;
    NewestFirstQuery query_;
    RowsModel lines_;
};

// "请输入处方号！", "请输入就诊号！".
QString blankPrescriptionNumberMessage();
QString blankVisitNumberMessage();

} // namespace zorvel
