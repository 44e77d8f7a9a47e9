/*
 * Fills a fresh LoginContext from a connection and an operator; only the connection's address is
 * kept, so it must outlive the context.
 */
#include "LoginContext.h"

#include "db/Connection.h"

namespace zorvel {

LoginContext LoginContext::forOperator(Connection& c, const QString& office, const QString& user, bool stockManaged)
{
    LoginContext ctx;
    ctx.connection = &c;
    ctx.dialect = c.dialect();
    ctx.medOffice = office;
    ctx.userName = user;
    ctx.stockMode = stockManaged ? QStringLiteral("1") : QStringLiteral("2");
    return ctx;
}

} // namespace zorvel
