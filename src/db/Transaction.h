#pragma once
// One database transaction, rolled back unless committed. On the embedded back
// end it takes the write lock at once (BEGIN IMMEDIATE) so that a read inside it
// sees what it later writes on; on the server, reads that decide a write lock
// their rows with dialect::forUpdate(). When the session to the server is
// lost inside it, every further statement and the commit throw the
// lost-connection DbError (Connection.h): the server has rolled it back.

namespace zorvel {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection& c); // throws DbError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // throws DbError; the transaction is over either way
    void rollback() noexcept;
    bool active() const { return active_; }

private:
    Connection& c_;
    bool active_ = false;
};

} // namespace zorvel
