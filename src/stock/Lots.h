#pragma once
// Lots: a stock batch's lot number (批号, MZ_YF.PH) and expiry date (有效期,
// MZ_YF.YXQ, its day at 00:00:00). A batch received before lots were kept
// has neither; its expiry is "not registered" (效期未登记): it never expires
// and is taken last. A lot is usable up to and including its expiry day and
// expired from the next day on.
//
// Charges take a drug's units from its batches first-expiring first, never
// from an expired one (allot()); the stock documents name a batch by its lot
// as well as by its drug's describing values (Stock.h).

#include "db/SqlDialect.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <vector>

namespace zorvel {

class Connection;

namespace stock {

struct Lot {
    QString number; // PH, trimmed; empty when the batch has none
    QString expiry; // YXQ's day "yyyy-MM-dd"; empty when not registered
    bool registered() const { return !expiry.isEmpty(); }
    // Expired on the day "yyyy-MM-dd": its expiry day lies before it.
    bool expiredOn(const QString& day) const { return registered() && expiry < day; }
    bool operator==(const Lot&) const = default;
};

// The longest lot number kept.
inline constexpr int kLotNumberLength = 30;

// A lot number as typed: empty when it may be kept, otherwise the message
// saying why not, naming the field (too long, or holding a control character
// such as a line break or a tab).
QString lotNumberProblem(const QString& number);

// The day of a value read from YXQ (a stored text or the server's date-time);
// empty for NULL.
QString expiryDay(const QVariant& stored);
// The lot of a row held as column -> value (PH, YXQ), as a stock document's
// row or a batch read with "SELECT *" holds it.
Lot lotOf(const QVariantMap& row);
// The values PH and YXQ are written with: NULL for an empty number, NULL or
// "yyyy-MM-dd 00:00:00" for the expiry.
QVariant numberValue(const Lot& lot);
QVariant expiryValue(const Lot& lot);
// "2026-05-31" or "效期未登记"; the lot's number or "无批号".
QString expiryText(const Lot& lot);
QString numberText(const Lot& lot);

// A batch of the stock with its lot.
struct Batch {
    QVariant key;        // RID
    double quantity = 0; // CFHSL
    Lot lot;
};

// First-expiring first, not registered last, then by key: the order charges
// take batches in.
void sortFirstExpiring(std::vector<Batch>& batches);

// What a quantity takes from batches of one drug on a day, first-expiring
// first, never from a batch expired on that day. `taken` holds what earlier
// allotments of the same charge took from a batch (by its key), and gains
// what this one takes.
struct Portion {
    QVariant batch;
    double quantity = 0;
};
struct Allotment {
    std::vector<Portion> portions;
    bool enough = false;        // the portions make up the quantity
    double usable = 0;          // what the unexpired batches held for it
    std::vector<Batch> expired; // the expired batches still holding stock
};
Allotment allot(std::vector<Batch> batches, double quantity, const QString& day, QHash<qint64, double>* taken = nullptr);

// "库存不足" for a drug, naming its strength (规格), and each expired lot
// still holding stock with its quantity, so that the pharmacist knows why.
QString shortageMessage(const QString& name, const QString& strength, const std::vector<Batch>& expired);

// SQL over YXQ (a column name spelled in code) and a day "yyyy-MM-dd": the
// batch may be taken on that day (not registered, or expiring on it or
// later); the batch has expired by then.
SqlCond usableOn(SqlDialect d, const QString& column, const QString& day);
SqlCond expiredOn(SqlDialect d, const QString& column, const QString& day);

// The lots in stock (quantity above zero) that have expired by `today`, and
// those that expire from today to `days` days on. Throws DbError.
struct ExpiryCounts {
    int expired = 0;
    int soon = 0;
    bool any() const { return expired > 0 || soon > 0; }
};
ExpiryCounts expiryCounts(Connection& c, const QString& today, int days);
// "有 3 个批号已过期，5 个批号将在 90 天内过期" (the parts that are not zero);
// empty when both are.
QString expiryNotice(const ExpiryCounts& counts, int days);

} // namespace stock
} // namespace zorvel
