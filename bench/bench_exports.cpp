// The combined query's "导出" on a ten-year clinic, on the embedded file and
// on the server: four years of charged lines (about 960,000 rows on the default
// dataset; ZORVEL_BENCH_EXPORT_FROM sets the first day) written to an XLSX
// workbook.
// - ExportWorker: as the window exports now, on a worker thread with a
//   connection of its own behind the progress window, date-times read by
//   position;
// - ExportInWindow: the synchronous way it exported before, through the
//   list's own model on the window's connection, every cell through the
//   model's roles (each date-time parsed as a local time).
// Each iteration writes a new file in a temporary folder (removed after).
//
// The dataset is named as for bench_queries: ZORVEL_BENCH_DB (an embedded
// file, opened read-only) and ZORVEL_BENCH_PG (a server database); a back
// end whose dataset is not named is skipped.
#include "db/Connection.h"
#include "queries/CombinedQuery.h"
#include "queries/PagedRows.h"
#include "schema/Setup.h"
#include "ui/GridExport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace zorvel;

namespace {

struct Backend {
    std::unique_ptr<Connection> connection;
    QString why;
};

std::optional<Backend> gBackends[2];

Backend& backend(bool server)
{
    std::optional<Backend>& slot = gBackends[server ? 1 : 0];
    if (slot)
        return *slot;
    slot.emplace();
    const QString where = qEnvironmentVariable(server ? "ZORVEL_BENCH_PG" : "ZORVEL_BENCH_DB");
    if (where.isEmpty()) {
        slot->why = server ? QStringLiteral("ZORVEL_BENCH_PG is not set") : QStringLiteral("ZORVEL_BENCH_DB is not set");
        return *slot;
    }
    ConnectionSettings settings;
    if (server) {
        const auto s = ConnectionSettings::fromConnInfo(where);
        if (!s) {
            slot->why = QStringLiteral("ZORVEL_BENCH_PG cannot be read");
            return *slot;
        }
        settings = *s;
    } else {
        if (!QFileInfo::exists(where)) {
            slot->why = where + QStringLiteral(" does not exist");
            return *slot;
        }
        settings = ConnectionSettings::embedded(where);
        settings.readOnly = true; // the shared dataset is only read
    }
    try {
        auto c = std::make_unique<Connection>(server ? QStringLiteral("bench-pg") : QStringLiteral("bench-sqlite"));
        c->configure(settings);
        if (!schema::hasClinicTables(*c))
            slot->why = QStringLiteral("not a clinic database: make it with zorvel-gendata");
        else
            slot->connection = std::move(c);
    } catch (const std::exception& e) {
        slot->why = QString::fromUtf8(e.what());
    }
    return *slot;
}

// The charged lines since ZORVEL_BENCH_EXPORT_FROM (default 2022-12-14: four
// years, about 960,000 lines of the default dataset), as "收费查询" lists
// them, every row counted.
void listAll(PagedRowsModel& model, Connection& c)
{
    const auto mode = combined::mode(QStringLiteral("MZ_MXZ"));
    const combined::Where w = combined::where(
        c.dialect(), *mode, {{{}, QStringLiteral("收费日期"), QStringLiteral(">="),
                               qEnvironmentVariable("ZORVEL_BENCH_EXPORT_FROM", QStringLiteral("2022-12-14"))}});
    if (!w.refused.isEmpty())
        throw std::runtime_error(w.refused.toStdString());
    model.setQuery(&c, mode->table, mode->key, mode->columns, {w.sql, w.binds}, mode->amount);
    model.run();
    model.finish();
}

QList<int> allColumns(const PagedRowsModel& model)
{
    QList<int> all;
    for (int c = 0; c < model.columnCount(); ++c)
        all << c;
    return all;
}

void BM_Export(benchmark::State& state, bool server, bool worker)
{
    Backend& b = backend(server);
    if (!b.connection) {
        state.SkipWithError(b.why.toUtf8().constData());
        return;
    }
    PagedRowsModel model;
    listAll(model, *b.connection);
    QTemporaryDir dir;
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString file = dir.filePath(QStringLiteral("导出-%1.xlsx").arg(++n));
        if (worker) {
            const gridexport::Outcome done = gridexport::writeInBackground(
                nullptr, model.exportRows(allColumns(model)), file, gridexport::Format::Xlsx, {{}, QStringLiteral("收费查询")});
            if (done.kind != gridexport::Outcome::Kind::Written) {
                state.SkipWithError(done.reason.toUtf8().constData());
                return;
            }
        } else {
            gridexport::write(model, file, gridexport::Format::Xlsx, {{}, QStringLiteral("收费查询")});
        }
        state.PauseTiming();
        bytes = QFileInfo(file).size();
        QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["rows"] = model.rowCount();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // the progress window
    for (const bool server : {false, true}) {
        const std::string on = server ? "/Postgres" : "/Sqlite";
        benchmark::RegisterBenchmark(("ExportWorker" + on).c_str(), BM_Export, server, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("ExportInWindow" + on).c_str(), BM_Export, server, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& b : gBackends)
        b.reset();
    return 0;
}
