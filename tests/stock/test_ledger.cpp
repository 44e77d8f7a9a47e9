// The stock ledger on both back ends: a database made before it gets it with
// one opening-balance row per batch; charges made before it are refunded as
// they were; the reconciliation (also through zorvel-setup --check-stock)
// finds a batch that does not agree with its ledger; the running numbers of
// stock documents.
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "pharmacy/PriceChange.h"
#include "pharmacy/StockTake.h"
#include "stock/DocumentNumbers.h"
#include "stock/Ledger.h"
#include "stock/Stock.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QProcess>
#include <QSet>
#include <QSqlQuery>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class Ledger : public DbTest {
protected:
    // The ledger table as a database made before it lacks it; afterwards
    // only new connections are used, as after a program update.
    void dropLedger() { db().exec(QStringLiteral("DROP TABLE MZ_KCLS")); }
    bool hasLedger(Connection& c)
    {
        c.ensureOpen();
        for (const QString& t : c.database().tables())
            if (t.compare(QStringLiteral("MZ_KCLS"), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    int count(Connection& c, const QString& where, const QVariantList& binds = {})
    {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE ") + where, binds).toInt();
    }

    struct Run {
        int exitCode = -1;
        QString output;
    };
    Run checkStock()
    {
        QProcess p;
        p.setProgram(QStringLiteral(ZORVEL_SETUP_EXE));
        p.setArguments({QStringLiteral("--check-stock"), server() ? QStringLiteral("--server") : QStringLiteral("--embedded"),
                        database().address()});
        p.start();
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
};

// The first stock change after the update makes the ledger: every batch
// opens with its quantity, the change follows, and every batch agrees.
TEST_P(Ledger, OldDatabaseGetsTheLedgerWithOpeningBalances)
{
    const int batches = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt();
    ASSERT_GT(batches, 0);
    const QVariant rid = db().scalar(QStringLiteral("SELECT MIN(RID) FROM MZ_YF"));
    const double before = db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE RID = ?"), {rid}).toDouble();
    dropLedger();

    auto c = database().connect();
    {
        Transaction t(*c);
        ASSERT_TRUE(stock::giveBack(*c, rid, 5, {stock::Kind::StockIn, {}, {}, QStringLiteral("1"), QStringLiteral("吴立群"), {}}));
        t.commit();
    }
    ASSERT_TRUE(hasLedger(*c));
    EXPECT_EQ(count(*c, QStringLiteral("LX = '期初'")), batches);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT SL FROM MZ_KCLS WHERE LX = '期初' AND YFRID = ?"), {rid}).toDouble(), before);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT SL FROM MZ_KCLS WHERE LX = '入库' AND YFRID = ?"), {rid}).toDouble(), 5);
    EXPECT_TRUE(stock::reconcile(*c).empty());

    // A second workstation finds it made and adds no second opening.
    auto d = database().connect();
    stock::prepareLedger(*d);
    EXPECT_EQ(count(*d, QStringLiteral("LX = '期初'")), batches);
}

// The ledger made inside a transaction that then fails is gone with it, and
// made again by the next change.
TEST_P(Ledger, LedgerMadeInAFailedTransactionIsMadeAgain)
{
    dropLedger();
    const QVariant rid = db().scalar(QStringLiteral("SELECT MIN(RID) FROM MZ_YF"));
    auto c = database().connect();
    {
        Transaction t(*c);
        ASSERT_TRUE(stock::giveBack(*c, rid, 5, {stock::Kind::Correction, {}, {}, {}, QStringLiteral("测试"), {}}));
        // no commit
    }
    EXPECT_FALSE(hasLedger(*c));
    {
        Transaction t(*c);
        ASSERT_TRUE(stock::giveBack(*c, rid, 5, {stock::Kind::Correction, {}, {}, {}, QStringLiteral("测试"), {}}));
        t.commit();
    }
    EXPECT_TRUE(hasLedger(*c));
    EXPECT_TRUE(stock::reconcile(*c).empty());
}

// Charges from before the ledger left no rows: a workstation managing stock
// gives their drugs back by value as before, one without stock management
// gives nothing back. Charges after it go by the ledger.
TEST_P(Ledger, ChargesFromBeforeTheLedgerAreRefundedAsBefore)
{
    VisitFlow flow(db());
    const Drug drug = makeDrug(QStringLiteral("旧账胶囊"), 0.6);
    const QVariant batch = addStock(db(), drug, 100);
    PrescriptionHeader a = VisitFlow::patient(QStringLiteral("旧一"));
    PrescriptionHeader b = VisitFlow::patient(QStringLiteral("旧二"));
    const QString na = flow.western(a, {{drug, 10}});
    const QString nb = flow.western(b, {{drug, 5}});
    ASSERT_EQ(flow.charge(a.visitNumber).outcome, Charge::Outcome::Charged);
    ASSERT_EQ(flow.charge(b.visitNumber).outcome, Charge::Outcome::Charged);
    ASSERT_EQ(stockOf(db(), batch), 85);
    // As if both were charged an hour before the update.
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET SFDate = ? WHERE MZID IN (?, ?)"),
              {stampText(QDateTime::currentDateTime().addSecs(-3600)), a.visitNumber, b.visitNumber});
    dropLedger();

    auto c = database().connect();
    VisitFlow station(*c);
    LoginContext managing = station.till;
    LoginContext notManaging = station.till;
    notManaging.stockMode = QStringLiteral("2");
    ASSERT_EQ(Refund::refund(managing, a.visitNumber, na).outcome, Refund::Outcome::Refunded);
    EXPECT_EQ(stockOf(*c, batch), 95);
    ASSERT_EQ(Refund::refund(notManaging, b.visitNumber, nb).outcome, Refund::Outcome::Refunded);
    EXPECT_EQ(stockOf(*c, batch), 95);
    EXPECT_TRUE(stock::reconcile(*c).empty());

    // A charge after the update goes back by the ledger, whatever the mode.
    PrescriptionHeader n = VisitFlow::patient(QStringLiteral("新一"));
    const QString nn = station.western(n, {{drug, 7}});
    ASSERT_EQ(station.charge(n.visitNumber).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stockOf(*c, batch), 88);
    ASSERT_EQ(Refund::refund(notManaging, n.visitNumber, nn).outcome, Refund::Outcome::Refunded);
    EXPECT_EQ(stockOf(*c, batch), 95);
    EXPECT_TRUE(stock::reconcile(*c).empty());
}

// A quantity changed by hand, and a batch deleted while its ledger holds
// units, are both found, by the program and by zorvel-setup --check-stock.
TEST_P(Ledger, ReconciliationFindsAHandMadeDifference)
{
    ASSERT_TRUE(stock::reconcile(db()).empty());
    const Run clean = checkStock();
    EXPECT_EQ(clean.exitCode, 0) << clean.output.toStdString();

    QSqlQuery q = db().exec(QStringLiteral("SELECT RID, YPMC, CFHSL FROM MZ_YF ORDER BY RID"));
    ASSERT_TRUE(q.next());
    const QVariant changed = q.value(0);
    const QString changedName = q.value(1).toString();
    const double was = q.value(2).toDouble();
    ASSERT_TRUE(q.next());
    const QVariant deleted = q.value(0);
    const QString deletedName = q.value(1).toString();
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + 3 WHERE RID = ?"), {changed});
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {deleted});

    const std::vector<stock::Difference> found = stock::reconcile(db());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].batch.toLongLong(), changed.toLongLong());
    EXPECT_EQ(found[0].name, changedName);
    EXPECT_EQ(*found[0].onHand, was + 3);
    EXPECT_EQ(found[0].ledger, was);
    EXPECT_EQ(found[1].batch.toLongLong(), deleted.toLongLong());
    EXPECT_FALSE(found[1].onHand.has_value());

    const Run dirty = checkStock();
    EXPECT_EQ(dirty.exitCode, 1) << dirty.output.toStdString();
    EXPECT_TRUE(dirty.output.contains(changedName)) << dirty.output.toStdString();
    EXPECT_TRUE(dirty.output.contains(deletedName)) << dirty.output.toStdString();
}

// Every kind of disagreement, each found once with what the check prints:
// a quantity changed by hand, a batch whose ledger rows are gone, a gone
// batch whose rows still hold units (named from its rows) and one whose
// rows net to nothing (not a difference), a batch with no quantity whose
// rows net to nothing (agrees), and ledger rows that name no batch. Batches
// come in batch order, then the gone ones.
TEST_P(Ledger, ReconciliationFindsEveryKindOfDifference)
{
    QVariant batch[5];
    const char* names[] = {"核对一片", "核对二片", "核对三片", "核对四片", "核对五片"};
    for (int i = 0; i < 5; ++i)
        batch[i] = addStock(db(), makeDrug(QString::fromUtf8(names[i]), 0.5), 10 + i);
    ASSERT_TRUE(stock::reconcile(db()).empty());
    const QString row = QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, Operator, CreateDate) "
                                       "VALUES (?, ?, '', '更正', ?, '测试', '2024-03-01 08:00:00')");
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + 3 WHERE RID = ?"), {batch[0]});
    db().exec(QStringLiteral("DELETE FROM MZ_KCLS WHERE YFRID = ?"), {batch[1]});
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {batch[2]});
    db().exec(row, {batch[3], QString::fromUtf8(names[3]), -13});
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {batch[3]});
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = NULL WHERE RID = ?"), {batch[4]});
    db().exec(row, {batch[4], QString::fromUtf8(names[4]), -14});
    db().exec(row, {QVariant(QMetaType(QMetaType::Int)), QStringLiteral("无批次"), 2});

    QStringList found;
    for (const stock::Difference& d : stock::reconcile(db()))
        found << QStringLiteral("%1|%2|%3|%4")
                     .arg(d.batch.isNull() ? QStringLiteral("-") : d.batch.toString(), d.name,
                          d.onHand ? QString::number(*d.onHand) : QStringLiteral("gone"), QString::number(d.ledger));
    const QStringList batches = {batch[0].toString() + QStringLiteral("|核对一片|13|10"),
                                 batch[1].toString() + QStringLiteral("|核对二片|11|0")};
    ASSERT_EQ(found.size(), 4) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(found.mid(0, 2), batches);
    // The rows without a batch sort first on one back end, last on the other.
    EXPECT_EQ(QSet<QString>(found.begin() + 2, found.end()),
              QSet<QString>({batch[2].toString() + QStringLiteral("|核对三片|gone|12"), QStringLiteral("-|无批次|gone|2")}));

    const Run run = checkStock();
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    for (const QString& name : {QStringLiteral("核对一片"), QStringLiteral("核对二片"), QStringLiteral("核对三片"),
                                QStringLiteral("无批次")})
        EXPECT_TRUE(run.output.contains(name)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("核对四片"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("核对五片"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("4 批不符"))) << run.output.toStdString();
}

// The stored number is the next document's; issuing takes it and moves it
// on by one, inside the caller's transaction.
TEST_P(Ledger, DocumentNumbers)
{
    db().exec(QStringLiteral("UPDATE MZ_HMB SET 编号 = 105 WHERE 项目 = '药品入库'"));
    EXPECT_EQ(documents::peek(db(), documents::Kind::StockIn), QStringLiteral("105"));
    {
        Transaction t(db());
        EXPECT_EQ(documents::issue(db(), documents::Kind::StockIn), 105);
        // rolled back
    }
    EXPECT_EQ(documents::peek(db(), documents::Kind::StockIn), QStringLiteral("105"));
    {
        Transaction t(db());
        EXPECT_EQ(documents::issue(db(), documents::Kind::StockIn), 105);
        t.commit();
    }
    EXPECT_EQ(documents::peek(db(), documents::Kind::StockIn), QStringLiteral("106"));
    EXPECT_EQ(documents::peek(db(), documents::Kind::SupplierReturn), QStringLiteral("1"));

    db().exec(QStringLiteral("DELETE FROM MZ_HMB WHERE 项目 = '药品退货'"));
    EXPECT_THROW(documents::peek(db(), documents::Kind::SupplierReturn), DbError);
    Transaction t(db());
    EXPECT_THROW(documents::issue(db(), documents::Kind::SupplierReturn), DbError);
}

// A posted stock take with a gain and a loss, and a price change of a drug
// in stock: zorvel-setup --check-stock still finds every batch equal to its
// ledger, and the ledger names both documents.
TEST_P(Ledger, CheckStockExactAfterAStockTakeAndAPriceChange)
{
    const Drug gain = makeDrug(QStringLiteral("核对盘盈片"), 1.2), loss = makeDrug(QStringLiteral("核对盘亏片"), 0.6);
    addStock(db(), gain, 40);
    addStock(db(), loss, 40);
    db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, GG, GRDW, RKDW, LSDW, CFL, LSDJ, CFHDJ, YPFL) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {gain.dm, gain.ypmc, gain.gg, gain.grdw, gain.grdw, gain.lsdw, gain.cfl, gain.lsdj, gain.cfhdj, gain.ypfl});
    const LoginContext pharmacist = LoginContext::forOperator(db(), QStringLiteral("药房"), QStringLiteral("吴立群"));
    StockTake take(pharmacist);
    ASSERT_TRUE(take.start({CountScope::Kind::Name, QStringLiteral("核对盘"), false}).ok());
    for (int r = 0; r < take.lineCount(); ++r)
        take.setCount(r, take.lines().buffer().value(r, QStringLiteral("YPMC")).toString() == gain.ypmc ? QStringLiteral("43")
                                                                                                        : QStringLiteral("38.5"));
    ASSERT_TRUE(take.post().ok());
    PriceChange change(pharmacist);
    change.open();
    change.nameTyped(gain.ypmc);
    ASSERT_TRUE(change.choose(0));
    ASSERT_EQ(change.save(QStringLiteral("15"), QStringLiteral("1.5"), QStringLiteral("核对")).outcome,
              PriceChange::Result::Outcome::Saved);

    EXPECT_EQ(count(db(), QStringLiteral("LX = '盘点'")), 2);
    EXPECT_EQ(count(db(), QStringLiteral("LX = '调价' AND SL = 0")), 1);
    const Run run = checkStock();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

ZORVEL_BOTH_BACKENDS(Ledger);

} // namespace
