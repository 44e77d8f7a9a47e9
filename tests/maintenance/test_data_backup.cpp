// 数据备份 and 数据恢复: files chosen in the file window, real backups of the
// embedded file and of the server, refusals that change nothing, and the
// login opening again on a restored database.
#include "db/DataSourceRegistry.h"
#include "db/Transaction.h"
#include "maintenance/DataBackup.h"
#include "maintenance/DataBackupCommands.h"
#include "maintenance/MaintenanceSupport.h"
#include "doctor/DrugList.h"
#include "pharmacy/DrugPickList.h"
#include "schema/Backup.h"
#include "schema/Setup.h"
#include "startup/BackgroundBackup.h"
#include "startup/TForm_LongIn.h"
#include "stock/Ledger.h"
#include "stock/Stock.h"
#include "support/Child.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Answers the next file window with file (or leaves it when file is
// empty), noting the file it proposed.
void answerFileWindow(const QString& file, QString* proposed = nullptr, bool acceptProposed = false)
{
    whenShown<QFileDialog>([=](QFileDialog* d) {
        if (proposed)
            *proposed = d->selectedFiles().value(0);
        if (acceptProposed) {
            static_cast<QDialog*>(d)->accept();
            return;
        }
        if (file.isEmpty()) {
            d->reject();
            return;
        }
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
}

QString clinicNameIn(const QString& file)
{
    // A connection of its own under a unique name, so looking into a file does not disturb the
    // connection being tested.
    Connection c(uniqueName(QStringLiteral("look")));
    c.configure(ConnectionSettings::embedded(file));
    return c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString();
}

// The clinic name serves as a marker in these tests: set to a different value before and after a
// backup, it tells which state a file holds.
void setClinicName(Connection& c, const QString& name)
{
    c.exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {name});
}

// Returns bare file names, not paths, of the copies a restore puts beside the database; callers
// join them to the folder again.
QStringList keptFiles(const QString& database)
{
    const QFileInfo f(database);
    return f.absoluteDir().entryList({f.fileName() + QStringLiteral(".before-restore-*")}, QDir::Files);
}

// Runs the backup on both backends. Files go into a temporary folder that also acts as the
// program's home folder, and main_ is the parent window for the dialogs.
class DataBackupTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx_ = administratorOn(db());
    }
    QString file(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    LoginContext ctx_;
    QWidget main_;
};

TEST_P(DataBackupTest, BackupIntoTheChosenFileAndAskBeforeReplacingOne)
{
    MessageRecorder rec;
    setClinicName(db(), QStringLiteral("甲门诊"));
    const QString target = file(server() ? QStringLiteral("今天.dump") : QStringLiteral("今天.db"));
    QString proposed;
    answerFileWindow(target, &proposed);
    runDataBackup(&main_, ctx_, dir_.path());

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The embedded file's under the day's name, compressed, as the day's backup.
    EXPECT_EQ(proposed, QDir(file(QStringLiteral("backups")))
                            .filePath(server() ? QStringLiteral("%1-%2.dump").arg(db().settings().database, day)
                                               : QStringLiteral("KORAData-%1.db.gz")
                                                     .arg(QDate::currentDate().toString(u"yyyyMMdd"))));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据备份完成：\n%1").arg(target)});
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
    if (server()) {
        QFile dump(target);
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        EXPECT_EQ(dump.read(5), QByteArray("PGDMP")); // pg_dump's custom format
    } else {
        EXPECT_EQ(schema::inspectEmbedded(target).found, schema::Existing::Clinic);
        EXPECT_EQ(clinicNameIn(target), QStringLiteral("甲门诊"));
    }

    // The same file again: asked with Cancel preset; No leaves it as it was.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    setClinicName(db(), QStringLiteral("乙门诊"));
    rec->clear();
    rec->answers = {false};
    answerFileWindow(target);
    runDataBackup(&main_, ctx_, dir_.path());
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);

    // Yes replaces it; leaving the file window does nothing at all.
    if (!server()) {
        rec->clear();
        rec->answers = {true};
        answerFileWindow(target);
        runDataBackup(&main_, ctx_, dir_.path());
        EXPECT_EQ(rec->last(), QStringLiteral("数据备份完成：\n%1").arg(target));
        EXPECT_EQ(clinicNameIn(target), QStringLiteral("乙门诊"));
    }
    rec->clear();
    answerFileWindow({});
    runDataBackup(&main_, ctx_, dir_.path());
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(DataBackupTest, BackupFailuresSayWhyAndLeaveTheDatabaseAsItWas)
{
    // A file stands where the folder should be (root ignores folder rights).
    QFile blocker(file(QStringLiteral("备份")));
    // Opening for writing creates the file 备份, so 备份/clinic.db asks for a folder where a plain
    // file stands.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataBackup backup(db(), dir_.path());
    const QString unwritable = file(QStringLiteral("备份/clinic.db"));
    DataBackup::Result r = backup.backUp(unwritable);
    EXPECT_FALSE(r.ok);
    // The first line says that the database is unchanged; the reason follows and must name the
    // path that stood in the way.
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("数据备份没有完成，当前数据库没有改动。\n"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(file(QStringLiteral("备份")))) << r.message.toStdString();

    if (server()) {
        // No client tools on the way: the message says what to install.
        const QByteArray path = qgetenv("PATH");
        // PATH points at the temporary folder, which has no pg_dump, for this one call. It is put
        // back before the checks because the environment belongs to the whole process, later tests
        // included.
        qputenv("PATH", dir_.path().toLocal8Bit());
        r = backup.backUp(file(QStringLiteral("clinic.dump")));
        qputenv("PATH", path);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("pg_dump"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("postgresql-client"))) << r.message.toStdString();
        // A backup that could not start must not leave a file that looks like one.
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("clinic.dump"))));
    } else {
        // The database file itself, under another spelling of its name.
        const QFileInfo live(db().settings().file);
        // The /./ gives a different string for the same file, so a plain comparison of names would
        // miss it and the backup would be written over the database in use.
        r = backup.backUp(live.absolutePath() + QStringLiteral("/./") + live.fileName());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QStringLiteral("不能备份到正在使用的数据库文件本身，请另选一个文件。"));
    }
    // The connection still answers and the data is still there after the failed attempts.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MedOffice WHERE MedOffice = '内科'")).toInt(), 1);
    if (!server()) {
        EXPECT_EQ(schema::inspectEmbedded(db().settings().file).found, schema::Existing::Clinic);
    }
}

// The proposed copy goes into the backups folder under the day's name,
// compressed, and the folder keeps to the clinic's rule; the copy runs behind
// a progress window whose 取消 leaves no file; without room on the disk
// nothing is written. On the server pg_dump runs behind the window too, and
// the folder's day copies are not the server's to prune.
TEST_P(DataBackupTest, ProposedCopyIsCompressedAndKeptByTheRuleCancelAndTooLittleRoomLeaveNothing)
{
    MessageRecorder rec;
    const QDir backups(file(QStringLiteral("backups")));
    ASSERT_TRUE(backups.mkpath(QStringLiteral(".")));
    // An old day's copy the rule no longer keeps, and a file of the admin's.
    for (const char* name : {"KORAData-20200101.db", "KORAData-手工.db"}) {
        QFile f(backups.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = '1' WHERE Type IN ('备份保留天数', '备份保留周数', "
                             "'备份保留月数')"));
    const QString today = server() ? QFileInfo(DataBackup(db(), dir_.path()).proposedFile(QDate::currentDate())).fileName()
                                   : QStringLiteral("KORAData-%1.db.gz").arg(QDate::currentDate().toString(u"yyyyMMdd"));

    struct Case {
        const char* what;
        bool cancel;
        const char* margin;
    } const cases[] = {{"cancelled", true, "0"}, {"too little room", false, "1000000000000"}, {"done", false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (server() && QString::fromUtf8(c.what) != QStringLiteral("done"))
            continue;
        rec->clear();
        db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = '备份磁盘余量'"),
                  {QString::fromLatin1(c.margin)});
        int progressWindows = 0;
        QPointer<QTimer> watch = whenShown<QProgressDialog>([&](QProgressDialog* d) {
            ++progressWindows;
            if (c.cancel)
                d->findChild<QPushButton*>()->click();
        });
        answerFileWindow(QString(), nullptr, /*acceptProposed=*/true);
        schema::BackupPace slow;
        slow.pagesPerStep = 1;
        slow.pauseMs = c.cancel ? 20 : 0;
        runDataBackup(&main_, ctx_, dir_.path(), slow);
        if (watch)
            watch->deleteLater();
        ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        const QStringList files = backups.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (QString::fromUtf8(c.what) == QStringLiteral("done")) {
            EXPECT_EQ(progressWindows, 1);
            EXPECT_EQ(rec->last(), QStringLiteral("数据备份完成：\n%1").arg(backups.filePath(today)));
            if (server()) {
                QStringList want = {QStringLiteral("KORAData-20200101.db"), QStringLiteral("KORAData-手工.db"), today};
                want.sort();
                EXPECT_EQ(files, want);
                continue;
            }
            EXPECT_EQ(files, QStringList({today, QStringLiteral("KORAData-手工.db")}));
            EXPECT_TRUE(schema::isCompressed(backups.filePath(today)));
        } else {
            EXPECT_EQ(progressWindows, c.cancel ? 1 : 0);
            EXPECT_TRUE(rec->last().contains(c.cancel ? QStringLiteral("数据备份已取消，没有留下备份文件")
                                                      : QStringLiteral("磁盘空间不足")))
                << rec->last().toStdString();
            EXPECT_EQ(files, QStringList({QStringLiteral("KORAData-20200101.db"), QStringLiteral("KORAData-手工.db")}));
        }
    }
}

ZORVEL_BOTH_BACKENDS(DataBackupTest);

TEST(ServerRestore, StaysWithItsAdministrator)
{
    // Always PostgreSQL, whatever the parameterised tests run on, because only the server refuses
    // to restore from inside the program.
    TestDatabase database(Backend::Postgres);
    auto c = database.connect();
    LoginContext ctx = administratorOn(*c);
    QWidget mainWindow;
    MessageRecorder rec;
    int fileWindows = 0;
    // A file window would be left at once; none may open.
    QPointer<QTimer> watch = whenShown<QFileDialog>([&](QFileDialog* d) {
        ++fileWindows;
        d->reject();
    });
    QTemporaryDir home;
    runDataRestore(&mainWindow, ctx, home.path());
    // Runs the event loop for a moment, so that a window opened late would still be noticed.
    QTest::qWait(30);
    // No window came, so the timer is still waiting; its handler refers to the local fileWindows
    // and must not outlive this test.
    if (watch)
        watch->deleteLater();
    EXPECT_EQ(rec->texts(), QStringList{DataBackup::serverRestoreMessage()});
    EXPECT_TRUE(rec->last().contains(QStringLiteral("pg_restore")));
    EXPECT_EQ(fileWindows, 0);
    EXPECT_FALSE(ctx.restartLogin);
}

// Restoring replaces the database file, so these tests work on a copy of the test database, named
// KORAData.db in a temporary folder. c_ is connected to that copy, ctx_ is the administrator's
// login on c_, and the clinic name 现用门诊 marks the state the backups are taken from.
class EmbeddedRestore : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to exist before c_ is configured for it on the next line.
        ASSERT_TRUE(QFile::copy(database_.settings().file, live()));
        c_.configure(ConnectionSettings::embedded(live()));
        ctx_ = administratorOn(c_);
        setClinicName(c_, QStringLiteral("现用门诊"));
    }
    QString live() const { return dir_.filePath(QStringLiteral("KORAData.db")); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    TestDatabase database_{Backend::Sqlite};
    QTemporaryDir dir_;
    Connection c_{uniqueName(QStringLiteral("live"))};
    LoginContext ctx_;
    QWidget main_;
};

TEST_F(EmbeddedRestore, ForeignDamagedAndDeclinedFilesChangeNothing)
{
    // Another program's database, a clinic file cut short, a text file, an
    // empty file, and the database itself.
    const QString foreign = file(QStringLiteral("other.db"));
    {
        Connection other(uniqueName(QStringLiteral("other")));
        other.configure(ConnectionSettings::embedded(foreign, true));
        other.exec(QStringLiteral("CREATE TABLE photos (name TEXT)"));
    }
    const QString damaged = file(QStringLiteral("damaged.db"));
    {
        QFile in(database_.settings().file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        bytes.truncate(bytes.size() / 3);
        bytes.append(QByteArray(4096, '\x5a'));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A compressed copy cut short.
    const QString cut = file(QStringLiteral("KORAData-20261201.db.gz"));
    schema::backupEmbedded(live(), cut);
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString text = file(QStringLiteral("notes.db"));
    const QString empty = file(QStringLiteral("empty.db"));
    for (const auto& [name, content] : {std::pair{text, QByteArray("not a database\n")}, std::pair{empty, QByteArray()}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MessageRecorder rec;
    for (const QString& chosen : {foreign, damaged, cut, text, empty}) {
        SCOPED_TRACE(chosen.toStdString());
        rec->clear();
        answerFileWindow(chosen);
        runDataRestore(&main_, ctx_, dir_.path());
        ASSERT_EQ(rec->entries.size(), 1); // said at once, nothing asked
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        EXPECT_TRUE(rec->last().startsWith(QStringLiteral("所选文件不能用来恢复，当前数据库没有改动。\n")))
            << rec->last().toStdString();
        EXPECT_TRUE(rec->last().contains(chosen));
    }
    rec->clear();
    answerFileWindow(live());
    runDataRestore(&main_, ctx_, dir_.path());
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("所选文件就是正在使用的数据库，请选择一个备份文件。")});

    // A healthy backup, but the confirmation is declined (Cancel is preset).
    const QString good = file(QStringLiteral("good.db"));
    schema::backupEmbedded(live(), good);
    setClinicName(c_, QStringLiteral("备份后改名"));
    rec->clear();
    rec->answers = {false};
    answerFileWindow(good);
    runDataRestore(&main_, ctx_, dir_.path());
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);

    EXPECT_EQ(c_.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString(), QStringLiteral("备份后改名"));
    EXPECT_TRUE(keptFiles(live()).isEmpty());
    EXPECT_FALSE(ctx_.restartLogin);
}

TEST_F(EmbeddedRestore, AcceptedRestoreKeepsTheCurrentFileAndTheLoginOpensAgainOnTheBackup)
{
    // A backup that still has 康复科, removed afterwards.
    c_.exec(QStringLiteral("INSERT INTO MZ_MedOffice (DM, MedOffice, UseFlag) VALUES ('09', '康复科', '启用')"));
    // The day's backup as the program takes it: compressed.
    const QString backupFile = file(QStringLiteral("backups/KORAData-20261201.db.gz"));
    schema::backupEmbedded(live(), backupFile);
    ASSERT_TRUE(schema::isCompressed(backupFile));
    c_.exec(QStringLiteral("DELETE FROM MZ_MedOffice WHERE MedOffice = '康复科'"));
    setClinicName(c_, QStringLiteral("备份后改名"));
    c_.close();

    MessageRecorder rec;
    DataSourceRegistry registry(file(QStringLiteral("odbc.ini")));
    int logins = 0;
    TForm_LongIn login(
        [&](LoginContext& ctx) {
            ++logins;
            if (logins > 1)
                return;
            QWidget mainWindow;
            mainWindow.show();
            rec->answers = {true};
            answerFileWindow(backupFile);
            runDataRestore(&mainWindow, ctx, dir_.path());
            EXPECT_FALSE(mainWindow.isVisible()); // the main window closes
            EXPECT_TRUE(ctx.restartLogin);
        },
        file(QStringLiteral("ZORVEL.ini")), dir_.path(), &registry, file(QStringLiteral("workstation.ini")));
    login.show();
    ASSERT_EQ(login.departmentBox()->findText(QStringLiteral("康复科")), -1);
    login.departmentBox()->setCurrentIndex(login.departmentBox()->findText(QStringLiteral("信息科")));
    login.fillOperators();
    login.operatorBox()->setEditText(QStringLiteral("Admin"));
    login.passwordBox()->setText(QStringLiteral("admin"));
    login.confirmClicked();

    ASSERT_EQ(logins, 1);
    ASSERT_GE(rec->entries.size(), 2) << rec->texts().join('|').toStdString();
    EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Notice);
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("数据恢复完成，请重新登录。"))) << rec->last().toStdString();
    const QStringList kept = keptFiles(live());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(rec->last().contains(kept[0]));
    EXPECT_EQ(clinicNameIn(file(kept[0])), QStringLiteral("备份后改名"));

    // The login window is back, on the restored database, with nothing typed.
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.passwordBox()->text().isEmpty());
    EXPECT_GT(login.departmentBox()->findText(QStringLiteral("康复科")), -1);
    EXPECT_EQ(clinicNameIn(live()), QStringLiteral("现用门诊"));
    login.departmentBox()->setCurrentIndex(login.departmentBox()->findText(QStringLiteral("信息科")));
    login.fillOperators();
    login.operatorBox()->setEditText(QStringLiteral("Admin"));
    login.passwordBox()->setText(QStringLiteral("admin"));
    login.confirmClicked();
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(login.context().clinicName, QStringLiteral("现用门诊"));
}

// The day's backup still running in the main window has the file open
// through its own connection: 数据恢复 stops it and goes ahead, leaving no
// half-written copy.
TEST_F(EmbeddedRestore, DaysBackupStillRunningStopsForTheRestore)
{
    const QString good = file(QStringLiteral("good.db.gz"));
    schema::backupEmbedded(live(), good);
    setClinicName(c_, QStringLiteral("备份后改名"));
    auto job = std::make_shared<DailyBackupJob>();
    job->database = live();
    job->folder = file(QStringLiteral("backups"));
    job->day = QDate(2026, 12, 2);
    job->pace.pagesPerStep = 1;
    job->pace.pauseMs = 20;
    QLabel note;
    auto* daily = new DailyBackupNote(job, &note, &main_);
    QSignalSpy progressed(daily->runner(), &BackgroundBackup::progressed);
    ASSERT_TRUE(progressed.wait(10000));
    ASSERT_TRUE(daily->runner()->isRunning());

    MessageRecorder rec;
    rec->answers = {true};
    answerFileWindow(good);
    runDataRestore(&main_, ctx_, dir_.path());
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("数据恢复完成，请重新登录。"))) << rec->last().toStdString();
    EXPECT_FALSE(daily->runner()->isRunning());
    EXPECT_EQ(note.text(), QStringLiteral("今日数据备份已停止"));
    EXPECT_EQ(QDir(job->folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(clinicNameIn(live()), QStringLiteral("现用门诊"));
}

// 数据恢复 while another workstation's program has the file open: refused
// before anything is asked, naming the lock, and that program's saves stay
// in the file that everybody reads. Once it has ended the restore goes ahead.
TEST_F(EmbeddedRestore, RefusedWhileAnotherWorkstationsProgramHasTheFileOpen)
{
    const QString good = file(QStringLiteral("good.db"));
    schema::backupEmbedded(live(), good);
    setClinicName(c_, QStringLiteral("备份后改名"));
    MessageRecorder rec;
    {
        ClinicProgram other(live());
        ASSERT_TRUE(other.isOpen());
        answerFileWindow(good);
        runDataRestore(&main_, ctx_, dir_.path());
        ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        EXPECT_TRUE(rec->last().startsWith(QStringLiteral("数据恢复没有完成，当前数据库没有改动。\n数据库 %1 正在被另一个程序使用")
                                               .arg(live())))
            << rec->last().toStdString();
        EXPECT_TRUE(rec->last().contains(QStringLiteral("本机进程 %1 test_maintenance").arg(other.pid())))
            << rec->last().toStdString();
        // Asked to restore all the same (the other program opened the file
        // after the confirmation).
        const DataBackup::Result r = DataBackup(c_, dir_.path()).restore(good);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("正在被另一个程序使用"))) << r.message.toStdString();
        EXPECT_TRUE(keptFiles(live()).isEmpty());
        EXPECT_FALSE(ctx_.restartLogin);

        ASSERT_EQ(other.exec(QStringLiteral("UPDATE MZ_Register SET HisName = '另一台改名'")), QString());
        EXPECT_EQ(c_.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString(), QStringLiteral("另一台改名"));
        other.end();
    }
    rec->clear();
    rec->answers = {true};
    answerFileWindow(good);
    runDataRestore(&main_, ctx_, dir_.path());
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("数据恢复完成，请重新登录。"))) << rec->last().toStdString();
    EXPECT_EQ(clinicNameIn(live()), QStringLiteral("现用门诊"));
    EXPECT_EQ(keptFiles(live()).size(), 1);
}

// A backup from before the stock ledger, restored while the program runs:
// the next stock change makes the ledger again instead of failing on the
// missing table.
TEST_F(EmbeddedRestore, BackupOlderThanTheLedgerGetsItOnTheNextStockChange)
{
    // MIN over an empty table gives null, so the check below also makes sure that there is a stock
    // batch to change.
    const QVariant batch = c_.scalar(QStringLiteral("SELECT MIN(RID) FROM MZ_YF"));
    ASSERT_FALSE(batch.isNull());
    stock::prepareLedger(c_); // known to hold the ledger from here on
    const QString old = file(QStringLiteral("old.db"));
    schema::backupEmbedded(live(), old);
    {
        Connection o(uniqueName(QStringLiteral("old")));
        o.configure(ConnectionSettings::embedded(old));
        // Dropped from the backup only, which makes it look like a file from before the ledger;
        // the database in use keeps the table.
        o.exec(QStringLiteral("DROP TABLE MZ_KCLS"));
    }
    // Used directly, without the windows, because only the change of file under the open
    // connection c_ matters here.
    DataBackup backup(c_, dir_.path());
    ASSERT_TRUE(backup.restore(old).ok);

    {
        Transaction t(c_);
        ASSERT_TRUE(stock::giveBack(c_, batch, 3, {stock::Kind::Correction, {}, {}, {}, QStringLiteral("测试"), {}}));
        t.commit();
    }
    // One correction row for the batch shows that the ledger was made again and took this change;
    // reconcile then finds nothing to report.
    EXPECT_EQ(c_.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '更正' AND YFRID = ?"), {batch}).toInt(), 1);
    EXPECT_TRUE(stock::reconcile(c_).empty());
}

// The stock lists kept by the stock windows and the doctor station from
// before a restore are not taken for the restored file's, even when the
// restored file's change count has come back to the one kept by the time
// the list is opened again.
TEST_F(EmbeddedRestore, StockListsKeptBeforeARestoreAreReadAnew)
{
    const QString backupFile = file(QStringLiteral("before.db"));
    // Taken before the rename, so the name 恢复前改名 exists only in the database about to be replaced.
    schema::backupEmbedded(live(), backupFile);
    c_.exec(QStringLiteral("UPDATE MZ_YF SET YPMC = '恢复前改名' WHERE RID = (SELECT MIN(RID) FROM MZ_YF)"));
    // Builds a new DrugPickList on each call, so rows that outlive a call can only come from a
    // store shared between such lists. The filter then counts the renamed drug: 1 before the
    // restore, 0 after it.
    const auto read = [&] {
        DrugPickList list(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        list.load(c_, QStringLiteral("MZ_YF"), QStringLiteral("RID"));
        list.setFilter(QStringLiteral("恢复"));
        return list.count();
    };
    ASSERT_EQ(read(), 1);
    // The doctor station's list, kept by its window across the restore.
    const QString kind = c_.scalar(QStringLiteral("SELECT YPFL FROM MZ_YF WHERE RID = (SELECT MIN(RID) FROM MZ_YF)"))
                             .toString()
                             .trimmed();
    // The choice has to be one that lists the renamed batch, whose class depends on the test data;
    // without it the first count would be 0 and prove nothing.
    const DrugList::Choice choice = kind == QStringLiteral("中草药") ? DrugList::Choice::Herbal : DrugList::Choice::All;
    // Declared outside the lambda, unlike the pick list, so the same object is loaded before and
    // after the restore with whatever it has kept.
    DrugList doctors({DrugList::Column::YPMC});
    const auto doctorsRead = [&] {
        doctors.load(c_, true, choice, false);
        int n = 0;
        for (int r = 0; r < doctors.rowCount(); ++r)
            n += doctors.drug(r).ypmc == QStringLiteral("恢复前改名") ? 1 : 0;
        return n;
    };
    ASSERT_EQ(doctorsRead(), 1);

    DataBackup backup(c_, dir_.path());
    ASSERT_TRUE(backup.restore(backupFile).ok);
    // Brings the change count level. If the backup stands at n, the rename put the old file at n+1
    // when the lists were read; the restored file starts at n and this update takes it to n+1 as
    // well. A list that compared only the count would take its old rows for current.
    c_.exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL + 1 WHERE RID = (SELECT MAX(RID) FROM MZ_YF)"));
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(doctorsRead(), 0);
}

} // namespace
