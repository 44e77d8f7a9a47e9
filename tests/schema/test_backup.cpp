// zorvel-setup --backup / --restore on the embedded database, run as the
// real program against real files.
#include "db/Connection.h"
#include "db/Transaction.h"
#include "schema/Backup.h"
#include "schema/Setup.h"
#include "support/Child.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

struct ToolRun {
    int code;
    QString out;
};

ToolRun tool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZORVEL_SETUP_EXE), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

QByteArray digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class Backup : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        schema::SetupOptions options;
        options.adminPassword = QStringLiteral("secret");
        options.clinicName = QStringLiteral("甲门诊");
        schema::setupEmbedded(db(), options);
        setClinicName(db(), QStringLiteral("乙门诊"));
    }

    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QString db() const { return path(QStringLiteral("KORAData.db")); }

    static QString connectionName() { return QUuid::createUuid().toString(QUuid::Id128); }

    static void setClinicName(const QString& file, const QString& name)
    {
        Connection c(connectionName());
        c.configure(ConnectionSettings::embedded(file));
        c.exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {name});
    }

    static QString clinicName(const QString& file)
    {
        ConnectionSettings s = ConnectionSettings::embedded(file);
        s.readOnly = true;
        Connection c(connectionName());
        c.configure(s);
        return c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString();
    }

    // Files of the folder other than the database and its journals.
    QStringList others() const
    {
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("KORAData.db")) && n.size() <= 15; });
        return names;
    }

    QTemporaryDir dir_;
};

TEST_F(Backup, CopiesTheCommittedStateWhileAWriteTransactionIsOpen)
{
    Connection writer(connectionName());
    writer.configure(ConnectionSettings::embedded(db()));
    Transaction t(writer);
    writer.exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("未提交")});
    // Several megabytes: more than the page cache holds, so the open
    // transaction's pages are already written out to the log.
    writer.exec(QStringLiteral("CREATE TABLE scratch AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 6000) SELECT i, randomblob(1000) AS b FROM n"));

    const QString copy = path(QStringLiteral("backups/copy.db"));
    const ToolRun r = tool({QStringLiteral("--backup"), copy, QStringLiteral("--embedded"), db()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    t.rollback();
    // One finished file: no journal and no hidden build file left behind.
    EXPECT_EQ(QDir(path(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("copy.db")});

    EXPECT_EQ(schema::inspectEmbedded(copy).found, schema::Existing::Clinic);
    EXPECT_EQ(clinicName(copy), QStringLiteral("乙门诊"));
    ConnectionSettings s = ConnectionSettings::embedded(copy);
    s.readOnly = true;
    Connection c(connectionName());
    c.configure(s);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'scratch'")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    c.close();
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(Backup, RestoreRefusesWhatIsNotAHealthyClinicAndKeepsTheCurrentFile)
{
    const QString good = path(QStringLiteral("good.db"));
    ASSERT_EQ(tool({QStringLiteral("--backup"), good, QStringLiteral("--embedded"), db()}).code, 0);

    const QString text = path(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("这不是数据库 / not a database\n");
    }
    const QString foreign = path(QStringLiteral("other.db"));
    {
        Connection c(connectionName());
        c.configure(ConnectionSettings::embedded(foreign, true));
        c.exec(QStringLiteral("CREATE TABLE notes (body TEXT)"));
        c.exec(QStringLiteral("INSERT INTO notes VALUES ('x')"));
    }
    const QString damaged = path(QStringLiteral("damaged.db"));
    ASSERT_TRUE(QFile::copy(good, damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString missing = path(QStringLiteral("missing.db"));

    setClinicName(db(), QStringLiteral("丁门诊"));
    const QByteArray before = digest(db());
    const QStringList filesBefore = others();
    for (const QString& bad : {text, foreign, damaged, missing}) {
        SCOPED_TRACE(bad.toStdString());
        const ToolRun r = tool({QStringLiteral("--restore"), bad, QStringLiteral("--embedded"), db()});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("不是完好的门诊数据库"))) << r.out.toStdString();
        EXPECT_EQ(digest(db()), before);
        EXPECT_EQ(others(), filesBefore);
    }
    EXPECT_EQ(clinicName(db()), QStringLiteral("丁门诊"));

    // A healthy backup goes in; the file it replaces is kept.
    const ToolRun r = tool({QStringLiteral("--restore"), good, QStringLiteral("--embedded"), db()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(clinicName(db()), QStringLiteral("乙门诊"));
    QStringList kept = QDir(dir_.path()).entryList({QStringLiteral("KORAData.db.before-restore-*")}, QDir::Files);
    kept.removeIf([](const QString& n) { return n.endsWith(QLatin1String("-wal")); }); // its journal goes with it
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(clinicName(path(kept.front())), QStringLiteral("丁门诊"));
    EXPECT_TRUE(r.out.contains(kept.front())) << r.out.toStdString();
}

TEST_F(Backup, DailyBackupOncePerDayKeepsTheNewestThirty)
{
    const QString folder = path(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Files the pruning must not touch: not day names.
    for (const QString& name : {QStringLiteral("KORAData-manual.db"), QStringLiteral("KORAData-20260299.db"),
                                QStringLiteral("notes.txt")}) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QDate first(2026, 1, 1);
    for (int d = 0; d < 32; ++d)
        EXPECT_FALSE(schema::dailyBackup(db(), folder, first.addDays(d)).isEmpty()) << d;

    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names.size(), 33);
    for (const QString& name : {QStringLiteral("KORAData-manual.db"), QStringLiteral("KORAData-20260299.db"),
                                QStringLiteral("notes.txt"), QStringLiteral("KORAData-20260103.db"),
                                QStringLiteral("KORAData-20260201.db")})
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    for (const QString& name : {QStringLiteral("KORAData-20260101.db"), QStringLiteral("KORAData-20260102.db")})
        EXPECT_FALSE(names.contains(name)) << name.toStdString();

    // Reading the database for its copies leaves no index or log files by it.
    EXPECT_FALSE(QFile::exists(db() + QStringLiteral("-shm")));
    EXPECT_FALSE(QFile::exists(db() + QStringLiteral("-wal")));

    // A second login the same day leaves that day's copy as it was.
    setClinicName(db(), QStringLiteral("戊门诊"));
    EXPECT_TRUE(schema::dailyBackup(db(), folder, first.addDays(31)).isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 33);
    EXPECT_EQ(clinicName(QDir(folder).filePath(QStringLiteral("KORAData-20260201.db"))), QStringLiteral("乙门诊"));
}

// The program's own backups look at and copy its open file through SQLite
// alone: a handle of their own on it, once closed, would take the program's
// locks with it, and the next program to close the file would remove the log
// the program still writes into.
TEST_F(Backup, SavesAfterTheProgramsOwnBackupAreSeenByOthersKeptInBackupsAndSurviveACrash)
{
    for (const bool daily : {true, false}) {
        SCOPED_TRACE(daily ? "daily" : "数据备份");
        test::ClinicProgram clinic(db());
        ASSERT_TRUE(clinic.isOpen());
        const QString folder = path(daily ? QStringLiteral("daily") : QStringLiteral("chosen"));
        ASSERT_EQ(daily ? clinic.dailyBackup(folder) : clinic.backup(QDir(folder).filePath(QStringLiteral("b.db"))),
                  QString());
        ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

        // Another workstation's program opens the file and ends.
        test::ClinicProgram other(db());
        ASSERT_TRUE(other.isOpen());
        other.end();

        const QString saved = daily ? QStringLiteral("己门诊") : QStringLiteral("庚门诊");
        ASSERT_EQ(clinic.exec(QStringLiteral("UPDATE MZ_Register SET HisName = '%1'").arg(saved)), QString());

        // A third program's backup holds the save.
        const QString third = QDir(folder).filePath(QStringLiteral("third.db"));
        const ToolRun r = tool({QStringLiteral("--backup"), third, QStringLiteral("--embedded"), db()});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_EQ(clinicName(third).toStdString(), saved.toStdString());

        // So does the file after the program was killed.
        clinic.kill();
        EXPECT_EQ(schema::inspectEmbedded(db()).found, schema::Existing::Clinic);
        EXPECT_EQ(clinicName(db()).toStdString(), saved.toStdString());
    }
}

// Putting a file in place of one that a program has open would leave that
// program writing into the file kept aside.
TEST_F(Backup, RestoreAndReplacingAreRefusedWhileAProgramHasTheDatabaseOpen)
{
    const QString good = path(QStringLiteral("good.db"));
    ASSERT_EQ(tool({QStringLiteral("--backup"), good, QStringLiteral("--embedded"), db()}).code, 0);
    setClinicName(db(), QStringLiteral("丁门诊"));
    const QList<QStringList> replacing = {
        {QStringLiteral("--restore"), good, QStringLiteral("--embedded"), db()},
        {QStringLiteral("--embedded"), db(), QStringLiteral("--demo"), QStringLiteral("--force")},
    };
    // Another workstation's program, and a connection of this process (to
    // the tool another program as well).
    for (const bool child : {true, false}) {
        SCOPED_TRACE(child ? "another program" : "this process");
        std::unique_ptr<test::ClinicProgram> program;
        std::unique_ptr<Connection> own;
        if (child) {
            program = std::make_unique<test::ClinicProgram>(db());
            ASSERT_TRUE(program->isOpen());
        } else {
            own = std::make_unique<Connection>(connectionName());
            own->configure(ConnectionSettings::embedded(db()));
            own->scalar(QStringLiteral("SELECT HisName FROM MZ_Register"));
        }
        const QString holder =
            QStringLiteral("%1 test_schema").arg(child ? program->pid() : QCoreApplication::applicationPid());
        const QStringList filesBefore = others();
        for (const QStringList& args : replacing) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const ToolRun r = tool(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.out.contains(QStringLiteral("数据库 %1 正在被另一个程序使用").arg(db()))) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("本机进程 ") + holder)) << r.out.toStdString();
            EXPECT_EQ(others(), filesBefore);
            EXPECT_EQ(clinicName(db()), QStringLiteral("丁门诊"));
        }
        // The program's saves go on into the file that others read.
        const QString saved = child ? QStringLiteral("戊门诊") : QStringLiteral("庚门诊");
        const QString update = QStringLiteral("UPDATE MZ_Register SET HisName = '%1'").arg(saved);
        if (child)
            ASSERT_EQ(program->exec(update), QString());
        else
            own->exec(update);
        EXPECT_EQ(clinicName(db()), saved);
        setClinicName(db(), QStringLiteral("丁门诊"));
    }

    // Nobody has it open any more: the restore goes ahead.
    const ToolRun r = tool({QStringLiteral("--restore"), good, QStringLiteral("--embedded"), db()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(clinicName(db()), QStringLiteral("乙门诊"));
}

TEST_F(Backup, DailyBackupWhereNoFolderCanBeMadeSaysSo)
{
    // A file stands where the folder should be (a folder without write
    // rights would not stop root, who runs the tests in CI).
    const QString folder = path(QStringLiteral("backups"));
    {
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    try {
        schema::dailyBackup(db(), folder, QDate(2026, 1, 1));
        ADD_FAILURE() << "no error";
    } catch (const schema::SetupError& e) {
        EXPECT_TRUE(e.message().contains(folder)) << e.message().toStdString();
    }
    EXPECT_EQ(others(), QStringList{QStringLiteral("backups")});
}

TEST(ServerBackup, PgDumpInItsCustomFormatOrAClearWordWhenItIsMissing)
{
    test::TestDatabase d(test::Backend::Postgres);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("clinic.dump"));

    QProcessEnvironment noTools = QProcessEnvironment::systemEnvironment();
    noTools.insert(QStringLiteral("PATH"), QDir(dir.path()).filePath(QStringLiteral("none")));
    ToolRun r = tool({QStringLiteral("--backup"), file, QStringLiteral("--server"), d.address()}, noTools);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("postgresql-client"))) << r.out.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    r = tool({QStringLiteral("--backup"), file, QStringLiteral("--server"), d.address()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(5), QByteArray("PGDMP"));
    QProcess list;
    list.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(QStringLiteral("TABLE DATA"), Qt::CaseInsensitive));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clinic.dump")});

    // Restoring a server is its administrator's work.
    r = tool({QStringLiteral("--restore"), file, QStringLiteral("--server"), d.address()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("pg_restore"))) << r.out.toStdString();
}

} // namespace
