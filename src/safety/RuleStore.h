#pragma once
// The rules of the clinic a connection is on, read once per login and kept
// in memory for the whole process; read again only when the rule tables or
// the drug dictionary changed, which their change counts (MZ_YPBD) tell in
// one statement. A check itself never reads the database.
//
// The doctor station takes the rules with rulesOf() as it checks a line
// (no statement), and calls refreshed() when it starts a prescription and
// before 保存 (one statement; the rules are read again only after a change).

#include "Rules.h"

#include <memory>

namespace zorvel {
class Connection;
}

namespace zorvel::safety {

// Reads every rule table and the dictionary's allergy classes. Throws
// DbError (a database without the rule tables, too).
RuleRows readRules(Connection& c);

// At login: the rules read anew. A database whose rules cannot be read
// (made before them, the upgrade having failed) checks by the rules a new
// clinic starts with. Never throws.
std::shared_ptr<const Rules> loadAtLogin(Connection& c);
// The rules as last read for this connection's database; read now when none
// were read yet. Never throws.
std::shared_ptr<const Rules> rulesOf(Connection& c);
// The rules after a look at the change counts: read again when a rule table
// or the dictionary changed since they were read. Keeps the rules it has
// when the database cannot be reached. Never throws.
std::shared_ptr<const Rules> refreshed(Connection& c);
// Forgets the rules of every database (a restored file has rules of its own).
void forgetAll();

} // namespace zorvel::safety
