// The connection window against the test server, the change-password window
// and the time-format window.
#include "db/DataSourceRegistry.h"
#include "db/Password.h"
#include "db/WorkstationSettings.h"
#include "db/ZorvelIni.h"
#include "startup/ConnectionSetup.h"
#include "startup/LoginContext.h"
#include "startup/TForm_SJKLJPZ.h"
#include "startup/TForm_SZSJGS.h"
#include "startup/TForm_Xgmm.h"
#include "support/TestDb.h"
#include "ui/DateFormats.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::DbTest;
using zorvel::test::TestDatabase;

namespace {

// Runs the settings windows the way an operator would: text goes into the boxes, the confirm
// handler runs, and the messages, files, rows and formats that result are compared.
// MessageRecorder collects the messages, so a test clears it before a step whose full list of
// messages it checks. The connection tests work in a scratch directory, and a second window built
// on the same paths shows what really reached the disk. The password tests run against rows of
// MZ_User and depend on each other's order, since each change starts from the password the last
// one stored. The date tests share the one DateFormats instance, which keeps its formats from test
// to test.
QByteArray fileText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one, so a comparison with non-empty
    // text fails in both cases.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One scratch workstation: its own ZORVEL.ini and its own data source list, both in a directory
// that is removed with the struct.
struct ConnectionCase {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("ZORVEL.ini")); }
    // Must stay declared after dir: members are initialised in order of declaration, and this path
    // is taken from dir.
    DataSourceRegistry registry{dir.filePath(QStringLiteral("odbc.ini"))};

    // Fills the window's boxes for a database and runs "确定".
    bool confirm(TForm_SJKLJPZ& w, const ConnectionSettings& s, const QString& database, const QString& password,
                 const QString& server = {})
    {
        w.databaseBox()->setText(database);
        w.loginBox()->setText(s.user);
        w.passwordBox()->setText(password);
        // Without a server of its own a case gets the database's real one, written as host, comma,
        // port.
        w.serverBox()->setText(server.isEmpty() ? QStringLiteral("%1,%2").arg(s.host).arg(s.port) : server);
        w.confirmClicked();
        // The answer is the dialog's stored result, so on any one window the refusals are tried
        // first and the accepted confirm comes last.
        return w.result() == QDialog::Accepted;
    }
};

TEST(ConnectionWindow, CodesLeaveTheFileUntouchedAndSuccessWritesIt)
{
    TestDatabase clinic(Backend::Postgres);
    // The false leaves out the clinic's tables: the server accepts the login, but the database is
    // refused with 代码02.
    TestDatabase empty(Backend::Postgres, false);
    const ConnectionSettings s = clinic.settings();
    ConnectionCase cc;
    // Holds no key of the connection, only a foreign one. The bytes serve twice: every refusal
    // must leave them exactly so, and the successful write must still keep Printer=till.
    const QByteArray before = "[Local]\r\nPrinter=till\r\n";
    QFile f(cc.ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();

    MessageRecorder rec;
    TForm_SJKLJPZ w(cc.registry, cc.ini());
    EXPECT_TRUE(w.loginBox()->text().isEmpty()); // no UserName key yet: no login is guessed

    // Each refusal names its reason in Chinese; behind 代码03 the server's
    // own answer follows the reason, never alone.
    struct Failure {
        QString database;
        QString password;
        // Left empty, it makes confirm use the real server, so the case fails by its database or
        // password alone.
        QString server;
        const char* first;  // the message's first lines
        const char* answer; // a word of the server's answer, or empty
    } const failures[] = {
        {QStringLiteral("  "), s.password, {}, "请输入数据库名", ""},
        {empty.settings().database, s.password, {}, "增加ODBC数据源失败 代码02！\n原因：这个数据库里没有诊所的数据表", ""},
        {s.database, QStringLiteral("wrong-password"), {}, "增加ODBC数据源失败  代码03！\n原因：密码不正确",
         "password authentication failed"},
        {QStringLiteral("no_such_database"), s.password, {}, "增加ODBC数据源失败  代码03！\n原因：数据库不存在",
         "does not exist"},
        {s.database, s.password, QStringLiteral("127.0.0.1,1"), "增加ODBC数据源失败  代码03！\n原因：连接不上服务器",
         "refused"},
    };
    // One window goes through all the failures in turn. The last one names port 1, where no server
    // is expected to listen, so the connection is refused at once.
    for (const Failure& fail : failures) {
        rec->clear();
        EXPECT_FALSE(cc.confirm(w, s, fail.database, fail.password, fail.server));
        ASSERT_EQ(rec->texts().size(), 1) << fail.first;
        const QString text = rec->texts().first();
        // The match is exact down to the spaces: 代码02 has one space before it, 代码03 has two.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(fail.first))) << text.toStdString();
        // An empty answer string marks a case where no server answer is looked for.
        if (*fail.answer) {
            const qsizetype at = text.indexOf(QStringLiteral("\n服务器的回答："));
            // indexOf gives -1 when the heading is missing and 0 when nothing stands before it;
            // above 0 means the Chinese reason comes first.
            EXPECT_GT(at, 0) << text.toStdString();
            // The words looked for are English, so this check needs a server and client library
            // that answer in English.
            EXPECT_TRUE(text.mid(at).contains(QLatin1String(fail.answer))) << text.toStdString();
        }
        EXPECT_EQ(fileText(cc.ini()), before) << fail.first;
    }
    rec->clear();
    ASSERT_TRUE(cc.confirm(w, s, s.database, s.password));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("已成功创建新的ODBC数据源！")});
    EXPECT_EQ(w.acceptedSettings().database, s.database);
    EXPECT_EQ(w.acceptedSettings().port, s.port);

    ZorvelIni ini;
    ASSERT_EQ(ini.read(cc.ini()), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.dataType, QStringLiteral("SQLDB"));
    // The alias is the database name, and the data source list is searched under that same name
    // below.
    EXPECT_EQ(ini.userAlias, s.database);
    EXPECT_EQ(ini.dataBase, s.database);
    EXPECT_EQ(ini.userName, s.user);
    EXPECT_EQ(ini.password(), s.password);
    EXPECT_FALSE(QString::fromUtf8(fileText(cc.ini())).contains(s.password)); // Base64, not clear text
    EXPECT_EQ(ini.serverName, QStringLiteral("%1,%2").arg(s.host).arg(s.port));
    EXPECT_EQ(ini.useExternalMenu, QStringLiteral("0"));
    EXPECT_EQ(ini.yz, QStringLiteral("no"));
    EXPECT_TRUE(fileText(cc.ini()).contains("Printer=till"));
    // Masks out the two read bits and expects none left: the password in the file is only encoded,
    // so group and others must not read it.
    EXPECT_EQ(QFile::permissions(cc.ini()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    const auto attrs = cc.registry.attributes(s.database);
    EXPECT_EQ(attrs.value(QStringLiteral("Database")), s.database);
    EXPECT_EQ(attrs.value(QStringLiteral("Description")), QStringLiteral("ZORVEL"));
    EXPECT_EQ(attrs.value(QStringLiteral("LastUser")), s.user);
    EXPECT_EQ(attrs.value(QStringLiteral("Server")), QStringLiteral("%1,%2").arg(s.host).arg(s.port));

    // A second window shows what was written.
    TForm_SJKLJPZ again(cc.registry, cc.ini());
    EXPECT_EQ(again.databaseBox()->text(), s.database);
    EXPECT_EQ(again.passwordBox()->text(), s.password);

    // The hidden choices are written back as they were read.
    ini.useExternalMenu = QStringLiteral("1");
    ini.yz = QStringLiteral("yes");
    // The write has to come before the third window is built, because a window fills itself from
    // the file on construction.
    ASSERT_TRUE(ini.write(cc.ini()));
    TForm_SJKLJPZ third(cc.registry, cc.ini());
    ASSERT_TRUE(cc.confirm(third, s, s.database, s.password));
    ASSERT_EQ(ini.read(cc.ini()), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.useExternalMenu, QStringLiteral("1"));
    EXPECT_EQ(ini.yz, QStringLiteral("yes"));
    // This test never sets hsz, unlike the two values above it.
    EXPECT_EQ(ini.hsz, QStringLiteral("yes"));
}

TEST(ConnectionWindow, UnwritableDataSourceListIsCode01)
{
    QTemporaryDir dir;
    // A plain file stands where the list's path needs a directory, so blocker/odbc.ini cannot be
    // created, whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataSourceRegistry registry(dir.filePath(QStringLiteral("blocker/odbc.ini")));
    MessageRecorder rec;
    TForm_SJKLJPZ w(registry, dir.filePath(QStringLiteral("ZORVEL.ini")));
    w.databaseBox()->setText(QStringLiteral("clinic"));
    // Only the database name is filled in. The answer is still 代码01, so the failed registration is
    // reported before login or server come into play.
    w.confirmClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("增加ODBC数据源失败 代码01！")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ZORVEL.ini"))));
}

// Fields that cannot be read are refused before anything is registered,
// tried or written, naming the field and putting the focus on it; the
// encryption and report server chosen are written under their own keys and
// shown again.
TEST(ConnectionWindow, UnreadableFieldsAreRefusedNamingThemAndChoicesAreKept)
{
    TestDatabase clinic(Backend::Postgres);
    const ConnectionSettings s = clinic.settings();
    ConnectionCase cc;
    QFile cert(cc.dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(cert.open(QIODevice::WriteOnly));
    cert.write("not a certificate\n");
    cert.close();

    MessageRecorder rec;
    TForm_SJKLJPZ w(cc.registry, cc.ini());
    w.show();
    // hasFocus is true only in a window that is on screen and active, and the cases below check
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.encryptionBox()->currentText(), QStringLiteral("不加密")); // a file without the key
    EXPECT_FALSE(w.rootCertificateBox()->isEnabled());
    w.encryptionBox()->setCurrentText(QStringLiteral("验证服务器证书"));
    EXPECT_TRUE(w.rootCertificateBox()->isEnabled());
    // Back to no encryption, so the certificate box is off again before the cases start.
    w.encryptionBox()->setCurrentText(QStringLiteral("不加密"));

    // The colon form of the server, where confirm's own default uses the comma form.
    const QString good = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
    struct Case {
        QString server;
        QString reportServer;
        const char* encryption;
        QString certificate;
        // Points at a box owned by w, so the cases must not outlive the window.
        QLineEdit* focus;
        const char* first; // how the message begins
    } const cases[] = {
        {QStringLiteral("db1,,db2"), {}, "不加密", {}, w.serverBox(), "“服务器名”写得不对：有多余的逗号"},
        {good + QStringLiteral(", db2"), {}, "不加密", {}, w.serverBox(), "“服务器名”写得不对：不能有空格"},
        {QStringLiteral("'db1'"), {}, "要求加密", {}, w.serverBox(), "“服务器名”写得不对：不能有引号"},
        {good, QStringLiteral("db2:99999"), "不加密", {}, w.reportServerBox(), "“报表服务器”写得不对：端口"},
        {good, {}, "验证服务器证书", {}, w.rootCertificateBox(), "验证服务器证书要选择“根证书文件”"},
        {good, {}, "验证服务器证书", cc.dir.filePath(QStringLiteral("none.crt")), w.rootCertificateBox(),
         "“根证书文件”不存在"},
        {good, {}, "验证服务器证书", cert.fileName(), w.rootCertificateBox(), "“根证书文件”不是证书"},
    };
    // Database, login and password are right in every case, which leaves the field under test as
    // the reason for refusal. The bad port is 99999, above the highest possible 65535; the
    // certificate is in turn not given, not there, and there but plain text.
    for (const Case& c : cases) {
        rec->clear();
        // confirm does not touch these three boxes, so each round sets them all; otherwise a bad
        // value from the round before would be refused instead.
        w.reportServerBox()->setText(c.reportServer);
        w.encryptionBox()->setCurrentText(QString::fromUtf8(c.encryption));
        w.rootCertificateBox()->setText(c.certificate);
        EXPECT_FALSE(cc.confirm(w, s, s.database, s.password, c.server)) << c.first;
        ASSERT_EQ(rec->texts().size(), 1) << c.first;
        EXPECT_TRUE(rec->texts().first().startsWith(QString::fromUtf8(c.first))) << rec->texts().first().toStdString();
        EXPECT_TRUE(c.focus->hasFocus()) << c.first;
        EXPECT_FALSE(QFile::exists(cc.ini())) << c.first;
        // An empty entry shows that the refusal came before the data source was registered, not
        // only before the file was written.
        EXPECT_TRUE(cc.registry.attributes(s.database).isEmpty()) << c.first;
    }

    // Encryption off and a report server: the server is asked without TLS
    // (sslmode=disable), and both are written and shown again.
    rec->clear();
    // The certificate box still holds notes.txt from the last case. With encryption off that must
    // not stop the confirm.
    w.encryptionBox()->setCurrentText(QStringLiteral("不加密"));
    // Spaces around the whole text are dropped: " db2:5433,db3 " is stored as "db2:5433,db3".
    // Spaces inside a server list are refused, as the second case above shows.
    w.reportServerBox()->setText(QStringLiteral(" db2:5433,db3 "));
    ASSERT_TRUE(cc.confirm(w, s, s.database, s.password, good)) << rec->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.acceptedSettings().encryption, ConnectionSettings::Encryption::Off);
    ZorvelIni ini;
    ASSERT_EQ(ini.read(cc.ini()), ZorvelIni::ReadResult::Ok);
    // The file keeps the English keyword, not the Chinese text of the box.
    EXPECT_EQ(ini.encryption, QStringLiteral("disable"));
    EXPECT_EQ(ini.reportServer, QStringLiteral("db2:5433,db3"));
    TForm_SJKLJPZ again(cc.registry, cc.ini());
    EXPECT_EQ(again.encryptionBox()->currentText(), QStringLiteral("不加密"));
    EXPECT_EQ(again.reportServerBox()->text(), QStringLiteral("db2:5433,db3"));
}

// A server proposed to the window (a clinic just moved there) shows as a
// server field that reads back as the same hosts and ports.
TEST(ConnectionWindow, AProposedServerReadsBackAsTheSameHostsAndPorts)
{
    ConnectionCase cc;
    TForm_SJKLJPZ w(cc.registry, cc.ini());
    // A comma is followed by a port in "db1,5433" but by a second host in "db1,db2". Brackets keep
    // the colons of an IPv6 address apart from the one before a port.
    for (const char* typed : {"db1", "db1,5433", "db1:5433", "db1:5433,db2:5433", "db1:5432,db2:5433", "db1,db2",
                              "[::1]:5433", "[fe80::1%eth0]", "db1:5433,[::1]"}) {
        SCOPED_TRACE(typed);
        const ConnectionSettings s =
            ConnectionSettings::server(QString::fromUtf8(typed), QStringLiteral("clinic"), QStringLiteral("desk"), {});
        // The same window takes every proposal, so each must fully replace the one before.
        w.propose(s);
        const ConnectionSettings shown =
            ConnectionSettings::server(w.serverBox()->text(), QStringLiteral("clinic"), QStringLiteral("desk"), {});
        // Compares the parsed settings, not the text, so the window may show "db1,5433" in another
        // form as long as it means the same.
        EXPECT_EQ(shown.host, s.host) << w.serverBox()->text().toStdString();
        EXPECT_EQ(shown.port, s.port) << w.serverBox()->text().toStdString();
        EXPECT_EQ(shown.ports, s.ports) << w.serverBox()->text().toStdString();
        // An empty second value means no complaint: the text shown must also pass the check that
        // refuses unreadable fields.
        EXPECT_TRUE(ServerSetup::unreadableField({{}, {}, {}, w.serverBox()->text()}).second.isEmpty())
            << w.serverBox()->text().toStdString();
    }
}

class PasswordWindow : public DbTest {
protected:
    // Gives the password as stored for the nth row of that name, in RID order. A missing row gives
    // a text that stands out in a failed check.
    QString stored(int nth = 0)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT PassWord FROM MZ_User WHERE UserName = ? ORDER BY RID"),
                                {QStringLiteral("何晓梅")});
        // Steps nth + 1 times, as a query starts before its first row: nth 1 calls next twice and
        // stops on the second row.
        for (int i = 0; i <= nth; ++i)
            if (!q.next())
                return QStringLiteral("<no row>");
        return q.value(0).toString();
    }
};

TEST_P(PasswordWindow, ChangeRules)
{
    // A second row of the same name and department.
    db().exec(QStringLiteral("INSERT INTO MZ_User (UserName, MedOffice, UseFlag, PassWord) VALUES ('何晓梅', '内科', '启用', 'x')"));
    // Name and department now fit two rows, the earlier one with password 123 and the new one
    // holding x. A change has to reach both.
    LoginContext ctx = LoginContext::forOperator(db(), QStringLiteral("内科"), QStringLiteral("何晓梅"));
    MessageRecorder rec;
    TForm_Xgmm w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.oldPasswordBox()->hasFocus());

    auto fill = [&](const char* o, const char* n, const char* c) {
        w.oldPasswordBox()->setText(QString::fromUtf8(o));
        w.newPasswordBox()->setText(QString::fromUtf8(n));
        w.confirmationBox()->setText(QString::fromUtf8(c));
        w.confirmClicked();
    };
    // New password and confirmation agree, so only the wrong old password can be the reason.
    fill("12", "a", "a");
    EXPECT_EQ(rec->last(), QStringLiteral("原密码不正确,请重新录入！"));
    EXPECT_TRUE(w.oldPasswordBox()->text().isEmpty() && w.newPasswordBox()->text().isEmpty()
                && w.confirmationBox()->text().isEmpty());
    fill("123", "a", "b");
    EXPECT_EQ(rec->last(), QStringLiteral("新密码与效验密码不一致,请重新录入！"));
    // Still the old password: the refused change wrote nothing.
    EXPECT_EQ(password::verify(stored(), QStringLiteral("123")), password::Verdict::Match);

    // Outer spaces are dropped from all three boxes. Otherwise " neu " and "neu  " would count as
    // different and the stored password would not match "neu".
    fill(" 123 ", " neu ", "neu  ");
    EXPECT_EQ(rec->last(), QStringLiteral("密码修改成功！"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    for (int row : {0, 1})
        EXPECT_EQ(password::verify(stored(row), QStringLiteral("neu")), password::Verdict::Match) << row;

    // An empty new password is accepted, and then an empty old one.
    TForm_Xgmm second(ctx);
    second.show();
    second.oldPasswordBox()->setText(QStringLiteral("neu"));
    // The new password and its confirmation are left empty, so they agree with each other.
    second.confirmClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("密码修改成功！"));
    EXPECT_EQ(password::verify(stored(), QString()), password::Verdict::Match);
    // By keyboard alone: Enter walks the boxes and confirms in the last one.
    TForm_Xgmm third(ctx);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    // Nothing is typed in the first box because the stored password is now empty, left so by the
    // second window.
    QTest::keyClick(third.oldPasswordBox(), Qt::Key_Return);
    ASSERT_TRUE(third.newPasswordBox()->hasFocus());
    QTest::keyClicks(third.newPasswordBox(), QStringLiteral("z"));
    QTest::keyClick(third.newPasswordBox(), Qt::Key_Return);
    ASSERT_TRUE(third.confirmationBox()->hasFocus());
    QTest::keyClicks(third.confirmationBox(), QStringLiteral("z"));
    QTest::keyClick(third.confirmationBox(), Qt::Key_Return);
    EXPECT_EQ(rec->last(), QStringLiteral("密码修改成功！"));
    EXPECT_EQ(password::verify(stored(), QStringLiteral("z")), password::Verdict::Match);
}

// A TEST_P does not run until its fixture is instantiated.
ZORVEL_BOTH_BACKENDS(PasswordWindow);

TEST(TimeFormatWindow, SetsTheFormatsTheProgramRendersWith)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("workstation.ini"));
    MessageRecorder rec;
    // Connected before the confirm, since a spy records only the signals sent after it was made.
    QSignalSpy announced(&DateFormats::instance(), &DateFormats::changed);
    TForm_SZSJGS w(nullptr, path);
    EXPECT_FALSE(w.oldBox(0)->text().isEmpty());
    EXPECT_TRUE(w.newBox(0)->text().isEmpty());
    ASSERT_TRUE(w.confirmClicked());
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("时间格式设置成功！")});
    EXPECT_GE(announced.count(), 1);
    // Only the shape is checked, as in 2018-03-05 15:04:05, because the box shows a time that
    // differs from run to run.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(w.newBox(0)->text())
                    .hasMatch())
        << w.newBox(0)->text().toStdString();
    EXPECT_TRUE(w.newBox(1)->text().isEmpty());
    EXPECT_TRUE(w.newBox(2)->text().isEmpty());

    // Reads the file afresh, so this proves what was saved; the checks on DateFormats below prove
    // that the running program uses it too.
    const WorkstationSettings s = WorkstationSettings::load(path);
    EXPECT_EQ(s.shortDate, QStringLiteral("yyyy-MM-dd"));
    // Text between single quotes is taken literally, including the space after 月: 5 March 2018
    // would read 2018年3月 5日.
    EXPECT_EQ(s.longDate, QStringLiteral("yyyy'年'M'月 'd'日'"));
    EXPECT_EQ(s.timeFormat, QStringLiteral("HH:mm:ss"));
    const DateFormats& f = DateFormats::instance();
    // This midnight value is shown as a date alone, while the next one, at 15:04:05, keeps its
    // time.
    EXPECT_EQ(f.value(QStringLiteral("1900-01-01 00:00:00")), QStringLiteral("1900-01-01"));
    EXPECT_EQ(f.value(QStringLiteral("2018-03-05 15:04:05")), QStringLiteral("2018-03-05 15:04:05"));
    EXPECT_EQ(f.longDate(), QStringLiteral("yyyy'年'M'月 'd'日'"));

    // A settings file that cannot be written: the message, and the window stays.
    rec->clear();
    // A directory takes the settings file's name, so opening it for writing fails whatever the
    // rights.
    QDir().mkpath(dir.filePath(QStringLiteral("blocked.ini")));
    TForm_SZSJGS failing(nullptr, dir.filePath(QStringLiteral("blocked.ini")));
    EXPECT_FALSE(failing.confirmClicked());
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("时间格式设置失败！")});
    EXPECT_NE(failing.result(), QDialog::Accepted);
}

TEST(DateFormats, WithoutDateSettingsTheClinicsFormsWhateverTheLocale)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("new.ini"));
    const QString otherKeys = dir.filePath(QStringLiteral("other.ini"));
    const QString named = dir.filePath(QStringLiteral("named.ini"));
    // Returns nothing because ASSERT_TRUE needs a void function. A failed assert leaves only the
    // lambda, and the test goes on.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Has other sections but no DateTime, so the date formats must come out as if there were no
    // file.
    write(otherKeys, "[Login]\nStockMode=1\n[Embedded]\nDatabasePassword=x\n");
    // A format of its own that asks for month and day names.
    write(named, "[DateTime]\nShortDate=d MMM yyyy ddd\n");

    // Keeps the default locale to put back at the end; it applies to the whole process.
    const QLocale before;
    // A locale with day-first dates and English names, so any format or name taken from it would
    // show up below.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    DateFormats& f = DateFormats::instance();
    const QDate day(2026, 12, 15);
    for (const QString& path : {missing, otherKeys}) {
        SCOPED_TRACE(path.toStdString());
        f.reload(path);
        EXPECT_EQ(f.date(day), QStringLiteral("2026-12-15"));
        EXPECT_EQ(f.dateTime(QDateTime(day, QTime(8, 5, 9))), QStringLiteral("2026-12-15 08:05:09"));
        // An evening hour shows the 24-hour clock: 20:05:09, with no morning or afternoon mark.
        EXPECT_EQ(f.dateTime(QDateTime(day, QTime(20, 5, 9))), QStringLiteral("2026-12-15 20:05:09"));
        EXPECT_EQ(f.value(QStringLiteral("1900-01-01 00:00:00")), QStringLiteral("1900-01-01"));
        // The forms the time-format window writes.
        EXPECT_EQ(f.shortDate(), QStringLiteral("yyyy-MM-dd"));
        EXPECT_EQ(f.longDate(), QStringLiteral("yyyy'年'M'月 'd'日'"));
        EXPECT_EQ(f.timeFormat(), QStringLiteral("HH:mm:ss"));
        EXPECT_TRUE(f.amDesignator().isEmpty());
        EXPECT_TRUE(f.pmDesignator().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missing)); // reading creates nothing
    // The first value is the default without a file, the next one is read from the Login section.
    EXPECT_EQ(WorkstationSettings::load(missing).stockMode, QStringLiteral("2"));
    EXPECT_EQ(WorkstationSettings::load(otherKeys).stockMode, QStringLiteral("1"));
    EXPECT_EQ(WorkstationSettings::load(otherKeys).embeddedPassword, QStringLiteral("x"));

    f.reload(named);
    // Names stay Chinese under the English locale: d, MMM, yyyy and ddd give 15, 12月, 2026 and 周二,
    // a Tuesday.
    EXPECT_EQ(f.date(day), QStringLiteral("15 12月 2026 周二"));
    // The file sets no time format, so the time still takes the form HH:mm:ss.
    EXPECT_EQ(f.dateTime(QDateTime(day, QTime(8, 5, 9))), QStringLiteral("15 12月 2026 周二 08:05:09"));

    // The checks above are EXPECTs, which do not leave the test on failure, so the locale and
    // formats are restored either way.
    QLocale::setDefault(before);
    // Loading a file that does not exist brings back the default forms; otherwise later tests in
    // this process would render dates with the named format.
    f.reload(missing);
}

} // namespace
