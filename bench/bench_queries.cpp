// The combined query and the settlement reports on a ten-year clinic, on the
// embedded file and on the server:
// - CombinedFirstRows: a query matching every charged line (over a million
//   on the default dataset) until its first screen of rows can be shown;
// - CombinedAllRows: the same until every row is counted and the list can
//   scroll to its end and its amount total (the footer) is known;
// - CombinedScroll: one screen of rows anywhere in that result;
// - CombinedSort: the first screen of the same result sorted by 姓名;
// - Settlement*: each of the three reports over one month, and over a year
//   (Settlement*Year; the income report with its charts' series);
// - IncomeChartsYear: the income charts of a year as the window shows them:
//   the query, the series drawn into the three charts, the charts painted.
//
// The dataset is the ten-year clinic of zorvel-gendata, named as for
// bench_clinic: ZORVEL_BENCH_DB (an embedded file) and ZORVEL_BENCH_PG (a
// server database); a back end whose dataset is not named is skipped.
#include "db/Connection.h"
#include "queries/CombinedQuery.h"
#include "queries/IncomeCharts.h"
#include "queries/PagedRows.h"
#include "queries/Settlement.h"
#include "schema/Setup.h"
#include "startup/LoginContext.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <utility>

using namespace zorvel;

namespace {

// The dataset zorvel-gendata made, as bench_clinic takes it: ZORVEL_BENCH_DB
// names an embedded file, ZORVEL_BENCH_PG a server database (a libpq text).
std::unique_ptr<Connection> dataset(bool server, QString* why)
{
    const QString where = qEnvironmentVariable(server ? "ZORVEL_BENCH_PG" : "ZORVEL_BENCH_DB");
    if (where.isEmpty()) {
        *why = server ? QStringLiteral("ZORVEL_BENCH_PG is not set") : QStringLiteral("ZORVEL_BENCH_DB is not set");
        return nullptr;
    }
    ConnectionSettings settings;
    if (server) {
        const auto s = ConnectionSettings::fromConnInfo(where);
        if (!s) {
            *why = QStringLiteral("ZORVEL_BENCH_PG cannot be read");
            return nullptr;
        }
        settings = *s;
    } else {
        if (!QFileInfo::exists(where)) {
            *why = where + QStringLiteral(" does not exist");
            return nullptr;
        }
        settings = ConnectionSettings::embedded(where);
    }
    auto c = std::make_unique<Connection>(server ? QStringLiteral("bench-pg") : QStringLiteral("bench-sqlite"));
    c->configure(settings);
    if (!schema::hasClinicTables(*c)) {
        *why = QStringLiteral("not a clinic database: make it with zorvel-gendata");
        return nullptr;
    }
    return c;
}

struct Backend {
    std::unique_ptr<Connection> connection;
    LoginContext ctx;
    QString why;
};

// Closed before the application object goes.
std::optional<Backend> gBackends[2];

Backend& backend(bool server)
{
    std::optional<Backend>& slot = gBackends[server ? 1 : 0];
    if (!slot) {
        slot.emplace();
        try {
            slot->connection = dataset(server, &slot->why);
        } catch (const std::exception& e) {
            slot->why = QString::fromUtf8(e.what());
        }
        if (slot->connection) {
            slot->ctx = LoginContext::forOperator(*slot->connection, {}, QStringLiteral("刘思琪"));
        }
    }
    return *slot;
}

// The combined query of every charged line, as "收费查询" runs it.
void prepare(PagedRowsModel& model, Backend& b)
{
    const auto mode = combined::mode(QStringLiteral("MZ_MXZ"));
    const combined::Where w = combined::where(
        b.ctx.dialect, *mode, {{{}, QStringLiteral("收费日期"), QStringLiteral(">="), QStringLiteral("2015-01-01")}});
    if (!w.refused.isEmpty())
        throw std::runtime_error(w.refused.toStdString());
    model.setQuery(b.connection.get(), mode->table, mode->key, mode->columns, {w.sql, w.binds}, mode->amount);
}

// A screen of rows as the list paints them: every column of 40 rows.
void paintScreen(const PagedRowsModel& model, int top)
{
    for (int r = top; r < std::min(model.rowCount(), top + 40); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
}

bool ready(benchmark::State& state, Backend& b)
{
    if (b.connection)
        return true;
    state.SkipWithError(b.why.toUtf8().constData());
    return false;
}

void BM_CombinedFirstRows(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    int rows = 0;
    for (auto _ : state) {
        auto model = std::make_unique<PagedRowsModel>();
        prepare(*model, b);
        model->run();
        paintScreen(*model, 0);
        state.PauseTiming();
        model->finish();
        rows = model->rowCount();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// Until every matching row is counted and the list can scroll to its end.
void BM_CombinedAllRows(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    int rows = 0;
    for (auto _ : state) {
        PagedRowsModel model;
        prepare(model, b);
        model.run();
        paintScreen(model, 0);
        model.finish();
        rows = model.rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_CombinedScroll(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    PagedRowsModel model;
    prepare(model, b);
    model.run();
    model.finish();
    QRandomGenerator rng(7);
    for (auto _ : state)
        paintScreen(model, static_cast<int>(rng.bounded(std::max(1, model.rowCount() - 40))));
    state.counters["rows"] = model.rowCount();
}

// A click on 姓名's title: the first screen in the new order.
void BM_CombinedSort(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    PagedRowsModel model;
    prepare(model, b);
    for (auto _ : state) {
        model.run(QStringLiteral("MZNAME"), Qt::DescendingOrder);
        paintScreen(model, 0);
        state.PauseTiming();
        model.finish();
        state.ResumeTiming();
    }
    state.counters["rows"] = model.rowCount();
}

// The period a report covers: its first and last instants, both included.
struct Period {
    QString from, to;
    QDate firstDay() const { return QDate::fromString(from.left(10), Qt::ISODate); }
    QDate lastDay() const { return QDate::fromString(to.left(10), Qt::ISODate); }
};
const Period kMonth{QStringLiteral("2024-06-01 00:00:00"), QStringLiteral("2024-06-30 23:59:59")};
const Period kYear{QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2025-12-31 23:59:59")};

void BM_SettlementRegistration(benchmark::State& state, bool server, const Period& p)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(settlement::registration(b.ctx, p.from, p.to).rowCount());
}

void BM_SettlementCharging(benchmark::State& state, bool server, const Period& p)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(settlement::charging(b.ctx, p.from, p.to).rowCount());
}

// The income report's rows and the series its charts draw, from one query.
void BM_SettlementIncome(benchmark::State& state, bool server, const Period& p)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    const auto income = state.range(0) ? settlement::Income::All : settlement::Income::Drugs;
    size_t rows = 0;
    for (auto _ : state) {
        const auto found = settlement::incomeRows(b.ctx, income, p.from, p.to);
        benchmark::DoNotOptimize(settlement::incomeReport(found).rowCount());
        benchmark::DoNotOptimize(settlement::incomeSeries(found, p.firstDay(), p.lastDay()).byDay.size());
        rows = found.size();
    }
    state.counters["groups"] = static_cast<double>(rows);
}

void BM_IncomeChartsYear(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    IncomeCharts charts;
    charts.resize(1000, 640);
    for (auto _ : state) {
        const auto found = settlement::incomeRows(b.ctx, settlement::Income::All, kYear.from, kYear.to);
        charts.setSeries(settlement::incomeSeries(found, kYear.firstDay(), kYear.lastDay()), QStringLiteral("2025"));
        benchmark::DoNotOptimize(charts.grab().width());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    for (const bool server : {false, true}) {
        const std::string on = server ? "/Postgres" : "/Sqlite";
        benchmark::RegisterBenchmark(("CombinedFirstRows" + on).c_str(), BM_CombinedFirstRows, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("CombinedAllRows" + on).c_str(), BM_CombinedAllRows, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("CombinedScroll" + on).c_str(), BM_CombinedScroll, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
        benchmark::RegisterBenchmark(("CombinedSort" + on).c_str(), BM_CombinedSort, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        for (const auto& [suffix, period] : {std::pair{"", &kMonth}, std::pair{"Year", &kYear}}) {
            const std::string name = std::string(suffix) + on;
            benchmark::RegisterBenchmark(("SettlementRegistration" + name).c_str(), BM_SettlementRegistration, server,
                                         *period)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("SettlementCharging" + name).c_str(), BM_SettlementCharging, server, *period)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("SettlementIncome" + name).c_str(), BM_SettlementIncome, server, *period)
                ->ArgName("all")
                ->Arg(0)
                ->Arg(1)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("IncomeChartsYear" + on).c_str(), BM_IncomeChartsYear, server)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& b : gBackends)
        b.reset();
    return 0;
}
