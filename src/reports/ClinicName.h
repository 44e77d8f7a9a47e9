#pragma once
// The clinic's name printed on every report as the variable YYMC.

namespace zorvel {

struct LoginContext;

// Reads MZ_Register.HisName, trimmed, into ctx.clinicName; the name stays as
// it was when the table holds none. Throws DbError.
void loadClinicName(LoginContext& ctx);

} // namespace zorvel
