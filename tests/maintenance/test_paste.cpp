// Rows pasted from a spreadsheet into the maintenance grids: matched to the
// columns in order, checked as if typed, refused whole for one bad cell,
// and held until "保存".
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_DIAGNOSIS_WH.h"
#include "maintenance/TForm_NewXtwh.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class PasteTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    int drugs() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt(); }
    LoginContext admin;
    MessageRecorder rec;
};

// As a spreadsheet copies them: the header row, Windows line ends, a quoted cell.
const char* const kSheet =
    "代码\t拼音码\t自定义码\t药品名称\t药品别名\t规格\t剂量单位\t入库单位\t零售单位\t购入单价\t零售单价\t拆分率\t拆分后单价\t药品分类\r\n"
    "X0101\t\t1101\t阿托伐他汀钙片\t立普妥\t20mg*7片\tmg\t盒\t片\t35.5\t48\t7\t6.8571\t\r\n"
    "X0102\tMSLZ\t1102\t\"美托洛尔\"\"缓释\"\"片\"\t\t47.5mg*7片\tmg\t盒\t片\t14\t21.6\t7\t3.0857\t西药\r\n";

TEST_P(PasteTest, SpreadsheetRowsBecomeNewRowsHeldUntilSaved)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    const int before = w.grid()->model()->rowCount();
    const int stored = drugs();
    w.drugSearchBox()->setText(QStringLiteral("阿莫"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(kSheet));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    EXPECT_TRUE(w.drugSearchBox()->text().isEmpty()); // the new rows show
    ASSERT_EQ(w.grid()->model()->rowCount(), before + 2);
    EXPECT_EQ(w.grid()->currentIndex().row(), before);
    const auto at = [&](int row, const char* title) {
        return columnTexts(w.grid(), QString::fromUtf8(title)).at(before + row);
    };
    EXPECT_EQ(at(0, "药品名称"), QStringLiteral("阿托伐他汀钙片"));
    EXPECT_EQ(at(0, "拼音码"), QStringLiteral("ATFTTGP")); // proposed
    EXPECT_EQ(at(1, "拼音码"), QStringLiteral("MSLZ"));    // as pasted
    EXPECT_EQ(at(1, "药品名称"), QStringLiteral("美托洛尔\"缓释\"片"));
    EXPECT_EQ(at(0, "药品分类"), QStringLiteral("西药"));
    EXPECT_EQ(at(0, "购入单价"), QStringLiteral("35.50"));
    EXPECT_EQ(drugs(), stored); // nothing written yet

    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(drugs(), stored + 2);
    EXPECT_EQ(column(db(), QStringLiteral("SELECT PYM || '/' || RKDW FROM MZ_YD WHERE DM = 'X0101'")),
              QStringList{QStringLiteral("ATFTTGP/盒")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE DM = 'X0101'")).toDouble(), 35.5 / 7);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE DM = 'X0101'")).toDouble(), 6.8571); // as pasted
}

TEST_P(PasteTest, ABadCellRefusesTheWholePasteNamingRowAndColumn)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    const int before = w.grid()->model()->rowCount();
    const QString good = QStringLiteral("X0103\t\t\t甲钴胺片\t\t0.5mg*20片\tmg\t盒\t片\t18\t26\t20\t1.3\t西药\n");
    struct Case {
        QString bad;
        const char* message;
    } const cases[] = {
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12元\t18\t100\t0.18\t\n"),
         "第2行“购入单价”列：“12元”不是数字，粘贴未进行！"},
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12\t18\t100\t0.18\t中成药\n"),
         "第2行“药品分类”列：“中成药”不在可选项（西药）之中，粘贴未进行！"},
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12\t18\t100\t0.18\t西药\t多余\n"),
         "第2行第15列“多余”：表格只有14列，粘贴未进行！"},
    };
    for (const Case& c : cases) {
        rec->clear();
        w.pasteText(good + c.bad);
        EXPECT_EQ(rec->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(w.grid()->model()->rowCount(), before);
    }
    EXPECT_FALSE(w.rules().isDirty());

    // Where rows cannot be added, nothing is pasted.
    w.chooseNode(QStringLiteral("系统设置"));
    const int settings = w.grid()->model()->rowCount();
    w.pasteText(QStringLiteral("9\t新参数\t1\t说明\n"));
    EXPECT_EQ(w.grid()->model()->rowCount(), settings);
    // Integer cells take digits only.
    w.chooseNode(QStringLiteral("收费项目"));
    rec->clear();
    w.pasteText(QStringLiteral("901\t\t\t检查费\t颈动脉彩超\t次\t120\t是\n"));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("第1行“使用标志”列：“是”不是整数，粘贴未进行！")});
}

TEST_P(PasteTest, CommonEntriesTakePastedRows)
{
    const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MZCYZD")).toInt();
    TForm_DIAGNOSIS_WH w(admin);
    w.show();
    w.pasteRows(QStringLiteral("21\t\t慢性胃炎\n22\tGXZ\t高血脂\n"));
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MZCYZD")).toInt(), before);
    w.saveChanges();
    EXPECT_EQ(column(db(), QStringLiteral("SELECT DM || '/' || PYM || '/' || MZZD FROM MZ_MZCYZD WHERE DM IN ('21', '22') ORDER BY DM")),
              (QStringList{"21/MXWY/慢性胃炎", "22/GXZ/高血脂"}));
}

ZORVEL_BOTH_BACKENDS(PasteTest);

} // namespace
