/*
 * Creates the stock ledger table with its indexes and gives MZ_YF rows without ledger entries an
 * opening one; both steps run in the caller's transaction, table first.
 */
#include "StockLedger.h"

#include "Tables.h"
#include "db/Connection.h"

namespace zorvel::schema {

void createStockLedger(Connection& c)
{
    for (const QString& sql : createTableStatements(c.dialect(), QString::fromLatin1(kStockLedgerTable)))
        c.exec(sql);
}

void insertOpeningBalances(Connection& c, const QString& stamp)
{
    // NOT EXISTS lets a second run add nothing; a null CFHSL opens as 0.
    c.exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, Operator, CreateDate) "
                          "SELECT RID, YPMC, GG, ?, COALESCE(CFHSL, 0), ?, ? FROM MZ_YF y "
                          "WHERE NOT EXISTS (SELECT 1 FROM MZ_KCLS k WHERE k.YFRID = y.RID) ORDER BY RID"),
           {QString::fromUtf8(kOpeningBalanceKind), QStringLiteral("系统"), stamp});
}

} // namespace zorvel::schema
