#include "SqliteFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

namespace zorvel::schema {

SqliteFile::SqliteFile(const QString& path, bool readOnly)
{
    const QByteArray name = QFile::encodeName(path);
    sqlite3* db = nullptr;
    code_ = sqlite3_open_v2(name.constData(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    if (code_ != SQLITE_OK) {
        error_ = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code_));
        sqlite3_close(db);
        return;
    }
    // Writers elsewhere hold their locks for a moment; waited for as the
    // program's own connections wait.
    sqlite3_busy_timeout(db, 30000);
    db_ = db;
}

SqliteFile::~SqliteFile()
{
    close();
}

bool SqliteFile::notADatabase() const
{
    return code_ == SQLITE_NOTADB;
}

bool SqliteFile::column(const char* sql, QStringList& out)
{
    out.clear();
    if (!db_)
        return false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE)
        return true;
    code_ = rc;
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
}

bool SqliteFile::lockExclusively()
{
    sqlite3_file* file = nullptr;
    if (!db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods) {
        error_ = QStringLiteral("no database file");
        return false;
    }
    const sqlite3_io_methods* io = file->pMethods;
    // A connection that closes holds the exclusive lock for as long as it
    // writes its log back: the shared lock is asked for again for a while.
    // A shared lock held elsewhere is held by a connection that is open.
    int rc = SQLITE_BUSY;
    for (int tries = 0; tries < 50 && (rc = io->xLock(file, SQLITE_LOCK_SHARED)) == SQLITE_BUSY; ++tries)
        QThread::msleep(100);
    if (rc == SQLITE_OK) {
        rc = io->xLock(file, SQLITE_LOCK_EXCLUSIVE);
        if (rc == SQLITE_OK) {
            locked_ = true;
            return true;
        }
        io->xUnlock(file, SQLITE_LOCK_NONE);
    }
    code_ = rc;
    error_ = QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

void SqliteFile::release()
{
    sqlite3_file* file = nullptr;
    if (locked_ && sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file
        && file->pMethods)
        file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
    locked_ = false;
}

QStringList SqliteFile::localLockHolders(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    // "1: POSIX  ADVISORY  READ 4711 08:02:131078 1073741826 1073742335";
    // a waiting request has "->" after the number. Matched by the inode
    // alone: the device is not always given as stat() gives it (overlays).
    const QString inode = QString::number(info.st_ino);
    const qint64 self = QCoreApplication::applicationPid();
    QStringList out;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] == "->" || QByteArray(f[5]).split(':').value(2) != inode.toLatin1())
            continue;
        const qint64 pid = f[4].toLongLong();
        if (pid <= 0 || pid == self)
            continue;
        // The program's file name; its short name where that is not to be
        // read (another user's process).
        QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
        if (QFile comm(QStringLiteral("/proc/%1/comm").arg(pid)); program.isEmpty() && comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        const QString holder = QStringLiteral("%1 %2").arg(pid).arg(program).trimmed();
        if (!out.contains(holder))
            out << holder;
    }
    return out;
}

bool SqliteFile::close()
{
    if (!db_)
        return true;
    release();
    // Every statement is finalised where it was run; a failure here is the
    // file's (a last write back that failed).
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) {
        code_ = rc;
        error_ = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

} // namespace zorvel::schema
