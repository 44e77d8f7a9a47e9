// The prescription grids: numbering and amounts by their rules, and the
// doctor station driven by real key events.
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/TForm_ADDRESS.h"
#include "doctor/TForm_CFLR.h"
#include "startup/LoginContext.h"
#include "registration/TForm_HZXXCX.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/GridFooter.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"
#include "ui/TableModels.h"

#include <QRadioButton>
#include <QToolTip>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QDateTime>
#include <cmath>
#include <memory>

using namespace zorvel;
using zorvel::test::DbTest;
using F = PrescriptionLines::Field;

namespace {

// Builds a drug whose amounts can be checked by hand. The defaults make a box price of 25 for 10
// pieces, which is 2.5 a piece and agrees with cfhdj only when a test passes 2.5. grdjcfh is set
// to half of cfhdj, so an amount worked out from the wrong price field shows up as a different
// figure.
Drug testDrug(const char* name, double cfhdj, double lsdj = 25, double cfl = 10)
{
    Drug d;
    d.ypmc = QString::fromUtf8(name);
    d.cfhdj = cfhdj;
    d.lsdj = lsdj;
    d.cfl = cfl;
    d.grdjcfh = cfhdj / 2;
    d.jldw = QStringLiteral("g");
    return d;
}

// Works on the line model alone, without a window. Rows count from 0 while subfzh counts from 1,
// so row 1 carries number 2, and after a deletion the two drift further apart.
TEST(PrescriptionGridRules, GroupsLineNumbersAndDeletion)
{
    PrescriptionLines l(PrescriptionLines::Mode::Western);
    l.start(QString(), QStringLiteral("180311090507"));
    l.takeDrug(0, testDrug("甲", 2.5));
    // nextWesternLine returns the row of the line it opened. The calls below use that row and
    // never assume where the line went.
    int row = l.nextWesternLine(0);          // line 2, group 1
    l.takeDrug(row, testDrug("乙", 1));
    row = l.nextWesternLine(row);            // line 3, group 1
    EXPECT_EQ(l.line(row).subfzh, 3);
    EXPECT_EQ(l.line(row).mainfzh, 1);
    l.takeDrug(row, testDrug("丙", 1));
    ASSERT_TRUE(l.setData(l.index(row, l.column(F::MAINFZH)), QStringLiteral("2"), Qt::EditRole));
    row = l.nextWesternLine(row);            // line 4 follows group 2
    EXPECT_EQ(l.line(row).subfzh, 4);
    EXPECT_EQ(l.line(row).mainfzh, 2);
    EXPECT_TRUE(l.anyPosted());

    // 12 at a split price of 2.5 (25 a box of 10) costs 30; letters never change it.
    ASSERT_TRUE(l.setData(l.index(0, l.column(F::SL)), QStringLiteral("12"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(l.line(0).je, 30);
    // A refused edit must return false and also leave the old quantity and amount in place, hence
    // the second look at je.
    EXPECT_FALSE(l.setData(l.index(0, l.column(F::SL)), QStringLiteral("1x"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(l.line(0).je, 30);
    EXPECT_DOUBLE_EQ(l.total(), 30 + 1 + 1);

    // Deleting line 2 of 4 leaves the others' numbers; the next line is 5.
    ASSERT_TRUE(l.removeLine(1));
    EXPECT_EQ(l.line(1).subfzh, 3);
    // Numbers 1, 3 and 4 remain. Numbering by the count of lines would give 4 a second time, so
    // the next number has to follow the last one in use.
    row = l.nextWesternLine(l.count() - 1);
    EXPECT_EQ(l.line(row).subfzh, 5);

    // The only line: a fresh first line.
    PrescriptionLines one(PrescriptionLines::Mode::Western);
    // Removing the last remaining line must not leave the model empty: the count stays 1, and the
    // line that is left has no drug and is back to number 1 in group 1.
    one.start(QString(), QStringLiteral("n"));
    one.takeDrug(0, testDrug("甲", 2.5));
    ASSERT_TRUE(one.removeLine(0));
    ASSERT_EQ(one.count(), 1);
    EXPECT_FALSE(one.line(0).hasDrug());
    EXPECT_EQ(one.line(0).subfzh, 1);
    EXPECT_EQ(one.line(0).mainfzh, 1);

    // Double-click while on a filled line writes into the last line.
    PrescriptionLines dbl(PrescriptionLines::Mode::Western);
    dbl.start(QString(), QStringLiteral("n"));
    int next = dbl.takeDrugAndAppend(0, testDrug("甲", 1));
    // Row 0 is passed again although it is filled. The first call already opened row 1, so the
    // second drug has to land there and leave row 0 untouched; the returned row is then the third
    // line.
    next = dbl.takeDrugAndAppend(0, testDrug("乙", 1));
    EXPECT_EQ(dbl.line(1).cflr, QStringLiteral("乙"));
    EXPECT_EQ(dbl.line(0).cflr, QStringLiteral("甲"));
    EXPECT_EQ(dbl.line(next).subfzh, 3);
}

// For herbs the quantity is derived: single dose times number of doses. A change of either one
// must reach the quantity and the amount of lines already entered.
TEST(PrescriptionGridRules, HerbalQuantitiesFollowTheDoses)
{
    PrescriptionLines l(PrescriptionLines::Mode::Herbal);
    // With one dose the quantity equals the single dose, so 10 x 1 = 10 and the amount is 10 x
    // 0.05 = 0.5.
    l.setDosesAndWay(1, QStringLiteral("水煎服"));
    l.start(QString(), QStringLiteral("n"));
    l.takeDrug(0, testDrug("黄芪", 0.05));
    ASSERT_TRUE(l.setData(l.index(0, l.column(F::YCJL)), QStringLiteral("10"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(l.line(0).sl, 10);
    EXPECT_DOUBLE_EQ(l.line(0).je, 0.5);
    int row = l.nextHerbalLine();
    EXPECT_EQ(l.nextHerbalLine(), row); // the empty last line is reused
    // Changing the doses recalculates the existing line: 10 x 7 = 70, and 70 x 0.05 = 3.5. The
    // empty line in row takes the new way of use as well, so a drug entered there later starts
    // with it.
    l.setDosesAndWay(7, QStringLiteral("冲服"));
    EXPECT_DOUBLE_EQ(l.line(0).sl, 70);
    EXPECT_DOUBLE_EQ(l.line(0).je, 3.5);
    EXPECT_EQ(l.line(0).zyfs, 7);
    EXPECT_EQ(l.line(row).yyfs, QStringLiteral("冲服"));
    // The unit comes from the drug's jldw, which testDrug sets to g.
    EXPECT_EQ(l.line(0).lsdw, QStringLiteral("g"));
}

TEST(DrugFilter, FiveColumnsContainsWithoutRegardToCase)
{
    // The list shows the name column alone, yet the filter must also find text in pym, dm, ypbm
    // and zdym, which are not on display.
    DrugList list({DrugList::Column::YPMC});
    std::vector<Drug> drugs(3);
    drugs[0].ypmc = QStringLiteral("阿莫西林胶囊");
    drugs[0].pym = QStringLiteral("AMXLJN");
    drugs[1].ypmc = QStringLiteral("甲硝唑片");
    drugs[1].dm = QStringLiteral("X0002");
    drugs[2].ypmc = QStringLiteral("头孢");
    drugs[2].ypbm = QStringLiteral("先锋霉素");
    drugs[2].zdym = QStringLiteral("1003");
    list.setDrugs(drugs);
    // "mx" is found inside AMXLJN and "x00" inside X0002, so case does not matter and a match may
    // start anywhere. "100" is found in 1003 but not in X0002, and "x" hits both AMXLJN and X0002.
    // A lone blank counts as no filter and gives all 3 rows.
    struct Case {
        const char* filter;
        int rows;
    } const cases[] = {{"mx", 1}, {"x00", 1}, {"先锋", 1}, {"100", 1}, {"片", 1}, {" ", 3}, {"", 3}, {"zz", 0}, {"x", 2}};
    for (const Case& c : cases) {
        // Each filter works on the full list, not on what the one before left: "x" finds 2 rows
        // straight after "zz" found none.
        list.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(list.rowCount(), c.rows) << c.filter;
    }
}

// Base of the tests that drive a real station window on a test database. Each test gets a new
// fixture, so changes to ctx or to stored rows have to be made again wherever they are needed.
class DoctorStation : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base SetUp has to run first, because the login context is built on the database that
        // db() returns.
        ctx = zorvel::test::doctorOn(db());
    }
    // Ask again after each key: opening or closing a cell editor moves the focus, and a widget
    // kept from before may already be gone. The result is null when no widget has the focus.
    static QWidget* focused() { return QApplication::focusWidget(); }
    // A shown Western station with a typed patient and the first drug of the list current.
    std::unique_ptr<TForm_CFLR> westernWithPatient()
    {
        // The caller must keep the returned pointer for as long as it uses the window. Tests that
        // take a TForm_CFLR& from it hold the pointer in a local beside it.
        auto w = std::make_unique<TForm_CFLR>(ctx, QStringLiteral("西医"));
        w->show();
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        zorvel::test::type(w->headerBox(QStringLiteral("姓名")), QStringLiteral("王五"));
        w->drugView()->setCurrentIndex(w->drugs()->index(0, 0));
        return w;
    }
    // Tests change userName and stockMode while a window is open and expect it to act on the new
    // values, so ctx has to outlive the window.
    LoginContext ctx;
};

// Follows one Western prescription from an empty window through keyboard entry and saving to the
// next empty prescription. The steps build on each other: each part starts from the cell where the
// last Enter left the cursor.
TEST_P(DoctorStation, WesternLinesByKeyboard)
{
    // Collects the messages the station gives, so the test can read them instead of facing a box
    // that waits for an answer.
    MessageRecorder rec;
    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TELMOR--西医"));
    EXPECT_EQ(w.headerBox(QStringLiteral("处方号"))->text().size(), 12);
    EXPECT_EQ(w.headerBox(QStringLiteral("挂号预约时间"))->text(), QStringLiteral("1900-01-01"));
    EXPECT_TRUE(w.drugCount()->text().startsWith(QStringLiteral("共计")));

    // Keys in the grid before a name: the guard, nothing typed.
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_A);
    EXPECT_EQ(rec->last(), QStringLiteral("请录入患者【姓名】或单击选择【患者信息】信息，并完善相关资料后再录入药品!"));
    // The refused key also moves the focus to the patient button, so the test must set it back to
    // the grid before typing a drug.
    EXPECT_TRUE(w.patientButton()->hasFocus());
    EXPECT_FALSE(w.lines()->line(0).hasDrug());

    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("王五"));
    w.grid()->setFocus();
    const int all = w.drugs()->rowCount();
    QTest::keyClick(w.grid(), Qt::Key_J); // opens the name editor
    // The first key opened the editor and is already in it, so this letter goes to the focused
    // editor and the filter becomes "jn".
    zorvel::test::type(focused(), QStringLiteral("n"));
    ASSERT_GT(w.drugs()->rowCount(), 0); // ...胶囊
    EXPECT_LT(w.drugs()->rowCount(), all);
    for (const QString& name : std::vector<QString>{w.drugs()->drug(0).ypmc})
        EXPECT_TRUE(name.contains(QStringLiteral("胶囊"))) << name.toStdString();
    // Two Backspaces remove both letters. An empty filter must bring back the whole list.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(w.drugs()->rowCount(), all);
    zorvel::test::type(focused(), QStringLiteral("片"));
    ASSERT_GE(w.drugs()->rowCount(), 3);
    // The editor keeps the focus while the arrows move the current row of the drug list, here from
    // the first row to the third.
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Down);
    // Copied before Enter, because Enter clears the filter and row 2 of the full list is then
    // probably another drug.
    const Drug third = w.drugs()->drug(2);
    QTest::keyClick(focused(), Qt::Key_Return);
    // Used only until the next entry; after that the test asks for line(0) again and does not rely
    // on a reference kept across added lines.
    const PrescriptionLine& l0 = w.lines()->line(0);
    EXPECT_EQ(l0.cflr, third.ypmc);
    EXPECT_DOUBLE_EQ(l0.sl, 1);
    EXPECT_DOUBLE_EQ(l0.je, third.cfhdj);
    EXPECT_EQ(w.drugs()->rowCount(), all); // filter cleared
    EXPECT_EQ(w.grid()->currentIndex().column(), w.lines()->column(F::YYFS));

    // Usage by pinyin, frequency by code, dose, unit, then the quantity.
    QTest::keyClick(w.grid(), Qt::Key_K);
    // With the key that opened the editor this makes "kf". The next cell gets "tid" in the same
    // way.
    zorvel::test::type(focused(), QStringLiteral("f"));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).yyfs, QStringLiteral("口服"));
    QTest::keyClick(w.grid(), Qt::Key_T);
    zorvel::test::type(focused(), QStringLiteral("id"));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).zxpl, QStringLiteral("每日三次"));
    QTest::keyClick(w.grid(), Qt::Key_2);
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClick(w.grid(), Qt::Key_Return); // dose unit
    // The dose unit needed no typing: Enter kept the drug's own unit and moved on to the quantity.
    EXPECT_EQ(w.grid()->currentIndex().column(), w.lines()->column(F::SL));
    // Each Enter took its own cell's editor only: the dose went nowhere else.
    EXPECT_EQ(w.lines()->line(0).jldw, third.jldw);
    EXPECT_EQ(w.lines()->line(0).zxpl, QStringLiteral("每日三次"));
    QTest::keyClick(w.grid(), Qt::Key_1);
    zorvel::test::type(focused(), QStringLiteral("2"));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(w.lines()->count(), 2);
    // The quantity typed is "1" then "2", so 12. In a Western line the dose of 2 is stored but
    // does not multiply the quantity or the amount.
    EXPECT_DOUBLE_EQ(w.lines()->line(0).je, 12 * third.cfhdj);
    EXPECT_DOUBLE_EQ(w.lines()->line(0).ycjl, 2);
    EXPECT_EQ(w.lines()->line(1).subfzh, 2);
    EXPECT_EQ(w.lines()->line(1).mainfzh, 1);
    EXPECT_EQ(w.grid()->currentIndex().row(), 1);
    EXPECT_EQ(w.grid()->currentIndex().column(), w.lines()->column(F::CFLR));
    // The new second line is still empty, so the footer total equals the first line's amount.
    EXPECT_EQ(w.footer()->text(w.lines()->column(F::JE)), money::text(12 * third.cfhdj));

    // Double-click on the list fills the empty line and opens another.
    w.drugView()->setCurrentIndex(w.drugs()->index(0, 0));
    w.chooseDrugListRow();
    EXPECT_EQ(w.lines()->count(), 3);
    EXPECT_EQ(w.lines()->line(1).cflr, w.drugs()->drug(0).ypmc);

    // Save (dictionary mode, no stock check): a walk-in registration, stored lines.
    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    EXPECT_FALSE(w.headerBox(QStringLiteral("就诊号"))->text().isEmpty());
    EXPECT_FALSE(w.headerBox(QStringLiteral("年龄"))->isEnabled());
    // The grid has 3 lines, but the last one has no drug and must not be stored. The stored sum is
    // therefore the 12 pieces of the first drug plus one piece of the second.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX")).toInt(), 2);
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT SUMJE FROM MZ_MXZ")).toDouble(),
                     12 * third.cfhdj + w.drugs()->drug(0).cfhdj);

    // The next prescription keeps the sex and starts empty and unlocked.
    w.StartNewPrescription();
    EXPECT_TRUE(w.headerBox(QStringLiteral("姓名"))->text().isEmpty());
    EXPECT_TRUE(w.headerBox(QStringLiteral("年龄"))->isEnabled());
    EXPECT_EQ(w.lines()->count(), 1);
}

// Takes one herbal prescription through dose entry, a change of the number of doses, saving, and
// deletion from the history page.
TEST_P(DoctorStation, HerbalDosesBoxAndHistory)
{
    MessageRecorder rec;
    TForm_CFLR w(ctx, QStringLiteral("中医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TELMOR--中医"));
    EXPECT_EQ(w.wayBox()->currentText(), QStringLiteral("水煎服"));
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("赵六"));
    w.drugView()->setCurrentIndex(w.drugs()->index(0, 0));
    w.chooseDrugListRow();
    const Drug herb = w.drugs()->drug(0);
    ASSERT_EQ(w.lines()->line(0).cflr, herb.ypmc);
    w.grid()->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::YCJL)));
    QTest::keyClick(w.grid(), Qt::Key_1);
    zorvel::test::type(focused(), QStringLiteral("0"));
    QTest::keyClick(focused(), Qt::Key_Return); // jumps to the end: the empty line is reused
    // Choosing the drug had already opened an empty second line. Enter on the dose goes to that
    // line, so the count stays 2.
    EXPECT_EQ(w.lines()->count(), 2);
    EXPECT_EQ(w.grid()->currentIndex().column(), w.lines()->column(F::CFLR));
    EXPECT_DOUBLE_EQ(w.lines()->line(0).sl, 10);

    QLineEdit* doses = w.dosesBox()->lineEdit();
    // Selects the old number so that the typed digit replaces it instead of being added to it.
    doses->selectAll();
    zorvel::test::type(doses, QStringLiteral("7"));
    QTest::keyClick(doses, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w.lines()->line(0).sl, 70);
    EXPECT_DOUBLE_EQ(w.lines()->line(0).je, 70 * herb.cfhdj);
    doses->selectAll();
    // Doses that are not a number are refused with a message. The box goes back to 7 and the
    // quantity stays 10 x 7 = 70.
    zorvel::test::type(doses, QStringLiteral("x"));
    QTest::keyClick(doses, Qt::Key_Return);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("中药副数")));
    EXPECT_EQ(w.dosesBox()->currentText(), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(w.lines()->line(0).sl, 70);

    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT ZYFS FROM MZ_CFXX")).toInt(), 7);

    // The history lists it, unpaid and yellow; another doctor cannot delete it.
    w.pages()->setCurrentIndex(1);
    // Turning to the history page is enough to load the saved prescription; no search has been
    // started yet.
    ASSERT_EQ(w.historyModel()->rowCount(), 1);
    EXPECT_TRUE(w.historyModel()->data(w.historyModel()->index(0, 0), Qt::BackgroundRole).isValid());
    w.historyList()->setCurrentIndex(w.historyModel()->index(0, 0));
    EXPECT_EQ(w.historyLines()->rowCount(), 1);
    // The right to delete goes by the user name in ctx at that moment. Under this name the row is
    // refused and stays; after the name is set back the same row can be deleted.
    ctx.userName = QStringLiteral("何晓梅");
    w.deleteHistoryRow();
    EXPECT_EQ(rec->last(), QStringLiteral("您不能删除此条记录！"));
    ctx.userName = QStringLiteral("周明远");
    w.deleteHistoryRow();
    EXPECT_EQ(rec->last(), QStringLiteral("删除成功！"));
    EXPECT_EQ(w.historyModel()->rowCount(), 0);

    // Searching by name finds exact names only.
    w.historyChoice(0)->setChecked(true);
    w.historySearch()->setText(QStringLiteral("赵"));
    w.browseHistory();
    EXPECT_EQ(w.historyModel()->rowCount(), 0);
}

// Covers two rules of the herbal station: herbs with no stock remain in the list even with
// stockMode 1, and saving reads the doses box as it stands.
TEST_P(DoctorStation, HerbsOutOfStockAreOfferedAndTypedDosesCount)
{
    // Set before the window is built, because the drug list is checked right after construction.
    ctx.stockMode = QStringLiteral("1");
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 0 WHERE YPFL = '中草药'"));
    MessageRecorder rec;
    TForm_CFLR w(ctx, QStringLiteral("中医"));
    // The expected number is read from the table, so the test does not depend on how many herbs
    // the test data holds.
    const int herbs = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE YPFL = '中草药'")).toInt();
    EXPECT_EQ(w.drugs()->rowCount(), herbs);

    // Stock off again; the doses typed but not confirmed still count at the save.
    ctx.stockMode = QStringLiteral("2");
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("钱九"));
    w.drugView()->setCurrentIndex(w.drugs()->index(0, 0));
    w.chooseDrugListRow();
    w.dosesBox()->lineEdit()->selectAll();
    // No Enter follows, so the number sits in the box unconfirmed. Saving must store 3 and not the
    // earlier value.
    zorvel::test::type(w.dosesBox()->lineEdit(), QStringLiteral("3"));
    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT ZYFS FROM MZ_CFXX")).toInt(), 3);
    // For a herb the quantity is counted in the dose unit, so both unit columns of the stored line
    // must agree.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SLDW FROM MZ_CFXX")).toString(),
              db().scalar(QStringLiteral("SELECT JLDW FROM MZ_CFXX")).toString());
}

// Enter without typing takes the current row of the drug list and then the first usage and the
// first frequency, so a line can be filled with Enter alone.
TEST_P(DoctorStation, EnterAloneTakesTheUsageAndFrequencyRows)
{
    MessageRecorder rec;
    const auto station = westernWithPatient();
    TForm_CFLR& w = *station;
    w.grid()->setFocus();
    w.grid()->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::CFLR)));
    QTest::keyClick(w.grid(), Qt::Key_Return);
    ASSERT_EQ(w.grid()->currentIndex().column(), w.lines()->column(F::YYFS));

    // Enter with nothing typed: the first rows of the two tables.
    const QString usage = db().scalar(QStringLiteral("SELECT YYFS FROM MZ_YYFS ORDER BY RID")).toString().trimmed();
    // Read in RID order, the order in which the first row counts as the preset. Trimmed, because
    // the cell is expected to hold the text without blanks at its ends.
    const QString frequency = db().scalar(QStringLiteral("SELECT ZXPL FROM MZ_ZXPL ORDER BY RID")).toString().trimmed();
    // With an empty expected text the comparison below would also pass on a cell that Enter never
    // filled.
    ASSERT_FALSE(usage.isEmpty());
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).yyfs, usage);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).zxpl, frequency);

    // A name already in the cell (chosen from its list) stays.
    const QModelIndex u = w.lines()->index(0, w.lines()->column(F::YYFS));
    ASSERT_TRUE(w.lines()->setData(u, QStringLiteral("静滴"), Qt::EditRole));
    w.grid()->setCurrentIndex(u);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).yyfs, QStringLiteral("静滴"));
}

TEST_P(DoctorStation, EscAsksBeforeUnsavedLinesAreDropped)
{
    MessageRecorder rec;
    const auto station = westernWithPatient();
    TForm_CFLR& w = *station;
    w.chooseDrugListRow();
    ASSERT_TRUE(w.hasUnsavedWork());

    // Esc and the close button ask, Cancel preset; Cancel keeps everything.
    rec->answers = {false, false};
    // The key is sent to a header field, not to the window, so it also shows that Esc works while
    // a field has the focus.
    QTest::keyClick(w.headerBox(QStringLiteral("姓名")), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries.last().preset, Messages::Default::Cancel);
    EXPECT_TRUE(w.isVisible());
    // Closing takes the same question as Esc. The second recorded entry shows that it was asked
    // again, and the second false keeps the window open.
    w.close();
    EXPECT_EQ(rec->entries.size(), 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.lines()->line(0).hasDrug());

    // Once saved, Esc closes without a question.
    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    // Drops what was recorded so far, including anything the save reported, so that an empty
    // record below means closing asked nothing.
    rec->clear();
    QTest::keyClick(w.headerBox(QStringLiteral("诊断")), Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
    EXPECT_FALSE(w.isVisible());
}

TEST_P(DoctorStation, EnterOnThePatientButtonOpensThePicker)
{
    MessageRecorder rec;
    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    bool opened = false;
    // Set up before the key is sent: the picker is expected to open while the key is being
    // handled, and rejecting it from here lets the test go on.
    zorvel::test::whenShown<TForm_HZXXCX>([&](TForm_HZXXCX* picker) {
        opened = true;
        picker->reject();
    });
    w.patientButton()->setFocus();
    QTest::keyClick(w.patientButton(), Qt::Key_Return);
    EXPECT_TRUE(opened);
}

// A patient taken from the registration list: the name is locked, drawn on
// yellow in dark text that reads as well as the other boxes (contrast of at
// least 4.5 : 1), not in the disabled grey.
TEST_P(DoctorStation, TheLockedPatientNameIsReadable)
{
    MessageRecorder rec;
    // One moment serves as both the registration and the appointment time of the patient inserted
    // below.
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZSEX, GHOperator, JE, GHCreateDate, GHYYDate, THDate) "
                             "VALUES ('880001', '黄锁名', '男', '挂号员', 5, ?, ?, '1900-01-01 00:00:00')"),
              {today, today});
    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The choice has to be waiting before the click, since the picker opens from it. chooseCurrent
    // takes the row that is current when the picker appears.
    zorvel::test::whenShown<TForm_HZXXCX>([&](TForm_HZXXCX* picker) { EXPECT_TRUE(picker->chooseCurrent()); });
    w.patientButton()->click();
    QLineEdit* name = w.headerBox(QStringLiteral("姓名"));
    ASSERT_EQ(name->text(), QStringLiteral("黄锁名")) << rec->texts().join('|').toStdString();
    EXPECT_FALSE(name->isEnabled());
    // Relative luminance as WCAG defines it: each channel is first made linear, then weighted by
    // how bright it looks. White gives 1 and black 0, so their contrast is 1.05 / 0.05 = 21.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The locked box is disabled, so the colours in effect come from the palette's Disabled group;
    // the Active group would say nothing about what is drawn.
    const QColor text = name->palette().color(QPalette::Disabled, QPalette::Text);
    const QColor base = name->palette().color(QPalette::Disabled, QPalette::Base);
    EXPECT_EQ(base, look::kYellow);
    // Sorting the two keeps the ratio at 1 or more, whichever of text and ground is the lighter.
    const double hi = std::max(luminance(text), luminance(base)), lo = std::min(luminance(text), luminance(base));
    EXPECT_GE((hi + 0.05) / (lo + 0.05), 4.5) << text.name().toStdString() << " on " << base.name().toStdString();
}

// The header by keyboard: Tab reads it in order and goes on from 诊断 to the
// prescription, never back to the patient button; the address and diagnosis
// pickers open by the keys their tips name.
TEST_P(DoctorStation, HeaderTabOrderAndPickerKeys)
{
    MessageRecorder rec;
    // Both modes are run because the stop after the header differs: the doses box in the herbal
    // station, the grid in the Western one.
    for (const char* mode : {"西医", "中医"}) {
        SCOPED_TRACE(mode);
        TForm_CFLR w(ctx, QString::fromUtf8(mode));
        w.show();
        // Tab and shortcuts depend on the active window, so being shown is not enough here.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QToolButton* address = nullptr;
        QToolButton* diagnosis = nullptr;
        // The buttons have no accessor on the form, so they are found by accessible name. That
        // name is therefore something this test relies on.
        for (QToolButton* b : w.findChildren<QToolButton*>()) {
            if (b->accessibleName() == QStringLiteral("常用住址"))
                address = b;
            if (b->accessibleName() == QStringLiteral("常用诊断"))
                diagnosis = b;
        }
        ASSERT_TRUE(address && diagnosis);
        EXPECT_EQ(address->toolTip(), QStringLiteral("常用住址 (Ctrl+Shift+A)"));
        EXPECT_EQ(diagnosis->toolTip(), QStringLiteral("常用诊断 (Ctrl+Shift+D)"));

        QLineEdit* box = w.headerBox(QStringLiteral("诊断"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(focused(), diagnosis);
        QTest::keyClick(focused(), Qt::Key_Tab);
        // dosesBox() is null in the Western station. The focus may sit on the widget itself or on
        // a child such as the line edit of the box, so the check below accepts both.
        QWidget* next = w.dosesBox() ? static_cast<QWidget*>(w.dosesBox()) : w.grid();
        EXPECT_TRUE(focused() == next || focused()->parent() == next)
            << (focused() ? focused()->metaObject()->className() : "none");
        w.headerBox(QStringLiteral("住址"))->setFocus();
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), address);
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), w.headerBox(QStringLiteral("电话")));

        // Each key opens its picker, from any field of the window.
        for (const auto& [key, expectAddress] : {std::pair{Qt::Key_A, true}, std::pair{Qt::Key_D, false}}) {
            bool opened = false;
            // Takes a QDialog so that one handler serves both pickers; rejecting changes nothing
            // in the header and frees the window for the next key.
            auto close = [&](QDialog* picker) {
                opened = true;
                picker->reject();
            };
            if (expectAddress)
                zorvel::test::whenShown<TForm_ADDRESS>(close);
            else
                zorvel::test::whenShown<TForm_DIAGNOSIS>(close);
            QApplication::setActiveWindow(&w); // back from the picker before
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(w.headerBox(QStringLiteral("姓名")), key, Qt::ControlModifier | Qt::ShiftModifier);
            // A button's key presses it as a click would, after its short animation.
            EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 2000)) << (expectAddress ? "address" : "diagnosis");
        }
    }
}

// The herbal 用法备注 cell: the arrows step its list of notes (not the drug
// list) and Enter takes the one shown.
TEST_P(DoctorStation, HerbalUsageNoteChosenByArrows)
{
    MessageRecorder rec;
    TForm_CFLR w(ctx, QStringLiteral("中医"));
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("赵六"));
    w.drugView()->setCurrentIndex(w.drugs()->index(0, 0));
    w.chooseDrugListRow();
    ASSERT_TRUE(w.lines()->line(0).hasDrug());
    QStringList notes;
    for (QSqlQuery q = db().exec(QStringLiteral("SELECT YFBZ FROM MZ_YFBZ ORDER BY XH")); q.next();)
        notes << q.value(0).toString().trimmed();
    // Two notes are the least with which the arrows can move at all.
    ASSERT_GE(notes.size(), 2);

    w.grid()->setFocus();
    w.grid()->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::YFBZ)));
    QTest::keyClick(w.grid(), Qt::Key_F2);
    // The focus may be on the combo box or on a child of it, so the parent is tried as well.
    auto* box = qobject_cast<QComboBox*>(focused());
    if (!box && focused())
        box = qobject_cast<QComboBox*>(focused()->parentWidget());
    ASSERT_TRUE(box) << (focused() ? focused()->metaObject()->className() : "none");
    // Remembered before the arrows: in the drug name cell they move the drug list, and in this
    // cell they must not.
    const int drugRow = w.drugView()->currentIndex().row();
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Up);
    // Read before Enter, which closes the editor and takes the box with it.
    const QString shown = box->currentText();
    EXPECT_TRUE(notes.contains(shown)) << shown.toStdString();
    EXPECT_EQ(w.drugView()->currentIndex().row(), drugRow);
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).yfbz, shown);
}

// A marked cell shows its colour and its tip in the grid; the mark stays
// with its line when a line before it is deleted, and clearMarks() drops it.
TEST_P(DoctorStation, MarkedCellsKeepTheirLine)
{
    MessageRecorder rec;
    const auto station = westernWithPatient();
    TForm_CFLR& w = *station;
    // Each choice fills the empty last line and opens another, so three drugs leave 4 lines.
    for (int i = 0; i < 3; ++i) {
        w.drugView()->setCurrentIndex(w.drugs()->index(i, 0));
        w.chooseDrugListRow();
    }
    ASSERT_EQ(w.lines()->count(), 4);
    // The drug name identifies the marked line after the deletion, when its row number has
    // changed.
    const QString marked = w.lines()->line(2).cflr;
    const QColor colour(255, 190, 190);
    const QString tip = QStringLiteral("与第1行药品配伍禁忌");
    PrescriptionLinesPanel* panel = w.linesPanel();
    panel->markCell(2, F::MAINFZH, colour, tip);

    QTableView* grid = w.grid();
    const int column = w.lines()->column(F::MAINFZH);
    // A cell's colour where no text is drawn, and the tooltip shown over it.
    const auto colourOf = [&](int row) {
        // visualRect gives viewport coordinates, so the picture is taken of the viewport and not
        // of the whole grid with its headers.
        const QRect cell = grid->visualRect(w.lines()->index(row, column));
        return grid->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(3, 3));
    };
    const auto tipOf = [&](int row) {
        const QPoint at = grid->visualRect(w.lines()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        // QToolTip::text() can still hold the tip of a cell asked before, so it counts only if
        // this event was accepted.
        return help.isAccepted() ? QToolTip::text() : QString(); // accepted: the cell gave a tooltip
    };
    EXPECT_EQ(colourOf(2), colour);
    EXPECT_EQ(tipOf(2), tip);
    EXPECT_NE(colourOf(1), colour);
    EXPECT_EQ(tipOf(1), QString());

    grid->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::CFLR)));
    // Deletes the current line, set to row 0 just above. The marked line moves from row 2 to row 1
    // and its colour and tip must move with it.
    w.deleteLine();
    ASSERT_EQ(w.lines()->line(1).cflr, marked);
    EXPECT_EQ(colourOf(1), colour);
    EXPECT_EQ(tipOf(1), tip);
    // Row 2 now holds the former last line. A mark kept by row number would still colour it.
    EXPECT_NE(colourOf(2), colour);

    panel->clearMarks();
    EXPECT_NE(colourOf(1), colour);
    EXPECT_EQ(tipOf(1), QString());
}

// TEST_P only describes the tests; this line creates them, so each DoctorStation test runs on both
// database backends.
ZORVEL_BOTH_BACKENDS(DoctorStation);

} // namespace
