// A clinic's everyday actions on a generated database (zorvel-gendata), run
// through the same rules classes the windows use. The database is named by
// ZORVEL_BENCH_DB (an embedded file) or ZORVEL_BENCH_PG (a libpq connection
// text). Each repetition times one action; p50/p95/p99 are over repetitions.
#include "db/Connection.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "pharmacy/Dispensing.h"
#include "pharmacy/PendingPrescriptions.h"
#include "registration/PrescriptionHeader.h"
#include "registration/TForm_HZXXCX.h"
#include "startup/LoginContext.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zorvel;

namespace {

Connection& db()
{
    static std::unique_ptr<Connection> c = [] {
        auto conn = std::make_unique<Connection>(QStringLiteral("bench"));
        const QString pg = qEnvironmentVariable("ZORVEL_BENCH_PG");
        if (!pg.isEmpty())
            conn->configure(*ConnectionSettings::fromConnInfo(pg));
        else
            conn->configure(ConnectionSettings::embedded(qEnvironmentVariable("ZORVEL_BENCH_DB")));
        return conn;
    }();
    return *c;
}

LoginContext context(const QString& office, const QString& user)
{
    LoginContext ctx;
    ctx.connection = &db();
    ctx.dialect = db().dialect();
    ctx.medOffice = office;
    ctx.userName = user;
    return ctx;
}

// Some visits spread over the years, and some Western drugs of the dictionary.
const QStringList& sampleVisits()
{
    static const QStringList v = [] {
        QStringList out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, MZNAME FROM MZ_GH WHERE XH % 997 = 0"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('\t') + q.value(1).toString();
        return out;
    }();
    return v;
}

const std::vector<Drug>& sampleDrugs()
{
    static const std::vector<Drug> d = [] {
        std::vector<Drug> out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT DM, YPMC, GG, JLDW, GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, YPFL, "
                                               "CFHSL FROM MZ_YF WHERE YPFL = ? AND RID % 101 = 0"),
                                {QStringLiteral("西药")});
        while (q.next()) {
            Drug x;
            x.dm = q.value(0).toString();
            x.ypmc = q.value(1).toString();
            x.gg = q.value(2).toString();
            x.jldw = q.value(3).toString();
            x.grdw = q.value(4).toString();
            x.lsdw = q.value(5).toString();
            x.grdj = q.value(6).toDouble();
            x.grdjcfh = q.value(7).toDouble();
            x.lsdj = q.value(8).toDouble();
            x.cfl = q.value(9).toDouble();
            x.cfhdj = q.value(10).toDouble();
            x.ypfl = q.value(11).toString();
            x.cfhsl = q.value(12).toDouble();
            out.push_back(x);
        }
        return out;
    }();
    return d;
}

template <typename Action>
void timeEach(benchmark::State& state, Action action)
{
    size_t i = 0;
    for (auto _ : state)
        action(i++);
}

void BM_PrescriptionSave(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("内科"), QStringLiteral("周明远"));
    const std::vector<Drug>& drugs = sampleDrugs();
    static size_t n = 0;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const QStringList visit = sampleVisits().at(qsizetype(n % size_t(sampleVisits().size()))).split(QLatin1Char('\t'));
        PrescriptionHeader header;
        header.visitNumber = visit.at(0);
        header.name = visit.at(1);
        header.setSex(QStringLiteral("男"));
        header.ageYears = QStringLiteral("40");
        header.prescriptionNumber = MakeTimeCode();
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(header.visitNumber, header.prescriptionNumber);
        int row = 0;
        for (int k = 0; k < 4; ++k) {
            lines.takeDrug(row, drugs.at((n * 4 + size_t(k)) % drugs.size()));
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QStringLiteral("6"), Qt::EditRole);
            row = lines.nextWesternLine(row);
        }
        ++n;
        state.ResumeTiming();
        const auto r = PrescriptionSave(ctx, header, lines).save();
        if (r.outcome != PrescriptionSave::Outcome::Saved)
            state.SkipWithError(r.message.toStdString().c_str());
    });
}

void BM_DispensingPickerOpening(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t) {
        PendingPrescriptions p(ctx);
        p.loadOpening();
        benchmark::DoNotOptimize(p.rows().rowCount());
    });
}

void BM_DispensingQueryByName(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    timeEach(state, [&](size_t i) {
        Dispensing d(ctx);
        d.query(Dispensing::QueryBy::Name, sampleVisits().at(qsizetype(i % size_t(sampleVisits().size()))).section(QLatin1Char('\t'), 1),
                {}, {});
        benchmark::DoNotOptimize(d.queryRows().rowCount());
    });
}

void BM_PatientPickerOpening(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("内科"), QStringLiteral("周明远"));
    timeEach(state, [&](size_t) {
        PrescriptionHeader header;
        TForm_HZXXCX picker(ctx, header);
        benchmark::DoNotOptimize(&picker);
    });
}

double percentile(const std::vector<double>& v, double p)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1) + 0.5)];
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(40)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
        ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
        ->DisplayAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_PrescriptionSave)->Apply(configure);
BENCHMARK(BM_DispensingPickerOpening)->Apply(configure);
BENCHMARK(BM_DispensingQueryByName)->Apply(configure);
BENCHMARK(BM_PatientPickerOpening)->Apply(configure);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariable("ZORVEL_BENCH_PG").isEmpty() && qEnvironmentVariable("ZORVEL_BENCH_DB").isEmpty()) {
        fprintf(stderr, "set ZORVEL_BENCH_DB (embedded file) or ZORVEL_BENCH_PG (connection text)\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
