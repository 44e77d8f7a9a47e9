#pragma once
// The dispensing picker's list of pharmacy prescriptions, without widgets:
// what it opens with on each back end, the time query, the search over
// name, phone, prescription and visit number, and the yellow of the rows not
// yet dispensed. TForm_HZXX_FY binds it.

#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;

class PendingPrescriptions {
public:
    static constexpr int kPageRows = 200;
    // The lists read pageRows rows at first and the next pages as the list
    // scrolls or the search needs them.
    explicit PendingPrescriptions(const LoginContext& ctx, int pageRows = kPageRows);

    RowsModel& rows() { return rows_; }
    ContainsFilter& filter() { return filter_; }

    // Opening: on the server the prescriptions neither dispensed nor
    // refunded; on the embedded back end every pharmacy prescription. Newest
    // first. Throws DbError.
    void loadOpening();
    // "查询": every pharmacy prescription created between two times (both
    // included), whatever its state; false with nothing read when a time is
    // not valid. Throws DbError.
    bool loadRange(const QString& from, const QString& to);

    // Not yet dispensed: drawn yellow.
    bool undispensed(int row) const;

private:
    const LoginContext& ctx_;
    int pageRows_;
    RowsModel rows_;
    ContainsFilter filter_;
};

} // namespace zorvel
