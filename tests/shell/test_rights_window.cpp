// The rights window: loading an operator's marks and replacing the stored rights.
#include "shell/ShellTestSupport.h"
#include "shell/TForm_YHQXWH.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Model columns, counted from 0: the number 序号 comes first, then the Chinese caption, then the
// tick.
constexpr int kCaption = 1;
constexpr int kMark = 2;

class RightsWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines after it already use db().
        DbTest::SetUp();
        // Without the demo operators' rights: each case stores the rows it starts from.
        db().exec(QStringLiteral("DELETE FROM MZ_CDMCUSER"));
        // Rights of other operators, and of the same name in another department.
        grant(db(), QStringLiteral("内科"), QStringLiteral("何晓梅"), {QStringLiteral("NYFFY")});
        // Each of the two rows matches the tested operator in one key column only, so a save that
        // deletes by name alone or by department alone would remove one of them.
        grant(db(), QStringLiteral("外科"), QStringLiteral("周明远"), {QStringLiteral("NYPTH")});
    }

    // Opens the window for the one operator these tests edit. Grants have to be stored before the
    // call to appear as marks.
    std::unique_ptr<TForm_YHQXWH> open()
    {
        auto w = std::make_unique<TForm_YHQXWH>(db(), QStringLiteral("周明远"), QStringLiteral("内科"));
        w->show();
        return w;
    }
    // Captions of the ticked rows in grid order, read from the model, so unsaved changes are
    // included. stored() gives the database side for comparison.
    static QStringList marked(const TForm_YHQXWH& w)
    {
        const QAbstractItemModel* m = w.grid()->model();
        QStringList out;
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, kMark).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                out << m->index(row, kCaption).data().toString();
        return out;
    }
    // Lets the tests name a row by its caption and not by a position that depends on the command
    // list. Gives -1 when no row has the caption.
    static int rowOf(const TForm_YHQXWH& w, const QString& caption)
    {
        const QAbstractItemModel* m = w.grid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, kCaption).data().toString() == caption)
                return row;
        return -1;
    }
    // Sorted by XH, so expected lists have to be written in menu order and not in the order of
    // ticking.
    QStringList stored()
    {
        return column(db(),
                      QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ? ORDER BY XH"),
                      {QStringLiteral("周明远"), QStringLiteral("内科")});
    }
    // NOT around both conditions leaves out only the exact pair, so 外科/周明远 is still listed
    // although the name is the same.
    void expectOthersKept()
    {
        EXPECT_EQ(column(db(), QStringLiteral("SELECT CZYKS || '/' || CZYMC || '/' || CDMCEN FROM MZ_CDMCUSER "
                                              "WHERE NOT (CZYMC = ? AND CZYKS = ?) ORDER BY CZYKS, CZYMC"),
                         {QStringLiteral("周明远"), QStringLiteral("内科")}),
                  (QStringList{QStringLiteral("内科/何晓梅/NYFFY"), QStringLiteral("外科/周明远/NYPTH")}));
    }
    int commandCount() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CDMC")).toInt(); }
};

TEST_P(RightsWindowTest, ShowsTheOperatorsMarksAndSaveReplacesThem)
{
    // The spaces around the first name must not keep its row from being ticked when the window
    // loads.
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), {QStringLiteral(" NGHDJ "), QStringLiteral("NMZSF")});
    MessageRecorder rec;
    auto w = open();
    EXPECT_EQ(w->operatorNameBox()->text(), QStringLiteral("周明远"));
    EXPECT_EQ(w->medOfficeBox()->text(), QStringLiteral("内科"));
    EXPECT_TRUE(w->operatorNameBox()->isReadOnly());
    EXPECT_EQ(w->grid()->model()->rowCount(), commandCount());
    EXPECT_EQ(marked(*w), (QStringList{QStringLiteral("挂号登记"), QStringLiteral("门诊收费")}));
    EXPECT_EQ(w->grid()->currentIndex().row(), 0);

    QAbstractItemModel* m = w->grid()->model();
    // Starting from NGHDJ and NMZSF, one right is removed, one is left alone and NTYCX is added.
    // The stored result must be NMZSF and NTYCX, which shows removal, keeping and adding in one
    // save.
    m->setData(m->index(rowOf(*w, QStringLiteral("挂号登记")), kMark), Qt::Unchecked, Qt::CheckStateRole);
    m->setData(m->index(rowOf(*w, QStringLiteral("退药查询")), kMark), Qt::Checked, Qt::CheckStateRole);
    w->saveAction()->trigger();

    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("NMZSF"), QStringLiteral("NTYCX")}));
    // XH and caption come from the command list.
    EXPECT_EQ(column(db(), QStringLiteral("SELECT u.CDMCCN FROM MZ_CDMCUSER u JOIN MZ_CDMC c ON c.XH = u.XH "
                                          "AND c.CDMCEN = u.CDMCEN AND c.CDMCCN = u.CDMCCN "
                                          "WHERE u.CZYMC = ? AND u.CZYKS = ? ORDER BY u.XH"),
                     {QStringLiteral("周明远"), QStringLiteral("内科")}),
              (QStringList{QStringLiteral("门诊收费"), QStringLiteral("退药查询")}));
    // The save deletes before it inserts, so the rows of the neighbouring operators are checked
    // too.
    expectOthersKept();
}

// Space ticks or unticks the current row's right whichever of its cells is current.
TEST_P(RightsWindowTest, SpaceTicksTheCurrentRowFromAnyCell)
{
    MessageRecorder rec;
    auto w = open();
    QTableView* grid = w->grid();
    grid->setFocus();
    const QStringList captions{QStringLiteral("挂号登记"), QStringLiteral("门诊收费"), QStringLiteral("退药查询")};
    // The counter picks the caption and also the column: the first right is ticked from column 0,
    // the second from column 1 and the third from column 2.
    for (int c = 0; c < captions.size(); ++c) { // 序号, 菜单中文名称, 选择
        grid->setCurrentIndex(grid->model()->index(rowOf(*w, captions[c]), c));
        QTest::keyClick(grid, Qt::Key_Space);
    }
    EXPECT_EQ(marked(*w), captions);
    // A second Space on the first row, now from another cell, must untick it and leave the other
    // two marks alone.
    grid->setCurrentIndex(grid->model()->index(rowOf(*w, captions[0]), 1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(marked(*w), captions.mid(1));
    w->saveAction()->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("NMZSF"), QStringLiteral("NTYCX")}));
}

TEST_P(RightsWindowTest, SelectAllOrClearAllThenSave)
{
    // Both passes use the same database. In the second one the operator still holds what the first
    // pass saved, so 全清 has a full set to remove.
    for (bool all : {true, false}) {
        SCOPED_TRACE(all ? "全选" : "全清");
        grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), {QStringLiteral("NMZSF")});
        MessageRecorder rec;
        auto w = open();
        // Moves away from the first row, so that the check for row 0 below proves that the action
        // moved the selection back.
        w->grid()->setCurrentIndex(w->grid()->model()->index(5, kCaption));
        (all ? w->selectAllAction() : w->clearAllAction())->trigger();
        EXPECT_EQ(w->grid()->currentIndex().row(), 0);
        w->saveAction()->trigger();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});

        const QStringList rights = stored();
        if (all) {
            EXPECT_EQ(rights, column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMC ORDER BY XH")));
            // Opens a new window, so these marks come from the saved rows and not from the state
            // of the window that was closed.
            EXPECT_EQ(marked(*open()).size(), commandCount());
        } else {
            EXPECT_TRUE(rights.isEmpty());
            EXPECT_TRUE(marked(*open()).isEmpty());
        }
        expectOthersKept();
    }
}

TEST_P(RightsWindowTest, EscAsksOnlyWhileMarksAreUnsaved)
{
    MessageRecorder rec;
    // Empty here, since the set-up removed the rights and this test grants none.
    const QStringList before = stored();
    auto w = open();
    w->show();
    QTest::keyClick(w->grid(), Qt::Key_Escape); // nothing changed: closes
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_FALSE(w->isVisible());

    w = open();
    w->show();
    w->selectAllAction()->trigger();
    // The first answer is no, so the window must stay open with its marks.
    rec->answers = {false};
    QTest::keyClick(w->grid(), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w->isVisible());
    // With nothing stored, 全清 brings the marks back to the loaded state for a moment. The
    // following 全选 has to make them count as unsaved again.
    w->clearAllAction()->trigger();
    w->selectAllAction()->trigger(); // back to 全选: still differs from the stored marks
    // Drops the first question from the record, so the count of 1 below refers to the second
    // Escape alone.
    rec->clear();
    rec->answers = {true};
    QTest::keyClick(w->grid(), Qt::Key_Escape);
    EXPECT_EQ(rec->entries.size(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(), before); // dropped, not saved
}

TEST_P(RightsWindowTest, FailedSaveKeepsTheStoredRightsAndTheWindow)
{
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), {QStringLiteral("NGHDJ"), QStringLiteral("NMZSF")});
    MessageRecorder rec;
    auto w = open();
    w->selectAllAction()->trigger();
    // The delete still works; the inserts fail.
    db().exec(QStringLiteral("ALTER TABLE MZ_CDMCUSER RENAME COLUMN CDMCCN TO CDMCCN_OLD"));
    // The old rows are deleted before the first insert fails, so they can survive only if the
    // delete and the inserts are undone together.
    w->saveAction()->trigger();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries.first().kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(w->isVisible());
    // stored() does not read the renamed column, so it still works on the altered table.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("NGHDJ"), QStringLiteral("NMZSF")}));
    // The ticks are still there as well, so the user's choices are not lost with the failed save.
    EXPECT_EQ(marked(*w).size(), commandCount());
}

ZORVEL_BOTH_BACKENDS(RightsWindowTest);

} // namespace
