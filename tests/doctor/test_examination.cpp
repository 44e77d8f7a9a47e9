// Examinations and treatments ordered from the doctor station, on both back
// ends: the item list and its search, the lines, the save with its walk-in
// registration and discarded lines, and the sheet "检查治疗单".
#include "db/Base64.h"
#include "db/EmptyDate.h"
#include "doctor/ExaminationOrder.h"
#include "doctor/ItemLinesPanel.h"
#include "doctor/MedicalRecord.h"
#include "doctor/TForm_JCZL.h"
#include "doctor/VisitNumber.h"
#include "registration/PrescriptionHeader.h"
#include "reports/ReportTestSupport.h"
#include "reports/ReportOutput.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/GridFooter.h"
#include "ui/GridDelegates.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

using Col = ExaminationOrder::Column;

// Fixture for the tests below: a doctor logged in, a walk-in patient without a visit number, and
// two extra items. Tests drive the window through its widgets, then check the lines in memory and
// the rows in the database. The header is shared state: a save writes the new visit number into
// it, so windows opened on it later belong to the same visit.
class Examination : public DbTest {
protected:
    // The base SetUp has to run first, because the login context and the item inserts below both
    // work on db().
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = zorvel::test::doctorOn(db());
        // The blanks around the name are deliberate: registration and charge rows are expected to
        // hold it trimmed.
        header.name = QStringLiteral(" 张三 ");
        header.setSex(QStringLiteral("男"));
        header.ageYears = QStringLiteral("30");
        // An age in months of blanks only must be stored as an empty string, not as null; the
        // walk-in test checks both.
        header.ageMonths = QStringLiteral("  ");
        header.weight = QStringLiteral("62");
        header.address = QStringLiteral("青石镇东街");
        header.tel = QStringLiteral("13800001111");
        header.diagnosis = QStringLiteral("腰肌劳损");
        header.idNumber = QStringLiteral("110101199001010011");
        header.appointment = QStringLiteral("1900-01-01");
        // The medical record is filed under this number. The charge rows do not use it: they take
        // a number from the time of their own save.
        header.prescriptionNumber = MakeTimeCode();
        // Items of this clinic's own for the amount cases.
        const QString item = QStringLiteral("INSERT INTO MZ_SFXM (收费代码, 拼音码, 自定义码, 项目大类, 收费项目, 单位, "
                                            "单价, 使用标志) VALUES (?, ?, ?, ?, ?, '次', ?, 1)");
        // At 12.5 a quantity of 3 gives 37.5, so decimals show in amounts and totals. Neither code
        // contains "00", which keeps both items out of the "00" search case.
        db().exec(item, {"101", "WHXR", "W1", "治疗费", "雾化吸入", 12.5});
        // A price of 0 makes a line incomplete: it can be added in the window, but a save leaves
        // it out.
        db().exec(item, {"102", "MFZX", "M1", "检查费", "免费咨询", 0.0});
    }

    // Reads a single number. toInt gives 0 for a null or non-numeric value, so a 0 from here does
    // not prove that a row was found.
    int count(const QString& sql, const QVariantList& binds = {})
    {
        return db().scalar(sql, binds).toInt();
    }
    // The counter holds the next number to be given out: a walk-in gets the value read before the
    // save, and the save moves it up by one.
    int counter() { return count(QStringLiteral("SELECT GHBH FROM MZ_GHBH")); }
    int registrations() { return count(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")); }
    // Counts the whole table, rows of other visits and marked leftovers included, so tests compare
    // it with a count taken beforehand.
    int chargeRows() { return count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ")); }

    // Returns a visit's charge rows in XH order. Tests address them as rows[0] and rows[1] and
    // expect the order of the lines in the window.
    QList<QSqlRecord> stored(const QString& mzid)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? ORDER BY XH"), {mzid});
        QList<QSqlRecord> out;
        while (q.next())
            out << q.record();
        return out;
    }

    // Reads the texts through the view's own model, so a filtered list yields just the rows that
    // pass the filter, in the order shown.
    static QStringList column(QTableView* v, int col)
    {
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, col).data().toString();
        return out;
    }

    // Types into the search field and presses Enter, as the doctor adds an item.
    static void addBySearch(TForm_JCZL& w, const QString& text)
    {
        // The field is not cleared first: the helper relies on the previous Enter having emptied
        // it. Text left over would be searched together with the new text.
        QLineEdit* search = w.panel()->searchBox();
        zorvel::test::type(search, text);
        zorvel::test::enter(search);
    }

    // Types a value into a cell of the lines grid and confirms it with Enter.
    static void typeIntoCell(TForm_JCZL& w, int line, int col, const QString& keys)
    {
        QTableView* grid = w.panel()->lineGrid();
        // The keys go to the grid, not to an editor: the first one has to open the cell, so focus
        // and current cell must be set before typing.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(line, col));
        zorvel::test::type(grid, keys);
        // While a cell is being edited, indexWidget returns its editor; a null pointer means the
        // cell is closed.
        QWidget* editor = grid->indexWidget(grid->currentIndex());
        // A failed ASSERT leaves this helper only. The calling test runs on, so its later checks
        // may fail as a consequence.
        ASSERT_NE(editor, nullptr) << "typing did not open the cell";
        zorvel::test::enter(editor);
        QCoreApplication::processEvents(); // the grid commits an Enter once the editor had it
    }

    // Puts a template of this test's own under the sheet's name.
    void storeSheetTemplate(const QByteArray& rmf)
    {
        // Templates are kept in the table as base64 text, so the raw XML is encoded before it is
        // stored.
        const QString frx = base64::encode(rmf);
        // Update first and insert only if no row was hit, so this works with a template already
        // present as well as after a test has deleted it, and never leaves two rows from repeated
        // calls.
        if (db().execAffected(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = ?"),
                              {frx, QStringLiteral("检查治疗单")}) == 0)
            db().exec(QStringLiteral("INSERT INTO MZ_SysFrxPath (XH, FrxName, Frx, Flag) VALUES (99, ?, ?, '1')"),
                      {QStringLiteral("检查治疗单"), frx});
    }

    LoginContext ctx;
    // Windows receive this object itself, not a snapshot. Setting visitNumber before a save makes
    // the patient a registered one, and no walk-in registration takes place.
    PrescriptionHeader header;
    reports::ReportRecorder printed; // sheets are recorded, not previewed
};

// Covers the item list alone; nothing is saved. Column 0 of the list holds the code and column 4
// the item name.
TEST_P(Examination, ItemListShowsItemsInUseAndTheSearchFilters)
{
    MessageRecorder rec;
    TForm_JCZL w(ctx, header);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTableView* list = w.panel()->itemList();
    QLineEdit* search = w.panel()->searchBox();

    const int inUse = count(QStringLiteral("SELECT COUNT(*) FROM MZ_SFXM WHERE 使用标志 = 1"));
    // Guards the comparisons that follow: with an empty or tiny item table they would pass without
    // proving much.
    ASSERT_GT(inUse, 10);
    ASSERT_EQ(list->model()->rowCount(), inUse);
    QStringList codes = column(list, 0);
    QStringList sorted = codes;
    // Codes are sorted as text, not as numbers, so "101" would come before "11".
    sorted.sort();
    EXPECT_EQ(codes, sorted);
    EXPECT_FALSE(column(list, 4).contains(QStringLiteral("红外线理疗"))); // not in use

    // One search: the text typed and the names expected. The lists are compared in order, so a
    // case also fails when the right items appear in the wrong sequence.
    struct Case {
        const char* typed;
        QStringList names;
    };
    const Case cases[] = {
        {"xdt", {"心电图"}},                                  // pinyin, any letter case
        {"W1", {"雾化吸入"}},                                 // custom code
        {"00", {"心电图", "B超", "胸部X光", "血常规", "尿常规", "肝功能", "血糖测定", "静脉注射", "肌肉注射"}},
        {"注射", {"静脉注射", "肌肉注射", "一次性注射器"}},   // name
        {"b超", {"B超"}},
        {"红外", {}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty field; otherwise its text would be added to that of the
        // case before.
        search->clear();
        zorvel::test::type(search, QString::fromUtf8(c.typed));
        EXPECT_EQ(column(list, 4), c.names) << c.typed;
    }

    // This search leaves three rows, enough to move both ways: typing selects row 0, two Downs
    // reach row 2 and one Up returns to row 1.
    search->clear();
    zorvel::test::type(search, QStringLiteral("注射"));
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 2);
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(search->text(), QStringLiteral("注射")); // the arrows only move the list

    // Selecting the text first lets the space replace it, so the field holds nothing but a blank.
    search->selectAll();
    zorvel::test::type(search, QStringLiteral(" "));
    EXPECT_EQ(list->model()->rowCount(), inUse); // blank: the filter is off
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
}

// Follows one set of lines through the window without saving. The steps build on each other: later
// totals depend on the prices and quantities left by earlier edits.
TEST_P(Examination, LinesAreAddedEditedAndDeletedFromTheKeyboard)
{
    MessageRecorder rec;
    TForm_JCZL w(ctx, header);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A reference to the window's own lines, so edits made through the grid can be read here at
    // once.
    ItemLines& lines = w.order().lines();
    QTableView* grid = w.panel()->lineGrid();

    addBySearch(w, QStringLiteral("针灸"));
    EXPECT_TRUE(w.panel()->searchBox()->text().isEmpty());
    // Adding an item also lifts the filter: the list is back to its full length for the next
    // search.
    EXPECT_EQ(w.panel()->itemList()->model()->rowCount(), w.order().lines().items().rowCount());
    addBySearch(w, QStringLiteral("针灸")); // the same item twice: two lines
    // Two item lines and the blank one kept at the end for the next item.
    ASSERT_EQ(lines.lineCount(), 3);
    for (int line : {0, 1}) {
        EXPECT_EQ(lines.value(line, "SFXM").toString(), QStringLiteral("针灸"));
        EXPECT_EQ(lines.value(line, "FYLX").toString(), QStringLiteral("治疗费"));
        EXPECT_EQ(lines.value(line, "DJ").toDouble(), 30.0);
        EXPECT_EQ(lines.value(line, "SL").toDouble(), 1.0);
        EXPECT_EQ(lines.value(line, "SUMJE").toDouble(), 30.0);
        EXPECT_EQ(lines.value(line, "JZKS").toString(), QStringLiteral("内科"));
    }
    EXPECT_TRUE(lines.isBlank(2)); // a blank line follows

    // Double-click on an item fills the blank line, whatever line is current.
    grid->setCurrentIndex(grid->model()->index(0, Col::Item));
    zorvel::test::type(w.panel()->searchBox(), QStringLiteral("雾化"));
    QTableView* list = w.panel()->itemList();
    // visualRect answers in viewport coordinates, which is why the clicks below go to the viewport
    // and not to the list itself.
    const QRect cell = list->visualRect(list->model()->index(0, 4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center()); // a double-click's first press
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // One line more than before: the single click must add nothing and the double-click exactly
    // one line.
    ASSERT_EQ(lines.lineCount(), 4);
    EXPECT_EQ(lines.value(2, "SFXM").toString(), QStringLiteral("雾化吸入"));
    EXPECT_TRUE(lines.isBlank(3));

    // Quantity typed into the grid: the amount follows, and so does the total.
    typeIntoCell(w, 2, Col::Quantity, QStringLiteral("3"));
    EXPECT_EQ(lines.value(2, "SL").toDouble(), 3.0);
    // 12.5 x 3 = 37.5; with the two lines at 30.00 the footer comes to 97.50.
    EXPECT_EQ(lines.value(2, "SUMJE").toDouble(), 37.5);
    EXPECT_EQ(w.panel()->footer()->text(Col::Price), QStringLiteral("总计："));
    EXPECT_EQ(w.panel()->footer()->text(Col::Amount), QStringLiteral("97.50"));
    // Letters never reach an amount: neither typed nor set.
    typeIntoCell(w, 2, Col::Quantity, QStringLiteral("x"));
    // The letter is dropped and the digit kept, so the price becomes 1 and the amount 1 x 1. The
    // total is now 30 + 1 + 37.5.
    typeIntoCell(w, 1, Col::Price, QStringLiteral("1a"));
    EXPECT_EQ(lines.value(2, "SL").toDouble(), 3.0);
    EXPECT_EQ(lines.value(1, "DJ").toDouble(), 1.0);
    EXPECT_EQ(lines.value(1, "SUMJE").toDouble(), 1.0);
    // These values bypass the editor and go straight to the model, which must refuse signs, units,
    // letters and a decimal comma by itself and keep the old quantity.
    for (const char* bad : {"abc", "-2", "3元", "+1", "1,5"}) {
        EXPECT_FALSE(grid->model()->setData(grid->model()->index(2, Col::Quantity), QString::fromUtf8(bad)))
            << bad;
        EXPECT_EQ(lines.value(2, "SL").toDouble(), 3.0) << bad;
    }
    // Only price, quantity and the execution department can be edited.
    for (int col : {int(Col::Item), int(Col::Department), int(Col::Amount)})
        EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, col)) & Qt::ItemIsEditable) << col;

    // The execution department is picked from MZ_ZXKS, listed by code.
    EXPECT_EQ(w.departmentPicker()->choices().first(), QStringLiteral("内科"));
    EXPECT_TRUE(w.departmentPicker()->choices().contains(QStringLiteral("治疗室")));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, Col::ExecutingDepartment));
    // F2 opens the cell without typing a character into it.
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* picker = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(picker, nullptr);
    // The line has no execution department yet, so two Downs end on the second choice. The line
    // takes it while the picker is still open; Enter only closes the picker.
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(lines.value(1, "ZXKS").toString(), w.departmentPicker()->choices().value(1));
    zorvel::test::enter(picker);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr); // closed
    EXPECT_EQ(lines.value(1, "ZXKS").toString(), w.departmentPicker()->choices().value(1));

    // "删除" removes the current line, "取消" every line.
    grid->setCurrentIndex(grid->model()->index(0, Col::Item));
    w.action(QStringLiteral("删除"))->trigger();
    ASSERT_EQ(lines.lineCount(), 3);
    // The line whose price was changed to 1 has moved up to the first place. What remains is 1.00
    // + 37.50 and the blank line.
    EXPECT_EQ(lines.value(0, "DJ").toDouble(), 1.0);
    EXPECT_EQ(w.panel()->footer()->text(Col::Amount), QStringLiteral("38.50"));
    // Each line is a charge row of its own: the total adds their amounts
    // rounded to the cent, as the till will charge them; stored unrounded.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, Col::Price), QStringLiteral("0.125")));
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, Col::Price), QStringLiteral("2.675")));
    // The amount stays unrounded at 8.025. Rounding only the sum, 0.125 + 8.025, would show 8.15
    // instead of the 8.16 expected next.
    EXPECT_EQ(lines.value(1, "SUMJE").toDouble(), 2.675 * 3);
    EXPECT_EQ(w.panel()->footer()->text(Col::Amount), QStringLiteral("8.16")); // 0.13 + 8.03
    w.action(QStringLiteral("取消"))->trigger();
    // Not even the blank line is left; adding the next item starts the lines again.
    EXPECT_EQ(lines.lineCount(), 0);
    EXPECT_EQ(w.panel()->footer()->text(Col::Amount), QStringLiteral("0.00"));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
}

TEST_P(Examination, WalkInSaveRegistersOnceAndStoresOnlyCompleteLines)
{
    MessageRecorder rec;
    // A marked row an earlier save left behind goes with this save's.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM, ZXKS) VALUES ('1', '', '旧行', '需要删除的数据')"));
    // These counts are taken after the marked row was inserted, so rowsBefore includes it.
    const int counterBefore = counter();
    const int registrationsBefore = registrations();
    const int rowsBefore = chargeRows();
    // The walk-in's record, written before he has a visit number.
    MedicalRecord(ctx, header).saveNew(QStringLiteral("腰痛一周"));

    TForm_JCZL w(ctx, header);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ItemLines& lines = w.order().lines();
    addBySearch(w, QStringLiteral("雾化"));
    addBySearch(w, QStringLiteral("针灸"));
    addBySearch(w, QStringLiteral("免费咨询")); // price 0
    addBySearch(w, QStringLiteral("推拿"));
    ASSERT_EQ(lines.lineCount(), 5);
    typeIntoCell(w, 0, Col::Quantity, QStringLiteral("3"));
    typeIntoCell(w, 3, Col::Quantity, QStringLiteral("0")); // quantity 0
    ASSERT_TRUE(lines.setValue(1, "ZXKS", QStringLiteral("治疗室")));

    // trigger runs the save before it returns, so the result can be checked on the next line.
    w.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();

    // Exactly one walk-in registration, with fee 0, under the counter's number.
    const QString visit = QString::number(counterBefore);
    EXPECT_EQ(header.visitNumber, visit);
    EXPECT_EQ(counter(), counterBefore + 1);
    ASSERT_EQ(registrations(), registrationsBefore + 1);
    QSqlQuery gh = db().exec(QStringLiteral("SELECT JE, GHKS, GHDoctor, MZNAME FROM MZ_GH WHERE MZID = ?"), {visit});
    ASSERT_TRUE(gh.next());
    EXPECT_EQ(gh.value(0).toDouble(), 0.0);
    // A null fee also reads as 0.0, so the check above cannot tell the two apart.
    EXPECT_FALSE(gh.value(0).isNull());
    EXPECT_EQ(gh.value(1).toString(), QStringLiteral("内科"));
    EXPECT_EQ(gh.value(2).toString(), QStringLiteral("周明远"));
    EXPECT_EQ(gh.value(3).toString(), QStringLiteral("张三"));
    // The record joined the visit in the same save.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ? AND MZCFH = ?"),
                    {visit, header.prescriptionNumber}),
              1);

    // The two complete lines, nothing marked left, the old marked row gone.
    const QList<QSqlRecord> rows = stored(visit);
    ASSERT_EQ(rows.size(), 2);
    // One marked row removed, two complete lines added.
    EXPECT_EQ(chargeRows(), rowsBefore - 1 + 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE ZXKS = ?"), {QStringLiteral("需要删除的数据")}), 0);
    auto text = [](const QSqlRecord& r, const char* c) { return r.value(QString::fromLatin1(c)).toString(); };
    EXPECT_EQ(text(rows[0], "SFXM"), QStringLiteral("雾化吸入"));
    EXPECT_EQ(rows[0].value("SL").toDouble(), 3.0);
    EXPECT_EQ(rows[0].value("DJ").toDouble(), 12.5);
    EXPECT_EQ(rows[0].value("SUMJE").toDouble(), 37.5);
    EXPECT_EQ(text(rows[1], "SFXM"), QStringLiteral("针灸"));
    EXPECT_EQ(rows[1].value("SUMJE").toDouble(), 30.0);
    EXPECT_EQ(text(rows[1], "ZXKS"), QStringLiteral("治疗室"));

    const QDateTime created = readDateTime(rows[0].value("CreateDate"));
    // The few seconds allow for a slow run between the save and this check.
    EXPECT_LE(qAbs(created.secsTo(QDateTime::currentDateTime())), 5);
    const QString number = text(rows[0], "MZCFH");
    // Number and creation date must come from one reading of the clock. Two readings could fall on
    // either side of a second and no longer match.
    EXPECT_EQ(number, MakeTimeCode(created)); // taken with the save time
    // Rows of one save share number and creation date, and each carries a full copy of the
    // patient's data from the header.
    for (const QSqlRecord& r : rows) {
        EXPECT_EQ(text(r, "MZCFH"), number);
        EXPECT_EQ(readDateTime(r.value("CreateDate")), created);
        EXPECT_EQ(readStamp(r.value("GHYYDate")), QStringLiteral("1900-01-01 00:00:00"));
        EXPECT_EQ(text(r, "MZNAME"), QStringLiteral("张三"));
        EXPECT_EQ(text(r, "MZSEX"), QStringLiteral("男"));
        EXPECT_EQ(text(r, "MZAGEONE"), QStringLiteral("30"));
        // toString turns null into an empty string as well, so null has to be ruled out
        // separately.
        EXPECT_FALSE(r.value("MZAGETWO").isNull());
        EXPECT_EQ(text(r, "MZAGETWO"), QString());
        EXPECT_EQ(text(r, "MZWEIGHT"), QStringLiteral("62"));
        EXPECT_EQ(text(r, "MZADDRESS"), QStringLiteral("青石镇东街"));
        EXPECT_EQ(text(r, "MZTEL"), QStringLiteral("13800001111"));
        EXPECT_EQ(text(r, "MZDIAGNOSIS"), QStringLiteral("腰肌劳损"));
        EXPECT_EQ(text(r, "SFZH"), QStringLiteral("110101199001010011"));
        EXPECT_EQ(text(r, "JZKS"), QStringLiteral("内科"));
        EXPECT_EQ(text(r, "MainDoctor"), QStringLiteral("周明远"));
        // Nothing has happened yet after the save itself, so these dates hold the empty date, and
        // the operators below an empty string instead of null.
        for (const char* step : {"SFDate", "TFDate", "FYDate", "TYDate"})
            EXPECT_TRUE(isEmptyDate(r.value(QString::fromLatin1(step)))) << step;
        for (const char* op : {"FYOperator", "TYOperator", "TFOperator"}) {
            EXPECT_FALSE(r.value(QString::fromLatin1(op)).isNull()) << op;
            EXPECT_EQ(text(r, op), QString()) << op;
        }
    }

    // A second order for the same patient uses the visit number now in the header.
    TForm_JCZL again(ctx, header);
    addBySearch(again, QStringLiteral("心电图"));
    again.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(again.result(), QDialog::Accepted) << rec->last().toStdString();
    // Counter and registrations stand where the first save left them; only the visit's charge rows
    // grow, from two to three.
    EXPECT_EQ(counter(), counterBefore + 1);
    EXPECT_EQ(registrations(), registrationsBefore + 1);
    EXPECT_EQ(stored(visit).size(), 3);
    EXPECT_EQ(printed->entries.size(), 2); // the sheet after each save
}

// Two kinds of refusal: nothing to save, and a visit number that cannot be made. One window serves
// for all attempts, so it must stay usable after a failed save.
TEST_P(Examination, FailedSavesStoreNothing)
{
    MessageRecorder rec;
    const int counterBefore = counter();
    const int registrationsBefore = registrations();
    const int rowsBefore = chargeRows();
    // Compares with the counts taken at the start of the test. It cannot serve after the counter
    // row is deleted below, so the second part checks the tables one by one.
    auto nothingStored = [&](const char* when) {
        EXPECT_EQ(counter(), counterBefore) << when;
        EXPECT_EQ(registrations(), registrationsBefore) << when;
        EXPECT_EQ(chargeRows(), rowsBefore) << when;
    };

    TForm_JCZL w(ctx, header);
    // No lines at all, lines thrown away, and a blank line alone.
    w.action(QStringLiteral("保存"))->trigger();
    addBySearch(w, QStringLiteral("针灸"));
    w.action(QStringLiteral("取消"))->trigger();
    w.action(QStringLiteral("保存"))->trigger();
    addBySearch(w, QStringLiteral("针灸"));
    w.panel()->lineGrid()->setCurrentIndex(w.panel()->lineGrid()->model()->index(0, Col::Item));
    w.action(QStringLiteral("删除"))->trigger();
    // Deleting the only item leaves the blank line, a different state from the empty list after
    // "取消"; both must be refused.
    ASSERT_EQ(w.order().lines().lineCount(), 1);
    w.action(QStringLiteral("保存"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList(3, QStringLiteral("保 存 失 败！")));
    EXPECT_NE(w.result(), QDialog::Accepted);
    nothingStored("no lines");

    // The walk-in registration fails: its message, nothing stored, no number.
    rec->clear();
    // Without its counter row no visit number can be generated, so the save fails at registration,
    // before any line is stored.
    db().exec(QStringLiteral("DELETE FROM MZ_GHBH"));
    addBySearch(w, QStringLiteral("针灸"));
    w.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("就诊号生成失败！\n"))) << rec->last().toStdString();
    EXPECT_GT(rec->last().size(), QStringLiteral("就诊号生成失败！\n").size()); // with the error text
    // A number left in the header would make the next save treat the patient as registered and
    // skip the registration.
    EXPECT_TRUE(header.visitNumber.isEmpty());
    EXPECT_EQ(registrations(), registrationsBefore);
    EXPECT_EQ(chargeRows(), rowsBefore);
    EXPECT_NE(w.result(), QDialog::Accepted);
}

// The save is one unit: when a line fails midway, the lines already inserted and the removal of
// old marked rows are undone, and the window keeps its lines for another try.
TEST_P(Examination, LinesFailingToStoreLeaveNothingAndKeepTheirValues)
{
    MessageRecorder rec;
    header.visitNumber = QStringLiteral("7001"); // taken up by the patient picker
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM, ZXKS) VALUES ('1', '', '旧行', '需要删除的数据')"));
    const int rowsBefore = chargeRows();

    TForm_JCZL w(ctx, header);
    ItemLines& lines = w.order().lines();
    addBySearch(w, QStringLiteral("针灸"));
    addBySearch(w, QStringLiteral("推拿"));
    addBySearch(w, QStringLiteral("推拿"));
    // Quantity 0 makes this the line to be dropped, while its department gives it a value that a
    // failed save must not overwrite.
    ASSERT_TRUE(lines.setValue(0, "SL", 0));
    ASSERT_TRUE(lines.setValue(0, "ZXKS", QStringLiteral("治疗室")));
    // The second 推拿 line cannot be stored.
    db().exec(QStringLiteral("CREATE UNIQUE INDEX test_one_per_item ON MZ_MXZ (SFXM) WHERE MZID = '7001'"));

    // The index allows one row per item within visit 7001, so the first 推拿 line goes in and the
    // second fails, with work already done that has to be taken back.
    w.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain); // the database's own text
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(chargeRows(), rowsBefore); // not a line stored, the old marked row still there
    // The window's lines are as they were: the dropped line was not marked.
    EXPECT_EQ(lines.value(0, "ZXKS").toString(), QStringLiteral("治疗室"));

    // Corrected, the same lines save, the once incomplete line included.
    db().exec(QStringLiteral("DROP INDEX test_one_per_item"));
    ASSERT_TRUE(lines.setValue(0, "SL", 2));
    // The duplicate line is removed as well, leaving 针灸 and one 推拿 for the second save.
    w.panel()->lineGrid()->setCurrentIndex(w.panel()->lineGrid()->model()->index(2, Col::Item));
    w.action(QStringLiteral("删除"))->trigger();
    w.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();
    const QList<QSqlRecord> rows = stored(QStringLiteral("7001"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("ZXKS").toString(), QStringLiteral("治疗室"));
    // 30 x 2 = 60: the amount followed the quantity set after the failed save.
    EXPECT_EQ(rows[0].value("SUMJE").toDouble(), 60.0);
    EXPECT_EQ(chargeRows(), rowsBefore - 1 + 2);
}

// Saves an order and reads the text of the sheet made from it. The template is the test's own, so
// the expected texts do not depend on the layout delivered with the database.
TEST_P(Examination, SheetShowsTheClinicPatientAndItems)
{
    // Bracketed names are replaced by values, and the detail band repeats for each line. The
    // format in [SUMJE:0.00] makes 37.5 appear as 37.50.
    storeSheetTemplate(R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="检查治疗单">
  <page size="A5" orientation="landscape" margin="10"/>
  <band kind="page-header" height="22">
    <text x="0" y="0" w="190" h="9" size="14" align="center">[YYMC]</text>
    <text x="0" y="12" w="190" h="7">姓名:[XM] 就诊号:[MZID] 操作员:[CZY]</text>
  </band>
  <band kind="detail" height="7">
    <text x="0" y="0" w="90" h="7">[SFXM]</text>
    <text x="90" y="0" w="40" h="7" align="right">[SUMJE:0.00]</text>
  </band>
</report>
)");
    db().exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("青石镇和顺诊所")});
    header.visitNumber = QStringLiteral("7002");
    // Lines of another visit under the same number are not this sheet's.
    const QDateTime now = QDateTime::currentDateTime();
    // The order's number comes from the time of its save, which is not known yet. Rows for now and
    // the next five seconds are planted so that one of them shares it; the sheet must therefore
    // select by visit too.
    for (int s = 0; s < 6; ++s)
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM, DJ, SL, SUMJE) VALUES ('9999', ?, '别人的项目', 1, 1, 1)"),
                  {MakeTimeCode(now.addSecs(s))});
    MessageRecorder rec;
    TForm_JCZL w(ctx, header);
    addBySearch(w, QStringLiteral("雾化"));
    addBySearch(w, QStringLiteral("心电图"));
    addBySearch(w, QStringLiteral("免费咨询"));
    // 12.5 x 3 gives the 37.50 looked for on the sheet.
    ASSERT_TRUE(w.order().lines().setValue(0, "SL", 3));
    w.action(QStringLiteral("保存"))->trigger();
    ASSERT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();
    ASSERT_EQ(printed->entries.size(), 1) << rec->last().toStdString();
    EXPECT_FALSE(printed->entries[0].printed); // previewed

    const QString text = zorvel::test::renderedText(printed->entries[0].report, QStringLiteral("检查治疗单"));
    for (const char* expected : {"青石镇和顺诊所", "张三", "7002", "周明远", "雾化吸入", "37.50", "心电图", "25.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("免费咨询"))) << text.toStdString(); // dropped at save
    EXPECT_FALSE(text.contains(QStringLiteral("别人的项目"))) << text.toStdString();
}

// A sheet that cannot be made does not undo the save: the window closes as accepted and a single
// notice tells what went wrong.
TEST_P(Examination, SheetFailuresKeepTheLinesAndCloseTheWindow)
{
    // One failure: its label, whether the template is deleted, the item ordered and the lines of
    // the expected notice.
    struct Case {
        const char* what;
        bool removeTemplate;
        const char* item;
        QStringList message;
    };
    // The second case orders only an item priced 0. Such a save is accepted although it stores no
    // row, unlike one with a blank line alone, which is refused.
    const Case cases[] = {
        {"no template", true, "针灸", {"保存成功，报表文件下载失败!", "错误代码：Download:010"}},
        {"only dropped lines", false, "免费咨询", {"没有查询到需要打印的数据", "错误代码：0000"}},
    };
    for (const Case& c : cases) {
        if (c.removeTemplate)
            db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName = ?"), {QStringLiteral("检查治疗单")});
        else
            storeSheetTemplate(R"(<report version="1" name="检查治疗单"><band kind="detail" height="7">)"
                               R"(<text x="0" y="0" w="90" h="7">[SFXM]</text></band></report>)");
        MessageRecorder rec;
        // The recorder lives as long as the test, so sheets of an earlier pass must not count in
        // this one.
        printed->entries.clear();
        // Each pass works on a copy. Otherwise the visit number from the first save would remain
        // in the header and the second pass would no longer be a walk-in.
        PrescriptionHeader h = header;
        TForm_JCZL w(ctx, h);
        addBySearch(w, QString::fromUtf8(c.item));
        const int rowsBefore = chargeRows();
        w.action(QStringLiteral("保存"))->trigger();
        EXPECT_EQ(w.result(), QDialog::Accepted) << c.what;
        EXPECT_TRUE(printed->entries.isEmpty()) << c.what;
        ASSERT_EQ(rec->entries.size(), 1) << c.what;
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice) << c.what;
        // Split, trimmed and without empty lines, the notice is compared by its wording alone, not
        // by spacing or line breaks.
        QStringList shown = rec->last().split(QLatin1Char('\n'));
        for (QString& line : shown)
            line = line.trimmed();
        shown.removeAll(QString());
        EXPECT_EQ(shown, c.message) << c.what;
        // The 针灸 line is stored although its sheet fails; the free item leaves the count
        // unchanged.
        EXPECT_EQ(chargeRows(), rowsBefore + (c.removeTemplate ? 1 : 0)) << c.what;
    }
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters, here
// the back ends.
ZORVEL_BOTH_BACKENDS(Examination);

} // namespace
