#pragma once
// The load simulator's final check: named statements in plain SQL over the
// database alone, each counting the rows (or facts) that break its rule, so
// that it can run on whatever a killed or faulted run left behind. Add a rule
// by adding a Check to the list in LoadSimChecks.cpp.

#include "db/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QTextStream;

namespace zorvel {

class Connection;

namespace loadsim {

struct Check {
    QString name;           // what holds, as printed
    QStringList violations; // statements of one number each, added up: how many rows or facts break it
    QString sample;         // optional: up to a few offending rows, printed when it fails
    bool slow = false;      // reads whole large tables: started first

    Check(QString what, QStringList counts, QString rows = {}, bool readsMuch = false)
        : name(std::move(what))
        , violations(std::move(counts))
        , sample(std::move(rows))
        , slow(readsMuch)
    {
    }
    Check(QString what, const QString& count, QString rows = {}, bool readsMuch = false)
        : Check(std::move(what), QStringList{count}, std::move(rows), readsMuch)
    {
    }
};

std::vector<Check> checks(SqlDialect d);

// Runs every check and prints one line per check, with the time it took, in
// the list's order; returns how many failed (a check that cannot run counts
// as failed). The statements run on c and on a second connection with c's
// settings at once (both cores of a small server, or both readers of the
// embedded file). Throws DbError only when a connection is lost (the caller
// may try again).
int runChecks(Connection& c, QTextStream& out);

} // namespace loadsim
} // namespace zorvel
