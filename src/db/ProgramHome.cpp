#include "ProgramHome.h"

#include <QCoreApplication>
#include <QDir>

namespace zorvel::home {

QString folder()
{
    const QString env = qEnvironmentVariable("ZORVEL_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString iniPath()
{
    return QDir(folder()).filePath(QStringLiteral("ZORVEL.ini"));
}

QString embeddedDbPath()
{
    return QDir(folder()).filePath(QStringLiteral("KORAData.db"));
}

} // namespace zorvel::home
