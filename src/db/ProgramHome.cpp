#include "ProgramHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zorvel::home {

bool isBuildTree(const QString& programDir)
{
    const QDir dir(programDir);
    return QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt")))
        || QFileInfo::exists(dir.filePath(QStringLiteral("../CMakeCache.txt")));
}

QString folder()
{
    const QString env = qEnvironmentVariable("ZORVEL_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    const QString programDir = QCoreApplication::applicationDirPath();
    if (isBuildTree(programDir))
        return programDir;
    // Named here rather than by the application name, so that the program and
    // its set-up tool share one folder.
    const QString data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QStringLiteral("ZORVEL"));
    if (!QFileInfo::exists(data) && QDir().mkpath(data)) // patients' records: the user's alone
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return data;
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
