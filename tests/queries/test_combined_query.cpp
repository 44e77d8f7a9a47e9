// The combined query on both back ends: "包含", "并且" binding tighter than
// "或者", the refund mode's rule kept around an "或者", values that try to
// change the statement, day and instant comparisons of date fields, the
// messages, sorting by a column title across pages, printing (the widest
// result whole on the page, as a PDF) and the window's keys.
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "queries/CombinedQuery.h"
#include "queries/PagedRows.h"
#include "queries/TForm_ZHCX.h"
#include "reports/ReportOutput.h"
#include "reports/ReportRenderer.h"
#include "reports/TextMetrics.h"
#include "reports/ReportTestSupport.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/GridFooter.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Stands in a date column for "has not happened". The fixtures below use it by default for the
// refund, dispensing, return and withdrawal dates, and the tests expect such rows to be left out
// of the modes that list refunded, dispensed, returned or withdrawn entries.
const QString kEmpty = QStringLiteral("1900-01-01 00:00:00");

// Gives each test a database of the back end under test, a logged-in context and a recorder for
// the messages shown. Some tests go through run(), which builds the query without a window, others
// drive TForm_ZHCX itself, and several do both.
class CombinedQuery : public DbTest {
protected:
    // The base class goes first because loggedIn() works on the database that db() returns. The
    // context must be ready before a test starts: run() takes its SQL dialect from it and the
    // windows are constructed with it.
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = loggedIn(db(), QStringLiteral("刘思琪"), QStringLiteral("收费室"));
    }

    // Adds one stock-in row in which just the drug name and the time vary. The other columns are
    // the same in each row, so a test that filters by name or date can tell its rows apart by YPMC
    // alone.
    void stockIn(const QString& drug, const QString& at = QStringLiteral("2024-03-01 08:00:00"))
    {
        db().exec(QStringLiteral("INSERT INTO MZ_YPRK (RKDH, YPMC, YPFL, RKSL, RKJE, RKOperator, RKDate) "
                                 "VALUES ('RK001', ?, '西药', 10, 25.5, '药库', ?)"),
                  {drug, at});
    }

    // Adds one stock row under the class 测试类, which lets a test separate its own rows from stock
    // already in the table. The name is bound rather than written into the text, so names with
    // quotes, backslashes or comment marks are stored as they are.
    void stock(const QString& drug)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_YF (DM, PYM, YPMC, YPFL, LSDJ, CFHSL) VALUES ('D', 'P', ?, '测试类', 1, 5)"),
                  {drug});
    }

    // Adds one registration. With the default for withdrawn it counts as still valid; a real time
    // there makes it a row that the mode MZ_GH_TH lists.
    void registration(const QString& visit, const QString& office, const QString& doctor, const QString& name,
                      const QString& withdrawn = kEmpty)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, GHKS, GHDoctor, JE, GHCreateDate, GHYYDate, THDate) "
                                 "VALUES (?, ?, ?, ?, 5, '2024-03-01 08:00:00', '2024-03-01 08:00:00', ?)"),
                  {visit, name, office, doctor, withdrawn});
    }

    // Adds one charge line, charged at 09:00 on 2024-03-01. The trailing dates set its state:
    // refunded, dispensed or returned, each left at the empty date unless given. Visit and
    // prescription numbers are the same in all lines, so tests tell them apart by name, item and
    // dates.
    void chargeLine(const QString& name, const QString& item, const QString& refunded = kEmpty,
                    const QString& dispensed = kEmpty, const QString& returned = kEmpty)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, SFXM, FYLX, SUMJE, CreateDate, SFDate, "
                                 "TFDate, FYDate, TYDate) VALUES ('1', '1', ?, ?, '中西药费', 3, '2024-03-01 08:00:00', "
                                 "'2024-03-01 09:00:00', ?, ?, ?)"),
                  {name, item, refunded, dispensed, returned});
    }

    // The values of one result column of a mode's query under the conditions.
    QStringList run(const QString& modeName, const QList<combined::Condition>& conditions, const QString& column,
                    const QString& caption = {})
    {
        // The caption matters where one mode name serves two queries: MZ_MXZ_FY lists dispensed
        // lines under a caption with 发药查询 and returned lines under one with 退药查询. Other callers
        // leave it empty.
        const auto m = combined::mode(modeName, caption);
        EXPECT_TRUE(m.has_value());
        // Turns the conditions into SQL text with its bound values. A non-empty refused names a
        // condition that cannot be used; it fails the test here, so a wrong condition does not
        // pass for an empty result.
        const combined::Where w = combined::where(ctx.dialect, *m, conditions);
        EXPECT_TRUE(w.refused.isEmpty()) << w.refused.toStdString();
        PagedRowsModel model;
        model.setQuery(&db(), m->table, m->key, m->columns, {w.sql, w.binds});
        model.run();
        // Reads the pages after the first. Without it the loop below would see no more than one
        // page, and a longer result would be compared in part.
        model.finish();
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.value(r, column).toString().trimmed();
        // The query is run without a sort column, so the order of rows is not part of what is
        // checked. Expected lists must therefore be in QString order, by code unit: 心电图 (U+5FC3)
        // comes before 阿莫西林 (U+963F).
        out.sort();
        return out;
    }

    // Builds a condition joined by 并且 unless told otherwise. The logic word joins a condition to
    // the one before it, so on the first of a list it has no effect.
    static combined::Condition cond(const QString& field, const QString& op, const QString& value,
                                    const QString& logic = QStringLiteral("并且"))
    {
        return {logic, field, op, value};
    }

    LoginContext ctx;
    // Collects messages over the whole test until clear() is called, so the counts checked later
    // include the earlier messages. Questions take their replies from answers, which must be set
    // before the step that asks.
    MessageRecorder rec;
};

// Walks through the window as a user would: look at its starting state, try it empty, add by
// Enter, query, add a second condition by the action and remove the first. Two of the four drugs
// contain 阿莫; 阿司匹林肠溶片 shares just its first character and must stay out.
TEST_P(CombinedQuery, ContainsThroughTheWindowWithEnterAsAdd)
{
    for (const char* drug : {"阿莫西林胶囊", "复方阿莫西林颗粒", "布洛芬缓释胶囊", "阿司匹林肠溶片"})
        stockIn(QString::fromUtf8(drug));
    TForm_ZHCX w(ctx, QStringLiteral("MZ_YPRK"), QStringLiteral("综合查询-药品入库"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("综合查询-药品入库"));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    QStringList fields;
    for (int i = 0; i < w.fieldBox()->count(); ++i)
        fields << w.fieldBox()->itemText(i);
    // The order counts as well as the names, since this is the list the user picks from. Further
    // down the boxes are set by these texts, so a renamed field breaks those steps too.
    EXPECT_EQ(fields, QStringList({"入库单号", "药品名称", "进货单位", "药品分类", "入库操作员", "入库日期", "批号", "有效期"}));
    EXPECT_EQ(w.operatorBox()->currentText(), QStringLiteral("="));
    EXPECT_EQ(w.logicBox()->currentText(), QStringLiteral("并且"));

    // An empty list, then an empty value: refused with their messages.
    EXPECT_FALSE(w.queryClicked());
    // A value of blanks alone counts as empty, so Enter must refuse it just as it would an
    // untouched box.
    type(w.valueBox(), QStringLiteral("   "));
    enter(w.valueBox());
    // Two messages in the order of the two attempts: querying with an empty list, then adding an
    // empty value.
    EXPECT_EQ(rec->texts(), QStringList({"请添加查询条件!", "请在值中输入内容后再按“添加”键!"}));
    EXPECT_EQ(w.conditionList()->count(), 0);

    w.fieldBox()->setCurrentText(QStringLiteral("药品名称"));
    w.operatorBox()->setCurrentText(QStringLiteral("包含"));
    w.valueBox()->clear();
    // The blanks around the value are typed on purpose. They are trimmed before the condition is
    // made, as the listed text '%阿莫%' shows; kept, they would become part of the search and match
    // none of the drugs.
    type(w.valueBox(), QStringLiteral(" 阿莫 "));
    enter(w.valueBox()); // Enter in 值 adds
    ASSERT_EQ(w.conditionList()->count(), 1);
    // The first condition is listed without a logic word, although the box stands at 并且, since
    // there is nothing before it to be joined to.
    EXPECT_EQ(w.conditionList()->item(0)->text(), QStringLiteral("药品名称 包含 '%阿莫%'"));
    EXPECT_EQ(w.conditionList()->currentRow(), 0);
    EXPECT_TRUE(w.valueBox()->text().isEmpty());

    ASSERT_TRUE(w.queryClicked());
    QTableView* grid = w.resultGrid();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    QStringList titles;
    // Column 0 is the row number 序号, so the data columns start at 1. The fixed positions checked
    // here and below catch a column inserted or moved in the mode's list.
    for (int c = 0; c < 6; ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"序号", "入库单号", "代码", "拼音码", "自定义码", "药品名称"}));
    EXPECT_EQ(grid->model()->columnCount(), 25);
    EXPECT_EQ(grid->model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("批号"));
    EXPECT_EQ(grid->model()->headerData(12, Qt::Horizontal).toString(), QStringLiteral("有效期"));
    EXPECT_EQ(grid->model()->headerData(24, Qt::Horizontal).toString(), QStringLiteral("入库时间"));
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("共 2 条记录"));
    // Still the two refusals from before: neither the successful add nor the successful query says
    // anything.
    EXPECT_EQ(rec->texts().size(), 2);

    // A second condition carries its logic word; removing the first drops it again.
    w.logicBox()->setCurrentText(QStringLiteral("或者"));
    w.fieldBox()->setCurrentText(QStringLiteral("药品名称"));
    w.operatorBox()->setCurrentText(QStringLiteral("="));
    type(w.valueBox(), QStringLiteral("布洛芬缓释胶囊"));
    // The action takes the same path as Enter in the value box. The new condition goes to the end
    // of the list, with its logic word in front.
    w.action(QStringLiteral("添加"))->trigger();
    EXPECT_EQ(w.conditionList()->item(1)->text(), QStringLiteral("或者 药品名称 = '布洛芬缓释胶囊'"));
    ASSERT_TRUE(w.queryClicked());
    // Two rows contain 阿莫 and one equals 布洛芬缓释胶囊, which makes three. The grid's model is asked
    // again without fetching the grid anew, as a later query fills the same grid.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Removal works on the current row, and adding may have moved it, so the first row is chosen
    // explicitly.
    w.conditionList()->setCurrentRow(0);
    w.action(QStringLiteral("删除"))->trigger();
    ASSERT_EQ(w.conditionList()->count(), 1);
    EXPECT_EQ(w.conditionList()->item(0)->text(), QStringLiteral("药品名称 = '布洛芬缓释胶囊'"));
    // The remaining condition becomes the current row, so a further 删除 would have something to act
    // on.
    EXPECT_EQ(w.conditionList()->currentRow(), 0);
}

// Esc leaves at once while nothing is assembled; with a condition listed, or
// a value typed, it asks first and "取消" keeps the window and its conditions.
TEST_P(CombinedQuery, EscAsksBeforeDroppingConditions)
{
    TForm_ZHCX w(ctx, QStringLiteral("MZ_YPRK"), QStringLiteral("综合查询-药品入库"));
    // Presses Esc in the value box and tells whether the window went away. It shows the window
    // first because an earlier call may have closed it, and sets the focus so that the key starts
    // where the user would be typing.
    auto esc = [&w] {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.valueBox()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.valueBox(), Qt::Key_Escape);
        return !w.isVisible();
    };
    EXPECT_TRUE(esc());
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();

    type(w.valueBox(), QStringLiteral("阿莫"));
    // The reply is queued before the key is pressed, because the question is asked while the key
    // is being handled. Here false stands for 取消 and true for going ahead.
    rec->answers = {false};
    EXPECT_FALSE(esc()) << "a typed value is asked about too";
    // Enter still adds the typed value, which shows that the cancelled Esc kept the text. The
    // condition uses the window's starting field and operator, since neither box was touched.
    enter(w.valueBox());
    ASSERT_EQ(w.conditionList()->count(), 1);
    rec->answers = {false};
    EXPECT_FALSE(esc());
    EXPECT_EQ(w.conditionList()->count(), 1);
    rec->answers = {true};
    EXPECT_TRUE(esc());
    // Three questions in all: for the typed value, for the listed condition when cancelled, and
    // for the same condition when confirmed. The first Esc, with nothing assembled, added none.
    EXPECT_EQ(rec->texts(), QStringList(3, TForm_ZHCX::dropConditionsQuestion()));
}

TEST_P(CombinedQuery, AndBindsTighterThanOr)
{
    // The letters after each row name the conditions it meets: a is the office 内科, b the doctor
    // 周明远, c the patient 张三. No row meets all three, so the ways of grouping them give different
    // results.
    registration(QStringLiteral("1"), QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("李四")); // a b
    registration(QStringLiteral("2"), QStringLiteral("内科"), QStringLiteral("王医生"), QStringLiteral("张三")); // a c
    registration(QStringLiteral("3"), QStringLiteral("外科"), QStringLiteral("周明远"), QStringLiteral("张三")); // b c
    registration(QStringLiteral("4"), QStringLiteral("内科"), QStringLiteral("王医生"), QStringLiteral("李四")); // a
    registration(QStringLiteral("5"), QStringLiteral("外科"), QStringLiteral("周明远"), QStringLiteral("李四")); // b
    const auto a = cond(QStringLiteral("挂号科室"), QStringLiteral("="), QStringLiteral("内科"));
    const auto b = cond(QStringLiteral("挂号医生"), QStringLiteral("="), QStringLiteral("周明远"));
    const auto c = cond(QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("张三"), QStringLiteral("或者"));
    const QString visit = QStringLiteral("MZID");
    // (a and b) or c, not a and (b or c) (which would leave out 3)
    EXPECT_EQ(run(QStringLiteral("MZ_GH"), {a, b, c}, visit), QStringList({"1", "2", "3"}));
    // two conditions joined by 或者: either
    auto b2 = b;
    // With both orders of the logic words covered, the grouping is fixed: rows 1 and 2 meet a and
    // another condition, 4 meets a alone, and 3 and 5 come in through b.
    b2.logic = QStringLiteral("或者");
    EXPECT_EQ(run(QStringLiteral("MZ_GH"), {a, b2}, visit), QStringList({"1", "2", "3", "4", "5"}));
    // Here c comes first and still carries 或者, which must be ignored. The result is c and a: rows
    // 2 and 3 are 张三, and of these just row 2 is in 内科. Were the word obeyed, rows 1 and 4 would
    // appear as well.
    EXPECT_EQ(run(QStringLiteral("MZ_GH"), {c, a}, visit), QStringList({"2"}));
    // letter case is ignored on both back ends
    db().exec(QStringLiteral("UPDATE MZ_GH SET MZTEL = 'Tel-ABC' WHERE MZID = '5'"));
    EXPECT_EQ(run(QStringLiteral("MZ_GH"), {cond(QStringLiteral("联系电话"), QStringLiteral("="), QStringLiteral("tel-abc"))}, visit),
              QStringList({"5"}));
    // The value straddles the hyphen of Tel-ABC, so it matches in the middle of the text and only
    // when the capital A is folded.
    EXPECT_EQ(run(QStringLiteral("MZ_GH"), {cond(QStringLiteral("联系电话"), QStringLiteral("包含"), QStringLiteral("l-a"))}, visit),
              QStringList({"5"}));
}

// Each step mode adds a rule of its own, such as "has been refunded", to the user's conditions.
// The rows come in pairs, one that meets the rule and one that does not, so a rule lost on one
// side of an 或者 shows up as an extra row.
TEST_P(CombinedQuery, StepModesKeepTheirRuleAroundAnOr)
{
    chargeLine(QStringLiteral("张三"), QStringLiteral("阿莫西林"), QStringLiteral("2024-03-02 10:00:00"));
    chargeLine(QStringLiteral("张三"), QStringLiteral("布洛芬"));
    chargeLine(QStringLiteral("李四"), QStringLiteral("心电图"));
    chargeLine(QStringLiteral("李四"), QStringLiteral("心电图"), QStringLiteral("2024-03-02 11:00:00"));
    chargeLine(QStringLiteral("王五"), QStringLiteral("止咳糖浆"), kEmpty, QStringLiteral("2024-03-01 10:00:00"));
    chargeLine(QStringLiteral("赵六"), QStringLiteral("止咳糖浆"), kEmpty, kEmpty, QStringLiteral("2024-03-03 10:00:00"));
    const auto zhang = cond(QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("张三"));
    const auto ecg = cond(QStringLiteral("收费项目"), QStringLiteral("="), QStringLiteral("心电图"), QStringLiteral("或者"));
    const QString item = QStringLiteral("SFXM");
    // 张三 has two lines, 阿莫西林 refunded and 布洛芬 not, so the refund mode finds the first alone.
    EXPECT_EQ(run(QStringLiteral("MZ_MXZ_TF"), {zhang}, item), QStringList({"阿莫西林"}));
    // The rule must hold for both sides of the 或者. Were it joined to the first condition only, as
    // (refunded and 张三) or 心电图, the 心电图 line that was not refunded would come too and the item
    // would be listed twice.
    EXPECT_EQ(run(QStringLiteral("MZ_MXZ_TF"), {zhang, ecg}, item), QStringList({"心电图", "阿莫西林"}));
    // The plain charge mode has no refund rule, so the same conditions find both lines of 张三 and
    // both 心电图 lines. Duplicates are kept in the list to count them.
    EXPECT_EQ(run(QStringLiteral("MZ_MXZ"), {zhang, ecg}, item), QStringList({"布洛芬", "心电图", "心电图", "阿莫西林"}));

    const auto syrup = cond(QStringLiteral("收费项目"), QStringLiteral("包含"), QStringLiteral("糖浆"));
    // Same mode name and same condition, told apart by the caption alone. 王五 has a dispensing date
    // and 赵六 just a return date, so each caption must find exactly one of the two syrup lines.
    EXPECT_EQ(run(QStringLiteral("MZ_MXZ_FY"), {syrup}, QStringLiteral("MZNAME"), QStringLiteral("综合查询 - 发药查询")),
              QStringList{QStringLiteral("王五")});
    EXPECT_EQ(run(QStringLiteral("MZ_MXZ_FY"), {syrup}, QStringLiteral("MZNAME"), QStringLiteral("综合查询 - 退药查询")),
              QStringList{QStringLiteral("赵六")});

    registration(QStringLiteral("1"), QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("张三"),
                 QStringLiteral("2024-03-01 09:00:00"));
    registration(QStringLiteral("2"), QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("张三"));
    // Both registrations meet both conditions, so the conditions cannot tell them apart. Visit 1
    // is the one withdrawn, and it alone may be listed.
    EXPECT_EQ(run(QStringLiteral("MZ_GH_TH"), {zhang, cond(QStringLiteral("挂号科室"), QStringLiteral("="),
                                                           QStringLiteral("内科"), QStringLiteral("或者"))},
                  QStringLiteral("MZID")),
              QStringList{QStringLiteral("1")});
}

TEST_P(CombinedQuery, ValuesNeverChangeTheStatement)
{
    // The demo clinic's stock is there too: every case also asks for the test class.
    const QStringList drugs = {"100%纯", "a_b", "axb", "x' OR '1'='1", "C:\\药", "普通", "/* 注释 */"};
    // Put first and joined by 并且 to the case's own condition, so that rows of other classes cannot
    // enter the results, whatever the name condition matches.
    const auto ours = cond(QStringLiteral("药品分类"), QStringLiteral("="), QStringLiteral("测试类"));
    for (const QString& d : drugs)
        stock(d);
    // One case is an operator, the typed value and the names it must find. The values are
    // wildcards, the escape character, quotes, comment marks and whole statements. The name axb is
    // there to catch an unescaped underscore: as a wildcard, _ would match it and the other names
    // too.
    struct Case {
        const char* op;
        QString value;
        QStringList found;
    } const cases[] = {
        {"包含", QStringLiteral("%"), {"100%纯"}},
        {"包含", QStringLiteral("_"), {"a_b"}},
        {"包含", QStringLiteral("\\"), {"C:\\药"}},
        {"=", QStringLiteral("x' OR '1'='1"), {"x' OR '1'='1"}},
        {"包含", QStringLiteral("' OR 1=1 --"), {}},
        {"=", QStringLiteral("普通'; DROP TABLE MZ_YF; --"), {}},
        {"包含", QStringLiteral("普通; DELETE FROM MZ_YF"), {}},
        {"包含", QStringLiteral("/*"), {"/* 注释 */"}},
        {"=", QStringLiteral("*/ OR 1=1 /*"), {}},
        {"<>", QStringLiteral("普通"), {}}, // every other row, checked below
    };
    const auto m = combined::mode(QStringLiteral("MZ_YF"));
    ASSERT_TRUE(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const auto condition = cond(QStringLiteral("药品名称"), QString::fromUtf8(c.op), c.value);
        // The statement is the one a harmless value gives; the value is bound.
        const combined::Where w = combined::where(ctx.dialect, *m, {condition});
        // The same condition with an ordinary value. Equal SQL text for both proves that the value
        // has no influence on the statement.
        auto plain = condition;
        plain.value = QStringLiteral("x");
        EXPECT_EQ(w.sql, combined::where(ctx.dialect, *m, {plain}).sql);
        ASSERT_EQ(w.binds.size(), 1);
        // For 包含 the bound value is the search pattern built from the text, with the wildcards
        // typed by the user taken literally. For the other operators it is the typed text itself.
        EXPECT_EQ(w.binds[0].toString(), QString::fromUtf8(c.op) == QStringLiteral("包含") ? combined::containsPattern(c.value)
                                                                                         : c.value);
        QStringList found = run(QStringLiteral("MZ_YF"), {ours, condition}, QStringLiteral("YPMC"));
        QStringList expected = c.found;
        // For <> the expected list is worked out from the stocked names: the seven without 普通
        // leave six. It is also the one case in which a value must let most rows through.
        if (QString::fromUtf8(c.op) == QLatin1String("<>")) {
            expected = drugs;
            expected.removeAll(QStringLiteral("普通"));
        }
        expected.sort();
        EXPECT_EQ(found, expected);
    }
    // Counted after all cases have run: the values holding DROP TABLE and DELETE must have left
    // the table and its seven test rows in place.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE YPFL = '测试类'")).toInt(), drugs.size());
}

TEST_P(CombinedQuery, DateFieldsCompareDaysAndInstants)
{
    // The times sit on the edges of 2024-03-01: its first second, its middle, its last second, the
    // first second of the next day and the last second of the day before. A comparison that is off
    // by one second moves at least one of them.
    stockIn(QStringLiteral("早"), QStringLiteral("2024-03-01 00:00:00"));
    stockIn(QStringLiteral("中"), QStringLiteral("2024-03-01 12:30:00"));
    stockIn(QStringLiteral("晚"), QStringLiteral("2024-03-01 23:59:59"));
    stockIn(QStringLiteral("次日"), QStringLiteral("2024-03-02 00:00:00"));
    stockIn(QStringLiteral("前日"), QStringLiteral("2024-02-29 23:59:59"));
    const QString date = QStringLiteral("入库日期");
    const QString drug = QStringLiteral("YPMC");
    // A value without a time means the whole day. So > 2024-03-01 leaves out 晚 at 23:59:59 and
    // starts with 次日, while <= takes 晚 in. With a time the value is a single instant, and >
    // 12:30:00 does find 晚. The text 03-01 1 matches 12:30 but neither 00:00 nor 23:59.
    struct Case {
        const char* op;
        const char* value;
        QStringList found;
    } const cases[] = {
        {"=", "2024-03-01", {"中", "早", "晚"}}, // the whole day on both back ends
        {"<>", "2024-03-01", {"前日", "次日"}},
        {">", "2024-03-01", {"次日"}},
        {">=", "2024-03-01", {"中", "早", "晚", "次日"}},
        {"<", "2024-03-01", {"前日"}},
        {"<=", "2024-03-01", {"中", "前日", "早", "晚"}},
        {"=", "2024-03-01 12:30:00", {"中"}}, // an instant
        {">", "2024-03-01 12:30:00", {"晚", "次日"}},
        {"包含", "03-01 1", {"中"}},          // the stored text form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.value);
        // run() returns its values sorted, so the expected names are sorted the same way instead
        // of being kept in order by hand.
        QStringList expected = c.found;
        expected.sort();
        EXPECT_EQ(run(QStringLiteral("MZ_YPRK"), {cond(date, QString::fromUtf8(c.op), QString::fromUtf8(c.value))}, drug),
                  expected);
    }

    // Values a date cannot be compared with are named, and nothing runs.
    TForm_ZHCX w(ctx, QStringLiteral("MZ_YPRK"), QStringLiteral("综合查询-药品入库"));
    // Three ways to be no date: a day that February does not have, a word, and a day with the
    // impossible hour 25.
    for (const char* bad : {"2024-02-30", "昨天", "2024-03-01 25:00:00"}) {
        // The window and the recorder serve all three rounds. Clearing here makes the count of one
        // message below refer to this round alone.
        rec->clear();
        w.fieldBox()->setCurrentText(QStringLiteral("药品名称"));
        w.operatorBox()->setCurrentText(QStringLiteral("="));
        w.valueBox()->setText(QStringLiteral("早"));
        // A usable condition comes first on purpose. The message must then name the second one,
        // counting from 1, and the first must not be run on its own.
        w.addClicked();
        w.logicBox()->setCurrentText(QStringLiteral("或者"));
        w.fieldBox()->setCurrentText(date);
        w.operatorBox()->setCurrentText(QStringLiteral(">="));
        w.valueBox()->setText(QString::fromUtf8(bad));
        // The bad value is accepted into the list; it is the query that checks it against the
        // field's type and refuses.
        w.addClicked();
        EXPECT_FALSE(w.queryClicked());
        ASSERT_EQ(rec->texts().size(), 1);
        EXPECT_TRUE(rec->last().startsWith(QStringLiteral("第2个条件“入库日期 >= '%1'”的值不是日期").arg(QString::fromUtf8(bad))))
            << rec->last().toStdString();
        // The name condition alone would have found the row 早, so an empty grid shows that nothing
        // was run.
        EXPECT_EQ(w.resultGrid()->model()->rowCount(), 0);
        // Empties the list for the next round, since conditions stay in the window after a refused
        // query. The current row is set before each removal because removing acts on it.
        while (!w.conditions().isEmpty()) {
            w.conditionList()->setCurrentRow(0);
            w.removeClicked();
        }
    }
}

// The stock mode lists each batch's lot and expiry and finds batches by
// them: a lot number, the lots expired before a day, those not registered
// left out of a date's comparison. Stock-in rows are found by lot alike.
TEST_P(CombinedQuery, TheStockModesShowAndFindLots)
{
    // A null lot or expiry stands for a batch whose details were never registered; the insert
    // below turns it into a null QVariant and so into an SQL NULL.
    const struct {
        const char* name;
        const char* lot;
        const char* expiry;
    } batches[] = {{"批号甲", "A-1", "2024-03-01 00:00:00"}, {"批号乙", "B-2", "2026-09-30 00:00:00"}, {"批号丙", nullptr, nullptr}};
    for (const auto& b : batches)
        db().exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, YPFL, LSDJ, CFHSL, PH, YXQ) VALUES ('L', ?, '西药', 1, 5, ?, ?)"),
                  {QString::fromUtf8(b.name), b.lot ? QVariant(QString::fromLatin1(b.lot)) : QVariant(),
                   b.expiry ? QVariant(QString::fromLatin1(b.expiry)) : QVariant()});
    const QString drug = QStringLiteral("YPMC");
    // The lot is typed in lower case and stored as B-2, so the match must ignore letter case here
    // as well.
    EXPECT_EQ(run(QStringLiteral("MZ_YF"), {cond(QStringLiteral("批号"), QStringLiteral("="), QStringLiteral("b-2"))}, drug),
              QStringList{QStringLiteral("批号乙")});
    // 批号甲 expired in March 2024 and 批号乙 runs to 2026. 批号丙 has no expiry and must not be taken for
    // one that expired long ago.
    EXPECT_EQ(run(QStringLiteral("MZ_YF"), {cond(QStringLiteral("有效期"), QStringLiteral("<"), QStringLiteral("2025-01-01"))},
                  drug),
              QStringList{QStringLiteral("批号甲")});
    db().exec(QStringLiteral("INSERT INTO MZ_YPRK (RKDH, YPMC, RKDate, PH, YXQ) VALUES ('9', '入库批号', "
                             "'2024-03-01 08:00:00', 'R-9', '2027-01-31 00:00:00')"));
    EXPECT_EQ(run(QStringLiteral("MZ_YPRK"), {cond(QStringLiteral("批号"), QStringLiteral("包含"), QStringLiteral("r-"))}, drug),
              QStringList{QStringLiteral("入库批号")});

    TForm_ZHCX w(ctx, QStringLiteral("MZ_YF"), QStringLiteral("综合查询-药房库存查询"));
    // All three batch names contain 批号, so this one condition brings them into the grid together,
    // the unregistered one included.
    w.fieldBox()->setCurrentText(QStringLiteral("药品名称"));
    w.operatorBox()->setCurrentText(QStringLiteral("包含"));
    w.valueBox()->setText(QStringLiteral("批号"));
    w.addClicked();
    ASSERT_TRUE(w.queryClicked());
    const QAbstractItemModel* m = w.resultGrid()->model();
    EXPECT_EQ(m->headerData(9, Qt::Horizontal).toString(), QStringLiteral("批号"));
    EXPECT_EQ(m->headerData(10, Qt::Horizontal).toString(), QStringLiteral("有效期"));
    QStringList lots;
    // Joins name, lot and expiry of a row into one text, so that a value shown beside the wrong
    // batch is noticed. For 批号丙 both are blank, which leaves the two separating blanks at the end.
    // The expiry appears as a day without its time.
    for (int r = 0; r < m->rowCount(); ++r)
        lots << m->index(r, 3).data().toString() + QLatin1Char(' ') + m->index(r, 9).data().toString() + QLatin1Char(' ')
                    + m->index(r, 10).data().toString();
    lots.sort();
    EXPECT_EQ(lots, QStringList({"批号丙  ", "批号乙 B-2 2026-09-30", "批号甲 A-1 2024-03-01"}));
}

// The footer totals the amount column over every listed row, each amount
// to the cent as the list shows it: within the first page, and over rows
// that arrive with the count of the rest.
TEST_P(CombinedQuery, FooterTotalsEveryListedRowToTheCent)
{
    // All but the 7 have digits below the cent. Adding the raw amounts and rounding once can
    // therefore give another total than adding the cents of each row, and the difference grows
    // with the number of rows.
    const double amounts[] = {0.125, 2.675, 12.3408, 0.005, 50.519, 1.005, 7};
    // With pages of 256 rows, 40 rows fit in the first page and 515 reach into a third. The second
    // case fails if the footer totals just the rows that were read at once.
    for (const int n : {40, PagedRowsModel::kPageRows * 2 + 3}) {
        SCOPED_TRACE(n);
        // The name carries the row count because the rows of the first round are still in the
        // table during the second and must not enter its total.
        const QString name = QStringLiteral("合计%1").arg(n);
        std::vector<QVariantList> rows;
        qint64 cents = 0;
        for (int i = 0; i < n; ++i) {
            const double a = amounts[i % std::size(amounts)];
            rows.push_back({name, a, kEmpty});
            // The expected total is kept in whole cents, one row at a time, and turned into text
            // only at the end, so no floating-point error builds up over the rows.
            cents += money::cents(a);
        }
        db().insertRows(QStringLiteral("MZ_MXZ"), {QStringLiteral("MZNAME"), QStringLiteral("SUMJE"), QStringLiteral("TFDate")},
                        rows);
        TForm_ZHCX w(ctx, QStringLiteral("MZ_MXZ"), QStringLiteral("综合查询 - 收费查询"));
        w.fieldBox()->setCurrentText(QStringLiteral("姓名"));
        // The operator box is left at its starting value =, which is what keeps this to the exact
        // name of the round.
        w.valueBox()->setText(name);
        w.action(QStringLiteral("添加"))->trigger();
        ASSERT_TRUE(w.queryClicked());
        // Waits for the remaining pages. The row count and the footer describe the full result
        // only after this.
        w.result().finish();
        ASSERT_EQ(w.result().rowCount(), n);
        const int amount = w.mode().columnIndex(QStringLiteral("SUMJE"));
        EXPECT_EQ(w.footer()->text(0), QStringLiteral("合计："));
        EXPECT_EQ(w.footer()->text(amount).toStdString(), money::centsText(cents).toStdString());
    }
}

// Sorted by a name, page by page, the list equals a whole read sorted by the
// name's lower-case text byte by byte (letter case ignored alike on both back
// ends), the row key breaking ties in the same direction; its first page is
// read along an index of the name, not sorted from every matching row.
TEST_P(CombinedQuery, SortingByANameMatchesAWholeReadAlongTheNamesIndex)
{
    // Chosen to tell sort rules apart. Letter case must not matter for abc, Abc and ABD; the
    // trailing blank puts "abc " after abc; and _ lies between the capital and small letters in
    // ASCII, so a_b comes before abc when letters are folded to lower case but would come after it
    // if folded to upper case.
    const QStringList names = {"abc", "ABD", "Abc", "张三", "zz", "ZZ", "李四", "abc ", "a_b", "Zy", "张", "B"};
    QString values;
    QVariantList binds;
    const int n = PagedRowsModel::kPageRows * 2;
    // Stepping by 7 through twelve names visits all of them, as 7 and 12 share no factor, and
    // spreads equal names over distant row keys. Each fifth row has no charge date, so the date
    // condition leaves out 103 of the 512 new rows and 409 remain, more than one page.
    for (int i = 0; i < n; ++i) {
        values += QStringLiteral("%1('1', '1', ?, '药', '中西药费', 3, '2024-03-01 08:00:00', ?, ?, ?, ?)")
                      .arg(i ? QStringLiteral(",") : QString());
        binds << names[(i * 7) % names.size()] << (i % 5 ? QStringLiteral("2024-03-01 09:00:00") : kEmpty) << kEmpty
              << kEmpty << kEmpty;
    }
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, SFXM, FYLX, SUMJE, CreateDate, SFDate, "
                             "TFDate, FYDate, TYDate) VALUES ")
                  + values,
              binds);
    const auto m = combined::mode(QStringLiteral("MZ_MXZ"));
    // The first condition has an empty logic word, since nothing precedes it. The SQL and binds
    // made here serve both the whole read and the paged one, so the two can differ only in how
    // they sort and page.
    const combined::Where w = combined::where(
        ctx.dialect, *m, {{{}, QStringLiteral("收费日期"), QStringLiteral(">="), QStringLiteral("2015-01-01")}});
    ASSERT_TRUE(w.refused.isEmpty());

    // The whole read, sorted here: ASCII letters folded, then bytes.
    struct Row {
        // The folded bytes decide the order and the row key breaks ties. The name is kept in its
        // original form because that is what the paged list must show.
        QByteArray sortKey;
        qint64 key;
        QString name;
    };
    QList<Row> whole;
    QSqlQuery q = db().exec(QStringLiteral("SELECT XH, MZNAME FROM MZ_MXZ WHERE ") + w.sql, w.binds);
    while (q.next()) {
        QByteArray folded = q.value(1).toString().toUtf8();
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        whole.append({folded, q.value(0).toLongLong(), q.value(1).toString()});
    }
    // With a page or less the comparison below would hold without a second page being read, and
    // the step from one page to the next would go untested.
    ASSERT_GT(whole.size(), PagedRowsModel::kPageRows);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        // The key follows the direction of the name, so the descending list is the exact reverse
        // of the ascending one. Equal names are common here, and with ties in another order rows
        // could be repeated or skipped where a page ends inside a run of the same name.
        std::sort(whole.begin(), whole.end(), [&](const Row& a, const Row& b) {
            const int byName = a.sortKey.compare(b.sortKey);
            const bool before = byName != 0 ? byName < 0 : a.key < b.key;
            const bool after = byName != 0 ? byName > 0 : a.key > b.key;
            return order == Qt::AscendingOrder ? before : after;
        });
        // Key and name go into one text per row, so that two rows with the same name in the wrong
        // order make the lists differ.
        QStringList expected;
        for (const Row& r : whole)
            expected << QString::number(r.key) + QLatin1Char('|') + r.name;
        PagedRowsModel model;
        model.setQuery(&db(), m->table, m->key, m->columns, {w.sql, w.binds}, m->amount);
        model.run(QStringLiteral("MZNAME"), order);
        model.finish();
        QStringList paged;
        for (int r = 0; r < model.rowCount(); ++r)
            paged << model.value(r, QStringLiteral("XH")).toString() + QLatin1Char('|')
                    + model.value(r, QStringLiteral("MZNAME")).toString();
        EXPECT_EQ(paged.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
        EXPECT_GT(model.pagesRead(), 0); // read on past the first page
        // A condition matching fewer rows than a page: the same rows in the same order.
        const combined::Where few = combined::where(
            ctx.dialect, *m,
            {{{}, QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("ABC")},
             {combined::andWord(), QStringLiteral("收费日期"), QStringLiteral(">="), QStringLiteral("2015-01-01")}});
        // finish() is not called here: fewer matches than a page must be complete after run()
        // alone. This also covers a sorted read that cannot fill its page.
        PagedRowsModel narrow;
        narrow.setQuery(&db(), m->table, m->key, m->columns, {few.sql, few.binds}, m->amount);
        narrow.run(QStringLiteral("MZNAME"), order);
        QStringList narrowed;
        for (int r = 0; r < narrow.rowCount(); ++r)
            narrowed << narrow.value(r, QStringLiteral("XH")).toString() + QLatin1Char('|')
                    + narrow.value(r, QStringLiteral("MZNAME")).toString();
        // Takes the expected rows out of the sorted whole read, so their order is already right.
        // The name "abc " with its blank is not equal to abc and stays out.
        QStringList abc;
        for (const QString& line : expected)
            if (line.section(QLatin1Char('|'), 1).compare(QStringLiteral("abc"), Qt::CaseInsensitive) == 0)
                abc << line;
        EXPECT_EQ(narrowed.join(QLatin1Char(' ')), abc.join(QLatin1Char(' ')));
        // With a single match any order would pass.
        EXPECT_GT(abc.size(), 1);

        // The first page's plan: an index of the name gives the order (the
        // registrations' names too), though an index of the condition's
        // date could serve the condition. On the embedded file, whose
        // planner takes the date's index, the page is looked for along the
        // name's index first.
        for (const QString& table : {QStringLiteral("MZ_MXZ"), QStringLiteral("MZ_GH")}) {
            // Both tables are checked because they have indexes of their own on the name; the date
            // field carries a different title in each mode.
            SCOPED_TRACE(table.toStdString());
            const auto mode = combined::mode(table);
            const QString field = table == QLatin1String("MZ_MXZ") ? QStringLiteral("收费日期") : QStringLiteral("创建日期");
            const combined::Where c = combined::where(ctx.dialect, *mode, {{{}, field, QStringLiteral(">="), QStringLiteral("2015-01-01")}});
            PagedRowsModel sorted;
            sorted.setQuery(&db(), mode->table, mode->key, mode->columns, {c.sql, c.binds});
            // The two back ends are asked for different statements: the server for its ordinary
            // first page, the embedded one for the read that is tied to the name's index.
            const QString sql = server() ? sorted.firstPageSql(QStringLiteral("MZNAME"), order)
                                         : sorted.alongIndexSql(QStringLiteral("MZNAME"), order);
            // An empty text would mean that there is no such statement for this column, and there
            // would be no plan to look at.
            ASSERT_FALSE(sql.isEmpty());
            const QString plan = queryPlan(db(), sql, c.binds);
            // The server's plan must use an index scan, with no sort step and no read of the whole
            // table, since either would touch all matching rows to show one page. The embedded
            // back end words its plans differently and is checked for an index and for no full
            // temporary sort.
            if (server())
                EXPECT_TRUE(plan.contains(QStringLiteral("Index Scan")) && !plan.contains(QStringLiteral("Sort"))
                            && !readsWholeTable(plan))
                    << plan.toStdString();
            else // ties of a name (MZ_GH's index holds the telephone next) may be sorted name by name
                EXPECT_TRUE(plan.contains(QStringLiteral("INDEX"))
                            && !plan.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")))
                    << plan.toStdString();
        }
    }
}

// Follows one long result through the window: the first page, the rest arriving, sorts by mouse,
// menu and call, and finally the printout, which must follow the last sort.
TEST_P(CombinedQuery, SortingAcrossPagesAndPrinting)
{
    reports::ReportRecorder out;
    // 512 rows and 40 more, 552 in all: two full pages and a part of a third.
    const int n = PagedRowsModel::kPageRows * 2 + 40;
    QVariantList names;
    QString values;
    for (int i = 0; i < n; ++i) {
        if (!values.isEmpty())
            values += QLatin1Char(',');
        // Quantities run from 0 to 6 and repeat, so sorting by them gives long runs of equal
        // values that cross page borders.
        values += QStringLiteral("('D', 'P', ?, '西药', 1, %1)").arg(i % 7);
        // The number is padded to four digits, so that the order of the names as text is also the
        // order in which the rows were made.
        names << QStringLiteral("ZQ药%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    db().exec(QStringLiteral("INSERT INTO MZ_YF (DM, PYM, YPMC, YPFL, LSDJ, CFHSL) VALUES ") + values, names);
    // A row the condition must not find; it would show as one row too many in the counts below.
    stock(QStringLiteral("别的"));

    TForm_ZHCX w(ctx, QStringLiteral("MZ_YF"), QStringLiteral("综合查询-药房库存查询"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fieldBox()->setCurrentText(QStringLiteral("药品名称"));
    w.operatorBox()->setCurrentText(QStringLiteral("包含"));
    type(w.valueBox(), QStringLiteral("zq药")); // letter case ignored
    enter(w.valueBox());
    ASSERT_TRUE(w.queryClicked());
    EXPECT_EQ(w.focusWidget(), w.resultGrid()); // the keys go on in the result
    QAbstractItemModel* m = w.resultGrid()->model();
    // The first page at once, the rest when counted.
    EXPECT_EQ(m->rowCount(), PagedRowsModel::kPageRows);
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("ZQ药0000"));
    EXPECT_TRUE(w.countLabel()->text().startsWith(QStringLiteral("已显示前 256 条记录"))) << w.countLabel()->text().toStdString();
    // The remaining rows come in while the event loop runs, which qWaitFor keeps going for up to
    // ten seconds. Calling finish() here would hide a window that never completes by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.result().complete(); }, 10000));
    ASSERT_EQ(m->rowCount(), n);
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("共 %1 条记录").arg(n));
    EXPECT_EQ(m->index(n - 1, 3).data().toString(), QStringLiteral("ZQ药%1").arg(n - 1, 4, 10, QLatin1Char('0')));

    // Clicks on a title, as the mouse gives them (the header flips its own
    // marker first): ascending, descending, ascending again, over every
    // page. 药品名称 is column 3, 拆分后数量 (numbers, ties in row order) 12.
    QHeaderView* header = w.resultGrid()->horizontalHeader();
    // Scrolls the column into view first, because a click at a position outside the visible header
    // would miss it. The click lands in the middle of the title, away from the edges where
    // dragging resizes a column. finish() then loads all pages, so the checks see the whole sorted
    // list.
    auto clickTitle = [&](int column) {
        w.resultGrid()->scrollTo(m->index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        w.result().finish();
    };
    // Reads a column as numbers, so that the order is judged by value and not by text.
    auto shown = [&](int column) {
        QList<double> numbers;
        for (int r = 0; r < m->rowCount(); ++r)
            numbers << m->index(r, column).data().toString().toDouble();
        return numbers;
    };
    auto texts = [&](int column) {
        QStringList shownTexts;
        for (int r = 0; r < m->rowCount(); ++r)
            shownTexts << m->index(r, column).data().toString();
        return shownTexts;
    };
    QStringList byName;
    for (int i = 0; i < n; ++i)
        byName << QStringLiteral("ZQ药%1").arg(i, 4, 10, QLatin1Char('0'));
    QStringList byNameDown = byName;
    std::reverse(byNameDown.begin(), byNameDown.end());
    clickTitle(14);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QList<double> amounts = shown(14);
    EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end()));
    EXPECT_EQ(amounts.first(), 0);
    EXPECT_EQ(amounts.last(), 6);
    // The list is sorted by column 14 at this point, so the first click on the name starts a new
    // sort, ascending; the next two turn it over and back.
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        clickTitle(3);
        EXPECT_EQ(header->sortIndicatorSection(), 3);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
        ASSERT_EQ(m->rowCount(), n);
        // Compares all 552 names, which finds rows lost, repeated or misplaced at a page border as
        // well as a wrong direction.
        EXPECT_EQ(texts(3), order == Qt::AscendingOrder ? byName : byNameDown);
    }
    clickTitle(14); // another column starts ascending again
    clickTitle(14);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    amounts = shown(14);
    // Read from the back, a descending list is ascending. Equal values are allowed, which the many
    // ties need.
    EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
    EXPECT_EQ(amounts.first(), 6);
    EXPECT_EQ(amounts.last(), 0);
    // Puts a ceiling on the pages read. The full list takes three, so the sorts above must not
    // lead to ever more reading.
    EXPECT_LE(w.result().pagesRead(), 12);
    // By keys: the list's menu key offers the sort by the current column.
    w.resultGrid()->setCurrentIndex(m->index(0, 3));
    // Set up before the event is sent: if the menu runs its own event loop, sendEvent() returns
    // only once the menu has closed, so the choice has to be made from inside that loop. If no
    // menu opens, nothing is chosen, the list stays sorted by column 14 and the checks below fail.
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu->setActiveAction(menu->actions().value(0));
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    // A context menu asked for by key has no meaningful mouse position, so the column to sort must
    // come from the current cell set above and not from this point.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4));
    QApplication::sendEvent(w.resultGrid()->viewport(), &menuKey);
    w.result().finish();
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(texts(3), byName);
    // Leaves the list in descending order, which the printout checked below relies on.
    w.sortBy(3); // the same key again reverses
    w.result().finish();
    EXPECT_EQ(texts(3), byNameDown);

    ASSERT_TRUE(w.printClicked()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(out->entries.size(), 1);
    const reports::PreparedReport& r = out->entries[0].report;
    // A single page would not show whether the printout goes on past the first one.
    ASSERT_GE(r.pageCount(), 2);
    const QString first = r.texts(0).join('\n');
    EXPECT_TRUE(first.contains(QStringLiteral("药品名称"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("第 1 页  共 %1 页          %2").arg(r.pageCount()).arg(todayText())))
        << first.toStdString();
    // The smallest name is printed last because the list was left descending. Finding it on the
    // last page shows both that the printout keeps the sort and that it covers all rows.
    EXPECT_TRUE(r.texts(r.pageCount() - 1).join(QLatin1Char('\n')).contains(QStringLiteral("ZQ药0000"))) << r.texts(r.pageCount() - 1).join(QLatin1Char('|')).left(3000).toStdString();
    EXPECT_TRUE(rec->texts().isEmpty());
}

// The widest mode (退药查询: 30 columns, every date filled) prints whole: in
// type that can be read, no text wider than its cell or outside the page's
// body, an ID number on one line, and in the PDF every column title and value
// as printed; the PDF's structure passes qpdf.
TEST_P(CombinedQuery, WidestResultPrintsWholeOnThePage)
{
    // Takes the place of a printer: what printClicked() produces is kept in entries, where its
    // pages can be examined.
    reports::ReportRecorder out;
    const QString id = QStringLiteral("110101198001011234");
    const QString address = QStringLiteral("浙江省杭州市西湖区文三路478号华星时代广场A座1203室");
    // Three rows that differ only in their visit and prescription numbers, ending in 11 to 13 and
    // 51 to 53. All the date columns hold real times, so no cell is narrow for being empty.
    for (int i = 0; i < 3; ++i)
        db().exec(QStringLiteral(
                      "INSERT INTO MZ_MXZ (MZID, MZCFH, GHYYDate, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZADDRESS, MZTEL, "
                      "SFZH, MZWEIGHT, MZDIAGNOSIS, FYLX, SFXM, JZKS, ZXKS, DJ, SL, SUMJE, MainDoctor, CreateDate, "
                      "SFDate, SFOperator, TFDate, TFOperator, FYDate, FYOperator, TYDate, TYOperator) VALUES (?, ?, "
                      "'2024-03-01 08:00:00', '欧阳宛如', '女', '37', '11', ?, '13912345678', ?, '62.5', "
                      "'上呼吸道感染；慢性咽炎急性发作', '中西药费', '阿莫西林克拉维酸钾片', '中医内科', '门诊西药房', "
                      "12.35, 2, 24.7, '周明远', '2024-03-01 08:10:00', '2024-03-01 09:00:00', '刘思琪', "
                      "'2024-03-02 10:00:00', '刘思琪', '2024-03-01 09:20:00', '陈药师', '2024-03-02 09:40:00', "
                      "'陈药师')"),
                  {QStringLiteral("2024030100%1").arg(i + 11), QStringLiteral("2024030100%1").arg(i + 51), address, id});
    // The caption selects the return query of MZ_MXZ_FY, as in the step modes above. The rows have
    // a dispensing date too, but it is the return date that brings them in here.
    TForm_ZHCX w(ctx, QStringLiteral("MZ_MXZ_FY"), QStringLiteral("综合查询-退药查询"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fieldBox()->setCurrentText(QStringLiteral("姓名"));
    type(w.valueBox(), QStringLiteral("欧阳宛如"));
    enter(w.valueBox());
    ASSERT_TRUE(w.queryClicked());
    QAbstractItemModel* m = w.resultGrid()->model();
    ASSERT_EQ(m->rowCount(), 3);
    ASSERT_EQ(m->columnCount(), 30);
    // Kept from the grid before printing, so that the PDF can be compared with what the window
    // shows.
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();

    ASSERT_TRUE(w.printClicked()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(out->entries.size(), 1);
    const reports::PreparedReport& r = out->entries[0].report;
    ASSERT_GE(r.pageCount(), 1);
    EXPECT_TRUE(r.page.landscape());
    // The body lies between the left margin and the page width less the right margin. The pieces'
    // cells are measured against these two edges.
    const double left = r.page.left, right = r.page.width - r.page.right;
    bool idWhole = false;
    for (const reports::Piece& p : r.pages[0].pieces) {
        // A page holds pieces of several kinds. Only texts have a font and a width to check, and
        // get_if gives null for the others; blank texts are skipped as they cannot overflow.
        const auto* t = std::get_if<reports::PreparedText>(&p);
        if (!t || t->text.trimmed().isEmpty())
            continue;
        SCOPED_TRACE(t->text.toStdString());
        EXPECT_GE(t->font.size, 7.0);
        EXPECT_GE(t->clip.left(), left - 0.01);
        EXPECT_LE(t->clip.right(), right + 0.01);
        // Measures the text in its own font against its cell. A wider text would be cut off at the
        // edge in print. The 0.01 here and above allows for rounding in the layout sums.
        EXPECT_LE(reports::textWidth(t->text, t->font), t->clip.width() + 0.01);
        // A wrapped number would be split over several pieces, none of them equal to the full
        // text, so one equal piece is the proof that it stands on one line.
        idWhole = idWhole || t->text == id;
    }
    EXPECT_TRUE(idWhole) << r.texts(0).join('|').toStdString();
    // The pieces are joined without a separator, so an address broken over several lines reads as
    // one text again.
    EXPECT_TRUE(r.texts(0).join(QString()).contains(address)) << "a long text wraps in its cell, all of it printed";

    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("ZORVEL_KEEP_REPORTS")); // kept for a look
    const QString pdf = dir.filePath(QStringLiteral("退药查询.pdf"));
    reports::writePdf(r, pdf);
    QProcess check;
    // Needs qpdf on the search path. If it cannot be started the wait fails at once, and the test
    // stops with its own message instead of going on to the exit code.
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    ASSERT_TRUE(check.waitForFinished(30000)) << "qpdf did not run";
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
    // pdftotext reads some ideographs back as their Kangxi radicals (U+2F0A for 入).
    const QString text = squeezed(pdfText(pdf).normalized(QString::NormalizationForm_KC));
    // Titles may be wrapped in their narrow columns, so they are looked for in the text with its
    // blanks and line breaks squeezed out.
    for (const QString& title : std::as_const(titles))
        EXPECT_TRUE(text.contains(title)) << title.toStdString() << "\n" << text.toStdString();
    // The time is written without the blank between day and hour for the same reason: the text it
    // is sought in has none left.
    for (const QString& value : {id, QStringLiteral("2024-03-0209:40:00"), QStringLiteral("阿莫西林克拉维酸钾片")})
        EXPECT_TRUE(text.contains(value)) << value.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
}

// Registers the tests above for both back ends. They are TEST_P tests, which do not run without an
// instantiation; each takes its back end from the parameter.
ZORVEL_BOTH_BACKENDS(CombinedQuery);

} // namespace
