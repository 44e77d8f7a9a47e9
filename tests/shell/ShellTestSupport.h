#pragma once
// Helpers shared by the main-window and rights tests.

#include "db/Connection.h"
#include "shell/TForm_ZCK.h"
#include "startup/LoginContext.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>

namespace zorvel::test {

// Toolbar buttons that copy the state of a right-bound command.
inline constexpr std::pair<const char*, const char*> kFollowingButtons[] = {
    {"ADVGHDJ", "NGHDJ"}, {"ADVXYCF", "NMZXYCF"}, {"ADVZYCF", "NMZZYCF"}, {"ADVMZSF", "NMZSF"},
    {"ADVMZTF", "NMZTF"}, {"ADVYFFY", "NYFFY"},   {"ADVYFTY", "NYFTY"},   {"ADVYPRK", "NYPRK"},
    {"ADVYPTH", "NYPTH"}, {"ADVCFCX", "NCFCX"},   {"ADVTFCX", "NTFCX"},
};

// Stores rights rows for an operator, as the rights window would.
inline void grant(Connection& c, const QString& office, const QString& user, const QStringList& commands)
{
    int xh = 0;
    for (const QString& command : commands)
        c.exec(QStringLiteral("INSERT INTO MZ_CDMCUSER (XH, CDMCEN, CDMCCN, CZYMC, CZYKS) VALUES (?, ?, ?, ?, ?)"),
               {++xh, command, command, user, office});
}

inline QStringList column(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q = c.exec(sql, binds);
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// The main window of an operator, shown (which applies the rights).
inline std::unique_ptr<TForm_ZCK> showMainWindow(LoginContext& ctx, Connection& c, const QString& office,
                                                 const QString& user)
{
    ctx = LoginContext::forOperator(c, office, user);
    auto w = std::make_unique<TForm_ZCK>(ctx);
    w->show();
    return w;
}

} // namespace zorvel::test
