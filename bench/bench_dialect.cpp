// Micro-benchmarks of the helpers that run on every query or keystroke, and
// the money sum of a settlement report beside the plain SUM it replaced.
#include "db/Base64.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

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

// A year of a busy clinic's charge rows (250,000 amounts of split prices
// times quantities) in an embedded file, summed as the settlement report
// sums them: Arg 0 the plain SUM of the stored amounts, Arg 1 the sum of
// the amounts each rounded to the cent.
static void BM_SettlementSumOfAYear(benchmark::State& state)
{
    static QTemporaryDir dir;
    static std::unique_ptr<Connection> c;
    if (!c) {
        c = std::make_unique<Connection>(QStringLiteral("bench-money"));
        c->configure(ConnectionSettings::embedded(dir.filePath(QStringLiteral("money.db")), true));
        c->exec(QStringLiteral("CREATE TABLE amounts (SUMJE double precision)"));
        std::mt19937 random(20240305);
        std::uniform_int_distribution<int> price(1, 999999);
        std::uniform_int_distribution<int> quantity(1, 30);
        std::vector<QVariantList> rows;
        for (int i = 0; i < 250000; ++i)
            rows.push_back({price(random) / 10000.0 * quantity(random)});
        c->insertRows(QStringLiteral("amounts"), {QStringLiteral("SUMJE")}, rows);
    }
    const QString sum = state.range(0) ? dialect::moneySum(c->dialect(), QStringLiteral("SUMJE"))
                                       : QStringLiteral("SUM(SUMJE)");
    const QString sql = QStringLiteral("SELECT %1 FROM amounts").arg(sum);
    for (auto _ : state)
        benchmark::DoNotOptimize(c->scalar(sql).toDouble());
}
BENCHMARK(BM_SettlementSumOfAYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
