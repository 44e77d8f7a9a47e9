#pragma once
// The patient picker's list of registrations, without widgets: what it
// opens with (appointments from today on), the appointment range of "查询",
// the columns it shows and searches, and what a chosen row puts into the
// doctor station's header. TForm_HZXXCX binds it.

#include "ui/PickerRows.h"
#include "ui/TableModels.h"

#include <QList>
#include <QString>

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;

class RegisteredPatients : public PickerRows {
public:
    explicit RegisteredPatients(const LoginContext& ctx);

    RowsModel& rows() override { return rows_; }
    // The columns the search box looks in: name, telephone, visit number.
    static QList<int> searchedColumns();

    // The registrations whose appointment is today or later, the highest
    // visit number first. Throws DbError.
    void loadOpening() override;
    // The registrations whose appointment lies between two times (valid
    // "yyyy-MM-dd hh:mm:ss"), the highest visit number first. Throws DbError.
    void queryRange(const QString& from, const QString& to) override;
    // The statement of the opening list.
    static QString openingSql(const LoginContext& ctx);

    // Puts the registration of a row into the header: the patient, the
    // appointment's day as stored and the visit number, the name locked and
    // the prescription page to be shown.
    void fill(int row, PrescriptionHeader& header) const;

private:
    const LoginContext& ctx_;
    RowsModel rows_;
};

} // namespace zorvel
