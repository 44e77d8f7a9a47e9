#pragma once
// Backups of the embedded database: a consistent copy taken with SQLite's
// online backup while the program is in use, and putting a backup back.

#include "Setup.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <QMap>

namespace zorvel {
struct ConnectionSettings;
}

namespace zorvel::schema {

// How many copies of the day's backup are kept and how much free space a
// backup leaves on its disk (the rows of MZ_System, read by SystemSettings).
struct BackupRule {
    int daily = 7;    // the newest days
    int weekly = 4;   // the first copy of each of the newest weeks (Monday to Sunday)
    int monthly = 12; // the first copy of each of the newest months
    qint64 marginBytes = qint64(2048) << 20;
};

// Of the days that have a copy, those the rule keeps.
QSet<QDate> keptDays(const QList<QDate>& days, const BackupRule& rule);

// How a long copy goes: pagesPerStep pages copied at a time with a pause of
// pauseMs between steps (other connections read and write in between);
// progress is called from the copying thread with the share done (0-100) and
// what is being done, and returning false from it stops the copy, which then
// throws BackupCancelled and leaves nothing behind.
struct BackupPace {
    int pagesPerStep = 1024;
    int pauseMs = 2;
    // The database opened for reading only (a file that must not be written).
    bool readOnly = false;
    std::function<bool(int percent, const QString& phase)> progress;
};

// A copy stopped on request (BackupPace::progress said so).
class BackupCancelled : public SetupError {
public:
    BackupCancelled();
};

// Refuses anything but a healthy clinic database at path: throws SetupError
// naming the file by role and path and saying what it is instead (missing,
// empty, damaged, another program's database, not a database).
// keepGoing: as for inspectEmbedded (false throws BackupCancelled); shownAs:
// the name the message gives the file (a copy unpacked from it, say).
void requireClinic(const QString& path, const QString& role, const std::function<bool()>& keepGoing = {},
                   const QString& shownAs = {});

// The same of a backup, compressed or not: a compressed one is unpacked into
// a hidden file beside database for the look, which is removed again.
void requireClinicBackup(const QString& backup, const QString& database);

// Copies the clinic database at database into target with SQLite's online
// backup: the last committed state, even while other connections hold a
// write transaction open. The copy is built in a hidden file beside target
// (readable by its owner only), checked, and only then takes target's name;
// an existing target is replaced. As steppedBackup, after the database
// itself is checked. Throws SetupError when database is not a healthy
// clinic database or the copy cannot be made or written.
void backupEmbedded(const QString& database, const QString& target, const BackupPace& pace = {});

// Puts the backup at backup in place of the database file at database:
// backup must be a healthy clinic database, or a gzip-compressed copy of one
// (unpacked beside database first); the current file (with its
// journals) is kept as "<database>.before-restore-<yyyyMMdd-hhmmss>", whose
// name is returned. Nothing of the current file changes when anything fails.
// Refused while any connection has the database open (requireUnused).
// Throws SetupError.
QString restoreEmbedded(const QString& backup, const QString& database);

// Backs the server database up with pg_dump in its custom format (restored
// with pg_restore) into target, written beside it and renamed when complete.
// The password goes to pg_dump in its environment, never on its command
// line. Throws SetupError when pg_dump is not installed (saying which
// package brings it) or fails (with its own words).
void backupServer(const ConnectionSettings& settings, const QString& target);

// Whether file holds a gzip-compressed copy (by its first bytes).
bool isCompressed(const QString& file);

// Copies the clinic database at database into target in steps (BackupPace)
// from one read snapshot: the copy holds what was
// committed when it began, and writers elsewhere go on meanwhile, never
// making it start again. A target whose name ends in ".gz" gets the copy
// compressed in gzip's format (gunzip gives the database back). The copy is
// checked (SQLite's quick check) before it takes target's name. Throws
// SetupError, or BackupCancelled.
void steppedBackup(const QString& database, const QString& target, const BackupPace& pace = {});

// The bytes a backup of database into folder needs, its margin left aside:
// the uncompressed copy built first and, when compressed, the compressed one
// (estimated from the newest compressed copy there, or the database's size).
qint64 backupSpaceNeeded(const QString& database, const QString& folder, bool compressed);
// Empty when the disk of target has room for a backup of database into it
// (compressed when its name ends in ".gz") with rule's margin left free;
// otherwise the text saying how much is free and needed.
QString spaceRefusal(const QString& database, const QString& target, const BackupRule& rule);

// The day's backup "<folder>/KORAData-<yyyyMMdd>.db.gz", due when neither it
// nor the older uncompressed name exists for day.
QString dailyBackupFile(const QString& folder, const QDate& day);
bool dailyBackupDue(const QString& folder, const QDate& day);
// The copies of folder named by day (KORAData-yyyyMMdd.db or .db.gz; other
// files never count), by their day.
QMap<QDate, QStringList> dailyBackups(const QString& folder);
// Removes the day-named copies of folder the rule does not keep; returns the
// names removed. Other files are left alone.
QStringList pruneBackups(const QString& folder, const BackupRule& rule);

// The day's backup, taken at the first login of a day: when it is due and
// the disk has room (spaceRefusal), database is copied as by steppedBackup
// into dailyBackupFile, then the copies are pruned by rule. Returns the file
// written, or an empty text when the day had its backup. Throws SetupError
// (too little space, folder that cannot be made or written, damaged
// database) or BackupCancelled.
QString dailyBackup(const QString& database, const QString& folder, const QDate& day, const BackupRule& rule = {},
                    const BackupPace& pace = {});

} // namespace zorvel::schema
