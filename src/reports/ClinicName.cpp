/*
 * Takes the first HisName that is not blank after trimming, in whatever order the query returns
 * the rows, and does nothing without a connection.
 */
#include "ClinicName.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel {

void loadClinicName(LoginContext& ctx)
{
    if (!ctx.connection)
        return;
    QSqlQuery q = ctx.connection->exec(QStringLiteral("SELECT HisName FROM MZ_Register WHERE HisName IS NOT NULL"));
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (!name.isEmpty()) {
            ctx.clinicName = name;
            return;
        }
    }
}

} // namespace zorvel
