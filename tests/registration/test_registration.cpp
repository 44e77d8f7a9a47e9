// The registration desk on both back ends: saving, visit numbers, today's
// list, withdrawal, and the window driven from the keyboard.
#include "db/EmptyDate.h"
#include "registration/RegistrationDesk.h"
#include "registration/TForm_GMS.h"
#include "registration/TForm_MZGH.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/WindowChecks.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QToolButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Drives the registration desk directly and through its windows, then reads the tables back to see
// what was stored. Tests save, withdraw or type through a desk built on the login context, and
// compare the row in MZ_GH and the counter in MZ_GHBH with their state before. The fixture builds
// that context for one fixed operator, whose name later turns up in the stored rows. Window tests
// record messages instead of showing them, and some rename a table to force a real database error.
class Registration : public DbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the login context is built from db().
        DbTest::SetUp();
        ctx = LoginContext::forOperator(db(), QStringLiteral("挂号室"), QStringLiteral("陈小燕"));
    }
    // The counter holds the next number to give out, not the last one used: once a registration is
    // stored as N it reads N + 1.
    int counter() { return db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(); }
    int rows() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(); }
    QSqlRecord stored(const QString& mzid)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT * FROM MZ_GH WHERE MZID = ?"), {mzid});
        // A query stands before its first row until next() is called. An unknown number gives an
        // empty record, whose values all read as empty text, so a test should check isEmpty()
        // before it trusts an empty column.
        return q.next() ? q.record() : QSqlRecord();
    }
    LoginContext ctx;
};

TEST_P(Registration, SaveWritesTheRowAndTakesTheNumber)
{
    RegistrationDesk desk(ctx);
    // The preview only reads the counter. The check after the save expects one step in all, which
    // would fail if looking at the number took it.
    const QString shown = desk.previewNumber();
    RegistrationEntry e;
    // The blanks around the name are deliberate: the stored name is expected without them.
    e.name = QStringLiteral(" 王小明 ");
    e.sex = QStringLiteral("男");
    e.ageYears = QStringLiteral("3");
    e.ageMonths = QStringLiteral("5");
    e.fee = QStringLiteral("12.5");
    e.department = QStringLiteral("内科");
    e.doctor = QStringLiteral("周明远");
    e.appointmentDay = QStringLiteral("2026-12-20");
    e.idNumber = QStringLiteral("110101201501010011");
    e.tel = QStringLiteral("13800001111");
    e.address = QStringLiteral("青石镇东街");
    QString number;
    // Started before the first traffic reading, so that any requests made by starting the log stay
    // out of the difference.
    test::startLog(db());
    const Connection::Traffic before = db().traffic();
    ASSERT_EQ(desk.save(e, shown, &number), RegistrationDesk::SaveOutcome::Saved);
    // One round trip to the server, and the log's row with it in their
    // transaction; on the embedded file the counter, the row and the log's
    // row in one transaction.
    const Connection::Traffic after = db().traffic();
    // Apart from the log's own requests this comes to 3 on the server and 4 on the embedded file.
    // An extra query inside save fails here even when the stored row is right.
    EXPECT_EQ(after.requests - before.requests, (server() ? 1 + 2 : 4) + test::logRequests(db()));
    EXPECT_EQ(number, shown);
    EXPECT_EQ(counter(), shown.toInt() + 1);

    const QSqlRecord r = stored(number);
    ASSERT_FALSE(r.isEmpty());
    auto text = [&](const char* c) { return r.value(QString::fromLatin1(c)).toString(); };
    EXPECT_EQ(text("MZNAME"), QStringLiteral("王小明"));
    EXPECT_EQ(text("MZSEX"), QStringLiteral("男"));
    EXPECT_EQ(text("MZAGEONE"), QStringLiteral("3"));
    EXPECT_TRUE(r.value(QStringLiteral("MZAGETWO")).isNull()); // months only without years
    EXPECT_EQ(r.value(QStringLiteral("JE")).toDouble(), 12.5);
    EXPECT_EQ(text("GHKS"), QStringLiteral("内科"));
    EXPECT_EQ(text("GHDoctor"), QStringLiteral("周明远"));
    EXPECT_EQ(text("SFZH"), QStringLiteral("110101201501010011"));
    EXPECT_EQ(text("MZTEL"), QStringLiteral("13800001111"));
    EXPECT_EQ(text("MZADDRESS"), QStringLiteral("青石镇东街"));
    // Only a day was given, so the stored stamp carries midnight as its time.
    EXPECT_EQ(readStamp(r.value(QStringLiteral("GHYYDate"))), QStringLiteral("2026-12-20 00:00:00"));
    // The absolute difference is taken, so the stored time may lie up to five seconds on either
    // side of this machine's clock.
    EXPECT_LE(qAbs(readDateTime(r.value(QStringLiteral("GHCreateDate"))).secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(text("GHOperator"), QStringLiteral("陈小燕"));
    // An open registration has the empty date and no operator here; a withdrawal fills in both.
    EXPECT_TRUE(isEmptyDate(r.value(QStringLiteral("THDate"))));
    EXPECT_EQ(text("THOperator"), QString());

    // Empty fee and years: fee "0", months written, years empty.
    RegistrationEntry infant;
    infant.name = QStringLiteral("婴儿");
    infant.fee = QString();
    infant.ageMonths = QStringLiteral("5");
    ASSERT_EQ(desk.save(infant, desk.previewNumber(), &number), RegistrationDesk::SaveOutcome::Saved);
    const QSqlRecord r2 = stored(number);
    EXPECT_EQ(r2.value(QStringLiteral("JE")).toDouble(), 0.0);
    EXPECT_FALSE(r2.value(QStringLiteral("JE")).isNull());
    EXPECT_EQ(r2.value(QStringLiteral("MZAGETWO")).toString(), QStringLiteral("5"));
    EXPECT_EQ(r2.value(QStringLiteral("MZAGEONE")).toString(), QString());
    // The entry never set a sex, so this is the default it was created with.
    EXPECT_EQ(r2.value(QStringLiteral("MZSEX")).toString(), QStringLiteral("女"));
}

TEST_P(Registration, StoredNumberIsTheCounterAtSaveAndFailuresTakeNone)
{
    RegistrationDesk desk(ctx);
    const QString shown = desk.previewNumber();
    RegistrationEntry other;
    other.name = QStringLiteral("另一台");
    // This save takes the number that the first preview showed. With a counter at 100, both
    // previews read 100 and this row is stored as 100.
    ASSERT_EQ(desk.save(other, desk.previewNumber()), RegistrationDesk::SaveOutcome::Saved); // another desk
    RegistrationEntry e;
    e.name = QStringLiteral("本台");
    QString number;
    // The number passed in is out of date by now. The save takes the counter's value instead, 101
    // in the same example, and reports it through the last argument.
    ASSERT_EQ(desk.save(e, shown, &number), RegistrationDesk::SaveOutcome::Saved);
    EXPECT_EQ(number.toInt(), shown.toInt() + 1);

    const int before = counter();
    RegistrationEntry noName;
    noName.name = QStringLiteral("  ");
    EXPECT_EQ(desk.save(noName, shown), RegistrationDesk::SaveOutcome::MissingNameOrNumber);
    // The number handed in must not be blank, although it is not the one that gets stored.
    EXPECT_EQ(desk.save(e, QStringLiteral(" ")), RegistrationDesk::SaveOutcome::MissingNameOrNumber);
    // allocate hands the number to the callback that does the insert. When the callback throws,
    // the error reaches the caller and the counter stands where it was, so a failed insert leaves
    // no gap.
    EXPECT_THROW(visit::allocate(db(), [](const QString&) { throw DbError(QStringLiteral("insert failed")); }), DbError);
    EXPECT_EQ(counter(), before);
    EXPECT_EQ(rows(), 2);
}

TEST_P(Registration, WithdrawalAndTodaysList)
{
    RegistrationDesk desk(ctx);
    RegistrationEntry e;
    e.name = QStringLiteral("退号者");
    QString number;
    desk.save(e, desk.previewNumber(), &number);
    // A registration of yesterday is not in today's list.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) + " 23:59:59";
    // The row is otherwise an open registration with the empty withdrawal date, so it is its day
    // that keeps it off the list.
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, GHCreateDate, THDate, THOperator) VALUES ('x1', '昨日', ?, ?, '')"),
              {yesterday, stampText(emptyDate())});
    RowsModel today(QList<ColumnSpec>{{"MZID", "就诊号"}});
    today.load(db(), desk.todaySql());
    // An assertion that stops the test, because the lines below read row 0.
    ASSERT_EQ(today.rowCount(), 1);
    EXPECT_EQ(today.value(0, QStringLiteral("MZID")).toString(), number);

    // XH is not among the model's columns, yet it can be read by name from the loaded row. It is
    // the key that withdraw takes, not the visit number.
    const QVariant xh = today.value(0, QStringLiteral("XH"));
    EXPECT_EQ(desk.withdraw(xh), RegistrationDesk::WithdrawOutcome::Withdrawn);
    const QSqlRecord first = stored(number);
    EXPECT_EQ(first.value(QStringLiteral("THOperator")).toString(), QStringLiteral("陈小燕"));
    EXPECT_FALSE(isEmptyDate(first.value(QStringLiteral("THDate"))));
    EXPECT_EQ(desk.withdraw(xh), RegistrationDesk::WithdrawOutcome::NothingToWithdraw);
    const QSqlRecord second = stored(number);
    // The refused attempt must leave the first withdrawal's time and the fee as they were.
    EXPECT_EQ(readStamp(second.value(QStringLiteral("THDate"))), readStamp(first.value(QStringLiteral("THDate"))));
    EXPECT_EQ(second.value(QStringLiteral("JE")), first.value(QStringLiteral("JE")));
    EXPECT_EQ(RegistrationDesk::withdrawConfirmation(QStringLiteral("退号者"), number),
              QStringLiteral("确定要退号退费操作吗？\n\n    姓名:退号者\n    就诊号:") + number + QStringLiteral("\n"));
}

TEST_P(Registration, DeskWindowByKeyboard)
{
    // Messages go to the recorder, so no box waits for a click. It is declared before the window
    // and therefore outlives it.
    MessageRecorder rec;
    TForm_MZGH w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.entering());
    EXPECT_FALSE(w.action(QStringLiteral("保存"))->isEnabled());
    EXPECT_FALSE(w.field(TForm_MZGH::Field::Name)->isEnabled());
    EXPECT_EQ(w.sexBox()->currentText(), QStringLiteral("女")); // idle shows what "挂号" sets

    w.startClicked();
    EXPECT_TRUE(w.entering());
    EXPECT_FALSE(w.action(QStringLiteral("挂号"))->isEnabled());
    // The box shows the counter as it stands; the number is taken only at the save, as the
    // comparison with the counter further down shows.
    EXPECT_EQ(w.lineEdit(TForm_MZGH::Field::VisitNumber)->text(), QString::number(counter()));
    EXPECT_EQ(w.sexBox()->currentText(), QStringLiteral("女"));
    EXPECT_EQ(w.lineEdit(TForm_MZGH::Field::Fee)->text(), QStringLiteral("0"));
    EXPECT_EQ(w.departmentBox()->currentIndex(), 0);
    EXPECT_TRUE(w.field(TForm_MZGH::Field::Name)->hasFocus());

    // Enter walks the chain; the fee takes digits and one point only.
    zorvel::test::type(w.field(TForm_MZGH::Field::Name), QStringLiteral("李四"));
    for (auto f : {TForm_MZGH::Field::Name, TForm_MZGH::Field::Sex})
        zorvel::test::enter(w.field(f));
    EXPECT_TRUE(w.field(TForm_MZGH::Field::Years)->hasFocus());
    zorvel::test::type(w.field(TForm_MZGH::Field::Years), QStringLiteral("40"));
    zorvel::test::enter(w.field(TForm_MZGH::Field::Years));
    zorvel::test::enter(w.field(TForm_MZGH::Field::Months));
    QLineEdit* fee = w.lineEdit(TForm_MZGH::Field::Fee);
    EXPECT_TRUE(fee->hasFocus());
    // The box starts at "0", which would otherwise mix with the typed digits.
    fee->clear();
    // The letter, the second point and the last character are dropped one by one as they arrive:
    // 1, 12, 12., 12.5 and 12.50.
    zorvel::test::type(fee, QStringLiteral("1a2.5.0元"));
    EXPECT_EQ(fee->text(), QStringLiteral("12.50"));
    zorvel::test::enter(fee);
    EXPECT_TRUE(w.departmentBox()->hasFocus());
    w.departmentBox()->setCurrentText(QStringLiteral("内科"));
    zorvel::test::enter(w.departmentBox()); // leaving refills the doctors
    EXPECT_TRUE(w.doctorBox()->hasFocus());
    // The list holds the doctors of the chosen department, two for this one in the test data.
    EXPECT_EQ(w.doctorBox()->count(), 2);
    w.doctorBox()->setCurrentText(QStringLiteral("何晓梅"));
    for (auto f : {TForm_MZGH::Field::Doctor, TForm_MZGH::Field::IdNumber, TForm_MZGH::Field::Tel})
        zorvel::test::enter(w.field(f));
    EXPECT_TRUE(w.field(TForm_MZGH::Field::Address)->hasFocus());
    // Read just before the last key, so that the check below sees exactly one number taken by the
    // save.
    const int before = counter();
    zorvel::test::enter(w.field(TForm_MZGH::Field::Address)); // saves
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});
    EXPECT_FALSE(w.entering());
    EXPECT_EQ(counter(), before + 1);
    ASSERT_EQ(w.listModel()->rowCount(), 1);
    EXPECT_EQ(w.listModel()->value(0, QStringLiteral("MZNAME")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(w.listModel()->value(0, QStringLiteral("GHDoctor")).toString(), QStringLiteral("何晓梅"));
    EXPECT_EQ(w.listModel()->value(0, QStringLiteral("JE")).toDouble(), 12.5);

    // No name: the message, nothing stored.
    rec->clear();
    w.startClicked();
    // Starting again empties the name box. If 李四 were still in it, this would store a second
    // registration instead of asking for the name.
    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请输入【姓名】 和 【就诊号】！")});
    EXPECT_TRUE(w.entering());
    EXPECT_EQ(counter(), before + 1);

    // A database error shows its text and keeps the entering state.
    rec->clear();
    zorvel::test::type(w.field(TForm_MZGH::Field::Name), QStringLiteral("张三"));
    // With the table renamed the insert really fails while the counter's table is still there, so
    // the unchanged counter below shows that the number was given back.
    db().exec(QStringLiteral("ALTER TABLE MZ_GH RENAME TO MZ_GH_AWAY"));
    w.saveClicked();
    // Stops the test if nothing was recorded, since the next line reads the first entry.
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(w.entering());
    EXPECT_EQ(counter(), before + 1);
    // The table has to come back before the withdrawal below, which reads and updates it.
    db().exec(QStringLiteral("ALTER TABLE MZ_GH_AWAY RENAME TO MZ_GH"));

    // Withdrawal from the list: confirmation, then the second attempt refused.
    // Cancelling puts the default sex back on show.
    rec->clear();
    w.sexBox()->setCurrentText(QStringLiteral("男"));
    w.cancelClicked();
    EXPECT_EQ(w.sexBox()->currentText(), QStringLiteral("女"));
    // withdrawCurrent works on the list's current row, so one has to be chosen first.
    w.list()->setCurrentIndex(w.listModel()->index(0, 0));
    // One answer for one question: the first confirmation is declined and leaves the row open, and
    // the next call finds no answer waiting and goes through.
    rec->answers = {false};
    w.withdrawCurrent();
    EXPECT_TRUE(w.listModel()->value(0, QStringLiteral("THOperator")).toString().isEmpty());
    w.withdrawCurrent();
    EXPECT_EQ(rec->entries.last().text, QStringLiteral("退号操作成功！"));
    EXPECT_EQ(w.listModel()->value(0, QStringLiteral("THOperator")).toString(), QStringLiteral("陈小燕"));
    w.withdrawCurrent();
    EXPECT_EQ(rec->last(), QStringLiteral("没有需要退号的记录或此记录已经进行了退号操作！"));
}

// 默认挂号费 and 默认性别 are what a registration starts with, read when the
// desk opens; a value that does not read keeps the supplied default.
// "挂号" that cannot read the visit number (here its counter is gone) says
// why and leaves the desk idle, not half begun without a number; the next
// "挂号" starts it anew.
TEST_P(Registration, DeskThatCannotTakeItsNumberReturnsToIdle)
{
    MessageRecorder rec;
    TForm_MZGH w(ctx);
    // Taken before the failure, to show that the failed start leaves the list as it was.
    const int listed = w.listModel()->rowCount();
    db().exec(QStringLiteral("ALTER TABLE MZ_GHBH RENAME TO MZ_GHBH_AWAY"));
    w.startClicked();
    EXPECT_EQ(rec->texts().size(), 1);
    EXPECT_FALSE(w.entering());
    EXPECT_FALSE(w.action(QStringLiteral("保存"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("挂号"))->isEnabled());
    EXPECT_FALSE(w.lineEdit(TForm_MZGH::Field::Name)->isEnabled());
    EXPECT_TRUE(w.lineEdit(TForm_MZGH::Field::VisitNumber)->text().isEmpty());
    EXPECT_EQ(w.listModel()->rowCount(), listed);

    db().exec(QStringLiteral("ALTER TABLE MZ_GHBH_AWAY RENAME TO MZ_GHBH"));
    rec->clear();
    w.startClicked();
    // With the counter back the same window starts normally, so the failure left nothing behind
    // that blocks it.
    EXPECT_TRUE(rec->texts().isEmpty());
    EXPECT_TRUE(w.entering());
    EXPECT_EQ(w.lineEdit(TForm_MZGH::Field::VisitNumber)->text(), QString::number(counter()));
}

TEST_P(Registration, TheDeskStartsWithTheSystemSettingsFeeAndSex)
{
    // This is an update, so it changes a setting only where its row already exists; it does not
    // add one.
    const auto setting = [&](const char* type, const char* value) {
        db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = ?"),
                  {QString::fromUtf8(value), QString::fromUtf8(type)});
    };
    MessageRecorder rec;
    const auto registerOne = [&](const QString& name) {
        // A new window for each call, because one already open would not pick up a setting changed
        // since.
        TForm_MZGH w(ctx);
        w.show();
        const QString idleSex = w.sexBox()->currentText();
        w.startClicked();
        zorvel::test::type(w.field(TForm_MZGH::Field::Name), name);
        // Read while the entry is still open and used to find the row afterwards. Shown and stored
        // number agree here because no other desk saves in between.
        const QString number = w.lineEdit(TForm_MZGH::Field::VisitNumber)->text();
        w.saveClicked();
        const QSqlRecord r = stored(number);
        return QStringList{idleSex, r.value(QStringLiteral("MZSEX")).toString(),
                           QString::number(r.value(QStringLiteral("JE")).toDouble())};
    };
    setting("默认挂号费", "5");
    setting("默认性别", "男");
    EXPECT_EQ(registerOne(QStringLiteral("赵一")), (QStringList{"男", "男", "5"}));
    // The blanks around the value are ignored and the fee reads as 8.5.
    setting("默认挂号费", " 8.5 ");
    EXPECT_EQ(registerOne(QStringLiteral("赵二")), (QStringList{"男", "男", "8.5"}));
    // Neither value can be used: the first is not a number and the second is not a sex the desk
    // accepts. The registration falls back to 0 and 女.
    setting("默认挂号费", "五元");
    setting("默认性别", "未知");
    EXPECT_EQ(registerOne(QStringLiteral("赵三")), (QStringList{"女", "女", "0"}));
    EXPECT_EQ(rec->texts(), QStringList(3, QStringLiteral("保存成功!")));
}

// Tab visits the entry fields in the order they are read on screen.
TEST_P(Registration, DeskTabWalksEveryField)
{
    TForm_MZGH w(ctx);
    w.show();
    QApplication::setActiveWindow(&w);
    // focusWidget() gives null while the application has no active window, and the walk below
    // would then end at once.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.startClicked();
    w.departmentBox()->setCurrentText(QStringLiteral("内科"));
    using F = TForm_MZGH::Field;
    const QList<F> order{F::Name, F::Sex, F::Years, F::Months, F::Fee, F::Department, F::Doctor, F::IdNumber, F::Tel, F::Address};
    w.field(F::Name)->setFocus(Qt::TabFocusReason);
    QStringList seen;
    // Sixteen steps for ten fields leave room for other stops on the way. The loop also ends if
    // the focus is lost.
    for (int i = 0; i < 16 && QApplication::focusWidget(); ++i) {
        seen << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    qsizetype at = -1;
    for (F f : order) {
        // The search begins after the previous find, so other widgets may lie between two fields
        // but a field reached too early does not count. A field not found gives -1, which is never
        // greater than at.
        const qsizetype next = seen.indexOf(w.field(f)->accessibleName(), at + 1);
        EXPECT_GT(next, at) << w.field(f)->accessibleName().toStdString() << " not reached in order: "
                            << seen.join(QStringLiteral(" > ")).toStdString();
        // After a miss the position stays where it was, so one missing field does not spoil the
        // check of those after it. With at = 1 and next = -1 it remains 1.
        at = std::max(at, next);
    }
}

TEST_P(Registration, DeskKeysAndEscWithATypedEntry)
{
    MessageRecorder rec;
    TForm_MZGH w(ctx);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_F3); // 挂号
    ASSERT_TRUE(w.entering());
    zorvel::test::type(w.field(TForm_MZGH::Field::Name), QStringLiteral("李四"));
    // Declines the question that Esc raises while an entry has been typed, so the window and the
    // text must both remain.
    rec->answers = {false};
    QTest::keyClick(w.field(TForm_MZGH::Field::Name), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    // The preselected button is Cancel, so a hasty Enter does not throw the entry away.
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.lineEdit(TForm_MZGH::Field::Name)->text(), QStringLiteral("李四"));

    // Ctrl+S saves what the desk shows, wherever the focus stands.
    w.departmentBox()->setFocus();
    w.departmentBox()->setCurrentText(QStringLiteral("内科"));
    zorvel::test::enter(w.departmentBox());
    ASSERT_TRUE(w.doctorBox()->hasFocus());
    // The doctor is only what the box shows after the refill; nobody picked it. The row must still
    // carry that name.
    const QString shown = w.doctorBox()->currentText();
    ASSERT_FALSE(shown.isEmpty());
    QTest::keyClick(w.doctorBox(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(rec->texts().contains(QStringLiteral("保存成功!"))) << rec->texts().join('|').toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHDoctor FROM MZ_GH WHERE MZNAME = '李四'")).toString(), shown);
    // Starts a second entry with a name in it, so that there is something for F4 to discard.
    QTest::keyClick(&w, Qt::Key_F3);
    zorvel::test::type(w.field(TForm_MZGH::Field::Name), QStringLiteral("王五"));

    // After 取消 (F4) there is nothing to lose: Esc closes at once.
    QTest::keyClick(w.field(TForm_MZGH::Field::Name), Qt::Key_F4);
    EXPECT_FALSE(w.entering());
    rec->clear();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_FALSE(w.isVisible());
}

// 预约日期 is stored as typed, or refused naming the box: a day that does
// not exist is never stored as another one.
TEST_P(Registration, TheAppointmentDayIsStoredAsTypedOrRefused)
{
    // The two leap days belong together: 2025 has no 29 February and is refused, while 2024 has
    // one and is stored at midnight. An empty box is refused as well, not stored as no date.
    struct Case {
        const char* typed;
        const char* stored; // empty: refused
    } const cases[] = {
        {"2026-02-30", ""}, {"2026-13-01", ""}, {"2025-02-29", ""}, {"", ""}, {"2024-02-29", "2024-02-29 00:00:00"},
    };
    MessageRecorder rec;
    TForm_MZGH w(ctx);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* day = w.appointmentBox();
    int patient = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rec->clear();
        w.startClicked();
        // Each case gets its own name (预约1, 预约2 and so on), so the query by name cannot pick up a
        // row from another case.
        const QString name = QStringLiteral("预约%1").arg(++patient);
        zorvel::test::type(w.field(TForm_MZGH::Field::Name), name);
        day->setFocus();
        // The box is emptied and filled with real key presses, so the text passes through its own
        // key handling as it would for a clerk.
        QTest::keyClick(day, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(day, Qt::Key_Delete);
        QTest::keyClicks(day, QString::fromLatin1(c.typed));
        // The focus leaves the date box before the save. The later check that it has the focus
        // thus proves that the refusal put it back.
        w.field(TForm_MZGH::Field::Address)->setFocus();
        const int before = rows();
        w.saveClicked();
        const QVariant stored = db().scalar(QStringLiteral("SELECT GHYYDate FROM MZ_GH WHERE MZNAME = ?"), {name});
        if (*c.stored) {
            EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功!")});
            EXPECT_EQ(readStamp(stored), QString::fromLatin1(c.stored));
            EXPECT_FALSE(w.entering());
        } else {
            EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("预约日期不是正确的日期（yyyy-mm-dd）！")});
            EXPECT_EQ(rows(), before);
            EXPECT_TRUE(w.entering()); // the entry stays, to be put right
            EXPECT_TRUE(day->hasFocus());
            // Returns the desk to idle, so that the next case starts a fresh entry.
            w.cancelClicked();
        }
    }
}

// The clerk records a patient's allergies at the desk, by keys alone, in
// the allergy window: a name typed and Enter, Enter on a class of the list,
// Delete on one recorded; Esc with a text not recorded asks. They are kept
// for the name and telephone and shown in red beside the entry, also for the
// same patient registered again.
TEST_P(Registration, AllergiesRecordedAtTheDeskByKeyboard)
{
    MessageRecorder rec;
    TForm_MZGH w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.allergyButton()->isEnabled()); // idle
    w.startClicked();
    // No name has been typed yet, so the button answers with a message and the allergy window
    // stays closed.
    w.allergyButton()->click();
    EXPECT_EQ(rec->last(), PatientAllergies::message(PatientAllergies::Outcome::NoPatient));

    const QString name = QStringLiteral("过敏者");
    const QString tel = QStringLiteral("13700002222");
    zorvel::test::type(w.lineEdit(TForm_MZGH::Field::Name), name);
    zorvel::test::type(w.lineEdit(TForm_MZGH::Field::Tel), tel);
    // Emits the signal by hand, as leaving the box would. The desk acts on the finished telephone,
    // not on each key.
    w.lineEdit(TForm_MZGH::Field::Tel)->editingFinished();
    rec->clear();
    // Queued before the window opens, for the question that Esc raises inside it.
    rec->answers = {false};
    bool opened = false;
    // The steps are registered before the click that opens the window. The opened flag is checked
    // afterwards, because without it a window that never came would skip these checks unnoticed.
    zorvel::test::whenShown<TForm_GMS>([&](TForm_GMS* g) {
        opened = true;
        EXPECT_TRUE(g->rules().patientText().contains(tel));
        EXPECT_TRUE(zorvel::test::keyFaults(g).isEmpty()) << zorvel::test::keyFaults(g).join('\n').toStdString();
        EXPECT_TRUE(zorvel::test::unnamed(g).isEmpty()) << zorvel::test::unnamed(g).join('\n').toStdString();
        zorvel::test::type(g->entryBox(), QStringLiteral("阿司匹林"));
        zorvel::test::enter(g->entryBox());
        EXPECT_TRUE(g->entryBox()->text().isEmpty());
        // A class from the list beside, narrowed by what is typed.
        zorvel::test::type(g->entryBox(), QStringLiteral("磺"));
        QTest::keyClick(g->entryBox(), Qt::Key_Down);
        // A failed assertion in here leaves only the lambda, not the whole test.
        ASSERT_TRUE(g->classList()->currentItem());
        EXPECT_EQ(g->classList()->currentItem()->text(), QStringLiteral("磺胺类"));
        zorvel::test::enter(g->classList());
        EXPECT_TRUE(g->entryBox()->text().isEmpty());
        QTest::keyClick(g->entryBox(), Qt::Key_Down); // every class again: the first
        // The position in the suggestions serves as the row. That holds only while the entry box
        // is empty and the list shows every class in the same order.
        g->classList()->setCurrentRow(int(g->rules().suggestions().indexOf(QStringLiteral("磺胺类"))));
        zorvel::test::enter(g->classList()); // twice: kept once, and said so
        EXPECT_EQ(rec->last(), PatientAllergies::message(PatientAllergies::Outcome::AlreadyKept));
        ASSERT_EQ(g->keptList()->count(), 2);
        // Row 0 is 阿司匹林, recorded first, so 磺胺类 is the one left after Delete.
        g->keptList()->setCurrentRow(0);
        QTest::keyClick(g->keptList(), Qt::Key_Delete);
        ASSERT_EQ(g->keptList()->count(), 1);
        EXPECT_EQ(g->keptList()->item(0)->text(), QStringLiteral("磺胺类"));
        // A text not recorded: Esc asks (Cancel keeps the window), then an
        // empty box and Enter closes.
        zorvel::test::type(g->entryBox(), QStringLiteral("青霉"));
        QTest::keyClick(g->entryBox(), Qt::Key_Escape);
        EXPECT_TRUE(g->isVisible());
        EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Confirm);
        g->entryBox()->clear();
        zorvel::test::enter(g->entryBox());
    });
    w.allergyButton()->click();
    ASSERT_TRUE(opened);
    EXPECT_EQ(w.allergyBox()->text(), QStringLiteral("磺胺类"));
    EXPECT_EQ(w.allergyBox()->palette().color(QPalette::Text), look::kStopText);
    // Read back from the database, so the text in the box is not just what the window remembered.
    EXPECT_EQ(safety::allergiesOf(db(), {QString(), name, tel}), QStringList{QStringLiteral("磺胺类")});

    // The same patient at the next registration.
    w.cancelClicked();
    EXPECT_TRUE(w.allergyBox()->text().isEmpty());
    w.startClicked();
    zorvel::test::type(w.lineEdit(TForm_MZGH::Field::Name), name);
    zorvel::test::type(w.lineEdit(TForm_MZGH::Field::Tel), tel);
    // Name and telephone alone bring the allergy back, without opening the allergy window again.
    w.lineEdit(TForm_MZGH::Field::Tel)->editingFinished();
    EXPECT_EQ(w.allergyBox()->text(), QStringLiteral("磺胺类"));
}

// The tests above are parameterized and run only through this instantiation.
ZORVEL_BOTH_BACKENDS(Registration);

} // namespace
