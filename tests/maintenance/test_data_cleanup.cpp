// Data cleanup: nothing happens unarmed, unselected or unconfirmed; a group
// is emptied all or nothing; the dictionary import adds 200 per drug each
// time it runs, to the batch a stock-in made too; lists kept open read what
// the emptied and imported tables hold.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_SJQL.h"
#include "pharmacy/DrugPickList.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/StockTestSupport.h"
#include "schema/Setup.h"
#include "schema/Tables.h"
#include "stock/Ledger.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <map>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Together the tables of all four groups. counts() goes through the whole list, so a test that
// empties one group also sees whether another was touched. The ledger MZ_KCLS is not in it and is
// checked separately.
const QStringList kTables = {"MZ_GH", "MZ_MXZ", "MZ_CFXX", "MZ_YF", "MZ_YPRK", "MZ_YPTH"};

// Puts rows into the tables before each test, so that a count of 0 later means emptied and not
// empty from the start. MZ_YF gets none here: its stock comes with the test database, and the test
// of the unarmed window checks that it is there.
class DataCleanupTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
        // At least one row in every table the window empties.
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES ('90000001', '测试')"));
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM) VALUES ('90000001', '250101080000', '心电图')"));
        db().exec(QStringLiteral("INSERT INTO MZ_CFXX (MZID, MZCFH, CFLR) VALUES ('90000001', '250101080000', '甘草')"));
        db().exec(QStringLiteral("INSERT INTO MZ_YPRK (RKDH, YPMC, RKSL) VALUES ('1', '甘草', 1)"));
        db().exec(QStringLiteral("INSERT INTO MZ_YPTH (THDH, YPMC, CFHSL) VALUES ('1', '甘草', 1)"));
        // Makes sure that the ledger table exists before a test changes stock or counts its rows.
        stock::ensureLedger(db());
    }
    // A map by table name, so one comparison covers all six tables.
    std::map<QString, int> counts()
    {
        std::map<QString, int> out;
        for (const QString& t : kTables)
            out[t] = db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt();
        return out;
    }

    LoginContext admin;
    MessageRecorder rec;
};

// The keyboard arms too: the warning is last in the Tab order (focus starts
// on the first row's choice) and Enter on it acts as the double click.
TEST_P(DataCleanupTest, EnterOnTheWarningArms)
{
    TForm_SJQL w(admin);
    w.show();
    w.activateWindow();
    // Keyboard focus is only reported for an active window, so the checks below have to wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.choice(0));
    // The limit of 12 ends the loop when Tab never gets to the warning; the assertion after it
    // then fails instead of the test hanging.
    for (int i = 0; i < 12 && QApplication::focusWidget() != w.warningLabel(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.warningLabel());
    EXPECT_FALSE(w.armed());
    QTest::keyClick(w.warningLabel(), Qt::Key_Return);
    EXPECT_TRUE(w.armed());
    EXPECT_TRUE(w.importButton()->isVisible());
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(DataCleanupTest, NothingIsEmptiedUnarmedOrUnselected)
{
    const auto before = counts();
    for (const auto& [table, n] : before)
        ASSERT_GT(n, 0) << table.toStdString();
    TForm_SJQL w(admin);
    w.show();
    EXPECT_FALSE(w.importButton()->isVisible());
    EXPECT_FALSE(w.importChoice()->isVisible());
    // Each row is selected before its button is clicked, so the only thing that holds the cleanup
    // back is that the window is not armed.
    for (int group = 0; group < 4; ++group) {
        w.choice(group)->setChecked(true);
        w.cleanButton(group)->click();
    }
    EXPECT_EQ(rec->texts(), (QStringList{"【挂号】数据清理失败！", "【处方、收费、退费、明细账】数据清理失败！",
                                         "【药房】数据清理失败！", "【清空药品入库、退货信息】数据清理失败！"}));
    // Called directly because the import button is still hidden. The message count stays at 4, so
    // unlike the cleanup buttons the unarmed import says nothing.
    w.importClicked();
    EXPECT_EQ(rec->entries.size(), 4);
    EXPECT_EQ(counts(), before);

    QTest::mouseDClick(w.warningLabel(), Qt::LeftButton);
    EXPECT_TRUE(w.armed());
    EXPECT_TRUE(w.importButton()->isVisible());
    EXPECT_TRUE(w.importChoice()->isVisible());
    // Armed, but another row's choice is selected: nothing, not even a question.
    rec->clear();
    // The choices are radio buttons: selecting row 0 leaves rows 1 to 3 unselected, and these are
    // the ones clicked.
    w.choice(0)->setChecked(true);
    for (int group = 1; group < 4; ++group)
        w.cleanButton(group)->click();
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_EQ(counts(), before);
}

TEST_P(DataCleanupTest, ArmedEachGroupIsEmptiedAfterOneConfirmation)
{
    struct Case {
        int group;
        QStringList tables;
        const char* done;
    } const cases[] = {
        {0, {"MZ_GH"}, "【挂号】数据清理成功！"},
        {1, {"MZ_MXZ", "MZ_CFXX"}, "【处方、收费、退费、明细账】数据清理成功！"},
        {2, {"MZ_YF"}, "【药房】数据清理成功！"},
        {3, {"MZ_YPRK", "MZ_YPTH"}, "【清空药品入库、退货信息】数据清理成功！"},
    };
    TForm_SJQL w(admin);
    w.show();
    // Armed once before the loop; the window has to stay armed from one group to the next.
    w.arm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        // Counted anew for each group, since the groups before it have already been emptied.
        auto before = counts();
        w.choice(c.group)->setChecked(true);
        // Declined: nothing.
        rec->clear();
        rec->answers = {false};
        w.cleanButton(c.group)->click();
        ASSERT_EQ(rec->entries.size(), 1);
        const RecordingMessages::Entry question = rec->entries.first();
        EXPECT_EQ(question.kind, RecordingMessages::Kind::Confirm);
        EXPECT_EQ(question.preset, Messages::Default::Cancel);
        EXPECT_TRUE(question.text.contains(QStringLiteral("不可恢复")));
        // The question has to name the tables that will be lost, not only the group.
        for (const QString& t : c.tables)
            EXPECT_TRUE(question.text.contains(t)) << question.text.toStdString();
        EXPECT_EQ(counts(), before);

        rec->clear();
        rec->answers = {true};
        w.cleanButton(c.group)->click();
        EXPECT_EQ(rec->last(), QString::fromUtf8(c.done));
        // Turns the earlier counts into the expected ones: this group's tables at 0, the others as
        // they were. For group 1 that means MZ_MXZ and MZ_CFXX only.
        for (const QString& t : c.tables)
            before[t] = 0;
        EXPECT_EQ(counts(), before);
    }
    // The stock ledger went with the stock.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS")).toInt(), 0);
}

TEST_P(DataCleanupTest, AFailureInAGroupLeavesAllItsTablesAsTheyWere)
{
    // The two groups with a pair of tables, where one could be emptied and the other not. The name
    // given is the second table of the pair.
    const std::pair<int, QString> cases[] = {{1, QStringLiteral("MZ_CFXX")}, {3, QStringLiteral("MZ_YPTH")}};
    TForm_SJQL w(admin);
    w.show();
    w.arm();
    for (const auto& [group, second] : cases) {
        SCOPED_TRACE(second.toStdString());
        // With the second table renamed, the statement for it fails. Had the first table been
        // emptied by then, its rows must come back, which shows that both belong to one
        // transaction.
        db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_X").arg(second));
        const int first = db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(group == 1 ? "MZ_MXZ" : "MZ_YPRK")).toInt();
        w.choice(group)->setChecked(true);
        rec->clear();
        w.cleanButton(group)->click();
        EXPECT_TRUE(rec->last().startsWith(maintenance::DataCleanup::failedMessage(group))) << rec->last().toStdString();
        // The name goes back before the counts are read, and so that the next round and the end of
        // the test find the usual tables.
        db().exec(QStringLiteral("ALTER TABLE %1_X RENAME TO %1").arg(second));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(group == 1 ? "MZ_MXZ" : "MZ_YPRK")).toInt(), first);
        // With no rows to begin with, the equal counts above would prove nothing.
        EXPECT_GT(first, 0);
        EXPECT_GT(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + second).toInt(), 0);
    }
}

TEST_P(DataCleanupTest, ImportAddsTwoHundredPerDrugEachTime)
{
    // A dictionary price no stock batch has: that drug gets a batch of its own.
    db().exec(QStringLiteral("UPDATE MZ_YD SET LSDJ = 7.00, CFHDJ = 0.2917 WHERE DM = 'X0002'"));
    // Quantity of each stock batch by its RID, so a batch can be followed through both imports.
    const auto quantities = [&] {
        std::map<int, double> out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT RID, CFHSL FROM MZ_YF"));
        while (q.next())
            out[q.value(0).toInt()] = q.value(1).toDouble();
        return out;
    };
    const auto before = quantities();
    const int drugs = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt();

    TForm_SJQL w(admin);
    w.show();
    QTest::mouseDClick(w.warningLabel(), Qt::LeftButton);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        rec->clear();
        w.importButton()->click();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("从【药典】到【药房】数据导入成功！")});
        const auto after = quantities();
        // The first import makes a batch for X0002 at 7.00; the second has to find that batch and
        // add to it. A third size, before plus 2, would mean that it was made twice.
        ASSERT_EQ(after.size(), before.size() + 1); // one new batch, made once
        int raised = 0;
        // before dates from ahead of both runs, so the expected gain grows with them: 200 after
        // the first, 400 after the second. Batches that match no dictionary price must keep their
        // quantity exactly.
        for (const auto& [rid, quantity] : before)
            if (after.at(rid) == quantity + 200 * run)
                ++raised;
            else
                EXPECT_EQ(after.at(rid), quantity) << rid; // the second amoxicillin batch: another price
        // One existing batch is raised for each drug except X0002, whose 200 goes to its new
        // batch.
        EXPECT_EQ(raised, drugs - 1);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE DM = 'X0002' AND LSDJ = 7")).toDouble(), 200.0 * run);
    }
    // The new batch must also carry units and class, not just a price and a quantity.
    EXPECT_EQ(column(db(), QStringLiteral("SELECT GRDW || '/' || RKDW || '/' || YPFL FROM MZ_YF WHERE LSDJ = 7 AND DM = 'X0002'")),
              QStringList{QStringLiteral("盒/盒/西药")});
    // Every change went through the ledger.
    EXPECT_TRUE(stock::reconcile(db()).empty());
    // One ledger row per drug and run: 10 drugs would give 20.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '导入'")).toInt(), 2 * drugs);

    // An empty dictionary: nothing, without a message.
    db().exec(QStringLiteral("DELETE FROM MZ_YD"));
    rec->clear();
    w.importButton()->click();
    EXPECT_TRUE(rec->entries.isEmpty());
}

// Stock lists read whole and kept (one open, one closed) while the stock is
// emptied and then imported from the dictionary: each read after shows the
// table as it is. The dictionary, emptied by hand, likewise, on a server
// database whose counting the login's upgrade made.
TEST_P(DataCleanupTest, KeptListsReadWhatTheEmptiedAndImportedTablesHold)
{
    maintenance::DataCleanup cleanup(admin);
    cleanup.arm();
    DrugPickList open(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    auto readAgain = [&](const QString& table, const QString& key) {
        open.load(db(), table, key);
        EXPECT_EQ(rowTexts(open.rows().allRows()), wholeRead(db(), table, key));
        DrugPickList later(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        later.load(db(), table, key);
        EXPECT_EQ(rowTexts(later.rows().allRows()), wholeRead(db(), table, key));
        return open.rows().allRows().size();
    };
    const int batches = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt();
    ASSERT_GT(batches, 0);
    ASSERT_EQ(readAgain(QStringLiteral("MZ_YF"), QStringLiteral("RID")), batches);
    ASSERT_TRUE(cleanup.empty(2).emptied);
    EXPECT_EQ(readAgain(QStringLiteral("MZ_YF"), QStringLiteral("RID")), 0);
    ASSERT_TRUE(cleanup.importDictionary());
    EXPECT_EQ(readAgain(QStringLiteral("MZ_YF"), QStringLiteral("RID")),
              db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt());

    if (server()) {
        for (const char* table : schema::kChangeCountedTables)
            db().exec(QStringLiteral("DROP TRIGGER %1 ON %2")
                          .arg(schema::emptiedTrigger(QString::fromLatin1(table)), QString::fromLatin1(table)));
        schema::upgradeSchema(db());
    }
    ASSERT_GT(readAgain(QStringLiteral("MZ_YD"), QStringLiteral("BH")), 0);
    db().exec(dialect::emptyTable(db().dialect(), QStringLiteral("MZ_YD")));
    addToDictionary(db(), {QStringLiteral("QK01"), QStringLiteral("QKHYP"), QStringLiteral("清空后药品"),
                           QStringLiteral("0.25g*10"), 12, 25, 10, 2.5});
    EXPECT_EQ(readAgain(QStringLiteral("MZ_YD"), QStringLiteral("BH")), 1);
}

// A drug received by stock-in, then imported from the dictionary: the import
// finds the stock-in's batch, also batches and dictionary rows stored with
// no RKDW (stock-ins of before), and doubles none of them.
TEST_P(DataCleanupTest, TheImportFindsTheBatchesOfStockIns)
{
    // A herb: received without a lot, as the import brings it.
    addToDictionary(db(), {QStringLiteral("RK01"), QStringLiteral("RKDRP"), QStringLiteral("入库导入片"),
                           QStringLiteral("0.25g*10"), 12, 25, 10, 2.5, QStringLiteral("中草药")});
    StockIn in(admin);
    in.open();
    in.start();
    in.nameTyped(QStringLiteral("入库导入片"));
    ASSERT_EQ(in.dictionary().count(), 1);
    in.choose(0);
    in.entry()[StockIn::Field::Supplier] = QStringLiteral("国药控股");
    in.entry()[StockIn::Field::Quantity] = QStringLiteral("3");
    in.enter(StockIn::Field::Quantity);
    in.add();
    ASSERT_EQ(in.save().outcome, StockIn::SaveResult::Outcome::Saved);
    ASSERT_EQ(batchesOf(db(), QStringLiteral("入库导入片")), 1);
    EXPECT_EQ(column(db(), QStringLiteral("SELECT GRDW || '/' || RKDW FROM MZ_YF WHERE YPMC = '入库导入片'")),
              QStringList{QStringLiteral("盒/盒")});

    // Stored before RKDW was kept: a batch without it, one with it empty, a
    // dictionary row without it.
    const QStringList names = {QStringLiteral("入库导入片"), QStringLiteral("布洛芬缓释胶囊"), QStringLiteral("罗红霉素片"),
                               QStringLiteral("维生素C片")};
    db().exec(QStringLiteral("UPDATE MZ_YF SET RKDW = NULL WHERE YPMC = ?"), {names[1]});
    db().exec(QStringLiteral("UPDATE MZ_YF SET RKDW = '' WHERE YPMC = ?"), {names[2]});
    db().exec(QStringLiteral("UPDATE MZ_YD SET RKDW = NULL WHERE YPMC = ?"), {names[3]});
    std::vector<std::pair<int, double>> before;
    for (const QString& name : names) {
        before.emplace_back(batchesOf(db(), name), onHandOf(db(), name));
        ASSERT_EQ(before.back().first, 1) << name.toStdString();
    }
    const int all = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt();

    maintenance::DataCleanup cleanup(admin);
    cleanup.arm();
    ASSERT_TRUE(cleanup.importDictionary());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(batchesOf(db(), names[i]), 1);
        EXPECT_EQ(onHandOf(db(), names[i]), before[static_cast<size_t>(i)].second + 200);
    }
    EXPECT_EQ(onHandOf(db(), names[0]), 30 + 200);
    // Every dictionary drug had its batch: none was made.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt(), all);
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

ZORVEL_BOTH_BACKENDS(DataCleanupTest);

} // namespace
