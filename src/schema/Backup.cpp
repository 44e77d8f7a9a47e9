#include "Backup.h"

#include "Setup.h"
#include "SqliteFile.h"
#include "db/Connection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace zorvel::schema {

namespace {

QString describe(const Inspection& i)
{
    switch (i.found) {
    case Existing::Nothing:
        return QStringLiteral("文件不存在 / no such file");
    case Existing::EmptyFile:
    case Existing::EmptyDatabase:
        return QStringLiteral("空的数据库 / an empty database");
    case Existing::OtherDatabase:
        return QStringLiteral("其他程序的数据库（%1）/ a database of another program").arg(i.detail);
    case Existing::Damaged:
        return QStringLiteral("损坏的数据库（%1）/ a damaged database").arg(i.detail);
    case Existing::NotADatabase:
        return QStringLiteral("不是数据库文件 / not a database file");
    case Existing::Clinic:
        break;
    }
    return {};
}

// A hidden file beside target, named after this run.
QString hiddenBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.new")
                                           .arg(info.fileName())
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(QUuid::createUuid().toString(QUuid::Id128)));
}

void removeWithJournals(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Copies every page of the open source into the new file at target,
// waiting while another connection holds a lock the copy needs.
void copyPages(SqliteFile& source, const QString& target)
{
    SqliteFile dest(target);
    QString error = dest.error();
    if (dest.isOpen()) {
        sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
        if (!b) {
            error = QString::fromUtf8(sqlite3_errmsg(dest.handle()));
        } else {
            // Up to a minute of locks held elsewhere; a step of 256 pages at
            // a time lets a writer go on between steps.
            int rc = SQLITE_OK;
            for (int waited = 0;;) {
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_DONE)
                    break;
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    if (++waited > 600)
                        break;
                    QThread::msleep(100);
                    continue;
                }
                if (rc != SQLITE_OK)
                    break;
            }
            const int finished = sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
            else if (finished != SQLITE_OK)
                error = QString::fromUtf8(sqlite3_errmsg(dest.handle()));
        }
        if (!dest.close() && error.isEmpty())
            error = dest.error();
    }
    if (!error.isEmpty())
        throw SetupError(QStringLiteral("无法复制数据库到 %1：%2 / cannot copy the database").arg(target, error));
}

// Copies the database at source into a new private file at target: the copy
// holds the last committed state. The source is opened by SQLite alone (a
// program, this one too, may have it open).
void onlineCopy(const QString& source, const QString& target)
{
    createPrivateFile(target, QFileInfo(target).absolutePath());
    try {
        SqliteFile from(QFileInfo(source).absoluteFilePath());
        if (!from.isOpen())
            throw SetupError(QStringLiteral("无法打开 %1：%2 / cannot open the database").arg(source, from.error()));
        copyPages(from, target);
    } catch (...) {
        removeWithJournals(target);
        throw;
    }
}

// Gives the finished file at from the name to; rename replaces atomically.
void moveInto(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        removeWithJournals(from);
        throw SetupError(QStringLiteral("无法写入 %1：%2 / cannot write the file").arg(to, why));
    }
}

// The backup's file, its folder made first.
QFileInfo targetInFolder(const QString& target)
{
    const QFileInfo out(QFileInfo(target).absoluteFilePath());
    if (!QDir().mkpath(out.absolutePath()))
        throw SetupError(QStringLiteral("无法创建目录 %1 / cannot create the folder").arg(out.absolutePath()));
    return out;
}

} // namespace

void requireClinic(const QString& path, const QString& role)
{
    const Inspection found = inspectEmbedded(path);
    if (found.found != Existing::Clinic)
        throw SetupError(QStringLiteral("%1 %2 不是完好的门诊数据库：%3\n%1 is not a healthy clinic database.")
                             .arg(role, path, describe(found)));
}

void backupEmbedded(const QString& database, const QString& target)
{
    requireClinic(database, QStringLiteral("数据库 / database"));
    const QFileInfo out = targetInFolder(target);
    if (out.exists() && !out.isFile())
        throw SetupError(QStringLiteral("%1 不是文件 / is not a file").arg(target));
    const QString temp = hiddenBeside(out.absoluteFilePath());
    onlineCopy(database, temp);
    try {
        requireClinic(temp, QStringLiteral("备份 / backup"));
    } catch (...) {
        removeWithJournals(temp);
        throw;
    }
    moveInto(temp, out.absoluteFilePath());
}

namespace {

// A value of a libpq connection text, quoted.
QString connValue(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

void backupServer(const ConnectionSettings& settings, const QString& target)
{
    const QString pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (pgDump.isEmpty())
        throw SetupError(QStringLiteral("没有找到 pg_dump：请安装 PostgreSQL 客户端（apt install postgresql-client），或由服务器管理员"
                                        "备份。\npg_dump not found: install postgresql-client, or ask the server's "
                                        "administrator for a backup."));
    const QFileInfo out = targetInFolder(target);
    QString conn = QStringLiteral("dbname=%1").arg(connValue(settings.database));
    if (!settings.host.isEmpty())
        conn += QStringLiteral(" host=%1 port=%2").arg(connValue(settings.host)).arg(settings.port);
    if (!settings.user.isEmpty())
        conn += QStringLiteral(" user=%1").arg(connValue(settings.user));
    const QString temp = hiddenBeside(out.absoluteFilePath());
    createPrivateFile(temp, out.absolutePath());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!settings.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), settings.password);
    p.setProcessEnvironment(env);
    p.start(pgDump, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file"), temp,
                     QStringLiteral("--dbname"), conn});
    const bool finished = p.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QFile::remove(temp);
        throw SetupError(QStringLiteral("pg_dump 没有完成备份 / pg_dump failed: %1")
                             .arg(said.isEmpty() ? p.errorString() : said));
    }
    moveInto(temp, out.absoluteFilePath());
}

QString dailyBackup(const QString& database, const QString& folder, const QDate& day, int keep)
{
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QString name = QStringLiteral("KORAData-%1.db").arg(day.toString(QStringLiteral("yyyyMMdd")));
    QString written;
    if (!QFileInfo::exists(dir.filePath(name))) {
        written = dir.filePath(name);
        backupEmbedded(database, written);
    }
    // Names sort by their day; only exact day names count.
    QStringList days = dir.entryList({QStringLiteral("KORAData-\?\?\?\?\?\?\?\?.db")}, QDir::Files, QDir::Name);
    days.removeIf([](const QString& n) {
        return !QDate::fromString(n.mid(9, 8), QStringLiteral("yyyyMMdd")).isValid();
    });
    for (qsizetype i = 0; i + keep < days.size(); ++i)
        QFile::remove(dir.filePath(days[i]));
    return written;
}

QString restoreEmbedded(const QString& backup, const QString& database)
{
    requireClinic(backup, QStringLiteral("备份 / backup"));
    const QString file = QFileInfo(database).absoluteFilePath();
    const QString temp = hiddenBeside(file);
    onlineCopy(backup, temp);
    QString kept;
    try {
        requireClinic(temp, QStringLiteral("备份 / backup"));
        // A program that has the file open would go on with the file kept
        // aside and never see the restored one. Asked last, just before the
        // file changes; from here nothing in this process has it open either,
        // so that keeping it aside may copy it.
        requireUnused(file);
        if (QFileInfo::exists(file))
            kept = keepAside(file, QStringLiteral("before-restore"));
    } catch (...) {
        removeWithJournals(temp);
        throw;
    }
    // The kept name holds the current file and its journals; the journals
    // must not be read with the restored file.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
    moveInto(temp, file);
    return kept;
}

} // namespace zorvel::schema
