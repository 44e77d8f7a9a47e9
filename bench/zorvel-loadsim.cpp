// Workstation load simulator: registration desks, doctors, two tills racing
// for the same visits, pharmacies, a refund desk, a drug-return counter and a
// stock room (receipts and returns to suppliers) work at once, each with its own connection, through the
// rules classes the windows use, against a PostgreSQL server or an embedded
// file. Prints what was done, a table of each kind of step's wall time and
// round trips (LoadSimSteps.h), and then the final check (LoadSimChecks.h),
// plain SQL over the database alone; exits non-zero when a rule is broken.

#include "CommandLine.h"
#include "LoadSimChecks.h"
#include "LoadSimSteps.h"
#include "audit/OperationLog.h"
#include "charging/Charge.h"
#include "charging/RefundDesk.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "pharmacy/Dispensing.h"
#include "pharmacy/DrugReturn.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "reports/PrescriptionPrint.h"
#include "schema/Setup.h"
#include "startup/LoginContext.h"
#include "stock/DocumentNumbers.h"
#include "stock/Stock.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace zorvel;
using zorvel::bench::optionValue;
using zorvel::loadsim::Step;

namespace {

const char* kUsage =
    "usage:\n"
    "  zorvel-loadsim --embedded FILE [--force | --reuse] [options]\n"
    "  PGPASSWORD=... zorvel-loadsim --server \"host=... port=... dbname=... user=...\" [--force | --reuse] [options]\n"
    "  zorvel-loadsim --embedded FILE | --server CONNINFO --check | --check-sql\n"
    "\n"
    "  --embedded FILE    the database file. An existing file is refused unless --force (set-up\n"
    "                     replaces it and keeps it as FILE.bak-<time>) or --reuse (run on it)\n"
    "  --server CONNINFO  an existing PostgreSQL database; its password comes from PGPASSWORD or\n"
    "                     ~/.pgpass (password=... in CONNINFO works too). Holding the clinic's tables\n"
    "                     already it is refused unless --force (tables made anew) or --reuse\n"
    "  --check            only run the final check on what the database holds\n"
    "  --check-sql        print the final check's statements for the chosen back end, one a line\n"
    "                     (to read their plans with EXPLAIN), and run nothing\n"
    "  --workstations N   workstations at once, at least 8 (default 8)\n"
    "  --seconds S        run for S seconds\n"
    "  --visits N         register N visits and run until each is through (default 300)\n"
    "  --reopen N         each workstation opens its connection afresh after N actions\n"
    "  --drugs N          prescribe and stock at most N of the Western drugs, spread over the\n"
    "                     dictionary (default 300; 0 all of them)\n"
    "  --reconnect-wait S each workstation waits up to S seconds for a restarting server before an\n"
    "                     action gives up (default 30, as at a workstation; 0 gives up at once)\n"
    "  --tolerate-errors  database errors during the run (faults injected on purpose) do not\n"
    "                     fail the run; the final check still does\n"
    "\n"
    "Exit status: 0 every rule holds; 1 a rule is broken; 2 bad arguments or set-up refused;\n"
    "3 the database could not be reached for the check; 4 database errors during the run.\n";

struct Job {
    QString visit;
    QString prescription;
};

// A hand-over between workstations.
class Queue {
public:
    void push(Job j)
    {
        std::lock_guard<std::mutex> l(m_);
        q_.push_back(std::move(j));
        cv_.notify_one();
    }
    bool pop(Job& j, const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait_for(l, std::chrono::milliseconds(50), [&] { return !q_.empty() || stop; });
        if (q_.empty())
            return false;
        j = std::move(q_.front());
        q_.pop_front();
        return true;
    }
    void wakeAll() { cv_.notify_all(); }
    size_t size()
    {
        std::lock_guard<std::mutex> l(m_);
        return q_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> q_;
};

struct Counters {
    std::atomic<int> registered{0}, prescribed{0}, charged{0}, lostRaces{0}, shortages{0}, dispensed{0},
        notDispensed{0}, refundedBefore{0}, refundedAfter{0}, returned{0}, stockIns{0}, supplierReturns{0},
        supplierReturnsRefused{0};
    std::atomic<int> errors{0}, lost{0};
};

struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<int> inFlight{0}; // jobs waiting in a queue or being worked on
    Counters n;
    int visitLimit = 0;
    int reopenEvery = 0;
    std::vector<Drug> drugs;
    Queue toDoctor, toPharmacy, toRefund, toReturn;
    std::vector<std::unique_ptr<Queue>> tills; // every visit goes to every till

    // Which till won each visit: two wins for one visit is a double charge.
    std::mutex winsMutex;
    std::map<QString, int> wins;
    std::vector<QString> doubleWins;

    std::mutex errorMutex;
    std::map<QString, int> errorTexts;

    loadsim::StepLog steps;

    void send(Queue& q, Job j)
    {
        ++inFlight;
        q.push(std::move(j));
    }
    void noteError(const std::exception& e)
    {
        const auto* db = dynamic_cast<const DbError*>(&e);
        ++n.errors;
        if (db && db->connectionLost())
            ++n.lost;
        const QString text = db ? db->message() : QString::fromUtf8(e.what());
        std::lock_guard<std::mutex> l(errorMutex);
        ++errorTexts[text.section(QLatin1Char('\n'), 0, 1).simplified()];
    }
};

bool chance(int percent)
{
    return static_cast<int>(QRandomGenerator::global()->bounded(100)) < percent;
}

LoginContext contextFor(Connection& c, const char* user, const char* office)
{
    return LoginContext::forOperator(c, QString::fromUtf8(office), QString::fromUtf8(user), true);
}

// One workstation's loop: takes a job from its queue (or none, for the
// desk and the stock room) and does it; a failure is counted and the next
// action goes on, as at a real workstation after the message box. Each step
// done is timed with its connection's traffic.
class Workstation {
public:
    Workstation(Shared& s, Connection& c)
        : s_(s)
        , c_(c)
        , clock_(c)
    {
    }
    ~Workstation() { s_.steps.add(std::move(clock_.samples())); }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    // Runs act until the run stops; act says which step it did, or nothing
    // when there was nothing to do. pause: a rest after each action, not
    // timed. wait: while it holds, no job is taken (the next station's
    // queue is full).
    void loop(Queue* from, const std::function<std::optional<Step>(const Job&)>& act,
              std::chrono::milliseconds pause = {}, const std::function<bool()>& wait = {})
    {
        while (true) {
            // Work still queued when the run stops is left undone, as at
            // closing time.
            if (s_.stop)
                return;
            if (wait && wait()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            Job j;
            if (from && !from->pop(j, s_.stop))
                continue;
            try {
                clock_.start();
                if (const std::optional<Step> done = act(j))
                    clock_.done(*done);
            } catch (const std::exception& e) {
                s_.noteError(e);
                // Give a restarting server a moment instead of hammering it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (from)
                --s_.inFlight;
            if (s_.reopenEvery > 0 && ++actions_ % s_.reopenEvery == 0)
                c_.close(); // the next action opens it afresh
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
    }

private:
    Shared& s_;
    Connection& c_;
    loadsim::StepClock clock_;
    int actions_ = 0;
};

void desk(Shared& s, Connection& c, int n)
{
    const LoginContext ctx = contextFor(c, "陈小燕", "挂号室");
    RegistrationDesk rules(ctx);
    int i = 0;
    Workstation(s, c).loop(nullptr, [&](const Job&) -> std::optional<Step> {
        // Registration is quick: patients wait while the waiting room is full.
        if ((s.visitLimit && s.n.registered >= s.visitLimit) || s.toDoctor.size() > 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return std::nullopt;
        }
        RegistrationEntry e;
        e.name = QStringLiteral("患者%1-%2").arg(n).arg(++i);
        e.department = QStringLiteral("内科");
        QString number;
        if (rules.save(e, rules.previewNumber(), &number) != RegistrationDesk::SaveOutcome::Saved)
            return std::nullopt;
        ++s.n.registered;
        s.send(s.toDoctor, {number, {}});
        return Step::Registration;
    });
}

void doctor(Shared& s, Connection& c, int n)
{
    const LoginContext ctx = contextFor(c, "周明远", "内科");
    int k = n;
    // Patients wait while the tills' queue is long; the desks then wait for
    // the doctors, so visits are registered as fast as they are charged.
    const auto tillsBusy = [&s] { return s.tills.front()->size() > 20; };
    const auto prescribe = [&](const Job& j) -> std::optional<Step> {
        PrescriptionHeader h;
        h.name = QStringLiteral("患者");
        h.visitNumber = j.visit;
        h.appointment = todayText();
        h.prescriptionNumber = MakeTimeCode(); // one-second resolution: visits share numbers
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(j.visit, h.prescriptionNumber);
        int row = 0;
        for (int i = 0; i < 3; ++i) {
            lines.takeDrug(row, s.drugs[static_cast<size_t>(k++) % s.drugs.size()]);
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QString::number(1 + i),
                          Qt::EditRole);
            row = lines.nextWesternLine(row);
        }
        const auto r = PrescriptionSave(ctx, h, lines).save();
        if (r.outcome != PrescriptionSave::Outcome::Saved)
            return std::nullopt;
        ++s.n.prescribed;
        for (auto& till : s.tills)
            s.send(*till, {j.visit, r.prescriptionNumber});
        return Step::PrescriptionSave;
    };
    Workstation(s, c).loop(&s.toDoctor, prescribe, {}, tillsBusy);
}

// Every till gets every visit: exactly one charge may win.
void till(Shared& s, Connection& c, Queue& mine, const char* cashier)
{
    const LoginContext ctx = contextFor(c, cashier, "收费室");
    Workstation(s, c).loop(&mine, [&](const Job& j) -> std::optional<Step> {
        std::vector<ChargeLine> lines;
        QSqlQuery q = c.exec(QStringLiteral("SELECT XH, SUMJE, SFXM FROM MZ_MXZ WHERE MZID = ? AND ")
                                 + dialect::isEmptyDate(c.dialect(), QStringLiteral("SFDate")) + QStringLiteral(" AND ")
                                 + dialect::isEmptyDate(c.dialect(), QStringLiteral("TFDate")),
                             {j.visit});
        while (q.next())
            lines.push_back({q.value(0), q.value(1).toDouble(), q.value(2).toString(), {}});
        q.finish();
        const auto r = Charge::charge(ctx, j.visit, lines, nowStamp());
        switch (r.outcome) {
        case Charge::Outcome::Charged: {
            ++s.n.charged;
            {
                std::lock_guard<std::mutex> l(s.winsMutex);
                if (++s.wins[j.visit] == 2)
                    s.doubleWins.push_back(j.visit);
            }
            s.send(s.toPharmacy, j);
            if (chance(12))
                s.send(s.toRefund, j); // races the pharmacy
            return Step::ChargeWon;
        }
        case Charge::Outcome::StockShort:
            ++s.n.shortages;
            return Step::ChargeStockShort;
        default:
            ++s.n.lostRaces;
            return Step::ChargeRaceLost;
        }
    });
}

// Dispenses by visit and prescription number, as the dispensing window does
// with the row taken from its picker; an unpaid prescription is not handed
// out (the window's question is answered "no").
void pharmacy(Shared& s, Connection& c)
{
    LoginContext ctx = contextFor(c, "吴立群", "药房");
    Workstation(s, c).loop(&s.toPharmacy, [&](const Job& j) -> std::optional<Step> {
        Dispensing rules(ctx);
        RowsModel picked({});
        picked.load(c, QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? AND SFXM = ?"),
                    {j.visit, j.prescription, QStringLiteral("药品费")});
        PrescriptionPrint print(ctx);
        print.setVisitNumber(j.visit);
        if (picked.rowCount() == 0 || rules.take(picked, 0) == Dispensing::Choice::Rejected) {
            ++s.n.notDispensed;
            return Step::NotDispensed;
        }
        const Dispensing::Readiness ready = rules.readiness(print);
        if (!ready.state.waiting || ready.state.unpaid) {
            ++s.n.notDispensed;
            return Step::NotDispensed;
        }
        if (!print.stampDispensed(j.prescription)) {
            ++s.n.notDispensed;
            return Step::NotDispensed;
        }
        ++s.n.dispensed;
        if (chance(10))
            s.send(s.toRefund, j);
        else if (chance(10))
            s.send(s.toReturn, j);
        return Step::Dispensed;
    });
}

// The patient brings the drugs back to the pharmacy; then asks for the money
// back, or takes them again.
void drugReturns(Shared& s, Connection& c)
{
    const LoginContext ctx = contextFor(c, "吴立群", "药房");
    Workstation(s, c).loop(&s.toReturn, [&](const Job& j) -> std::optional<Step> {
        DrugReturn rules(ctx);
        rules.patients().load(c, QStringLiteral("SELECT MZID, MZNAME FROM MZ_GH WHERE MZID = ?"), {j.visit});
        rules.choosePatient(0);
        for (int row = 0; row < rules.prescriptions().rowCount(); ++row) {
            if (rules.prescriptions().value(row, QStringLiteral("MZCFH")).toString().trimmed() != j.prescription)
                continue;
            if (rules.returnDrugs(row) != DrugReturn::Outcome::Returned)
                return Step::DrugNotReturned;
            ++s.n.returned;
            s.send(chance(50) ? s.toRefund : s.toPharmacy, j);
            return Step::DrugReturned;
        }
        return Step::DrugNotReturned;
    });
}

void refunds(Shared& s, Connection& c)
{
    const LoginContext ctx = contextFor(c, "刘思琪", "收费室");
    Workstation(s, c).loop(&s.toRefund, [&](const Job& j) -> std::optional<Step> {
        RefundDesk rules(ctx);
        if (!rules.query(j.visit))
            return Step::RefundNotMade;
        for (int row = 0; row < rules.prescriptions().rowCount(); ++row) {
            if (rules.prescriptions().value(row, QStringLiteral("MZCFH")).toString().trimmed() != j.prescription)
                continue;
            const bool wasDispensed =
                !isEmptyDate(c.scalar(QStringLiteral("SELECT MAX(FYDate) FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ?"),
                                      {j.visit, j.prescription}));
            if (rules.refund(row).outcome != Refund::Outcome::Refunded)
                return Step::RefundNotMade;
            ++(wasDispensed ? s.n.refundedAfter : s.n.refundedBefore);
            return wasDispensed ? Step::RefundAfterDispensing : Step::RefundBeforeDispensing;
        }
        return Step::RefundNotMade;
    });
}

// The lots deliveries bring: their expiry days from today, one lot number
// per day (the number names it), some close to their end, one already past
// it (taken in as the stock-in window takes it, after its question), so
// that charges must skip it.
const int kLotDays[] = {-2, 3, 9, 120, 400, 800};

stock::Lot lotIn(int days)
{
    const QDate day = QDate::currentDate().addDays(days);
    return {QStringLiteral("SIM") + day.toString(QStringLiteral("yyyyMMdd")), day.toString(QStringLiteral("yyyy-MM-dd"))};
}

stock::Lot anyLot()
{
    return lotIn(kLotDays[QRandomGenerator::global()->bounded(static_cast<quint32>(std::size(kLotDays)))]);
}

// A stock-in receipt of one drug of a lot: its number, the receipt row and
// the batch change together.
void receive(Connection& c, const Drug& d, double quantity, const QString& time, const stock::Lot& lot)
{
    Transaction t(c);
    const QString number = QString::number(documents::issue(c, documents::Kind::StockIn));
    const QVariantMap columns{{QStringLiteral("DM"), d.dm},           {QStringLiteral("PYM"), d.pym},
                              {QStringLiteral("ZDYM"), d.zdym},       {QStringLiteral("YPMC"), d.ypmc},
                              {QStringLiteral("YPBM"), d.ypbm},       {QStringLiteral("GG"), d.gg},
                              {QStringLiteral("JLDW"), d.jldw},       {QStringLiteral("GRDW"), d.grdw},
                              {QStringLiteral("LSDW"), d.lsdw},       {QStringLiteral("GRDJ"), d.grdj},
                              {QStringLiteral("GRDJCFH"), d.grdjcfh}, {QStringLiteral("LSDJ"), d.lsdj},
                              {QStringLiteral("CFL"), d.cfl},         {QStringLiteral("CFHDJ"), d.cfhdj},
                              {QStringLiteral("YPFL"), d.ypfl},       {QStringLiteral("PH"), stock::numberValue(lot)},
                              {QStringLiteral("YXQ"), stock::expiryValue(lot)}};
    QStringList names, marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    names << QStringLiteral("RKDH") << QStringLiteral("RKSL") << QStringLiteral("CFHSL") << QStringLiteral("RKJE")
          << QStringLiteral("RKOperator") << QStringLiteral("RKDate");
    marks << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?")
          << QStringLiteral("?") << QStringLiteral("?");
    values << number << (d.cfl > 0 ? quantity / d.cfl : quantity) << quantity << quantity * d.cfhdj
           << QStringLiteral("入库员") << time;
    c.exec(QStringLiteral("INSERT INTO MZ_YPRK (%1) VALUES (%2)").arg(names.join(QStringLiteral(", ")),
                                                                   marks.join(QStringLiteral(", "))),
           values);
    const stock::Movement why{stock::Kind::StockIn, {}, {}, number, QStringLiteral("入库员"), time};
    stock::receive(c, stock::matchOf(DrugKey{d.ypmc, d.gg, d.grdw, d.lsdw, d.cfl, d.grdj, d.grdjcfh, d.lsdj, d.cfhdj, lot}),
                   columns, quantity, why);
    // As the stock-in window's save, with its row in the operation log.
    audit::log(c, audit::Actor(QStringLiteral("药房"), QStringLiteral("入库员")),
               {.action = audit::action::kStockIn, .document = number, .table = QStringLiteral("MZ_YPRK"),
                .quantity = quantity, .time = time});
    t.commit();
}

// The row of a pick list that holds the drug by its name; -1 when none does.
int rowOf(DrugPickList& list, const QString& name)
{
    for (int row = 0; row < list.count(); ++row)
        if (list.value(row, QStringLiteral("YPMC")).toString().trimmed() == name.trimmed())
            return row;
    return -1;
}

const Drug& anyDrug(const Shared& s)
{
    return s.drugs[QRandomGenerator::global()->bounded(static_cast<quint32>(s.drugs.size()))];
}

// A delivery of one to three drugs on one receipt, as the stock-in window
// makes it: looked up in the dictionary, its prices as they stand there.
Step deliver(Shared& s, StockIn& in)
{
    in.start();
    for (int i = 1 + static_cast<int>(QRandomGenerator::global()->bounded(3)); i > 0; --i) {
        const Drug& d = anyDrug(s);
        in.nameTyped(d.ypmc);
        if (!in.choose(rowOf(in.dictionary(), d.ypmc)).message.isEmpty())
            continue;
        in.entry()[StockIn::Field::Supplier] = QStringLiteral("国药控股");
        in.entry()[StockIn::Field::Quantity] = QString::number(1 + QRandomGenerator::global()->bounded(10));
        const stock::Lot lot = anyLot();
        in.entry()[StockIn::Field::Lot] = lot.number;
        in.entry()[StockIn::Field::Expiry] = lot.expiry;
        // An expiry past (or today) is asked about: the stock room says yes.
        const StockIn::Step added = in.add();
        if (!added.question.isEmpty()) {
            in.accept(added);
            in.add();
        } // the same drug and lot twice is refused, as in the window
    }
    if (in.document().count() == 0) {
        in.cancel();
        return Step::StockInNotSaved;
    }
    if (in.save().outcome != StockIn::SaveResult::Outcome::Saved)
        return Step::StockInNotSaved;
    ++s.n.stockIns;
    return Step::StockInSaved;
}

// A return to the supplier of a few units of a batch, now and then of all
// it held when chosen: a till may take some meanwhile, and the return is
// then refused whole.
Step sendBack(Shared& s, SupplierReturn& back)
{
    using F = SupplierReturn::Field;
    back.start();
    const Drug& d = anyDrug(s);
    back.nameTyped(d.ypmc);
    back.choose(rowOf(back.stock(), d.ypmc));
    const double onHand = back.entry()[F::OnHand].toDouble();
    const double quantity = chance(3) ? onHand : std::min(onHand, 1.0 + QRandomGenerator::global()->bounded(5));
    if (quantity <= 0) {
        back.cancel();
        return Step::SupplierReturnNotMade;
    }
    back.entry()[F::Supplier] = QStringLiteral("国药控股");
    back.entry()[F::Quantity] = QString::number(quantity);
    back.add();
    if (back.document().count() == 0) {
        back.cancel();
        return Step::SupplierReturnNotMade;
    }
    const auto r = back.save();
    if (r.outcome == SupplierReturn::SaveResult::Outcome::Saved) {
        ++s.n.supplierReturns;
        return Step::SupplierReturnSaved;
    }
    if (r.outcome == SupplierReturn::SaveResult::Outcome::Refused) {
        ++s.n.supplierReturnsRefused;
        back.cancel();
        return Step::SupplierReturnRefused;
    }
    return Step::SupplierReturnNotMade;
}

// The stock room: deliveries keep arriving and some drugs go back to their
// supplier while the tills and refunds work on the same batches.
void stockRoom(Shared& s, Connection& c)
{
    const LoginContext ctx = contextFor(c, "吴立群", "药房");
    StockIn in(ctx);
    SupplierReturn back(ctx);
    bool opened = false;
    Workstation(s, c).loop(
        nullptr,
        [&](const Job&) {
            if (!opened) {
                in.open();
                opened = true;
                return Step::StockRoomOpened;
            }
            return chance(60) ? deliver(s, in) : sendBack(s, back);
        },
        std::chrono::milliseconds(20));
}

// Fills every drug up to plenty by stock-in receipts of a lot that lasts,
// so that shortages are rare but possible and every unit is accounted for by
// a document.
void stockUp(Connection& c, const std::vector<Drug>& drugs)
{
    const QString time = nowStamp();
    for (const Drug& d : drugs)
        if (d.cfhsl < 2000)
            receive(c, d, 2000 - d.cfhsl, time, lotIn(600));
}

// The Western drugs the workstations prescribe and stock, one batch per
// drug code: all of a small clinic's, and an even spread of at most limit
// over a large dictionary (a generated ten-year dataset holds 50,000), so
// that stocking up stays short. The same on every call while no drug is
// added.
std::vector<Drug> loadDrugs(Connection& c, int limit)
{
    DrugList list({DrugList::Column::DM});
    list.load(c, true, DrugList::Choice::All, false);
    list.readAll();
    std::vector<Drug> western;
    std::set<QString> codes;
    for (int i = 0; i < list.rowCount(); ++i) {
        const Drug d = list.drug(i);
        if (d.ypfl != QStringLiteral("中草药") && codes.insert(d.dm.trimmed()).second)
            western.push_back(d);
    }
    if (limit <= 0 || western.size() <= static_cast<size_t>(limit))
        return western;
    std::vector<Drug> out;
    for (int i = 0; i < limit; ++i)
        out.push_back(western[static_cast<size_t>(i) * western.size() / static_cast<size_t>(limit)]);
    return out;
}

// The final check on a fresh connection; waits up to a minute for a server
// that is restarting.
int finalCheck(const ConnectionSettings& settings, QTextStream& out)
{
    const qint64 patience = settings.dialect == SqlDialect::SqlServer ? 60000 : 0;
    QElapsedTimer waited;
    waited.start();
    QString last;
    do {
        try {
            Connection c(QStringLiteral("sim-check"));
            c.configure(settings);
            c.ensureOpen();
            out << "final check:\n";
            const int failed = loadsim::runChecks(c, out);
            if (failed == 0)
                out << "every rule holds\n";
            else
                out << "RULES BROKEN: " << failed << '\n';
            out.flush();
            return failed == 0 ? 0 : 1;
        } catch (const DbError& e) {
            last = e.message();
            if (patience > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    } while (waited.elapsed() < patience);
    out << "the database could not be reached for the check: " << last << '\n';
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << kUsage;
        return 0;
    }
    const QString embedded = optionValue(args, "--embedded");
    const QString server = optionValue(args, "--server");
    const bool force = args.contains(QStringLiteral("--force"));
    const bool reuse = args.contains(QStringLiteral("--reuse"));
    const bool checkOnly = args.contains(QStringLiteral("--check"));
    if (embedded.isEmpty() == server.isEmpty() || (force && reuse)) {
        err << "choose one of --embedded and --server, and at most one of --force and --reuse\n\n" << kUsage;
        return 2;
    }
    const int workstations = std::max(8, optionValue(args, "--workstations").toInt());
    const int seconds = optionValue(args, "--seconds").toInt();
    Shared s;
    s.visitLimit = seconds > 0 ? 0 : std::max(1, optionValue(args, "--visits", QStringLiteral("300")).toInt());
    s.reopenEvery = optionValue(args, "--reopen").toInt();
    const int drugLimit = optionValue(args, "--drugs", QStringLiteral("300")).toInt();
    const int reconnectWait =
        optionValue(args, "--reconnect-wait", QString::number(Connection::kDefaultReconnectWait)).toInt();

    const std::optional<ConnectionSettings> chosen = bench::databaseFrom(embedded, server, err);
    if (!chosen)
        return 2;
    const ConnectionSettings settings = *chosen;
    if (checkOnly)
        return finalCheck(settings, out);
    if (args.contains(QStringLiteral("--check-sql"))) {
        for (const loadsim::Check& check : loadsim::checks(settings.dialect))
            for (const QString& sql : check.violations)
                out << sql << ";\n";
        return 0;
    }

    schema::SetupOptions setup;
    setup.demo = true;
    setup.force = force;
    setup.adminPassword = QStringLiteral("admin");
    try {
        if (!reuse) {
            if (!server.isEmpty()) {
                schema::setupServer(settings, setup);
            } else {
                if (QFileInfo::exists(embedded) && !force) {
                    err << embedded << " exists: add --force to replace it (it is kept as a backup) or --reuse "
                                       "to run on it\n";
                    return 2;
                }
                schema::setupEmbedded(embedded, setup);
            }
        }
    } catch (const schema::SetupError& e) {
        err << "set-up: " << e.message() << '\n';
        return 2;
    } catch (const DbError& e) {
        err << "set-up: " << e.message() << '\n';
        return 3;
    }

    try {
        Connection main(QStringLiteral("sim-main"));
        main.configure(settings);
        s.drugs = loadDrugs(main, drugLimit);
        if (s.drugs.empty()) {
            err << "the database holds no Western drugs in stock: not a simulator database\n";
            return 2;
        }
        stockUp(main, s.drugs);
        s.drugs = loadDrugs(main, drugLimit);
    } catch (const DbError& e) {
        err << "preparing the stock: " << e.message() << '\n';
        const int check = finalCheck(settings, out);
        return check == 0 ? 3 : check;
    }

    // The first eight: every role once, the tills twice; more workstations
    // add desks, doctors and pharmacies.
    std::vector<std::thread> threads;
    auto start = [&](auto fn) {
        const QString name = QStringLiteral("sim-%1").arg(threads.size());
        threads.emplace_back([fn, name, settings, reconnectWait] {
            Connection c(name);
            c.configure(settings);
            c.setReconnectWait(reconnectWait);
            fn(c);
        });
    };
    for (int i = 0; i < 2; ++i)
        s.tills.push_back(std::make_unique<Queue>());
    QElapsedTimer timer;
    timer.start();
    start([&](Connection& c) { stockRoom(s, c); });
    start([&](Connection& c) { till(s, c, *s.tills[0], "刘思琪"); });
    start([&](Connection& c) { till(s, c, *s.tills[1], "收费二"); });
    start([&](Connection& c) { refunds(s, c); });
    start([&](Connection& c) { drugReturns(s, c); });
    for (int i = 0; i < workstations - 5; ++i) {
        switch (i % 3) {
        case 0:
            start([&, i](Connection& c) { desk(s, c, i); });
            break;
        case 1:
            start([&, i](Connection& c) { doctor(s, c, i); });
            break;
        default:
            start([&](Connection& c) { pharmacy(s, c); });
            break;
        }
    }
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    } else {
        // Until every visit has gone through and nothing is left in a queue.
        while (!(s.n.registered >= s.visitLimit && s.inFlight == 0) && timer.elapsed() < 600000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    s.stop = true;
    for (Queue* q : {&s.toDoctor, &s.toPharmacy, &s.toRefund, &s.toReturn})
        q->wakeAll();
    for (auto& q : s.tills)
        q->wakeAll();
    for (auto& t : threads)
        t.join();
    const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;

    const Counters& n = s.n;
    out << "workstations " << workstations << ", " << QString::number(elapsed, 'f', 1) << " s\n"
        << "  registered " << n.registered << ", prescribed " << n.prescribed << ", charged " << n.charged
        << " (races lost " << n.lostRaces << ", stock short " << n.shortages << ")\n"
        << "  dispensed " << n.dispensed << " (not dispensed: paid? refunded? " << n.notDispensed << "), returned "
        << n.returned << ", refunded " << n.refundedBefore << " before and " << n.refundedAfter
        << " after dispensing\n"
        << "  stock-in receipts " << n.stockIns << ", returns to suppliers " << n.supplierReturns << " (refused "
        << n.supplierReturnsRefused << ")\n"
        << "  visits charged per second: " << QString::number(n.charged / elapsed, 'f', 1) << '\n'
        << "  database errors " << n.errors << " (connection lost " << n.lost << ")\n";
    {
        int shown = 0;
        for (const auto& [text, count] : s.errorTexts)
            if (shown++ < 8)
                out << "    " << count << " x " << text << '\n';
    }
    s.steps.print(out);
    int runFailures = 0;
    if (!s.doubleWins.empty()) {
        ++runFailures;
        out << "RUN CHECK FAILED: both tills were told they charged " << s.doubleWins.size() << " visit(s), e.g. "
            << s.doubleWins.front()
            << " (also seen when the server loses commits it acknowledged: synchronous_commit=off and a crash)\n";
    }
    out.flush();

    const int check = finalCheck(settings, out);
    if (check != 0)
        return check;
    if (runFailures)
        return 1;
    if (n.errors > 0 && !args.contains(QStringLiteral("--tolerate-errors")))
        return 4;
    return 0;
}
