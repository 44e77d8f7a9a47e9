/*
 * Reads and replaces the clinic's name in MZ_Register; the new name and its operation-log row
 * share one transaction, so neither is kept without the other.
 */
#include "ClinicRegistration.h"

#include "db/Connection.h"
#include "db/Transaction.h"

namespace zorvel::maintenance {

ClinicRegistration::ClinicRegistration(Connection& c, audit::Actor who)
    : c_(c)
    , who_(std::move(who))
{
}

QString ClinicRegistration::read()
{
    return c_.scalar(QStringLiteral("SELECT HisName FROM MZ_Register ORDER BY RID")).toString().trimmed();
}

bool ClinicRegistration::write(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    Transaction t(c_);
    const QString before = read();
    // Zero updated rows means that the table is empty, so the name is inserted instead. The UPDATE
    // has no WHERE: with several rows, each gets the name.
    if (c_.execAffected(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {trimmed}) == 0)
        c_.exec(QStringLiteral("INSERT INTO MZ_Register (HisName) VALUES (?)"), {trimmed});
    audit::log(c_, who_,
               {.action = audit::action::kClinicName, .table = QStringLiteral("MZ_Register"), .before = before,
                .after = trimmed});
    t.commit();
    return true;
}

} // namespace zorvel::maintenance
