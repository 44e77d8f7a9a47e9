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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

namespace zorvel::schema {

namespace {

QString describe(const Inspection& i)
{
    // A healthy clinic database gives an empty text; requireClinic asks only about the other
    // cases.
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
    // The same folder means the same file system, without which rename could not replace the
    // target in one step. Process id and UUID keep parallel runs apart.
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.new")
                                           .arg(info.fileName())
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(QUuid::createUuid().toString(QUuid::Id128)));
}

void removeWithJournals(const QString& file)
{
    // The empty suffix stands for the file itself. Files that do not exist are passed over, as the
    // results are ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void snapshotPages(SqliteFile& source, const QString& target, const BackupPace& pace, int lo, int hi);
void removeWithJournals(const QString& file);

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
        BackupPace pace;
        pace.pauseMs = 0;
        snapshotPages(from, target, pace, 0, 100);
    } catch (...) {
        removeWithJournals(target);
        throw;
    }
}

// Gives the finished file at from the name to; rename replaces atomically.
void moveInto(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // Fetched before the cleanup, whose file calls may overwrite errno.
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

bool report(const BackupPace& pace, int percent, const QString& phase)
{
    return !pace.progress || pace.progress(std::clamp(percent, 0, 100), phase);
}

// Copies the pages of the open source into the new file at target, from one
// read snapshot held for the whole copy: in WAL mode writers go on beside it,
// and the copy never starts again for their commits (it would, taking its
// snapshot afresh at every step). Between steps the copy pauses, and the
// share done goes from lo to hi percent.
void snapshotPages(SqliteFile& source, const QString& target, const BackupPace& pace, int lo, int hi)
{
    if (sqlite3_exec(source.handle(), "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw SetupError(QStringLiteral("无法读取数据库：%1 / cannot read the database")
                             .arg(QString::fromUtf8(sqlite3_errmsg(source.handle()))));
    SqliteFile dest(target);
    QString error = dest.error();
    bool cancelled = false;
    if (dest.isOpen()) {
        // A private build file, checked and compressed or renamed once whole:
        // no journal of its own, nothing forced to the disk page by page.
        sqlite3_exec(dest.handle(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
        if (!b) {
            error = QString::fromUtf8(sqlite3_errmsg(dest.handle()));
        } else {
            int rc = SQLITE_OK;
            for (;;) {
                rc = sqlite3_backup_step(b, std::max(1, pace.pagesPerStep));
                if (rc != SQLITE_OK)
                    break;
                const int total = std::max(1, sqlite3_backup_pagecount(b));
                const int done = total - sqlite3_backup_remaining(b);
                if (!report(pace, lo + int(qint64(hi - lo) * done / total), QStringLiteral("复制"))) {
                    cancelled = true;
                    break;
                }
                if (pace.pauseMs > 0)
                    QThread::msleep(pace.pauseMs);
            }
            const int finished = sqlite3_backup_finish(b);
            if (!cancelled && rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
            else if (!cancelled && finished != SQLITE_OK)
                error = QString::fromUtf8(sqlite3_errmsg(dest.handle()));
        }
        if (!dest.close() && error.isEmpty() && !cancelled)
            error = dest.error();
    }
    sqlite3_exec(source.handle(), "COMMIT", nullptr, nullptr, nullptr);
    if (cancelled)
        throw BackupCancelled();
    if (!error.isEmpty())
        throw SetupError(QStringLiteral("无法复制数据库到 %1：%2 / cannot copy the database").arg(target, error));
}

QString zlibError(gzFile gz)
{
    int code = Z_OK;
    const char* text = gz ? gzerror(gz, &code) : nullptr;
    if (code == Z_ERRNO || !text || !*text)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(text);
}

// Compresses the file from into the new private file to, in gzip's format
// (level 6: about a third of the time of the strongest for nearly its size),
// forced to the disk when complete.
void compressInto(const QString& from, const QString& to, const BackupPace& pace, int lo, int hi)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw SetupError(QStringLiteral("无法读取 %1：%2 / cannot read the copy").arg(from, in.errorString()));
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int kept = fd >= 0 ? ::dup(fd) : -1;
    gzFile gz = fd >= 0 ? gzdopen(fd, "wb6") : nullptr;
    if (!gz) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        if (kept >= 0)
            ::close(kept);
        throw SetupError(QStringLiteral("无法写入 %1：%2 / cannot write the file").arg(to, why));
    }
    gzbuffer(gz, 1 << 20);
    const qint64 total = std::max<qint64>(1, in.size());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QString error;
    bool cancelled = false;
    qint64 done = 0;
    cancelled = !report(pace, lo, QStringLiteral("压缩"));
    for (qint64 n; !cancelled && (n = in.read(chunk.data(), chunk.size())) > 0;) {
        if (gzwrite(gz, chunk.constData(), unsigned(n)) != int(n)) {
            error = zlibError(gz);
            break;
        }
        done += n;
        // Asked every 8 MB, a fraction of a second.
        if ((done & ((qint64(1) << 23) - 1)) < n
            && !report(pace, lo + int(qint64(hi - lo) * done / total), QStringLiteral("压缩")))
            cancelled = true;
    }
    if (error.isEmpty() && !cancelled && done != in.size())
        error = in.errorString();
    const int closed = gzclose(gz);
    if (error.isEmpty() && !cancelled && closed != Z_OK)
        error = closed == Z_ERRNO ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("zlib %1").arg(closed);
    if (error.isEmpty() && !cancelled && ::fsync(kept) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(kept);
    if (cancelled)
        throw BackupCancelled();
    if (!error.isEmpty())
        throw SetupError(QStringLiteral("无法写入 %1：%2 / cannot write the file").arg(to, error));
}

// Unpacks the gzip file from into a new private file to.
void decompressInto(const QString& from, const QString& to)
{
    gzFile gz = gzopen(QFile::encodeName(from).constData(), "rb");
    if (!gz)
        throw SetupError(QStringLiteral("无法读取 %1：%2 / cannot read the backup")
                             .arg(from, QString::fromLocal8Bit(std::strerror(errno))));
    gzbuffer(gz, 1 << 20);
    QString error;
    try {
        createPrivateFile(to, QFileInfo(to).absolutePath());
    } catch (...) {
        gzclose(gz);
        throw;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        error = out.errorString();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int n = 0; error.isEmpty() && (n = gzread(gz, chunk.data(), unsigned(chunk.size()))) != 0;) {
        if (n < 0)
            error = QStringLiteral("压缩的备份已损坏（%1）/ the compressed backup is damaged").arg(zlibError(gz));
        else if (out.write(chunk.constData(), n) != n)
            error = out.errorString();
    }
    // A file cut short reads to its end without complaint until this asks.
    int code = Z_OK;
    gzerror(gz, &code);
    if (error.isEmpty() && code != Z_OK)
        error = QStringLiteral("压缩的备份已损坏（%1）/ the compressed backup is damaged").arg(zlibError(gz));
    gzclose(gz);
    if (error.isEmpty() && !out.flush())
        error = out.errorString();
    out.close();
    if (!error.isEmpty()) {
        removeWithJournals(to);
        throw SetupError(QStringLiteral("%1：%2").arg(from, error));
    }
}

// The day of a day-named copy ("KORAData-yyyyMMdd.db" or "….db.gz"); an
// invalid date for any other name.
QDate backupDay(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^KORAData-(\\d{8})\\.db(\\.gz)?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    return m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
}

QString sizeText(qint64 bytes)
{
    return bytes >= (qint64(1) << 30) ? QStringLiteral("%1 GB").arg(double(bytes) / double(qint64(1) << 30), 0, 'f', 1)
                                      : QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 0);
}

} // namespace

BackupCancelled::BackupCancelled()
    : SetupError(QStringLiteral("数据备份已取消 / the backup was cancelled"))
{
}

bool isCompressed(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(2) == QByteArray("\x1f\x8b", 2);
}

void steppedBackup(const QString& database, const QString& target, const BackupPace& pace)
{
    const QFileInfo out = targetInFolder(target);
    if (out.exists() && !out.isFile())
        throw SetupError(QStringLiteral("%1 不是文件 / is not a file").arg(target));
    const bool compressed = out.fileName().endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
    const QString copy = hiddenBeside(out.absoluteFilePath());
    QString packed;
    createPrivateFile(copy, out.absolutePath());
    try {
        {
            SqliteFile from(QFileInfo(database).absoluteFilePath(), pace.readOnly);
            if (!from.isOpen())
                throw SetupError(
                    QStringLiteral("无法打开 %1：%2 / cannot open the database").arg(database, from.error()));
            snapshotPages(from, copy, pace, 0, compressed ? 45 : 80);
        }
        // The copy is checked, not the database: the same pages, and the
        // database stays free of a second long read.
        report(pace, compressed ? 45 : 80, QStringLiteral("检查"));
        requireClinic(copy, QStringLiteral("数据库 / database"),
                      [&] { return report(pace, compressed ? 45 : 80, QStringLiteral("检查")); }, database);
        if (compressed) {
            packed = hiddenBeside(out.absoluteFilePath());
            createPrivateFile(packed, out.absolutePath());
            compressInto(copy, packed, pace, 55, 100);
            removeWithJournals(copy);
            moveInto(packed, out.absoluteFilePath());
        } else {
            moveInto(copy, out.absoluteFilePath());
        }
    } catch (...) {
        removeWithJournals(copy);
        if (!packed.isEmpty())
            QFile::remove(packed);
        throw;
    }
    report(pace, 100, QStringLiteral("完成"));
}

void requireClinicBackup(const QString& backup, const QString& database)
{
    if (!isCompressed(backup)) {
        requireClinic(backup, QStringLiteral("文件 / file"));
        return;
    }
    const QString temp = hiddenBeside(QFileInfo(database).absoluteFilePath());
    decompressInto(backup, temp);
    try {
        requireClinic(temp, QStringLiteral("文件 / file"), {}, backup);
    } catch (...) {
        removeWithJournals(temp);
        throw;
    }
    removeWithJournals(temp);
}

QSet<QDate> keptDays(const QList<QDate>& days, const BackupRule& rule)
{
    QList<QDate> newest = days;
    std::sort(newest.begin(), newest.end(), std::greater<>());
    newest.erase(std::unique(newest.begin(), newest.end()), newest.end());
    QSet<QDate> kept;
    for (qsizetype i = 0; i < newest.size() && i < rule.daily; ++i)
        kept.insert(newest[i]);
    // The first copy of each of the newest periods: walking from the newest,
    // a period's first copy is the last one seen in it.
    const auto firstOfPeriods = [&](int count, auto period) {
        QList<QDate> firsts;
        qint64 current = -1;
        for (const QDate& d : std::as_const(newest)) {
            const qint64 p = period(d);
            if (p != current) {
                if (firsts.size() == count)
                    break;
                firsts << d;
                current = p;
            } else {
                firsts.back() = d;
            }
        }
        for (const QDate& d : std::as_const(firsts))
            kept.insert(d);
    };
    if (rule.weekly > 0)
        firstOfPeriods(rule.weekly, [](const QDate& d) { return d.toJulianDay() - (d.dayOfWeek() - 1); });
    if (rule.monthly > 0)
        firstOfPeriods(rule.monthly, [](const QDate& d) { return qint64(d.year()) * 12 + d.month(); });
    return kept;
}

QString dailyBackupFile(const QString& folder, const QDate& day)
{
    return QDir(QFileInfo(folder).absoluteFilePath())
        .filePath(QStringLiteral("KORAData-%1.db.gz").arg(day.toString(QStringLiteral("yyyyMMdd"))));
}

bool dailyBackupDue(const QString& folder, const QDate& day)
{
    const QString file = dailyBackupFile(folder, day);
    return !QFileInfo::exists(file) && !QFileInfo::exists(file.chopped(3));
}

QMap<QDate, QStringList> dailyBackups(const QString& folder)
{
    QMap<QDate, QStringList> out;
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    for (const QString& name : dir.entryList({QStringLiteral("KORAData-*.db*")}, QDir::Files))
        if (const QDate day = backupDay(name); day.isValid())
            out[day] << name;
    return out;
}

QStringList pruneBackups(const QString& folder, const BackupRule& rule)
{
    const QMap<QDate, QStringList> copies = dailyBackups(folder);
    const QSet<QDate> kept = keptDays(copies.keys(), rule);
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    QStringList removed;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        if (!kept.contains(it.key()))
            for (const QString& name : it.value())
                if (QFile::remove(dir.filePath(name)))
                    removed << name;
    return removed;
}

qint64 backupSpaceNeeded(const QString& database, const QString& folder, bool compressed)
{
    const qint64 size = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
    if (!compressed)
        return size;
    // The newest compressed copy, a quarter more for a day's growth; the
    // whole size where there is none yet.
    const QMap<QDate, QStringList> copies = dailyBackups(folder);
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QList<QDate> days = copies.keys();
    for (auto day = days.crbegin(); day != days.crend(); ++day)
        for (const QString& name : copies.value(*day))
            if (name.endsWith(QLatin1String(".gz")))
                return size + std::min(size, QFileInfo(dir.filePath(name)).size() * 5 / 4);
    return 2 * size;
}

QString spaceRefusal(const QString& database, const QString& target, const BackupRule& rule)
{
    // The disk of the nearest folder that exists (the target's may not yet).
    QFileInfo at(QFileInfo(target).absolutePath());
    while (!at.exists() && !at.isRoot() && at.absoluteFilePath() != at.absolutePath())
        at = QFileInfo(at.absolutePath());
    // Asked of the folder itself: a mount table that does not show it (a
    // chroot, a container) still leaves its file system's own answer.
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(at.absoluteFilePath()).constData(), &disk) != 0)
        return {};
    const bool compressed = target.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
    const qint64 needed = backupSpaceNeeded(database, QFileInfo(target).absolutePath(), compressed);
    const qint64 free = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
    if (free >= needed + rule.marginBytes)
        return {};
    return QStringLiteral("磁盘空间不足，没有进行数据备份：%1 所在的磁盘只有 %2 可用，备份需要 %3，另须留出 %4。\n"
                          "请清理这个磁盘，或把旧的备份移到别处。\n"
                          "Too little free space for the backup: %2 free, %3 needed and %4 to be left free.")
        .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()), sizeText(free), sizeText(needed),
             sizeText(rule.marginBytes));
}

void requireClinic(const QString& path, const QString& role, const std::function<bool()>& keepGoing,
                   const QString& shownAs)
{
    const Inspection found = inspectEmbedded(path, keepGoing);
    if (keepGoing && !keepGoing())
        throw BackupCancelled();
    if (found.found != Existing::Clinic)
        throw SetupError(QStringLiteral("%1 %2 不是完好的门诊数据库：%3\n%1 is not a healthy clinic database.")
                             .arg(role, shownAs.isEmpty() ? path : shownAs, describe(found)));
}

void backupEmbedded(const QString& database, const QString& target, const BackupPace& pace)
{
    requireClinic(database, QStringLiteral("数据库 / database"));
    steppedBackup(database, target, pace);
}

void backupServer(const ConnectionSettings& settings, const QString& target)
{
    const QString pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (pgDump.isEmpty())
        throw SetupError(QStringLiteral("没有找到 pg_dump：请安装 PostgreSQL 客户端（apt install postgresql-client），或由服务器管理员"
                                        "备份。\npg_dump not found: install postgresql-client, or ask the server's "
                                        "administrator for a backup."));
    const QFileInfo out = targetInFolder(target);
    // Hosts, ports and encryption as the program's own sessions have them.
    const QString conn = settings.connInfo(false);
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

QString dailyBackup(const QString& database, const QString& folder, const QDate& day, const BackupRule& rule,
                    const BackupPace& pace)
{
    if (!dailyBackupDue(folder, day))
        return {};
    const QString file = dailyBackupFile(folder, day);
    if (const QString refusal = spaceRefusal(database, file, rule); !refusal.isEmpty())
        throw SetupError(refusal);
    steppedBackup(database, file, pace);
    pruneBackups(folder, rule);
    return file;
}

QString restoreEmbedded(const QString& backup, const QString& database)
{
    const QString file = QFileInfo(database).absoluteFilePath();
    const QString temp = hiddenBeside(file);
    // A compressed copy is unpacked beside the database, then goes the same way.
    if (isCompressed(backup)) {
        decompressInto(backup, temp);
    } else {
        requireClinic(backup, QStringLiteral("备份 / backup"));
        onlineCopy(backup, temp);
    }
    QString kept;
    try {
        requireClinic(temp, QStringLiteral("备份 / backup"), {}, backup);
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
