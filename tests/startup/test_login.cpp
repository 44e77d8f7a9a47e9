// Login: the rules on both back ends, and the window driven by keys.
#include "audit/OperationLog.h"
#include "db/DataSourceRegistry.h"
#include "db/ReportServer.h"
#include "db/Password.h"
#include "db/ZorvelIni.h"
#include "schema/Backup.h"
#include "schema/Tables.h"
#include "shell/TForm_ZCK.h"
#include "startup/BackgroundBackup.h"
#include "startup/ConnectionSetup.h"
#include "startup/LoginRules.h"
#include "startup/TForm_FirstRun.h"
#include "startup/TForm_LongIn.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/ClickableLabel.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <tuple>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::DbTest;

namespace {

// Checks logins at two levels: LoginRules called directly against the test database, and
// TForm_LongIn worked through its boxes and buttons on a temporary workstation folder. The rule
// tests share one database within a test, so a password rewritten by one attempt is what the next
// attempt meets. The window tests first build a Workstation, then install a MessageRecorder, and
// only then the window, because messages may already come up while it starts. The last test leaves
// the recorder out and presses buttons in real message boxes, which block until answered.
class Login : public DbTest {
protected:
    // Adds a row beside those the test database already holds. The UserId is the same "9" for each
    // added user, so tests must tell these users apart by name, not by id. storedPassword goes
    // into the column as given: the caller decides between a hash, clear text and nothing.
    void addUser(const QString& name, const QString& office, const QString& flag, const QString& storedPassword)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_User (UserId, UserName, MedOffice, UseFlag, PassWord) VALUES (?, ?, ?, ?, ?)"),
                  {QStringLiteral("9"), name, office, flag, storedPassword});
    }
    // Builds a new LoginRules and an empty LoginContext for each call, so only the database
    // carries state from one attempt to the next. The context is copied to out whatever the
    // outcome, which means a refused login overwrites what an earlier one left there.
    LoginRules::Outcome attempt(const QString& dept, const QString& name, const QString& pw, LoginContext* out = nullptr,
                                bool stock = false)
    {
        LoginContext ctx;
        const auto o = LoginRules(db()).login(dept, name, pw, stock, ctx);
        if (out)
            *out = ctx;
        return o;
    }
};

TEST_P(Login, Outcomes)
{
    // This password would match, so the refusal expected below can only come from the disabled
    // flag.
    addUser(QStringLiteral("停用者"), QStringLiteral("内科"), QStringLiteral("停用"), password::hash(QStringLiteral("1")));
    // With no department and no password stored, an attempt with both left empty gets past the
    // entries and the password, and the result is NoDepartment instead of WrongEntries.
    addUser(QStringLiteral("无科室"), QString(), QStringLiteral("启用"), QString());
    using O = LoginRules::Outcome;
    struct Case {
        const char* dept;
        const char* name;
        const char* pw;
        O expected;
    } const cases[] = {
        {"内科", "周明远", "123", O::Ok},
        {" 内科 ", "  周明远 ", " 123  ", O::Ok},          // spaces ignored
        {"内科", "周明远", "1234", O::WrongPassword},
        {"内科", "周明远", "", O::WrongPassword},
        {"信息科", "admin", "admin", O::WrongPassword},    // letter case of the name counts
        {"信息科", "Admin", "ADMIN", O::WrongPassword},    // and of the password
        {"信息科", "Admin", "admin", O::Ok},
        {"外科", "周明远", "123", O::WrongEntries},        // another department
        {"内科", "停用者", "1", O::WrongEntries},          // disabled user
        {"内科", "无此人", "123", O::WrongEntries},
        {"", "无科室", "", O::NoDepartment},
    };
    // EXPECT instead of ASSERT lets the remaining cases run after a failure, and the streamed text
    // tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(attempt(QString::fromUtf8(c.dept), QString::fromUtf8(c.name), QString::fromUtf8(c.pw)), c.expected)
            << c.dept << "/" << c.name << "/" << c.pw;

    LoginContext ctx;
    // The name is typed with a leading space, yet the context must carry the trimmed name.
    ASSERT_EQ(attempt(QStringLiteral("内科"), QStringLiteral(" 周明远"), QStringLiteral("123"), &ctx), O::Ok);
    EXPECT_EQ(ctx.medOffice, QStringLiteral("内科"));
    EXPECT_EQ(ctx.userName, QStringLiteral("周明远"));
    EXPECT_EQ(ctx.userId, QStringLiteral("1001"));
    EXPECT_EQ(ctx.stockMode, QStringLiteral("2"));
    EXPECT_EQ(ctx.connection, &db());
    EXPECT_EQ(ctx.clinicName, QStringLiteral("仁和中西医结合门诊部"));
    // The same login with stock set to true: the context then holds "1" where the call above, with
    // false, gave "2".
    ASSERT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("123"), &ctx, true), O::Ok);
    EXPECT_EQ(ctx.stockMode, QStringLiteral("1"));
}

// The server's administrator sees the workstation and, once logged in, the
// operator on each session: on the open one at once and on later ones.
TEST_P(Login, ServerSessionsCarryTheWorkstationAndTheOperator)
{
    LoginContext ctx;
    ASSERT_EQ(attempt(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), &ctx),
              LoginRules::Outcome::Ok);
    const QString expected = QStringLiteral("ZORVEL %1 Admin").arg(QSysInfo::machineHostName());
    EXPECT_EQ(db().applicationName(), expected);
    if (!server())
        return;
    const QString shown = QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()");
    EXPECT_EQ(db().scalar(shown).toString(), expected);
    db().close();
    EXPECT_EQ(db().scalar(shown).toString(), expected);
}

// The report server is the workstation's, set up from ZORVEL.ini before
// anyone logs in: the operator's context keeps it, so that the reports read
// from it.
TEST_P(Login, TheWorkstationsReportServerStaysWithTheOperatorsContext)
{
    LoginContext ctx;
    ctx.reportServer = std::make_shared<ReportServer>(QStringLiteral("db3"));
    const std::shared_ptr<ReportServer> configured = ctx.reportServer;
    ASSERT_EQ(LoginRules(db()).login(QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("123"), false, ctx),
              LoginRules::Outcome::Ok);
    EXPECT_EQ(ctx.userName, QStringLiteral("周明远"));
    EXPECT_EQ(ctx.reportServer, configured);
}

// A database this version cannot bring up to date refuses the login with the
// database's text, and keeps nothing of the upgrade: an index standing where
// a new table is to be made stops it.
TEST_P(Login, UpgradeThatCannotBeMadeRefusesTheLoginAndLeavesNothing)
{
    QString index;
    for (const schema::IndexStatement& ix : schema::indexStatements(db().dialect()))
        if (ix.table == QLatin1String("MZ_MXZ") && index.isEmpty())
            index = ix.name;
    db().exec(QStringLiteral("DROP TABLE MZ_GMS"));
    db().exec(QStringLiteral("DROP INDEX ") + index);
    db().exec(server() ? QStringLiteral("CREATE SEQUENCE MZ_GMS") : QStringLiteral("CREATE INDEX MZ_GMS ON MZ_GH (XH)"));
    LoginContext ctx;
    int said = 0;
    try {
        LoginRules rules(db());
        rules.onUpgrade([&] { ++said; });
        rules.login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), false, ctx);
        FAIL() << "the login went on without the upgrade";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(LoginRules::upgradeFailedMessage())) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("MZ_GMS"), Qt::CaseInsensitive)) << e.message().toStdString();
    }
    // The index the same upgrade would have made again is still missing.
    const QString indexed = server() ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = lower(?)")
                                     : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?");
    EXPECT_EQ(db().scalar(indexed, {index}).toInt(), 0);
    EXPECT_EQ(said, 1) << "the window is told before the upgrade begins";

    // Once the way is clear the upgrade is made, said once; a database
    // already up to date says nothing.
    db().exec(server() ? QStringLiteral("DROP SEQUENCE MZ_GMS") : QStringLiteral("DROP INDEX MZ_GMS"));
    for (const int expected : {2, 2}) {
        LoginRules rules(db());
        rules.onUpgrade([&] { ++said; });
        EXPECT_EQ(rules.login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), false, ctx),
                  LoginRules::Outcome::Ok);
        EXPECT_EQ(said, expected);
    }
    EXPECT_EQ(db().scalar(indexed, {index}).toInt(), 1);
}

TEST_P(Login, ClearTextPasswordOfAnOlderDatabaseIsAcceptedAndReplaced)
{
    // The blanks around Abc are part of the stored value, so the login further down also shows
    // that clear text is compared after trimming.
    addUser(QStringLiteral("老用户"), QStringLiteral("内科"), QStringLiteral("启用"), QStringLiteral(" Abc "));
    addUser(QStringLiteral("空密码"), QStringLiteral("内科"), QStringLiteral("启用"), QString());
    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("老用户"), QStringLiteral("abc")), LoginRules::Outcome::WrongPassword);
    // A refused attempt must not touch the column: the clear text is still there after "abc"
    // failed on letter case.
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = '老用户'")).toString().contains("Abc"));

    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("老用户"), QStringLiteral("Abc")), LoginRules::Outcome::Ok);
    const QString stored = db().scalar(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = '老用户'")).toString();
    EXPECT_TRUE(password::isHash(stored));
    // These two attempts run against the hash written by the first successful login. The right
    // password must still open, and letter case must still count, as it did for the clear text.
    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("老用户"), QStringLiteral("Abc")), LoginRules::Outcome::Ok);
    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("老用户"), QStringLiteral("abc")), LoginRules::Outcome::WrongPassword);

    // Blanks alone count as an empty password. The second call uses a null string and meets
    // whatever the first login left in the column, so an empty password has to survive a possible
    // replacement.
    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("空密码"), QStringLiteral("  ")), LoginRules::Outcome::Ok);
    EXPECT_EQ(attempt(QStringLiteral("内科"), QStringLiteral("空密码"), QString()), LoginRules::Outcome::Ok);
}

TEST_P(Login, DepartmentAndOperatorLists)
{
    // A second row for a department that already exists, different only in its blanks. Without
    // trimming before removing duplicates the list would show it twice.
    db().exec(QStringLiteral("INSERT INTO MZ_MedOffice (MedOffice, UseFlag) VALUES (' 内科 ', '启用')"));
    const QStringList depts = LoginRules(db()).departments();
    EXPECT_EQ(depts.count(QStringLiteral("内科")), 1); // distinct after trimming
    EXPECT_TRUE(depts.contains(QStringLiteral("信息科")));
    EXPECT_FALSE(depts.contains(QStringLiteral("口腔科"))); // disabled department
    // Comparing whole lists fixes the order as well as the members.
    EXPECT_EQ(LoginRules(db()).operators(QStringLiteral("内科")), QStringList({"周明远", "何晓梅"}));
}

// Guessing is slowed for the operator guessed at, on every workstation: after
// 5 wrong passwords within 10 minutes the next attempts wait 30 s after the
// last one, twice as long for each further wrong one; a good login starts
// the count afresh. Every attempt leaves its row.
TEST_P(Login, WrongPasswordsMakeTheNextAttemptsWait)
{
    using O = LoginRules::Outcome;
    QDateTime now = QDateTime::currentDateTime();
    auto other = database().connect(); // another workstation
    const auto tryOn = [&](Connection& c, const QString& pw, int* wait = nullptr) {
        LoginRules rules(c);
        rules.setClock([&] { return now; });
        LoginContext ctx;
        const O o = rules.login(QStringLiteral("内科"), QStringLiteral("周明远"), pw, false, ctx);
        if (wait)
            *wait = rules.waitSeconds();
        return o;
    };
    const auto rowsOf = [&](const QString& action) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZ WHERE CZY = '周明远' AND CZ = ?"), {action}).toInt();
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tryOn(db(), QStringLiteral("猜%1").arg(i)), O::WrongPassword);
        now = now.addSecs(20);
    }
    EXPECT_EQ(tryOn(*other, QStringLiteral("猜4")), O::WrongPassword); // the fifth, elsewhere
    now = now.addSecs(10);
    int wait = 0;
    EXPECT_EQ(tryOn(db(), QStringLiteral("123"), &wait), O::Delayed) << "not even the right password is tried";
    EXPECT_EQ(wait, 20);
    EXPECT_EQ(LoginRules::delayedMessage(wait), QStringLiteral("该操作员密码输错次数过多，请在20秒后再登录！"));
    EXPECT_EQ(tryOn(*other, QStringLiteral("123")), O::Delayed);
    now = now.addSecs(21);
    EXPECT_EQ(tryOn(db(), QStringLiteral("猜5")), O::WrongPassword); // the sixth: 60 s now
    now = now.addSecs(59);
    EXPECT_EQ(tryOn(db(), QStringLiteral("123"), &wait), O::Delayed);
    EXPECT_EQ(wait, 1);
    now = now.addSecs(1);
    EXPECT_EQ(tryOn(db(), QStringLiteral("123")), O::Ok);
    // Counted afresh: four more wrong ones are let through.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tryOn(db(), QStringLiteral("又猜%1").arg(i)), O::WrongPassword);
    EXPECT_EQ(tryOn(db(), QStringLiteral("123")), O::Ok);
    EXPECT_EQ(rowsOf(audit::action::kLoginFailed), 10);
    EXPECT_EQ(rowsOf(audit::action::kLoginDelayed), 3);
    EXPECT_EQ(rowsOf(audit::action::kLogin), 2);
    // Another operator is not slowed by them; wrong ones older than the
    // window are not counted.
    LoginContext ctx;
    EXPECT_EQ(LoginRules(db()).login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin"), false, ctx),
              O::Ok);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tryOn(db(), QStringLiteral("猜")), O::WrongPassword);
    now = now.addSecs(11 * 60);
    EXPECT_EQ(tryOn(db(), QStringLiteral("123")), O::Ok);

    // The limits are the clinic's settings.
    db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = '2' WHERE Type = '登录失败次数上限'"));
    EXPECT_EQ(tryOn(db(), QStringLiteral("猜")), O::WrongPassword);
    EXPECT_EQ(tryOn(db(), QStringLiteral("猜")), O::WrongPassword);
    EXPECT_EQ(tryOn(db(), QStringLiteral("123")), O::Delayed);
}

// A TEST_P body runs only when its suite is instantiated with parameters; without this line the
// tests above would not run.
ZORVEL_BOTH_BACKENDS(Login);

// A workstation folder with its configuration file and data-source list,
// pointed at a test database.
struct Workstation {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("ZORVEL.ini")); }
    QString home() const { return dir.path(); }
    QString settings() const { return dir.filePath(QStringLiteral("workstation.ini")); }
    // Must stay below dir: members are initialised in declaration order, and this path is taken
    // from dir. Destruction runs the other way, so the registry goes before its folder is removed.
    DataSourceRegistry registry{dir.filePath(QStringLiteral("odbc.ini"))};

    // A null database leaves the folder empty, with neither configuration nor database file, which
    // is the state the LoginStart tests begin from.
    explicit Workstation(const zorvel::test::TestDatabase* d)
    {
        if (!d)
            return;
        if (d->backend() == Backend::Sqlite) {
            // The window works on a copy, so what it changes does not reach the database behind
            // db(). No ZORVEL.ini is written here; the window then starts with the embedded
            // database and shows ACCESS.
            QFile::copy(d->settings().file, dir.filePath(QStringLiteral("KORAData.db")));
            return;
        }
        ZorvelIni w;
        w.dataType = QStringLiteral("SQLDB");
        w.userAlias = w.dataBase = d->settings().database;
        w.userName = d->settings().user;
        w.setPassword(d->settings().password);
        // Host and port share one entry with a comma between them, so host "dbhost" and port 5432
        // give "dbhost,5432".
        w.serverName = QStringLiteral("%1,%2").arg(d->settings().host).arg(d->settings().port);
        w.write(ini());
    }
};

class LoginWindow : public DbTest {};

// The key goes straight to the given widget, whether or not it has the focus. That is why the
// tests check hasFocus() separately after each step.
void press(QWidget* w, Qt::Key key)
{
    QTest::keyClick(w, key);
}

TEST_P(LoginWindow, KeyboardLoginAndRefusals)
{
    Workstation ws(&database());
    MessageRecorder rec;
    int opened = 0;
    LoginContext seen;
    TForm_LongIn w([&](LoginContext& ctx) { ++opened; seen = ctx; }, ws.ini(), ws.home(), &ws.registry, ws.settings());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    EXPECT_EQ(w.size(), QSize(680, 420));
    EXPECT_EQ(w.dialectLabel()->text(), server() ? QStringLiteral("SQLDB") : QStringLiteral("ACCESS"));
    EXPECT_EQ(w.versionLabel()->text(), QStringLiteral("V2018031103"));
    EXPECT_TRUE(w.stockOffButton()->isChecked());
    EXPECT_EQ(w.departmentBox()->currentIndex(), -1);
    ASSERT_GT(w.departmentBox()->findText(QStringLiteral("内科")), -1);

    // Another department empties the operator box; leaving the box fills its list.
    w.operatorBox()->setEditText(QStringLiteral("旧名字"));
    w.departmentBox()->setFocus();
    w.departmentBox()->setCurrentIndex(w.departmentBox()->findText(QStringLiteral("内科")));
    EXPECT_TRUE(w.operatorBox()->currentText().isEmpty());
    EXPECT_EQ(w.operatorBox()->count(), 0);
    press(w.departmentBox(), Qt::Key_Return);
    EXPECT_TRUE(w.operatorBox()->hasFocus());
    EXPECT_EQ(w.operatorBox()->count(), 2);

    // A typed name not picked from the list logs in too; Enter walks the chain.
    w.operatorBox()->setEditText(QStringLiteral("周明远"));
    press(w.operatorBox(), Qt::Key_Return);
    EXPECT_TRUE(w.passwordBox()->hasFocus());
    QTest::keyClicks(w.passwordBox(), QStringLiteral("999"));
    press(w.passwordBox(), Qt::Key_Return);
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("密码不正确,请重新输入！")});
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
    EXPECT_TRUE(w.passwordBox()->text().isEmpty());
    EXPECT_TRUE(w.passwordBox()->hasFocus());
    EXPECT_EQ(opened, 0);

    w.stockOnButton()->setChecked(true);
    QTest::keyClicks(w.passwordBox(), QStringLiteral("123"));
    press(w.passwordBox(), Qt::Key_Enter);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(seen.userName, QStringLiteral("周明远"));
    EXPECT_EQ(seen.stockMode, QStringLiteral("1"));
    EXPECT_EQ(seen.dialect, server() ? SqlDialect::SqlServer : SqlDialect::Access);
    // The first login of the day plans the embedded database's backup for
    // the main window to start; nothing is copied before it opens.
    EXPECT_EQ(bool(seen.dailyBackup), !server());
    EXPECT_FALSE(QDir(ws.home()).exists(QStringLiteral("backups")));
}

// Logs in as 周明远 of 内科 in a new login window of ws; opener gets the
// context with the main window still to be made.
void logInAsDoctor(Workstation& ws, const TForm_LongIn::MainWindowOpener& opener)
{
    TForm_LongIn w(opener, ws.ini(), ws.home(), &ws.registry, ws.settings());
    w.show();
    w.departmentBox()->setCurrentIndex(w.departmentBox()->findText(QStringLiteral("内科")));
    w.fillOperators();
    w.operatorBox()->setEditText(QStringLiteral("周明远"));
    w.passwordBox()->setText(QStringLiteral("123"));
    w.confirmClicked();
}

QString hisNameIn(const QString& file)
{
    Connection c(QStringLiteral("look"));
    c.configure(ConnectionSettings::embedded(file));
    return c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString();
}

// The main window opens at once; the day's copy is taken after it, on a
// worker, while the window is used and saves go on.
TEST_P(LoginWindow, MainWindowOpensBeforeTheDaysBackupWhichRunsBesideTheWork)
{
    Workstation ws(&database());
    MessageRecorder rec;
    const QDir backups(QDir(ws.home()).filePath(QStringLiteral("backups")));
    const QString today = QStringLiteral("KORAData-%1.db.gz").arg(QDate::currentDate().toString(u"yyyyMMdd"));
    bool opened = false;
    logInAsDoctor(ws, [&](LoginContext& ctx) {
        opened = true;
        EXPECT_TRUE(backups.entryList(QDir::Files | QDir::Hidden).isEmpty());
        ASSERT_EQ(bool(ctx.dailyBackup), !server());
        if (ctx.dailyBackup) {
            // Slowed down so that the work beside it can be watched.
            ctx.dailyBackup->pace.pagesPerStep = 1;
            ctx.dailyBackup->pace.pauseMs = 10;
        }
        TForm_ZCK main(ctx);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        auto* daily = main.findChild<DailyBackupNote*>();
        if (server()) {
            EXPECT_FALSE(daily);
            EXPECT_TRUE(main.statusPanel(1)->text().isEmpty());
            return;
        }
        ASSERT_TRUE(daily);
        QSignalSpy progressed(daily->runner(), &BackgroundBackup::progressed);
        QSignalSpy finished(daily->runner(), &BackgroundBackup::finished);
        ASSERT_TRUE(progressed.wait(10000));
        ASSERT_TRUE(daily->runner()->isRunning());
        EXPECT_TRUE(main.statusPanel(1)->text().startsWith(QStringLiteral("数据备份："))) << main.statusPanel(1)->text().toStdString();
        // A save while the copy runs goes through on the program's connection.
        ctx.connection->exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("备份时保存")});
        EXPECT_TRUE(daily->runner()->isRunning());
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished[0][0].toBool(), false);
        EXPECT_EQ(finished[0][1].toString(), QString());
        EXPECT_TRUE(main.statusPanel(1)->text().startsWith(QStringLiteral("今日数据备份完成")))
            << main.statusPanel(1)->text().toStdString();
        EXPECT_EQ(backups.entryList(QDir::Files | QDir::Hidden), QStringList{today});
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();
    if (server())
        return;
    // The save is in the live file; the copy holds the file as it was when
    // the copy began, and restores.
    EXPECT_EQ(hisNameIn(QDir(ws.home()).filePath(QStringLiteral("KORAData.db"))), QStringLiteral("备份时保存"));
    const QString restored = QDir(ws.home()).filePath(QStringLiteral("restored.db"));
    schema::restoreEmbedded(backups.filePath(today), restored);
    EXPECT_EQ(hisNameIn(restored), QStringLiteral("仁和中西医结合门诊部"));
}

// Without room on the disk the login says so and nothing is written; a copy
// that fails on the worker is said by a notice and by the status bar, which
// keeps saying it. The main window opens either way.
TEST_P(LoginWindow, DaysBackupThatCannotBeTakenIsSaid)
{
    for (const bool noRoom : {true, false}) {
        SCOPED_TRACE(noRoom ? "too little room" : "failing copy");
        db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = ?"),
                  {noRoom ? QStringLiteral("1000000000000") : QStringLiteral("0"), QStringLiteral("备份磁盘余量")});
        db().close(); // the change written back into the file the workstation copies
        Workstation ws(&database());
        const QString backups = QDir(ws.home()).filePath(QStringLiteral("backups"));
        if (!noRoom) {
            // A file stands where the folder should be (root ignores rights).
            QFile blocker(backups);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        MessageRecorder rec;
        bool opened = false;
        logInAsDoctor(ws, [&](LoginContext& ctx) {
            opened = true;
            if (noRoom && !server()) {
                ASSERT_EQ(rec->entries.size(), 1);
                EXPECT_TRUE(rec->entries[0].text.startsWith(QStringLiteral("今日的数据备份没有进行：\n磁盘空间不足")))
                    << rec->entries[0].text.toStdString();
            } else {
                EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();
            }
            EXPECT_EQ(bool(ctx.dailyBackup), !noRoom && !server());
            TForm_ZCK main(ctx);
            main.show();
            auto* daily = main.findChild<DailyBackupNote*>();
            ASSERT_EQ(bool(daily), bool(ctx.dailyBackup) || (!noRoom && !server()));
            if (!daily)
                return;
            QSignalSpy finished(daily->runner(), &BackgroundBackup::finished);
            ASSERT_TRUE(finished.wait(60000));
            EXPECT_FALSE(finished[0][1].toString().isEmpty());
            ASSERT_EQ(rec->entries.size(), 1);
            EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
            EXPECT_TRUE(rec->entries[0].text.startsWith(QStringLiteral("今日的数据备份没有完成：\n")));
            EXPECT_TRUE(rec->entries[0].text.contains(backups)) << rec->entries[0].text.toStdString();
            QTest::qWait(50);
            EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("今日数据备份没有完成"));
            EXPECT_EQ(main.statusPanel(1)->toolTip(), finished[0][1].toString());
        });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(noRoom ? !QFileInfo::exists(backups) : QFileInfo(backups).isFile());
        EXPECT_EQ(QDir(ws.home()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new")), QStringList());
    }
}

// A database made before the backup rule had its rows gets them at login,
// with their supplied values.
TEST_P(LoginWindow, OlderDatabaseGetsTheBackupRuleRowsAtLogin)
{
    db().exec(QStringLiteral("DELETE FROM MZ_System WHERE Type LIKE ?"), {QStringLiteral("备份%")});
    const int last = db().scalar(QStringLiteral("SELECT MAX(xh) FROM MZ_System")).toInt();
    db().close(); // the change written back into the file the workstation copies
    Workstation ws(&database());
    MessageRecorder rec;
    logInAsDoctor(ws, [&](LoginContext& ctx) {
        QSqlQuery q = ctx.connection->exec(
            QStringLiteral("SELECT xh, Type, Parameter FROM MZ_System WHERE Type LIKE ? ORDER BY xh"),
            {QStringLiteral("备份%")});
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt() - last).arg(q.value(1).toString(), q.value(2).toString());
        EXPECT_EQ(rows, QStringList({"1 备份保留天数 7", "2 备份保留周数 4", "3 备份保留月数 12", "4 备份磁盘余量 2048"}));
        const schema::BackupRule rule = backupRule(*ctx.connection);
        EXPECT_EQ(std::tuple(rule.daily, rule.weekly, rule.monthly, rule.marginBytes),
                  std::tuple(7, 4, 12, qint64(2048) << 20));
    });
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(LoginWindow, RefusalsAreNoticesAndTheStockChoiceOfTheLastSuccessfulLoginIsKept)
{
    Workstation ws(&database());
    MessageRecorder rec;
    int opened = 0;
    LoginContext seen;
    // Each step starts the login window afresh on the same workstation (one
    // at a time: they share the connection's name), notes the stock choice it
    // starts with, and tries a login.
    struct Step {
        const char* dept;
        const char* name;
        const char* pw;
        bool stock;
        // The choice left by the last successful login. The fourth step succeeds with stock on, so
        // the fifth and sixth start on, although the fifth was refused with stock off. The sixth
        // succeeds with off, so the seventh starts off again.
        bool startsWithStock;
        const char* refusal; // nullptr: the login succeeds
    } const steps[] = {
        {"内科", "", "123", true, false, "输入不正确,请重新输入！"}, // no operator chosen; a new workstation starts off
        {"内科", "无此人", "123", true, false, "输入不正确,请重新输入！"},
        {"内科", "周明远", "999", true, false, "密码不正确,请重新输入！"},
        {"收费室", "刘思琪", "123", true, false, nullptr},
        {"收费室", "刘思琪", "999", false, true, "密码不正确,请重新输入！"},
        {"收费室", "刘思琪", "123", false, true, nullptr},
        {"内科", "周明远", "", true, false, "密码不正确,请重新输入！"},
    };
    // Successful logins expected so far; opened counts the real ones, and the two must agree after
    // each step.
    int logins = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.dept) + "/" + step.name + "/" + step.pw);
        // The recorder outlives the windows, so without clearing it the count of one message below
        // would include earlier steps.
        rec->clear();
        TForm_LongIn w([&](LoginContext& ctx) { ++opened; seen = ctx; }, ws.ini(), ws.home(), &ws.registry,
                       ws.settings());
        w.show();
        EXPECT_EQ(w.stockOnButton()->isChecked(), step.startsWithStock);
        EXPECT_NE(w.stockOffButton()->isChecked(), step.startsWithStock);

        w.departmentBox()->setCurrentIndex(w.departmentBox()->findText(QString::fromUtf8(step.dept)));
        // Called directly because the focus does not leave the department box here. It also has to
        // come before the name is set, as choosing a department empties the operator box.
        w.fillOperators();
        w.operatorBox()->setEditText(QString::fromUtf8(step.name));
        w.passwordBox()->setText(QString::fromUtf8(step.pw));
        (step.stock ? w.stockOnButton() : w.stockOffButton())->setChecked(true);
        w.confirmClicked();

        if (step.refusal) {
            // Stops the test when nothing was recorded, since entries[0] is read next.
            ASSERT_EQ(rec->entries.size(), 1);
            EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
            EXPECT_EQ(rec->entries[0].text, QString::fromUtf8(step.refusal));
            EXPECT_EQ(opened, logins);
            EXPECT_TRUE(w.isVisible());
        } else {
            EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();
            // Raises the expected count and compares it in one step. ASSERT keeps the next line
            // from reading a context left by an earlier login.
            ASSERT_EQ(opened, ++logins);
            EXPECT_EQ(seen.stockMode, step.stock ? QStringLiteral("1") : QStringLiteral("2"));
        }
    }
}

ZORVEL_BOTH_BACKENDS(LoginWindow);

TEST(LoginStart, EmbeddedDataSourceIsRegisteredAndAMissingFileIsNotCreated)
{
    Workstation ws(nullptr);
    MessageRecorder rec;
    // The first-start window comes first; leaving it keeps the start as it was.
    bool firstRun = false;
    zorvel::test::whenShown<TForm_FirstRun>([&](TForm_FirstRun* f) {
        firstRun = true;
        f->reject();
    });
    TForm_LongIn w({}, ws.ini(), ws.home(), &ws.registry, ws.settings());
    w.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(firstRun);
    ASSERT_GE(rec->entries.size(), 2);
    EXPECT_EQ(rec->entries[0].text, QStringLiteral("软件运行异常\n错误代码：ACCESS-数据库连接失败"));
    EXPECT_EQ(w.departmentBox()->count(), 0); // the database error follows; the window stays
    EXPECT_FALSE(QFile::exists(ws.dir.filePath(QStringLiteral("KORAData.db"))));
    EXPECT_TRUE(w.isVisible());

    const auto attrs = ws.registry.attributes(QString::fromLatin1(kEmbeddedDataSource));
    EXPECT_EQ(attrs.value(QStringLiteral("DSN")), QStringLiteral("TELMORAccessDB"));
    EXPECT_EQ(attrs.value(QStringLiteral("DBQ")), QDir(ws.home()).filePath(QStringLiteral("KORAData.db")));
    EXPECT_EQ(attrs.value(QStringLiteral("Description")), QStringLiteral("ZORVEL"));
    EXPECT_EQ(attrs.value(QStringLiteral("MaxBufferSize")), QStringLiteral("2048"));
    EXPECT_FALSE(attrs.contains(QStringLiteral("PWD")));
}

TEST(LoginStart, UnreadableConfigurationAndUnreachableServer)
{
    {
        Workstation ws(nullptr);
        QDir().mkpath(ws.ini()); // a folder where the file should be
        MessageRecorder rec;
        TForm_LongIn w({}, ws.ini(), ws.home(), &ws.registry, ws.settings());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_FALSE(rec->entries.isEmpty());
        EXPECT_EQ(rec->entries[0].text, QStringLiteral("软件运行异常\n错误代码：SQL SERVER-数据库连接失败"));
        EXPECT_EQ(w.dialectLabel()->text(), QStringLiteral("ACCESS"));
    }
    {
        Workstation ws(nullptr);
        ZorvelIni ini;
        ini.dataType = QStringLiteral("SQLDB");
        ini.userAlias = ini.dataBase = QStringLiteral("clinic");
        ini.userName = QStringLiteral("postgres");
        ini.serverName = QStringLiteral("127.0.0.1,1");
        ASSERT_TRUE(ini.write(ws.ini()));
        MessageRecorder rec;
        int opened = 0;
        TForm_LongIn w([&](LoginContext&) { ++opened; }, ws.ini(), ws.home(), &ws.registry, ws.settings());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(rec->entries.size(), 1);
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
        // The reason in Chinese first, libpq's own words below it.
        const QStringList lines = rec->entries[0].text.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << rec->entries[0].text.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("原因：连接不上服务器"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("服务器的回答："))) << lines[1].toStdString();
        EXPECT_TRUE(rec->entries[0].text.contains(QStringLiteral("refused"))) << rec->entries[0].text.toStdString();
        EXPECT_EQ(w.departmentBox()->count(), 0);
        EXPECT_EQ(w.dialectLabel()->text(), QStringLiteral("SQLDB"));
        w.confirmClicked();
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(w.isVisible());
    }
}

// The server's hosts, encryption and report server come from ZORVEL.ini,
// the wait for a restarting server from the workstation's settings.
TEST(LoginStart, ServerSettingsOfBothFilesReachTheConnection)
{
    struct Case {
        const char* wait; // ReconnectWaitSeconds, or none
        int seconds;
    } const cases[] = {{nullptr, 30}, {"7", 7}, {"0", 0}, {"abc", 30}, {"9999", 600}, {"-5", 0}};
    for (const Case& c : cases) {
        Workstation ws(nullptr);
        ZorvelIni ini;
        ini.dataType = QStringLiteral("SQLDB");
        ini.userAlias = ini.dataBase = QStringLiteral("clinic");
        ini.userName = QStringLiteral("desk");
        ini.serverName = QStringLiteral("db1:5432,db2:5433");
        ini.encryption = QStringLiteral("require");
        ini.reportServer = QStringLiteral("db3");
        ASSERT_TRUE(ini.write(ws.ini()));
        if (c.wait) {
            QFile f(ws.settings());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Server]\nReconnectWaitSeconds=") + c.wait + "\n");
        }
        TForm_LongIn w({}, ws.ini(), ws.home(), &ws.registry, ws.settings());
        EXPECT_EQ(w.connection().reconnectWait(), c.seconds) << (c.wait ? c.wait : "none");
        const ConnectionSettings& s = w.connection().settings();
        EXPECT_EQ(s.host, QStringLiteral("db1,db2"));
        EXPECT_EQ(s.ports, QStringLiteral("5432,5433"));
        EXPECT_EQ(s.encryption, ConnectionSettings::Encryption::Required);
        ASSERT_TRUE(w.context().reportServer);
        EXPECT_EQ(w.context().reportServer->hosts(), QStringLiteral("db3"));
        EXPECT_EQ(w.connection().applicationName(), QStringLiteral("ZORVEL ") + QSysInfo::machineHostName());
    }

    // A file edited by hand into a server field that cannot be read says so
    // at the start, naming the field.
    for (auto [server, report, field] : {std::tuple{"db1,,db2", "", "服务器名"}, std::tuple{"db1", "db 2", "报表服务器"}}) {
        Workstation ws(nullptr);
        ZorvelIni ini;
        ini.dataType = QStringLiteral("SQLDB");
        ini.userAlias = ini.dataBase = QStringLiteral("clinic");
        ini.serverName = QString::fromUtf8(server);
        ini.reportServer = QString::fromUtf8(report);
        ASSERT_TRUE(ini.write(ws.ini()));
        Connection c(zorvel::test::uniqueName(QStringLiteral("start")));
        const StartupResult r = prepareConnection(c, ws.registry, ws.ini(), ws.home());
        ASSERT_EQ(r.messages.size(), 1) << server;
        EXPECT_TRUE(r.messages.first().startsWith(QStringLiteral("“%1”写得不对").arg(QString::fromUtf8(field))))
            << r.messages.first().toStdString();
    }
}

TEST(LoginStart, ServerDatabaseWithoutTheClinicsTablesSaysHowToCreateThem)
{
    test::TestDatabase empty(test::Backend::Postgres, false);
    const ConnectionSettings& s = empty.settings();
    Workstation ws(nullptr);
    ZorvelIni ini;
    ini.dataType = QStringLiteral("SQLDB");
    ini.userAlias = ini.dataBase = s.database;
    ini.userName = s.user;
    ini.setPassword(s.password);
    ini.serverName = QStringLiteral("%1,%2").arg(s.host).arg(s.port);
    ASSERT_TRUE(ini.write(ws.ini()));
    MessageRecorder rec;
    TForm_LongIn w({}, ws.ini(), ws.home(), &ws.registry, ws.settings());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(rec->entries.size(), 1);
    const QString text = rec->entries[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("增加ODBC数据源失败 代码02！\n原因：这个数据库里没有诊所的数据表")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("zorvel-setup --server"))) << text.toStdString();
    EXPECT_EQ(w.departmentBox()->count(), 0);
}

// What a real message box showed, answered by pressing one of its buttons.
struct ShownBox {
    QString title;
    QString accessibleName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    QStringList buttonNames;
    // Stays empty when the box has no default button.
    QString defaultButton;
};

// Runs show() (which opens a box of the real service) and presses `press` in
// the box once it is up.
ShownBox answerBox(QMessageBox::StandardButton press, const std::function<void()>& show)
{
    ShownBox seen;
    // show() blocks in the box's own event loop, so the answer has to come from a timer that fires
    // inside that loop. It looks again at each tick until a visible box is found.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            // Stopped before the click so that no further tick handles the same box again.
            poll.stop();
            // The properties are copied before the click, because the box may be gone once it is
            // answered.
            seen.title = box->windowTitle();
            seen.accessibleName = box->accessibleName();
            seen.icon = box->icon();
            for (QAbstractButton* b : box->buttons()) {
                seen.buttonTexts << b->text();
                seen.buttonNames << b->accessibleName();
            }
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            // button() gives null for a button the box does not have, so callers must pass one
            // that it shows.
            box->button(press)->click();
            return;
        }
    });
    // Started before show(), which returns only after the box has been answered.
    poll.start();
    show();
    return seen;
}

TEST(MessageBoxes, TitleIconAndButtonsCarryTheirNames)
{
    // The program loads Qt's Chinese texts for the standard buttons.
    QTranslator chinese;
    // Without the translation file the names expected below could not appear, so the test stops
    // here.
    ASSERT_TRUE(chinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&chinese);

    Messages& m = Messages::instance();
    const ShownBox notice = answerBox(QMessageBox::Ok, [&] { m.notice(nullptr, QStringLiteral("请选择科室！")); });
    EXPECT_EQ(notice.title, QStringLiteral("提示"));
    EXPECT_EQ(notice.accessibleName, QStringLiteral("提示"));
    EXPECT_EQ(notice.icon, QMessageBox::Information);
    EXPECT_EQ(notice.buttonNames, QStringList{QStringLiteral("确定")});

    const ShownBox plain = answerBox(QMessageBox::Ok, [&] { m.plain(nullptr, QStringLiteral("数据库错误")); });
    EXPECT_EQ(plain.accessibleName, QStringLiteral("ZORVEL"));
    EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
    EXPECT_EQ(plain.buttonNames, QStringList{QStringLiteral("确定")});

    // Two rounds: Ok preset and pressed gives true, Cancel preset and pressed gives false.
    for (auto [press, preset, expected] : {std::tuple{QMessageBox::Ok, Messages::Default::Ok, true},
                                           std::tuple{QMessageBox::Cancel, Messages::Default::Cancel, false}}) {
        // Starts as the opposite of the expected answer, so a result that is never assigned fails
        // the check.
        bool answer = !expected;
        const ShownBox confirm =
            answerBox(press, [&] { answer = m.confirm(nullptr, QStringLiteral("确认删除？"), preset); });
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(confirm.accessibleName, QStringLiteral("系统提示"));
        // Count and membership are checked instead of a list, because the order of the buttons in
        // a box depends on the platform.
        EXPECT_EQ(confirm.buttonNames.size(), 2);
        EXPECT_TRUE(confirm.buttonNames.contains(QStringLiteral("确定")));
        EXPECT_TRUE(confirm.buttonNames.contains(QStringLiteral("取消")));
        EXPECT_EQ(confirm.defaultButton, expected ? QStringLiteral("确定") : QStringLiteral("取消"));
    }
    // The translator belongs to the whole application, so it is taken out again before later tests
    // create widgets.
    QApplication::removeTranslator(&chinese);
}

} // namespace
