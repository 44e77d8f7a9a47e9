// 合理用药 in the basic-information window: the rule tables with their search
// by name and pinyin, held edits saved by "保存" (and read by every
// workstation's checks after it), a row without a name or with a negative
// limit refused naming the row; and a Western drug's allergy class in the
// dictionary, proposed from its name.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_NewXtwh.h"
#include "safety/Check.h"
#include "safety/RuleStore.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Drives the maintenance window as an administrator would and reads the outcome back from the
// grid, the recorded messages and the database. open() gives a test a shown window standing at one
// tree node; the test then searches, or adds rows, fills cells by column title and clicks save.
// Rows are held in the window until that save, so several tests look at the tables or the rule
// checks before or after it to tell held from written. The message recorder collects what the user
// would be told, and a test compares its whole list of texts, so an extra message fails too.
class SafetyRulesNode : public DbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because administratorOn() needs the connection db() returns.
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    std::unique_ptr<TForm_NewXtwh> open(const QString& node)
    {
        auto w = std::make_unique<TForm_NewXtwh>(admin);
        // Shown before use because Qt reports a child of a hidden window as not visible, and the
        // search boxes are tested with isVisible().
        w->show();
        w->chooseNode(node);
        return w;
    }
    // Reads one integer from a query, not only a COUNT: the BDCS values below go through it as
    // well.
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    LoginContext admin;
    MessageRecorder rec;
};

TEST_P(SafetyRulesNode, EachRuleTableIsShownAndSearchedByNameOrPinyin)
{
    auto w = open(QStringLiteral("配伍禁忌"));
    const QTreeWidgetItem* group = w->tree()->currentItem()->parent();
    // Asserted, not just expected, because the group is dereferenced on the next line.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), QStringLiteral("合理用药"));
    QStringList children;
    for (int i = 0; i < group->childCount(); ++i)
        children << group->child(i)->text(0);
    // List equality includes the order, so moving a node within the group fails here as well as
    // adding or dropping one.
    EXPECT_EQ(children, (QStringList{"配伍禁忌", "药材别名", "妊娠禁忌", "剂量上限", "过敏类别"}));
    // The first element is spelled std::pair so that the list's type can be deduced; the bare
    // braces after it convert to that type.
    for (const auto& [node, table] : {std::pair{"配伍禁忌", "MZ_PWJJ"}, {"药材别名", "MZ_YCBM"}, {"妊娠禁忌", "MZ_RSJJ"},
                                      {"剂量上限", "MZ_JLSX"}, {"过敏类别", "MZ_GMLB"}}) {
        w->chooseNode(QString::fromUtf8(node));
        EXPECT_EQ(w->tableNameLabel()->text(), QString::fromLatin1(table));
        // The row count must equal the table's, so a node opens on the whole table with no filter
        // left from the node before.
        EXPECT_EQ(w->grid()->model()->rowCount(), count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)))
            << node;
        EXPECT_TRUE(w->ruleSearchBox()->isVisible());
        EXPECT_FALSE(w->drugSearchBox()->isVisible());
    }

    // Each case types one text at a node and lists what a single column then shows, one entry per
    // remaining row: "gc" leaves four pair rows, hence 甘草 four times.
    struct Case {
        const char* node;
        const char* text;
        const char* title; // the column shown
        QStringList rows;
    } const cases[] = {
        {"配伍禁忌", "海藻", "药物乙", {"海藻"}},              // a name contains
        {"配伍禁忌", "gc", "药物甲", {"甘草", "甘草", "甘草", "甘草"}}, // pinyin begins, any case
        {"配伍禁忌", "WLZ", "药物乙", {"五灵脂", "五灵脂"}},    // the second name's pinyin
        {"药材别名", "xbm", "药材名", {"浙贝母"}},
        {"剂量上限", "细辛", "每付最大剂量", {"3"}},
        {"过敏类别", "西林", "过敏类别", {"青霉素类"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        w->chooseNode(QString::fromUtf8(c.node));
        // setText replaces the text of the case before, so cases in a row at the same node do not
        // add up.
        w->ruleSearchBox()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(columnTexts(w->grid(), QString::fromUtf8(c.title)), c.rows);
    }
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
}

// Held until "保存"; then every workstation's checks go by it once they look.
TEST_P(SafetyRulesNode, SavedRulesAreWhatTheChecksGoBy)
{
    Connection& station = db();
    safety::Context ctx;
    ctx.sex = QStringLiteral("男");
    // One herbal line of 20 g. The check finds nothing in it before the rule exists, so the
    // finding at the end can only come from the row added below.
    ctx.current.lines = {{QString(), QStringLiteral("雷公藤"), 20, QStringLiteral("g"), safety::LineKind::Herbal}};
    EXPECT_TRUE(safety::check(*safety::loadAtLogin(station), ctx).empty());

    auto w = open(QStringLiteral("剂量上限"));
    w->addClicked();
    // An added row goes to the end of the grid, so its index is the row count less one.
    const int row = w->grid()->model()->rowCount() - 1;
    EXPECT_EQ(columnTexts(w->grid(), QStringLiteral("单位")).at(row), QStringLiteral("g")); // as a new row starts
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("药材名"), QStringLiteral("雷公藤")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("每付最大剂量"), QStringLiteral("15")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("毒性"), QStringLiteral("大毒")));
    EXPECT_TRUE(safety::check(*safety::refreshed(station), ctx).empty()); // held, not written
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    // The same connection refreshes its rules without a new login. The limit of 15 is now below
    // the 20 g prescribed, which gives one finding, its text made from the row's name, toxicity
    // and limit and the line's dose.
    const std::vector<safety::Finding> found = safety::check(*safety::refreshed(station), ctx);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, QStringLiteral("雷公藤（大毒）每付最多15g，此处20g"));
}

TEST_P(SafetyRulesNode, ARowWithoutANameOrWithANegativeLimitIsRefusedNamingIt)
{
    using Cells = std::vector<std::pair<const char*, const char*>>;
    // Cells are typed in the order given and the others stay as a new row starts. A name of two
    // spaces counts as empty, and a missing dose limit is refused rather than taken as zero. The
    // %1 is the row number shown to the user.
    struct Case {
        const char* node;
        const char* table;
        Cells cells;
        const char* message;
    } const cases[] = {
        {"配伍禁忌", "MZ_PWJJ", {{"药物甲", "甘草"}}, "第%1行“药物乙”不能为空，数据未保存！"},
        {"配伍禁忌", "MZ_PWJJ", {{"药物乙", "甘遂"}, {"类别", "十八反"}}, "第%1行“药物甲”不能为空，数据未保存！"},
        {"药材别名", "MZ_YCBM", {{"药材名", "人参"}, {"别名或所含药材", "  "}}, "第%1行“别名或所含药材”不能为空，数据未保存！"},
        {"妊娠禁忌", "MZ_RSJJ", {{"级别", "禁用"}}, "第%1行“药品名称”不能为空，数据未保存！"},
        {"剂量上限", "MZ_JLSX", {{"药材名", "细辛"}, {"每付最大剂量", "-3"}}, "第%1行“每付最大剂量”不能为负数：“-3”，数据未保存！"},
        {"剂量上限", "MZ_JLSX", {{"药材名", "雷公藤"}}, "第%1行“每付最大剂量”不能为空，数据未保存！"},
        {"剂量上限", "MZ_JLSX", {{"每付最大剂量", "1"}}, "第%1行“药材名”不能为空，数据未保存！"},
        {"过敏类别", "MZ_GMLB", {{"药名关键字", "沙星"}}, "第%1行“过敏类别”不能为空，数据未保存！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QString table = QString::fromLatin1(c.table);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        // BDCS is read before the attempt so that the end of the loop can show that a refused save
        // leaves it alone.
        const int changes = count(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = '%1'").arg(table));
        rec->clear();
        // A new window for each case, so rows held after one refusal cannot reach the next.
        auto w = open(QString::fromUtf8(c.node));
        // An edit of a stored row, which must not be written either.
        ASSERT_TRUE(setCell(w->grid(), 0, QStringLiteral("说明"), QStringLiteral("改过")));
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        for (const auto& [title, text] : c.cells)
            ASSERT_TRUE(setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text)));
        w->saveClicked();
        // Grid rows count from 0 and the message from 1: with five stored rows the added one has
        // index 5 and is named as row 6. A single text also rules out a success message.
        EXPECT_EQ(rec->texts(), QStringList{QString::fromUtf8(c.message).arg(row + 1)});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + table), before);
        // The edit of row 0 is valid by itself, so finding no 改过 in the table shows that one bad
        // row holds back the whole save.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SM = '改过'").arg(table)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = '%1'").arg(table)), changes);
        EXPECT_TRUE(w->rules().isDirty()); // the held rows stay
    }
}

// A Western drug gets its allergy class proposed from its name as it is
// typed or pasted; a class chosen by hand stays; herbs have no such column.
TEST_P(SafetyRulesNode, ADrugsAllergyClassIsProposedFromItsName)
{
    auto w = open(QStringLiteral("西药"));
    const QString cls = QStringLiteral("过敏类别");
    EXPECT_TRUE(w->rules().choices(columnTitled(w->grid()->model(), cls)).contains(QStringLiteral("青霉素类")));
    w->addClicked();
    // Not const, because the second drug below reuses it for its own row.
    int row = w->grid()->model()->rowCount() - 1;
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("代码"), QStringLiteral("X0101")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("药品名称"), QStringLiteral("阿莫西林克拉维酸钾片")));
    EXPECT_EQ(columnTexts(w->grid(), cls).at(row), QStringLiteral("青霉素类"));
    // The class already in the cell was proposed, not chosen, so a new name may replace it.
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("药品名称"), QStringLiteral("头孢呋辛酯片")));
    EXPECT_EQ(columnTexts(w->grid(), cls).at(row), QStringLiteral("头孢菌素类")); // the proposal follows the name
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("零售单价"), QStringLiteral("30")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("拆分率"), QStringLiteral("12")));

    w->addClicked();
    row = w->grid()->model()->rowCount() - 1;
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("代码"), QStringLiteral("X0102")));
    // The class is set before the name on purpose: the name typed next contains 青霉素 and would
    // otherwise bring its own proposal.
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("过敏类别"), QStringLiteral("无")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("药品名称"), QStringLiteral("青霉素皮试剂")));
    EXPECT_EQ(columnTexts(w->grid(), cls).at(row), QStringLiteral("无")); // chosen by hand
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("零售单价"), QStringLiteral("30")));
    ASSERT_TRUE(setCell(w->grid(), row, QStringLiteral("拆分率"), QStringLiteral("1")));
    // Pasted without a class: proposed before saving.
    w->pasteText(QStringLiteral("X0103\t\t\t左氧氟沙星注射液\t\t0.5g\tg\t盒\t瓶\t12\t18\t1\t18\t\t\n"));
    // Drops whatever was recorded while editing, so the list compared below holds only what the
    // save says.
    rec->clear();
    // One save writes the two typed rows and the pasted one together.
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(column(db(), QStringLiteral("SELECT DM || ':' || GMLB FROM MZ_YD WHERE DM IN ('X0101', 'X0102', 'X0103') "
                                          "ORDER BY DM")),
              (QStringList{"X0101:头孢菌素类", "X0102:无", "X0103:喹诺酮类"}));

    w->chooseNode(QStringLiteral("中草药"));
    // columnTitled() gives -1 when no column has the title.
    EXPECT_EQ(columnTitled(w->grid()->model(), cls), -1);
}

// TEST_P only defines the test bodies; they run once this instantiates the suite with its
// backends.
ZORVEL_BOTH_BACKENDS(SafetyRulesNode);

} // namespace
