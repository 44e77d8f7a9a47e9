#pragma once
// The rules of the "设置密码" window, without widgets: the administrator
// gives a stored operator a new password, kept as the salted hash the login
// checks.

#include "audit/OperationLog.h"
#include <QString>
#include <QVariant>

namespace zorvel {

class Connection;

namespace maintenance {

class SetPassword {
public:
    enum class Outcome { Set, Empty, TooShort, Mismatch, Gone };
    // key: the operator's MZ_User row (RID) as saved with this name and department.
    // who: the operator setting it, for the operation log (which names the
    // operator whose password was set, never the password or its hash).
    SetPassword(Connection& c, QVariant key, QString userName, QString medOffice, audit::Actor who = {});

    const QString& userName() const { return userName_; }
    const QString& medOffice() const { return medOffice_; }

    // Stores hash(password) when it is not blank (for the administrator: long
    // enough) and the confirmation matches (both trimmed). Throws DbError; nothing changes unless Set.
    Outcome apply(const QString& password, const QString& confirmation);
    static QString message(Outcome o);

private:
    audit::Actor who_;
    Connection& c_;
    QVariant key_;
    QString userName_;
    QString medOffice_;
};

} // namespace maintenance
} // namespace zorvel
