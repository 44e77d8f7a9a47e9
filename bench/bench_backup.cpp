// The day's backup on a large embedded file, timed phase by phase: the copy
// in steps from one read snapshot (the program's way) beside VACUUM INTO from
// a read-only connection, the check of the copy, its compression, and what a
// small write transaction on another connection costs while the copy runs.
//
//   bench_backup --database FILE --folder DIR [--vacuum] [--writes]
//
// FILE is only read unless --writes (then it must be a copy of one's own).
// DIR receives the copies, which are removed again.
#include "db/Connection.h"
#include "schema/Backup.h"
#include "schema/SqliteFile.h"

#include <QCoreApplication>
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
    c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1"));
    c.exec(QStringLiteral("UPDATE MZ_Register SET HisName = HisName"));
    c.exec(QStringLiteral("COMMIT"));
    return double(t.nsecsElapsed()) / 1e6;
}

std::vector<double> writesWhile(Connection& c, const std::atomic<bool>& running, int pauseMs)
{
    std::vector<double> out;
    while (running) {
        out.push_back(oneWrite(c));
        QThread::msleep(pauseMs);
    }
    return out;
}

void print(const char* what, const Percentiles& p)
{
    std::printf("%-40s n=%zu p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", what, p.n, p.p50, p.p95, p.max);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString database = args.value(args.indexOf(QStringLiteral("--database")) + 1);
    const QString folder = args.value(args.indexOf(QStringLiteral("--folder")) + 1);
    const bool vacuum = args.contains(QStringLiteral("--vacuum"));
    const bool writes = args.contains(QStringLiteral("--writes"));
    if (!args.contains(QStringLiteral("--database")) || !args.contains(QStringLiteral("--folder"))) {
        std::fputs("usage: bench_backup --database FILE --folder DIR [--vacuum] [--writes]\n", stderr);
        return 2;
    }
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

    std::unique_ptr<Connection> writer;
    std::vector<double> idle;
    if (writes) {
        writer = std::make_unique<Connection>(QStringLiteral("writer"));
        writer->configure(ConnectionSettings::embedded(database));
        for (int i = 0; i < 200; ++i) {
            idle.push_back(oneWrite(*writer));
            QThread::msleep(20);
        }
        print("write, no backup running", percentiles(idle));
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
    pace.readOnly = !writes;
    pace.progress = [&](int, const QString& now) {
        if (now != phase) {
            if (!phase.isEmpty())
                std::printf("  %s: %.1f s\n", qPrintable(phase), seconds(inPhase));
            phase = now;
            inPhase.restart();
        }
        return true;
    };
    std::atomic<bool> running = true;
    std::vector<double> during;
    QString error;
    QThread* copier = QThread::create([&] {
        try {
            schema::steppedBackup(database, target, pace);
        } catch (const schema::SetupError& e) {
            error = e.message();
        }
        running = false;
    });
    copier->start();
    if (writer)
        during = writesWhile(*writer, running, 20);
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
    if (writer)
        print("write, during the backup", percentiles(during));
    QFile::remove(target);
    return 0;
}
