#include "MenuRights.h"

#include "db/Connection.h"
#include "schema/MenuCommands.h"
#include "schema/ServerCopy.h"
#include "startup/LoginContext.h"

#include <QAction>
#include <QStringList>
#include <optional>

namespace zorvel {

namespace {

// The toolbar buttons that copy the state of a right-bound command.
struct ButtonCommand {
    const char* button;
    const char* command;
};
const ButtonCommand kButtons[] = {
    {"ADVGHDJ", "NGHDJ"}, {"ADVXYCF", "NMZXYCF"}, {"ADVZYCF", "NMZZYCF"}, {"ADVMZSF", "NMZSF"},
    {"ADVMZTF", "NMZTF"}, {"ADVYFFY", "NYFFY"},   {"ADVYFTY", "NYFTY"},   {"ADVYPRK", "NYPRK"},
    {"ADVYPTH", "NYPTH"}, {"ADVCFCX", "NCFCX"},   {"ADVTFCX", "NTFCX"},
};

// Offered only to the information department: pushing programs and the
// cleanup on the server back end alone, pushing report templates (and with
// it the designer) on both, as templates live in the database on both.
const QString kPushProgram = QStringLiteral("NTSCX");
const QString kPushReports = QStringLiteral("NDYBBSJ");
const QString kDataCleanup = QStringLiteral("NSJQL");
const QString kAdminOffice = QStringLiteral("信息科");
// Bound to rights like every command, and only ever to the information
// department: granted elsewhere they stay disabled. On a database without
// their rows (not yet upgraded) only the administrator has them.
const QString kDataBackup = QStringLiteral("NSJBF");
const QString kDataRestore = QStringLiteral("NSJHF");
const QString kServerMove = QString::fromLatin1(schema::kServerMoveCommand);
// The operation log, likewise.
const QString kOperationLog = QStringLiteral("NCZRZ");

void setEnabled(const QHash<QString, QAction*>& actions, const QString& name, bool on)
{
    if (QAction* a = actions.value(name))
        a->setEnabled(on);
}

void setVisible(const QHash<QString, QAction*>& actions, const QString& name, bool on)
{
    if (QAction* a = actions.value(name))
        a->setVisible(on);
}

QStringList readNames(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q = c.exec(sql, binds);
    QStringList names;
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

} // namespace

void MenuRights::apply(const LoginContext& ctx, const QHash<QString, QAction*>& commands,
                       const QHash<QString, QAction*>& buttons)
{
    QStringList named;   // commands that rights are given for
    QStringList granted; // this operator's rights
    std::optional<DbError> failure;
    try {
        if (!ctx.connection)
            throw DbError(QStringLiteral("没有数据库连接，菜单权限无法读取。"));
        Connection& c = *ctx.connection;
        named = readNames(c, QStringLiteral("SELECT CDMCEN FROM MZ_CDMC"));
        granted = readNames(c, QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYKS = ? AND CZYMC = ?"),
                            {ctx.medOffice, ctx.userName});
    } catch (const DbError& e) {
        // Without the list, withhold every command rights are normally given for.
        failure = e;
        for (const schema::MenuCommand& m : schema::rightsCommands())
            named << QString::fromUtf8(m.name);
    }

    for (const QString& name : named)
        setEnabled(commands, name, false);
    for (const ButtonCommand& b : kButtons)
        setEnabled(buttons, QString::fromUtf8(b.button), false);

    if (!failure) {
        for (const QString& name : granted)
            setEnabled(commands, name, true);
        const bool administrator = ctx.isAdministrator();
        if (administrator)
            for (const QString& name : named)
                setEnabled(commands, name, true);
        if (administrator || !granted.isEmpty()) {
            for (const ButtonCommand& b : kButtons) {
                const QAction* command = commands.value(QString::fromUtf8(b.command));
                if (administrator || (command && command->isEnabled()))
                    setEnabled(buttons, QString::fromUtf8(b.button), true);
            }
        }
    }

    const bool adminOffice = !failure && ctx.medOffice == kAdminOffice;
    const bool offered = adminOffice && ctx.dialect == SqlDialect::SqlServer;
    setVisible(commands, kPushProgram, offered);
    setVisible(commands, kPushReports, adminOffice);
    if (adminOffice)
        setEnabled(commands, kPushReports, true);
    setEnabled(commands, kDataCleanup, offered);
    for (const QString& name : {kDataBackup, kDataRestore, kServerMove, kOperationLog}) {
        const bool mine = ctx.isAdministrator() || (named.contains(name) && granted.contains(name));
        // A clinic moves from the embedded file only.
        const bool here = name != kServerMove || ctx.dialect != SqlDialect::SqlServer;
        setEnabled(commands, name, !failure && ctx.medOffice == kAdminOffice && mine && here);
    }

    if (failure)
        throw *failure;
}

} // namespace zorvel
