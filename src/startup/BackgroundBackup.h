#pragma once
// Backups that run beside the work: a worker thread with a SQLite connection
// of its own copies the embedded file in steps while the windows go on, and
// says how far it is and how it ended. The day's backup is planned at login
// and started once the main window is on the screen, its progress a quiet
// note in the main window's status bar.

#include "schema/Backup.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QThread;
class QWidget;

namespace zorvel {

class Connection;

class BackgroundBackup : public QObject {
    Q_OBJECT
public:
    // The work, run on the worker: copies with the pace given (whose
    // progress it must pass on); throws SetupError (BackupCancelled when
    // stopped) or DbError.
    using Job = std::function<void(const schema::BackupPace&)>;

    explicit BackgroundBackup(QObject* parent = nullptr);
    // Stops a job still running and waits for it: it leaves no file behind.
    ~BackgroundBackup() override;

    // Runs job on a new worker, pace's steps and pauses kept (its progress
    // is this object's). One job at a time.
    void start(Job job, schema::BackupPace pace = {});
    // Asks the running job to stop; finished() follows with cancelled set.
    void cancel();
    // Asks the running job to stop and waits until it has (its file
    // removed, the database let go).
    void stop();
    bool isRunning() const { return running_; }

signals:
    // Whenever the share done changes (0-100), with what is being done.
    void progressed(int percent, const QString& phase);
    // Once per job: error empty when it ended well.
    void finished(bool cancelled, const QString& error);

private:
    void ended(bool cancelled, const QString& error);

    QThread* worker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_;
    bool running_ = false;
};

// The day's backup of the embedded database, as planned at login.
struct DailyBackupJob {
    QString database;
    QString folder;
    QDate day;
    schema::BackupRule rule;
    schema::BackupPace pace; // its steps and pauses
};

// The backup rule of the clinic's settings (MZ_System). Throws DbError.
schema::BackupRule backupRule(Connection& c);

// At login: the day's backup of c's embedded file into "<home>/backups" when
// it is due (no copy of the day yet) and its disk has room; on the server or
// when the day has its copy, nothing. Too little room is said at once (a
// notice on parent) and nothing is written. Throws DbError.
std::shared_ptr<DailyBackupJob> planDailyBackup(Connection& c, const QString& home, QWidget* parent);

// Runs the planned day's backup in the background once the event loop turns,
// its progress in note (a status bar panel): "数据备份 35%", then the size of
// the copy. A backup that fails says so in a notice on window, and the note
// keeps saying it. Made a child of window: closing the window stops a backup
// still running, which leaves nothing behind (the next login takes it).
class DailyBackupNote : public QObject {
    Q_OBJECT
public:
    DailyBackupNote(std::shared_ptr<DailyBackupJob> job, QLabel* note, QWidget* window);
    BackgroundBackup* runner() const { return runner_; }
    // Stops the backup of window's note, if one is running, before the
    // database file is replaced (the next login backs up again).
    static void stopIn(QWidget* window);

private:
    std::shared_ptr<DailyBackupJob> job_;
    QPointer<QLabel> note_;
    QWidget* window_;
    BackgroundBackup* runner_;
};

} // namespace zorvel
