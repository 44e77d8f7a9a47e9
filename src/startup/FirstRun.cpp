/*
 * Checks what was typed for a new clinic, passes it to schema::setupEmbedded and turns the
 * exceptions caught there into an Outcome. Both public creators end in create(), which keeps the
 * error text in failure_, so message() for Failed has to be asked of the same object that made the
 * attempt.
 */
#include "FirstRun.h"

#include "db/Connection.h"
#include "db/Password.h"
#include "schema/Setup.h"

#include <QDir>

namespace zorvel {

FirstRun::FirstRun(QString databaseFile)
    : file_(std::move(databaseFile))
{
}

FirstRun::Outcome FirstRun::createEmpty(const QString& clinicName, const QString& password, const QString& repeated)
{
    // The order of the checks decides which one complaint is given: with name and password both
    // empty it is NoClinicName.
    if (clinicName.trimmed().isEmpty())
        return Outcome::NoClinicName;
    if (password.isEmpty())
        return Outcome::NoPassword;
    if (password::tooShortForAdministrator(password))
        return Outcome::ShortPassword;
    if (password != repeated)
        return Outcome::PasswordsDiffer;
    // The name loses its outer blanks, but the password is passed on exactly as typed.
    return create(clinicName.trimmed(), password, false);
}

FirstRun::Outcome FirstRun::createDemo()
{
    // The demo administrator's password is the one the README lists.
    return create({}, QStringLiteral("admin"), true);
}

FirstRun::Outcome FirstRun::create(const QString& clinicName, const QString& password, bool demo)
{
    schema::SetupOptions options;
    options.demo = demo;
    options.clinicName = clinicName;
    options.adminPassword = password;
    // Never forced: a file that appeared meanwhile is refused, not replaced.
    try {
        schema::setupEmbedded(file_, options);
    } catch (const schema::SetupError& e) {
        failure_ = e.message();
        return Outcome::Failed;
    } catch (const DbError& e) {
        failure_ = e.message();
        return Outcome::Failed;
    }
    return Outcome::Ok;
}

QString FirstRun::message(Outcome o) const
{
    switch (o) {
    case Outcome::Ok:
        return QStringLiteral("门诊数据库已创建：%1").arg(QDir::toNativeSeparators(file_));
    case Outcome::NoClinicName:
        return QStringLiteral("请输入门诊名称！");
    case Outcome::NoPassword:
        return QStringLiteral("请输入管理员密码！");
    case Outcome::ShortPassword:
        return password::administratorTooShortMessage();
    case Outcome::PasswordsDiffer:
        return QStringLiteral("两次输入的密码不一致，请重新输入！");
    case Outcome::Failed:
        // failure_ is written only when create() fails, so this text belongs to the latest failed
        // attempt.
        return QStringLiteral("门诊数据库没有创建：\n%1").arg(failure_);
    }
    return {};
}

} // namespace zorvel
