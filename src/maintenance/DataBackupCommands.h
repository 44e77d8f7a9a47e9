#pragma once
// The main window's commands 数据备份 (NSJBF) and 数据恢复 (NSJHF): a file
// chosen in a file window, the work done by DataBackup, the outcome said.

#include "schema/Backup.h"

#include <QString>

class QWidget;

namespace zorvel {

struct LoginContext;

// Asks for the file to write (in backups/ of the program home, named by the
// day and compressed), asks before replacing an existing one, checks the
// disk's room, backs up on a worker behind a progress window with 取消 (pace:
// its steps and pauses) and says how it went.
void runDataBackup(QWidget* parent, LoginContext& ctx, const QString& homeFolder = {},
                   const schema::BackupPace& pace = {});

// On the server says that restoring stays with the server's administrator.
// Otherwise asks for a backup, checks it, asks for confirmation (Cancel
// preset) and restores it; after a restore the main window (parent's window)
// is closed with ctx.restartLogin set, so that the login window opens again.
void runDataRestore(QWidget* parent, LoginContext& ctx, const QString& homeFolder = {});

} // namespace zorvel
