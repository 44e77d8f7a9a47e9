// Rows pasted from a spreadsheet into the maintenance grids: matched to the
// columns by a header row's names or else in order, checked as if typed,
// refused whole for one bad cell, and held until "保存".
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_DIAGNOSIS_WH.h"
#include "maintenance/TForm_NewXtwh.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Drives the maintenance windows as an operator would and compares three things after each step:
// the grid's row count, the rows stored in the database, and the messages shown. A paste changes
// only the grid, and the database follows when the window saves, so the tests take both counts
// beforehand and check them separately. Accepted sheets are read back from the tables, while
// refused ones must leave the grid's rows as they were. The windows open under the administrator
// context that SetUp fills once the base fixture has the database ready.
class PasteTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    // Counts stored rows only. Rows held in the grid do not show up here, so comparing this with
    // the model's rowCount() tells a pasted row from a saved one.
    int drugs() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toInt(); }
    LoginContext admin;
    // Messages pile up over a test and are compared as a whole list, so an unexpected extra
    // message fails too. Call rec->clear() before a step whose messages are checked on their own.
    MessageRecorder rec;
};

// As a spreadsheet copies them: the header row, Windows line ends, a quoted cell.
const char* const kSheet =
    "代码\t拼音码\t自定义码\t药品名称\t药品别名\t规格\t剂量单位\t入库单位\t零售单位\t购入单价\t零售单价\t拆分率\t拆分后单价\t药品分类\r\n"
    "X0101\t\t1101\t阿托伐他汀钙片\t立普妥\t20mg*7片\tmg\t盒\t片\t35.5\t48\t7\t6.8571\t\r\n"
    "X0102\tMSLZ\t1102\t\"美托洛尔\"\"缓释\"\"片\"\t\t47.5mg*7片\tmg\t盒\t片\t14\t21.6\t7\t3.0857\t西药\r\n";

// Goes through the real clipboard and key press, where most other tests call pasteText() directly.
TEST_P(PasteTest, SpreadsheetRowsBecomeNewRowsHeldUntilSaved)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    // Counted before the search text is set, so that the filter cannot lower the number the new
    // rows are added to.
    const int before = w.grid()->model()->rowCount();
    const int stored = drugs();
    // Neither pasted name contains this text. Left in place, the filter would hide the new rows,
    // so the paste has to clear it.
    w.drugSearchBox()->setText(QStringLiteral("阿莫"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(kSheet));
    w.activateWindow();
    // The key press below reaches the grid only when the window is active and the grid has the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    EXPECT_TRUE(w.drugSearchBox()->text().isEmpty()); // the new rows show
    ASSERT_EQ(w.grid()->model()->rowCount(), before + 2);
    // Rows count from 0, so the old row count is the index of the first pasted row.
    EXPECT_EQ(w.grid()->currentIndex().row(), before);
    // Takes rows relative to the paste: at(0, ...) is the first pasted row, whatever the grid held
    // before.
    const auto at = [&](int row, const char* title) {
        return columnTexts(w.grid(), QString::fromUtf8(title)).at(before + row);
    };
    EXPECT_EQ(at(0, "药品名称"), QStringLiteral("阿托伐他汀钙片"));
    EXPECT_EQ(at(0, "拼音码"), QStringLiteral("ATFTTGP")); // proposed
    EXPECT_EQ(at(1, "拼音码"), QStringLiteral("MSLZ"));    // as pasted
    // The sheet wraps this cell in quotes and doubles the inner ones; unwrapping leaves one pair
    // around 缓释.
    EXPECT_EQ(at(1, "药品名称"), QStringLiteral("美托洛尔\"缓释\"片"));
    // The sheet leaves this cell blank in the first row, so the value comes from the node the grid
    // is showing.
    EXPECT_EQ(at(0, "药品分类"), QStringLiteral("西药"));
    EXPECT_EQ(at(0, "购入单价"), QStringLiteral("35.50"));
    EXPECT_EQ(drugs(), stored); // nothing written yet

    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(drugs(), stored + 2);
    EXPECT_EQ(column(db(), QStringLiteral("SELECT PYM || '/' || RKDW FROM MZ_YD WHERE DM = 'X0101'")),
              QStringList{QStringLiteral("ATFTTGP/盒")});
    // The sheet has no column for this price: it is worked out as 35.5 / 7 = 5.0714... and
    // compared exactly, so a value rounded on the way to the table fails.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE DM = 'X0101'")).toDouble(), 35.5 / 7);
    // 48 / 7 would be 6.857142..., but a split price given in the sheet is kept and not worked out
    // again.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE DM = 'X0101'")).toDouble(), 6.8571); // as pasted
}

TEST_P(PasteTest, ABadCellRefusesTheWholePasteNamingRowAndColumn)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    const int before = w.grid()->model()->rowCount();
    // A valid first row for every case. It puts the bad row second, hence 第2行 in the messages, and
    // shows that a good row is not taken in when a later one fails.
    const QString good = QStringLiteral("X0103\t\t\t甲钴胺片\t\t0.5mg*20片\tmg\t盒\t片\t18\t26\t20\t1.3\t西药\n");
    // One kind of bad cell each: text in a number column, a value outside the choices, a filled
    // 17th cell where the grid has 16 columns, and a NUL character inside a name.
    struct Case {
        QString bad;
        const char* message;
    } const cases[] = {
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12元\t18\t100\t0.18\t\n"),
         "第2行“购入单价”列：“12元”不是数字，粘贴未进行！"},
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12\t18\t100\t0.18\t中成药\n"),
         "第2行“药品分类”列：“中成药”不在可选项（西药）之中，粘贴未进行！"},
        {QStringLiteral("X0104\t\t\t叶酸片\t\t5mg*100片\tmg\t瓶\t片\t12\t18\t100\t0.18\t西药\t\t\t多余\n"),
         "第2行第17列“多余”：表格只有16列，粘贴未进行！"},
        {QStringLiteral("X0104\t\t\t叶") + QChar(0) + QStringLiteral("酸片\t\t5mg*100片\tmg\t瓶\t片\t12\t18\t100\t0.18\t\n"),
         "第2行“药品名称”列：“叶[空字符]酸片”含有空字符（U+0000），不能保存，粘贴未进行！"},
    };
    // All cases share one window, so a row left behind by one refusal would also upset the count
    // of the next.
    for (const Case& c : cases) {
        rec->clear();
        w.pasteText(good + c.bad);
        EXPECT_EQ(rec->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(w.grid()->model()->rowCount(), before);
    }
    // Refused pastes leave nothing waiting to be saved.
    EXPECT_FALSE(w.rules().isDirty());

    // Where rows cannot be added, nothing is pasted.
    w.chooseNode(QStringLiteral("系统设置"));
    const int settings = w.grid()->model()->rowCount();
    w.pasteText(QStringLiteral("9\t新参数\t1\t说明\n"));
    EXPECT_EQ(w.grid()->model()->rowCount(), settings);
    // Integer cells take digits only.
    w.chooseNode(QStringLiteral("收费项目"));
    // Drops whatever the paste into 系统设置 may have reported; only the row count is checked there.
    rec->clear();
    w.pasteText(QStringLiteral("901\t\t\t检查费\t颈动脉彩超\t次\t120\t是\n"));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("第1行“使用标志”列：“是”不是整数，粘贴未进行！")});
}

// A first row that names columns places the cells by name, whatever the
// sheet's order, and is never stored; names the grid does not have, or a
// sheet without a column every row needs, refuse the paste. Without such a
// row the grid's order holds and the cells' types are checked.
TEST_P(PasteTest, AHeaderRowPlacesTheCellsByNameAndIsNeverStored)
{
    // One sheet with its outcome: either a message and no rows, or no message and the rows as they
    // read back from the table.
    struct Case {
        const char* what;
        const char* sheet;
        const char* message; // nullptr: pasted and saved
        QStringList stored;  // DM/YPMC/GG/CFL/LSDJ/YPFL of the saved rows
    } const cases[] = {
        {"the grid's order with its header",
         "代码\t拼音码\t自定义码\t药品名称\t药品别名\t规格\t剂量单位\t入库单位\t零售单位\t购入单价\t零售单价\t拆分率\t拆分后单价\t药品分类\n"
         "Y01\t\t\t维生素C片\t\t0.1g*100片\tg\t瓶\t片\t3\t5\t100\t0.05\t西药\n",
         nullptr,
         {"Y01/维生素C片/0.1g*100片/100/5/西药"}},
        {"another order, captions and field names in any case",
         "药品名称\t规格\tdm\t零售单价\tCfl\t拆分后单价\t入库单位\n"
         "叶酸片\t5mg*100片\tY02\t18\t100\t0.18\t瓶\n"
         "\n"
         "甲钴胺片\t0.5mg*20片\tY03\t26\t20\t1.3\t盒\n",
         nullptr,
         {"Y02/叶酸片/5mg*100片/100/18/西药", "Y03/甲钴胺片/0.5mg*20片/20/26/西药"}},
        {"no header: the grid's order, a pinyin that spells a field name being data",
         "Y04\tGG\t\t维生素B1片\t\t10mg*100片\tmg\t瓶\t片\t2\t4\t100\t0.04\t\n",
         nullptr,
         {"Y04/维生素B1片/10mg*100片/100/4/西药"}},
        {"no header, cells in another order: the types are checked",
         "维生素B2片\tY05\t\t\t\t5mg*100片\tmg\t瓶\t片\t片\t4\t100\t0.04\t\n",
         "第1行“购入单价”列：“片”不是数字，粘贴未进行！",
         {}},
        {"a column the grid does not have",
         "代码\t药品名称\t产地\t拆分率\nY06\t烟酸片\t山东\t100\n",
         "第1行的列名“产地”不是本表格的列（本表格的列：代码、拼音码、自定义码、药品名称、药品别名、规格、剂量单位、"
         "入库单位、零售单位、购入单价、零售单价、拆分率、拆分后单价、药品分类、库存下限、过敏类别），粘贴未进行！",
         {}},
        {"field names, one of them not the grid's",
         "DM\tYPMC\tCFL\tCD\nY12\t烟酸片\t100\t山东\n",
         "第1行的列名“CD”不是本表格的列（本表格的列：代码、拼音码、自定义码、药品名称、药品别名、规格、剂量单位、"
         "入库单位、零售单位、购入单价、零售单价、拆分率、拆分后单价、药品分类、库存下限、过敏类别），粘贴未进行！",
         {}},
        {"a required column left out",
         "代码\t规格\t零售单价\nY07\t50mg*100片\t6\n",
         "第1行的列名中缺少必需的列“药品名称”、“拆分率”，粘贴未进行！",
         {}},
        {"a column named twice",
         "代码\t药品名称\tDM\t拆分率\nY08\t烟酰胺片\tY08\t100\n",
         "第1行的列名“DM”重复，粘贴未进行！",
         {}},
        {"a filled cell under a blank header cell",
         "代码\t\t药品名称\t拆分率\nY09\t多余\t烟酰胺片\t100\n",
         "第2行第2列“多余”：这一列没有列名，粘贴未进行！",
         {}},
        {"a bad cell found by its name",
         "药品名称\t拆分率\t代码\n叶酸片\t一百\tY10\n",
         "第2行“拆分率”列：“一百”不是数字，粘贴未进行！",
         {}},
    };
    // One window serves all cases, and accepted rows stay in the grid and the table. Each case
    // therefore needs codes of its own, and the counts are taken afresh in the loop.
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec->clear();
        const int before = w.grid()->model()->rowCount();
        const int stored = drugs();
        w.pasteText(QString::fromUtf8(c.sheet));
        if (c.message) {
            EXPECT_EQ(rec->texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(w.grid()->model()->rowCount(), before);
            EXPECT_FALSE(w.rules().isDirty());
            continue;
        }
        EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
        // stored lists data rows only, so neither the header nor the blank line in the second
        // sheet may add a row. That sheet has four lines and adds two rows.
        EXPECT_EQ(w.grid()->model()->rowCount(), before + c.stored.size());
        w.saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
        EXPECT_EQ(drugs(), stored + c.stored.size());
        QStringList codes;
        // The code is the part before the first slash: "Y01/维生素C片/..." gives Y01. A code in these
        // cases must not contain a slash itself.
        for (const QString& line : c.stored)
            codes << line.section(QLatin1Char('/'), 0, 0);
        // The rows come back ordered by DM, so a case must list its stored rows in code order. The
        // selected columns have to stay in the order that the stored strings use.
        QSqlQuery q = db().exec(QStringLiteral("SELECT DM, YPMC, GG, CFL, LSDJ, YPFL FROM MZ_YD WHERE DM IN ('%1') ORDER BY DM")
                                    .arg(codes.join(QStringLiteral("', '"))));
        QStringList saved;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 6; ++i)
                values << q.value(i).toString();
            saved << values.join(QLatin1Char('/'));
        }
        EXPECT_EQ(saved, c.stored);
    }
    // No header cell was ever stored as a drug.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD WHERE YPMC IN ('药品名称', '规格', '零售单价') "
                                         "OR DM IN ('代码', '药品名称')"))
                  .toInt(),
              0);
}

// A NUL character typed (or pasted into a cell's editor) is refused at
// "保存", naming the column; nothing is written and the rows stay held.
TEST_P(PasteTest, ATypedNulCharacterIsRefusedNamingTheField)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("西药"));
    const int stored = drugs();
    // The row is pasted without the NUL, because the paste's own check would refuse it and the
    // check made on saving would not be reached.
    w.pasteText(QStringLiteral("Y11\t\t\t烟酸片\t\t50mg*100片\tmg\t瓶\t片\t5\t8\t100\t0.08\t\n"));
    ASSERT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    // Writes into the held row through the model, as typing would. firstPastedRow() finds it
    // without relying on how many drugs the grid already shows.
    ASSERT_TRUE(setCell(w.grid(), w.rules().firstPastedRow(), QStringLiteral("药品别名"),
                        QStringLiteral("维生素") + QChar(0) + QStringLiteral("PP")));
    w.saveClicked();
    EXPECT_EQ(rec->texts(),
              QStringList{QStringLiteral("“药品别名”中的“维生素[空字符]PP”含有空字符（U+0000），不能保存，本次操作没有完成！")});
    EXPECT_EQ(drugs(), stored);
    // The row is still waiting, so the operator can correct the cell and save again.
    EXPECT_TRUE(w.rules().isDirty());
}

// The same matching in another window: captions and field names can be mixed in one header, and
// without a header the order is code, pinyin, diagnosis.
TEST_P(PasteTest, CommonEntriesTakePastedRows)
{
    const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MZCYZD")).toInt();
    TForm_DIAGNOSIS_WH w(admin);
    w.show();
    // A header in another order, by caption and by field name.
    w.pasteRows(QStringLiteral("门诊诊断\tdm\n慢性胃炎\t21\n"));
    w.pasteRows(QStringLiteral("22\tGXZ\t高血脂\n"));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    // Refusing this sheet must not drop the two rows already held by the earlier pastes; the save
    // below still writes both.
    w.pasteRows(QStringLiteral("代码\t拼音码\n23\tTNB\n"));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("第1行的列名中缺少必需的列“门诊诊断”，粘贴未进行！")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MZCYZD")).toInt(), before);
    // Row 21 came without pinyin and is stored with the proposed MXWY, while row 22 keeps the GXZ
    // it was pasted with.
    w.saveChanges();
    EXPECT_EQ(column(db(), QStringLiteral("SELECT DM || '/' || PYM || '/' || MZZD FROM MZ_MZCYZD WHERE DM IN ('21', '22') ORDER BY DM")),
              (QStringList{"21/MXWY/慢性胃炎", "22/GXZ/高血脂"}));
}

// Ctrl+V in a cell being edited pastes what fits one cell, the sheet's
// first; only with no cell being edited does the sheet become rows.
TEST_P(PasteTest, CtrlVInAnOpenCellTakesTheSheetsFirstCellOnly)
{
    QString sheet;
    // Adds rows until the text reaches 10000 characters. Each row has 54, so 185 rows give 9990
    // and one more is needed: 186 rows, Z0000 to Z0185. Both %1 marks in a row take the same
    // number.
    for (int i = 0; sheet.size() < 10000; ++i)
        sheet += QStringLiteral("Z%1\t\t\t维生素C片%1\t\t100mg*100片\tmg\t瓶\t片\t5\t8\t100\t0.08\t西药\r\n").arg(i, 4, 10, QLatin1Char('0'));
    QGuiApplication::clipboard()->setText(sheet);
    TForm_NewXtwh w(admin);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.chooseNode(QStringLiteral("西药"));
    QTableView* grid = w.grid();
    const int rows = grid->model()->rowCount();
    const int stored = drugs();
    ASSERT_GT(rows, 0);
    const QModelIndex name = grid->model()->index(0, columnTitled(grid->model(), QStringLiteral("药品名称")));
    // Remembered before the edit, to find the same drug in the table after the save.
    const QString code = columnTexts(grid, QStringLiteral("代码")).at(0);
    grid->setFocus();
    grid->setCurrentIndex(name);
    grid->edit(name);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(name));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->hasFocus());
    // The paste then replaces the old name instead of being inserted into it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The sheet's first cell is a code, so here the drug's name becomes Z0000; the tabs and line
    // ends after it must not reach the cell.
    EXPECT_EQ(editor->text(), QStringLiteral("Z0000"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates commit on Return through a queued call, so the model has the new text
    // only after the events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(name.data().toString(), QStringLiteral("Z0000"));
    EXPECT_EQ(grid->model()->rowCount(), rows); // no row pasted
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT YPMC FROM MZ_YD WHERE DM = ?"), {code}).toString(), QStringLiteral("Z0000"));
    EXPECT_EQ(drugs(), stored);

    // No cell being edited: the grid's paste, the whole sheet as new rows.
    rec->clear();
    // An editor may still be open on the current cell and would take Ctrl+V for itself. Escape
    // closes it, and the assertion below makes sure it is gone before the grid gets the key.
    if (QWidget* open = grid->indexWidget(grid->currentIndex()))
        QTest::keyClick(open, Qt::Key_Escape);
    QCoreApplication::processEvents();
    grid->setFocus();
    ASSERT_FALSE(grid->indexWidget(grid->currentIndex()));
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    // Every row of the sheet ends in one line feed and there is no header, so the line feeds give
    // the number of new rows.
    EXPECT_EQ(grid->model()->rowCount(), rows + sheet.count(QLatin1Char('\n')));
    EXPECT_EQ(columnTexts(grid, QStringLiteral("药品名称")).at(grid->currentIndex().row()), QStringLiteral("维生素C片0000"));
}

// TEST_P bodies run only for a suite that is instantiated. This one line serves every PasteTest
// test, so a new one needs no registration of its own.
ZORVEL_BOTH_BACKENDS(PasteTest);

} // namespace
