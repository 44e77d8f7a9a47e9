/*
 * Begins in the constructor and rolls back in the destructor; active_ is cleared before the
 * connection is called, so neither ending runs twice.
 */
#include "Transaction.h"

#include "Connection.h"

namespace zorvel {

Transaction::Transaction(Connection& c)
    : c_(c)
{
    c_.begin();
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
    c_.commit();
}

void Transaction::rollback() noexcept
{
    if (!active_)
        return;
    active_ = false;
    c_.rollback();
}

} // namespace zorvel
