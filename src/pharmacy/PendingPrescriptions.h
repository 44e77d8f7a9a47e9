#pragma once
// The dispensing picker's list of pharmacy prescriptions, without widgets:
// what it opens with on each back end, the time query, the search over
// name, phone, prescription and visit number, and the yellow of the rows not
// yet dispensed. TForm_HZXX_FY binds it.

#include "ui/PickerRows.h"
#include "ui/TableModels.h"

#include <QString>
#include <QVariantList>

namespace zorvel {

struct LoginContext;

class PendingPrescriptions : public PickerRows {
public:
    static constexpr int kPageRows = 200;
    // The lists read pageRows rows at first and the next pages as the list
    // scrolls.
    explicit PendingPrescriptions(const LoginContext& ctx, int pageRows = kPageRows);

    RowsModel& rows() override { return rows_; }

    // Opening: on the server the prescriptions neither dispensed nor
    // refunded; on the embedded back end every pharmacy prescription. Newest
    // first. Throws DbError.
    void loadOpening() override;
    // "查询": every pharmacy prescription created between two times (both
    // included), whatever its state; false with nothing read when a time is
    // not valid. Throws DbError.
    bool loadRange(const QString& from, const QString& to);
    void queryRange(const QString& from, const QString& to) override { loadRange(from, to); }
    // Lists the rows of the opening list or of the last "查询" whose name,
    // phone, prescription or visit number contains the text (letter case
    // ignored), in the list's order; an all-blank text lists them all. The
    // database finds them and only they are read, a page at a time. The
    // text stays for the next load. Throws DbError.
    void search(const QString& text);
    // The statement the list reads its pages of, as the last load built it.
    const NewestFirstQuery& query() const { return query_; }

    // Not yet dispensed: drawn yellow.
    bool undispensed(int row) const;

private:
    void load();

    const LoginContext& ctx_;
    int pageRows_;
    RowsModel rows_;
    // The list's own condition (after ZXKS) and its values.
    QString where_;
    QVariantList binds_;
    QString text_;
    NewestFirstQuery query_;
};

} // namespace zorvel
