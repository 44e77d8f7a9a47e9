#pragma once
// Logged-in operators of the demo clinic, for tests that act as them.

#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"

namespace zorvel::test {

inline LoginContext loggedIn(Connection& c, const QString& user, const QString& office)
{
    return LoginContext::forOperator(c, office, user);
}

// The demo doctor of 内科 and the demo cashier.
inline LoginContext doctorOn(Connection& c)
{
    return loggedIn(c, QStringLiteral("周明远"), QStringLiteral("内科"));
}

inline LoginContext cashierOn(Connection& c)
{
    return loggedIn(c, QStringLiteral("刘思琪"), QStringLiteral("收费室"));
}

// The operation log begun on c and the end of the chain c appends to known
// to it, as after any earlier action of a run: from here on an action's log
// row costs logRequests() more requests.
inline void startLog(Connection& c)
{
    Transaction t(c);
    audit::log(c, audit::Actor(QStringLiteral("信息科"), QStringLiteral("Admin")), {.action = audit::action::kLogin});
    t.commit();
}

// What an action's log row adds: one statement on the server (the row with
// its chain's end), two on the embedded file.
inline qint64 logRequests(const Connection& c)
{
    return c.isServer() ? 1 : 2;
}

} // namespace zorvel::test
