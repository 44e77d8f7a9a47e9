// The combined query and the settlement reports on a ten-year clinic, on the
// embedded file and on the server:
// - CombinedFirstRows: a query matching every charged line (over a million
//   on the default dataset) until its first screen of rows can be shown;
// - CombinedAllRows: the same until every row is counted and the list can
//   scroll to its end;
// - CombinedScroll: one screen of rows anywhere in that result;
// - CombinedSort: the first screen of the same result sorted by 姓名;
// - Settlement*: each of the three reports over one month.
//
// The dataset is made once by a simple generator of its own and kept for
// later runs: ZORVEL_BENCH_VISITS visits (default 1,000,000) over 2015–2024,
// each with a registration and one or two charge lines, in
// $ZORVEL_BENCH_DIR (default /tmp/zorvel-bench) and, when ZORVEL_BENCH_PG or
// ZORVEL_TEST_PG names a server, in a database of its own there.
#include "db/Connection.h"
#include "queries/CombinedQuery.h"
#include "queries/PagedRows.h"
#include "queries/Settlement.h"
#include "schema/Setup.h"
#include "startup/LoginContext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace zorvel;

namespace {

int visitCount()
{
    const int n = qEnvironmentVariableIntValue("ZORVEL_BENCH_VISITS");
    return n > 0 ? n : 1000000;
}

QString stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

const QString kEmpty = QStringLiteral("1900-01-01 00:00:00");

// Inserts rows many at a time: one statement per batch of rows.
class BatchInsert {
public:
    BatchInsert(Connection& c, QString head, int columns)
        : c_(c)
        , head_(std::move(head))
        , columns_(columns)
        // The embedded driver looks every parameter up by position, which
        // grows with the square of their number: small batches there.
        , batch_(c.isServer() ? 400 : 20)
    {
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        row_ = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    ~BatchInsert() { flush(); }
    void add(const QVariantList& values)
    {
        binds_ += values;
        if (++rows_ == batch_)
            flush();
    }
    void flush()
    {
        if (rows_ == 0)
            return;
        QStringList all;
        for (int i = 0; i < rows_; ++i)
            all << row_;
        c_.exec(head_ + QStringLiteral(" VALUES ") + all.join(QLatin1Char(',')), binds_);
        binds_.clear();
        rows_ = 0;
    }

private:
    Connection& c_;
    QString head_;
    int columns_;
    int batch_;
    QString row_;
    QVariantList binds_;
    int rows_ = 0;
};

void generate(Connection& c, int visits)
{
    static const char16_t* family = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
    static const char16_t* given = u"明华建国丽芳伟强敏静磊洋艳勇军杰娟涛超霞平";
    const QStringList offices = {"内科", "外科", "儿科", "妇科", "中医科", "五官科"};
    const QStringList desks = {"王挂号", "李挂号", "赵挂号"};
    const QStringList tills = {"刘思琪", "陈收费", "孙收费"};
    const QStringList drugsFee = {"中西药费", "中西药费", "中西药费", "中草药费"};
    const QStringList exams = {"心电图", "血常规", "B超", "针灸"};
    QRandomGenerator rng(2024);
    const QDateTime first(QDate(2015, 1, 1), QTime(8, 0));
    const qint64 span = first.secsTo(QDateTime(QDate(2024, 12, 31), QTime(17, 0)));

    c.begin();
    BatchInsert gh(c, QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZSEX, MZAGEONE, MZADDRESS, MZTEL, GHKS, "
                                     "GHDoctor, GHYYDate, JE, GHCreateDate, GHOperator, THDate, THOperator)"),
                   14);
    BatchInsert mxz(c, QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, MZSEX, MZADDRESS, MZTEL, FYLX, SFXM, "
                                      "JZKS, ZXKS, DJ, SL, SUMJE, GRJJE, MainDoctor, CreateDate, SFDate, SFOperator, "
                                      "TFDate, TFOperator, FYDate, TYDate, GHYYDate)"),
                    23);
    for (int i = 0; i < visits; ++i) {
        const QDateTime at = first.addSecs(span * i / visits);
        const QString visit = QString::number(10000000 + i);
        const QString name = QString(QChar(family[rng.bounded(20)])) + QChar(given[rng.bounded(20)])
            + (rng.bounded(2) ? QString(QChar(given[rng.bounded(20)])) : QString());
        const QString sex = rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女");
        const QString office = offices[static_cast<int>(rng.bounded(offices.size()))];
        const QString doctor = office + QStringLiteral("医生%1").arg(rng.bounded(3) + 1);
        const QString address = QStringLiteral("南京市鼓楼区中山北路%1号").arg(rng.bounded(500) + 1);
        const QString tel = QStringLiteral("139%1").arg(rng.bounded(100000000), 8, 10, QLatin1Char('0'));
        const bool withdrawn = rng.bounded(50) == 0;
        gh.add({visit, name, sex, QString::number(rng.bounded(80) + 1), address, tel, office, doctor, stamp(at),
                5.0 * (1 + rng.bounded(3)), stamp(at), desks[i % 3], withdrawn ? stamp(at.addSecs(1800)) : kEmpty,
                withdrawn ? desks[(i + 1) % 3] : QString()});
        if (withdrawn)
            continue;
        const int lines = rng.bounded(5) == 0 ? 2 : 1;
        for (int k = 0; k < lines; ++k) {
            const bool drug = k == 0;
            const QString fee = drug ? drugsFee[static_cast<int>(rng.bounded(4))] : QStringLiteral("检查费");
            const double price = drug ? 1 + rng.bounded(20000) / 100.0 : 20.0 + 5 * rng.bounded(6);
            const double cost = drug ? price * 0.7 : 0;
            const QDateTime created = at.addSecs(600 + k);
            const bool charged = rng.bounded(20) != 0;
            const bool refunded = charged && rng.bounded(50) == 0;
            mxz.add({visit, created.toString(QStringLiteral("yyMMddhhmmss")), name, sex, address, tel, fee,
                     drug ? QStringLiteral("药品费") : exams[static_cast<int>(rng.bounded(4))], office,
                     drug ? QStringLiteral("西药房") : office, price, 1.0, price, cost, doctor, stamp(created),
                     charged ? stamp(created.addSecs(1200)) : kEmpty, charged ? tills[i % 3] : QString(),
                     refunded ? stamp(created.addDays(1)) : kEmpty, refunded ? tills[(i + 1) % 3] : QString(),
                     charged && drug ? stamp(created.addSecs(1800)) : kEmpty, kEmpty, stamp(at)});
        }
    }
    gh.flush();
    mxz.flush();
    c.commit();
    c.exec(QStringLiteral("ANALYZE"));
}

// A clinic database of the dataset's size on one back end, made when missing.
std::unique_ptr<Connection> dataset(bool server, QString* why)
{
    const int visits = visitCount();
    ConnectionSettings settings;
    if (server) {
        QString conninfo = qEnvironmentVariable("ZORVEL_BENCH_PG");
        if (conninfo.isEmpty())
            conninfo = qEnvironmentVariable("ZORVEL_TEST_PG");
        const auto admin = ConnectionSettings::fromConnInfo(conninfo);
        if (!admin) {
            *why = QStringLiteral("no server: set ZORVEL_BENCH_PG");
            return nullptr;
        }
        const QString name = QStringLiteral("zorvel_bench_queries_%1").arg(visits);
        Connection a(QStringLiteral("bench-admin"));
        a.configure(*admin);
        if (!a.scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).isValid())
            a.exec(QStringLiteral("CREATE DATABASE ") + name);
        a.close();
        settings = *admin;
        settings.database = name;
    } else {
        QDir dir(qEnvironmentVariable("ZORVEL_BENCH_DIR", QStringLiteral("/tmp/zorvel-bench")));
        dir.mkpath(QStringLiteral("."));
        settings = ConnectionSettings::embedded(dir.filePath(QStringLiteral("queries-%1.db").arg(visits)), true);
    }
    auto c = std::make_unique<Connection>(server ? QStringLiteral("bench-pg") : QStringLiteral("bench-sqlite"));
    c->configure(settings);
    if (!schema::hasClinicTables(*c)) {
        schema::SetupOptions o;
        o.adminPassword = QStringLiteral("admin");
        if (server) {
            c->close();
            schema::setupServer(settings, o);
        } else {
            c->begin();
            schema::createSchema(*c);
            schema::insertSuppliedRows(*c, o);
            c->commit();
        }
    }
    if (c->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt() < visits) {
        std::fprintf(stderr, "generating %d visits on %s …\n", visits, server ? "the server" : "the embedded file");
        c->exec(QStringLiteral("DELETE FROM MZ_GH"));
        c->exec(QStringLiteral("DELETE FROM MZ_MXZ"));
        generate(*c, visits);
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
            slot->ctx.connection = slot->connection.get();
            slot->ctx.dialect = slot->connection->dialect();
            slot->ctx.userName = QStringLiteral("刘思琪");
        }
    }
    return *slot;
}

// The combined query of every charged line since 2015, as "收费查询" runs it.
void prepare(PagedRowsModel& model, Backend& b)
{
    const auto mode = combined::mode(QStringLiteral("MZ_MXZ"));
    const combined::Where w = combined::where(
        b.ctx.dialect, *mode, {{{}, QStringLiteral("收费日期"), QStringLiteral(">="), QStringLiteral("2015-01-01")}});
    if (!w.refused.isEmpty())
        throw std::runtime_error(w.refused.toStdString());
    model.setQuery(b.connection.get(), mode->table, mode->key, mode->columns, {w.sql, w.binds});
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

const QString kMonthFrom = QStringLiteral("2024-06-01 00:00:00");
const QString kMonthTo = QStringLiteral("2024-06-30 23:59:59");

void BM_SettlementRegistration(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(settlement::registration(b.ctx, kMonthFrom, kMonthTo).rowCount());
}

void BM_SettlementCharging(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(settlement::charging(b.ctx, kMonthFrom, kMonthTo).rowCount());
}

void BM_SettlementIncome(benchmark::State& state, bool server)
{
    Backend& b = backend(server);
    if (!ready(state, b))
        return;
    const auto income = state.range(0) ? settlement::Income::All : settlement::Income::Drugs;
    for (auto _ : state) {
        const auto rows = settlement::incomeRows(b.ctx, income, kMonthFrom, kMonthTo);
        benchmark::DoNotOptimize(settlement::incomeReport(rows).rowCount());
        benchmark::DoNotOptimize(settlement::incomeSeries(rows, QDate(2024, 6, 1), QDate(2024, 6, 30)).byDay.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
        benchmark::RegisterBenchmark(("SettlementRegistration" + on).c_str(), BM_SettlementRegistration, server)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SettlementCharging" + on).c_str(), BM_SettlementCharging, server)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SettlementIncome" + on).c_str(), BM_SettlementIncome, server)
            ->ArgName("all")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& b : gBackends)
        b.reset();
    return 0;
}
