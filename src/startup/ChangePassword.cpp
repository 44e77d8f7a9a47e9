/*
 * Changes an operator's password in MZ_User, found by user name and office. apply() stops at the
 * first rule that fails, in the order old password, administrator length, confirmation, and
 * message() gives the text for its outcome. The new hash and its entry in the operation log belong
 * to one transaction.
 */
#include "ChangePassword.h"

#include "db/Connection.h"
#include "audit/OperationLog.h"
#include "db/Password.h"
#include "db/Transaction.h"

#include <QSqlQuery>

namespace zorvel {

ChangePassword::ChangePassword(Connection& c, QString userName, QString medOffice)
    : c_(c)
    , userName_(std::move(userName))
    , medOffice_(std::move(medOffice))
{
}

QString ChangePassword::message(Outcome o)
{
    switch (o) {
    case Outcome::Changed:
        return QStringLiteral("密码修改成功！");
    case Outcome::WrongOldPassword:
        return QStringLiteral("原密码不正确,请重新录入！");
    case Outcome::TooShort:
        return password::administratorTooShortMessage();
    case Outcome::Mismatch:
        return QStringLiteral("新密码与效验密码不一致,请重新录入！");
    }
    return {};
}

ChangePassword::Outcome ChangePassword::apply(const QString& oldPassword, const QString& newPassword,
                                              const QString& confirmation)
{
    QSqlQuery q = c_.exec(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = ? AND MedOffice = ? ORDER BY RID"),
                          {userName_, medOffice_});
    if (!q.next() || password::verify(q.value(0).toString(), oldPassword) == password::Verdict::Mismatch)
        return Outcome::WrongOldPassword;
    q.finish();
    // Tested before the confirmation: an administrator whose new password is both too short and
    // mistyped is told TooShort.
    if (password::isAdministrator(userName_, medOffice_) && password::tooShortForAdministrator(newPassword))
        return Outcome::TooShort;
    if (newPassword.trimmed() != confirmation.trimmed())
        return Outcome::Mismatch;
    Transaction t(c_);
    c_.exec(QStringLiteral("UPDATE MZ_User SET PassWord = ? WHERE UserName = ? AND MedOffice = ?"),
            {password::hash(newPassword), userName_, medOffice_});
    // Logged ahead of the commit, so a log entry that throws leaves the password unchanged. The
    // entry names the operator and office but holds no password.
    audit::log(c_, audit::Actor(medOffice_, userName_),
               {.action = audit::action::kPasswordChange, .table = QStringLiteral("MZ_User"),
                .after = QStringLiteral("%1（%2）").arg(userName_, medOffice_)});
    t.commit();
    return Outcome::Changed;
}

} // namespace zorvel
