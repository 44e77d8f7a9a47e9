#pragma once
// The stock ledger (MZ_KCLS): one row per change of a batch's quantity, in
// the transaction of the change, so that every batch's CFHSL is the sum of
// its rows and a refund knows exactly what its charge took.
//
// Databases made before the ledger get it on first use: the table, and one
// opening-balance row per batch holding the quantity it had then.

#include "ui/KeyOrderPages.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace zorvel {

class Connection;

namespace stock {

enum class Kind {
    Opening,        // "期初": the quantity a batch had when the ledger began
    Charge,         // "收费"
    Refund,         // "退费"
    StockIn,        // "入库"
    SupplierReturn, // "退货"
    Import,         // "导入": data cleanup fills the stock from the dictionary
    Correction,     // "更正": a quantity set by hand
    StockTake,      // "盘点": a counted quantity put right (counted - book at the count's start)
    PriceChange,    // "调价": the batch's retail prices changed, its quantity not (SL 0)
};
// LX as stored.
QString kindText(Kind kind);

// Why a batch changes: the kind, the document, who and when.
struct Movement {
    Kind kind = Kind::Correction;
    QString visit, prescription; // charges and refunds: MZID, MZCFH
    QString document;            // stock-in receipt, supplier return, stock take or price change number
    QString operatorName;
    QString time;                // "yyyy-MM-dd hh:mm:ss"
};

// The connection (its Qt name) and the database it points at, as a text:
// what is known of a database is kept under it.
QString databaseKey(Connection& c);

// Makes sure the ledger exists (see above); cheap after the first call per
// connection. Runs inside the caller's transaction when there is one. Throws
// DbError.
void ensureLedger(Connection& c);

// The same outside any transaction, for readers of the ledger: a
// transaction of its own when the ledger has to be made. Throws DbError.
void prepareLedger(Connection& c);

// Forgets which databases are known to hold the ledger: call it when a
// database file is replaced under its name (a restore), so that the next
// change looks again and makes the ledger if the file has none.
void forgetKnownLedgers();

// Writes the ledger row of a change of quantity (signed) to a batch. Only the
// stock module calls it, right after the change. Throws DbError.
void record(Connection& c, const QVariant& batch, double quantity, const Movement& why);
// Runs `update`, a change of one batch of MZ_YF (with its values binds), and
// when it changed a row writes that row's ledger row as record() does; on the
// server both in one statement. Whether a row changed. Throws DbError.
bool updateAndRecord(Connection& c, const QString& update, const QVariantList& binds, const QVariant& batch,
                     double quantity, const Movement& why);

// Takes from several batches (each named once) unless that would leave any
// of them below zero, and writes each taking's ledger row: on the embedded
// file by two statements, on the server by one. All or nothing: false, and
// nothing written, when a batch is gone, holds too little or is named
// twice. Throws DbError.
struct Taking {
    QVariant batch;
    double quantity = 0;
    Movement why;
};
bool takeAndRecordEach(Connection& c, const std::vector<Taking>& takings);

// What the charges of a prescription took from a batch and its refunds have
// not given back yet.
struct Taken {
    QVariant batch;
    QString name, gg;
    double quantity = 0;
};
// Per batch, in the order charges lock batches (name, strength (规格)).
// Throws DbError.
std::vector<Taken> takenBy(Connection& c, const QString& visit, const QString& prescription);

// When the ledger began on a database made before it: the time of its
// opening-balance rows; empty when it began with the database or there was
// no stock then. Throws DbError.
QString ledgerStart(Connection& c);

// A batch whose quantity is not the sum of its ledger rows. onHand is empty
// for a batch that is gone while its ledger rows do not add up to zero.
struct Difference {
    QVariant batch;
    QString name, gg;
    std::optional<double> onHand;
    double ledger = 0;
};
// Every batch checked against its ledger. Throws DbError.
std::vector<Difference> reconcile(Connection& c);

// The ledger rows of one batch, oldest first, read a page at a time, with
// the balance after each row as JC (a running sum the database works out
// for each page).
KeyOrderQuery movements(const QVariant& batch);
// The number and the sum of a batch's ledger rows (bind its RID).
QString movementsTotalSql();

} // namespace stock
} // namespace zorvel
