#include "LoginRules.h"

#include "ConnectionSetup.h"
#include "LoginContext.h"
#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Password.h"
#include "safety/RuleStore.h"
#include "db/SystemSettings.h"
#include "db/Transaction.h"
#include "schema/Setup.h"

#include <QSqlQuery>

#include <algorithm>

namespace zorvel {

LoginRules::LoginRules(Connection& c)
    : c_(c)
    , now_([] { return QDateTime::currentDateTime(); })
{
}

QString LoginRules::delayedMessage(int seconds)
{
    return QStringLiteral("该操作员密码输错次数过多，请在%1秒后再登录！").arg(seconds);
}

void LoginRules::note(const QString& department, const QString& operatorName, const QString& action,
                      const QString& why)
{
    Transaction t(c_);
    audit::log(c_, audit::Actor(department, operatorName),
               {.action = action, .table = QStringLiteral("MZ_User"), .after = why, .time = stampText(now_())});
    t.commit();
}

int LoginRules::delayFor(const QString& department, const QString& operatorName)
{
    const SystemSettings s = SystemSettings::read(c_);
    // Whole seconds, as the rows hold them.
    const QDateTime now = readDateTime(stampText(now_()));
    // The wrong passwords since the operator's last login, within the window.
    QSqlQuery q = c_.exec(
        QStringLiteral("SELECT COUNT(*), MAX(XH) FROM MZ_CZRZ WHERE CZY = ? AND KS = ? AND CZ = ? AND CZSJ >= ? "
                       "AND XH > COALESCE((SELECT MAX(XH) FROM MZ_CZRZ WHERE CZY = ? AND KS = ? AND CZ = ?), 0)"),
        {operatorName, department, audit::action::kLoginFailed,
         stampText(now.addSecs(-60LL * s.loginFailureMinutes)), operatorName, department, audit::action::kLogin});
    if (!q.next())
        return 0;
    const int failures = q.value(0).toInt();
    const QVariant last = q.value(1);
    q.finish();
    if (failures < s.loginFailureLimit)
        return 0;
    const QDateTime lastAt =
        readDateTime(c_.scalar(QStringLiteral("SELECT CZSJ FROM MZ_CZRZ WHERE XH = ?"), {last}));
    const int doublings = std::min(failures - s.loginFailureLimit, 20);
    const qint64 delay = std::min<qint64>(qint64(s.loginDelaySeconds) << doublings, s.loginDelayMaxSeconds);
    const qint64 left = now.secsTo(lastAt.addSecs(delay));
    return left > 0 ? int(left) : 0;
}

QString LoginRules::message(Outcome o)
{
    switch (o) {
    case Outcome::Ok:
        return {};
    case Outcome::WrongEntries:
        return QStringLiteral("输入不正确,请重新输入！");
    case Outcome::NoDepartment:
        return QStringLiteral("请选择科室！");
    case Outcome::WrongPassword:
        return QStringLiteral("密码不正确,请重新输入！");
    case Outcome::Delayed:
        return delayedMessage(0);
    }
    return {};
}

QStringList LoginRules::departments()
{
    QSqlQuery q;
    try {
        q = c_.exec(QStringLiteral("SELECT MedOffice FROM MZ_MedOffice WHERE UseFlag = ? ORDER BY RID"),
                    {QStringLiteral("启用")});
    } catch (const DbError& e) {
        // A database reached but without the clinic's tables.
        if (e.message().contains(QLatin1String("(42P01)")) || e.message().contains(QLatin1String("no such table")))
            throw DbError(noClinicTablesMessage() + QLatin1Char('\n') + e.message());
        throw;
    }
    QStringList out;
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (!out.contains(name))
            out << name;
    }
    return out;
}

QString LoginRules::upgradeFailedMessage()
{
    return QStringLiteral("数据库升级到本版本没有完成，本次登录没有完成。请信息科检查数据库的权限后再登录：");
}

QString LoginRules::upgradingMessage()
{
    return QStringLiteral("正在把数据库升级到本版本（第一次登录时建立新的索引和表），数据多时需要几分钟，请稍候……");
}

QString LoginRules::noClinicTablesMessage()
{
    return ServerSetup::message(ServerSetup::Outcome::Code02) + QLatin1Char('\n') + clinicTablesAdvice();
}

QStringList LoginRules::operators(const QString& department)
{
    QSqlQuery q = c_.exec(QStringLiteral("SELECT UserName FROM MZ_User WHERE MedOffice = ? AND UseFlag = ? ORDER BY RID"),
                          {department.trimmed(), QStringLiteral("启用")});
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

LoginRules::Outcome LoginRules::login(const QString& department, const QString& operatorName, const QString& password,
                                      bool stockManaged, LoginContext& ctx)
{
    const QString dept = department.trimmed();
    const QString name = operatorName.trimmed();
    waitSeconds_ = 0;
    // The tables and columns this version works with, first: every attempt
    // is noted in the operation log, and without them every later action
    // would fail. A failed upgrade stops the login (it is one transaction:
    // nothing of it is left) with the database's text.
    try {
        schema::upgradeSchema(c_, upgradeStarting_);
    } catch (const DbError& e) {
        throw DbError(upgradeFailedMessage() + QLatin1Char('\n') + e.message());
    }
    QSqlQuery q = c_.exec(QStringLiteral("SELECT RID, UserId, UserName, MedOffice, PassWord FROM MZ_User "
                                         "WHERE MedOffice = ? AND UserName = ? AND UseFlag = ? ORDER BY RID"),
                          {dept, name, QStringLiteral("启用")});
    if (!q.next()) {
        q.finish();
        note(dept, name, audit::action::kLoginFailed, message(Outcome::WrongEntries));
        return Outcome::WrongEntries;
    }
    if (dept.isEmpty()) {
        q.finish();
        note(dept, name, audit::action::kLoginFailed, message(Outcome::NoDepartment));
        return Outcome::NoDepartment;
    }

    const QVariant rid = q.value(0);
    const QString userId = q.value(1).toString().trimmed();
    const QString storedName = q.value(2).toString().trimmed();
    const QString storedOffice = q.value(3).toString().trimmed();
    const QString stored = q.value(4).toString();
    q.finish();

    // Counted under the operator as stored: the database compares names
    // without regard to case.
    if (const int wait = delayFor(storedOffice, storedName); wait > 0) {
        waitSeconds_ = wait;
        note(storedOffice, storedName, audit::action::kLoginDelayed, delayedMessage(wait));
        return Outcome::Delayed;
    }
    // The database compares without regard to case; the login does not.
    const password::Verdict v = password::verify(stored, password);
    if (v == password::Verdict::Mismatch || storedName != name || storedOffice != dept) {
        note(storedOffice, storedName, audit::action::kLoginFailed, message(Outcome::WrongPassword));
        return Outcome::WrongPassword;
    }
    if (v == password::Verdict::MatchClearText) {
        try {
            c_.exec(QStringLiteral("UPDATE MZ_User SET PassWord = ? WHERE RID = ?"), {password::hash(password), rid});
        } catch (const DbError&) {
            // The clear text stays until a later login manages the upgrade.
        }
    }

    // The server's administrator sees who works on each session.
    c_.setApplicationName(sessionName(storedName));
    const QString clinicBefore = ctx.clinicName;
    // The workstation's report server is the configuration's, not the operator's.
    std::shared_ptr<ReportServer> reportServer = std::move(ctx.reportServer);
    ctx = LoginContext::forOperator(c_, storedOffice, storedName, stockManaged);
    ctx.userId = userId;
    ctx.clinicName = clinicBefore;
    ctx.reportServer = std::move(reportServer);
    try {
        const QString clinic = c_.scalar(QStringLiteral("SELECT HisName FROM MZ_Register ORDER BY RID")).toString().trimmed();
        if (!clinic.isEmpty())
            ctx.clinicName = clinic;
    } catch (const DbError&) {
        // The placeholder stays until a printout reads the name again.
    }
    // The prescription-safety rules, read once for the whole run.
    safety::loadAtLogin(c_);
    note(storedOffice, storedName, audit::action::kLogin, dialectText(c_.dialect()));
    return Outcome::Ok;
}

void LoginRules::logout(const LoginContext& ctx)
{
    Connection& c = *ctx.connection;
    Transaction t(c);
    audit::log(c, ctx, {.action = audit::action::kLogout});
    t.commit();
}

} // namespace zorvel
