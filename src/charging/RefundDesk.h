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

    // 就诊号 … 收费日期: one row per charged prescription of the visit.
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
    // Refunds a listed prescription under the visit number of its row.
    // Throws DbError with nothing changed.
    Refund::Result refund(int row);

    static QString queryFirstMessage(); // no visit number, no query, no row
    static QString doneMessage();

private:
    const LoginContext& ctx_;
    RowsModel prescriptions_;
    RowsModel chargeLines_;
    RowsModel drugRows_;
    Detail detail_ = Detail::ChargeLines;
    bool queried_ = false;
};

} // namespace zorvel
