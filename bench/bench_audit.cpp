// What the operation log adds to each logged action, on either back end: a
// transaction that changes one row, as every action's does, with the
// action's log row appended before its commit ("Logged") and without it
// ("Bare"), one action a repetition, p50/p95/p99 over the repetitions. The
// difference of the two is the log's cost. The database is ZORVEL_BENCH_DB
// (an embedded file) or ZORVEL_BENCH_PG (a libpq connection text), made
// with zorvel-setup (--demo is enough); the run appends to its log.
#include "audit/LogCheck.h"
#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "schema/Setup.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

using namespace zorvel;

namespace {

Connection& db()
{
    static std::unique_ptr<Connection> c = [] {
        auto conn = std::make_unique<Connection>(QStringLiteral("bench-audit"));
        const QString pg = qEnvironmentVariable("ZORVEL_BENCH_PG");
        if (!pg.isEmpty())
            conn->configure(*ConnectionSettings::fromConnInfo(pg));
        else
            conn->configure(ConnectionSettings::embedded(qEnvironmentVariable("ZORVEL_BENCH_DB")));
        // As a login does: an older database gets the log's tables.
        schema::upgradeSchema(*conn);
        return conn;
    }();
    return *c;
}

// Each kind of action's row as its rules class writes it.
struct Kind {
    const char* name;
    audit::Entry entry;
};

const std::vector<Kind>& kinds()
{
    namespace a = audit::action;
    static const std::vector<Kind> k = {
        {"login", {.action = a::kLogin, .table = QStringLiteral("MZ_User"), .after = QStringLiteral("SQLDB")}},
        {"registration", {.action = a::kRegistration, .visit = QStringLiteral("1000123"), .table = QStringLiteral("MZ_GH"),
                          .amount = 5, .after = QStringLiteral("林小满 内科 周明远")}},
        {"prescription save", {.action = a::kPrescriptionSave, .visit = QStringLiteral("1000123"),
                               .prescription = QStringLiteral("270103100000"), .table = QStringLiteral("MZ_CFXX"),
                               .amount = 36.8, .quantity = 4, .after = QStringLiteral("林小满")}},
        {"charge", {.action = a::kCharge, .visit = QStringLiteral("1000123"), .table = QStringLiteral("MZ_MXZ"),
                    .amount = 56.8, .quantity = 3}},
        {"refund", {.action = a::kRefund, .visit = QStringLiteral("1000123"), .prescription = QStringLiteral("270103100000"),
                    .table = QStringLiteral("MZ_MXZ"), .amount = 36.8, .quantity = 1}},
        {"dispensing", {.action = a::kDispensing, .visit = QStringLiteral("1000123"),
                        .prescription = QStringLiteral("270103100000"), .table = QStringLiteral("MZ_MXZ"), .amount = 36.8,
                        .quantity = 1}},
        {"stock-in", {.action = a::kStockIn, .document = QStringLiteral("10523"), .table = QStringLiteral("MZ_YPRK"),
                      .quantity = 240, .after = QStringLiteral("6行")}},
        {"record correction", {.action = a::kRecordCorrection, .visit = QStringLiteral("1000123"),
                               .prescription = QStringLiteral("270103100000"), .table = QStringLiteral("MZ_BL"),
                               .key = QStringLiteral("8812"), .before = QString(60, QChar(0x75c5)),
                               .after = QString(60, QChar(0x5386))}},
        // The longest row: a basic-information save's changes, cut to the limit.
        {"basic information save", {.action = a::kBasicInfoSave, .table = QStringLiteral("MZ_YD"), .quantity = 20,
                                    .after = QString(audit::kTextLimit, QChar(0x836f))}},
    };
    return k;
}

void action(benchmark::State& state, const Kind& kind, bool logged)
{
    Connection& c = db();
    const audit::Actor who(QStringLiteral("收费室"), QStringLiteral("刘思琪"));
    for (auto _ : state) {
        Transaction t(c);
        c.exec(QStringLiteral("UPDATE MZ_System SET Parameter = Parameter WHERE xh = 1"));
        if (logged)
            audit::log(c, who, kind.entry);
        t.commit();
    }
}

double percentile(const std::vector<double>& v, double p)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each kind bare and logged side by side.
    for (const Kind& kind : kinds())
        for (const bool logged : {false, true})
            benchmark::RegisterBenchmark((std::string(logged ? "Logged/" : "Bare/") + kind.name).c_str(),
                                         [&kind, logged](benchmark::State& s) { action(s, kind, logged); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(200)
                ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
                ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); })
                ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
                ->DisplayAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The rows appended here hold as a chain.
    const audit::Check log = audit::check(db());
    std::fprintf(stderr, "%s\n", audit::report(log).toUtf8().constData());
    return log.broken ? 1 : 0;
}
