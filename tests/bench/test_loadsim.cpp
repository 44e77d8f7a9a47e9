// The load simulator run as the real program: its final check finds faults
// planted by hand in an otherwise sound clinic, on both back ends, and it
// leaves an existing embedded file alone unless told otherwise.
#include "LoadSimChecks.h"
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::DbTest;
using zorvel::test::VisitFlow;
using zorvel::test::addStock;

namespace {

struct SimRun {
    int code;
    QString out;
};

SimRun sim(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(ZORVEL_LOADSIM_EXE), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

class LoadSimCheck : public DbTest {
protected:
    SimRun check()
    {
        return sim({server() ? QStringLiteral("--server") : QStringLiteral("--embedded"), database().address(),
                    QStringLiteral("--check")});
    }
};

// A dispensed stamp on a prescription nobody paid for, a batch that lost
// stock no document explains, a charge's stock ledger rows moved to another
// prescription, a visit counter that would hand out a number again, a
// charge from a lot expired before it, a lot in two batches: each is named
// by its rule alone, with the offending row; the sound clinic around it
// passes.
TEST_P(LoadSimCheck, FindsFaultsPlantedByHand)
{
    DrugList drugs({DrugList::Column::DM});
    drugs.load(db(), true, DrugList::Choice::All, true);
    ASSERT_GT(drugs.rowCount(), 1);
    VisitFlow flow(db());
    auto paid = VisitFlow::patient(QStringLiteral("付款人"));
    const QString paidNumber = flow.western(paid, {{drugs.drug(0), 2}});
    ASSERT_EQ(flow.charge(paid.visitNumber).outcome, Charge::Outcome::Charged);
    auto unpaid = VisitFlow::patient(QStringLiteral("欠款人"));
    const QString number = flow.western(unpaid, {{drugs.drug(1), 3}});

    const QVariant chargedBatch =
        db().scalar(QStringLiteral("SELECT YFRID FROM MZ_KCLS WHERE MZID = ? AND LX = '收费'"), {paid.visitNumber});
    // An empty copy of another drug's batch, as a receipt at its prices makes one.
    Drug other;
    for (int r = 0; r < drugs.rowCount() && other.ypmc.isEmpty(); ++r)
        if (drugs.drug(r).ypmc != drugs.drug(0).ypmc)
            other = drugs.drug(r);
    addStock(db(), other, 0, {}, stock::Kind::Opening);

    const SimRun sound = check();
    ASSERT_EQ(sound.code, 0) << sound.out.toStdString();

    struct Plant {
        const char* rule;
        QString sql;
        QVariantList binds;
        QString undo;
        QVariantList undoBinds;
        QString shows; // in the sample rows
    };
    const Plant plants[] = {
        {"nothing dispensed that is uncharged",
         QStringLiteral("UPDATE MZ_MXZ SET FYDate = ?, FYOperator = ? WHERE MZID = ? AND MZCFH = ?"),
         {QStringLiteral("2024-05-06 07:08:09"), QStringLiteral("吴立群"), unpaid.visitNumber, number},
         QStringLiteral("UPDATE MZ_MXZ SET FYDate = ?, FYOperator = '' WHERE MZID = ?"),
         {stampText(emptyDate()), unpaid.visitNumber},
         unpaid.visitNumber},
        {"stock conserved per batch", QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 1 WHERE YPMC = ?"),
         {drugs.drug(0).ypmc}, QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + 1 WHERE YPMC = ?"),
         {drugs.drug(0).ypmc}, drugs.drug(0).ypmc},
        {"every stock document and drug charge moved its stock in the ledger",
         QStringLiteral("UPDATE MZ_KCLS SET MZCFH = ? WHERE MZID = ? AND MZCFH = ?"),
         {QStringLiteral("9") + paidNumber, paid.visitNumber, paidNumber},
         QStringLiteral("UPDATE MZ_KCLS SET MZCFH = ? WHERE MZID = ?"),
         {paidNumber, paid.visitNumber},
         paid.visitNumber},
        {"visit counter exact", QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH - ?"), {1},
         QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + ?"), {1}, unpaid.visitNumber},
        // The paid prescription's batch made a lot that had expired before the charge.
        {"nothing charged from a lot that had expired",
         QStringLiteral("UPDATE MZ_YF SET PH = 'OLD-1', YXQ = ? WHERE RID = ?"),
         {QStringLiteral("2020-01-31 00:00:00"), chargedBatch}, QStringLiteral("UPDATE MZ_YF SET PH = NULL, YXQ = NULL WHERE RID = ?"),
         {chargedBatch}, QStringLiteral("OLD-1")},
        // Two batches of one lot: the other drug's batch and its copy.
        {"every lot one batch", QStringLiteral("UPDATE MZ_YF SET PH = 'TWICE-1', YXQ = ? WHERE YPMC = ?"),
         {QStringLiteral("2099-12-31 00:00:00"), other.ypmc},
         QStringLiteral("UPDATE MZ_YF SET PH = NULL, YXQ = NULL WHERE PH = 'TWICE-1'"), {}, QStringLiteral("TWICE-1")},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.rule);
        db().exec(p.sql, p.binds);
        const SimRun r = check();
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        const qsizetype at = r.out.indexOf(QStringLiteral("FAIL  ") + QString::fromLatin1(p.rule));
        ASSERT_GE(at, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.mid(at).contains(p.shows)) << r.out.toStdString();
        EXPECT_EQ(r.out.count(QStringLiteral("FAIL  ")), 1) << r.out.toStdString();
        db().exec(p.undo, p.undoBinds);
    }
    EXPECT_EQ(check().code, 0);
}

// A generated clinic (zorvel-gendata) is not one the program made: visit
// numbers from 100000, stock-in and return numbers not from the counter,
// two batches with the same describing values for every tenth drug, and a
// ledger written line by line (a herb twice in one prescription has two
// rows). Every rule holds on it, the simulator runs on it with --reuse, and
// faults planted afterwards are still found.
TEST_P(LoadSimCheck, HoldsOnAGeneratedClinicAndStillFindsFaults)
{
    const QString where = server() ? QStringLiteral("--server") : QStringLiteral("--embedded");
    // The generator replaces the embedded file, which it refuses while any
    // connection has it open.
    db().close();
    QProcess gen;
    gen.start(QStringLiteral(ZORVEL_GENDATA_EXE), {where, database().address(), QStringLiteral("--visits"),
                                                    QStringLiteral("300"), QStringLiteral("--drugs"),
                                                    QStringLiteral("40")});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();

    // The set-up replaced the embedded file: a new connection sees the new one.
    const auto c = database().connect();
    ASSERT_GT(c->scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT YFRID FROM MZ_KCLS GROUP BY YFRID, MZID, MZCFH, LX "
                                       "HAVING COUNT(*) > 1) x"))
                  .toInt(),
              0);
    ASSERT_GT(c->scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT YPMC FROM MZ_YF GROUP BY YPMC, GG, CFHDJ "
                                       "HAVING COUNT(*) > 1) x"))
                  .toInt(),
              0);
    const SimRun generated = check();
    ASSERT_EQ(generated.code, 0) << generated.out.toStdString();

    const SimRun run = sim({where, database().address(), QStringLiteral("--reuse"), QStringLiteral("--visits"),
                            QStringLiteral("30")});
    ASSERT_EQ(run.code, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("registered 30,"))) << run.out.toStdString();
    // The step table: the winning till's row with the count of visits
    // charged. Which visits find their drugs in stock depends on the order
    // the workstations ran in (the generated stock is small), so the count
    // is the run's own, and most visits are charged.
    const QRegularExpressionMatch charged = QRegularExpression(QStringLiteral("charged (\\d+) ")).match(run.out);
    ASSERT_TRUE(charged.hasMatch()) << run.out.toStdString();
    EXPECT_GE(charged.captured(1).toInt(), 20) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(
        QRegularExpression(QStringLiteral("till charge: won +%1 ").arg(charged.captured(1)))))
        << run.out.toStdString();

    // A generated prescription charged and not refunded that holds a drug
    // of two batches.
    QSqlQuery q = c->exec(QStringLiteral("SELECT k.MZID, k.MZCFH FROM MZ_KCLS k WHERE k.YPMC = ? AND k.LX = ? AND "
                                         "k.MZID < ? AND NOT EXISTS (SELECT 1 FROM MZ_KCLS r WHERE r.MZID = k.MZID "
                                         "AND r.MZCFH = k.MZCFH AND r.LX = ?) ORDER BY k.XH"),
                          {QStringLiteral("药品0"), QStringLiteral("收费"), QStringLiteral("100300"),
                           QStringLiteral("退费")});
    ASSERT_TRUE(q.next());
    const QVariantList line{q.value(0), q.value(1), QStringLiteral("药品0")};
    q.finish();
    const QVariant simCharge =
        c->scalar(QStringLiteral("SELECT MAX(XH) FROM MZ_KCLS WHERE LX = ? AND MZID > ?"),
                  {QStringLiteral("收费"), QStringLiteral("100299")});
    const QString simVisit =
        c->scalar(QStringLiteral("SELECT MZID FROM MZ_KCLS WHERE XH = ?"), {simCharge}).toString();
    const QString kclsColumns = QStringLiteral("YFRID, YPMC, GG, LX, SL, MZID, MZCFH, DJH, Operator, CreateDate");
    struct Plant {
        const char* rule;
        QString sql;
        QVariantList binds;
        QString undo;
        QVariantList undoBinds;
        QString shows;
    };
    const Plant plants[] = {
        {"stock-in receipt numbers unique and counter exact",
         QStringLiteral("UPDATE MZ_YPRK SET RKDH = '900000' WHERE RKDH = 'RK00000001'"),
         {},
         QStringLiteral("UPDATE MZ_YPRK SET RKDH = 'RK00000001' WHERE RKDH = '900000'"),
         {},
         {}},
        {"no prescription's drugs taken or given back twice",
         QStringLiteral("INSERT INTO MZ_KCLS (%1) SELECT %1 FROM MZ_KCLS WHERE XH = ?").arg(kclsColumns),
         {simCharge},
         QStringLiteral("DELETE FROM MZ_KCLS WHERE XH = (SELECT MAX(XH) FROM MZ_KCLS)"),
         {},
         simVisit},
        {"stock conserved per batch",
         QStringLiteral("UPDATE MZ_CFXX SET SL = SL + 1 WHERE MZID = ? AND MZCFH = ? AND CFLR = ?"), line,
         QStringLiteral("UPDATE MZ_CFXX SET SL = SL - 1 WHERE MZID = ? AND MZCFH = ? AND CFLR = ?"), line,
         QStringLiteral("药品0")},
        // A number skipped: the counter is still one more than the highest.
        {"visit counter exact", QStringLiteral("UPDATE MZ_GH SET MZID = ? WHERE MZID = ?"),
         {QStringLiteral("99999"), QStringLiteral("100150")}, QStringLiteral("UPDATE MZ_GH SET MZID = ? WHERE MZID = ?"),
         {QStringLiteral("100150"), QStringLiteral("99999")}, QStringLiteral("99999")},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.rule);
        c->exec(p.sql, p.binds);
        const SimRun r = check();
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        const qsizetype at = r.out.indexOf(QStringLiteral("FAIL  ") + QString::fromUtf8(p.rule));
        ASSERT_GE(at, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.mid(at).contains(p.shows)) << r.out.toStdString();
        c->exec(p.undo, p.undoBinds);
    }
    EXPECT_EQ(check().code, 0);
}

// The final check on the caller's own connection, as a pooler would see it:
// the larger memory for sorts that its statements run with is theirs alone,
// so a server session handed on afterwards (to a workstation, by PgBouncer
// in transaction pooling) keeps the server's setting. It holds on a sound
// clinic.
TEST_P(LoadSimCheck, LeavesTheSessionAsItFoundIt)
{
    const QString before = server() ? db().scalar(QStringLiteral("SHOW work_mem")).toString() : QString();
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(loadsim::runChecks(db(), out), 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ok    stock conserved per batch"))) << text.toStdString();
    if (server()) {
        EXPECT_EQ(db().scalar(QStringLiteral("SHOW work_mem")).toString().toStdString(), before.toStdString());
    }
}

ZORVEL_BOTH_BACKENDS(LoadSimCheck);

// A demo clinic with the visits of the simulator's workstations (charges,
// refunds, dispensing, returns, stock documents), moved to the server by
// the set-up tool: every count and sum of its proof is equal, the final
// check holds on the copy, and the workstations go on working there.
TEST(LoadSim, AClinicMovedToTheServerHoldsEveryRuleAndGoesOn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clinic.db"));
    const SimRun made = sim({QStringLiteral("--embedded"), file, QStringLiteral("--visits"), QStringLiteral("200")});
    ASSERT_EQ(made.code, 0) << made.out.toStdString();

    zorvel::test::TestDatabase server(Backend::Postgres, false);
    QProcess copy;
    copy.start(QStringLiteral(ZORVEL_SETUP_EXE),
               {QStringLiteral("--copy-to-server"), server.address(), QStringLiteral("--embedded"), file});
    ASSERT_TRUE(copy.waitForFinished(120000));
    const QString out = QString::fromUtf8(copy.readAllStandardOutput() + copy.readAllStandardError());
    ASSERT_EQ(copy.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("全部相符"))) << out.toStdString();
    const QRegularExpressionMatch visits = QRegularExpression(QStringLiteral("MZ_GH +(\\d+) = (\\d+) 行")).match(out);
    ASSERT_TRUE(visits.hasMatch()) << out.toStdString();
    EXPECT_EQ(visits.captured(1), visits.captured(2));
    EXPECT_GE(visits.captured(1).toInt(), 200);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("MZ_MXZ .*SUMJE ([0-9.]+) = \\1，")).match(out).hasMatch()) << out.toStdString();

    const SimRun checked = sim({QStringLiteral("--server"), server.address(), QStringLiteral("--check")});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    const SimRun goesOn = sim({QStringLiteral("--server"), server.address(), QStringLiteral("--reuse"),
                               QStringLiteral("--visits"), QStringLiteral("30")});
    EXPECT_EQ(goesOn.code, 0) << goesOn.out.toStdString();
    EXPECT_TRUE(goesOn.out.contains(QStringLiteral("every rule holds"))) << goesOn.out.toStdString();
}

TEST(LoadSim, LeavesAnExistingFileAloneAndExplainsItself)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sim.db"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a clinic's data, or anything else");
    }
    const SimRun r = sim({QStringLiteral("--embedded"), file, QStringLiteral("--seconds"), QStringLiteral("1")});
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--force"))) << r.out.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a clinic's data, or anything else"));

    const SimRun help = sim({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--check"))) << help.out.toStdString();
}

} // namespace
