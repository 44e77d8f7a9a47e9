#pragma once
// Visit numbers: the decimal text of the one-row counter MZ_GHBH. Taking a
// number, storing the registration that carries it and advancing the counter
// are one step against every other workstation.

#include <QString>
#include <functional>
#include <optional>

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
    QString operatorOffice; // the operator's department, for the operation log
};

// Stores a registration under the next visit number (the months only when the
// years are empty) with its operation-log row, and returns the number. Throws
// DbError, storing nothing.
QString registerPatient(Connection& c, const RegistrationRow& r);

// Takes the next visit number, lets store() write the row that uses it and
// advances the counter by one, all in one transaction. When store() or the
// advance fails nothing is written and the counter stays. Throws DbError.
QString allocate(Connection& c, const std::function<void(const QString& visitNumber)>& store);

// The condition that a registration of MZ_GH (its columns under prefix,
// e.g. "g.") is withdrawn: 退号 leaves its operator's name.
QString withdrawnCondition(const QString& prefix = {});
// A select-list column giving withdrawnMark() for a withdrawn registration
// and an empty text otherwise (also when a left join found none).
QString withdrawnMarkColumn(const QString& prefix = {});
// "已退号", the lists' mark of a withdrawn registration.
QString withdrawnMark();

struct Withdrawal {
    QString name;         // MZNAME of the registration
    QString time;         // THDate, "yyyy-MM-dd hh:mm:ss"
    QString operatorName; // THOperator
};
// The withdrawal of the visit's registration; nullopt while it stands or
// when the visit has none. With lock, inside the caller's transaction, the
// registration's row stays locked until that ends, so no desk withdraws it
// meanwhile. Throws DbError.
std::optional<Withdrawal> withdrawalOf(Connection& c, const QString& visitNumber, bool lock = false);

} // namespace visit
} // namespace zorvel
