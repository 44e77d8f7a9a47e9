#pragma once
// Visit numbers: the decimal text of the one-row counter MZ_GHBH. Taking a
// number, storing the registration that carries it and advancing the counter
// are one step against every other workstation.

#include <QString>
#include <functional>

namespace zorvel {

class Connection;

namespace visit {

// The counter's current value, for display only. Throws DbError.
QString preview(Connection& c);

// A registration as stored in MZ_GH, patient texts already trimmed.
struct RegistrationRow {
    QString name, sex, ageYears, ageMonths, tel, address, department, doctor, idNumber;
    QString appointmentDay; // "yyyy-MM-dd"
    double fee = 0;
    QString operatorName;
};

// Stores a registration under the next visit number (the months only when the
// years are empty) and returns the number. Throws DbError, storing nothing.
QString registerPatient(Connection& c, const RegistrationRow& r);

// Takes the next visit number, lets store() write the row that uses it and
// advances the counter by one, all in one transaction. When store() or the
// advance fails nothing is written and the counter stays. Throws DbError.
QString allocate(Connection& c, const std::function<void(const QString& visitNumber)>& store);

} // namespace visit
} // namespace zorvel
