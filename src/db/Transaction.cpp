#include "Transaction.h"

#include "Connection.h"

#include <QSqlError>

namespace zorvel {

Transaction::Transaction(Connection& c)
    : c_(c)
{
    c_.ensureOpen();
    if (c_.isServer()) {
        if (!c_.database().transaction())
            throw DbError(c_.database().lastError().text());
    } else {
        c_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    active_ = true;
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    if (!active_)
        return;
    active_ = false;
    if (c_.isServer()) {
        QSqlDatabase db = c_.database();
        if (!db.commit()) {
            const QString err = db.lastError().text();
            db.rollback();
            throw DbError(err);
        }
    } else {
        try {
            c_.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                c_.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    }
}

void Transaction::rollback() noexcept
{
    if (!active_)
        return;
    active_ = false;
    try {
        if (c_.isServer())
            c_.database().rollback();
        else
            c_.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A lost connection has already ended the transaction.
    }
}

} // namespace zorvel
