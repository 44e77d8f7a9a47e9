/*
 * Runs a backup job on a low-priority thread and brings its progress and result back to the owning
 * object's thread as signals. start() gives the job a pace whose progress callback reports new
 * percentages and answers false once the stop flag is set. The worker's end is queued to ended(),
 * which clears running_ and emits finished(). planDailyBackup() decides whether a copy is to be
 * made; DailyBackupNote starts the planned job and writes what comes back into a label. The flag
 * behind stop_ is shared by both threads; running_ and worker_ are not touched by the worker.
 */
#include "BackgroundBackup.h"

#include "db/Connection.h"
#include "db/SystemSettings.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace zorvel {

BackgroundBackup::BackgroundBackup(QObject* parent)
    : QObject(parent)
{
}

BackgroundBackup::~BackgroundBackup()
{
    // start() sets stop_ before worker_, so a non-null worker_ means the flag exists. The wait is
    // what allows the worker to capture this; calls it queued before ending are dropped by Qt
    // together with the object.
    if (worker_) {
        *stop_ = true;
        worker_->wait();
        delete worker_;
    }
}

void BackgroundBackup::start(Job job, schema::BackupPace pace)
{
    if (running_)
        return;
    // ended() is queued from inside the worker, so running_ can be false while that thread is
    // still on its way out. Deleting a QThread that still runs would abort the program.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    running_ = true;
    // Each job gets a fresh flag, so cancelling the last one cannot stop this one.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // The worker reaches this object only through queued calls, and only
    // while it lives: the destructor waits for the worker.
    auto stop = stop_;
    auto last = std::make_shared<int>(-1);
    auto earlier = pace.progress;
    pace.progress = [this, stop, last, earlier](int percent, const QString& phase) {
        // Steps that leave the percentage alone send nothing: 0, 0, 1 gives two signals, the first
        // because last begins at -1. A new phase at the same percentage shows only with the next
        // change.
        if (percent != *last) {
            *last = percent;
            QMetaObject::invokeMethod(
                this, [this, percent, phase] { emit progressed(percent, phase); }, Qt::QueuedConnection);
        }
        // False asks the copy to stop. The caller's own progress callback is still consulted until
        // the flag is set, and may end the job too.
        return !*stop && (!earlier || earlier(percent, phase));
    };
    worker_ = QThread::create([this, job = std::move(job), pace = std::move(pace)] {
        bool cancelled = false;
        QString error;
        try {
            job(pace);
        } catch (const schema::BackupCancelled&) {
            cancelled = true;
        } catch (const schema::SetupError& e) {
            error = e.message();
        } catch (const DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, cancelled, error] { ended(cancelled, error); }, Qt::QueuedConnection);
    });
    worker_->setObjectName(QStringLiteral("backup"));
    worker_->start(QThread::LowPriority);
}

void BackgroundBackup::cancel()
{
    if (running_ && stop_)
        *stop_ = true;
}

void BackgroundBackup::stop()
{
    cancel();
    if (worker_)
        worker_->wait();
    // finished() still follows, from the event loop.
    running_ = false;
}

void DailyBackupNote::stopIn(QWidget* window)
{
    if (!window)
        return;
    for (DailyBackupNote* daily : window->findChildren<DailyBackupNote*>())
        if (daily->runner_->isRunning()) {
            daily->runner_->stop();
            if (daily->note_)
                daily->note_->setText(QStringLiteral("今日数据备份已停止"));
        }
}

void BackgroundBackup::ended(bool cancelled, const QString& error)
{
    running_ = false;
    emit finished(cancelled, error);
}

schema::BackupRule backupRule(Connection& c)
{
    const SystemSettings s = SystemSettings::read(c);
    schema::BackupRule rule;
    rule.daily = s.backupDays;
    rule.weekly = s.backupWeeks;
    rule.monthly = s.backupMonths;
    // The shift turns megabytes into bytes: 500 gives 524288000. The cap of 2^40 MB keeps the
    // result at 2^60 at most; a much larger setting would overflow qint64 when shifted.
    rule.marginBytes = std::min<qint64>(s.backupMarginMb, qint64(1) << 40) << 20;
    return rule;
}

std::shared_ptr<DailyBackupJob> planDailyBackup(Connection& c, const QString& home, QWidget* parent)
{
    if (c.isServer())
        return {};
    auto job = std::make_shared<DailyBackupJob>();
    job->database = c.settings().file;
    job->folder = QDir(home).filePath(QStringLiteral("backups"));
    job->day = QDate::currentDate();
    // Asked before the settings are read and the space is checked, so a later login on a day that
    // has its copy shows no notice.
    if (!schema::dailyBackupDue(job->folder, job->day))
        return {};
    job->rule = backupRule(c);
    const QString refusal =
        schema::spaceRefusal(job->database, schema::dailyBackupFile(job->folder, job->day), job->rule);
    if (!refusal.isEmpty()) {
        Messages::instance().notice(parent, QStringLiteral("今日的数据备份没有进行：\n%1").arg(refusal));
        return {};
    }
    return job;
}

DailyBackupNote::DailyBackupNote(std::shared_ptr<DailyBackupJob> job, QLabel* note, QWidget* window)
    : QObject(window)
    , job_(std::move(job))
    , note_(note)
    , window_(window)
    , runner_(new BackgroundBackup(this))
{
    setObjectName(QStringLiteral("DailyBackup"));
    if (note_)
        note_->setText(QStringLiteral("数据备份：等待开始"));
    connect(runner_, &BackgroundBackup::progressed, this, [this](int percent, const QString& phase) {
        if (note_)
            note_->setText(QStringLiteral("数据备份：%1 %2%").arg(phase).arg(percent));
    });
    connect(runner_, &BackgroundBackup::finished, this, [this](bool cancelled, const QString& error) {
        // stopIn() writes its own text as soon as the worker has stopped, and this signal arrives
        // after that; setting the label here would replace it.
        if (cancelled)
            return;
        if (error.isEmpty()) {
            const qint64 size = QFileInfo(schema::dailyBackupFile(job_->folder, job_->day)).size();
            if (note_) {
                note_->setText(QStringLiteral("今日数据备份完成（%1 MB）").arg(double(size) / double(1 << 20), 0, 'f', 1));
                note_->setToolTip(QDir::toNativeSeparators(schema::dailyBackupFile(job_->folder, job_->day)));
            }
            return;
        }
        if (note_) {
            note_->setText(QStringLiteral("今日数据备份没有完成"));
            note_->setStyleSheet(QStringLiteral("color: #b0483e; font-weight: bold;"));
            note_->setToolTip(error);
        }
        Messages::instance().notice(window_, QStringLiteral("今日的数据备份没有完成：\n%1").arg(error));
    });
    // Started once the window has been drawn and the event loop turns.
    QTimer::singleShot(0, this, [this] {
        const std::shared_ptr<DailyBackupJob> planned = job_;
        runner_->start(
            [planned](const schema::BackupPace& pace) {
                schema::dailyBackup(planned->database, planned->folder, planned->day, planned->rule, pace);
            },
            planned->pace);
    });
}

} // namespace zorvel
