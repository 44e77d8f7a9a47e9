// The day's backup on a large embedded file.
//
//   bench_backup --database FILE --folder DIR [--vacuum]
//     the copy in steps from one read snapshot (the program's way), phase by
//     phase (copy, check, compression), beside VACUUM INTO from a read-only
//     connection;
//   bench_backup --login --database FILE --folder DIR [--writes]
//     the login of 信息科/Admin (password "admin", as zorvel-gendata makes
//     it) up to the main window on the screen, then the day's backup as the
//     main window runs it, while the main thread goes on: a read (or with
//     --writes a small write transaction) every 20 ms, and how late a 20 ms
//     timer fires, both during the backup and after it.
//
// FILE is only read unless --writes (then it must be a file of one's own).
// DIR stands for the program home: the copies go into DIR/backups and are
// removed again.
#include "db/Connection.h"
#include "db/Transaction.h"
#include "schema/Backup.h"
#include "schema/MenuCommands.h"
#include "schema/Setup.h"
#include "schema/SqliteFile.h"
#include "shell/TForm_ZCK.h"
#include "startup/BackgroundBackup.h"
#include "startup/LoginContext.h"
#include "startup/LoginRules.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using namespace zorvel;

namespace {

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double mb(qint64 bytes)
{
    return double(bytes) / double(1 << 20);
}

struct Percentiles {
    double p50 = 0, p95 = 0, max = 0;
    size_t n = 0;
};

Percentiles percentiles(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.back(), v.size()};
}

// A small write of the day on the program's own kind of connection: the
// visit number taken and the clinic row touched, in one transaction.
double oneWrite(Connection& c)
{
    QElapsedTimer t;
    t.start();
    Transaction tx(c);
    c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1"));
    c.exec(QStringLiteral("UPDATE MZ_Register SET HisName = HisName"));
    tx.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

void print(const char* what, const Percentiles& p)
{
    std::printf("%-40s n=%zu p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", what, p.n, p.p50, p.p95, p.max);
}

} // namespace

// Login to main window, then the day's backup beside the work.
int loginAndBackUp(const QString& database, const QString& home, bool writes)
{
    ConnectionSettings settings = ConnectionSettings::embedded(database);
    settings.readOnly = !writes;
    Connection c(QStringLiteral("zorvel"));
    c.configure(settings);
    QDir(QDir(home).filePath(QStringLiteral("backups"))).removeRecursively();

    // The login up to the main window on the screen, five times; the last
    // main window stays and runs the day's backup.
    std::vector<double> logins;
    LoginContext ctx;
    std::unique_ptr<TForm_ZCK> main;
    for (int run = 0; run < 5; ++run) {
        main.reset();
        QElapsedTimer t;
        t.start();
        ctx = {};
        if (LoginRules(c).login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), false, ctx)
            != LoginRules::Outcome::Ok) {
            std::fputs("the login of 信息科/Admin failed\n", stderr);
            return 1;
        }
        try {
            schema::addMissingCommands(c);
            schema::addMissingSettings(c);
        } catch (const DbError&) {
            // A file opened for reading only keeps its rows as they are.
        }
        ctx.dailyBackup = planDailyBackup(c, home, nullptr);
        if (!ctx.dailyBackup) {
            std::fputs("no backup due (or too little room)\n", stderr);
            return 1;
        }
        ctx.dailyBackup->pace.readOnly = !writes;
        if (run < 4)
            ctx.dailyBackup.reset(); // only the last main window backs up
        main = std::make_unique<TForm_ZCK>(ctx);
        main->show();
        QCoreApplication::processEvents();
        logins.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("login to main window shown", percentiles(logins));

    auto* daily = main->findChild<DailyBackupNote*>();
    bool running = true;
    QString error;
    QElapsedTimer backup;
    backup.start();
    double took = 0;
    QObject::connect(daily->runner(), &BackgroundBackup::finished, [&](bool, const QString& e) {
        running = false;
        error = e;
        took = seconds(backup);
    });
    std::vector<double> work[2], late[2];
    QElapsedTimer tick;
    tick.start();
    QTimer timer;
    timer.setInterval(20);
    int after = 0;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int phase = running ? 0 : 1;
        late[phase].push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 20));
        if (writes) {
            work[phase].push_back(oneWrite(c));
        } else {
            QElapsedTimer r;
            r.start();
            c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register ORDER BY RID"));
            work[phase].push_back(double(r.nsecsElapsed()) / 1e6);
        }
        if (!running && ++after >= 300)
            loop.quit();
        tick.restart();
    });
    timer.start();
    loop.exec();
    if (!error.isEmpty()) {
        std::printf("backup failed: %s\n", qPrintable(error));
        return 1;
    }
    const QString file = schema::dailyBackupFile(QDir(home).filePath(QStringLiteral("backups")), QDate::currentDate());
    std::printf("day's backup in the background: %.1f s, %.0f MB (%s)\n", took, mb(QFileInfo(file).size()),
                qPrintable(main->statusPanel(1)->text()));
    print(writes ? "write, during the backup" : "read, during the backup", percentiles(work[0]));
    print(writes ? "write, after it" : "read, after it", percentiles(work[1]));
    print("20 ms timer lateness, during the backup", percentiles(late[0]));
    print("20 ms timer lateness, after it", percentiles(late[1]));
    QFile::remove(file);
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString database = args.value(args.indexOf(QStringLiteral("--database")) + 1);
    const QString folder = args.value(args.indexOf(QStringLiteral("--folder")) + 1);
    const bool vacuum = args.contains(QStringLiteral("--vacuum"));
    const bool writes = args.contains(QStringLiteral("--writes"));
    const bool login = args.contains(QStringLiteral("--login"));
    if (!args.contains(QStringLiteral("--database")) || !args.contains(QStringLiteral("--folder"))) {
        std::fputs("usage: bench_backup [--login [--writes]] --database FILE --folder DIR [--vacuum]\n", stderr);
        return 2;
    }
    if (login)
        return loginAndBackUp(database, folder, writes);
    QDir().mkpath(folder);
    const qint64 size = QFileInfo(database).size();
    std::printf("database %s: %.0f MB\n", qPrintable(database), mb(size));

    if (vacuum) {
        const QString into = QDir(folder).filePath(QStringLiteral("vacuum-into.db"));
        QFile::remove(into);
        schema::SqliteFile from(database, true);
        QElapsedTimer t;
        t.start();
        const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(into) + "'";
        const int rc = sqlite3_exec(from.handle(), sql.constData(), nullptr, nullptr, nullptr);
        std::printf("VACUUM INTO (read-only connection): %s in %.1f s, %.0f MB\n",
                    rc == SQLITE_OK ? "done" : sqlite3_errmsg(from.handle()), seconds(t), mb(QFileInfo(into).size()));
        QFile::remove(into);
    }

    // The program's way, phase by phase as the progress reports them.
    const QString target = QDir(folder).filePath(QStringLiteral("KORAData-bench.db.gz"));
    QFile::remove(target);
    QElapsedTimer total;
    total.start();
    QString phase;
    QElapsedTimer inPhase;
    inPhase.start();
    schema::BackupPace pace;
    pace.readOnly = true;
    pace.progress = [&](int, const QString& now) {
        if (now != phase) {
            if (!phase.isEmpty())
                std::printf("  %s: %.1f s\n", qPrintable(phase), seconds(inPhase));
            phase = now;
            inPhase.restart();
        }
        return true;
    };
    QString error;
    QThread* copier = QThread::create([&] {
        try {
            schema::steppedBackup(database, target, pace);
        } catch (const schema::SetupError& e) {
            error = e.message();
        }
    });
    copier->start();
    copier->wait();
    delete copier;
    std::printf("  %s\n", qPrintable(phase));
    if (!error.isEmpty()) {
        std::printf("backup failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 packed = QFileInfo(target).size();
    std::printf("stepped snapshot backup, checked and compressed: %.1f s, %.0f MB (%.1f%% of the database)\n",
                seconds(total), mb(packed), 100.0 * double(packed) / double(size));
    QFile::remove(target);
    return 0;
}
