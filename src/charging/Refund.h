#pragma once
// Refunding one prescription (or one examination group) of a visit at the
// till, as one step against every other workstation: the drugs go back to
// stock and the lines get their refund marks together or not at all, and a
// line is refunded once, so stock is never given back twice.

#include <QString>

namespace zorvel {

struct LoginContext;

class Refund {
public:
    enum class Outcome {
        Refunded,
        NothingCharged,  // no line of the prescription is charged
        AlreadyRefunded, // every charged line is refunded already
        StockMissing,    // a drug has no stock row to go back to
        Conflict,        // the lines changed under the refund
    };
    struct Result {
        Outcome outcome = Outcome::NothingCharged;
        QString message; // for the user; empty when refunded
    };

    // Marks the lines of (visit, prescription) that are charged and not yet
    // refunded with the refund time and the operator. When the drug line is
    // among them, what the stock ledger says the charge took goes back to
    // the same batches, whatever this workstation's stock mode (nothing when
    // the charge took nothing). A charge from before the ledger began gives
    // back by value, as then, when this workstation manages stock. The lines
    // are re-read under lock first. Throws DbError with nothing changed.
    static Result refund(const LoginContext& ctx, const QString& visitNumber, const QString& prescriptionNumber);

    static QString missingStockMessage();
    static QString alreadyRefundedMessage();
    static QString nothingChargedMessage();
    static QString conflictMessage();
};

} // namespace zorvel
