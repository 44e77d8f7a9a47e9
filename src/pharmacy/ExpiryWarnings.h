#pragma once
// The rules of "效期与库存预警", without widgets: two lists read as of a day.
// - The lots in stock that have expired or expire within the warning's days
//   (效期预警天数 of the system settings, 90 unless set): each with its
//   quantity and cost value (拆分后购入单价 × 拆分后数量), the earliest first.
// - The drugs (name and strength) below their lower stock limit (库存下限
//   of the dictionary) and those the pharmacy stocks that are at zero,
//   counting only unexpired stock, with what expired stock they still hold.
// TForm_XQKCYJ shows them; the login's notice counts the first list's lots
// (stock::expiryCounts).

#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;

class ExpiryWarnings {
public:
    explicit ExpiryWarnings(const LoginContext& ctx);

    // The warning's days as the settings hold them (read by load()), or as
    // set for this window.
    int days() const { return days_; }
    void setDays(int days) { days_ = days; }

    RowsModel& lots() { return lots_; }
    RowsModel& drugs() { return drugs_; }

    // Reads the settings' days, then both lists. Throws DbError.
    void open();
    // Reads both lists as of today (yyyy-MM-dd). Throws DbError.
    void load(const QString& today);

    // The cost value of the lots listed: each row's amount to the cent,
    // summed.
    double lotsCost() const;

    static QString title(); // "效期与库存预警"
    // The first list's states.
    static QString expiredText();  // "已过期"
    static QString soonText();     // "近效期"
    // The second list's.
    static QString zeroText();     // "零库存"
    static QString belowText();    // "低于库存下限"

private:
    const LoginContext& ctx_;
    int days_ = 90;
    RowsModel lots_;
    RowsModel drugs_;
};

} // namespace zorvel
