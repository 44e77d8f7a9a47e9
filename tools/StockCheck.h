#pragma once
// zorvel-setup --check-stock: every stock batch against the sum of its
// ledger rows. A database made before the ledger gets it first (one
// opening-balance row per batch).

namespace zorvel {
struct ConnectionSettings;
}

// Prints the batches that do not agree with their ledger; returns 0 when
// every batch agrees, 1 when any does not. Throws DbError.
int runStockCheck(const zorvel::ConnectionSettings& settings);
