#pragma once
// The order in which a new clinic is set up, and how far it has come: what
// each step needs in the database, counted from its table.

#include <QString>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::schema {

struct SetUpStep {
    QString title;     // "科室" …
    QString node;      // the node of 基本信息维护 that maintains it
    QString what;      // what the step asks for
    int count = 0;     // rows entered so far
    bool done() const { return count > 0; }
};

// The steps in their order (departments, operators, drugs, charge items,
// usage, frequency), each with its count. The supplied rows (信息科, Admin)
// do not count. Throws DbError.
std::vector<SetUpStep> setUpSteps(Connection& c);

// A clinic nobody has set up yet: no department of its own and no operator
// but Admin. Throws DbError.
bool isUnsetClinic(Connection& c);

// The menu command that opens the checklist.
inline constexpr const char* kSetUpCommand = "NXZSZ";

} // namespace zorvel::schema
