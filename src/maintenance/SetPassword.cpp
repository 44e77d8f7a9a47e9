#include "SetPassword.h"

#include "db/Connection.h"
#include "db/Password.h"
#include "db/Transaction.h"

namespace zorvel::maintenance {

SetPassword::SetPassword(Connection& c, QVariant key, QString userName, QString medOffice, audit::Actor who)
    : who_(std::move(who))
    , c_(c)
    , key_(std::move(key))
    , userName_(std::move(userName))
    , medOffice_(std::move(medOffice))
{
}

SetPassword::Outcome SetPassword::apply(const QString& password, const QString& confirmation)
{
    if (password.trimmed().isEmpty())
        return Outcome::Empty;
    if (password::isAdministrator(userName_, medOffice_) && password::tooShortForAdministrator(password))
        return Outcome::TooShort;
    if (password.trimmed() != confirmation.trimmed())
        return Outcome::Mismatch;
    Transaction t(c_);
    const int changed = c_.execAffected(
        QStringLiteral("UPDATE MZ_User SET PassWord = ? WHERE RID = ? AND UserName = ? AND MedOffice = ?"),
        {password::hash(password), key_, userName_, medOffice_});
    if (changed != 1)
        return Outcome::Gone;
    audit::log(c_, who_,
               {.action = audit::action::kPasswordSet, .table = QStringLiteral("MZ_User"), .key = key_.toString(),
                .after = QStringLiteral("%1（%2）").arg(userName_, medOffice_)});
    t.commit();
    return Outcome::Set;
}

QString SetPassword::message(Outcome o)
{
    switch (o) {
    case Outcome::Set:
        return QStringLiteral("密码设置成功！");
    case Outcome::Empty:
        return QStringLiteral("密码不能为空,请重新录入！");
    case Outcome::TooShort:
        return password::administratorTooShortMessage();
    case Outcome::Mismatch:
        return QStringLiteral("新密码与效验密码不一致,请重新录入！");
    case Outcome::Gone:
        return QStringLiteral("没有找到该操作员，可能已被其他工作站修改或删除，请重新打开后再设置！");
    }
    return {};
}

} // namespace zorvel::maintenance
