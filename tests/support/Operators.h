#pragma once
// Logged-in operators of the demo clinic, for tests that act as them.

#include "db/Connection.h"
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

} // namespace zorvel::test
