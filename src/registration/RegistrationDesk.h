#pragma once
// src/registration owns the registration desk: visits and their numbers, withdrawals and the patient picker.
//
// The registration desk's rules, without widgets: the lists it offers, saving
// a registration with its visit number, withdrawing one, and the patient's
// allergies (过敏史) the clerk may record at the desk.

#include "safety/PatientSafety.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace zorvel {

class Connection;
struct LoginContext;

struct RegistrationEntry {
    QString name;
    QString sex = QStringLiteral("女"); // the desk's default, shown idle and on "挂号" (默认性别)
    QString ageYears;
    QString ageMonths;
    QString fee = QStringLiteral("0");
    QString department;
    QString doctor;
    QString appointmentDay;   // "yyyy-MM-dd"
    QString idNumber;
    QString tel;
    QString address;
};

class RegistrationDesk {
public:
    explicit RegistrationDesk(const LoginContext& ctx);

    // Reads the clinic's settings for new registrations (默认挂号费,
    // 默认性别); the window calls it when it opens. Throws DbError.
    void readSettings();
    // A registration as it starts: the settings' fee and sex.
    RegistrationEntry newEntry() const;

    // Departments patients register to (MZ_ZXKS by code). Throws DbError.
    QStringList departments();
    // Enabled doctors of a department. Throws DbError.
    QStringList doctors(const QString& department);
    // The counter's value, shown while a registration is entered. Throws DbError.
    QString previewNumber();

    enum class SaveOutcome { Saved, MissingNameOrNumber };
    // Stores the registration under the number the counter holds now (which
    // may differ from the one shown). Throws DbError, leaving nothing stored.
    SaveOutcome save(const RegistrationEntry& e, const QString& shownNumber, QString* storedNumber = nullptr);

    // Today's registrations, withdrawn ones included: the query and its values.
    QString todaySql() const;

    enum class WithdrawOutcome { Withdrawn, NothingToWithdraw };
    // Withdraws the registration with row key xh unless it is withdrawn already
    // (also by another desk meanwhile). Throws DbError.
    WithdrawOutcome withdraw(const QVariant& xh);
    static QString withdrawConfirmation(const QString& name, const QString& visitNumber);

    // The entry's patient as allergies are kept: by identity number, else
    // name and telephone.
    static safety::Patient patientOf(const RegistrationEntry& e);
    // That patient's allergies; none without a name. One statement. Throws DbError.
    QStringList allergiesOf(const RegistrationEntry& e);
    const QString& operatorName() const;

    static QString message(SaveOutcome o);
    static QString message(WithdrawOutcome o);

private:
    const LoginContext& ctx_;
    Connection& c_;
    RegistrationEntry blank_;
};

// True for a fee text the desk accepts: digits with at most one ".".
bool isFeeText(const QString& text);

} // namespace zorvel
