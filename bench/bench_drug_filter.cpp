// The doctor station's drug filter, per keystroke, on a 50,000-drug list:
// typing a pinyin code letter by letter, then erasing it again.
#include "doctor/DrugList.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zorvel;

namespace {

std::vector<Drug> makeDrugs(int n)
{
    static const char16_t* syllables[] = {u"阿", u"莫", u"西", u"林", u"胶", u"囊", u"头", u"孢", u"片", u"颗",
                                          u"粒", u"注", u"射", u"液", u"黄", u"芪", u"当", u"归", u"甘", u"草"};
    QRandomGenerator rng(42);
    std::vector<Drug> drugs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Drug& d = drugs[static_cast<size_t>(i)];
        const int len = 3 + static_cast<int>(rng.bounded(5));
        for (int k = 0; k < len; ++k) {
            d.ypmc += QString::fromUtf16(syllables[rng.bounded(20)], 1);
            d.pym += QChar(u'A' + static_cast<char16_t>(rng.bounded(26)));
        }
        d.dm = QStringLiteral("X%1").arg(i, 6, 10, QLatin1Char('0'));
        d.zdym = QString::number(100000 + i);
    }
    return drugs;
}

const std::vector<QString>& keystrokes()
{
    // What the filter text becomes after each key: "A", "AM", "AMX", "AMXL", then Backspace back to "".
    static const std::vector<QString> k = {QStringLiteral("a"), QStringLiteral("am"), QStringLiteral("amx"),
                                           QStringLiteral("amxl"), QStringLiteral("amx"), QStringLiteral("am"),
                                           QStringLiteral("a"), QString()};
    return k;
}

void BM_DrugFilterKeystroke(benchmark::State& state)
{
    DrugList list({DrugList::Column::DM, DrugList::Column::PYM, DrugList::Column::YPMC});
    list.setDrugs(makeDrugs(static_cast<int>(state.range(0))));
    size_t i = 0;
    for (auto _ : state) {
        list.setFilter(keystrokes()[i % keystrokes().size()]);
        benchmark::DoNotOptimize(list.rowCount());
        ++i;
    }
}

double p99(const std::vector<double>& v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(0.99 * static_cast<double>(s.size() - 1))];
}

} // namespace

// Each repetition times a batch of keystrokes; the 99th percentile across
// repetitions is reported as "p99".
BENCHMARK(BM_DrugFilterKeystroke)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(100)
    ->Iterations(8)
    ->ComputeStatistics("p99", p99)
    ->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
