// Prescription templates: saving selected lines, the template window's
// search and ticks, and applying ticked lines at today's prices.
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionTemplates.h"
#include "doctor/TForm_CFLR.h"
#include "doctor/TForm_CFMB.h"
#include "doctor/TForm_CFMBSAVE.h"
#include "doctor/VisitNumber.h"
#include "startup/LoginContext.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/WindowChecks.h"
#include "ui/GridFooter.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <thread>
#include <tuple>

using namespace zorvel;
using zorvel::test::DbTest;
using Mode = PrescriptionLines::Mode;

namespace {

// A drug of this test's own: name, strength (规格), units, split ratio, the
// retail price of a box and the split price.
struct TestDrug {
    const char* name;
    const char* gg;
    // The box price. asDrug halves it for the purchase price, so the two can be told apart in a
    // result.
    double lsdj;
    // The price a line's amount is built from: three units of kBeta come to 3 × 1.5 = 4.5,
    // whatever the box price says.
    double cfhdj;
};
// The three names end differently and differ in the character after 测试, so the codes asDrug builds
// stay distinct and one typed character such as 丙 picks out a single drug.
const TestDrug kAlpha{"测试甲片", "0.1g*24", 24, 1};
const TestDrug kBeta{"测试乙胶囊", "0.25g*12", 18, 1.5};
const TestDrug kGamma{"测试丙颗粒", "10g*6", 30, 5};

// Fills in a complete drug from the few values that differ between the test drugs. Units, split
// ratio and category are the same for all three, so a test that wants a mismatch has to change
// something itself, such as the strength.
Drug asDrug(const TestDrug& t)
{
    Drug d;
    // The code is T plus the last two characters of the name: 测试甲片 gives T甲片. The shared T
    // matters, because the Enter test types that one letter and counts on it being in every code.
    d.dm = QStringLiteral("T") + QString::fromUtf8(t.name).right(2);
    d.ypmc = QString::fromUtf8(t.name);
    d.gg = QString::fromUtf8(t.gg);
    d.grdw = QStringLiteral("盒");
    d.lsdw = QStringLiteral("片");
    d.jldw = QStringLiteral("g");
    d.cfl = 24;
    d.lsdj = t.lsdj;
    d.cfhdj = t.cfhdj;
    // Purchase prices are half the retail ones, so a line that took the wrong price would show a
    // different amount: 0.5 in place of 1 for kAlpha's split price.
    d.grdj = t.lsdj / 2;
    d.grdjcfh = t.cfhdj / 2;
    d.ypfl = QStringLiteral("西药");
    return d;
}

// Makes a window the active one, as the window manager does for a dialog
// that opens and for its parent when it closes; keys reach it then.
bool activate(QWidget* w)
{
    // Activation may arrive only after the event loop has run, so the helper waits up to two
    // seconds and returns false on a timeout. Callers assert on the result, since keys sent to an
    // inactive window would make later checks fail for the wrong reason.
    w->activateWindow();
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000);
}

// Fixture of the template tests. Each test starts with a logged-in doctor and the three test drugs
// in MZ_YD. The helpers then build a prescription (fill), store it as a template (saveTemplate)
// and bring it back (choose, useWhole), mostly by calling the windows directly without showing
// them.
class Templates : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // This doctor is 周明远 of 内科; the owner choices, the stored operator and the "own" filter
        // checked below depend on it.
        ctx = zorvel::test::doctorOn(db());
        for (const TestDrug* t : {&kAlpha, &kBeta, &kGamma})
            addDrug("MZ_YD", asDrug(*t));
    }

    // A dictionary row (MZ_YD) or a stock batch (MZ_YF, with its quantity).
    void addDrug(const char* table, const Drug& d, std::optional<double> onHand = {})
    {
        // The table name and the optional stock column go in as text, because neither can be a
        // bound value; the data itself is bound. With a quantity the statement has thirteen
        // columns and placeholders, without one it has twelve.
        QString sql = QStringLiteral("INSERT INTO %1 (DM, YPMC, GG, JLDW, GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, "
                                     "YPFL%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%3)")
                          .arg(QLatin1String(table), onHand ? QStringLiteral(", CFHSL") : QString(),
                               onHand ? QStringLiteral(", ?") : QString());
        // The order must match the column list above exactly, since the values are bound by
        // position.
        QVariantList binds{d.dm,   d.ypmc,    d.gg,   d.jldw, d.grdw,  d.lsdw,
                           d.grdj, d.grdjcfh, d.lsdj, d.cfl,  d.cfhdj, d.ypfl};
        // The test is whether a quantity was given, not whether it is above zero: passing 0 still
        // writes CFHSL, which is how the stock test makes an exhausted batch.
        if (onHand)
            binds << *onHand;
        db().exec(sql, binds);
    }

    // A Western prescription holding the given drugs, one line each, and the
    // empty line after them.
    static void fill(PrescriptionLines& lines, std::initializer_list<TestDrug> drugs)
    {
        // Starting first leaves one empty line, which the first drug then takes.
        lines.start(QString(), MakeTimeCode());
        int row = 0;
        for (const TestDrug& t : drugs) {
            lines.takeDrug(row, asDrug(t));
            // Three differs from the quantity of 1 that a freshly chosen drug gets, so a later 3
            // shows that the value came from the template or was left alone.
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QStringLiteral("3"),
                          Qt::EditRole);
            lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::YYFS)), QStringLiteral("口服"),
                          Qt::EditRole);
            // Moves to the following line, adding an empty one at the end. Two drugs therefore
            // leave a count of three, with row 2 empty.
            row = lines.nextWesternLine(row);
        }
    }

    // Saves a template of every drug line through the save window.
    QString saveTemplate(const PrescriptionLines& lines, const QString& name, const QString& pinyin,
                         const QString& owner = {})
    {
        // The trailing empty line is passed as well; the draft drops rows without a drug.
        QList<int> rows;
        for (int r = 0; r < lines.count(); ++r)
            rows << r;
        // The window is not shown or run modally; its boxes are filled and its save slot called
        // directly, so no event loop is involved.
        TForm_CFMBSAVE w(ctx, lines, rows);
        w.nameBox()->setText(name);
        w.pinyinBox()->setText(pinyin);
        // The custom code is the pinyin code with a 1 after it, ZKF giving ZKF1, which the search
        // test uses to tell a match on one code from a match on the other.
        w.codeBox()->setText(pinyin + QStringLiteral("1"));
        // With no owner given, the window's own preselection stands, which is the doctor's
        // department.
        if (!owner.isEmpty())
            w.ownerBox()->setCurrentText(owner);
        w.saveClicked();
        EXPECT_TRUE(w.draft().saved());
        return w.draft().number();
    }

    // A scalar that is null or not a number reads as 0, so this suits COUNT queries best.
    int count(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds).toInt(); }

    // Chooses the listed template of that number.
    static void choose(TForm_CFMB& w, const QString& number)
    {
        // Column 0 of the template list holds the number. A template hidden by the search or the
        // owner choice is not found, the current choice then stays, and the check after the loop
        // reports it.
        QAbstractItemModel* list = w.book().templates();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, 0).data().toString() == number)
                w.templateList()->setCurrentIndex(list->index(r, 0));
        // A failed ASSERT leaves only this helper; the calling test goes on, so further failures
        // may follow from this one.
        ASSERT_EQ(w.book().chosen().value_or(QString()), number);
    }

    // Chooses the template, ticks all its lines and uses them.
    static void useWhole(TForm_CFMB& w, const QString& number)
    {
        // The order matters: the ticks go to the lines of the chosen template, and useTemplate
        // applies ticked lines only.
        choose(w, number);
        w.tickAll(true);
        w.useTemplate();
    }

    // Tests may change stockMode before opening a window to switch between dictionary prices and
    // stock batches.
    LoginContext ctx;
    // Takes the messages that would otherwise wait for a user. Tests read the last text or the
    // entries, and set answers before a step that asks a question.
    MessageRecorder rec;
};

// The search for a free code moves on by one second of real calendar time while the callback
// reports the code as used, and keeps the length it was given, 14 digits with a full year or 12
// with a short one.
TEST(TemplateNumbers, NextFreeSecondKeepsTheCodeLength)
{
    // The first case meets two taken codes in a row: 20240229235959 is used, one second later
    // 20240301000000 is used too, and 20240301000001 is free. The 12-digit code is taken once, and
    // its successor 240301000000 is free because the 14-digit entry is a different string.
    const QSet<QString> taken = {QStringLiteral("20240229235959"), QStringLiteral("20240301000000"),
                                 QStringLiteral("240229235959")};
    // The function knows nothing of the database; whoever calls it decides what counts as used.
    auto used = [&](const QString& c) { return taken.contains(c); };
    struct Case {
        const char* from;
        const char* free;
    } const cases[] = {
        {"20240229235959", "20240301000001"}, // over midnight into March of a leap year
        {"240229235959", "240301000000"},
        {"20240301000002", "20240301000002"},
        {"not-a-time", "not-a-time"},
    };
    // The last two cases are not in the taken set, so they come back unchanged, even the one that
    // is no time at all.
    for (const Case& c : cases)
        EXPECT_EQ(nextFreeTimeCode(QString::fromLatin1(c.from), used), QString::fromLatin1(c.free)) << c.from;
    // Single digits are padded: 9:05:07 on 11 March becomes 0311 and 090507. Without the padding
    // the codes would differ in length and no longer sort by time.
    EXPECT_EQ(MakeLongTimeCode(QDateTime(QDate(2018, 3, 11), QTime(9, 5, 7))), QStringLiteral("20180311090507"));
}

// Follows one save window through refusal, first save and second save, checking the draft's lines,
// the stored rows and the buttons on the way.
TEST_P(Templates, SaveWritesTheSelectedLinesUnderOneNewNumber)
{
    PrescriptionLines lines(Mode::Western);
    fill(lines, {kAlpha, kBeta, kGamma});
    // The rows come in the order 2, 0, as a selection may deliver them; the draft lists them in
    // prescription order, kAlpha before kGamma.
    TForm_CFMBSAVE w(ctx, lines, {2, 0, 3}); // the empty last line is left out
    EXPECT_EQ(w.windowTitle(), QStringLiteral("保存为处方模板"));
    ASSERT_EQ(w.draft().lineCount(), 2);
    EXPECT_EQ(w.draft().model()->index(0, 0).data().toString(), QString::fromUtf8(kAlpha.name));
    EXPECT_EQ(w.draft().model()->index(1, 0).data().toString(), QString::fromUtf8(kGamma.name));
    QStringList owners;
    for (int i = 0; i < w.ownerBox()->count(); ++i)
        owners << w.ownerBox()->itemText(i);
    // The order counts too: department first, then the doctor, then the whole hospital.
    EXPECT_EQ(owners, (QStringList{QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("全院")}));
    QStringList titles;
    for (int c = 0; c < w.draft().model()->columnCount(); ++c)
        titles << w.draft().model()->headerData(c, Qt::Horizontal).toString();
    // A Western draft shows frequency and unit but not the herbal columns; the mode of the lines
    // decides.
    EXPECT_TRUE(titles.contains(QStringLiteral("执行频率")) && titles.contains(QStringLiteral("单位")));
    EXPECT_FALSE(titles.contains(QStringLiteral("中药副数")) || titles.contains(QStringLiteral("用法标志")));

    // Any of the three texts missing: the three-line message, nothing written.
    const QString missing = QStringLiteral("请输入模板名称\n请输入模板拼音码\n请输入模板自定义码");
    // Each pass fills all three boxes and then puts two spaces into one of them, so blanks count
    // as missing. The message is the same whichever text is lacking.
    for (const char* blank : {"name", "pinyin", "code"}) {
        w.nameBox()->setText(QStringLiteral("感冒方"));
        w.pinyinBox()->setText(QStringLiteral("gmf"));
        w.codeBox()->setText(QStringLiteral("01"));
        (blank == std::string("name") ? w.nameBox() : blank == std::string("pinyin") ? w.pinyinBox() : w.codeBox())
            ->setText(QStringLiteral("  "));
        w.saveClicked();
        EXPECT_EQ(rec->last(), missing) << blank;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB")), 0);

    // The last pass of the loop left the code box blank, so it has to be filled again before a
    // save can succeed.
    w.codeBox()->setText(QStringLiteral("01"));
    w.saveClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("数据保存成功！"));
    // DISTINCT over the columns shared by a template's lines: both stored lines must agree in
    // every one of them for a single row to come back.
    QSqlQuery q = db().exec(QStringLiteral("SELECT DISTINCT MBBH, MBMC, PYM, ZDYM, CFLX, HoldOperator, Operator, "
                                           "SELFLAG FROM MZ_CFMB"));
    ASSERT_TRUE(q.next());
    const QString first = q.value(0).toString();
    // Fourteen digits, from the year with four down to the seconds.
    EXPECT_EQ(first.size(), 14);
    EXPECT_EQ(first, w.draft().number());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("感冒方"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("西医"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("内科"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("周明远"));
    // Lines are stored unticked; ticks are set later in the template window.
    EXPECT_EQ(q.value(7).toInt(), 0);
    EXPECT_FALSE(q.next()); // one template
    // Quantity and way of taking are those fill typed in, so the line's own entries are stored and
    // not only its drug.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE CFLR = ? AND SL = 3 AND YYFS = ?"),
                    {QString::fromUtf8(kGamma.name), QStringLiteral("口服")}),
              1);
    EXPECT_FALSE(w.action(QStringLiteral("取消"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("删除"))->isEnabled());

    // Saving again rewrites the same two lines under a new number.
    w.nameBox()->setText(QStringLiteral("感冒二方"));
    w.saveClicked();
    // Still two rows and not four: the second save replaces the rows written under the first
    // number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE MBBH = ? AND MBMC = ?"),
                    {w.draft().number(), QStringLiteral("感冒二方")}),
              2);
    EXPECT_NE(w.draft().number(), first);
}

// Forces a collision by occupying the current second and the next two before anything is saved.
TEST_P(Templates, TwoTemplatesOfOneSecondGetTwoNumbers)
{
    // The coming seconds are taken already: the next free one is used.
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 3; ++s)
        db().exec(QStringLiteral("INSERT INTO MZ_CFMB (MBBH, MBMC, CFLX, CFLR) VALUES (?, '别的', '中医', 'x')"),
                  {MakeLongTimeCode(now.addSecs(s))});
    PrescriptionLines lines(Mode::Western);
    fill(lines, {kAlpha});
    // The first save finds its second taken and moves on to at least the third second after now;
    // the second save then finds that one taken as well, or starts later.
    const QString a = saveTemplate(lines, QStringLiteral("甲方"), QStringLiteral("jf"));
    const QString b = saveTemplate(lines, QStringLiteral("乙方"), QStringLiteral("yf"));
    EXPECT_NE(a, b);
    // Codes of equal length made of digits compare as text in the order of time, so this says the
    // number lies past the three occupied seconds.
    EXPECT_GT(a, MakeLongTimeCode(now.addSecs(2)));
    for (const QString& number : {a, b})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE MBBH = ?"), {number}), 1) << number.toStdString();
}

// Several stations save at the same time, each through its own connection, so looking for a free
// number and storing under it must hold up against other writers.
TEST_P(Templates, StationsSavingAtOnceNeverShareANumber)
{
    // Four stations with three saves each make twelve templates, far more than the seconds the
    // test is likely to span, so the stations compete for the same codes.
    constexpr int kStations = 4;
    constexpr int kSaves = 3;
    std::vector<std::thread> stations;
    std::atomic<int> failures{0};
    // The station's index is captured by value because the loop changes it while the thread runs.
    // The rest is captured by reference and stays alive until the joins below.
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            // Every thread opens its own connection, since a Qt SQL connection may be used only in
            // the thread that created it.
            auto c = database().connect();
            const LoginContext station = zorvel::test::loggedIn(*c, QStringLiteral("周明远"), QStringLiteral("内科"));
            PrescriptionLines lines(Mode::Western);
            fill(lines, {kAlpha, kBeta});
            for (int i = 0; i < kSaves; ++i) {
                // A new draft for each save: saving the same draft again would replace its earlier
                // rows and leave fewer than twelve templates.
                TemplateDraft draft(station, Mode::Western);
                draft.build(lines, {0, 1});
                // An exception leaving a thread function would end the whole test program, so a
                // database error is counted here and checked after the joins.
                try {
                    draft.save(QStringLiteral("方%1-%2").arg(s).arg(i), QStringLiteral("F"), QStringLiteral("1"),
                               QStringLiteral("全院"));
                } catch (const DbError&) {
                    ++failures;
                }
            }
        });
    // All threads must have ended before the counts are read, or saves still under way would be
    // missed.
    for (std::thread& t : stations)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT MBBH) FROM MZ_CFMB")), kStations * kSaves);
    // Every number holds the two lines of one template.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT MBBH FROM MZ_CFMB GROUP BY MBBH "
                                   "HAVING COUNT(*) <> 2 OR COUNT(DISTINCT MBMC) <> 1) AS t")),
              0);
}

// Covers the template window's owner filter and search, then the book behind it without a window,
// and last the mouse wheel.
TEST_P(Templates, SearchBeginsWithCodesAndContainsTheNumber)
{
    PrescriptionLines lines(Mode::Western);
    fill(lines, {kAlpha, kBeta});
    saveTemplate(lines, QStringLiteral("感冒清热方"), QStringLiteral("GMQR"));
    saveTemplate(lines, QStringLiteral("止咳方"), QStringLiteral("ZKF"), QStringLiteral("全院"));
    saveTemplate(lines, QStringLiteral("别科方"), QStringLiteral("BKF"), QStringLiteral("内科"));
    // Numbers of the test's own, so that a part of one belongs to it alone.
    const QString cold = QStringLiteral("20200101090000");
    // The three numbers also fix the order of the list, which runs by number: the 2019 one first,
    // then the two of 2020 that are a second apart. The third template is moved to 外科, so it
    // belongs to neither this doctor's department nor the whole hospital.
    for (const auto& [name, number, owner] :
         {std::tuple{"感冒清热方", "20200101090000", "内科"}, std::tuple{"止咳方", "20190512083015", "全院"},
          std::tuple{"别科方", "20200101090001", "外科"}})
        db().exec(QStringLiteral("UPDATE MZ_CFMB SET MBBH = ?, HoldOperator = ? WHERE MBMC = ?"),
                  {QString::fromLatin1(number), QString::fromUtf8(owner), QString::fromUtf8(name)});

    TForm_CFMB w(ctx, lines, 0);
    EXPECT_TRUE(w.ownChoice()->isChecked());
    // What remains is the template of 内科 and the one of 全院.
    EXPECT_EQ(w.book().templates()->rowCount(), 2); // another department's is not "自己"
    w.allChoice()->setChecked(true);
    ASSERT_EQ(w.book().templates()->rowCount(), 3);
    EXPECT_EQ(w.book().templates()->index(1, 3).data().toString(), QStringLiteral("内科")); // 拥有者

    struct Case {
        QString typed;
        QStringList names;
    } const cases[] = {
        {QStringLiteral("gm"), {QStringLiteral("感冒清热方")}},     // pinyin code begins
        {QStringLiteral("清热"), {}},                               // a middle part of a name: nothing
        {QStringLiteral("止咳"), {QStringLiteral("止咳方")}},       // the name begins
        {QStringLiteral("zkf1"), {QStringLiteral("止咳方")}},       // the custom code begins
        {QStringLiteral("0512"), {QStringLiteral("止咳方")}},       // a middle part of the number
        {QStringLiteral(" "), {QStringLiteral("止咳方"), QStringLiteral("感冒清热方"), QStringLiteral("别科方")}},
    };
    for (const Case& c : cases) {
        w.searchBox()->clear();
        // Typed as key events, as a user would; the letters are in lower case while the stored
        // codes are in upper case, so case must not matter.
        zorvel::test::type(w.searchBox(), c.typed); // a blank shows every template again
        QStringList shown;
        for (int r = 0; r < w.book().templates()->rowCount(); ++r)
            shown << w.book().templates()->index(r, 1).data().toString();
        EXPECT_EQ(shown, c.names) << c.typed.toStdString();
    }

    // The lines follow the same rule: a template's lines vanish with it.
    TemplateBook book(ctx, Mode::Western);
    book.load(false);
    book.choose(1);
    // Row 1 is the template with the known number; without this check the line counts below could
    // pass for a different one.
    ASSERT_EQ(book.chosen().value_or(QString()), cold);
    EXPECT_EQ(book.lines()->rowCount(), 2);
    EXPECT_EQ(book.lines()->index(1, 0).data().toInt(), 2); // 序号 within the template
    // None of the three finds this template: its code begins with GM, 热 stands inside its name,
    // and 0512 is not part of its number.
    for (const char* typed : {"zk", "热", "0512"}) {
        book.setSearch(QString::fromUtf8(typed));
        EXPECT_EQ(book.lines()->rowCount(), 0) << typed;
    }
    // The lines return with the template, so the search hides the choice and does not lose it.
    book.setSearch(QStringLiteral("GM"));
    EXPECT_EQ(book.lines()->rowCount(), 2);

    // The wheel over the focused lines grid walks the template list.
    w.show();
    // The wheel event needs a position in a laid-out window, so the window has to be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.lineGrid()->setFocus();
    w.templateList()->setCurrentIndex(w.book().templates()->index(0, 0));
    const QPoint at = w.lineGrid()->viewport()->rect().center();
    // An angle of -120 is one notch of an ordinary wheel towards the user, which moves the
    // template list down by one row.
    QWheelEvent down(at, w.lineGrid()->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.lineGrid()->viewport(), &down);
    EXPECT_EQ(w.templateList()->currentIndex().row(), 1);
    EXPECT_EQ(w.book().chosen().value_or(QString()), cold);
}

// A template keeps what to take, not what it costs: applying it looks the prices up again. The
// three parts cover nothing chosen or ticked, filling an empty prescription, and adding to one
// already in use.
TEST_P(Templates, ApplyingTakesTodaysPricesAndTheCurrentLinesGroup)
{
    PrescriptionLines old(Mode::Western);
    fill(old, {kAlpha, kBeta});
    const QString number = saveTemplate(old, QStringLiteral("常用方"), QStringLiteral("CYF"));
    // Prices went up since.
    db().exec(QStringLiteral("UPDATE MZ_YD SET LSDJ = LSDJ * 2, CFHDJ = CFHDJ * 2 WHERE YPMC IN (?, ?)"),
              {QString::fromUtf8(kAlpha.name), QString::fromUtf8(kBeta.name)});

    PrescriptionLines rx(Mode::Western);
    // A fixed prescription number, so the applied lines can be checked for carrying the
    // prescription's number and not the template's.
    rx.start(QString(), QStringLiteral("240101080000"));
    {
        // Each part opens a new window, because applying closes the one it was done in.
        TForm_CFMB w(ctx, rx, 0);
        // Nothing chosen: a clear message and no change.
        w.useTemplate();
        EXPECT_EQ(rec->last(), TemplateBook::chooseFirstMessage());
        EXPECT_EQ(rx.count(), 1);
        EXPECT_NE(w.result(), QDialog::Accepted);
        // A fresh template has no ticked line: nothing applied, the window closes.
        choose(w, number);
        EXPECT_FALSE(w.book().ticked(0));
        w.useTemplate();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(rx.count(), 1);
        EXPECT_FALSE(rx.line(0).hasDrug());
        // A line marked as posted here would mean that an application of nothing had still touched
        // the prescription.
        EXPECT_FALSE(rx.anyPosted());
    }
    {
        TForm_CFMB w(ctx, rx, 0);
        choose(w, number);
        w.action(QStringLiteral("全选"))->trigger();
        w.action(QStringLiteral("使用模板"))->trigger();
        EXPECT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();
        EXPECT_EQ(w.appliedLines(), 2);
        // The row of the last applied line, which the station uses to place its cursor.
        EXPECT_EQ(w.currentRow(), 1);
    }
    ASSERT_EQ(rx.count(), 2); // the empty first line filled, the second appended
    const TestDrug expected[] = {kAlpha, kBeta};
    // With doubled prices kAlpha's line costs 3 × 2 = 6 and kBeta's 3 × 3 = 9. The amounts at the
    // old prices, 3 and 4.5, would show that the template's or a stale price had been used.
    for (int r = 0; r < 2; ++r) {
        const PrescriptionLine& l = rx.line(r);
        EXPECT_EQ(l.cflr, QString::fromUtf8(expected[r].name));
        // Line numbers run on through the prescription, while the group is that of the line the
        // window was opened on.
        EXPECT_EQ(l.subfzh, r + 1);
        EXPECT_EQ(l.mainfzh, 1);
        EXPECT_EQ(l.mzcfh, QStringLiteral("240101080000"));
        EXPECT_DOUBLE_EQ(l.cfhdj, expected[r].cfhdj * 2);
        EXPECT_DOUBLE_EQ(l.lsdj, expected[r].lsdj * 2);
        EXPECT_DOUBLE_EQ(l.sl, 3);
        EXPECT_DOUBLE_EQ(l.je, 3 * expected[r].cfhdj * 2);
        EXPECT_EQ(l.yyfs, QStringLiteral("口服"));
        EXPECT_TRUE(l.posted);
    }

    // A current line that holds a drug: the lines go to the end, in its group.
    rx.setData(rx.index(1, rx.column(PrescriptionLines::Field::MAINFZH)), QStringLiteral("2"), Qt::EditRole);
    TForm_CFMB w(ctx, rx, 1);
    choose(w, number);
    w.tickAll(true);
    w.lineGrid()->setCurrentIndex(w.book().lines()->index(0, 0));
    // After tickAll both lines are ticked, so toggling the first clears it and leaves kBeta alone.
    w.book().toggle(0); // only the second line
    w.useTemplate();
    // No empty line was left to fill, so the one ticked line is appended as row 2.
    ASSERT_EQ(rx.count(), 3);
    EXPECT_EQ(rx.line(2).cflr, QString::fromUtf8(kBeta.name));
    EXPECT_EQ(rx.line(2).mainfzh, 2);
    // The number follows the two lines already there, even though the group is a different one.
    EXPECT_EQ(rx.line(2).subfzh, 3);
}

// With stock mode 1 prices come from the batches in MZ_YF, and the batch with the largest quantity
// decides.
TEST_P(Templates, StockModeTakesTheFullestBatch)
{
    ctx.stockMode = QStringLiteral("1");
    PrescriptionLines old(Mode::Western);
    fill(old, {kAlpha});
    const QString number = saveTemplate(old, QStringLiteral("单药方"), QStringLiteral("DYF"));
    // The three batches match the template alike and differ only in price and quantity. Each split
    // price also differs from the dictionary's 1, so the result shows which row was read.
    Drug small = asDrug(kAlpha);
    small.cfhdj = 1.1;
    small.lsdj = 26.4;
    Drug full = asDrug(kAlpha);
    full.cfhdj = 1.25;
    full.lsdj = 30;
    Drug empty = asDrug(kAlpha);
    empty.cfhdj = 9;
    // The fullest batch is inserted between the other two, so neither taking the first nor taking
    // the last row would pass. The exhausted one has the highest split price, which rules out a
    // choice by price.
    addDrug("MZ_YF", small, 5);
    addDrug("MZ_YF", full, 50);
    addDrug("MZ_YF", empty, 0);

    PrescriptionLines rx(Mode::Western);
    rx.start(QString(), MakeTimeCode());
    TForm_CFMB w(ctx, rx, 0);
    useWhole(w, number);
    ASSERT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();
    EXPECT_DOUBLE_EQ(rx.line(0).cfhdj, 1.25);
    EXPECT_DOUBLE_EQ(rx.line(0).lsdj, 30);
    // Three units at the batch's price, 3.75, where the dictionary's price would give 3.
    EXPECT_DOUBLE_EQ(rx.line(0).je, 3 * 1.25);
}

// For herbs the number of doses and the way of taking belong to the whole prescription, so the
// current one's values win over the template's. The dose and the note on a single herb belong to
// the line and come from the template.
TEST_P(Templates, HerbalLinesTakeThePrescriptionsDosesAndWay)
{
    Drug herb = asDrug(kGamma);
    herb.ypfl = QStringLiteral("中草药");
    PrescriptionLines old(Mode::Herbal);
    // Set before the first herb is taken, so that its line starts with these values; the query
    // below confirms that they were stored with the template.
    old.setDosesAndWay(3, QStringLiteral("冲服"));
    old.start(QString(), MakeTimeCode());
    old.takeDrug(0, herb);
    old.setData(old.index(0, old.column(PrescriptionLines::Field::YCJL)), QStringLiteral("10"), Qt::EditRole);
    old.setData(old.index(0, old.column(PrescriptionLines::Field::YFBZ)), QStringLiteral("先煎"), Qt::EditRole);
    const QString number = saveTemplate(old, QStringLiteral("冲剂方"), QStringLiteral("CJF"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE CFLX = '中医' AND ZYFS = 3 AND YYFS = '冲服' "
                                   "AND YFBZ = '先煎'")),
              1);

    PrescriptionLines rx(Mode::Herbal);
    // Both values differ from the template's 3 and 冲服, so it is visible which side they came from.
    rx.setDosesAndWay(7, QStringLiteral("水煎服"));
    rx.start(QString(), MakeTimeCode());
    TForm_CFMB w(ctx, rx, 0);
    useWhole(w, number);
    ASSERT_EQ(w.result(), QDialog::Accepted) << rec->last().toStdString();
    const PrescriptionLine& l = rx.line(0);
    EXPECT_EQ(l.zyfs, 7);
    EXPECT_EQ(l.yyfs, QStringLiteral("水煎服"));
    EXPECT_EQ(l.yfbz, QStringLiteral("先煎"));
    // Ten units a dose times the current seven doses make 70; the template's three doses would
    // have given 30. The amount is then 70 × 5 = 350.
    EXPECT_DOUBLE_EQ(l.sl, 70);
    EXPECT_DOUBLE_EQ(l.je, 70 * kGamma.cfhdj);
}

// Applying goes line by line and stops at the first drug whose data differs, keeping the lines
// already done. The same rule is checked against the dictionary and against the stock, then with
// the dictionary unreadable.
TEST_P(Templates, ApplyingStopsAtADrugThatNoLongerMatches)
{
    PrescriptionLines old(Mode::Western);
    fill(old, {kAlpha, kBeta, kGamma});
    const QString number = saveTemplate(old, QStringLiteral("三药方"), QStringLiteral("SYF"));
    // Only the strength changes; name, units and ratio still agree, so this alone must be enough
    // for a mismatch.
    db().exec(QStringLiteral("UPDATE MZ_YD SET GG = '0.5g*12' WHERE YPMC = ?"), {QString::fromUtf8(kBeta.name)});

    // Mode 2 reads the dictionary, where kBeta now has another strength; mode 1 reads the stock,
    // where kBeta does not exist. Both end in the same message apart from the place it names.
    for (const char* mode : {"2", "1"}) {
        ctx.stockMode = QString::fromLatin1(mode);
        if (ctx.stockManaged())
            addDrug("MZ_YF", asDrug(kAlpha), 10); // the second and third are not in stock
        PrescriptionLines rx(Mode::Western);
        rx.start(QString(), MakeTimeCode());
        TForm_CFMB w(ctx, rx, 0);
        useWhole(w, number);
        const QString where = ctx.stockManaged() ? QStringLiteral("药房") : QStringLiteral("药典");
        // The message quotes the template's strength, 0.25g*12, not the dictionary's new one. It
        // names kBeta only, as kGamma after it is not reached.
        EXPECT_EQ(rec->last(),
                  QStringLiteral("药品名称:【测试乙胶囊】%1中没有此规格的药品\n规     格:【0.25g*12】\n"
                                 "【药品名称、规格、购入单位、零售单位、剂量单位、拆分率】与【%1】现有的数据不匹配！】")
                      .arg(where));
        EXPECT_NE(w.result(), QDialog::Accepted) << mode; // the window stays open
        ASSERT_EQ(rx.count(), 1) << mode;               // the first line stays, nothing after the stop
        EXPECT_EQ(rx.line(0).cflr, QString::fromUtf8(kAlpha.name));
        // The line that stays is complete, with its price and its posted mark, not half filled.
        EXPECT_GT(rx.line(0).cfhdj, 0);
        EXPECT_TRUE(rx.line(0).posted);
    }

    // The drug data cannot be read: the failure with the database's text.
    ctx.stockMode = QStringLiteral("2");
    // This has to come last, since the cases above need the dictionary.
    db().exec(QStringLiteral("DROP TABLE MZ_YD"));
    PrescriptionLines rx(Mode::Western);
    rx.start(QString(), MakeTimeCode());
    TForm_CFMB w(ctx, rx, 0);
    useWhole(w, number);
    // The database error ends up as a message and does not escape from useTemplate; the size check
    // after it makes sure a reason follows the fixed first line.
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("使用处方模板失败！\n"))) << rec->last().toStdString();
    EXPECT_GT(rec->last().size(), QStringLiteral("使用处方模板失败！\n").size());
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_FALSE(rx.line(0).hasDrug());
}

// Ticks and removals change only what the window holds until they are saved. The first window
// stores ticks, the second finds them and removes the lines.
TEST_P(Templates, TicksAndRemovalsAreKeptBySaving)
{
    PrescriptionLines lines(Mode::Western);
    fill(lines, {kAlpha, kBeta});
    const QString number = saveTemplate(lines, QStringLiteral("常用方"), QStringLiteral("CYF"));
    {
        TForm_CFMB w(ctx, lines, 0);
        choose(w, number);
        w.tickAll(true);
        // Esc with unsaved ticks asks first.
        rec->answers = {false};
        w.reject();
        EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Confirm);
        w.saveClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("保存成功!"));
        EXPECT_EQ(w.book().chosen().value_or(QString()), number);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE SELFLAG = 1")), 2);

    TForm_CFMB w(ctx, lines, 0);
    choose(w, number);
    EXPECT_TRUE(w.book().ticked(0)); // stored ticks come back
    // The first row is deleted twice: once kAlpha's line has gone, kBeta's moves up to row 0.
    for (int i = 0; i < 2; ++i) {
        w.lineGrid()->setCurrentIndex(w.book().lines()->index(0, 0));
        w.deleteClicked();
    }
    // With no line left this third removal only brings the message.
    w.deleteClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("无记录可删除！"));
    w.saveClicked();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB")), 0);
    EXPECT_EQ(w.book().templates()->rowCount(), 0); // a template without lines is gone
}

// Lines are read template by template as they are chosen: ticks and removals
// made on several stay pending across choices and the owner choice, and one
// save or cancel covers them all.
TEST_P(Templates, PendingChangesOfSeveralTemplatesShareOneSave)
{
    PrescriptionLines lines(Mode::Western);
    fill(lines, {kAlpha, kBeta});
    const QString first = saveTemplate(lines, QStringLiteral("甲方"), QStringLiteral("JF"));
    const QString second = saveTemplate(lines, QStringLiteral("乙方"), QStringLiteral("YF"), QStringLiteral("全院"));
    // Counts the ticks stored in the database, as opposed to those the window still holds as
    // pending.
    const auto ticked = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE SELFLAG = 1")); };

    TForm_CFMB w(ctx, lines, 0);
    // Both passes make the same changes. The first cancels them and checks that everything is
    // back, the second leaves the loop with them pending for the save below.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "saved" : "cancelled");
        choose(w, first);
        w.tickAll(true);
        choose(w, second);
        // Ticking all lines of the first template must not reach the lines of the second.
        EXPECT_FALSE(w.book().ticked(0));
        // Row 1 is kBeta, so after the save kAlpha has to be the line left in this template.
        w.lineGrid()->setCurrentIndex(w.book().lines()->index(1, 0));
        w.deleteClicked();
        ASSERT_EQ(w.book().lines()->rowCount(), 1);
        // Switching the owner choice there and back makes the window list its templates anew,
        // which must not drop the pending changes.
        w.allChoice()->setChecked(true);
        w.ownChoice()->setChecked(true);
        choose(w, first);
        EXPECT_TRUE(w.book().ticked(0) && w.book().ticked(1));
        EXPECT_TRUE(w.book().unsaved());
        if (keep)
            break;
        w.cancelClicked();
        EXPECT_FALSE(w.book().unsaved());
        EXPECT_FALSE(w.book().ticked(0));
        // The removal was made on the other template, so that one has to be chosen again to see
        // its line restored.
        choose(w, second);
        EXPECT_EQ(w.book().lines()->rowCount(), 2);
    }
    w.saveClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("保存成功!"));
    // Both ticks belong to the first template, although they were made before the second was
    // chosen and changed.
    EXPECT_EQ(ticked(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE MBBH = ?"), {second}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE MBBH = ? AND CFLR = ?"),
                    {second, QString::fromUtf8(kAlpha.name)}),
              1);
    EXPECT_FALSE(w.book().unsaved());
    EXPECT_EQ(w.book().chosen().value_or(QString()), first);
    EXPECT_TRUE(w.book().ticked(1)); // read again after the save
}

// The doctor's way: lines selected and kept by the toolbar, then applied to
// the next patient by keys alone.
TEST_P(Templates, StationSavesAndAppliesByKeyboard)
{
    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid()->clearSelection();
    // With nothing selected the action stops at the message and opens no window, which is why no
    // handler is set up for one.
    w.action(QStringLiteral("存为模板"))->trigger();
    EXPECT_EQ(rec->last(), QStringLiteral("没有选中处方中的记录，请选中处方中的药品记录！"));

    fill(*w.lines(), {kAlpha, kBeta});
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("张三"));
    // Shift with an arrow selects lines; a plain arrow only moves the drug list.
    w.grid()->setCurrentIndex(w.lines()->index(1, w.lines()->column(PrescriptionLines::Field::CFLR)));
    // The cursor stands on row 1, so extending the selection upwards takes in rows 1 and 0, the
    // two drugs, and leaves out the empty line.
    QTest::keyClick(w.grid(), Qt::Key_Up, Qt::ShiftModifier);
    bool saved = false;
    // Set up before the key that opens the window: that key press does not return until the window
    // closes, so this handler has to do all the work inside it.
    zorvel::test::whenShown<TForm_CFMBSAVE>([&](TForm_CFMBSAVE* s) {
        ASSERT_TRUE(activate(s));
        zorvel::test::type(s->nameBox(), QStringLiteral("熟方"));
        // Enter leads from box to box, name, pinyin code, custom code, owner, and from the owner
        // it saves. The later boxes are reached through the focus, so a wrong order would put the
        // text in the wrong place.
        zorvel::test::enter(s->nameBox());
        zorvel::test::type(s->focusWidget(), QStringLiteral("SF"));
        zorvel::test::enter(s->focusWidget());
        zorvel::test::type(s->focusWidget(), QStringLiteral("08"));
        zorvel::test::enter(s->focusWidget());
        zorvel::test::enter(s->focusWidget()); // the owner, then the save
        // Read while the window still exists. Saving does not close it, so reject has to follow or
        // the key press outside would not return.
        saved = s->draft().saved();
        s->reject();
    });
    QTest::keyClick(w.grid(), Qt::Key_F10);
    ASSERT_TRUE(saved) << rec->last().toStdString();
    // One row for each selected line, both with the codes typed in the second and third box.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE PYM = 'SF' AND ZDYM = '08'")), 2);

    w.StartNewPrescription();
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("李四"));
    bool opened = false;
    zorvel::test::whenShown<TForm_CFMB>([&](TForm_CFMB* t) {
        opened = true;
        ASSERT_TRUE(activate(t));
        zorvel::test::type(t->searchBox(), QStringLiteral("s"));
        // Enter takes the template found by its code and moves on to its lines, so the next keys
        // work on them without the mouse.
        zorvel::test::enter(t->searchBox());
        EXPECT_EQ(t->focusWidget(), t->lineGrid());
        QTest::keyClick(t->lineGrid(), Qt::Key_F11); // 全选
        QTest::keyClick(t->lineGrid(), Qt::Key_Space); // the first unticked again
        QTest::keyClick(t->lineGrid(), Qt::Key_Space); // and ticked
        QTest::keyClick(t->lineGrid(), Qt::Key_F8); // 使用模板
        // If F8 did not apply the template the window would still be open and block the test;
        // closing it here lets the checks below report the failure.
        if (t->isVisible())
            t->reject();
    });
    ASSERT_TRUE(activate(&w)); // back from the save window
    QTest::keyClick(w.grid(), Qt::Key_F9);
    EXPECT_TRUE(opened);
    // The new prescription's empty line took kAlpha and kBeta was appended, so no empty line is
    // left over.
    ASSERT_EQ(w.lines()->count(), 2) << rec->last().toStdString();
    EXPECT_EQ(w.lines()->line(1).cflr, QString::fromUtf8(kBeta.name));
    EXPECT_EQ(w.grid()->currentIndex().row(), 1);
    // A prescription filled from a template must also pass the station's own save, with one stored
    // row for each line.
    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZCFH = ?"),
                    {w.headerBox(QStringLiteral("处方号"))->text()}),
              2);
}

// Enter on a line's drug moves on and keeps the drug, whatever row the drug
// list stands on; only a name typed into the cell since the cursor came to
// it chooses from the list.
TEST_P(Templates, EnterKeepsAnAppliedDrugUnlessANameWasTyped)
{
    PrescriptionLines old(Mode::Western);
    fill(old, {kAlpha, kBeta, kGamma});
    const QString number = saveTemplate(old, QStringLiteral("三味方"), QStringLiteral("SWF"));

    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("张三"));
    zorvel::test::whenShown<TForm_CFMB>([&](TForm_CFMB* t) { useWhole(*t, number); });
    w.action(QStringLiteral("调用模板"))->trigger();
    ASSERT_EQ(w.lines()->count(), 3) << rec->last().toStdString();
    ASSERT_TRUE(activate(&w)); // back from the template window
    w.grid()->setFocus();
    // The footer's total is kept as text and compared after the passes; a drug or quantity
    // replaced on the way would change it.
    const QString total = w.footer()->text(w.lines()->column(PrescriptionLines::Field::JE));
    const int drugColumn = w.lines()->column(PrescriptionLines::Field::CFLR);
    const TestDrug applied[] = {kAlpha, kBeta, kGamma};

    // The list stands on some drug (its first row, or one moved to) while
    // Enter passes through each line's drug cell.
    for (int listRow : {0, 2}) {
        w.drugView()->setCurrentIndex(w.drugs()->index(listRow, 0));
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            w.grid()->setCurrentIndex(w.lines()->index(r, drugColumn));
            QTest::keyClick(w.grid(), Qt::Key_Return);
            EXPECT_EQ(w.lines()->line(r).cflr, QString::fromUtf8(applied[r].name));
            // Choosing a drug again would reset the quantity to 1 even if it were the same drug,
            // so the 3 shows that nothing was chosen.
            EXPECT_DOUBLE_EQ(w.lines()->line(r).sl, 3);
            EXPECT_EQ(w.grid()->currentIndex().column(), w.lines()->column(PrescriptionLines::Field::YYFS));
            QTest::keyClick(w.grid(), Qt::Key_Return); // the usage chosen stays as well
            EXPECT_EQ(w.lines()->line(r).yyfs, QStringLiteral("口服"));
        }
    }
    EXPECT_EQ(w.footer()->text(w.lines()->column(PrescriptionLines::Field::JE)), total);

    // A name typed (by key, then by an input method) chooses from the list.
    w.grid()->setCurrentIndex(w.lines()->index(0, drugColumn));
    // The character typed opens the cell's editor and narrows the list to the one name containing
    // it, kGamma's.
    zorvel::test::type(w.grid(), QStringLiteral("丙"));
    ASSERT_EQ(w.drugs()->rowCount(), 1);
    // The key goes to whatever has the focus, which is now the editor and no longer the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).cflr, QString::fromUtf8(kGamma.name));
    // A drug chosen by typing starts afresh with a quantity of 1, unlike the cells that Enter only
    // passed through.
    EXPECT_DOUBLE_EQ(w.lines()->line(0).sl, 1);

    w.grid()->setCurrentIndex(w.lines()->index(2, drugColumn));
    QTest::keyClick(w.grid(), Qt::Key_F2); // the cell's editor, empty
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    // Text from an input method arrives as a commit and not as key presses, so typing has to be
    // noticed on this path as well. This is how Chinese names are normally entered.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("乙胶"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    ASSERT_EQ(w.drugs()->rowCount(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(2).cflr, QString::fromUtf8(kBeta.name));

    // Typing in one line's cell does not carry over to the next line's.
    w.grid()->setCurrentIndex(w.lines()->index(1, drugColumn));
    QTest::keyClick(w.grid(), Qt::Key_T); // in every test drug's code
    w.grid()->setCurrentIndex(w.lines()->index(0, drugColumn));
    for (int d = 0; d < w.drugs()->rowCount(); ++d)
        if (w.drugs()->drug(d).ypmc == QString::fromUtf8(kAlpha.name))
            w.drugView()->setCurrentIndex(w.drugs()->index(d, 0));
    ASSERT_EQ(w.drugs()->drug(w.drugView()->currentIndex().row()).ypmc, QString::fromUtf8(kAlpha.name));
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).cflr, QString::fromUtf8(kGamma.name));
}

// Opens both template windows with herbal lines and checks keys, names, size and column titles.
TEST_P(Templates, WindowsFitTheScreenWithKeysAndNames)
{
    PrescriptionLines lines(Mode::Herbal);
    lines.setDosesAndWay(7, QStringLiteral("水煎服"));
    fill(lines, {kAlpha});
    TForm_CFMBSAVE save(ctx, lines, {0});
    // Herbal lines keep the prescription's doses and way of taking.
    EXPECT_EQ(save.draft().model()->index(0, 5).data().toString(), QStringLiteral("7"));
    TForm_CFMB book(ctx, lines, 0);
    // The windows share no class of their own that is needed here, so both are handled as plain
    // widgets.
    for (QWidget* w : {static_cast<QWidget*>(&save), static_cast<QWidget*>(&book)}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_TRUE(zorvel::test::keyFaults(w).isEmpty()) << zorvel::test::keyFaults(w).join('\n').toStdString();
        EXPECT_TRUE(zorvel::test::unnamed(w).isEmpty()) << zorvel::test::unnamed(w).join('\n').toStdString();
        // The frame counts too, not only the contents: title bar and borders must also fit into
        // 1024 × 768.
        EXPECT_LE(w->frameGeometry().width(), 1024);
        EXPECT_LE(w->frameGeometry().height(), 768);
    }
    // Lines come into a template from a prescription, so the window cannot add any by itself.
    EXPECT_FALSE(book.action(QStringLiteral("增加"))->isEnabled());
    QStringList titles;
    for (int c = 0; c < book.book().lines()->columnCount(); ++c)
        titles << book.book().lines()->headerData(c, Qt::Horizontal).toString();
    // Compared as a whole list, so a column added, dropped or moved fails here; other tests read
    // columns by their position.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("序号"), QStringLiteral("选择"), QStringLiteral("模板名称"),
                                   QStringLiteral("处方内容"), QStringLiteral("规格"), QStringLiteral("用法备注"),
                                   QStringLiteral("一次剂量"), QStringLiteral("剂量单位"), QStringLiteral("中药副数")}));
}

// Runs every TEST_P above once for each database back end; without it they would not be run at
// all. The plain TEST on the numbers needs no database and stands apart.
ZORVEL_BOTH_BACKENDS(Templates);

} // namespace
