#pragma once
// The pharmacy stock (MZ_YF): a batch is found by the values of its drug's
// describing columns, and changed by one statement relative to what is
// stored, so that concurrent charges, refunds and stock-ins never lose each
// other's change and the quantity never goes below zero.

#include <QString>
#include <QVariant>
#include <optional>

class QSqlQuery;

namespace zorvel {

class Connection;

struct DrugKey {
    QString name;   // YPMC / CFLR
    QString gg, grdw, lsdw;
    double cfl = 0, grdj = 0, grdjcfh = 0, lsdj = 0, cfhdj = 0;
};

struct StockRow {
    QVariant key;   // RID
    double quantity = 0; // CFHSL
};

namespace stock {

// The selected columns CFLR (or YPMC), GG, GRDW, LSDW, CFL, GRDJ, GRDJCFH,
// LSDJ, CFHDJ of the current row, starting at column first.
DrugKey keyFrom(const QSqlQuery& q, int first = 0);

// The first batch matching the drug, or nothing. With lock the row stays
// locked until the caller's transaction ends (the embedded back end already
// holds its write lock). Throws DbError.
std::optional<StockRow> find(Connection& c, const DrugKey& drug, bool lock = false);
// Quantity on hand of the first matching batch, 0 when there is none.
double onHand(Connection& c, const DrugKey& drug, bool lock = false);
// Takes quantity away from a batch unless that would leave it below zero;
// false when the batch is gone or holds too little. Throws DbError.
bool take(Connection& c, const QVariant& key, double quantity);
// Gives quantity back to a batch; false when the batch is gone. Throws DbError.
bool giveBack(Connection& c, const QVariant& key, double quantity);

} // namespace stock
} // namespace zorvel
