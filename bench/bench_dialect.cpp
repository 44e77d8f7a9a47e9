// Micro-benchmarks of the helpers that run on every query or keystroke.
#include "db/Base64.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"

#include <benchmark/benchmark.h>

using namespace zorvel;

// Times three helpers on fixed inputs, each result passed to DoNotOptimize so the compiler cannot
// drop the call whose cost is being measured.
static void BM_DayRangeFragment(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dialect::dayRange(SqlDialect::Access, QStringLiteral("SFDate"),
                                                   QStringLiteral("2018-03-01"), QStringLiteral("2018-03-31")));
}
BENCHMARK(BM_DayRangeFragment);

static void BM_ReadStamp(benchmark::State& state)
{
    // Built once outside the timed loop; it holds text, not a date-time value, so that is the
    // input readStamp gets on every pass.
    const QVariant v(QStringLiteral("2018-03-05 10:15:00"));
    for (auto _ : state)
        benchmark::DoNotOptimize(readStamp(v));
}
BENCHMARK(BM_ReadStamp);

static void BM_Base64DecodeTemplate(benchmark::State& state)
{
    // Encoding 64 KiB happens before timing starts, so only decode is measured.
    const QString text = base64::encode(QByteArray(64 * 1024, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(base64::decode(text));
}
BENCHMARK(BM_Base64DecodeTemplate);

BENCHMARK_MAIN();
