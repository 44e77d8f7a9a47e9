#pragma once
// The login window's rules, without widgets: the department and operator
// lists and the check of a login attempt.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include <functional>

namespace zorvel {

class Connection;
struct LoginContext;

class LoginRules {
public:
    // Delayed: the operator's wrong passwords came too often; this attempt
    // was not checked (waitSeconds() says how long is left).
    enum class Outcome { Ok, WrongEntries, NoDepartment, WrongPassword, Delayed };

    explicit LoginRules(Connection& c);
    // The clock the attempts are timed by (the workstation's by default).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // Distinct enabled departments, trimmed, in the database's order. Throws
    // DbError; on a database without the clinic's tables its message says
    // how to create them.
    QStringList departments();
    // Enabled operators of a department, trimmed. Throws DbError.
    QStringList operators(const QString& department);
    // Checks an attempt; on Ok makes ctx anew for the operator, with the
    // clinic's name the database holds (the one ctx held when it holds none)
    // and the report server ctx held (the workstation's configuration).
    // A clear-text password left by an older database is replaced by its
    // hash. Every attempt leaves its row in the operation log (登录, 登录失败
    // or 登录受限), which also counts an operator's wrong passwords for every
    // workstation: after SystemSettings::loginFailureLimit of them within
    // loginFailureMinutes since the operator's last login, attempts are
    // refused (Delayed) until loginDelaySeconds after the last one, doubled
    // for each further wrong password. Throws DbError.
    Outcome login(const QString& department, const QString& operatorName, const QString& password,
                  bool stockManaged, LoginContext& ctx);
    // After Delayed: the seconds left to wait.
    int waitSeconds() const { return waitSeconds_; }
    // The end of a run: the operator's 退出 in the operation log. Throws DbError.
    static void logout(const LoginContext& ctx);
    static QString message(Outcome o);
    // "该操作员密码输错次数过多，请在N秒后再登录！"
    static QString delayedMessage(int seconds);
    static QString noClinicTablesMessage();
    // Said (with the database's text) when a database made by an earlier
    // version cannot be brought up to this one: the login is refused.
    static QString upgradeFailedMessage();
    // Called once, before a database made by an earlier version is brought
    // up to this one inside the login, so the window can say so.
    void onUpgrade(std::function<void()> starting) { upgradeStarting_ = std::move(starting); }
    static QString upgradingMessage();

private:
    // Seconds the operator must still wait before a password is checked.
    int delayFor(const QString& department, const QString& operatorName);
    void note(const QString& department, const QString& operatorName, const QString& action, const QString& why);

    Connection& c_;
    std::function<void()> upgradeStarting_;
    std::function<QDateTime()> now_;
    int waitSeconds_ = 0;
};

} // namespace zorvel
