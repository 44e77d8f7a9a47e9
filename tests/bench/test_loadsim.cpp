// The load simulator run as the real program: its final check finds faults
// planted by hand in an otherwise sound clinic, on both back ends, and it
// leaves an existing embedded file alone unless told otherwise.
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::DbTest;
using zorvel::test::VisitFlow;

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
// prescription, a visit counter that would hand out a number again: each is
// named by its rule alone, with the offending row; the sound clinic around
// it passes.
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

ZORVEL_BOTH_BACKENDS(LoadSimCheck);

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
