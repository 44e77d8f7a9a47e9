// The basic-information window: its tree and tables, held edits, searches,
// sorting, the checks of "保存" with the purchase-price recompute, and the
// operators' rights and passwords.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_NewXtwh.h"
#include "maintenance/TForm_SZMM.h"
#include "shell/TForm_YHQXWH.h"
#include "startup/LoginRules.h"
#include "startup/TForm_Xgmm.h"
#include "db/Password.h"
#include "maintenance/SetPassword.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/Workbook.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cmath>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Fixture for the window's tests. A test opens the window on one tree node, drives it through its
// public slots, boxes and actions, then checks three places: the texts the grid shows, the
// messages recorded in rec, and the rows in the database. Keeping grid and database apart is what
// makes held edits visible, since an edit may show in the one and be missing from the other.
class BasicInfoTest : public DbTest {
protected:
    // The base set-up comes first because administratorOn() logs in through db(), which belongs to
    // the base fixture.
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    // Opens the window on a node, as the administrator unless another login is passed. It is shown
    // before the node is chosen because isVisible() is false for a child of a window that is not
    // shown, and several tests check which search box or grid is visible. The caller owns the
    // window, so leaving a scope closes it together with its held edits.
    std::unique_ptr<TForm_NewXtwh> open(const QString& node, LoginContext* as = nullptr)
    {
        auto w = std::make_unique<TForm_NewXtwh>(as ? *as : admin);
        w->show();
        w->chooseNode(node);
        return w;
    }
    // Reads one column straight from the database, past the window, so it shows what was really
    // written and not what the grid still holds.
    QStringList stored(const QString& sql, const QVariantList& binds = {}) { return column(db(), sql, binds); }
    // The action found is used without a null check, so the caption must be exactly that of an
    // existing command.
    bool enabled(const TForm_NewXtwh& w, const char* caption) { return w.action(QString::fromUtf8(caption))->isEnabled(); }

    LoginContext admin;
    // Records the window's messages and supplies the replies to its questions from answers.
    // Entries pile up over a test, so a test calls clear() before a step whose messages it
    // compares as a whole list.
    MessageRecorder rec;
};

TEST_P(BasicInfoTest, TreeInItsOrderAndEachLeafsRows)
{
    auto w = open(QStringLiteral("科室"));
    QStringList top;
    for (int i = 0; i < w->tree()->topLevelItemCount(); ++i)
        top << w->tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"科室", "操作员", "医保类型", "合疗类型", "药品项目", "诊疗项目", "西药用药方式",
                                "中草药用药方式", "中草药用法备注", "执行科室", "执行频率", "系统设置", "合理用药"}));
    // Index 4 is 药品项目 in the order just checked; if the top level is reordered, this index has to
    // move with it.
    QStringList drugChildren;
    for (int i = 0; i < w->tree()->topLevelItem(4)->childCount(); ++i)
        drugChildren << w->tree()->topLevelItem(4)->child(i)->text(0);
    EXPECT_EQ(drugChildren, (QStringList{"西药", "中成药", "中草药", "进货包装", "零售单位", "剂量单位", "药品大类", "剂型"}));

    // 信息科 is not listed; the labels name the table and the node.
    EXPECT_EQ(w->tableNameLabel()->text(), QStringLiteral("MZ_MedOffice"));
    EXPECT_EQ(w->chosenLabel()->text(), QStringLiteral("科室"));
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("科室")),
              stored(QStringLiteral("SELECT MedOffice FROM MZ_MedOffice WHERE MedOffice <> ? ORDER BY RID"), {"信息科"}));
    EXPECT_FALSE(columnTexts(w->grid(), QStringLiteral("科室")).contains(QStringLiteral("信息科")));

    // Admin is not listed; 科室 offers the departments other than 信息科, read
    // afresh each time the operators are shown.
    w->chooseNode(QStringLiteral("操作员"));
    EXPECT_FALSE(columnTexts(w->grid(), QStringLiteral("用户名称")).contains(QStringLiteral("Admin")));
    // The one operator left out is Admin, hence the minus 1. The sum holds as long as exactly one
    // row of MZ_User is hidden from the grid.
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("用户名称")).size(),
              stored(QStringLiteral("SELECT UserName FROM MZ_User")).size() - 1);
    const int office = columnTitled(w->grid()->model(), QStringLiteral("科室"));
    EXPECT_FALSE(w->rules().choices(office).contains(QStringLiteral("信息科")));
    // The new department must be missing at first, or finding it after the insert below would
    // prove nothing.
    EXPECT_FALSE(w->rules().choices(office).contains(QStringLiteral("康复科")));
    // Inserted by SQL behind the window's back. The choices are read when 操作员 is shown, so the
    // test leaves the node and comes back; office stays valid because the same node brings the
    // same columns.
    db().exec(QStringLiteral("INSERT INTO MZ_MedOffice (DM, PYM, MedOffice, UseFlag) VALUES ('09', 'KFK', '康复科', '启用')"));
    w->chooseNode(QStringLiteral("科室"));
    w->chooseNode(QStringLiteral("操作员"));
    EXPECT_TRUE(w->rules().choices(office).contains(QStringLiteral("康复科")));

    // A drug node: its class only, in code order, with the count label.
    w->chooseNode(QStringLiteral("中成药"));
    EXPECT_EQ(w->tableNameLabel()->text(), QStringLiteral("MZ_YD"));
    const QStringList codes = columnTexts(w->grid(), QStringLiteral("代码"));
    EXPECT_EQ(codes, stored(QStringLiteral("SELECT DM FROM MZ_YD WHERE YPFL = ? ORDER BY DM"), {"中成药"}));
    EXPECT_EQ(w->countLabel()->text(), QStringLiteral("共计：%1条记录").arg(codes.size()));
    // The number of cells holding the class equals the number of rows, so no drug of another class
    // slipped in.
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("药品分类")).filter(QStringLiteral("中成药")).size(), codes.size());
    // The pick list is narrowed to the node's own class, so an edit here cannot offer to move a
    // drug out of the class being shown.
    EXPECT_EQ(w->rules().choices(columnTitled(w->grid()->model(), QStringLiteral("药品分类"))),
              QStringList{QStringLiteral("中成药")});

    // A group node shows the picture and leaves every command but 退出 off.
    w->chooseNode(QStringLiteral("药品项目"));
    for (const char* c : {"增加", "保存", "删除", "取消", "导出", "设置密码", "用户权限"})
        EXPECT_FALSE(enabled(*w, c)) << c;
    EXPECT_FALSE(w->grid()->isVisible());
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
}

// Of the units and the class, the test types just 入库单位 and 零售单位. The class must come from the
// chosen node, and GRDW must come out as kg like RKDW, although no cell for it is typed by name.
TEST_P(BasicInfoTest, AddUnderAHerbNodeSetsItsClassAndSaves)
{
    auto w = open(QStringLiteral("中草药"));
    w->addClicked();
    // Adding makes the new row the current one and puts it last, so the current row is the one to
    // fill.
    const int row = w->grid()->currentIndex().row();
    EXPECT_EQ(row, w->grid()->model()->rowCount() - 1);
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("药品分类")).at(row), QStringLiteral("中草药"));
    EXPECT_EQ(w->grid()->findChildren<QLineEdit*>().size(), 1); // the first cell's editor is open

    // The first element spells out std::pair so that the type of the braced list can be deduced;
    // the elements after it are converted to that type.
    for (auto [title, text] : {std::pair{"代码", "C0099"}, {"药品名称", "太子参"}, {"入库单位", "kg"},
                               {"零售单位", "g"}, {"购入单价", "95"}, {"零售单价", "130"}, {"拆分率", "1000"}})
        ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(stored(QStringLiteral("SELECT YPFL || '/' || GRDW || '/' || RKDW FROM MZ_YD WHERE DM = 'C0099'")),
              QStringList{QStringLiteral("中草药/kg/kg")});
    // Comparing doubles for equality works here because 95 and 1000 are exact, so the division
    // rounds to the same nearest double as the literal 0.095.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE DM = 'C0099'")).toDouble(), 0.095); // 95 / 1000
}

TEST_P(BasicInfoTest, EditsAreHeldUntilSavedAndDroppedByCancelOrAnotherNode)
{
    // Ordered by 代码, the order the grid has too, so before[0] is the text of grid row 0. The
    // comparisons and the mid(1) further down depend on that.
    const QStringList before = stored(QStringLiteral("SELECT 剂型 FROM MZ_JX ORDER BY 代码"));
    auto w = open(QStringLiteral("剂型"));
    ASSERT_TRUE(setCell(w->grid(), 0, QStringLiteral("剂型"), QStringLiteral("改过的剂型")));
    w->addClicked();
    setCell(w->grid(), w->grid()->model()->rowCount() - 1, QStringLiteral("剂型"), QStringLiteral("新剂型"));
    // By now one row is changed and one added in the grid, yet the table still reads as it did at
    // the start.
    EXPECT_EQ(stored(QStringLiteral("SELECT 剂型 FROM MZ_JX ORDER BY 代码")), before);

    // Another node throws them away without asking.
    w->chooseNode(QStringLiteral("药品大类"));
    w->chooseNode(QStringLiteral("剂型"));
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("剂型")), before);
    EXPECT_TRUE(rec->entries.isEmpty());

    // 取消 too; then a removed row goes at 保存.
    setCell(w->grid(), 0, QStringLiteral("剂型"), QStringLiteral("改过的剂型"));
    w->cancelClicked();
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("剂型")), before);
    // Deleting acts on the current row, so row 0 is made current first.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, 0));
    w->deleteClicked();
    EXPECT_EQ(stored(QStringLiteral("SELECT 剂型 FROM MZ_JX ORDER BY 代码")), before);
    w->saveClicked();
    // mid(1) is the old list without its first entry, the row deleted above. Neither the cancelled
    // text nor the row added earlier may turn up here.
    EXPECT_EQ(stored(QStringLiteral("SELECT 剂型 FROM MZ_JX ORDER BY 代码")), before.mid(1));

    // Esc with held edits asks first, Cancel preset.
    setCell(w->grid(), 0, QStringLiteral("剂型"), QStringLiteral("改过的剂型"));
    // The save above left its success message in the recorder; without clearing, the count of one
    // entry below would be wrong.
    rec->clear();
    rec->answers = {false};
    // The key goes to the tree and not to a cell, where Esc would belong to an open editor. The
    // reply is no, so the window has to stay visible.
    QTest::keyClick(w->tree(), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w->isVisible());
}

TEST_P(BasicInfoTest, DeleteWithNoRowsSaysSo)
{
    // Emptied before the window opens, so the grid loads with no rows and there is no current row
    // to delete.
    db().exec(QStringLiteral("DELETE FROM MZ_JX"));
    auto w = open(QStringLiteral("剂型"));
    w->deleteClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("无记录可删除！")});
}

// Settings rows are fixed and one column takes input. The test checks this at three levels: the
// commands' enabled state, the item flags of the cells, and the slots themselves.
TEST_P(BasicInfoTest, SystemSettingsEditOnlyTheValue)
{
    auto w = open(QStringLiteral("系统设置"));
    EXPECT_FALSE(enabled(*w, "增加"));
    EXPECT_FALSE(enabled(*w, "删除"));
    EXPECT_TRUE(enabled(*w, "保存"));
    const QAbstractItemModel* m = w->grid()->model();
    for (const char* title : {"序号", "类型", "备注"})
        EXPECT_FALSE(m->flags(m->index(0, columnTitled(m, QString::fromUtf8(title)))) & Qt::ItemIsEditable) << title;
    EXPECT_TRUE(m->flags(m->index(0, columnTitled(m, QStringLiteral("值")))) & Qt::ItemIsEditable);
    const int rows = m->rowCount();
    // The slots are called directly, which a disabled action does not prevent. The row count
    // therefore shows that the handlers refuse by themselves and do not rely on the greyed
    // commands.
    w->addClicked();
    w->deleteClicked();
    EXPECT_EQ(m->rowCount(), rows);

    // The row is found by its type name and not by a fixed position, so further settings in the
    // test data do not disturb the test.
    const int row = rowWith(w->grid(), QStringLiteral("类型"), QStringLiteral("默认挂号费"));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("值"), QStringLiteral("5")));
    w->saveClicked();
    EXPECT_EQ(stored(QStringLiteral("SELECT Parameter FROM MZ_System WHERE Type = ?"), {"默认挂号费"}),
              QStringList{QStringLiteral("5")});
}

// One edited drug is enough to make the save recompute GRDJCFH as GRDJ / CFL for its whole class.
// The drugs of other classes are left as they are.
TEST_P(BasicInfoTest, SavingADrugClassRecomputesEveryPurchasePricePerRetailUnit)
{
    // Stale values everywhere; only one Western drug is edited.
    db().exec(QStringLiteral("UPDATE MZ_YD SET GRDJCFH = 99"));
    auto w = open(QStringLiteral("西药"));
    const int row = rowWith(w->grid(), QStringLiteral("代码"), QStringLiteral("X0003"));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("购入单价"), QStringLiteral("10.3")));
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});

    // Reads the stored value as a double, so the checks compare at full precision and not by the
    // rounded text of a grid cell.
    const auto price = [&](const char* dm) {
        return db().scalar(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE DM = ?"), {QString::fromUtf8(dm)}).toDouble();
    };
    // Full precision, never rounded to the cent.
    EXPECT_EQ(price("X0003"), 10.3 / 6); // 1.7166…
    // 5.80 / 24 is about 0.2417. This row was never touched in the grid, so a value other than 99
    // comes from the recompute over the class.
    EXPECT_EQ(price("X0001"), 5.80 / 24); // not edited
    EXPECT_EQ(price("X0008"), 0.375);    // 7.50 / 20
    EXPECT_EQ(price("X0007"), 0.032);    // 3.20 / 100
    // Goes over the whole class, so a drug not named above cannot stay stale unnoticed. The same
    // division on the same stored numbers gives the same double, which allows a plain equality
    // check.
    QSqlQuery q = db().exec(QStringLiteral("SELECT GRDJ, CFL, GRDJCFH FROM MZ_YD WHERE YPFL = ?"), {"西药"});
    while (q.next())
        EXPECT_EQ(q.value(2).toDouble(), q.value(0).toDouble() / q.value(1).toDouble());
    // The other classes keep what they had.
    EXPECT_EQ(stored(QStringLiteral("SELECT DISTINCT GRDJCFH FROM MZ_YD WHERE YPFL <> ?"), {"西药"}),
              QStringList{QStringLiteral("99")});
}

// A zero ratio would make GRDJ / CFL a division by zero, so the save is refused as a whole. Two
// routes lead there: a ratio typed into the grid, and one that another user stored after the grid
// was read. The final checks cover both, as names and prices must be unchanged at the end.
TEST_P(BasicInfoTest, AZeroSplitRatioIsRefusedNamingTheDrugWithNothingWritten)
{
    db().exec(QStringLiteral("UPDATE MZ_YD SET GRDJCFH = 99"));
    const QStringList names = stored(QStringLiteral("SELECT YPMC FROM MZ_YD ORDER BY BH"));

    // In the grid: an edited row, and another drug whose split ratio became 0.
    {
        // The braces end this window's life before the second case opens its own, so the edits
        // held here cannot leak into it.
        auto w = open(QStringLiteral("西药"));
        setCell(w->grid(), 0, QStringLiteral("药品名称"), QStringLiteral("改名的药"));
        // Looked up after row 0 has been renamed, so this drug must not itself be the one in row
        // 0.
        const int row = rowWith(w->grid(), QStringLiteral("药品名称"), QStringLiteral("甲硝唑片"));
        setCell(w->grid(), row, QStringLiteral("拆分率"), QStringLiteral("0"));
        w->saveClicked();
        ASSERT_EQ(rec->entries.size(), 1);
        // Messages count rows from 1 while the model counts from 0: model row 6 is reported as
        // 第7行.
        EXPECT_EQ(rec->last(), QStringLiteral("第%1行药品“甲硝唑片”的拆分率为0，无法计算拆分后购入单价，数据未保存！").arg(row + 1));
        EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("药品名称")).at(0), QStringLiteral("改名的药")); // still held
    }
    // Stored by another workstation while the window was open: found inside the saving transaction.
    {
        rec->clear();
        auto w = open(QStringLiteral("西药"));
        setCell(w->grid(), 0, QStringLiteral("药品名称"), QStringLiteral("改名的药"));
        // Inserted after the grid was loaded, so the grid has no row for this drug. That is why
        // the expected message names the drug without a row number.
        db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, GRDJ, CFL, YPFL) VALUES ('X0999', '零拆分药', 3, 0, '西药')"));
        w->saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("药品“零拆分药”的拆分率为0，无法计算拆分后购入单价，数据未保存！")});
        // The inserted drug is removed again, or the comparison of all names below would find one
        // too many.
        db().exec(QStringLiteral("DELETE FROM MZ_YD WHERE DM = 'X0999'"));
    }
    EXPECT_EQ(stored(QStringLiteral("SELECT YPMC FROM MZ_YD ORDER BY BH")), names);
    EXPECT_EQ(stored(QStringLiteral("SELECT DISTINCT GRDJCFH FROM MZ_YD")), QStringList{QStringLiteral("99")});
}

// 拆分后单价 is proposed from 零售单价 / 拆分率 as either is typed, at full
// precision, and at 保存 for an edited drug that has none.
TEST_P(BasicInfoTest, SplitRetailPriceIsProposedFromRetailPriceAndSplitRatio)
{
    // With its price emptied, X0008 is the drug that gets its value at the save: 12.80 / 20 =
    // 0.64.
    db().exec(QStringLiteral("UPDATE MZ_YD SET CFHDJ = NULL WHERE DM = 'X0008'")); // 12.80 / 20
    // Each case has the text the grid shows beside the number the table gets, because they can
    // differ: 20 / 3 is shown as 6.6667 but stored as the full double. The three cases show
    // between two and four decimals.
    struct Case {
        const char* code;
        const char* lsdj;
        const char* cfl;
        const char* shown;
        double stored;
    } const cases[] = {
        {"X0901", "18", "12", "1.50", 1.5},
        {"X0902", "85", "1000", "0.085", 0.085},
        {"X0903", "20", "3", "6.6667", 20.0 / 3},
    };
    auto w = open(QStringLiteral("西药"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        // 拆分率 is typed twice on purpose. With 5 in place, typing the price 18 gives 18 / 5 = 3.6;
        // changing the ratio to 12 must then replace that by 18 / 12 = 1.5. So both columns are
        // seen to trigger the proposal, and an earlier proposal does not block a later one.
        for (auto [title, text] : {std::pair{"代码", c.code}, {"药品名称", c.code}, {"拆分率", "5"},
                                   {"零售单价", c.lsdj}, {"拆分率", c.cfl}})
            ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
        EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("拆分后单价")).at(row), QString::fromUtf8(c.shown));
    }
    const int edited = rowWith(w->grid(), QStringLiteral("代码"), QStringLiteral("X0008"));
    // The alias has nothing to do with prices. Changing it merely makes X0008 an edited drug,
    // which is what lets the save fill in its missing price.
    ASSERT_TRUE(setCell(w->grid(), edited, QStringLiteral("药品别名"), QStringLiteral("芬必得")));
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    // This lambda hides the fixture's stored() for the rest of the test; it takes a drug code and
    // returns that drug's CFHDJ.
    const auto stored = [&](const char* dm) {
        return db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE DM = ?"), {QString::fromUtf8(dm)}).toDouble();
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.code), c.stored) << c.code;
    EXPECT_EQ(stored("X0008"), 12.8 / 20);
}

// A drug that would sell at 0 is saved only when the question naming it is
// answered yes; answered no, nothing is written and the rows stay held.
TEST_P(BasicInfoTest, SavingADrugThatWouldSellAtZeroAsksFirst)
{
    // The marker shows below that a refused save did not leave recomputed purchase prices behind
    // either.
    db().exec(QStringLiteral("UPDATE MZ_YD SET GRDJCFH = 99"));
    const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt();
    auto w = open(QStringLiteral("西药"));
    w->addClicked();
    const int row = w->grid()->model()->rowCount() - 1;
    // No 零售单价 is typed, so there is nothing to divide by the ratio and the split price stays at 0.
    // The purchase price and ratio are valid, so the question is the one thing between this row
    // and the table.
    for (auto [title, text] : {std::pair{"代码", "X0910"}, {"药品名称", "十二片装"}, {"购入单价", "10"},
                               {"拆分率", "12"}})
        ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
    const QString question = QStringLiteral("药品“十二片装”的拆分后单价为0，开处方时将按0元收费。\n确定要保存吗？");

    rec->answers = {false};
    w->saveClicked();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].text, question);
    // Cancel is preset, so pressing Enter without reading does not save a drug that is given away.
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt(), before);
    // Answering no comes before anything is written: the row count is the same and the class has
    // not been recomputed.
    EXPECT_EQ(stored(QStringLiteral("SELECT DISTINCT GRDJCFH FROM MZ_YD")), QStringList{QStringLiteral("99")});
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("药品名称")).at(row), QStringLiteral("十二片装")); // still held

    rec->clear();
    // The row is still held, so a second save with a yes is enough and nothing is typed again. The
    // question comes first and the success message after it.
    rec->answers = {true};
    w->saveClicked();
    EXPECT_EQ(rec->texts(), (QStringList{question, QStringLiteral("数据保存成功!")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt(), before + 1);
    // The new row takes part in the recompute of its class: 10 / 12, about 0.8333.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE DM = 'X0910'")).toDouble(), 10.0 / 12);

    // A drug with its price is saved without a question.
    rec->clear();
    // The row is found by its code, so its position after the save does not matter. Typing 18
    // proposes 18 / 12 = 1.5, and with a price above 0 the question is not asked.
    ASSERT_TRUE(setCell(w->grid(), rowWith(w->grid(), QStringLiteral("代码"), QStringLiteral("X0910")),
                        QStringLiteral("零售单价"), QStringLiteral("18")));
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE DM = 'X0910'")).toDouble(), 1.5);
}

// Each case adds a row that is good except for one cell and makes an unrelated edit to row 2. The
// save must give exactly one message, naming the bad row, and write neither of the two. The cases
// cover a bad number, a bad integer, an empty required cell, duplicates within the grid and a code
// already used outside it.
TEST_P(BasicInfoTest, BadInputIsRefusedNamingTheRowWithNothingWritten)
{
    using Cells = std::vector<std::pair<const char*, const char*>>;
    const Cells item = {{"收费代码", "900"}, {"收费项目", "新项目"}};
    const Cells drug = {{"药品名称", "新药"}, {"零售单价", "10"}, {"拆分率", "10"}};
    const Cells user = {{"科室", "内科"}};
    // valid points at one of the lists above, so cases on the same node share it. message keeps %1
    // open for the row number, which is known only once the row has been added.
    struct Case {
        const char* node;
        const char* table;
        const char* pinyin; // a column the unrelated edit of row 2 goes to
        const Cells* valid; // cells that make the new row good
        const char* title;  // then the bad cell
        const char* text;
        const char* message;
    } const cases[] = {
        {"收费项目", "MZ_SFXM", "拼音码", &item, "单价", "12元", "第%1行“单价”应为数字：“12元”，数据未保存！"},
        {"收费项目", "MZ_SFXM", "拼音码", &item, "使用标志", "1.5", "第%1行“使用标志”应为整数：“1.5”，数据未保存！"},
        {"收费项目", "MZ_SFXM", "拼音码", &item, "收费项目", "", "第%1行“收费项目”不能为空，数据未保存！"},
        {"收费项目", "MZ_SFXM", "拼音码", &item, "收费代码", "003", "第%1行的收费代码“003”与第3行重复，数据未保存！"},
        // The code of a drug of another class, not in the grid.
        {"西药", "MZ_YD", "PYM", &drug, "代码", "Z0001", "第%1行的代码“Z0001”已被其他记录使用，数据未保存！"},
        {"操作员", "MZ_User", "UserId", &user, "用户名称", "周明远",
         "第%1行的科室、用户名称“内科/周明远”与第1行重复，数据未保存！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QString table = QString::fromUtf8(c.table);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        const int before = db().scalar(count).toInt();
        rec->clear();
        auto w = open(QString::fromUtf8(c.node));
        // An unrelated edit, which must not be written either.
        const QString pinyinTitle = w->grid()->model()->headerData(1, Qt::Horizontal).toString();
        // QQ marks the unrelated edit. Grid column 1 has to be the column that c.pinyin names for
        // the node; otherwise the search for QQ at the end would look in the wrong column and find
        // nothing whatever was saved.
        ASSERT_TRUE(setCell(w->grid(), 1, pinyinTitle, QStringLiteral("QQ")));
        w->addClicked();
        rec->clear(); // an operator's 人员类型 is asked
        const int row = w->grid()->model()->rowCount() - 1;
        for (const auto& [title, text] : *c.valid)
            ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
        // Typed last, so it replaces a good value where the valid list set one: code 900 becomes
        // 003, which row 3 already has. For operators it completes the pair 内科/周明远, which counts
        // as a duplicate only as a pair.
        ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(c.title), QString::fromUtf8(c.text)));
        w->saveClicked();
        // The whole list is compared, so a second complaint or a success message would fail the
        // test too.
        EXPECT_EQ(rec->texts(), QStringList{QString::fromUtf8(c.message).arg(row + 1)});
        EXPECT_EQ(db().scalar(count).toInt(), before);
        // The refused save must not have written the good part: no stored row has the marker.
        EXPECT_EQ(db().scalar(count + QStringLiteral(" WHERE %1 = 'QQ'").arg(QString::fromUtf8(c.pinyin))).toInt(), 0);
    }
}

TEST_P(BasicInfoTest, SearchesBeginOrContainAsEachColumnSays)
{
    auto w = open(QStringLiteral("西药"));
    // Drugs and charge items each have a search box of their own, and the node decides which of
    // the two is shown.
    EXPECT_TRUE(w->drugSearchBox()->isVisible());
    EXPECT_FALSE(w->itemSearchBox()->isVisible());
    struct Case {
        const char* text;
        QStringList codes;
    } const drugCases[] = {
        {"霉素", {"X0004", "X0005", "X0025", "X0030"}}, // name contains
        {"amx", {"X0001"}},                             // pinyin begins, any case
        {"MXL", {}},                                    // inside the pinyin only
        {"X002", {"X0020", "X0021", "X0022", "X0023", "X0024", "X0025", "X0026", "X0027", "X0028", "X0029"}},
        {"扑热", {"X0009"}},                            // alias begins
        {"100片", {"X0007", "X0013", "X0021", "X0022", "X0023"}}, // strength (规格) contains
    };
    for (const auto& c : drugCases) {
        // setText() emits textChanged, so the grid filters as the text changes, without Enter.
        // Each text replaces the one before, so the results do not narrow from case to case.
        w->drugSearchBox()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("代码")), c.codes) << c.text;
        EXPECT_EQ(w->countLabel()->text(), QStringLiteral("共计：%1条记录").arg(c.codes.size()));
    }
    // An empty box brings back the whole class, compared with a count taken from the table.
    w->drugSearchBox()->clear();
    EXPECT_EQ(w->grid()->model()->rowCount(), stored(QStringLiteral("SELECT DM FROM MZ_YD WHERE YPFL = '西药'")).size());

    w->chooseNode(QStringLiteral("收费项目"));
    EXPECT_FALSE(w->drugSearchBox()->isVisible());
    EXPECT_TRUE(w->itemSearchBox()->isVisible());
    const std::pair<const char*, QStringList> itemCases[] = {
        {"注射", {"008", "009", "016"}}, // name contains
        {"JM", {"008", "010"}},          // pinyin begins
        {"01", {"001", "010", "011", "012", "013", "014", "015", "016", "017"}}, // code contains
        {"17", {"017"}},
    };
    for (const auto& [text, codes] : itemCases) {
        // Two of these show how the code rule differs from the drugs': 17 finds 017, and 01 finds
        // 001, since a charge code matches anywhere while a pinyin code matches from its start.
        w->itemSearchBox()->setText(QString::fromUtf8(text));
        EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("收费代码")), codes) << text;
    }
}

TEST_P(BasicInfoTest, ExportWritesTheRowsAndColumnsTheGridShows)
{
    auto w = open(QStringLiteral("西药"));
    // Narrowed first, so the export can be seen to follow the filtered grid and not the whole
    // class.
    w->drugSearchBox()->setText(QStringLiteral("头孢"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出文件"));
    // 导出: XLSX is the first choice; the ".xls" one is taken here.
    QStringList filters;
    // Set up before exportClicked(), because that call does not return until the dialog is closed;
    // this handler runs while the dialog is up and closes it. The filter names are copied out here
    // since the dialog is not available afterwards.
    whenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        d->selectNameFilter(gridexport::filterText(gridexport::Format::Xls));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own handling still runs.
        static_cast<QDialog*>(d)->accept();
    });
    w->exportClicked();
    EXPECT_EQ(filters.value(0), gridexport::filterText(gridexport::Format::Xlsx));
    // The path was given without an ending, so the message also shows that the chosen format adds
    // .xls.
    EXPECT_EQ(rec->texts(), QStringList{gridexport::doneMessage(path + QStringLiteral(".xls"))});
    const QList<QList<SheetCell>> rows = readXmlSheet(path + QStringLiteral(".xls"));
    // An ASSERT, because the checks below index up to row 3 and must not run on a shorter list.
    ASSERT_EQ(rows.size(), 4); // the titles and the three cephalosporins
    auto texts = [&](int r) {
        QStringList out;
        for (const SheetCell& c : rows[r])
            out << c.text;
        return out;
    };
    EXPECT_EQ(texts(0).mid(0, 4), QStringList({"代码", "拼音码", "自定义码", "药品名称"}));
    EXPECT_EQ(texts(1).mid(0, 2), QStringList({"X0002", "TBABJN"}));
    EXPECT_TRUE(texts(3).contains(QStringLiteral("注射用头孢曲松钠")));
}

TEST_P(BasicInfoTest, HeaderClicksSortAndReverse)
{
    auto w = open(QStringLiteral("中成药"));
    const int col = columnTitled(w->grid()->model(), QStringLiteral("零售单价"));
    // Emits the header's signal directly in place of a mouse click, so the test needs no pixel
    // position.
    w->grid()->horizontalHeader()->sectionClicked(col);
    QStringList up = columnTexts(w->grid(), QStringLiteral("零售单价"));
    QList<double> values;
    for (const QString& v : up)
        values << v.toDouble();
    // The grid's texts are turned back into numbers for this check, because sorted as text 10.50
    // would come before 4.60.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.first(), 4.6); // as numbers: "4.60" before "10.50"
    w->grid()->horizontalHeader()->sectionClicked(col);
    QStringList down = columnTexts(w->grid(), QStringLiteral("零售单价"));
    // Only the price texts are compared, so drugs with equal prices may change places among
    // themselves without failing the test.
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(down, up);
}

// Enter takes a cell's value and moves on to the next editable cell, past
// read-only columns and on to the next row, opening its editor (a pick list
// too); on the last editable cell it stays and adds no row.
TEST_P(BasicInfoTest, EnterTakesTheCellAndMovesToTheNextEditableOne)
{
    auto w = open(QStringLiteral("系统设置"));
    QTableView* grid = w->grid();
    QAbstractItemModel* m = grid->model();
    const int value = columnTitled(m, QStringLiteral("值"));
    const int rows = m->rowCount();
    // The test starts in the last row but one, so it needs at least two.
    ASSERT_GE(rows, 2);
    grid->setFocus();
    // From here one Enter has to cross into the next row, and the second one is pressed in the
    // last editable cell of the grid.
    grid->setCurrentIndex(m->index(rows - 2, value));
    // Enter is sent to the editor, not the grid. Events are processed afterwards so that work
    // queued by closing one editor and opening the next is done before the checks.
    const auto enterIn = [&](QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    grid->edit(grid->currentIndex());
    // indexWidget() also returns the editor open on a cell, so null means that the cell is not
    // being edited. The checks below use it both ways.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_TRUE(editor);
    static_cast<QLineEdit*>(editor)->setText(QStringLiteral("7"));
    enterIn(editor);
    EXPECT_EQ(m->index(rows - 2, value).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(grid->currentIndex(), m->index(rows - 1, value)) << "the read-only 备注, 序号 and 类型 are passed";
    editor = grid->indexWidget(grid->currentIndex());
    ASSERT_TRUE(editor);
    enterIn(editor);
    EXPECT_EQ(grid->currentIndex(), m->index(rows - 1, value));
    // On the last cell the value is taken and the editor closes, with the cell staying current;
    // the row count below shows that no row was added.
    EXPECT_FALSE(grid->indexWidget(grid->currentIndex()));
    EXPECT_EQ(m->rowCount(), rows);
    // Outside an editor Enter only moves.
    grid->setCurrentIndex(m->index(0, value));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), m->index(1, value));
    EXPECT_FALSE(grid->indexWidget(grid->currentIndex()));

    // A new department typed cell by cell, its 使用标志 from the pick list.
    w->chooseNode(QStringLiteral("科室"));
    w->addClicked();
    const int row = grid->currentIndex().row();
    // m is set again in passing, because the node has changed and the indexes below must belong to
    // the model now in the grid.
    const int flag = columnTitled(m = grid->model(), QStringLiteral("使用标志"));
    // Each round types into the editor that the previous Enter opened, the first into the one
    // opened by adding. The fourth Enter, after 康复科, must land on 使用标志.
    for (const char* text : {"09", "", "", "康复科"}) {
        editor = grid->indexWidget(grid->currentIndex());
        ASSERT_TRUE(editor) << text;
        type(editor, QString::fromUtf8(text));
        enterIn(editor);
    }
    ASSERT_EQ(grid->currentIndex(), m->index(row, flag));
    // The cast checks the kind of editor: a column with fixed choices opens a combo box and not a
    // line edit.
    auto* pick = qobject_cast<QComboBox*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_TRUE(pick);
    pick->setCurrentIndex(pick->findText(QStringLiteral("停用")));
    enterIn(pick);
    EXPECT_EQ(columnTexts(grid, QStringLiteral("代码"))[row], QStringLiteral("09"));
    EXPECT_EQ(columnTexts(grid, QStringLiteral("科室"))[row], QStringLiteral("康复科"));
    EXPECT_EQ(columnTexts(grid, QStringLiteral("使用标志"))[row], QStringLiteral("停用"));
}

// By keyboard alone: Tab from the tree to the search box and on to the rows,
// Ctrl+Shift+Tab back out of the rows (Tab there moves between cells), and
// "排序" sorting the current column; names sort in pinyin order.
TEST_P(BasicInfoTest, KeyboardReachesSearchRowsAndTreeAndSorts)
{
    auto w = open(QStringLiteral("西药"));
    // Key focus is dependable only in the active window, so the test waits for activation and
    // stops if it does not come.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->tree()->setFocus();
    // Sent to whichever widget has the focus, as a real key press would be, so the tab order
    // itself is under test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->drugSearchBox());
    QTest::keyClicks(w->drugSearchBox(), QStringLiteral("tb"));
    // Enter in the search box moves on to the rows found.
    QTest::keyClick(w->drugSearchBox(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w->grid());
    QTest::keyClick(w->grid(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->grid());
    // The focus stayed in the grid and the cell moved from column 0 to column 1, so Tab is used up
    // by the grid.
    EXPECT_EQ(w->grid()->currentIndex().column(), 1);
    QTest::keyClick(w->grid(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->drugSearchBox());
    QTest::keyClick(w->drugSearchBox(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->tree());

    // The search is lifted so that the drugs compared below are all in the grid again.
    w->drugSearchBox()->clear();
    const int name = columnTitled(w->grid()->model(), QStringLiteral("药品名称"));
    w->grid()->setFocus();
    // Sorting goes by the current column, so a cell of the name column is made current before
    // Ctrl+K.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, name));
    QTest::keyClick(w->grid(), Qt::Key_K, Qt::ControlModifier);
    const QStringList up = columnTexts(w->grid(), QStringLiteral("药品名称"));
    // 阿 (a) before 奥 (ao) before 布 (bu) before 注 (zhu), whatever their code points.
    const auto at = [&](const char* n) { return up.indexOf(QString::fromUtf8(n)); };
    // indexOf() gives -1 for a missing name, which would pass the less-than checks below.
    // Requiring more than 0 rules that out and leaves the first place to 阿莫西林胶囊.
    for (const char* n : {"奥美拉唑肠溶胶囊", "布洛芬缓释胶囊", "注射用头孢曲松钠"})
        ASSERT_GT(at(n), 0) << n;
    EXPECT_EQ(at("阿莫西林胶囊"), 0);
    EXPECT_LT(at("阿莫西林胶囊"), at("奥美拉唑肠溶胶囊"));
    EXPECT_LT(at("奥美拉唑肠溶胶囊"), at("布洛芬缓释胶囊"));
    EXPECT_LT(at("布洛芬缓释胶囊"), at("注射用头孢曲松钠"));
    // A second press on the same column reverses the order, as a second header click does.
    QTest::keyClick(w->grid(), Qt::Key_K, Qt::ControlModifier);
    QStringList down = columnTexts(w->grid(), QStringLiteral("药品名称"));
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(down, up);
}

// Follows one operator through his whole setup: row added, saved, password set, rights given,
// logged in, then renamed. The steps build on each other, since password and rights belong to a
// stored operator and the login needs the password set here.
TEST_P(BasicInfoTest, OperatorsGetRightsAndPasswordsThenLogIn)
{
    auto w = open(QStringLiteral("操作员"));
    EXPECT_TRUE(enabled(*w, "用户权限"));
    EXPECT_TRUE(enabled(*w, "设置密码"));

    // A new doctor, saved without a password: told to set one.
    w->addClicked();
    const int row = w->grid()->model()->rowCount() - 1;
    EXPECT_FALSE(enabled(*w, "用户权限")); // no name yet
    for (auto [title, text] : {std::pair{"编号", "1009"}, {"用户名称", "钱立新"}, {"科室", "内科"}, {"使用标志", "启用"},
                               {"人员类型", "医生"}})
        ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
    EXPECT_TRUE(enabled(*w, "用户权限"));
    // Before it is saved: asked to save first; answered no, nothing is written.
    rec->clear();
    rec->answers = {false};
    w->setPasswordClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("操作员“钱立新”还没有保存。先保存，再设置密码吗？")});
    // Answering no leaves the new row held and unsaved, so the save below still has it to write.
    EXPECT_TRUE(w->rules().isDirty());
    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("数据保存成功!"),
                                         QStringLiteral("操作员“钱立新”还没有密码，请选中该操作员后点击“设置密码”为其设置密码。")}));

    // 设置密码: a mismatch first, then the password the login checks.
    rec->clear();
    // Set up before setPasswordClicked(), which opens the dialog. Both boxes are filled again for
    // the second try, so the test does not depend on what the dialog leaves in them after a
    // mismatch.
    whenShown<TForm_SZMM>([](TForm_SZMM* d) {
        d->passwordBox()->setText(QStringLiteral("qx2024"));
        d->confirmationBox()->setText(QStringLiteral("qx2025"));
        d->confirmClicked();
        d->passwordBox()->setText(QStringLiteral("qx2024"));
        d->confirmationBox()->setText(QStringLiteral("qx2024"));
        d->confirmClicked();
    });
    // The password is set for the operator in the current row, so his row is made current first.
    w->grid()->setCurrentIndex(w->grid()->model()->index(row, 0));
    w->setPasswordClicked();
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("新密码与效验密码不一致,请重新录入！"), QStringLiteral("密码设置成功！")}));
    const QString stored = db().scalar(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = ?"), {"钱立新"}).toString();
    // What is stored must not contain the password as typed.
    EXPECT_FALSE(stored.contains(QStringLiteral("qx2024")));

    // 用户权限 opens the rights window for the row's operator; its rights let him in.
    QString shownName, shownOffice;
    // The window fills in the name and department by itself; the test copies them out to see that
    // it opened for the chosen row, then grants everything and saves.
    whenShown<TForm_YHQXWH>([&](TForm_YHQXWH* d) {
        shownName = d->operatorNameBox()->text();
        shownOffice = d->medOfficeBox()->text();
        d->selectAllAction()->trigger();
        d->saveAction()->trigger();
    });
    w->rightsClicked();
    EXPECT_EQ(shownName, QStringLiteral("钱立新"));
    EXPECT_EQ(shownOffice, QStringLiteral("内科"));

    LoginContext ctx;
    LoginRules login(db());
    // The wrong password is tried first, so that the Ok after it shows the password was really
    // compared.
    EXPECT_EQ(login.login(QStringLiteral("内科"), QStringLiteral("钱立新"), QStringLiteral("wrong"), false, ctx),
              LoginRules::Outcome::WrongPassword);
    EXPECT_EQ(login.login(QStringLiteral("内科"), QStringLiteral("钱立新"), QStringLiteral("qx2024"), false, ctx),
              LoginRules::Outcome::Ok);
    EXPECT_EQ(ctx.userName, QStringLiteral("钱立新"));
    // Select all was used, so the operator has one right for each entry of MZ_CDMC.
    EXPECT_EQ(column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ?"), {"钱立新", "内科"}).size(),
              db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CDMC")).toInt());

    // Renamed, he keeps his rights.
    const int renamed = rowWith(w->grid(), QStringLiteral("用户名称"), QStringLiteral("钱立新"));
    // Rights are stored under name and department, not under a key of the operator. A rename must
    // therefore carry them over to the new name, and the check after it makes sure that none stay
    // behind under the old one.
    setCell(w->grid(), renamed, QStringLiteral("用户名称"), QStringLiteral("钱立信"));
    w->saveClicked();
    EXPECT_EQ(column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ?"), {"钱立信", "内科"}).size(),
              db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CDMC")).toInt());
    EXPECT_TRUE(column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ?"), {"钱立新"}).isEmpty());

    // Only the administrator sets passwords.
    LoginContext doctor = doctorOn(db());
    auto other = open(QStringLiteral("操作员"), &doctor);
    EXPECT_TRUE(enabled(*other, "用户权限"));
    EXPECT_FALSE(enabled(*other, "设置密码"));
}

// Rights follow the person: renamed operators keep theirs, even when two
// swap names in one save; one moved to another department loses those of
// the old one, told so; nobody takes over rights left behind under his new
// name and department. A save that fails leaves operators and rights as
// they were.
class OperatorRightsTest : public BasicInfoTest {
protected:
    // Lays down three operators with different sets of rights, so a swap can be seen, and one
    // right for 王五, who has no operator row. The rights are tied to people by name and department
    // alone, which is what the tests below put under strain.
    void SetUp() override
    {
        BasicInfoTest::SetUp();
        const std::pair<const char*, const char*> people[] = {
            {"孙一", "内科"}, {"孙二", "内科"}, {"李三", "外科"}};
        int id = 9001;
        // The operators get a password entry so that they are not named in the notice about
        // missing passwords; only the operator added in the test is.
        for (auto [name, office] : people)
            db().exec(QStringLiteral("INSERT INTO MZ_User (UserId, UserName, MedOffice, UseFlag, PassWord) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {QString::number(id++), QString::fromUtf8(name), QString::fromUtf8(office), QStringLiteral("启用"),
                       QStringLiteral("x")});
        const std::tuple<const char*, const char*, const char*> rights[] = {
            {"孙一", "内科", "NGHDJ"}, {"孙一", "内科", "NMZSF"}, {"孙二", "内科", "NYFFY"},
            {"李三", "外科", "NMZTF"}, {"李三", "外科", "NYPRK"}, {"李三", "外科", "NCFCX"},
            {"王五", "内科", "NYPTH"}}; // left behind by someone gone
        for (auto [name, office, command] : rights)
            db().exec(QStringLiteral("INSERT INTO MZ_CDMCUSER (XH, CDMCEN, CDMCCN, CZYMC, CZYKS) VALUES (1, ?, ?, ?, ?)"),
                      {QString::fromUtf8(command), QString::fromUtf8(command), QString::fromUtf8(name),
                       QString::fromUtf8(office)});
    }
    // Sorted because the query sets no order; expected lists therefore have to be written in
    // alphabetical order.
    QStringList rightsOf(const char* name, const char* office)
    {
        QStringList r = stored(QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ?"),
                               {QString::fromUtf8(name), QString::fromUtf8(office)});
        r.sort();
        return r;
    }
    // Finds the row by the name the grid shows now, held renames included, so after a rename the
    // next call must use the new name. The ASSERTs leave only this helper, and the test goes on
    // after a failure.
    void edit(TForm_NewXtwh& w, const char* name, const char* title, const char* text)
    {
        const int row = rowWith(w.grid(), QStringLiteral("用户名称"), QString::fromUtf8(name));
        ASSERT_GE(row, 0) << name;
        ASSERT_TRUE(setCell(w.grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
    }
};

TEST_P(OperatorRightsTest, RenamesKeepRightsAndMovesDropThemSayingSo)
{
    auto w = open(QStringLiteral("操作员"));
    // 孙一 and 孙二 swap names; 李三 moves to 内科; 王五 joins 内科.
    edit(*w, "孙一", "用户名称", "孙临时");
    edit(*w, "孙二", "用户名称", "孙一");
    edit(*w, "孙临时", "用户名称", "孙二");
    edit(*w, "李三", "科室", "内科");
    rec->answers = {false}; // 王五 is not a doctor
    w->addClicked();
    rec->clear();
    const int row = w->grid()->model()->rowCount() - 1;
    for (auto [title, text] : {std::pair{"编号", "9009"}, {"用户名称", "王五"}, {"科室", "内科"}, {"使用标志", "启用"}})
        ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
    // Everything above goes in one save, so the rights must move from old to new names as if at
    // once. Done one after the other, the rights of the two swapped people would be merged under
    // one name.
    w->saveClicked();

    // The person once called 孙一 still has his two rights, now as 孙二, and the other keeps his one.
    EXPECT_EQ(rightsOf("孙二", "内科"), (QStringList{"NGHDJ", "NMZSF"}));
    EXPECT_EQ(rightsOf("孙一", "内科"), QStringList{"NYFFY"});
    EXPECT_TRUE(rightsOf("李三", "内科").isEmpty());
    EXPECT_TRUE(rightsOf("李三", "外科").isEmpty());
    // The right left under 王五 and 内科 before he joined must be gone and not fall to him.
    EXPECT_TRUE(rightsOf("王五", "内科").isEmpty());
    // The order counts as well: success, then the department move with the number of rights lost,
    // then the missing password.
    EXPECT_EQ(rec->texts(),
              (QStringList{QStringLiteral("数据保存成功!"),
                           QStringLiteral("操作员“李三”已从“外科”调到“内科”，在“外科”的3项权限已取消。"
                                          "请选中该操作员后点击“用户权限”为其分配“内科”的权限。"),
                           QStringLiteral("操作员“王五”还没有密码，请选中该操作员后点击“设置密码”为其设置密码。")}));

    // Renamed and moved at once counts as moved.
    rec->clear();
    // 孙二 now stands for the first person with his two rights, which is why the message speaks of
    // 2项. It gives his new name but the old department.
    edit(*w, "孙二", "用户名称", "孙贰");
    edit(*w, "孙贰", "科室", "外科");
    w->saveClicked();
    EXPECT_TRUE(rightsOf("孙贰", "外科").isEmpty());
    EXPECT_TRUE(rightsOf("孙二", "内科").isEmpty());
    EXPECT_EQ(rec->texts().value(1), QStringLiteral("操作员“孙贰”已从“内科”调到“外科”，在“内科”的2项权限已取消。"
                                                   "请选中该操作员后点击“用户权限”为其分配“外科”的权限。"));
}

// Combines a move, which removes rights, with a rename that the database refuses. If operators and
// rights were not written in one transaction, the move would survive the failed rename.
TEST_P(OperatorRightsTest, ASaveThatFailsKeepsOperatorsAndRights)
{
    // The server refuses the last rights statement of the save.
    if (server()) {
        // PostgreSQL needs a function for the trigger to call, while the other branch writes the
        // body into the trigger itself. Both raise the same word, refused, and fire only for the
        // new name 孙壹, so the remaining statements of the save go through.
        db().exec(QStringLiteral("CREATE FUNCTION refuse_rename() RETURNS trigger AS $$ BEGIN "
                                 "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        db().exec(QStringLiteral("CREATE TRIGGER refuse_rename BEFORE UPDATE ON MZ_CDMCUSER FOR EACH ROW "
                                 "WHEN (NEW.CZYMC = '孙壹') EXECUTE FUNCTION refuse_rename()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_rename BEFORE UPDATE ON MZ_CDMCUSER "
                                 "WHEN NEW.CZYMC = '孙壹' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    auto w = open(QStringLiteral("操作员"));
    edit(*w, "李三", "科室", "内科");
    edit(*w, "孙一", "用户名称", "孙壹");
    w->saveClicked();
    ASSERT_FALSE(rec->texts().isEmpty());
    // The database's own error text has to reach the user.
    EXPECT_TRUE(rec->last().contains(QStringLiteral("refused"))) << rec->last().toStdString();
    // Both operators are checked in MZ_User and in the rights table, so a rollback of one table
    // alone would be noticed.
    EXPECT_EQ(stored(QStringLiteral("SELECT MedOffice FROM MZ_User WHERE UserName = ?"), {"李三"}), QStringList{"外科"});
    EXPECT_EQ(stored(QStringLiteral("SELECT UserName FROM MZ_User WHERE UserName = ?"), {"孙一"}), QStringList{"孙一"});
    EXPECT_EQ(rightsOf("孙一", "内科"), (QStringList{"NGHDJ", "NMZSF"}));
    EXPECT_EQ(rightsOf("李三", "外科"), (QStringList{"NCFCX", "NMZTF", "NYPRK"}));
}

// Several operators saved at once without passwords: one notice names them all.
TEST_P(BasicInfoTest, OperatorsSavedWithoutPasswordsGetOneNotice)
{
    auto w = open(QStringLiteral("操作员"));
    const char* const names[] = {"甲新员", "乙新员", "丙新员"};
    int code = 8801;
    for (const char* name : names) {
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        // The second half of each pair is a QString here because the number is built at run time;
        // the type is again taken from the first element.
        for (auto [title, text] : {std::pair{"编号", QString::number(code++)}, {"用户名称", QString::fromUtf8(name)},
                                   {"科室", QStringLiteral("内科")}, {"使用标志", QStringLiteral("启用")},
                                   {"人员类型", QStringLiteral("医生")}})
            ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), text));
    }
    // Removes whatever was asked while the rows were added, so that only the messages of the save
    // are compared.
    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(),
              (QStringList{QStringLiteral("数据保存成功!"),
                           QStringLiteral("操作员“甲新员”、“乙新员”、“丙新员”还没有密码，请逐个选中这些操作员后点击“设置密码”为其设置密码。")}));
    EXPECT_EQ(stored(QStringLiteral("SELECT UserName FROM MZ_User WHERE UserName LIKE '%新员' ORDER BY UserName")).size(), 3);
}

// The administrator's password, set in 设置密码 or changed by Admin in
// 修改密码, has six characters at least; anyone else's may be shorter.
TEST_P(BasicInfoTest, AnAdministratorsPasswordHasSixCharactersAtLeast)
{
    // Returns the operator's RID and inserts the operator first if there is none. SetPassword
    // needs the key of a stored row, and the short-password operator further down may not be in
    // the test data.
    auto rid = [this](const QString& name, const QString& office) {
        QVariant key = db().scalar(QStringLiteral("SELECT RID FROM MZ_User WHERE UserName = ? AND MedOffice = ?"), {name, office});
        if (key.isNull()) {
            db().exec(QStringLiteral("INSERT INTO MZ_User (UserName, MedOffice, PassWord) VALUES (?, ?, 'old-one')"),
                      {name, office});
            key = db().scalar(QStringLiteral("SELECT RID FROM MZ_User WHERE UserName = ? AND MedOffice = ?"), {name, office});
        }
        return key;
    };
    auto storedFor = [this](const QString& name) {
        return db().scalar(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = ?"), {name}).toString();
    };
    using O = maintenance::SetPassword::Outcome;
    maintenance::SetPassword forAdmin(db(), rid(QStringLiteral("Admin"), QStringLiteral("信息科")), QStringLiteral("Admin"),
                                      QStringLiteral("信息科"));
    const QString before = storedFor(QStringLiteral("Admin"));
    // Eight characters as typed but four without the outer blanks: padding does not help to reach
    // six.
    EXPECT_EQ(forAdmin.apply(QStringLiteral("  ab12  "), QStringLiteral("  ab12  ")), O::TooShort);
    EXPECT_EQ(forAdmin.apply(QStringLiteral("abc12"), QStringLiteral("abc12")), O::TooShort);
    EXPECT_EQ(maintenance::SetPassword::message(O::TooShort), QStringLiteral("管理员密码至少需要 6 个字符，请重新录入！"));
    EXPECT_EQ(storedFor(QStringLiteral("Admin")), before) << "a refused password is not stored";
    // Exactly six characters is the lower limit, while five were refused above. Verifying the
    // stored value then shows that this password took effect.
    EXPECT_EQ(forAdmin.apply(QStringLiteral("abc123"), QStringLiteral("abc123")), O::Set);
    EXPECT_EQ(password::verify(storedFor(QStringLiteral("Admin")), QStringLiteral("abc123")), password::Verdict::Match);

    ChangePassword own(db(), QStringLiteral("Admin"), QStringLiteral("信息科"));
    // The current password is right here, so the refusal is due to the length of the new one
    // alone. The check after it shows that abc123 still holds.
    EXPECT_EQ(own.apply(QStringLiteral("abc123"), QStringLiteral("x9"), QStringLiteral("x9")), ChangePassword::Outcome::TooShort);
    EXPECT_EQ(password::verify(storedFor(QStringLiteral("Admin")), QStringLiteral("abc123")), password::Verdict::Match);
    EXPECT_EQ(own.apply(QStringLiteral("abc123"), QStringLiteral("x9y8z7"), QStringLiteral("x9y8z7")),
              ChangePassword::Outcome::Changed);

    maintenance::SetPassword forDoctor(db(), rid(QStringLiteral("孙短密"), QStringLiteral("内科")), QStringLiteral("孙短密"),
                                       QStringLiteral("内科"));
    // Two characters are accepted for an operator who is not the administrator, so the limit does
    // not apply to everyone.
    EXPECT_EQ(forDoctor.apply(QStringLiteral("12"), QStringLiteral("12")), O::Set);
}

// Parameterised tests run only for suites that are instantiated, and a derived fixture is a suite
// of its own, so each needs its line here. The derived one does not repeat the tests of its base.
ZORVEL_BOTH_BACKENDS(BasicInfoTest);
ZORVEL_BOTH_BACKENDS(OperatorRightsTest);

} // namespace
