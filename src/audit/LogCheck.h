#pragma once
// The check of the operation log: its chain walked from the first row to the
// end, and the money and stock actions that left no row.

#include "OperationLog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvel::audit {

// Where a chain first breaks.
struct Break {
    qint64 xh = 0;    // the row's number (XH) where it breaks; 0 when no row is there
    int chain = 0;
    qint64 place = 0; // the place in its chain that does not hold (or is missing)
    QString reason;   // what is wrong there
    QString row;      // the row as stored, for the reader ("" when missing)
};

struct Check {
    bool hasLog = false;    // the database has the log's tables
    qint64 rows = 0;        // rows found whole
    // The log's start, as its end row noted it (else the first row's time):
    // charges and refunds before it, and stock ledger rows up to
    // ledgerStart (-1: by time too), are not asked for.
    QString start;
    qint64 ledgerStart = -1;
    std::optional<Break> broken;
    bool stopped = false;   // keepGoing said stop: the check is not whole
    // Money and stock changes with no log row, one line each.
    QStringList unlogged;

    bool whole() const { return hasLog && !broken && unlogged.isEmpty(); }
};

// Walks every chain a page at a time and looks for unlogged charges, refunds
// and stock changes made since the log's start. keepGoing (may be empty) is
// asked between pages; false stops the walk (the result says so as a break).
// Throws DbError.
Check check(Connection& c, const std::function<bool()>& keepGoing = {});

// The check as the reader sees it: several lines, the first saying whether
// the log holds.
QString report(const Check& r);
// "数据库中没有操作日志"
QString noLogMessage();

// Whether the database has the log's tables.
bool hasLog(Connection& c);

} // namespace zorvel::audit
