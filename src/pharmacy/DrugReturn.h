#pragma once
// The drug-return window's rules, without widgets: today's patients, their
// dispensed Western prescriptions and lines, and the return, which takes a
// prescription from dispensed back to waiting in a single update. No stock
// moves here; the refund at the till gives it back. TForm_YFTY binds them.

#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;

class DrugReturn {
public:
    explicit DrugReturn(const LoginContext& ctx);

    RowsModel& patients() { return patients_; }
    RowsModel& prescriptions() { return prescriptions_; }
    RowsModel& lines() { return lines_; }

    // The registrations with a prescription line created today or later,
    // highest visit number first. Throws DbError.
    void loadPatients();
    // The dispensed Western prescriptions of a listed patient; nothing while
    // the list is empty. Throws DbError.
    void choosePatient(int row);
    // The lines of a listed prescription. Throws DbError.
    void choosePrescription(int row);

    // The question asked before returning a listed prescription; empty when
    // there is no such row.
    QString confirmation(int row) const;

    enum class Outcome { Returned, NotDispensed, NoPrescription };
    // Returns a listed prescription: TYDate, TYOperator, FYDate back to
    // EmptyDate and FYOperator emptied, in one update that only takes a
    // prescription still dispensed. On success the prescription list is
    // emptied. Throws DbError with nothing changed.
    Outcome returnDrugs(int row);

    static QString returnedMessage();
    static QString notDispensedMessage();

private:
    const LoginContext& ctx_;
    RowsModel patients_;
    RowsModel prescriptions_;
    RowsModel lines_;
};

} // namespace zorvel
