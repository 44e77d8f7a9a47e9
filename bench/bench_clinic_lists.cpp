// Long lists until their first screen can be shown, on a ten-year clinic:
// - AllRecordsFirstScreen: "全部病历" of the medical record window (one
//   record a visit), its first screen of rows painted and the first record's
//   text shown;
// - BusiestBatchLedgerFirstScreen: "库存流水" of a batch with 115,000 ledger
//   rows, with its count, total and first screen of balances;
// - ChargeQueryByNameFirstScreen: "收费查询" of every charged line, its
//   first screen sorted by 姓名 (a click on the column's title).
// - PrescriptionQueryYearFirstScreen, RefundQueryYearFirstScreen,
//   DispensingQueryYearFirstScreen: "处方查询", "退费查询" and the pharmacy's
//   "发药查询" by time over the dataset's last year.
// Beside the time, heldMB is the heap the list holds once its first screen
// is shown (the largest of the repetitions).
#include "ClinicBench.h"

#include "db/Connection.h"
#include "doctor/MedicalRecord.h"
#include "db/EmptyDate.h"
#include "pharmacy/BatchLedger.h"
#include "pharmacy/Dispensing.h"
#include "queries/ChargeLineQueries.h"
#include "queries/CombinedQuery.h"
#include "queries/PagedRows.h"
#include "registration/PrescriptionHeader.h"

#include <QAbstractItemModel>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

using namespace zorvel;
using namespace clinicbench;

namespace {

double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// A screen of rows as a list paints them: every column of 40 rows.
void paintScreen(const QAbstractItemModel& model)
{
    for (int r = 0; r < std::min(model.rowCount(), 40); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
}

void BM_AllRecordsFirstScreen(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    seedRecordsAndTemplates();
    double held = 0;
    int rows = 0;
    for (auto _ : state) {
        const double before = heapMb();
        PrescriptionHeader header;
        auto record = std::make_unique<MedicalRecord>(ctx, header);
        record->list(true);
        paintScreen(record->history());
        benchmark::DoNotOptimize(record->text(0));
        state.PauseTiming();
        held = std::max(held, heapMb() - before);
        rows = record->history().rowCount();
        record.reset();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = held;
    state.counters["rowsHeld"] = rows;
}

// The busiest batch. A generated clinic spreads its movements over 55,000
// batches, a few hundred each at most; a busy clinic's busiest batch has had
// some 115,000 over ten years. One such is added once, under a batch the
// stock no longer holds, its movements adding up to nothing.
QVariant busiestBatch()
{
    static const QVariant batch = [] {
        const QVariant rid = 900000000;
        const int movements = 115000;
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE YFRID = ?"), {rid}).toInt() < movements)
            db().exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, MZID, MZCFH, DJH, Operator, CreateDate) "
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "SELECT ?, '阿莫西林胶囊', '0.25g*24', CASE WHEN i % 2 = 1 THEN '入库' ELSE '收费' END, "
                                     "CASE WHEN i % 2 = 1 THEN 24 ELSE -24 END, '', '', '', '刘思琪', ? FROM n")
                          .arg(movements),
                      {rid, QStringLiteral("2020-01-01 08:00:00")});
        return rid;
    }();
    return batch;
}

void BM_BusiestBatchLedgerFirstScreen(benchmark::State& state)
{
    const LoginContext ctx = till();
    const QVariant batch = busiestBatch();
    double held = 0;
    int rows = 0;
    for (auto _ : state) {
        const double before = heapMb();
        auto ledger = std::make_unique<BatchLedger>(ctx);
        ledger->load(batch);
        benchmark::DoNotOptimize(ledger->agrees());
        paintScreen(ledger->rows());
        state.PauseTiming();
        held = std::max(held, heapMb() - before);
        rows = ledger->rows().rowCount();
        ledger.reset();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = held;
    state.counters["rowsHeld"] = rows;
}

// "收费查询" of every line charged since 2015, as bench_queries runs it.
void BM_ChargeQueryByNameFirstScreen(benchmark::State& state)
{
    const auto mode = combined::mode(QStringLiteral("MZ_MXZ"));
    const combined::Where w = combined::where(
        db().dialect(), *mode, {{{}, QStringLiteral("收费日期"), QStringLiteral(">="), QStringLiteral("2015-01-01")}});
    PagedRowsModel model;
    model.setQuery(&db(), mode->table, mode->key, mode->columns, {w.sql, w.binds}, mode->amount);
    double held = 0;
    for (auto _ : state) {
        const double before = heapMb();
        model.run(QStringLiteral("MZNAME"), state.range(0) ? Qt::DescendingOrder : Qt::AscendingOrder);
        paintScreen(model);
        state.PauseTiming();
        held = std::max(held, heapMb() - before);
        model.finish();
        model.clear();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = held;
}

// The dataset's last year: the year up to its latest line.
std::pair<QString, QString> lastYear()
{
    static const std::pair<QString, QString> year = [] {
        const QDateTime end = readDateTime(db().scalar(QStringLiteral("SELECT MAX(CreateDate) FROM MZ_MXZ")));
        return std::pair{stampText(end.addYears(-1)), stampText(end)};
    }();
    return year;
}

// A look-up by time over the last year until its first screen is painted:
// Rules is the look-up's rules class, made afresh each time (and dropped
// outside the timing), read gives its list.
template <typename Rules, typename Read>
void yearFirstScreen(benchmark::State& state, LoginContext& ctx, Read read)
{
    const auto [from, to] = lastYear();
    double held = 0;
    int rows = 0;
    for (auto _ : state) {
        const double before = heapMb();
        auto rules = std::make_unique<Rules>(ctx);
        const QAbstractItemModel& listed = read(*rules, from, to);
        paintScreen(listed);
        state.PauseTiming();
        held = std::max(held, heapMb() - before);
        rows = listed.rowCount();
        rules.reset();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = held;
    state.counters["rowsHeld"] = rows;
}

void BM_PrescriptionQueryYearFirstScreen(benchmark::State& state)
{
    LoginContext ctx = till();
    yearFirstScreen<PrescriptionQuery>(state, ctx, [](PrescriptionQuery& q, const QString& from, const QString& to)
                                                       -> const QAbstractItemModel& {
        q.query(PrescriptionQuery::By::Time, {}, from, to);
        return q.lines();
    });
}

void BM_RefundQueryYearFirstScreen(benchmark::State& state)
{
    LoginContext ctx = till();
    yearFirstScreen<RefundQuery>(state, ctx, [](RefundQuery& q, const QString& from, const QString& to)
                                                 -> const QAbstractItemModel& {
        q.query(RefundQuery::By::Time, {}, from, to);
        return q.lines();
    });
}

void BM_DispensingQueryYearFirstScreen(benchmark::State& state)
{
    LoginContext ctx = till();
    yearFirstScreen<Dispensing>(state, ctx, [](Dispensing& d, const QString& from, const QString& to)
                                                -> const QAbstractItemModel& {
        d.query(Dispensing::QueryBy::Date, {}, from, to);
        return d.queryRows();
    });
}

} // namespace

BENCHMARK(BM_AllRecordsFirstScreen)->Apply(configure);
BENCHMARK(BM_BusiestBatchLedgerFirstScreen)->Apply(configure);
BENCHMARK(BM_ChargeQueryByNameFirstScreen)->ArgName("descending")->Arg(0)->Arg(1)->Apply(configure)->Repetitions(10);
BENCHMARK(BM_PrescriptionQueryYearFirstScreen)->Apply(configure);
BENCHMARK(BM_RefundQueryYearFirstScreen)->Apply(configure);
BENCHMARK(BM_DispensingQueryYearFirstScreen)->Apply(configure);
