// Charging on both back ends: stock check and decrement, marking lines once,
// and two tills at once.
#include "charging/Charge.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "startup/LoginContext.h"
#include "stock/Ledger.h"
#include "stock/Stock.h"
#include "support/Operators.h"
#include "support/TestDb.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Drives Charge::charge against one seeded stock row and compares the outcome, the stock left and
// the number of lines carrying a charge date. A test first saves prescriptions through the doctor
// login, which also gives header its visit number, then reads the uncharged lines back and passes
// them to the till login. The order matters, because openLines and the charge both look the visit
// up by that number. The drug in the fixture is used both to fill the stock row and to write the
// prescription lines, so the two agree unless a test changes one of them.
class Charging : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        doctor = zorvel::test::doctorOn(db());
        till = zorvel::test::cashierOn(db());
        // Mode "1" makes a charge check and reduce the stock. The test that switches to "2" sees
        // the stock stay as it was.
        till.stockMode = QStringLiteral("1");
        drug.ypmc = QStringLiteral("测试片");
        drug.gg = QStringLiteral("10mg*10");
        drug.grdw = QStringLiteral("盒");
        drug.lsdw = QStringLiteral("片");
        drug.cfl = 10;
        // The price per prescribed unit. A pack holds 10 of them, so 10 * 1.5 gives the pack price
        // of 15 below, and a quantity of 6 costs 9.
        drug.cfhdj = 1.5;
        drug.lsdj = 15;
        drug.grdjcfh = 1;
        drug.grdj = 10;
        drug.ypfl = QStringLiteral("西药");
        // The last value, CFHSL, is the stock on hand that stock() reads. It starts at 10, and the
        // quantities in the tests are chosen around that figure.
        db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, GG, GRDW, LSDW, CFL, CFHDJ, LSDJ, GRDJCFH, GRDJ, YPFL, CFHSL) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10)"),
                  {drug.ypmc, drug.gg, drug.grdw, drug.lsdw, drug.cfl, drug.cfhdj, drug.lsdj, drug.grdjcfh, drug.grdj,
                   drug.ypfl});
        header.name = QStringLiteral("孙七");
        header.appointment = QString::fromLatin1(kEmptyDateText);
    }
    // A saved prescription of the visit with one line of the test drug.
    void prescribe(double quantity, int secondsAhead)
    {
        // The number is made from the time, so two prescriptions saved in quick succession need
        // different offsets to get different numbers.
        header.prescriptionNumber = MakeTimeCode(QDateTime::currentDateTime().addSecs(secondsAhead));
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(header.visitNumber, header.prescriptionNumber);
        lines.takeDrug(0, drug);
        lines.setData(lines.index(0, lines.column(PrescriptionLines::Field::SL)), QString::number(quantity), Qt::EditRole);
        lines.nextWesternLine(0);
        // A failed ASSERT in a helper leaves only the helper. The calling test carries on, so
        // later failures there may merely follow from this one.
        ASSERT_EQ(PrescriptionSave(doctor, header, lines).save().outcome, PrescriptionSave::Outcome::Saved);
    }
    std::vector<ChargeLine> openLines(Connection& c)
    {
        std::vector<ChargeLine> out;
        QSqlQuery q = c.exec(QStringLiteral("SELECT XH, SUMJE, SFXM FROM MZ_MXZ WHERE MZID = ? AND ")
                                 + dialect::isEmptyDate(c.dialect(), QStringLiteral("SFDate")),
                             {header.visitNumber});
        // The rows are already stored, so XH identifies them and the column values stay empty.
        // Only a line added at the till needs those values.
        while (q.next())
            out.push_back({q.value(0), q.value(1).toDouble(), q.value(2).toString(), {}});
        return out;
    }
    double stock() { return db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE YPMC = '测试片'")).toDouble(); }
    int charged()
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE ")
                           + dialect::isNotEmptyDate(db().dialect(), QStringLiteral("SFDate")))
            .toInt();
    }

    LoginContext doctor, till;
    PrescriptionHeader header;
    Drug drug;
};

TEST_P(Charging, StockIsCheckedPerPrescriptionAndTakenWithTheMarks)
{
    prescribe(6, 0);
    prescribe(5, 1); // 6 + 5 > 10: each fits alone, not together
    const QString at = nowStamp();
    // Both prescriptions go into one call, so the demand for the drug has to be added up across
    // them: 11 against a stock of 10.
    auto r = Charge::charge(till, header.visitNumber, openLines(db()), at);
    EXPECT_EQ(r.outcome, Charge::Outcome::StockShort);
    EXPECT_EQ(r.message, QStringLiteral("药品名称:【测试片】库存不足\n规     格：【10mg*10】"));
    EXPECT_EQ(stock(), 10);
    EXPECT_EQ(charged(), 0);

    // A till-added item and one prescription of 6.
    db().exec(QStringLiteral("DELETE FROM MZ_MXZ WHERE MZCFH = ?"), {header.prescriptionNumber});
    std::vector<ChargeLine> lines = openLines(db());
    // Without an XH there is no row to mark, so the charge has to insert this item from values,
    // already charged.
    ChargeLine item;
    item.sumje = 20;
    item.sfxm = QStringLiteral("心电图");
    item.values = {{"SFXM", "心电图"}, {"FYLX", "检查费"}, {"SUMJE", 20.0}, {"DJ", 20.0}, {"SL", 1.0},
                   {"CreateDate", at}, {"TFDate", stampText(emptyDate())}, {"FYDate", stampText(emptyDate())}};
    lines.push_back(item);
    r = Charge::charge(till, header.visitNumber, lines, at);
    ASSERT_EQ(r.outcome, Charge::Outcome::Charged) << r.message.toStdString();
    // 10 - 6 = 4. The examination item takes no stock, but it does count as the second charged row
    // below.
    EXPECT_EQ(stock(), 4);
    EXPECT_EQ(charged(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SFOperator FROM MZ_MXZ WHERE SFXM = '心电图'")).toString(),
              QStringLiteral("刘思琪"));

    QVariantList binds;
    QSqlQuery receipt = db().exec(Charge::receiptSql(till, binds, header.visitNumber, at), binds);
    QStringList rows;
    while (receipt.next())
        rows << receipt.value(1).toString() + QLatin1Char('=') + QString::number(receipt.value(2).toDouble());
    // One row per fee type: the drug line gives 6 * 1.5 = 9 and the item 20. The receipt is
    // selected by visit and by the same stamp the charge was given.
    EXPECT_EQ(rows, QStringList({"中西药费=9", "检查费=20"}));

    // Charged once: the same lines again are a conflict and change nothing.
    r = Charge::charge(till, header.visitNumber, lines.front().xh.isValid() ? std::vector<ChargeLine>{lines.front()}
                                                                           : lines,
                       nowStamp());
    EXPECT_EQ(r.outcome, Charge::Outcome::Conflict);
    EXPECT_EQ(stock(), 4);
}

// The batches of a prescription's drugs are found (and on the server locked)
// by one statement, each drug's first matching batch, and their stock taken
// together, each take with its ledger row. A drug short of stock is named,
// and nothing is taken. Batches another till is charging meanwhile are waited
// for and found with the stock that till left.
TEST_P(Charging, BatchesOfSeveralDrugsAreFoundInOneStatement)
{
    std::vector<Drug> drugs{drug, drug, drug};
    drugs[1].ypmc = QStringLiteral("另一片");
    drugs[2].ypmc = QStringLiteral("第三片");
    drugs[2].gg = QStringLiteral("5mg*20");
    for (size_t i = 1; i < drugs.size(); ++i)
        db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, GG, GRDW, LSDW, CFL, CFHDJ, LSDJ, GRDJCFH, GRDJ, YPFL, CFHSL) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {drugs[i].ypmc, drugs[i].gg, drugs[i].grdw, drugs[i].lsdw, drugs[i].cfl, drugs[i].cfhdj,
                   drugs[i].lsdj, drugs[i].grdjcfh, drugs[i].grdj, drugs[i].ypfl, 10 * double(i + 1)});
    auto prescribeAll = [&](const std::vector<double>& quantities, int secondsAhead) {
        header.prescriptionNumber = MakeTimeCode(QDateTime::currentDateTime().addSecs(secondsAhead));
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(header.visitNumber, header.prescriptionNumber);
        int row = 0;
        for (size_t i = 0; i < drugs.size(); ++i) {
            lines.takeDrug(row, drugs[i]);
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QString::number(quantities[i]),
                          Qt::EditRole);
            row = lines.nextWesternLine(row);
        }
        ASSERT_EQ(PrescriptionSave(doctor, header, lines).save().outcome, PrescriptionSave::Outcome::Saved);
    };
    auto quantities = [&] {
        QStringList out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT YPMC, CFHSL FROM MZ_YF WHERE YPMC IN (?, ?, ?) ORDER BY RID"),
                                {drugs[0].ypmc, drugs[1].ypmc, drugs[2].ypmc});
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + QString::number(q.value(1).toDouble());
        return out;
    };

    prescribeAll({1, 2, 31}, 0); // the third holds 30
    auto r = Charge::charge(till, header.visitNumber, openLines(db()), nowStamp());
    EXPECT_EQ(r.outcome, Charge::Outcome::StockShort);
    EXPECT_EQ(r.message, QStringLiteral("药品名称:【第三片】库存不足\n规     格：【5mg*20】"));
    EXPECT_EQ(quantities(), QStringList({"测试片=10", "另一片=20", "第三片=30"}));

    db().exec(QStringLiteral("DELETE FROM MZ_MXZ WHERE MZCFH = ?"), {header.prescriptionNumber});
    prescribeAll({1, 2, 3}, 1);
    stock::prepareLedger(db()); // made once per database, before the first change
    const std::vector<ChargeLine> open = openLines(db());
    test::startLog(db());
    const Connection::Traffic before = db().traffic();
    r = Charge::charge(till, header.visitNumber, open, nowStamp());
    const qint64 requests = db().traffic().requests - before.requests;
    ASSERT_EQ(r.outcome, Charge::Outcome::Charged) << r.message.toStdString();
    // On the server the whole charge is one statement (its function) with
    // the log's row, in a transaction; on the embedded file the withdrawal
    // check, the demand, the batches, the three takes with their ledger rows
    // (two statements), the mark and the log's row, in a transaction.
    EXPECT_EQ(requests, (server() ? 3 : 8) + test::logRequests(db()));
    EXPECT_EQ(quantities(), QStringList({"测试片=9", "另一片=18", "第三片=27"}));
    QSqlQuery ledger = db().exec(QStringLiteral("SELECT YPMC, SL, MZCFH FROM MZ_KCLS WHERE LX = ? ORDER BY YPMC"),
                                 {stock::kindText(stock::Kind::Charge)});
    QStringList rows;
    while (ledger.next())
        rows << ledger.value(0).toString() + QLatin1Char('=') + QString::number(ledger.value(1).toDouble()) + QLatin1Char('@')
                + (ledger.value(2).toString() == header.prescriptionNumber ? QStringLiteral("rx") : QStringLiteral("?"));
    std::sort(rows.begin(), rows.end());
    QStringList expected{"测试片=-1@rx", "另一片=-2@rx", "第三片=-3@rx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);

    // Another till holds all three batches, one taken from each, while this
    // till charges a new prescription of the same drugs; among a clinic's
    // stock of some thousand batches, so that the server finds each batch by
    // its index as it does in a clinic.
    db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, GG, GRDW, LSDW, CFL, CFHDJ, LSDJ, GRDJCFH, GRDJ, YPFL, CFHSL) "
                             "WITH RECURSIVE n (k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                             "SELECT 'X' || k, GG, GRDW, LSDW, CFL, CFHDJ, LSDJ, GRDJCFH, GRDJ, YPFL, 100 "
                             "FROM n, MZ_YF WHERE MZ_YF.YPMC = ?"),
              {drug.ypmc});
    db().exec(server() ? QStringLiteral("ANALYZE MZ_YF") : QStringLiteral("ANALYZE"));
    prescribeAll({1, 2, 3}, 2);
    const std::vector<ChargeLine> next = openLines(db());
    auto other = database().connect();
    // Until the other connection waits for the batches held here.
    const auto untilWaiting = [&] {
        if (!server()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        const QString waiting = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                               "AND wait_event_type = 'Lock'");
        for (int i = 0; i < 500 && db().scalar(waiting).toInt() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    std::optional<Charge::Result> waited;
    {
        Transaction holding(*other);
        other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 1 WHERE YPMC IN (?, ?, ?)"),
                    {drugs[0].ypmc, drugs[1].ypmc, drugs[2].ypmc});
        std::thread charging([&] {
            auto mine = database().connect(); // a connection belongs to its thread
            LoginContext here = till;
            here.connection = mine.get();
            waited = Charge::charge(here, header.visitNumber, next, nowStamp());
        });
        untilWaiting();
        holding.commit();
        charging.join();
    }
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->outcome, Charge::Outcome::Charged) << waited->message.toStdString();
    EXPECT_EQ(quantities(), QStringList({"测试片=7", "另一片=15", "第三片=23"}));

    // The same hold against the lookup of every lot of the three drugs at
    // once, as the charge's steps make it (a line added at the till): each
    // drug still finds its batch once the other till commits.
    std::vector<DrugKey> keys;
    for (const Drug& d : drugs)
        keys.push_back(DrugKey{d.ypmc, d.gg, d.grdw, d.lsdw, d.cfl, d.grdj, d.grdjcfh, d.lsdj, d.cfhdj});
    std::vector<std::vector<stock::Batch>> found;
    {
        Transaction holding(*other);
        other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 1 WHERE YPMC IN (?, ?, ?)"),
                    {drugs[0].ypmc, drugs[1].ypmc, drugs[2].ypmc});
        std::thread looking([&] {
            auto mine = database().connect();
            Transaction t(*mine);
            found = stock::batchesOfEach(*mine, keys, true);
        });
        untilWaiting();
        holding.commit();
        looking.join();
    }
    ASSERT_EQ(found.size(), keys.size());
    const double left[] = {6, 14, 22}; // one more taken by the other till
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(found[i].size(), 1u) << keys[i].name.toStdString();
        EXPECT_EQ(found[i][0].quantity, left[i]) << keys[i].name.toStdString();
    }
}

TEST_P(Charging, StockOffAndNothingToCharge)
{
    prescribe(50, 0); // far beyond the stock
    till.stockMode = QStringLiteral("2");
    EXPECT_EQ(Charge::charge(till, header.visitNumber, {}, nowStamp()).outcome, Charge::Outcome::NothingToCharge);
    // A line with an amount of zero is treated like an empty list, even though a line was passed.
    std::vector<ChargeLine> zero{{QVariant(), 0.0, QStringLiteral("X"), {}}};
    EXPECT_EQ(Charge::charge(till, header.visitNumber, zero, nowStamp()).outcome, Charge::Outcome::NothingToCharge);
    EXPECT_EQ(Charge::charge(till, header.visitNumber, openLines(db()), nowStamp()).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stock(), 10);
}

TEST_P(Charging, TwoTillsChargingOneVisitAtOnce)
{
    prescribe(3, 0);
    // Both tills work from this one list, read before either charges, so the slower one holds
    // lines that are out of date by the time it charges.
    const std::vector<ChargeLine> lines = openLines(db());
    std::atomic<int> charged{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> tills;
    for (int i = 0; i < 2; ++i)
        tills.emplace_back([&, i] {
            // Each thread opens its own connection, because a Qt SQL connection may only be used
            // in the thread that created it.
            auto c = database().connect();
            LoginContext ctx = till;
            ctx.connection = c.get();
            ctx.userName = QStringLiteral("收费员%1").arg(i);
            try {
                const auto r = Charge::charge(ctx, header.visitNumber, lines, nowStamp());
                (r.outcome == Charge::Outcome::Charged ? charged : refused)++;
            } catch (const DbError&) {
                // The losing till may get a refusing outcome or a database error, depending on
                // timing and back end. Either counts as refused, as long as the other till
                // succeeds.
                refused++;
            }
        });
    for (auto& t : tills)
        t.join();
    EXPECT_EQ(charged.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(stock(), 7);
}

// The registration is withdrawn at another workstation's desk after the till
// read the lines: the charge refuses the prescription and the item added at
// the till alike, naming the withdrawal, and changes nothing.
TEST_P(Charging, WithdrawnRegistrationIsRefusedWithNothingChanged)
{
    prescribe(3, 0);
    std::vector<ChargeLine> lines = openLines(db());
    ASSERT_EQ(lines.size(), 1u);
    ChargeLine item;
    item.sumje = 20;
    item.sfxm = QStringLiteral("心电图");
    item.values = {{"SFXM", "心电图"}, {"FYLX", "检查费"}, {"SUMJE", 20.0}, {"CreateDate", nowStamp()},
                   {"TFDate", stampText(emptyDate())}, {"FYDate", stampText(emptyDate())}};
    lines.push_back(item);

    auto other = database().connect();
    LoginContext deskCtx = zorvel::test::loggedIn(*other, QStringLiteral("陈小燕"), QStringLiteral("挂号室"));
    const QVariant xh = other->scalar(QStringLiteral("SELECT XH FROM MZ_GH WHERE MZID = ?"), {header.visitNumber});
    ASSERT_EQ(RegistrationDesk(deskCtx).withdraw(xh), RegistrationDesk::WithdrawOutcome::Withdrawn);
    const QString withdrawnAt =
        readStamp(db().scalar(QStringLiteral("SELECT THDate FROM MZ_GH WHERE MZID = ?"), {header.visitNumber}));

    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        till.stockMode = QString::fromLatin1(mode);
        const auto r = Charge::charge(till, header.visitNumber, lines, nowStamp());
        EXPECT_EQ(r.outcome, Charge::Outcome::Withdrawn);
        EXPECT_EQ(r.message, QStringLiteral("该患者已经退号，不能收费！\n\n    姓名:孙七\n    就诊号:%1\n    退号时间:%2")
                                 .arg(header.visitNumber, withdrawnAt));
        EXPECT_EQ(stock(), 10);
        EXPECT_EQ(charged(), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE SFXM = '心电图'")).toInt(), 0);
    }
}

TEST_P(Charging, StockBatchIsFoundWhateverTheLetterCaseAndBlanks)
{
    // Only the stock row changes. The prescription is still written with 10mg*10, so the charge
    // has to match the two spellings to reach 10 - 3 = 7.
    db().exec(QStringLiteral("UPDATE MZ_YF SET GG = ' 10MG*10 ' WHERE YPMC = '测试片'"));
    prescribe(3, 0);
    ASSERT_EQ(Charge::charge(till, header.visitNumber, openLines(db()), nowStamp()).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stock(), 7);
}

ZORVEL_BOTH_BACKENDS(Charging);

} // namespace
