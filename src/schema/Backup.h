#pragma once
// Backups of the embedded database: a consistent copy taken with SQLite's
// online backup while the program is in use, and putting a backup back.

#include <QString>

class QDate;

namespace zorvel {
struct ConnectionSettings;
}

namespace zorvel::schema {

// Refuses anything but a healthy clinic database at path: throws SetupError
// naming the file by role and path and saying what it is instead (missing,
// empty, damaged, another program's database, not a database).
void requireClinic(const QString& path, const QString& role);

// Copies the clinic database at database into target with SQLite's online
// backup: the last committed state, even while other connections hold a
// write transaction open. The copy is built in a hidden file beside target
// (readable by its owner only), checked, and only then takes target's name;
// an existing target is replaced. Throws SetupError when database is not a
// healthy clinic database or the copy cannot be made or written.
void backupEmbedded(const QString& database, const QString& target);

// Puts the backup at backup in place of the database file at database:
// backup must be a healthy clinic database; the current file (with its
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

// The day's backup, taken at the first login of a day: the database is
// copied as by backupEmbedded into "<folder>/KORAData-<yyyyMMdd>.db" unless
// that file exists; then of the files so named in folder the newest keep stay
// and older ones are removed (other files there are left alone). Returns the
// file written, or an empty text when the day had its backup. Throws
// SetupError (folder that cannot be made or written, damaged database).
QString dailyBackup(const QString& database, const QString& folder, const QDate& day, int keep = 30);

} // namespace zorvel::schema
