#pragma once
// The rules of 修改密码, without widgets: the logged-in operator's old
// password checked, the new one checked and stored as a hash. TForm_Xgmm
// binds them.

#include <QString>

namespace zorvel {

class Connection;

class ChangePassword {
public:
    enum class Outcome { Changed, WrongOldPassword, TooShort, Mismatch };
    ChangePassword(Connection& c, QString userName, QString medOffice);
    // Throws DbError; nothing changes unless the outcome is Changed.
    Outcome apply(const QString& oldPassword, const QString& newPassword, const QString& confirmation);
    static QString message(Outcome o);

private:
    Connection& c_;
    QString userName_;
    QString medOffice_;
};

} // namespace zorvel
