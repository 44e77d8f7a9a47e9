#pragma once
// The load simulator's final check: named statements in plain SQL over the
// database alone, each counting the rows (or facts) that break its rule, so
// that it can run on whatever a killed or faulted run left behind. Add a rule
// by adding a Check to the list in LoadSimChecks.cpp.

#include "db/SqlDialect.h"

#include <QString>
#include <vector>

class QTextStream;

namespace zorvel {

class Connection;

namespace loadsim {

struct Check {
    QString name;       // what holds, as printed
    QString violations; // one number: how many rows or facts break it (0: it holds)
    QString sample;     // optional: up to a few offending rows, printed when it fails
};

std::vector<Check> checks(SqlDialect d);

// Runs every check and prints one line per check; returns how many failed
// (a check that cannot run counts as failed). Throws DbError only when the
// connection is lost (the caller may try again).
int runChecks(Connection& c, QTextStream& out);

} // namespace loadsim
} // namespace zorvel
