// The prescription-safety check as the doctor writes: a 20-line herbal
// prescription (with the visit's Western prescription of the day beside it)
// checked against the rules a new clinic starts with and a 50,000-drug
// dictionary's allergy classes, all in memory: no statement runs.
#include "safety/Check.h"
#include "schema/SafetyRules.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zorvel;
using namespace zorvel::safety;

namespace {

const Rules& clinicRules()
{
    static const Rules rules = [] {
        RuleRows rows;
        for (const schema::SuppliedRules& t : schema::suppliedSafetyRules())
            rows.add(t.table, t.columns, t.rows);
        // A large dictionary, a class on every fifth drug.
        for (int i = 0; i < 50000; i += 5)
            rows.drugClasses.insert(QStringLiteral("X%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("青霉素类"));
        return Rules(std::move(rows));
    }();
    return rules;
}

Context prescription(bool pregnant)
{
    Context c;
    c.sex = QStringLiteral("女");
    c.age = 32;
    c.pregnant = pregnant;
    c.allergies = {QStringLiteral("青霉素类"), QStringLiteral("磺胺")};
    // Twenty herbs as clinics write them, processed names among them, with a
    // pair, a dose over its limit and a duplicate to find.
    const std::pair<const char*, double> herbs[] = {
        {"炙黄芪", 30}, {"党参", 15},   {"炒白术", 12}, {"茯苓", 15}, {"当归", 10},  {"川芎", 9},  {"熟地黄", 15},
        {"白芍", 12},   {"法半夏", 9},  {"陈皮", 9},    {"炙甘草", 6}, {"生甘草", 3}, {"细辛", 6},  {"桂枝", 9},
        {"酒大黄", 6},  {"醋莪术", 9},  {"海藻", 10},   {"焦山楂", 15}, {"生姜", 9},  {"大枣", 12},
    };
    for (const auto& [name, grams] : herbs)
        c.current.lines.push_back({QString(), QString::fromUtf8(name), grams, QStringLiteral("g"), LineKind::Herbal});
    Prescription western;
    int code = 100;
    for (const char* name : {"阿莫西林胶囊", "布洛芬缓释胶囊", "复方丹参片", "维生素C片", "盐酸二甲双胍片"})
        western.lines.push_back({QStringLiteral("X%1").arg(++code, 6, 10, QLatin1Char('0')), QString::fromUtf8(name), 1,
                                 QStringLiteral("粒"), LineKind::Western});
    c.others.push_back(western);
    return c;
}

void BM_CheckPrescription(benchmark::State& state)
{
    const Rules& rules = clinicRules();
    const Context c = prescription(state.range(0) != 0);
    size_t findings = 0;
    for (auto _ : state) {
        const std::vector<Finding> f = check(rules, c);
        findings = f.size();
        benchmark::DoNotOptimize(f.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}

double p95(const std::vector<double>& v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(0.95 * static_cast<double>(s.size() - 1))];
}

} // namespace

// Arg: 0 for a patient not pregnant, 1 for a pregnant one (the pregnancy
// rules asked too). Each repetition times a batch of checks; the mean,
// median and 95th percentile across repetitions are reported.
BENCHMARK(BM_CheckPrescription)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(30)
    ->ComputeStatistics("p95", p95)
    ->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
