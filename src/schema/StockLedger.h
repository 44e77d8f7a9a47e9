#pragma once
// The stock ledger table MZ_KCLS as the schema knows it: created with every
// new database, added to a database made before it, and opened with one
// balance row per batch so that every batch agrees with its ledger from the
// start.

#include <QString>

namespace zorvel {
class Connection;
}

namespace zorvel::schema {

inline constexpr const char* kStockLedgerTable = "MZ_KCLS";
// LX of the opening-balance rows.
inline constexpr const char* kOpeningBalanceKind = "期初";

// Creates the ledger table and its indexes (no transaction of its own).
void createStockLedger(Connection& c);
// One opening-balance row for every batch that has no ledger row yet,
// holding its CFHSL (no transaction of its own).
void insertOpeningBalances(Connection& c, const QString& stamp);

} // namespace zorvel::schema
