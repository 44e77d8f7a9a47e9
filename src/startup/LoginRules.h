#pragma once
// The login window's rules, without widgets: the department and operator
// lists and the check of a login attempt.

#include <QString>
#include <QStringList>
#include <functional>

namespace zorvel {

class Connection;
struct LoginContext;

class LoginRules {
public:
    enum class Outcome { Ok, WrongEntries, NoDepartment, WrongPassword };

    explicit LoginRules(Connection& c);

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
    // hash. Throws DbError.
    Outcome login(const QString& department, const QString& operatorName, const QString& password,
                  bool stockManaged, LoginContext& ctx);
    static QString message(Outcome o);
    static QString noClinicTablesMessage();
    // Said (with the database's text) when a database made by an earlier
    // version cannot be brought up to this one: the login is refused.
    static QString upgradeFailedMessage();
    // Called once, before a database made by an earlier version is brought
    // up to this one inside the login, so the window can say so.
    void onUpgrade(std::function<void()> starting) { upgradeStarting_ = std::move(starting); }
    static QString upgradingMessage();

private:
    Connection& c_;
    std::function<void()> upgradeStarting_;
};

} // namespace zorvel
