#pragma once
// The till's look-ups after the fact, without widgets: charge lines by
// prescription number, visit number or creation time with the drugs of a
// prescription and the reprint of a receipt (处方查询), and refunded lines by
// prescription number or refund time (退费查询). TForm_CFCX and TForm_TFCX
// bind them. Nothing here writes.

#include "ui/TableModels.h"

#include <QString>

class QWidget;

namespace zorvel {

struct LoginContext;

class PrescriptionQuery {
public:
    enum class By { PrescriptionNumber, Time, VisitNumber };

    explicit PrescriptionQuery(LoginContext& ctx);

    // 就诊号 … 地址: every column of MZ_MXZ is kept, whatever the line's state.
    RowsModel& lines() { return lines_; }
    // "处方药品信息": the MZ_CFXX rows of the clicked line's prescription.
    RowsModel& drugs() { return drugs_; }

    // "查询", newest CreateDate first. number: the prescription or visit
    // number; from, to: "yyyy-MM-dd hh:mm:ss", both included. Returns the
    // message for a blank number (nothing is queried then), else empty.
    // Throws DbError.
    QString query(By by, const QString& number, const QString& from, const QString& to);
    // The drugs of a listed line's prescription (its visit and number). Throws DbError.
    void showDrugs(int row);

    // "发票重打": previews the receipt of the charge the listed line belongs
    // to (refunded lines too), then says so. Messages go to parent. True when
    // the receipt was shown.
    bool reprint(QWidget* parent, int row);

    static QString nothingToPrintMessage(); // "\n没有需要打印的收费项目！\n"
    static QString reprintedMessage();      // "发 票 重 打 成 功！"

private:
    LoginContext& ctx_;
    RowsModel lines_;
    RowsModel drugs_;
};

class RefundQuery {
public:
    enum class By { PrescriptionNumber, Time };

    explicit RefundQuery(const LoginContext& ctx);

    // 就诊号 … 地址 of the refunded lines.
    RowsModel& lines() { return lines_; }

    // "查询": the refunded lines of the prescription number, or refunded
    // between from and to ("yyyy-MM-dd hh:mm:ss", both included). Returns the
    // message for a blank number (nothing is queried then), else empty.
    // Throws DbError.
    QString query(By by, const QString& number, const QString& from, const QString& to);

private:
    const LoginContext& ctx_;
    RowsModel lines_;
};

// "请输入处方号！", "请输入就诊号！".
QString blankPrescriptionNumberMessage();
QString blankVisitNumberMessage();

} // namespace zorvel
