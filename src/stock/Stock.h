#pragma once
// src/stock owns every change of pharmacy stock: a batch found by its describing values, changed by one statement
// with its ledger row in the caller's transaction, the stock documents' numbers and the drug tables' change counts.
//
// The pharmacy stock (MZ_YF): a batch is found by the values of its drug's
// describing columns, and changed by one statement relative to what is
// stored, so that concurrent charges, refunds, stock-ins and returns never
// lose each other's change and the quantity never goes below zero. Every
// change writes its row of the stock ledger (Ledger.h) in the same
// transaction; call these inside the caller's Transaction.

#include "Ledger.h"
#include "Lots.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <utility>
#include <vector>

class QSqlQuery;

namespace zorvel {

class Connection;

// The values a prescription line, a charge or a document names a batch by.
struct DrugKey {
    QString name;   // YPMC / CFLR
    QString gg, grdw, lsdw;
    double cfl = 0, grdj = 0, grdjcfh = 0, lsdj = 0, cfhdj = 0;
    // A batch of this lot only; every lot when unset (a prescription line
    // names no lot: its charge takes from the drug's lots in turn).
    std::optional<stock::Lot> lot;
};

struct StockRow {
    QVariant key;        // RID
    double quantity = 0; // CFHSL
};

namespace stock {

// Which describing columns a lookup compares: texts trimmed and without
// regard to letter case, numbers as numbers. Column names are spelled in
// code and checked.
struct Match {
    std::vector<std::pair<QString, QString>> texts;
    std::vector<std::pair<QString, double>> numbers;
    // The purchase unit as the dictionary import compares it: RKDW, or GRDW
    // where RKDW is empty (batches of stock-ins made before RKDW was kept
    // with GRDW). Not compared when unset.
    std::optional<QString> purchaseUnit;
    // The lot (PH trimmed and without regard to letter case, an empty number
    // matching NULL; YXQ equal, or NULL for a lot not registered). Not
    // compared when unset: any lot matches.
    std::optional<Lot> lot;
};
Match matchOf(const DrugKey& drug);
// The same columns of a row held as column -> value (YPMC, GG, GRDW, …),
// its lot (PH, YXQ: none there is a lot not registered), and further text
// columns compared as well: the drug class for stock-in, the class and the
// dose unit for returns to suppliers.
Match matchOf(const QVariantMap& row, const QStringList& alsoTexts);

// The selected columns CFLR (or YPMC), GG, GRDW, LSDW, CFL, GRDJ, GRDJCFH,
// LSDJ, CFHDJ of the current row, starting at column first.
DrugKey keyFrom(const QSqlQuery& q, int first = 0);

// The first batch matching, or nothing. With lock the row stays locked
// until the caller's transaction ends (the embedded back end already holds
// its write lock). Throws DbError.
std::optional<StockRow> find(Connection& c, const DrugKey& drug, bool lock = false);
std::optional<StockRow> find(Connection& c, const Match& match, bool lock = false);
// The first batch matching each drug, in one statement; with lock the rows
// are locked in the order of drugs. Throws DbError.
std::vector<std::optional<StockRow>> findEach(Connection& c, const std::vector<DrugKey>& drugs, bool lock = false);
// Every batch matching, with its lot, first-expiring first (not registered
// last, then by RID): a drug's batches at its prices, or one lot's. With
// lock the rows stay locked until the caller's transaction ends, locked in
// the order of name, strength (规格) and RID, as refunds give back. Throws
// DbError.
std::vector<Batch> batchesOf(Connection& c, const Match& match, bool lock = false);
// batchesOf() for each drug, in one statement; with lock every batch is
// locked in the order of name, strength and RID. Throws DbError.
std::vector<std::vector<Batch>> batchesOfEach(Connection& c, const std::vector<DrugKey>& drugs, bool lock = false);
// Quantity on hand of the first matching batch, 0 when there is none.
double onHand(Connection& c, const DrugKey& drug, bool lock = false);
// Quantity on hand of a batch; nothing when it is gone.
std::optional<double> quantityOf(Connection& c, const QVariant& key, bool lock = false);

// Takes quantity away from a batch unless that would leave it below zero;
// false (and nothing written) when the batch is gone or holds too little.
// Throws DbError.
bool take(Connection& c, const QVariant& key, double quantity, const Movement& why);
// take() of several batches at once (Ledger.h): all or nothing.
inline bool takeEach(Connection& c, const std::vector<Taking>& takings)
{
    return takeAndRecordEach(c, takings);
}
// Adds quantity to a batch; false when the batch is gone. Throws DbError.
bool giveBack(Connection& c, const QVariant& key, double quantity, const Movement& why);

// The describing columns a new batch may be given (MZ_YF less CFHSL), its
// lot (PH, YXQ) among them.
const QStringList& batchColumns();
// The purchase unit of a row held as column -> value: GRDW, or RKDW where
// GRDW is empty, trimmed.
QString purchaseUnitOf(const QVariantMap& columns);
// Creates a batch holding quantity from the given describing columns (others
// are ignored), RKDW and GRDW both its purchase unit; returns its RID.
// Throws DbError.
QVariant addBatch(Connection& c, const QVariantMap& columns, double quantity, const Movement& why);
// Adds quantity to the first batch matching, or creates one from columns
// when none matches; returns the batch's RID. Two stations receiving the
// same new drug at once create one batch, not two. Throws DbError.
QVariant receive(Connection& c, const Match& match, const QVariantMap& columns, double quantity,
                 const Movement& why);

// Empties the pharmacy stock together with its ledger (data cleanup).
void emptyStock(Connection& c);

} // namespace stock
} // namespace zorvel
