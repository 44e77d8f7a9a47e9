/*
 * Looks for the manual relative to the program's folder and hands the page found to the desktop,
 * or tells the user when either step fails.
 */
#include "Manual.h"

#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace zorvel::manual {

QString find(const QString& programDir)
{
    const QDir dir(programDir);
    // For a program in /opt/z/bin the second place becomes /opt/z/share/zorvel/manual/index.html;
    // the build's place wins when both exist.
    for (const char* place : {"../manual/index.html", "../share/zorvel/manual/index.html"}) {
        const QFileInfo page(dir.filePath(QString::fromLatin1(place)));
        if (page.isFile())
            return page.canonicalFilePath();
    }
    return {};
}

void open(QWidget* parent)
{
    const QString page = find(QCoreApplication::applicationDirPath());
    // An empty path is find()'s only sign of failure.
    if (page.isEmpty()) {
        Messages::instance().notice(parent, QStringLiteral("找不到使用手册，请重新安装本程序。"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        Messages::instance().notice(parent, QStringLiteral("无法打开使用手册，请用浏览器打开：") + page);
}

} // namespace zorvel::manual
