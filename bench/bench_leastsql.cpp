// Each everyday action twice in one run, side by side: through the rules
// classes the windows use ("Program"), and as the least SQL that stores the
// same rows, written here by hand ("Minimum"). The database is the one of
// bench_clinic (ZORVEL_BENCH_DB or ZORVEL_BENCH_PG). Besides the time, each
// reports what one action asked of the database (Connection::traffic()):
// statements, and requests, which on the server are round trips.
//
// What is prepared before an action is not timed and is the same for both:
// the prescription entered, the visit's open lines read by the till, the
// prescription taken by the pharmacist. Both sides store the same rows: the
// minimum finds batches by the drug's name and strength, where the program
// compares every describing column, and it skips checks whose answer the
// rows stored do not depend on (a free prescription number: the benchmark's
// numbers are new). Checks that guard what is stored stay in both: a
// prescription is dispensed and charged only while still open, stock is
// taken only while enough is there.
#include "ClinicBench.h"
#include "StockDocuments.h"

#include "charging/Charge.h"
#include "charging/TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "pharmacy/Dispensing.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "pharmacy/StockIn.h"
#include "reports/PrescriptionPrint.h"
#include "stock/Ledger.h"

#include <QApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace zorvel;
using namespace clinicbench;

namespace {

// Times one action a repetition (prepared untimed) and reports its traffic.
void measure(benchmark::State& state, const std::function<QString()>& prepareOne,
             const std::function<QString()>& action)
{
    // Both are assigned anew for each action and not summed, so the counters show what the last
    // action asked of the database, not a total or a mean over the run.
    double statements = 0, requests = 0;
    // The clock is paused and resumed in pairs, so it is running again each time this lambda
    // returns. The index handed in is ignored, because the actions keep counters of their own.
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        // An empty prepareOne means that nothing has to be prepared. Any text it returns takes the
        // place of the action's result, so the action does not run on missing data and the text
        // ends up in skip().
        const QString notReady = prepareOne ? prepareOne() : QString();
        // Read after the preparation and before the clock restarts, so that statements sent by
        // prepareOne are not counted as the action's.
        const Connection::Traffic before = db().traffic();
        state.ResumeTiming();
        const QString error = notReady.isEmpty() ? action() : notReady;
        state.PauseTiming();
        const Connection::Traffic after = db().traffic();
        statements = double(after.statements - before.statements);
        requests = double(after.requests - before.requests);
        state.ResumeTiming();
        if (!error.isEmpty())
            skip(state, error);
    });
    state.counters["statements"] = statements;
    state.counters["requests"] = requests;
}

bool server()
{
    return db().isServer();
}

// Gives the SQL condition, in the open database's dialect, that a stamp column is still unset. The
// statements below use it in their WHERE clauses, so a row that already has the stamp is not
// matched.
QString emptyOn(const QString& column)
{
    return dialect::isEmptyDate(db().dialect(), column);
}

// Runs statements in one transaction on the embedded file; on the server the
// single statement runs on its own.
void inOneTransaction(const std::function<void()>& statements)
{
    // BEGIN IMMEDIATE takes SQLite's write lock at the start. Quantities and numbers read inside
    // the transaction can then not be changed by another writer before they are written back. The
    // server needs no BEGIN: a single statement is a transaction of its own there, and a BEGIN and
    // COMMIT would add requests to the count.
    if (!server())
        db().exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        statements();
    } catch (...) {
        // Undoes the statements that did run, whatever was thrown, and passes the exception on so
        // that guarded() can report it.
        if (!server())
            db().exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (!server())
        db().exec(QStringLiteral("COMMIT"));
}

// Turns a DbError into the text that measure() takes as a failed action; an empty string means
// that all went well. Other exceptions pass through.
QString guarded(const std::function<void()>& statements)
{
    try {
        inOneTransaction(statements);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// --- registration ---------------------------------------------------------

const QString kRegistrationColumns =
    QStringLiteral("MZID, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZTEL, MZADDRESS, GHKS, GHDoctor, SFZH, GHYYDate, "
                   "GHCreateDate, GHOperator, JE, THDate, THOperator");

// The index goes into the name, so that the visits of one run can be told apart. Fields not set
// here keep the defaults of RegistrationEntry.
RegistrationEntry registrationEntry(size_t i)
{
    RegistrationEntry e;
    e.name = QStringLiteral("测试%1").arg(i);
    e.sex = QStringLiteral("男");
    e.ageYears = QStringLiteral("30");
    e.department = QStringLiteral("内科");
    e.tel = QStringLiteral("13900000000");
    return e;
}

void BM_Registration_Program(benchmark::State& state)
{
    const LoginContext ctx = context(QStringLiteral("挂号室"), QStringLiteral("王挂号"));
    RegistrationDesk desk(ctx);
    // Static, because the library may call this function several times, for instance for
    // repetitions, and the names should go on counting instead of starting again.
    static size_t n = 0;
    measure(state, {}, [&] {
        return desk.save(registrationEntry(n++), QStringLiteral("1")) == RegistrationDesk::SaveOutcome::Saved
            ? QString()
            : QStringLiteral("not registered");
    });
}

void BM_Registration_Minimum(benchmark::State& state)
{
    static size_t n = 0;
    measure(state, {}, [&] {
        const RegistrationEntry e = registrationEntry(n++);
        // Fifteen values, in the order of kRegistrationColumns after MZID, which comes from the
        // counter. MZAGETWO is NULL, JE is 0, and THDate holds the empty date, not NULL.
        const QVariantList values{e.name, e.sex, e.ageYears, QVariant(), e.tel, e.address, e.department, e.doctor,
                                  e.idNumber, normaliseStamp(todayText()), nowStamp(), QStringLiteral("王挂号"), 0,
                                  stampText(emptyDate()), QString()};
        return guarded([&] {
            if (server()) {
                // One request does both steps. RETURNING sees the row after the update, hence the
                // minus 1: with GHBH at 41 the visit gets "41" and the counter is left at 42. The
                // update locks the counter row, so two desks cannot draw the same number.
                db().exec(QStringLiteral("WITH n AS (UPDATE MZ_GHBH SET GHBH = GHBH + 1 RETURNING GHBH - 1 AS id) "
                                         "INSERT INTO MZ_GH (%1) SELECT CAST(n.id AS varchar), ?, ?, ?, ?, ?, ?, ?, "
                                         "?, ?, ?, ?, ?, ?, ?, ? FROM n")
                              .arg(kRegistrationColumns),
                          values);
                return;
            }
            // SQLite does not accept an UPDATE inside WITH, so the number is fetched first and
            // bound as the sixteenth value. The transaction around both statements gives the
            // number back if the insert fails.
            const QVariant id = db().scalar(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1 RETURNING GHBH - 1"));
            db().exec(QStringLiteral("INSERT INTO MZ_GH (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(kRegistrationColumns),
                      QVariantList{QString::number(id.toLongLong())} + values);
        });
    });
}

// --- prescription save: four Western lines for a registered visit ----------

struct Entered {
    PrescriptionHeader header;
    PrescriptionLines lines{PrescriptionLines::Mode::Western};
};

// Hands out the pointer itself so that enterNext() can put a new prescription in its place. It is
// null until enterNext() has run, so entered() must not be called before that.
std::unique_ptr<Entered>& enteredNow()
{
    static std::unique_ptr<Entered> e;
    return e;
}

Entered& entered()
{
    return *enteredNow();
}

QString enterNext()
{
    // One counter serves both the Program and the Minimum benchmark, so the second goes on where
    // the first stopped and does not reuse its indexes.
    static size_t n = 300000;
    enteredNow() = std::make_unique<Entered>();
    prepare(n++, entered().header, entered().lines);
    return {};
}

void BM_PrescriptionSave_Program(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    measure(state, enterNext, [&] {
        // Built inside the action because enterNext() replaces the header and lines before each
        // one; an object kept from an earlier action would refer to a destroyed prescription.
        const auto r = PrescriptionSave(ctx, entered().header, entered().lines).save();
        return r.outcome == PrescriptionSave::Outcome::Saved ? QString() : r.message;
    });
}

// The 29 columns of a line. Their order is that of the values bound in
// BM_PrescriptionSave_Minimum, so a column added or moved here needs the same change there and in
// the row of question marks.
const QString kLineColumns =
    QStringLiteral("MZID, MZCFH, MAINFZH, SUBFZH, DM, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, SLDW, GRDW, LSDW, "
                   "GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, JE, GRDJCFHJE, YPFL, YFBZ, JZKS, MainDoctor, CreateDate, GHYYDate");
// Also 29 columns, but with 27 values to bind: DJ and SL are written as a literal 0 in the
// statement, between the 14th and the 15th question mark.
const QString kHeaderColumns =
    QStringLiteral("MZCFH, MZID, GHYYDate, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZWEIGHT, MZADDRESS, MZTEL, "
                   "MZDIAGNOSIS, SFZH, FYLX, SFXM, DJ, SL, JZKS, ZXKS, MainDoctor, CreateDate, SFDate, TFDate, FYDate, "
                   "TYDate, FYOperator, TYOperator, TFOperator, SUMJE, GRJJE");

void BM_PrescriptionSave_Minimum(benchmark::State& state)
{
    const LoginContext ctx = doctor();
    measure(state, enterNext, [&] {
        const PrescriptionHeader& h = entered().header;
        const QString stamp = nowStamp();
        const QString empty = stampText(emptyDate());
        const QString number = h.prescriptionNumber;
        QStringList rows;
        QVariantList binds;
        // Summed while the lines are collected, so that the header's SUMJE and GRJJE agree with
        // the rows stored beside it.
        double total = 0, purchase = 0;
        for (const PrescriptionLine& l : entered().lines.lines()) {
            // A line without a drug adds no row, no values and no amount. Skipping it before
            // anything is appended keeps the question marks and the values in step.
            if (!l.hasDrug())
                continue;
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // SLDW falls back on the line's lsdw when its own unit is empty. The last four values
            // are the same for each line; GHYYDate gets the empty date.
            binds << h.visitNumber << number << l.mainfzh << l.subfzh << l.dm << l.cflr << l.gg << l.yyfs << l.zxpl
                  << l.ycjl << l.jldw << l.zyfs << l.sl << (l.sldw.isEmpty() ? l.lsdw : l.sldw) << l.grdw << l.lsdw
                  << l.grdj << l.grdjcfh << l.lsdj << l.cfl << l.cfhdj << l.je << l.grdjcfhje << l.ypfl << l.yfbz
                  << ctx.medOffice << ctx.userName << stamp << empty;
            total += l.je;
            purchase += l.grdjcfhje;
        }
        const QString years = h.ageYears.trimmed();
        const QVariantList header{number, h.visitNumber, empty, h.name.trimmed(), h.sex(), years,
                                  QVariant(), h.weight.trimmed(), h.address.trimmed(), h.tel.trimmed(),
                                  h.diagnosis.trimmed(), h.idNumber.trimmed(), QStringLiteral("中西药费"),
                                  QStringLiteral("药品费"), ctx.medOffice, QStringLiteral("门诊药房"), ctx.userName,
                                  stamp, empty, empty, empty, empty, QString(), QString(), QString(), total, purchase};
        // All lines go into one INSERT with a row of marks each: four lines make 4 x 29 = 116
        // values.
        const QString lineInsert = QStringLiteral("INSERT INTO MZ_CFXX (%1) VALUES %2")
                                       .arg(kLineColumns, rows.join(QStringLiteral(", ")));
        const QString headerInsert =
            QStringLiteral("INSERT INTO MZ_MXZ (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(kHeaderColumns);
        return guarded([&] {
            if (server()) {
                // The line insert becomes a WITH part of the header insert, which makes one
                // request that stores both or neither. PostgreSQL runs an INSERT inside WITH even
                // if nothing reads from it. The values follow the order of the text, lines first
                // and header after.
                db().exec(QStringLiteral("WITH l AS (%1) %2").arg(lineInsert, headerInsert), binds + header);
                return;
            }
            db().exec(lineInsert, binds);
            db().exec(headerInsert, header);
        });
    });
}

// --- charge: the till charges a visit's four drug lines ---------------------

struct Open {
    Written w;
    std::vector<ChargeLine> lines;
};

Open& open()
{
    static Open o;
    return o;
}

// Makes a new saved prescription for each action, since charging uses it up, and reads its open
// lines as the till does. No lines counts as not ready: the Minimum builds its IN (...) list from
// them, and PostgreSQL refuses an empty one.
QString openNext()
{
    Open& o = open();
    o.w = savedPrescription();
    if (!o.w.error.isEmpty())
        return o.w.error;
    TillLines lines;
    lines.loadOpenLines(db(), o.w.visit);
    o.lines = lines.chargeLines();
    return o.lines.empty() ? QStringLiteral("no open lines") : QString();
}

void BM_Charge_Program(benchmark::State& state)
{
    const LoginContext ctx = till();
    measure(state, openNext, [&] {
        const Charge::Result r = Charge::charge(ctx, open().w.visit, open().lines, nowStamp());
        return r.outcome == Charge::Outcome::Charged ? QString() : r.message;
    });
}

void BM_Charge_Minimum(benchmark::State& state)
{
    const LoginContext ctx = till();
    measure(state, openNext, [&] {
        const QString visit = open().w.visit;
        const QString at = nowStamp();
        // Marks and values grow together, one for each line. Both lists serve twice, for finding
        // the open prescriptions in takings and for stamping them in mark.
        QStringList marks;
        QVariantList xhs;
        for (const ChargeLine& l : open().lines) {
            marks << QStringLiteral("?");
            xhs << l.xh;
        }
        // Per prescription and drug of its name and strength, its batches
        // usable on the day first-expiring first (not registered last), each
        // taking what the ones before it did not hold: one taking and one
        // ledger row per lot.
        const QString takings =
            QStringLiteral("WITH d AS (SELECT c.CFLR AS ypmc, c.GG AS gg, c.MZCFH AS mzcfh, SUM(c.SL) AS sl FROM MZ_MXZ m "
                           "JOIN MZ_CFXX c ON c.MZID = m.MZID AND c.MZCFH = m.MZCFH WHERE m.XH IN (%1) AND %2 AND %3 "
                           "GROUP BY c.MZCFH, c.CFLR, c.GG), b AS (SELECT y.RID AS rid, y.YPMC AS ypmc, y.GG AS gg, "
                           "d.mzcfh AS mzcfh, d.sl AS sl, y.CFHSL AS q, COALESCE(SUM(y.CFHSL) OVER (PARTITION BY "
                           "d.mzcfh, d.ypmc, d.gg ORDER BY y.YXQ IS NULL, y.YXQ, y.RID ROWS BETWEEN UNBOUNDED "
                           "PRECEDING AND 1 PRECEDING), 0) AS before FROM d JOIN MZ_YF y ON y.YPMC = d.ypmc AND "
                           "y.GG = d.gg WHERE y.YXQ IS NULL OR y.YXQ >= %4), t AS (SELECT rid, ypmc, gg, mzcfh, "
                           "%5(q, sl - before) AS take FROM b WHERE before < sl AND q > 0) ")
                .arg(marks.join(QStringLiteral(", ")), emptyOn(QStringLiteral("m.SFDate")),
                     emptyOn(QStringLiteral("m.TFDate")),
                     server() ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?"),
                     server() ? QStringLiteral("LEAST") : QStringLiteral("MIN"));
        // The day starts at midnight, so a batch that expires on the day of the charge still
        // counts: "2024-03-05 10:15:00" becomes "2024-03-05 00:00:00". As an example of the
        // takings, 10 units wanted from batches holding 4, 3 and 8 give "before" values of 0, 4
        // and 7, and so takings of 4, 3 and 3. A fourth batch would have 15 before it and be left
        // alone.
        const QVariantList takingBinds = xhs + QVariantList{at.left(10) + QStringLiteral(" 00:00:00")};
        // The same two conditions stand in takings, so a prescription already charged or refunded
        // gives no takings and no stamp either.
        const QString mark = QStringLiteral("UPDATE MZ_MXZ SET SFDate = ?, SFOperator = ? WHERE XH IN (%1) AND %2 AND %3")
                                 .arg(marks.join(QStringLiteral(", ")), emptyOn(QStringLiteral("SFDate")),
                                      emptyOn(QStringLiteral("TFDate")));
        // Ends in an open FROM so that each branch can name its own source: the rows returned by
        // the stock update on the server, the takings themselves on the embedded file. The
        // quantity is stored negative because stock goes out.
        const QString ledger = QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, MZID, MZCFH, Operator, "
                                              "CreateDate) SELECT t.rid, t.ypmc, t.gg, ?, -t.take, ?, t.mzcfh, ?, ? FROM ");
        const QVariantList ledgerBinds{stock::kindText(stock::Kind::Charge), visit, ctx.userName, at};
        return guarded([&] {
            if (server()) {
                // The ledger rows are made from what u returns, so a batch that failed the CFHSL
                // >= take test gets none. All parts of the statement see the data as it was at its
                // start, so stamping the prescriptions here does not hide them from the takings.
                // The values must follow the text: takings, ledger, then the stamp and its
                // numbers.
                db().exec(takings
                              + QStringLiteral(", u AS (UPDATE MZ_YF y SET CFHSL = y.CFHSL - t.take FROM t WHERE "
                                               "y.RID = t.rid AND y.CFHSL >= t.take RETURNING t.rid, t.ypmc, t.gg, "
                                               "t.take, t.mzcfh), k AS (%1 u t) %2")
                                    .arg(ledger, mark),
                          takingBinds + ledgerBinds + QVariantList{at, ctx.userName} + xhs);
                return;
            }
            // The ledger rows first, from the quantities the takings are
            // worked out from; the lines stay open until the last statement.
            db().exec(takings + ledger + QStringLiteral("t"), takingBinds + ledgerBinds);
            // Works the takings out a second time, since a WITH lasts for one statement. The
            // result is the same as for the ledger rows, because the insert before it touched
            // neither the stock nor the prescriptions.
            db().exec(takings
                          + QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - t.take FROM t WHERE MZ_YF.RID = t.rid "
                                           "AND MZ_YF.CFHSL >= t.take"),
                      takingBinds);
            db().exec(mark, QVariantList{at, ctx.userName} + xhs);
        });
    });
}

// --- dispensing: "发药" on a charged Western prescription already taken ----

struct Taken {
    Written w;
    std::unique_ptr<Dispensing> d;
};

// One context for taking, printing and stamping, shared by both dispensing benchmarks.
LoginContext& pharmacist()
{
    static LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("药剂员"));
    return ctx;
}

Taken& taken()
{
    static Taken t;
    return t;
}

// Leaves a charged prescription in taken(), already chosen from a one-row list through
// Dispensing::take(). A new Dispensing is made each time, so no state of the last prescription is
// carried over.
QString takeNext()
{
    Taken& t = taken();
    t.w = chargedPrescription();
    if (!t.w.error.isEmpty())
        return t.w.error;
    RowsModel picked(QList<ColumnSpec>{{"MZCFH", "处方号"}});
    picked.load(db(), QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"), {t.w.number, t.w.visit});
    t.d = std::make_unique<Dispensing>(pharmacist());
    return t.d->take(picked, 0) == Dispensing::Choice::Taken ? QString() : QStringLiteral("not taken");
}

void BM_Dispensing_Program(benchmark::State& state)
{
    measure(state, takeNext, [&] {
        Dispensing& d = *taken().d;
        // The check of "发药", the print's rows as the print window makes
        // them from what the check read, the stamp after the print.
        PrescriptionPrint print(pharmacist());
        Dispensing::Readiness ready = d.readiness(print);
        // The three conditions for going on: still waiting, paid, and the print's rows read along
        // with the check. The last one also guards the dereference of ready.print below.
        if (!ready.state.waiting || ready.state.unpaid || !ready.print)
            return QStringLiteral("not waiting");
        const QString number = d.header().prescriptionNumber;
        PrescriptionPrint window(pharmacist());
        window.setVisitNumber(d.header().visitNumber);
        // Moves the rows that the check has read into the print, so ready.print must not be used
        // after this.
        window.useRead(std::move(*ready.print));
        if (!window.westernPrint(number, PrescriptionPrint::StoredMarks::Keep))
            return QStringLiteral("no lines");
        return window.stampDispensed(number) ? QString() : QStringLiteral("not stamped");
    });
}

void BM_Dispensing_Minimum(benchmark::State& state)
{
    measure(state, takeNext, [&] {
        const DispensingHeader& h = taken().d->header();
        // Whether it is still waiting and charged, with the print's rows.
        QSqlQuery q = db().exec(
            QStringLiteral("SELECT m.SFDate, m.TFDate, m.FYDate, c.RID, c.MAINFZH, c.SUBFZH, c.CFLR, c.GG, c.YYFS, "
                           "c.ZXPL, c.YCJL, c.JLDW, c.ZYFS, c.SL, c.LSDW, c.LSDJ, c.JE, c.YPFL, c.FZBZ, c.JZKS, "
                           "c.MainDoctor, c.Operator, c.CreateDate, m.MZNAME, m.MZSEX, m.MZAGEONE, m.MZAGETWO, "
                           "m.MZWEIGHT, m.MZADDRESS, m.MZTEL, m.MZDIAGNOSIS FROM MZ_CFXX c JOIN MZ_MXZ m ON m.MZID = "
                           "c.MZID AND m.MZCFH = c.MZCFH WHERE c.MZCFH = ? AND c.MZID = ? ORDER BY c.MAINFZH, "
                           "c.SUBFZH, c.RID"),
            {h.prescriptionNumber, h.visitNumber});
        int rows = 0;
        // Steps through the whole result, so that fetching the print's rows is part of the
        // measured time and not just running the query.
        while (q.next())
            ++rows;
        // Ends the read before the update. In SQLite a SELECT that is still open keeps its read
        // lock.
        q.finish();
        if (rows == 0)
            return QStringLiteral("no lines");
        // The stamp and its condition are one statement, so nothing can come between the test and
        // the write, and no transaction is needed. A prescription refunded or dispensed in the
        // meantime matches no row, which gives 0 and "not stamped".
        const int stamped = db().execAffected(
            QStringLiteral("UPDATE MZ_MXZ SET FYDate = ?, FYOperator = ? WHERE MZCFH = ? AND MZID = ? AND %1 AND %2")
                .arg(emptyOn(QStringLiteral("TFDate")), emptyOn(QStringLiteral("FYDate"))),
            {nowStamp(), pharmacist().userName, h.prescriptionNumber, h.visitNumber});
        return stamped > 0 ? QString() : QStringLiteral("not stamped");
    });
}

// --- stock-in: a receipt of three drugs into their batches ----------------

StockIn& stockIn()
{
    static LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("吴立群"));
    // One StockIn, opened at the first call, serves both stock-in benchmarks. It is held by a
    // plain pointer and not deleted, so its destructor does not run after the QApplication in
    // main() is gone.
    static StockIn* in = [] {
        auto* s = new StockIn(ctx);
        s->open();
        return s;
    }();
    return *in;
}

// Shared by both benchmarks, so that each receipt is filled from a new index.
size_t receipts = 0;

QString fillReceipt()
{
    return fill(stockIn(), receipts++);
}

void BM_StockIn_Program(benchmark::State& state)
{
    measure(state, fillReceipt, [&] {
        const auto r = stockIn().save();
        if (r.outcome == StockIn::SaveResult::Outcome::Saved)
            return QString();
        // Drops the receipt that was not saved, so that the next fill does not start on top of it.
        stockIn().cancel();
        return r.message;
    });
}

// This one list gives the column names of the insert, the order of the values in receiptRows, and
// the number of question marks. The separator must stay a comma and one space, as the split looks
// for exactly that.
const QStringList kReceiptColumns = QStringLiteral("DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, "
                                                   "CFL, CFHDJ, YPFL, RKSL, CFHSL, RKJE, JHDW, RKOperator, RKDate, PH, YXQ")
                                        .split(QStringLiteral(", "));

// The rows the window would store, taken from a receipt filled as the
// program's (then cancelled): the same rows for the minimum to write.
std::vector<QVariantList> receiptRows;

QString receiptByHand()
{
    const QString error = fillReceipt();
    // Cleared even if the fill failed, so that rows of an earlier receipt cannot be written a
    // second time.
    receiptRows.clear();
    StockDocument& d = stockIn().document();
    for (int r = 0; r < d.count(); ++r) {
        QVariantList row;
        for (const QString& column : kReceiptColumns)
            row << d.value(r, column);
        receiptRows.push_back(row);
    }
    // The rows are copied by now. Cancelling leaves the document free for the next fill and keeps
    // the program from storing this receipt itself.
    stockIn().cancel();
    return error;
}

void BM_StockIn_Minimum(benchmark::State& state)
{
    measure(state, receiptByHand, [&] {
        const QString kind = QStringLiteral("药品入库");
        // Positions inside a row of receiptRows. These five names must stay in kReceiptColumns:
        // indexOf() gives -1 for a missing one, which is out of range for at().
        const int ypmc = int(kReceiptColumns.indexOf(QStringLiteral("YPMC")));
        const int gg = int(kReceiptColumns.indexOf(QStringLiteral("GG")));
        const int cfhsl = int(kReceiptColumns.indexOf(QStringLiteral("CFHSL")));
        const int ph = int(kReceiptColumns.indexOf(QStringLiteral("PH")));
        const int yxq = int(kReceiptColumns.indexOf(QStringLiteral("YXQ")));
        const QString now = nowStamp();
        QStringList rows, batches;
        QVariantList rowBinds, batchBinds;
        // One mark more than there are columns, for the receipt number in front: 24 marks for 23
        // columns.
        const QString marks = QStringList(kReceiptColumns.size() + 1, QStringLiteral("?")).join(QStringLiteral(", "));
        for (const QVariantList& r : receiptRows) {
            // The batch of the drug's lot.
            batches << QStringLiteral("((SELECT MIN(b.RID) FROM MZ_YF b WHERE b.YPMC = ? AND b.GG = ? AND b.PH = ? "
                                      "AND b.YXQ = %2), CAST(? AS %1))")
                           .arg(server() ? QStringLiteral("numeric") : QStringLiteral("REAL"),
                                server() ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?"));
            // Five values for each batch, in the order of its marks: four that find the lot and
            // then the quantity. If no batch matches, MIN gives NULL, which joins to no row, so
            // this relies on the lots being in MZ_YF already. The quantity is cast because a bare
            // mark in a VALUES list has no column to take a type from.
            batchBinds << r.at(ypmc) << r.at(gg) << r.at(ph) << r.at(yxq) << r.at(cfhsl);
            rowBinds += r;
        }
        // The %1 left open is the receipt number, a subquery on the server and a bound value on
        // the embedded file.
        const QString ledger = QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, DJH, Operator, CreateDate) "
                                              "SELECT y.RID, y.YPMC, y.GG, ?, d.q, %1, ?, ? FROM ");
        const QVariantList ledgerBinds{stock::kindText(stock::Kind::StockIn), QStringLiteral("吴立群"), now};
        return guarded([&] {
            if (server()) {
                // Here the number comes from the subquery, so mid(3) cuts the first "?, " off the
                // marks and leaves the 23 for the columns.
                for (qsizetype i = 0; i < qsizetype(receiptRows.size()); ++i)
                    rows << QStringLiteral("((SELECT no FROM n), %1)").arg(marks.mid(3));
                // The counter update runs once however often n is read, so the receipt's rows and
                // the ledger share one number: with 编号 at 12 they get "12" and the counter goes to
                // 13. The stock update returns the quantity as y.q, and the replace() makes the
                // ledger take it from there. The values follow the text: kind, batches, rows,
                // ledger.
                db().exec(QStringLiteral("WITH n AS (UPDATE MZ_HMB SET 编号 = 编号 + 1 WHERE 项目 = ? RETURNING "
                                         "CAST(编号 - 1 AS varchar) AS no), d(rid, q) AS (VALUES %1), "
                                         "r AS (INSERT INTO MZ_YPRK (RKDH, %2) VALUES %3), "
                                         "y AS (UPDATE MZ_YF SET CFHSL = MZ_YF.CFHSL + d.q FROM d WHERE MZ_YF.RID = "
                                         "d.rid RETURNING MZ_YF.RID, MZ_YF.YPMC, MZ_YF.GG, d.q) %4 y JOIN d ON d.rid = y.RID")
                              .arg(batches.join(QStringLiteral(", ")), kReceiptColumns.join(QStringLiteral(", ")),
                                   rows.join(QStringLiteral(", ")),
                                   ledger.arg(QStringLiteral("(SELECT no FROM n)")).replace(QStringLiteral("y.RID, y.YPMC, y.GG, ?, d.q"),
                                                                                           QStringLiteral("y.RID, y.YPMC, y.GG, ?, y.q"))),
                          QVariantList{kind} + batchBinds + rowBinds + ledgerBinds);
                return;
            }
            const QString number =
                QString::number(db().scalar(QStringLiteral("UPDATE MZ_HMB SET 编号 = 编号 + 1 WHERE 项目 = ? RETURNING 编号 - 1"),
                                            {kind})
                                    .toLongLong());
            QVariantList binds;
            for (const QVariantList& r : receiptRows) {
                rows << QStringLiteral("(%1)").arg(marks);
                // The number goes before each row's 23 values, to match the full 24 marks: a
                // receipt of three drugs binds 72.
                binds << number;
                binds += r;
            }
            db().exec(QStringLiteral("INSERT INTO MZ_YPRK (RKDH, %1) VALUES %2")
                          .arg(kReceiptColumns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", "))),
                      binds);
            // SQLite calls the columns of a VALUES list column1 and column2; they are renamed here
            // so that the same d.rid and d.q work as on the server.
            const QString d = QStringLiteral("(SELECT column1 AS rid, column2 AS q FROM (VALUES %1))")
                                  .arg(batches.join(QStringLiteral(", ")));
            db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + d.q FROM %1 d WHERE MZ_YF.RID = d.rid").arg(d),
                      batchBinds);
            // Looks the batches up again, so batchBinds is bound a second time. The lookup does
            // not depend on CFHSL, so it finds the same ones after the stock update. The number is
            // slipped in after the kind, where the ledger's second mark stands.
            db().exec(ledger.arg(QStringLiteral("?")) + d + QStringLiteral(" d JOIN MZ_YF y ON y.RID = d.rid"),
                      QVariantList{ledgerBinds.at(0), number} + ledgerBinds.mid(1) + batchBinds);
        });
    });
}

} // namespace

// The library runs benchmarks in the order they are registered unless told to interleave them, so
// each Program result is followed by its Minimum. All get the same settings from configure.
BENCHMARK(BM_Registration_Program)->Apply(configure);
BENCHMARK(BM_Registration_Minimum)->Apply(configure);
BENCHMARK(BM_PrescriptionSave_Program)->Apply(configure);
BENCHMARK(BM_PrescriptionSave_Minimum)->Apply(configure);
BENCHMARK(BM_Charge_Program)->Apply(configure);
BENCHMARK(BM_Charge_Minimum)->Apply(configure);
BENCHMARK(BM_Dispensing_Program)->Apply(configure);
BENCHMARK(BM_Dispensing_Minimum)->Apply(configure);
BENCHMARK(BM_StockIn_Program)->Apply(configure);
BENCHMARK(BM_StockIn_Minimum)->Apply(configure);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Either variable is enough. The test comes before the library reads its options, so even a
    // run that just lists the benchmarks needs one of them set; without one the program ends with
    // code 2.
    if (qEnvironmentVariable("ZORVEL_BENCH_PG").isEmpty() && qEnvironmentVariable("ZORVEL_BENCH_DB").isEmpty()) {
        fprintf(stderr, "set ZORVEL_BENCH_DB (embedded file) or ZORVEL_BENCH_PG (connection text)\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
