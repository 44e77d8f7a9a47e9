#pragma once
// 数据备份 and 数据恢复 of 系统维护: a backup of the clinic database into a
// chosen file while the program is in use, and a backup of the embedded file
// put back in its place. Every outcome is a message for the user; nothing
// here throws.

#include "audit/OperationLog.h"
#include "schema/Backup.h"

#include <QString>

class QDate;

namespace zorvel {

class Connection;

class DataBackup {
public:
    // homeFolder: the program home, whose backups/ folder files are proposed in.
    // who: the operator, for the operation log's rows of a backup or restore.
    explicit DataBackup(Connection& c, QString homeFolder = {}, audit::Actor who = {});

    struct Result {
        bool ok = false;
        QString message; // what to tell the user, success or failure
        bool cancelled = false;
    };

    // "<home>/backups/KORAData-yyyyMMdd.db.gz" on the embedded back end (the
    // day's name, counted by the rule that keeps the day's backups),
    // "<home>/backups/<database>-yyyy-MM-dd.dump" on the server.
    QString proposedFile(const QDate& day) const;

    // Backs the database up into target (replacing it): SQLite's online
    // backup of the embedded file in steps, which is consistent while others
    // write, compressed when target ends in ".gz"; on the server pg_dump in
    // its custom format, or a message saying how when the client tools are
    // missing. prepare() then run().
    Result backUp(const QString& target, const schema::BackupPace& pace = {});
    // What is asked before the copy, on the caller's thread: the database
    // file itself is refused, and so is a disk without room for the copy and
    // the margin of the clinic's backup rule (nothing is written then).
    Result prepare(const QString& target);
    // The copy itself, which uses no connection and may run on a worker;
    // after a copy into the backups folder the day's copies there are pruned
    // by the rule. Cancelled (pace's progress said so): nothing is left and
    // the result says so.
    Result run(const QString& target, const schema::BackupPace& pace = {});
    // After run() on the window's thread: a backup done goes into the
    // operation log (the result says so when it cannot).
    Result logged(const QString& target, Result r);

    // Restoring is for the embedded back end; on the server it stays with the
    // server's administrator (serverRestoreMessage()).
    bool restoreOffered() const;
    static QString serverRestoreMessage();
    // Whether file is a healthy clinic database (or a compressed copy of
    // one) that can be restored, and
    // whether nobody else has the database open now (another workstation's
    // program, say): for that look the connection is closed; it opens again
    // on next use.
    Result check(const QString& file) const;
    // The confirmation asked before restoring file.
    QString confirmText(const QString& file) const;
    // Closes the connection, keeps the current file aside and puts the backup
    // in its place. On failure the current file is as it was and the
    // connection opens it again on next use.
    Result restore(const QString& backup);

private:
    QString backupsFolder() const;

    Connection& c_;
    audit::Actor who_;
    QString home_;
    schema::BackupRule rule_; // read by prepare()
};

} // namespace zorvel
