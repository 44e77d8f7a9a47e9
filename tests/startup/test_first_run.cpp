// The first start on a workstation without a database: the three ways on
// to the login window, driven by keys as a user would; the login window
// shows only once the first-run window has closed.
#include "db/DataSourceRegistry.h"
#include "db/ZorvelIni.h"
#include "schema/Setup.h"
#include "startup/FirstRun.h"
#include "startup/TForm_FirstRun.h"
#include "startup/TForm_LongIn.h"
#include "startup/TForm_SJKLJPZ.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/ClickableLabel.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// A new workstation: an empty program home.
struct NewHome {
    // Declared before the registry because members are initialised in this order and the
    // registry's path comes from this folder. The folder and all files made in it are removed with
    // the struct.
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("ZORVEL.ini")); }
    QString db() const { return dir.filePath(QStringLiteral("KORAData.db")); }
    DataSourceRegistry registry{dir.filePath(QStringLiteral("odbc.ini"))};

    // Both pointers are optional and are kept by the window's callback, so the variables behind
    // them must outlive the window. The window also gets the registry's address, so the home must
    // be declared before the login window in each test.
    std::unique_ptr<TForm_LongIn> login(int* opened = nullptr, LoginContext* seen = nullptr)
    {
        return std::make_unique<TForm_LongIn>(
            [opened, seen](LoginContext& ctx) {
                if (opened)
                    ++*opened;
                // Takes a copy, so a test can look at the context after the callback has returned.
                if (seen)
                    *seen = ctx;
            },
            ini(), dir.path(), &registry, dir.filePath(QStringLiteral("workstation.ini")));
    }
};

// Makes a window shown by the code under test the active one, as the
// window system would.
bool activate(QWidget* w)
{
    // Qt reports hasFocus() as true only in the active window, so the focus checks in the tests
    // depend on this. A timeout returns false, which callers assert on.
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// A window of the first start stands alone: the login window is not shown
// behind it (nor would it be drawn there by any window system), and it is no
// child of the login window.
void aloneOnScreen(QWidget* w, TForm_LongIn* login)
{
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(login->isVisible()) << "the login window shows behind " << w->windowTitle().toStdString();
    EXPECT_EQ(w->parentWidget(), nullptr);
}

// The text expected when the first-run window is left with Esc, and the one that must be absent
// once a clinic has been created.
const QString kNoDatabase = QStringLiteral("软件运行异常\n错误代码：ACCESS-数据库连接失败");

QString clinicName(const QString& file)
{
    // A connection of its own under a unique name, so it does not clash with the one the login
    // window holds on the same file.
    Connection c(uniqueName(QStringLiteral("look")));
    c.configure(ConnectionSettings::embedded(file));
    return c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString();
}

TEST(FirstRunRules, RefusalsAndAnExistingFileIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KORAData.db"));
    using O = FirstRun::Outcome;
    // The rows also fix the order of the checks. The first has a blank name and a password that is
    // too short, and the name is reported. "  abcde  " is nine characters long but counts as five,
    // so it is refused as too short. The last row differs only in the case of one letter.
    struct Case {
        const char* name;
        const char* password;
        const char* repeated;
        O expected;
        const char* message;
    } const cases[] = {
        {"  ", "x1", "x1", O::NoClinicName, "请输入门诊名称！"},
        {"康宁诊所", "", "", O::NoPassword, "请输入管理员密码！"},
        // The administrator's password has six characters at least, spaces
        // around it not counted.
        {"康宁诊所", "x1", "x1", O::ShortPassword, "管理员密码至少需要 6 个字符，请重新录入！"},
        {"康宁诊所", "  abcde  ", "  abcde  ", O::ShortPassword, "管理员密码至少需要 6 个字符，请重新录入！"},
        {"康宁诊所", "secret1", "secret2", O::PasswordsDiffer, "两次输入的密码不一致，请重新输入！"},
        {"康宁诊所", "secret1", "Secret1", O::PasswordsDiffer, "两次输入的密码不一致，请重新输入！"},
    };
    FirstRun rules(file);
    for (const Case& c : cases) {
        const O o = rules.createEmpty(QString::fromUtf8(c.name), QString::fromUtf8(c.password),
                                      QString::fromUtf8(c.repeated));
        EXPECT_EQ(o, c.expected) << c.name << "/" << c.password << "/" << c.repeated;
        EXPECT_EQ(rules.message(o), QString::fromUtf8(c.message));
        // Checked after each refusal: invalid entries must be turned down before anything is
        // written to disk.
        EXPECT_FALSE(QFile::exists(file));
    }

    // A file that appeared in the meantime (another program's data) stays.
    {
        // The inner block ends this connection before the rules meet the file.
        Connection other(uniqueName(QStringLiteral("other")));
        other.configure(ConnectionSettings::embedded(file, true));
        other.exec(QStringLiteral("CREATE TABLE notes (t TEXT)"));
        other.exec(QStringLiteral("INSERT INTO notes VALUES ('keep')"));
    }
    EXPECT_EQ(rules.createDemo(), O::Failed);
    EXPECT_TRUE(rules.message(O::Failed).startsWith(QStringLiteral("门诊数据库没有创建：\n")));
    // The fixed beginning takes 11 characters including the line break, so more than 12 means that
    // a reason follows it.
    EXPECT_GT(rules.message(O::Failed).size(), 12);
    // The file is still recognised as foreign, so the failed attempt did not put a clinic in its
    // place.
    EXPECT_EQ(schema::inspectEmbedded(file).found, schema::Existing::OtherDatabase);

    // A home that cannot be made (a file where its folder should be).
    QFile blocker(dir.filePath(QStringLiteral("home")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FirstRun blocked(dir.filePath(QStringLiteral("home/KORAData.db")));
    // Failed, rather than ShortPassword, shows that the entries passed the checks and that the
    // attempt stopped at the folder.
    EXPECT_EQ(blocked.createEmpty(QStringLiteral("康宁诊所"), QStringLiteral("abc123"), QStringLiteral("abc123")), O::Failed)
        << "six characters are enough";
    EXPECT_TRUE(blocked.message(O::Failed).contains(dir.filePath(QStringLiteral("home"))))
        << blocked.message(O::Failed).toStdString();
}

TEST(FirstRunWindow, EmptyClinicByKeysThenTheLoginOffersItsAdministrator)
{
    NewHome home;
    MessageRecorder rec;
    int opened = 0;
    LoginContext seen;
    // An ASSERT inside the callback leaves only the callback, and the callback might not run at
    // all. The flag is set on its last line, so the test can tell that every step was reached.
    bool windowChecked = false;
    auto login = home.login(&opened, &seen);
    // Registered before start(), because the first-run window appears and is dealt with while
    // start() is running.
    whenShown<TForm_FirstRun>([&](TForm_FirstRun* w) {
        aloneOnScreen(w, login.get());
        ASSERT_TRUE(activate(w));
        // Fits a 1024 × 768 screen; every field named by its caption, no password shown.
        EXPECT_LE(w->width(), 1000);
        EXPECT_LE(w->height(), 700);
        EXPECT_EQ(w->clinicNameBox()->accessibleName().isEmpty(), false);
        // The empty clinic is preselected and its name field has the focus, so a user can begin
        // typing without choosing anything.
        EXPECT_TRUE(w->emptyButton()->isChecked());
        EXPECT_TRUE(w->clinicNameBox()->hasFocus());
        EXPECT_EQ(w->passwordBox()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(w->repeatBox()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(w->okButton()->shortcut(), QKeySequence(QStringLiteral("F8")));

        // Two passwords that differ: said, both emptied, typed again.
        type(w->clinicNameBox(), QStringLiteral("康宁诊所"));
        enter(w->clinicNameBox());
        EXPECT_TRUE(w->passwordBox()->hasFocus());
        // Both passwords are seven characters long, so the length rule is met and the difference
        // is what gets refused.
        QTest::keyClicks(w->passwordBox(), QStringLiteral("Secret7"));
        enter(w->passwordBox());
        QTest::keyClicks(w->repeatBox(), QStringLiteral("Secret8"));
        enter(w->repeatBox());
        // Exactly one text so far, so moving on with Enter from the name and the first password
        // raised no message.
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("两次输入的密码不一致，请重新输入！")});
        EXPECT_TRUE(w->passwordBox()->text().isEmpty());
        EXPECT_TRUE(w->repeatBox()->text().isEmpty());
        EXPECT_TRUE(w->passwordBox()->hasFocus());
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(home.db()));

        // The clinic's name is not typed again: it must survive the refusal, and it is read back
        // from the new database further down.
        QTest::keyClicks(w->passwordBox(), QStringLiteral("Secret7"));
        enter(w->passwordBox());
        QTest::keyClicks(w->repeatBox(), QStringLiteral("Secret7"));
        enter(w->repeatBox());
        windowChecked = true;
    });
    login->start();
    ASSERT_TRUE(windowChecked);
    // The refusal and the notice of creation; the next line reads the second entry, so the count
    // must hold first.
    ASSERT_EQ(rec->entries.size(), 2) << rec->texts().join('|').toStdString();
    EXPECT_TRUE(rec->entries[1].text.startsWith(QStringLiteral("门诊数据库已创建："))) << rec->last().toStdString();
    EXPECT_FALSE(rec->texts().contains(kNoDatabase));
    EXPECT_EQ(clinicName(home.db()), QStringLiteral("康宁诊所"));

    // The new clinic's only department and operator, the password next.
    ASSERT_TRUE(activate(login.get()));
    EXPECT_EQ(login->departmentBox()->count(), 1);
    EXPECT_EQ(login->departmentBox()->currentText(), QStringLiteral("信息科"));
    EXPECT_EQ(login->operatorBox()->currentText(), QStringLiteral("Admin"));
    // With one department and one operator already filled in, only the password is left to type.
    EXPECT_TRUE(login->passwordBox()->hasFocus());
    QTest::keyClicks(login->passwordBox(), QStringLiteral("Secret7"));
    enter(login->passwordBox());
    ASSERT_EQ(opened, 1) << rec->texts().join('|').toStdString();
    EXPECT_EQ(seen.clinicName, QStringLiteral("康宁诊所"));
    EXPECT_TRUE(seen.isAdministrator());
}

TEST(FirstRunWindow, DemoClinicChosenWithTheArrowKey)
{
    NewHome home;
    MessageRecorder rec;
    int opened = 0;
    auto login = home.login(&opened);
    whenShown<TForm_FirstRun>([&](TForm_FirstRun* w) {
        aloneOnScreen(w, login.get());
        ASSERT_TRUE(activate(w));
        // The window opens with the focus in the name field; the arrow key moves between the
        // choices only when one of them has it.
        w->emptyButton()->setFocus();
        QTest::keyClick(w->emptyButton(), Qt::Key_Down);
        EXPECT_TRUE(w->demoButton()->isChecked());
        EXPECT_FALSE(w->clinicNameBox()->isEnabled()); // its fields are for the empty clinic only
        // Enter on the radio button itself confirms the window, so no other button needs to be
        // reached.
        enter(w->demoButton());
    });
    login->start();
    ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
    // The notice must tell the user the demo operators' password, the one used to log in below.
    EXPECT_TRUE(rec->last().contains(QStringLiteral("123")));
    EXPECT_EQ(clinicName(home.db()), QStringLiteral("仁和中西医结合门诊部"));
    ASSERT_GT(login->departmentBox()->findText(QStringLiteral("内科")), -1);
    ASSERT_TRUE(activate(login.get()));
    // The demo has several departments, so the focus waits on that choice instead of going to the
    // password as with the empty clinic.
    EXPECT_TRUE(login->departmentBox()->hasFocus());

    login->departmentBox()->setCurrentIndex(login->departmentBox()->findText(QStringLiteral("内科")));
    // Leaving the department box with Enter fills the operator list, so this has to come before
    // the lookup in that list.
    enter(login->departmentBox());
    EXPECT_GT(login->operatorBox()->findText(QStringLiteral("周明远")), -1);
    login->operatorBox()->setEditText(QStringLiteral("周明远"));
    login->passwordBox()->setText(QStringLiteral("123"));
    login->confirmClicked();
    EXPECT_EQ(opened, 1) << rec->texts().join('|').toStdString();
}

TEST(FirstRunWindow, EscapeAsksNothingAndLeavesTheStartAsItWas)
{
    NewHome home;
    MessageRecorder rec;
    whenShown<TForm_FirstRun>([&](TForm_FirstRun* w) {
        // Something is already typed, to show that even then leaving the window raises no
        // question.
        type(w->clinicNameBox(), QStringLiteral("半途"));
        QTest::keyClick(w->clinicNameBox(), Qt::Key_Escape);
    });
    auto login = home.login();
    login->start();
    // Guards the two reads of the first entry. More messages may follow it, so the number is left
    // open.
    ASSERT_FALSE(rec->entries.isEmpty());
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain); // no question asked first
    EXPECT_EQ(rec->entries[0].text, kNoDatabase);
    EXPECT_FALSE(QFile::exists(home.db()));
    EXPECT_EQ(login->departmentBox()->count(), 0);
    // The login window still appears, with an empty department list, after the user has declined
    // all three ways.
    EXPECT_TRUE(login->isVisible());
}

TEST(FirstRunWindow, ServerChoiceOpensTheConnectionWindowAndItsAcceptanceIsUsed)
{
    TestDatabase server(Backend::Postgres);
    NewHome home;
    MessageRecorder rec;
    int connectionWindows = 0;
    auto login = home.login();
    // The first connection window is left with Esc: the choices come back.
    std::function<void(TForm_FirstRun*)> chooseServer = [&](TForm_FirstRun* w) {
        aloneOnScreen(w, login.get());
        w->serverButton()->setFocus();
        w->serverButton()->setChecked(true);
        // Registered before the Enter below, since that key opens the connection window.
        whenShown<TForm_SJKLJPZ>([&](TForm_SJKLJPZ* c) {
            aloneOnScreen(c, login.get());
            // The first visit re-registers the handler for the choices and then presses Esc, in
            // that order, because Esc brings the choices back. The second visit fills in the
            // fields. The sequence is choices, connection, choices, connection, so the counter
            // ends at 2.
            if (++connectionWindows == 1) {
                whenShown<TForm_FirstRun>(chooseServer);
                QTest::keyClick(c->databaseBox(), Qt::Key_Escape);
                return;
            }
            const ConnectionSettings& s = server.settings();
            c->databaseBox()->setText(s.database);
            c->loginBox()->setText(s.user);
            c->passwordBox()->setText(s.password);
            // Host and port share one field with a comma between them: db1 and 5432 become
            // db1,5432.
            c->serverBox()->setText(QStringLiteral("%1,%2").arg(s.host).arg(s.port));
            c->confirmClicked();
        });
        enter(w->serverButton());
    };
    whenShown<TForm_FirstRun>(chooseServer);
    login->start();
    EXPECT_EQ(connectionWindows, 2);
    // The only message of the whole run, so leaving the first connection window with Esc said
    // nothing.
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("已成功创建新的ODBC数据源！")});
    EXPECT_EQ(login->dialectLabel()->text(), QStringLiteral("SQLDB"));
    EXPECT_GT(login->departmentBox()->findText(QStringLiteral("内科")), -1);
    // Choosing the server must not leave an embedded database behind in the program home.
    EXPECT_FALSE(QFile::exists(home.db()));
    ZorvelIni ini;
    // The accepted connection has to be written to the configuration file as well, not merely used
    // for this session.
    ASSERT_EQ(ini.read(home.ini()), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.dataBase, server.settings().database);
}

} // namespace
