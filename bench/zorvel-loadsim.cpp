// Workstation load simulator: K workstations (registration desks, doctors,
// tills, pharmacies and a stock-in clerk) run the visit flow at once through
// the same rules classes the windows use, against a PostgreSQL server or an
// embedded file. Prints visits per second and checks the invariants at the
// end; exits non-zero when one fails.
//
//   zorvel-loadsim --embedded /tmp/sim.db [--workstations 8] [--seconds 20 | --visits 500]
//   zorvel-loadsim --server "host=… dbname=… user=… password=…" --force [...]

#include "charging/Charge.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "reports/PrescriptionPrint.h"
#include "schema/Setup.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace zorvel;

namespace {

// A hand-over between roles: visit numbers waiting for the next step.
class Queue {
public:
    void push(const QString& v)
    {
        std::lock_guard<std::mutex> l(m_);
        q_.push_back(v);
        cv_.notify_one();
    }
    bool pop(QString& v, const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait_for(l, std::chrono::milliseconds(50), [&] { return !q_.empty() || stop; });
        if (q_.empty())
            return false;
        v = q_.front();
        q_.pop_front();
        return true;
    }
    void wakeAll() { cv_.notify_all(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QString> q_;
};

struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<int> registered{0}, prescribed{0}, charged{0}, dispensed{0}, refused{0}, errors{0};
    std::atomic<long long> stockedIn{0}; // units added by stock-ins, in tenths
    Queue toDoctor, toTill, toPharmacy;
    int visitLimit = 0;
    std::vector<Drug> drugs;
};

LoginContext contextFor(Connection& c, const char* user, const char* office)
{
    LoginContext ctx;
    ctx.connection = &c;
    ctx.dialect = c.dialect();
    ctx.userName = QString::fromUtf8(user);
    ctx.medOffice = QString::fromUtf8(office);
    ctx.stockMode = QStringLiteral("1");
    return ctx;
}

void desk(Shared& s, Connection& c, int n)
{
    const LoginContext ctx = contextFor(c, "陈小燕", "挂号室");
    RegistrationDesk rules(ctx);
    int i = 0;
    while (!s.stop) {
        if (s.visitLimit && s.registered >= s.visitLimit)
            break;
        RegistrationEntry e;
        e.name = QStringLiteral("患者%1-%2").arg(n).arg(++i);
        e.department = QStringLiteral("内科");
        QString number;
        try {
            if (rules.save(e, rules.previewNumber(), &number) == RegistrationDesk::SaveOutcome::Saved) {
                ++s.registered;
                s.toDoctor.push(number);
            }
        } catch (const DbError&) {
            ++s.errors;
        }
    }
}

void doctor(Shared& s, Connection& c, int n)
{
    const LoginContext ctx = contextFor(c, "周明远", "内科");
    QString visit;
    int k = n;
    while (!s.stop || false) {
        if (!s.toDoctor.pop(visit, s.stop)) {
            if (s.stop)
                break;
            continue;
        }
        PrescriptionHeader h;
        h.name = QStringLiteral("患者");
        h.visitNumber = visit;
        h.appointment = todayText();
        h.prescriptionNumber = MakeTimeCode();
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(visit, h.prescriptionNumber);
        int row = 0;
        for (int j = 0; j < 3; ++j) {
            lines.takeDrug(row, s.drugs[static_cast<size_t>(k++ % static_cast<int>(s.drugs.size()))]);
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QString::number(1 + j),
                          Qt::EditRole);
            row = lines.nextWesternLine(row);
        }
        try {
            const auto r = PrescriptionSave(ctx, h, lines).save();
            if (r.outcome == PrescriptionSave::Outcome::Saved) {
                ++s.prescribed;
                s.toTill.push(visit);
            } else {
                ++s.refused;
            }
        } catch (const DbError&) {
            ++s.errors;
        }
    }
}

void till(Shared& s, Connection& c)
{
    const LoginContext ctx = contextFor(c, "刘思琪", "收费室");
    QString visit;
    while (true) {
        if (!s.toTill.pop(visit, s.stop)) {
            if (s.stop)
                break;
            continue;
        }
        try {
            std::vector<ChargeLine> lines;
            QSqlQuery q = c.exec(QStringLiteral("SELECT XH, SUMJE, SFXM FROM MZ_MXZ WHERE MZID = ? AND ")
                                     + dialect::isEmptyDate(c.dialect(), QStringLiteral("SFDate")) + QStringLiteral(" AND ")
                                     + dialect::isEmptyDate(c.dialect(), QStringLiteral("TFDate")),
                                 {visit});
            while (q.next())
                lines.push_back({q.value(0), q.value(1).toDouble(), q.value(2).toString(), {}});
            const auto r = Charge::charge(ctx, visit, lines, nowStamp());
            if (r.outcome == Charge::Outcome::Charged) {
                ++s.charged;
                s.toPharmacy.push(visit);
            } else {
                ++s.refused;
            }
        } catch (const DbError&) {
            ++s.errors;
        }
    }
}

void pharmacy(Shared& s, Connection& c)
{
    LoginContext ctx = contextFor(c, "吴立群", "药房");
    PrescriptionPrint rules(ctx);
    QString visit;
    while (true) {
        if (!s.toPharmacy.pop(visit, s.stop)) {
            if (s.stop)
                break;
            continue;
        }
        try {
            QSqlQuery q = c.exec(QStringLiteral("SELECT MZCFH FROM MZ_MXZ WHERE MZID = ? AND SFXM = ?"),
                                 {visit, QStringLiteral("药品费")});
            QStringList numbers;
            while (q.next())
                numbers << q.value(0).toString();
            for (const QString& n : numbers)
                rules.stampDispensed(n);
            ++s.dispensed;
        } catch (const DbError&) {
            ++s.errors;
        }
    }
}

// Deliveries keep arriving while the clinic works.
void stockIn(Shared& s, Connection& c)
{
    int k = 0;
    while (!s.stop) {
        const Drug& d = s.drugs[static_cast<size_t>(k++ % static_cast<int>(s.drugs.size()))];
        try {
            Transaction t(c);
            const auto row = stock::find(c, DrugKey{d.ypmc, d.gg, d.grdw, d.lsdw, d.cfl, d.grdj, d.grdjcfh, d.lsdj, d.cfhdj});
            if (row
                && stock::giveBack(c, row->key, 5,
                                   {stock::Kind::StockIn, {}, {}, QStringLiteral("loadsim"), QStringLiteral("入库员"), {}})) {
                t.commit();
                s.stockedIn += 50;
            }
        } catch (const DbError&) {
            ++s.errors;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int fail(const QString& what)
{
    QTextStream(stderr) << "INVARIANT FAILED: " << what << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback = {}) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int workstations = std::max(4, option("--workstations", QStringLiteral("8")).toInt());
    const int seconds = option("--seconds", QStringLiteral("0")).toInt();
    Shared s;
    s.visitLimit = option("--visits", seconds ? QStringLiteral("0") : QStringLiteral("300")).toInt();

    ConnectionSettings settings;
    schema::SetupOptions setup;
    setup.demo = true;
    setup.force = args.contains(QStringLiteral("--force"));
    setup.adminPassword = QStringLiteral("admin");
    try {
        if (!option("--server").isEmpty()) {
            const auto parsed = ConnectionSettings::fromConnInfo(option("--server"));
            if (!parsed)
                return fail(QStringLiteral("cannot read --server"));
            settings = *parsed;
            schema::setupServer(settings, setup);
        } else {
            const QString file = option("--embedded", QStringLiteral("zorvel-loadsim.db"));
            setup.force = true;
            schema::setupEmbedded(file, setup);
            settings = ConnectionSettings::embedded(file);
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("set-up: ") + QString::fromUtf8(e.what()));
    }

    Connection main(QStringLiteral("sim-main"));
    main.configure(settings);
    DrugList drugs({DrugList::Column::DM});
    drugs.load(main, true, DrugList::Choice::All, false);
    for (int i = 0; i < drugs.rowCount(); ++i)
        s.drugs.push_back(drugs.drug(i));
    // Plenty of stock, so that shortages are rare but possible.
    main.exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 2000"));
    const double stockBefore = main.scalar(QStringLiteral("SELECT SUM(CFHSL) FROM MZ_YF")).toDouble();
    const int counterBefore = main.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt();

    // Roles: one stock-in clerk, then desks, doctors, tills and pharmacies in turn.
    // Each workstation opens its own connection in its own thread.
    std::vector<std::thread> threads;
    auto start = [&](auto fn) {
        const QString name = QStringLiteral("sim-%1").arg(threads.size());
        threads.emplace_back([fn, name, settings] {
            Connection c(name);
            c.configure(settings);
            fn(c);
        });
    };
    QElapsedTimer timer;
    timer.start();
    start([&](Connection& c) { stockIn(s, c); });
    for (int i = 0; i < workstations - 1; ++i) {
        switch (i % 4) {
        case 0:
            start([&, i](Connection& c) { desk(s, c, i); });
            break;
        case 1:
            start([&, i](Connection& c) { doctor(s, c, i); });
            break;
        case 2:
            start([&](Connection& c) { till(s, c); });
            break;
        default:
            start([&](Connection& c) { pharmacy(s, c); });
            break;
        }
    }
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    } else {
        while (s.dispensed + s.refused < s.visitLimit && timer.elapsed() < 600000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    s.stop = true;
    s.toDoctor.wakeAll();
    s.toTill.wakeAll();
    s.toPharmacy.wakeAll();
    for (auto& t : threads)
        t.join();
    const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;

    QTextStream out(stdout);
    out << "workstations " << workstations << ", " << QString::number(elapsed, 'f', 1) << " s: registered "
        << s.registered << ", prescribed " << s.prescribed << ", charged " << s.charged << ", dispensed " << s.dispensed
        << ", refused " << s.refused << ", database errors " << s.errors << '\n';
    out << "visits per second (charged): " << QString::number(s.charged / elapsed, 'f', 1) << '\n';
    out.flush();

    // Invariants.
    int failures = 0;
    const int rows = main.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt();
    const int distinct = main.scalar(QStringLiteral("SELECT COUNT(DISTINCT MZID) FROM MZ_GH")).toInt();
    if (rows != distinct)
        failures += fail(QStringLiteral("visit numbers not unique: %1 rows, %2 numbers").arg(rows).arg(distinct));
    const int counter = main.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt();
    if (counter != counterBefore + rows)
        failures += fail(QStringLiteral("counter %1, expected %2").arg(counter).arg(counterBefore + rows));
    const int chargedLines = main.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE ")
                                         + dialect::isNotEmptyDate(main.dialect(), QStringLiteral("SFDate")))
                                 .toInt();
    if (chargedLines != s.charged) // one drug line per visit, charged by exactly one successful charge
        failures += fail(QStringLiteral("%1 charged lines for %2 charges").arg(chargedLines).arg(s.charged));
    const double taken = main.scalar(QStringLiteral("SELECT COALESCE(SUM(c.SL), 0) FROM MZ_CFXX c JOIN MZ_MXZ m ON "
                                                    "m.MZID = c.MZID AND m.MZCFH = c.MZCFH WHERE ")
                                     + dialect::isNotEmptyDate(main.dialect(), QStringLiteral("m.SFDate")))
                             .toDouble();
    const double stockAfter = main.scalar(QStringLiteral("SELECT SUM(CFHSL) FROM MZ_YF")).toDouble();
    const double expected = stockBefore + static_cast<double>(s.stockedIn) / 10.0 - taken;
    if (qAbs(stockAfter - expected) > 1e-6)
        failures += fail(QStringLiteral("stock %1, expected %2").arg(stockAfter).arg(expected));
    if (main.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE CFHSL < 0")).toInt() > 0)
        failures += fail(QStringLiteral("stock below zero"));
    if (failures == 0)
        out << "invariants hold: unique visit numbers, exact counter, each line charged once, stock conserved and "
               "never negative\n";
    return failures == 0 ? 0 : 1;
}
