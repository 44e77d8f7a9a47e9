// The maintenance windows of the common addresses and diagnoses: search
// anywhere in code, pinyin and text, edits held until "保存", nothing chosen.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_ADDRESS_WH.h"
#include "maintenance/TForm_DIAGNOSIS_WH.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Fixture for both windows: DbTest supplies the database, admin is the login context the windows
// open with, and rec stands in for message boxes, noting each text shown and answering questions
// from its answers list. The tests drive a window through its search box, list and row methods,
// then compare what the list shows with what stored() reads straight from the table.
class CommonEntriesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    // Reads in RID order, so a newly saved row is expected at the end. The text argument is pasted
    // into the SELECT, so an expression such as DM || '/' || DZ works as well as a column name.
    QStringList stored(const QString& table, const QString& text)
    {
        return column(db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY RID").arg(text, table));
    }
    static QStringList toolbar(const QDialog& w)
    {
        QStringList out;
        for (const QAction* a : w.findChild<QToolBar*>()->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }

    LoginContext admin;
    MessageRecorder rec;
};

TEST_P(CommonEntriesTest, SearchFindsTheTextAnywhereInCodePinyinOrText)
{
    // Three rows hit by one field each: ab1 by its code, CAB by its pinyin whatever the case, 丙ab路
    // by its text. The fourth has both letters, but no field with a directly before b, so it must
    // stay out.
    db().exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, PYM, DZ) VALUES ('ab1', 'X', '甲'), ('2', 'CAB', '乙'), "
                             "('3', 'Y', '丙ab路'), ('4', 'AX', 'bA')"));
    TForm_ADDRESS_WH w(admin);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("常用住址-维护"));
    EXPECT_EQ(toolbar(w), (QStringList{"退出", "增加", "删除", "取消", "保存"}));
    // The table may already hold rows besides these four, so the full count is taken from the
    // window and checked against the table.
    const int all = w.list()->model()->rowCount();
    EXPECT_EQ(all, stored(QStringLiteral("MZ_DZDM"), QStringLiteral("DZ")).size());
    type(w.searchBox(), QStringLiteral("ab"));
    EXPECT_EQ(columnTexts(w.list(), QStringLiteral("地址")), (QStringList{"甲", "乙", "丙ab路"}));
    type(w.searchBox(), QStringLiteral("路"));
    EXPECT_EQ(columnTexts(w.list(), QStringLiteral("地址")), QStringList{"丙ab路"});
    // With the old text selected, the typed space replaces it; a search of one space lists all
    // rows again.
    w.searchBox()->selectAll();
    type(w.searchBox(), QStringLiteral(" "));
    EXPECT_EQ(w.list()->model()->rowCount(), all);

    // Nothing is chosen: Enter in the search box or the list keeps the window open.
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    QTest::keyClick(w.list(), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    // Zero is the result a dialog starts with; accepting it would have set 1.
    EXPECT_EQ(w.result(), 0);

    TForm_DIAGNOSIS_WH d(admin);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("常用诊断-维护"));
    type(d.searchBox(), QStringLiteral("炎"));
    const QStringList found = columnTexts(d.list(), QStringLiteral("门诊诊断"));
    // Two rows at least, or the Down key below would have no row 1 to reach.
    ASSERT_GE(found.size(), 2);
    for (const QString& f : found)
        EXPECT_TRUE(f.contains(QStringLiteral("炎"))) << f.toStdString();
    // The arrows in the search box walk the rows found.
    QTest::keyClick(d.searchBox(), Qt::Key_Down);
    EXPECT_EQ(d.list()->currentIndex().row(), 1);
    QTest::keyClick(d.searchBox(), Qt::Key_Up);
    EXPECT_EQ(d.list()->currentIndex().row(), 0);
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(CommonEntriesTest, EditsAreHeldUntilSaved)
{
    const QStringList before = stored(QStringLiteral("MZ_MZCYZD"), QStringLiteral("MZZD"));
    {
        TForm_DIAGNOSIS_WH w(admin);
        w.show();
        // Added and removed before "保存": never stored.
        w.addRow();
        // Column 2 holds the text. addRow leaves the new row current, which is why currentIndex
        // finds it here and deleteCurrent removes it.
        w.list()->model()->setData(w.list()->currentIndex().siblingAtColumn(2), QStringLiteral("临时诊断"));
        w.deleteCurrent();
        w.addRow();
        w.list()->model()->setData(w.list()->currentIndex().siblingAtColumn(2), QStringLiteral("慢性咽炎"));
        EXPECT_EQ(stored(QStringLiteral("MZ_MZCYZD"), QStringLiteral("MZZD")), before);
        w.saveChanges();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});
        EXPECT_EQ(stored(QStringLiteral("MZ_MZCYZD"), QStringLiteral("MZZD")), before + QStringList{"慢性咽炎"});
    }
    {
        // Closed after edits without "保存": the table is unchanged.
        rec->clear();
        TForm_DIAGNOSIS_WH w(admin);
        w.show();
        w.list()->setCurrentIndex(w.list()->model()->index(0, 2));
        w.list()->model()->setData(w.list()->currentIndex(), QStringLiteral("改过"));
        w.deleteCurrent();
        // Escape with pending edits asks one question; the answer true lets the window close and
        // drops the edits.
        rec->answers = {true};
        QTest::keyClick(w.searchBox(), Qt::Key_Escape);
        EXPECT_EQ(rec->entries.size(), 1);
        EXPECT_FALSE(w.isVisible());
        // The row saved in the first block is still there, since both blocks share one database.
        EXPECT_EQ(stored(QStringLiteral("MZ_MZCYZD"), QStringLiteral("MZZD")), before + QStringList{"慢性咽炎"});
    }
    {
        rec->clear();
        // Emptied before the window is built, so its list has no row to delete.
        db().exec(QStringLiteral("DELETE FROM MZ_DZDM"));
        TForm_ADDRESS_WH w(admin);
        w.show();
        w.deleteCurrent();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("无记录可删除！")});
    }
}

// Enter in a cell takes its value and moves on along the row, then stays
// on the last cell (no row is added); outside an editor it only moves.
TEST_P(CommonEntriesTest, EnterTakesTheCellAndMovesOn)
{
    db().exec(QStringLiteral("DELETE FROM MZ_DZDM"));
    db().exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, PYM, DZ) VALUES ('1', 'DJ', '东街')"));
    TForm_ADDRESS_WH w(admin);
    w.show();
    QTableView* list = w.list();
    const QAbstractItemModel* m = list->model();
    w.addRow();
    // Code, pinyin and text of the new row in turn. Each round needs an editor already open on the
    // current cell; the empty pinyin shows that Enter also passes a cell left blank.
    for (const char* text : {"2", "", "西街"}) {
        QWidget* editor = list->indexWidget(list->currentIndex());
        ASSERT_TRUE(editor) << text;
        type(editor, QString::fromUtf8(text));
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets events queued by Enter run before the next round looks for its editor.
        QCoreApplication::processEvents();
    }
    // Row 1 is the added row, as the table held one, and column 2 is its last cell.
    EXPECT_EQ(list->currentIndex(), m->index(1, 2));
    EXPECT_FALSE(list->indexWidget(list->currentIndex()));
    EXPECT_EQ(m->rowCount(), 2);
    list->setCurrentIndex(m->index(0, 2));
    // Without an editor, Enter on the last cell of row 0 goes to the first cell of row 1 and opens
    // none there.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(list->currentIndex(), m->index(1, 0));
    EXPECT_FALSE(list->indexWidget(list->currentIndex()));
    w.saveChanges();
    EXPECT_EQ(stored(QStringLiteral("MZ_DZDM"), QStringLiteral("DM || '/' || DZ")), (QStringList{"1/东街", "2/西街"}));
}

ZORVEL_BOTH_BACKENDS(CommonEntriesTest);

} // namespace
