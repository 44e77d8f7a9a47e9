// The operation log on both back ends: its chain found broken wherever a row
// was changed, removed or slipped in; money and stock changes without their
// row; zorvel-setup --verify-log's answers; appending from several
// workstations at once.
#include "audit/LogCheck.h"
#include "audit/OperationLog.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "registration/RegistrationDesk.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QProcess>
#include <QSqlQuery>

#include <atomic>
#include <functional>
#include <thread>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Fixture with two ways into the log. logRows() appends through audit::log, as the program does,
// while stored() and insert() read and write rows directly, so that a test can change a copy, give
// it a fitting hash and slip it in. The tests then ask audit::check what it finds. Places in the
// chain, not row keys, are what most of them count by.
class OperationLog : public DbTest {
protected:
    // Rows 1 … n, one per transaction, of a cashier's charges.
    void logRows(int n)
    {
        // The contents follow from i: row 2 has visit 102, amount 24.6 and quantity 2. A second
        // call starts again at i = 1 for the contents, but its rows take the next free places in
        // the chain.
        const LoginContext cashier = cashierOn(db());
        for (int i = 1; i <= n; ++i) {
            // audit::log throws outside a transaction, and a commit per row makes each append
            // start from the end the last one left.
            Transaction t(db());
            audit::log(db(), cashier,
                       {.action = audit::action::kCharge, .visit = QString::number(100 + i),
                        .table = QStringLiteral("MZ_MXZ"), .amount = 12.3 * i, .quantity = double(i),
                        .after = QStringLiteral("第%1次").arg(i)});
            t.commit();
        }
    }
    int count(const QString& where = QStringLiteral("1 = 1"), const QVariantList& binds = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZ WHERE ") + where, binds).toInt();
    }
    // The row at a place of this connection's chain.
    audit::Row stored(qint64 place)
    {
        // The values are read by position below, so the column order here and the indexes there
        // must change together.
        QSqlQuery q = db().exec(QStringLiteral("SELECT CZSJ, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, SL, XGQ, XGH, "
                                               "QHash, Hash, LH, LXH, XH FROM MZ_CZRZ WHERE LH = ? AND LXH = ?"),
                                {audit::chainOf(db()), place});
        // EXPECT and not ASSERT, because ASSERT may only be used in a function returning void. A
        // missing row fails the test and gives back a nearly empty Row.
        EXPECT_TRUE(q.next());
        audit::Row r;
        r.xh = q.value(18).toLongLong();
        // The time goes back to the text form the hash was taken over; otherwise rowHash() on a
        // row read here would not match the stored hash.
        r.time = readStamp(q.value(0));
        // Listed in the order of columns 1 to 9 of the query. Swapping two of them would fill the
        // wrong fields and change the hash worked out from the row.
        QString* texts[] = {&r.workstation, &r.department, &r.operatorName, &r.action, &r.visit,
                            &r.prescription, &r.document, &r.table, &r.key};
        for (int i = 0; i < 9; ++i)
            *texts[i] = q.value(i + 1).toString();
        // A NULL sum stays unset instead of becoming 0, and insert() writes an unset one back as
        // NULL.
        if (!q.value(10).isNull())
            r.amount = q.value(10).toDouble();
        if (!q.value(11).isNull())
            r.quantity = q.value(11).toDouble();
        r.before = q.value(12).toString();
        r.after = q.value(13).toString();
        r.previousHash = q.value(14).toString();
        r.hash = q.value(15).toString();
        r.chain = q.value(16).toInt();
        r.place = q.value(17).toLongLong();
        return r;
    }
    void insert(const audit::Row& r)
    {
        // Writes the row exactly as given: it works out no hash and does not move the chain's end
        // in MZ_CZRZWZ. That is what lets a test forge a row that looks right by itself.
        db().exec(QStringLiteral("INSERT INTO MZ_CZRZ (XH, LH, LXH, CZSJ, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, "
                                 "SL, XGQ, XGH, QHash, Hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {r.xh, r.chain, r.place, r.time, r.workstation, r.department, r.operatorName, r.action, r.visit, r.prescription,
                   r.document, r.table, r.key, r.amount ? QVariant(*r.amount) : QVariant(QMetaType(QMetaType::Double)),
                   r.quantity ? QVariant(*r.quantity) : QVariant(QMetaType(QMetaType::Double)), r.before, r.after,
                   r.previousHash, r.hash});
    }
};

TEST_P(OperationLog, RowsChainAndHoldWhatTheyWereGiven)
{
    logRows(3);
    const audit::Check whole = audit::check(db());
    EXPECT_TRUE(whole.whole()) << audit::report(whole).toStdString();
    EXPECT_EQ(whole.rows, 3);
    const audit::Row second = stored(2);
    // The link of the chain: each row carries the hash of the one before, so changing a row also
    // shows in its successor.
    EXPECT_EQ(second.previousHash, stored(1).hash);
    // Hashing the row as read back gives the stored hash, so nothing the hash covers is lost or
    // altered on its way through either back end.
    EXPECT_EQ(second.hash, audit::rowHash(second));
    EXPECT_EQ(second.hash.size(), 64);
    EXPECT_EQ(second.department, QStringLiteral("收费室"));
    EXPECT_EQ(second.operatorName, QStringLiteral("刘思琪"));
    EXPECT_EQ(second.workstation, audit::workstationName());
    EXPECT_EQ(second.visit, QStringLiteral("102"));
    EXPECT_DOUBLE_EQ(*second.amount, 24.6);
    EXPECT_FALSE(second.prescription.isEmpty() && second.time.isEmpty());
    const int chain = audit::chainOf(db());
    EXPECT_EQ(second.chain, chain);
    EXPECT_EQ(second.place, 2);
    // In MZ_CZRZWZ the column XH holds the place of the chain's last row, not a row's key: after
    // three rows it says 3, beside the hash of row 3.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT XH FROM MZ_CZRZWZ WHERE ID = ?"), {chain}).toInt(), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Hash FROM MZ_CZRZWZ WHERE ID = ?"), {chain}).toString(), stored(3).hash);
    // Every chain's end is there from the first row on.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZWZ")).toInt(), audit::kChains);
    // Long texts are cut before they are hashed.
    Transaction t(db());
    audit::log(db(), cashierOn(db()), {.action = audit::action::kBasicInfoSave, .after = QString(5000, QLatin1Char('x'))});
    t.commit();
    // The 5000 characters are stored cut to the limit. The check that follows hashes the stored
    // text, so it holds only if the cut text was the one hashed when the row was written.
    EXPECT_EQ(stored(4).after.size(), audit::kTextLimit);
    EXPECT_TRUE(audit::check(db()).whole());
    // A check told to stop says so and is not taken for whole.
    const audit::Check stopped = audit::check(db(), [] { return false; });
    // The callback returned false, so the check ended early. Finding nothing wrong up to there
    // must not count as a pass.
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.whole());
}

TEST_P(OperationLog, ChangedRemovedAndSlippedInRowsBreakTheChainThere)
{
    // brokenAt is the place audit::check should report, with 0 for a break that belongs to no row,
    // and reason is a part of the text it should give.
    struct Case {
        const char* name;
        std::function<void()> tamper;
        qint64 brokenAt;
        const char* reason;
    };
    // Each case starts from five fresh rows at places 1 to 5. The expected reasons differ by what
    // gives the change away: a row that no longer fits its own hash, a missing place, a link that
    // does not fit the row before, or a row past the recorded end. The removal of the last row
    // shows only because the end still says 5.
    const std::vector<Case> cases = {
        {"an amount changed", [&] { db().exec(QStringLiteral("UPDATE MZ_CZRZ SET JE = 1 WHERE LXH = 3")); }, 3, "被修改"},
        {"an operator changed", [&] { db().exec(QStringLiteral("UPDATE MZ_CZRZ SET CZY = '张三' WHERE LXH = 2")); }, 2,
         "被修改"},
        {"a row removed", [&] { db().exec(QStringLiteral("DELETE FROM MZ_CZRZ WHERE LXH = 2")); }, 2, "不见了"},
        {"the last row removed", [&] { db().exec(QStringLiteral("DELETE FROM MZ_CZRZ WHERE LXH = 5")); }, 5, "不见了"},
        {"a forged row appended with a right hash",
         [&] {
             // A copy of row 5 with a fresh key, the next place and a correct link. Nothing in the
             // row itself is wrong; it is caught at place 6 because the recorded end still stands
             // at 5.
             audit::Row r = stored(5);
             r.xh = stored(5).xh + 1;
             r.place = 6;
             r.after = QStringLiteral("伪造");
             r.previousHash = stored(5).hash;
             // Worked out last, after the other fields are set; a field changed later would no
             // longer fit the hash.
             r.hash = audit::rowHash(r);
             insert(r);
         },
         6, "被插入"},
        {"a forged row put in between, the rows after renumbered",
         [&] {
             // Moves 5 to 6, then 4 to 5, then 3 to 4. Going upwards instead, the row just moved
             // to 4 would be moved again by the next step.
             for (qint64 place = 5; place >= 3; --place)
                 db().exec(QStringLiteral("UPDATE MZ_CZRZ SET LXH = ? WHERE LXH = ?"), {place + 1, place});
             audit::Row r = stored(2);
             r.xh = stored(6).xh + 1;
             // The forged row links correctly to row 2, so it passes. The old row 3, now at place
             // 4, still names the hash of row 2 instead of the forged one, so the break is
             // reported at 4.
             r.place = 3;
             r.after = QStringLiteral("伪造");
             r.previousHash = stored(2).hash;
             r.hash = audit::rowHash(r);
             insert(r);
         },
         4, "上一条"},
        {"a whole chain removed with its end",
         [&] {
             // With the rows gone as well as the end there is no place left to point at, so the
             // missing end itself is the finding, reported at place 0.
             db().exec(QStringLiteral("DELETE FROM MZ_CZRZ WHERE LH = ?"), {audit::chainOf(db())});
             db().exec(QStringLiteral("DELETE FROM MZ_CZRZWZ WHERE ID = ?"), {audit::chainOf(db())});
         },
         0, "末尾记录不见了"},
        {"a row replaced by another of its own chain's hash",
         [&] { db().exec(QStringLiteral("UPDATE MZ_CZRZ SET QHash = Hash WHERE LXH = 4")); }, 4, "上一条"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows and ends are both emptied, so the next five rows start at place 1 again, which the
        // fixed places in the cases rely on.
        db().exec(dialect::deleteFrom(db().dialect(), QStringLiteral("MZ_CZRZ")) + QStringLiteral(" WHERE 1 = 1"));
        db().exec(dialect::deleteFrom(db().dialect(), QStringLiteral("MZ_CZRZWZ")) + QStringLiteral(" WHERE 1 = 1"));
        logRows(5);
        // Makes sure the chain holds before it is tampered with, so the break found afterwards
        // comes from this case.
        ASSERT_TRUE(audit::check(db()).whole());
        c.tamper();
        const audit::Check found = audit::check(db());
        // ASSERT, because the lines below dereference broken.
        ASSERT_TRUE(found.broken);
        EXPECT_EQ(found.broken->place, c.brokenAt);
        EXPECT_EQ(found.broken->chain, audit::chainOf(db()));
        EXPECT_TRUE(found.broken->reason.contains(QString::fromUtf8(c.reason))) << found.broken->reason.toStdString();
        // Place 0 names no row, so the report has no 第…条 to show for it.
        if (c.brokenAt > 0)
            EXPECT_TRUE(audit::report(found).contains(QStringLiteral("第%1条").arg(c.brokenAt)))
                << audit::report(found).toStdString();
    }
}

TEST_P(OperationLog, ARowOnlyWithItsTransaction)
{
    logRows(2);
    {
        Transaction t(db());
        audit::log(db(), cashierOn(db()), {.action = audit::action::kRefund, .visit = QStringLiteral("9")});
        t.rollback();
    }
    EXPECT_EQ(count(), 2);
    // No transaction is open here, so the call throws and writes nothing. It is a logic_error, a
    // mistake in the calling code and not a database failure.
    EXPECT_THROW(audit::log(db(), cashierOn(db()), {.action = audit::action::kRefund}), std::logic_error);
    EXPECT_EQ(count(), 2);
    logRows(1); // place 3 follows place 2: the rolled-back place is given again
    EXPECT_TRUE(audit::check(db()).whole());
    // Three committed rows and a highest place of 3: the rollback left no gap that a check would
    // take for a removed row.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(LXH) FROM MZ_CZRZ")).toInt(), 3);
}

// A connection appends on the end it left; when another appender moved that
// end meanwhile (another workstation on the same chain), the next row
// follows the other's.
TEST_P(OperationLog, AnotherAppenderOnTheSameChainIsFollowed)
{
    logRows(2);
    // A second connection plays the other appender, writing by hand to the chain that db() appends
    // to.
    auto other = database().connect();
    const int chain = audit::chainOf(db());
    {
        Transaction t(*other);
        audit::Row r = stored(2);
        r.place = 3;
        r.operatorName = QStringLiteral("另一工作站");
        // Row 2's hash has to be taken over as the link before the next line replaces it with the
        // new row's own.
        r.previousHash = r.hash;
        r.hash = audit::rowHash(r);
        // Copies the untouched columns inside the database, so they are stored just as in row 2,
        // whose values the new hash was worked out from. XH is not listed, which leaves the key to
        // the database.
        other->exec(QStringLiteral("INSERT INTO MZ_CZRZ (LH, LXH, CZSJ, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, "
                                   "SL, XGQ, XGH, QHash, Hash) SELECT LH, ?, CZSJ, GZZ, KS, ?, CZ, MZID, MZCFH, DJH, BM, "
                                   "JZ, JE, SL, XGQ, XGH, ?, ? FROM MZ_CZRZ WHERE LH = ? AND LXH = 2"),
                    {r.place, r.operatorName, r.previousHash, r.hash, chain});
        // Moves the end on in the same transaction as the row. Without this, row 3 would count as
        // slipped in, like the forged row past the end in the test above.
        other->exec(QStringLiteral("UPDATE MZ_CZRZWZ SET XH = 3, Hash = ? WHERE ID = ?"), {r.hash, chain});
        t.commit();
    }
    // Shows that the handwritten row is a proper part of the chain, so a break after the next
    // append could only come from that append.
    ASSERT_TRUE(audit::check(db()).whole());
    logRows(1);
    const audit::Check found = audit::check(db());
    EXPECT_TRUE(found.whole()) << audit::report(found).toStdString();
    // db() had last appended at place 2. Its next row stands at 4 and links to 3, so it followed
    // the end in the database and not the one it remembered.
    EXPECT_EQ(stored(4).previousHash, stored(3).hash);
}

TEST_P(OperationLog, AMissingEndRowIsMadeAgainFromTheLastRow)
{
    logRows(2);
    // Takes the ends away and leaves the two rows, so the chain is intact but nothing says where
    // it stops. The check reports that as a break.
    db().exec(dialect::deleteFrom(db().dialect(), QStringLiteral("MZ_CZRZWZ")) + QStringLiteral(" WHERE 1 = 1"));
    const audit::Check found = audit::check(db());
    ASSERT_TRUE(found.broken);
    EXPECT_TRUE(found.broken->reason.contains(QStringLiteral("末尾")));
    logRows(1); // the actions go on
    // Whole again only if the new row took place 3 and linked to row 2. An end begun from nothing
    // would have given out place 1 a second time.
    EXPECT_TRUE(audit::check(db()).whole());
}

// Charges, refunds and stock changes since the log began must each have
// their row; those before it are not asked for.
TEST_P(OperationLog, MoneyAndStockChangesWithoutTheirRowAreFound)
{
    VisitFlow flow(db());
    const Drug tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
    addStock(db(), tablet, 100);
    // Its ledger row is made before the log began.
    {
        // Charged before the log: the log's first row comes later.
        const QString before = stampText(QDateTime::currentDateTime().addDays(-1));
        Transaction t(db());
        // A charge dated yesterday, written past the log. The empty date in TFDate marks it as not
        // refunded; setting a real date there is what turns a charge into a refund further down.
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM, SUMJE, SFDate, TFDate) VALUES (?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("X1"), QStringLiteral("X1"), QStringLiteral("治疗费"), 5, before, stampText(emptyDate())});
        t.commit();
    }
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("林小满"));
    flow.western(h, {{tablet, 3}});
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    // Still whole, although neither the charge X1 nor the opening stock has a row: both are older
    // than the log's first one.
    audit::Check found = audit::check(db());
    EXPECT_TRUE(found.whole()) << audit::report(found).toStdString();

    // The charge's row deleted: the chain breaks and the charge and its
    // stock taking are named.
    const QVariant chargeRow =
        db().scalar(QStringLiteral("SELECT XH FROM MZ_CZRZ WHERE CZ = ? AND MZID = ?"), {audit::action::kCharge, h.visitNumber});
    db().exec(QStringLiteral("DELETE FROM MZ_CZRZ WHERE XH = ?"), {chargeRow});
    found = audit::check(db());
    ASSERT_TRUE(found.broken);
    EXPECT_TRUE(found.broken->reason.contains(QStringLiteral("不见了"))) << found.broken->reason.toStdString();
    // One log row answered for both the money and the stock taken, so deleting it leaves two
    // entries: the charge first, then the capsules that left the stock.
    ASSERT_EQ(found.unlogged.size(), 2) << audit::report(found).toStdString();
    EXPECT_TRUE(found.unlogged[0].startsWith(QStringLiteral("收费 就诊号 %1").arg(h.visitNumber))) << found.unlogged[0].toStdString();
    EXPECT_TRUE(found.unlogged[1].contains(QStringLiteral("库存变动 收费 阿莫西林胶囊"))) << found.unlogged[1].toStdString();
    EXPECT_TRUE(audit::report(found).contains(h.visitNumber));

    // A refund written by hand, a ledger row slipped in: both named too.
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET TFDate = ?, TFOperator = ? WHERE MZID = ?"),
              {nowStamp(), QStringLiteral("某人"), h.visitNumber});
    // A ledger entry of 50 coming in under a document number that no log row names.
    db().exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, DJH, Operator, CreateDate) "
                             "VALUES (1, '某药', '', '入库', 50, '999', '某人', ?)"),
              {nowStamp()});
    found = audit::check(db());
    // Looks at the report's text, since the broken chain and the earlier findings are still in it
    // along with the two new ones.
    const QString text = audit::report(found);
    EXPECT_TRUE(text.contains(QStringLiteral("退费 就诊号 %1").arg(h.visitNumber))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("库存变动 入库 某药"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("就诊号 X1"))) << "charged before the log began";
    EXPECT_FALSE(text.contains(QStringLiteral("期初")));
}

TEST_P(OperationLog, SeveralWorkstationsAppendOneUnbrokenChain)
{
    constexpr int kDesks = 6;
    constexpr int kEach = 40;
    // The threads count their failures together, so the counter has to be atomic.
    std::atomic<int> failures{0};
    std::vector<std::thread> desks;
    // d is captured by copy because the loop goes on changing it while the threads run.
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&, d] {
            // Each thread opens its own connection, as Qt allows a database connection to be used
            // only in the thread that created it.
            auto c = database().connect();
            LoginContext ctx = loggedIn(*c, QStringLiteral("挂号员%1").arg(d), QStringLiteral("挂号室"));
            RegistrationDesk desk(ctx);
            for (int i = 0; i < kEach; ++i) {
                RegistrationEntry e;
                e.name = QStringLiteral("患者%1-%2").arg(d).arg(i);
                e.fee = QStringLiteral("5");
                // An exception leaving a std::thread would end the whole program, so a DbError is
                // counted here and judged after the join.
                try {
                    desk.save(e, QStringLiteral("preview"));
                } catch (const DbError&) {
                    ++failures;
                }
            }
        });
    // The check must wait for the last commit, and destroying a thread that has not been joined
    // would end the program.
    for (auto& t : desks)
        t.join();
    ASSERT_EQ(failures.load(), 0);
    const audit::Check found = audit::check(db());
    EXPECT_TRUE(found.whole()) << audit::report(found).toStdString();
    // 6 desks with 40 registrations each make 240 rows, so no append was lost when several came at
    // once.
    EXPECT_EQ(found.rows, kDesks * kEach);
    // Each registration its one row, naming its visit.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH g WHERE EXISTS (SELECT 1 FROM MZ_CZRZ l "
                                         "WHERE l.MZID = g.MZID AND l.CZ = ?)"),
                          {audit::action::kRegistration})
                  .toInt(),
              kDesks * kEach);
}

TEST_P(OperationLog, VerifyLogAnswersByItsExitCode)
{
    // Runs the setup program as a process of its own against the same database. It gives back the
    // exit code and both output streams joined, so the tests need not know which stream a message
    // went to.
    const auto run = [&](const TestDatabase& d) {
        QProcess p;
        const QStringList args = d.backend() == Backend::Postgres
            ? QStringList{QStringLiteral("--verify-log"), QStringLiteral("--server"), d.address()}
            : QStringList{QStringLiteral("--verify-log"), QStringLiteral("--embedded"), d.address()};
        p.start(QStringLiteral(ZORVEL_SETUP_EXE), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    logRows(4);
    auto [code, text] = run(database());
    EXPECT_EQ(code, 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("完好"))) << text.toStdString();

    // The log holds four rows on one chain in a fresh database, so the key 3 is also place 3,
    // which the report is expected to name.
    db().exec(QStringLiteral("UPDATE MZ_CZRZ SET XGH = '改过' WHERE XH = 3"));
    std::tie(code, text) = run(database());
    // 0 stands for a whole log, 1 for a broken one, and 2, further down, for a database without a
    // log, so a caller can tell damage from absence.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("第3条"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("刘思琪"))) << "the broken row is shown";

    // A database made before the log, never logged into since.
    TestDatabase older(GetParam());
    {
        // The connection lives only in this block, so it is closed before the setup program opens
        // the database.
        auto c = older.connect();
        c->exec(QStringLiteral("DROP TABLE MZ_CZRZ"));
        c->exec(QStringLiteral("DROP TABLE MZ_CZRZWZ"));
    }
    std::tie(code, text) = run(older);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(text.contains(audit::noLogMessage())) << text.toStdString();
}

ZORVEL_BOTH_BACKENDS(OperationLog);

} // namespace
