#pragma once
// Several statements of one action sent to the server as one request: an
// anonymous code block, which the server runs as one transaction of its own
// (or inside the caller's, when one is open), each statement seeing what
// was committed before it ran, as statements of a Transaction do. A lock
// taken by one statement therefore holds for the checks after it.
//
// The values are bound into the block as Connection::exec binds them; the
// block is quoted with a tag that no value holds.

#include <QString>
#include <QVariantList>
#include <vector>

#include "Connection.h"

namespace zorvel {

struct BlockStatement {
    enum class Kind {
        Run,       // a data-changing statement
        Lock,      // a SELECT that locks rows (FOR UPDATE); its rows are dropped
        StopIfAny, // a SELECT: when it finds a row, the block stops with nothing written
    };
    Kind kind = Kind::Run;
    QString sql;
    QVariantList binds;
};

// A StopIfAny statement found a row: nothing of the block was written.
class BlockStopped : public DbError {
public:
    BlockStopped();
};

// Runs the statements on the server in one request. Throws BlockStopped, or
// DbError with the server's text (nothing written either way).
void runAsOneRequest(Connection& c, const std::vector<BlockStatement>& statements);

} // namespace zorvel
