/*
 * Copies the clinic database into a backup file and puts a backup back in the database's place,
 * turning the failures it catches into messages. A backup passes through prepare(), run() and
 * logged() in that order, and backUp() chains the three. prepare() and logged() query through the
 * connection; run() takes only its settings and the rule_ left by prepare(), so it can sit on a
 * worker. restore() goes through check(), which closes the connection, then swaps the file and
 * configures the connection again.
 */
#include "DataBackup.h"

#include "audit/LogCheck.h"
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/ProgramHome.h"
#include "schema/Backup.h"
#include "schema/Setup.h"
#include "startup/BackgroundBackup.h"
#include "stock/KeptDrugRows.h"
#include "stock/Ledger.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace zorvel {

namespace {

// The same file under either name (a link, "..", a second path).
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo x(a), y(b);
    // canonicalFilePath() resolves links but is empty for a missing file, so two different missing
    // files would compare equal. When either one is missing, the cleaned absolute paths are
    // compared instead: "/a/b/../x.db" and "/a/x.db" are the same file.
    if (x.exists() && y.exists())
        return x.canonicalFilePath() == y.canonicalFilePath();
    return QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
}

} // namespace

DataBackup::DataBackup(Connection& c, QString homeFolder, audit::Actor who)
    : c_(c)
    , who_(std::move(who))
    , home_(homeFolder.isEmpty() ? home::folder() : std::move(homeFolder))
{
}

QString DataBackup::backupsFolder() const
{
    return QDir(home_).filePath(QStringLiteral("backups"));
}

QString DataBackup::proposedFile(const QDate& day) const
{
    if (!c_.isServer())
        return schema::dailyBackupFile(backupsFolder(), day);
    return QDir(backupsFolder())
        .filePath(QStringLiteral("%1-%2.dump").arg(c_.settings().database, day.toString(QStringLiteral("yyyy-MM-dd"))));
}

namespace {

DataBackup::Result failed(const QString& why)
{
    return {false, QStringLiteral("数据备份没有完成，当前数据库没有改动。\n%1").arg(why)};
}

// A backup or restore done, in the operation log (a restored file made
// before the log gets its log at the next login).
void logDone(Connection& c, const audit::Actor& who, const QString& action, const QString& file)
{
    if (!audit::hasLog(c))
        return;
    Transaction t(c);
    audit::log(c, who, {.action = action, .after = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())});
    t.commit();
}

} // namespace

DataBackup::Result DataBackup::prepare(const QString& target)
{
    // The checks below concern the embedded database file, so a server backup skips them; rule_
    // then keeps its default, which run() does not use on the server.
    if (c_.isServer())
        return {true, {}};
    if (sameFile(target, c_.settings().file))
        return {false, QStringLiteral("不能备份到正在使用的数据库文件本身，请另选一个文件。")};
    try {
        // Read here because run() must not query the connection from a worker. run() prunes by
        // this value, so prepare() has to come first on the embedded back end.
        rule_ = backupRule(c_);
    } catch (const DbError& e) {
        return failed(e.message());
    }
    if (const QString refusal = schema::spaceRefusal(c_.settings().file, target, rule_); !refusal.isEmpty())
        return failed(refusal);
    return {true, {}};
}

DataBackup::Result DataBackup::run(const QString& target, const schema::BackupPace& pace)
{
    try {
        if (c_.isServer()) {
            schema::backupServer(c_.settings(), target);
        } else {
            schema::steppedBackup(c_.settings().file, target, pace);
            // Only the program's own backups folder is pruned; a copy saved elsewhere leaves the
            // files beside it alone. An exception from the copy skips this step, so a failed or
            // cancelled backup removes no older one.
            if (sameFile(QFileInfo(target).absolutePath(), backupsFolder()))
                schema::pruneBackups(backupsFolder(), rule_);
        }
    } catch (const schema::BackupCancelled&) {
        return {false, QStringLiteral("数据备份已取消，没有留下备份文件，当前数据库没有改动。"), true};
    } catch (const schema::SetupError& e) {
        return failed(e.message());
    } catch (const DbError& e) {
        return failed(e.message());
    }

    return {true, QStringLiteral("数据备份完成：\n%1").arg(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()))};
}

DataBackup::Result DataBackup::backUp(const QString& target, const schema::BackupPace& pace)
{
    if (Result r = prepare(target); !r.ok)
        return r;
    return logged(target, run(target, pace));
}

DataBackup::Result DataBackup::logged(const QString& target, Result r)
{
    // A failed or cancelled backup passes through unchanged, with its own message and no log row.
    if (!r.ok)
        return r;
    try {
        logDone(c_, who_, audit::action::kBackup, target);
    } catch (const DbError& e) {
        // ok is false here although the backup file exists: the message tells the user that only
        // the log row is missing.
        return {false, QStringLiteral("数据备份已完成，但没能记入操作日志：\n%1").arg(e.message())};
    }
    return r;
}

bool DataBackup::restoreOffered() const
{
    return !c_.isServer();
}

QString DataBackup::serverRestoreMessage()
{
    return QStringLiteral("服务器上的数据库由服务器管理员用 pg_restore 恢复（命令见 README），本程序不做恢复。");
}

DataBackup::Result DataBackup::check(const QString& file) const
{
    if (sameFile(file, c_.settings().file))
        return {false, QStringLiteral("所选文件就是正在使用的数据库，请选择一个备份文件。")};
    try {
        schema::requireClinicBackup(file, c_.settings().file);
    } catch (const schema::SetupError& e) {
        return {false, QStringLiteral("所选文件不能用来恢复，当前数据库没有改动。\n%1").arg(e.message())};
    }
    // Asked before the confirmation; this program's own connection would
    // count as another one.
    c_.close();
    try {
        schema::requireUnused(c_.settings().file);
    } catch (const schema::SetupError& e) {
        return {false, QStringLiteral("数据恢复没有完成，当前数据库没有改动。\n%1").arg(e.message())};
    }
    return {true, {}};
}

QString DataBackup::confirmText(const QString& file) const
{
    return QStringLiteral("确定用备份 %1 替换当前数据库吗？\n当前数据库文件会另存在它旁边（before-restore-时间），"
                          "恢复后重新登录。")
        .arg(QDir::toNativeSeparators(file));
}

DataBackup::Result DataBackup::restore(const QString& backup)
{
    if (c_.isServer())
        return {false, serverRestoreMessage()};
    // Checked again even if the caller has just done so: while the confirmation was open, another
    // workstation may have opened the database.
    if (Result r = check(backup); !r.ok)
        return r;
    // The file is replaced under its name: no session of this program may
    // keep the old one open.
    c_.close();
    try {
        // Returns the path under which the replaced database was kept, which the success message
        // shows.
        const QString kept = schema::restoreEmbedded(backup, c_.settings().file);
        // The restored file may be older than the stock ledger.
        stock::forgetKnownLedgers();
        // Both forget calls follow the swap and precede any new query, because what was remembered
        // came from the old file.
        keptdrugrows::forgetAll();
        c_.configure(c_.settings());
        QString note;
        // The log has its own handler: in the outer one, a DbError would be reported as a restore
        // that changed nothing, though the file has already been replaced.
        try {
            logDone(c_, who_, audit::action::kRestore, backup);
        } catch (const DbError& e) {
            // The file is in place: the restore stands, its row could not be written.
            note = QStringLiteral("\n恢复没能记入操作日志：%1").arg(e.message());
        }
        return {true, QStringLiteral("数据恢复完成，请重新登录。\n原数据库已保留为：%1")
                              .arg(QDir::toNativeSeparators(kept))
                          + note};
    } catch (const schema::SetupError& e) {
        c_.configure(c_.settings());
        return {false, QStringLiteral("数据恢复没有完成，当前数据库没有改动。\n%1").arg(e.message())};
    } catch (const DbError& e) {
        c_.configure(c_.settings());
        return {false, QStringLiteral("数据恢复没有完成，当前数据库没有改动。\n%1").arg(e.message())};
    }
}

} // namespace zorvel
