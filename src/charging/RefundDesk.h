#pragma once
// The refund window's rules, without widgets: the charged prescriptions of a
// visit, the details of one (its charge lines, or its drug rows for a drug
// prescription) and the refund of one. TForm_MZTF binds them.

#include "Refund.h"
#include "ui/TableModels.h"

namespace zorvel {

struct LoginContext;

class RefundDesk {
public:
    explicit RefundDesk(const LoginContext& ctx);

    // 就诊号 … 收费日期, 金额 and 退费状态: one row per charged
    // prescription of the visit, with the sum of its charged lines' amounts
    // (each to the cent) and whether they are refunded.
    RowsModel& prescriptions() { return prescriptions_; }
    // The two detail lists; detail() says which one is shown.
    RowsModel& chargeLines() { return chargeLines_; }
    RowsModel& drugRows() { return drugRows_; }
    enum class Detail { ChargeLines, DrugRows };
    Detail detail() const { return detail_; }

    // "查询": the charged prescriptions (refunded ones too) of the visit
    // number; false with nothing read when it is blank. Throws DbError.
    bool query(const QString& visitNumber);
    bool queried() const { return queried_; }
    // The details of a listed prescription. Throws DbError.
    void showDetails(int row);
    // The question asked before refunding a listed prescription, naming it
    // and the amount still to refund; empty when the list shows nothing left
    // to refund (the refund then says why).
    QString confirmation(int row) const;
    // Refunds a listed prescription under the visit number of its row.
    // Throws DbError with nothing changed.
    Refund::Result refund(int row);

    static QString queryFirstMessage(); // no visit number, no query, no row
    static QString doneMessage();
    static QString refundedMark();        // "已退费"
    static QString partlyRefundedMark();  // "部分退费"
    static QString notRefundedMark();     // "未退费"

private:
    const LoginContext& ctx_;
    RowsModel prescriptions_;
    RowsModel chargeLines_;
    RowsModel drugRows_;
    Detail detail_ = Detail::ChargeLines;
    bool queried_ = false;
};

} // namespace zorvel
