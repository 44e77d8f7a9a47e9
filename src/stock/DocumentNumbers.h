#pragma once
// The running numbers of stock-in receipts, returns to suppliers, stock
// takes and price changes (MZ_HMB): one row per kind holding the next
// number. A document shows the number when it is started and is given one
// for good when it is saved, by a single update inside the saving
// transaction, so two stations never get the same number and the stored
// value advances by one per saved document.

#include "db/Connection.h"

#include <QString>

namespace zorvel {

namespace documents {

enum class Kind {
    StockIn,        // "药品入库"
    SupplierReturn, // "药品退货"
    StockTake,      // "药品盘点"
    PriceChange,    // "药品调价"
};
// 项目 as stored.
QString kindText(Kind kind);

// The next number as stored, trimmed: what a started document shows. Throws
// DbError, also when the kind has no row.
QString peek(Connection& c, Kind kind);
// The stored next number is no whole number: the message names the kind and
// the value.
class NotANumber : public DbError {
public:
    using DbError::DbError;
};

// Takes the next number and advances the stored one by one; inside the
// caller's transaction (the number is the caller's once it commits). Throws
// DbError, also when the kind has no row or more than one, and NotANumber,
// before writing anything, when the stored value is no whole number (empty,
// NULL, lettered, with decimals).
qint64 issue(Connection& c, Kind kind);

} // namespace documents
} // namespace zorvel
