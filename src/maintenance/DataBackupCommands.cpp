/*
 * Leads the user through a backup or a restore, from the choice of a file to the closing message,
 * while DataBackup does the work and words the result. For a backup, prepare() runs on the calling
 * thread, run() on a worker behind a progress window, and logged() on the calling thread again. A
 * restore is checked, confirmed and carried out, and on success the login restart is flagged and
 * the main window closed. Choosing no file or declining a question ends either command without a
 * message.
 */
#include "DataBackupCommands.h"

#include "DataBackup.h"
#include "db/Connection.h"
#include "startup/BackgroundBackup.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>

namespace zorvel {

namespace {

// A file window of Qt's own (the same on every desktop, and answerable in
// tests); empty when cancelled.
QString chooseFile(QWidget* parent, const QString& title, const QString& proposed, const QString& filter, bool save)
{
    // The proposed folder may not exist before the first backup; it is made so that the file
    // window can open in it.
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    // Saving starts with the proposed name filled in, restoring only with its folder, since a
    // backup of that name need not exist.
    QFileDialog dialog(parent, title, save ? proposed : QFileInfo(proposed).absolutePath(), filter);
    dialog.setObjectName(save ? QStringLiteral("BackupFile") : QStringLiteral("RestoreFile"));
    dialog.setAccessibleName(title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Replacing is asked through the message service.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The copy on a worker, the window kept alive meanwhile by a progress
// window whose 取消 stops it (leaving no file).
DataBackup::Result runWithProgress(QWidget* parent, DataBackup& backup, const QString& target,
                                   const schema::BackupPace& pace)
{
    QProgressDialog progress(QStringLiteral("正在备份到 %1 …").arg(QDir::toNativeSeparators(target)),
                             QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("BackupProgress"));
    progress.setAccessibleName(QStringLiteral("数据备份进度"));
    progress.setWindowTitle(QStringLiteral("数据备份"));
    progress.setWindowModality(Qt::WindowModal);
    // The window is due at once instead of after Qt's usual delay, so 取消 can be reached from the
    // start.
    progress.setMinimumDuration(0);
    // By default the dialog resets and hides itself on reaching its maximum. With both switches
    // off, a report of 100 percent does not end it while the worker is still finishing.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), &progress);
    cancel->setToolTip(QStringLiteral("取消 (Esc)：停止备份，不留下备份文件"));
    cancel->setAccessibleName(QStringLiteral("取消备份"));
    progress.setCancelButton(cancel);
    progress.setValue(0);
    BackgroundBackup runner;
    DataBackup::Result result;
    QEventLoop loop;
    QObject::connect(&runner, &BackgroundBackup::progressed, &progress, [&](int percent, const QString& phase) {
        progress.setValue(percent);
        progress.setLabelText(QStringLiteral("正在备份到 %1 …（%2）").arg(QDir::toNativeSeparators(target), phase));
    });
    // Cancelling only asks the worker to stop. The loop is left on finished, not here, so the
    // result returned is the one that run() reported.
    QObject::connect(&progress, &QProgressDialog::canceled, &runner, [&] {
        progress.setLabelText(QStringLiteral("正在取消 …"));
        runner.cancel();
    });
    // Connected before start(), so that even a very short copy cannot finish unheard.
    QObject::connect(&runner, &BackgroundBackup::finished, &loop, &QEventLoop::quit);
    // The worker uses backup, target and result by reference. They outlive it because this
    // function waits in the loop until finished, and result is read only after that.
    runner.start([&](const schema::BackupPace& p) { result = backup.run(target, p); }, pace);
    loop.exec();
    // Cancelled at the very end (the copy already in place) counts as done.
    return result;
}

} // namespace

void runDataBackup(QWidget* parent, LoginContext& ctx, const QString& homeFolder, const schema::BackupPace& pace)
{
    DataBackup backup(*ctx.connection, homeFolder, ctx);
    const QString filter = ctx.connection->isServer()
        ? QStringLiteral("pg_dump 备份 (*.dump);;所有文件 (*)")
        : QStringLiteral("压缩的数据库备份 (*.db.gz);;数据库备份 (*.db);;所有文件 (*)");
    const QString target =
        chooseFile(parent, QStringLiteral("数据备份"), backup.proposedFile(QDate::currentDate()), filter, true);
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)
        && !Messages::instance().confirm(parent,
                                         QStringLiteral("文件 %1 已经存在，要用这次的备份替换它吗？")
                                             .arg(QDir::toNativeSeparators(target)),
                                         Messages::Default::Cancel))
        return;
    // A refusal here, such as a full disk, skips the progress window and goes straight to the
    // notice below, which serves every outcome.
    DataBackup::Result r = backup.prepare(target);
    if (r.ok)
        r = backup.logged(target, runWithProgress(parent, backup, target, pace));
    Messages::instance().notice(parent, r.message);
}

void runDataRestore(QWidget* parent, LoginContext& ctx, const QString& homeFolder)
{
    DataBackup backup(*ctx.connection, homeFolder, ctx);
    // Asked before the file window opens, so that nobody picks a file that cannot be used.
    if (!backup.restoreOffered()) {
        Messages::instance().notice(parent, DataBackup::serverRestoreMessage());
        return;
    }
    const QString file = chooseFile(parent, QStringLiteral("数据恢复"), backup.proposedFile(QDate::currentDate()),
                                    QStringLiteral("数据库备份 (*.db.gz *.db);;所有文件 (*)"), false);
    if (file.isEmpty())
        return;
    // The day's backup, still running, has the file open: it stops first.
    if (parent)
        DailyBackupNote::stopIn(parent->window());
    // check() also requires that nobody else has the database open, so it must come after the
    // daily backup has been stopped. An unsuitable file is reported before any confirmation is
    // asked.
    if (const DataBackup::Result r = backup.check(file); !r.ok) {
        Messages::instance().notice(parent, r.message);
        return;
    }
    if (!Messages::instance().confirm(parent, backup.confirmText(file), Messages::Default::Cancel))
        return;
    const DataBackup::Result r = backup.restore(file);
    Messages::instance().notice(parent, r.message);
    if (!r.ok)
        return;
    // Set before close(), so that the flag is already in place when the closing is handled. A
    // failed restore returns above and leaves the session open.
    ctx.restartLogin = true;
    if (parent)
        parent->window()->close();
}

} // namespace zorvel
