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

#include <algorithm>

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

// Exercises backup and restore of the clinic database, mostly by running the setup program as a
// child process and judging its exit code, its output and the files it leaves. The fixture makes a
// fresh embedded clinic in a temporary folder for each test and renames it, so that the clinic
// name read from a file tells which state that file holds. The daily copies are tested in-process
// through schema::dailyBackup, with dates the test chooses. The server test stands apart from the
// fixture and needs a PostgreSQL server with its client tools.
struct ToolRun {
    int code;
    QString out;
};

// Standard output and standard error come back joined, so a check on a message need not know which
// stream carried it.
ToolRun tool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZORVEL_SETUP_EXE), args);
    p.waitForFinished(120000);
    // A crashed run has no exit code of its own and is given as -1, which the checks for 0 or 2
    // reject.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// SHA-256 of the whole content. A file that cannot be opened gives an empty array, which differs
// from the 32 bytes of a real digest.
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
        // The name now differs from the one given to the set-up, so a file that reads 乙门诊 holds
        // what was committed after it.
        setClinicName(db(), QStringLiteral("乙门诊"));
    }

    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QString db() const { return path(QStringLiteral("KORAData.db")); }

    // Qt registers database connections by name for the whole process, and a second one under the
    // same name would replace the first. A random name keeps connections that are open together
    // apart.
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
        // Read-only, so that looking at a copy cannot change its rows.
        s.readOnly = true;
        Connection c(connectionName());
        c.configure(s);
        return c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register")).toString();
    }

    // Files of the folder other than the database and its journals.
    QStringList others() const
    {
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        // KORAData.db has 11 characters and -wal or -shm brings it to 15, so the limit drops the
        // database and these two. A longer name such as KORAData.db.before-restore-... stays in
        // the list, and a leftover of a restore would show up.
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
    // This name must not turn up in the copy; the committed 乙门诊 must.
    writer.exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("未提交")});
    // Several megabytes: more than the page cache holds, so the open
    // transaction's pages are already written out to the log.
    writer.exec(QStringLiteral("CREATE TABLE scratch AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 6000) SELECT i, randomblob(1000) AS b FROM n"));

    // The backups folder does not exist yet, so the tool has to make it.
    const QString copy = path(QStringLiteral("backups/copy.db"));
    const ToolRun r = tool({QStringLiteral("--backup"), copy, QStringLiteral("--embedded"), db()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // The rollback waits until the tool has ended, so the whole backup ran beside the open write
    // transaction.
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
    // The scratch table was created inside the open transaction, so finding it here would mean
    // that uncommitted pages reached the copy.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'scratch'")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    c.close();
    // Masking with the two read bits must leave nothing: neither the group nor others may read the
    // copy.
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(Backup, RestoreRefusesWhatIsNotAHealthyClinicAndKeepsTheCurrentFile)
{
    const QString good = path(QStringLiteral("good.db"));
    // Taken while the clinic is still called 乙门诊. The current file is renamed to 丁门诊 further down,
    // and that tells the two apart after the restore.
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
        // Half the file still begins with an intact SQLite header, so its first bytes alone do not
        // give the damage away.
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString missing = path(QStringLiteral("missing.db"));

    setClinicName(db(), QStringLiteral("丁门诊"));
    // Taken once, after the last change to the database and before the loop, so a trace left by
    // one refused file also fails the rounds after it.
    const QByteArray before = digest(db());
    const QStringList filesBefore = others();
    for (const QString& bad : {text, foreign, damaged, missing}) {
        SCOPED_TRACE(bad.toStdString());
        const ToolRun r = tool({QStringLiteral("--restore"), bad, QStringLiteral("--embedded"), db()});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("不是完好的门诊数据库"))) << r.out.toStdString();
        // Comparing bytes is stricter than comparing rows: a refused restore may not even rewrite
        // the current file with the same content.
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
    // The kept file must still open and show the state from just before the restore, not that of
    // the backup.
    EXPECT_EQ(clinicName(path(kept.front())), QStringLiteral("丁门诊"));
    // The output has to name the kept file, so that the user can find it again.
    EXPECT_TRUE(r.out.contains(kept.front())) << r.out.toStdString();
}

// The rule keeps the newest days and the first copy of each of the newest
// weeks (Monday to Sunday) and months, counted over the days that have one.
TEST(BackupRule, KeepsTheNewestDaysAndTheFirstCopyOfEachOfTheNewestWeeksAndMonths)
{
    const auto days = [](std::initializer_list<const char*> list) {
        QList<QDate> out;
        for (const char* d : list)
            out << QDate::fromString(QString::fromLatin1(d), Qt::ISODate);
        return out;
    };
    const auto every = [](const char* from, const char* to) {
        QList<QDate> out;
        for (QDate d = QDate::fromString(QString::fromLatin1(from), Qt::ISODate);
             d <= QDate::fromString(QString::fromLatin1(to), Qt::ISODate); d = d.addDays(1))
            out << d;
        return out;
    };
    struct Case {
        const char* what;
        QList<QDate> days;
        schema::BackupRule rule;
        QList<QDate> kept;
    };
    const Case cases[] = {
        {"fewer copies than days kept", days({"2026-03-02", "2026-03-01"}), {7, 0, 0, 0},
         days({"2026-03-01", "2026-03-02"})},
        // 2026-03-16 is a Monday: the weeks begin 03-16, 03-09, 03-02.
        {"every day of three weeks, 3 days and 2 weeks", every("2026-03-02", "2026-03-22"), {3, 2, 0, 0},
         days({"2026-03-22", "2026-03-21", "2026-03-20", "2026-03-16", "2026-03-09"})},
        {"a week's first copy is its earliest, whatever weekday", days({"2026-03-19", "2026-03-12", "2026-03-13"}),
         {1, 2, 0, 0}, days({"2026-03-19", "2026-03-12"})},
        {"months: the first copy of each, across a year's turn", every("2025-11-20", "2026-02-10"), {2, 0, 3, 0},
         days({"2026-02-10", "2026-02-09", "2026-02-01", "2026-01-01", "2025-12-01"})},
        {"gaps: weeks and months without a copy do not count",
         days({"2026-06-03", "2026-01-15", "2026-01-20", "2025-07-04"}), {1, 2, 2, 0},
         days({"2026-06-03", "2026-01-20", "2026-01-15"})},
        {"the same day twice is one copy", days({"2026-05-05", "2026-05-05", "2026-05-04"}), {1, 0, 0, 0},
         days({"2026-05-05"})},
        {"ten years of every day under the supplied rule", every("2016-01-01", "2025-12-31"), {},
         [] {
             QList<QDate> k;
             for (int d = 25; d <= 31; ++d)
                 k << QDate(2025, 12, d);
             for (int d : {8, 15, 22, 29}) // the Mondays of the last four weeks
                 k << QDate(2025, 12, d);
             for (int m = 1; m <= 12; ++m)
                 k << QDate(2025, m, 1);
             return k;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QSet<QDate> kept = schema::keptDays(c.days, c.rule);
        QStringList got, want;
        for (const QDate& d : kept)
            got << d.toString(Qt::ISODate);
        for (const QDate& d : c.kept)
            want << d.toString(Qt::ISODate);
        got.sort();
        want.sort();
        want.removeDuplicates();
        EXPECT_EQ(got.join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString());
    }
}

TEST_F(Backup, DailyBackupOncePerDayCompressedAndPrunedByTheRuleOlderCopiesCounted)
{
    const QString folder = path(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Copies under the older uncompressed name, one a day for 70 days, and
    // files that are not day copies, which the pruning must not touch.
    const QString plain = path(QStringLiteral("plain.db"));
    ASSERT_EQ(tool({QStringLiteral("--backup"), plain, QStringLiteral("--embedded"), db()}).code, 0);
    const QDate first(2026, 1, 1);
    QList<QDate> had;
    for (int d = 0; d < 70; ++d) {
        had << first.addDays(d);
        ASSERT_TRUE(QFile::copy(plain, QDir(folder).filePath(
                                           QStringLiteral("KORAData-%1.db").arg(first.addDays(d).toString(u"yyyyMMdd")))));
    }
    const QStringList foreign = {QStringLiteral("KORAData-manual.db"), QStringLiteral("KORAData-20260299.db"),
                                 QStringLiteral("KORAData-20250101.db.bak"), QStringLiteral("notes.txt"),
                                 QStringLiteral("KORAData-2025-01-01.db")};
    for (const QString& name : foreign) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const schema::BackupRule rule{3, 2, 2, 0};
    const QDate today = first.addDays(70);
    const QString written = schema::dailyBackup(db(), folder, today, rule);
    EXPECT_EQ(written, QDir(folder).filePath(QStringLiteral("KORAData-%1.db.gz").arg(today.toString(u"yyyyMMdd"))));
    had << today;
    QStringList want = foreign;
    for (const QDate& d : schema::keptDays(had, rule))
        want << QStringLiteral("KORAData-%1.db%2").arg(d.toString(u"yyyyMMdd"), d == today ? u".gz" : u"");
    want.sort();
    // Today (a Thursday) and the two days before, the Mondays of this week
    // and of the week before, the first of March and of February.
    EXPECT_EQ(want.size(), foreign.size() + 7);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), want);
    EXPECT_TRUE(schema::isCompressed(written));

    // Reading the database for its copies leaves no index or log files by it.
    EXPECT_FALSE(QFile::exists(db() + QStringLiteral("-shm")));
    EXPECT_FALSE(QFile::exists(db() + QStringLiteral("-wal")));

    // A second login the same day leaves that day's copy as it was; a day
    // with a copy under the older name has had its backup too.
    const QByteArray before = digest(written);
    setClinicName(db(), QStringLiteral("戊门诊"));
    EXPECT_TRUE(schema::dailyBackup(db(), folder, today, rule).isEmpty());
    EXPECT_TRUE(schema::dailyBackup(db(), folder, today.addDays(-1), rule).isEmpty());
    EXPECT_EQ(digest(written), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), want);
}

// Compressed in gzip's own format: the tool an administrator has gives the
// database back, and both restores take the compressed copy.
TEST_F(Backup, CompressedCopyGunzipsToTheDatabaseAndIsRestored)
{
    const QString packed = path(QStringLiteral("backups/KORAData-20260301.db.gz"));
    schema::steppedBackup(db(), packed);
    EXPECT_EQ(QDir(path(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KORAData-20260301.db.gz")});
    EXPECT_EQ(QFile(packed).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_LT(QFileInfo(packed).size(), QFileInfo(db()).size() / 2);

    QProcess gunzip;
    const QString unpacked = path(QStringLiteral("unpacked.db"));
    gunzip.setStandardOutputFile(unpacked);
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), packed});
    ASSERT_TRUE(gunzip.waitForFinished(60000));
    ASSERT_EQ(gunzip.exitCode(), 0);
    EXPECT_EQ(schema::inspectEmbedded(unpacked).found, schema::Existing::Clinic);
    EXPECT_EQ(clinicName(unpacked), QStringLiteral("乙门诊"));

    // A copy cut short is refused, and nothing changes.
    const QString cut = path(QStringLiteral("cut.db.gz"));
    ASSERT_TRUE(QFile::copy(packed, cut));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    setClinicName(db(), QStringLiteral("丁门诊"));
    const QStringList filesBefore = others();
    ToolRun r = tool({QStringLiteral("--restore"), cut, QStringLiteral("--embedded"), db()});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("已损坏"))) << r.out.toStdString();
    EXPECT_EQ(others(), filesBefore);
    EXPECT_EQ(clinicName(db()), QStringLiteral("丁门诊"));

    r = tool({QStringLiteral("--restore"), packed, QStringLiteral("--embedded"), db()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(clinicName(db()), QStringLiteral("乙门诊"));
    EXPECT_EQ(schema::inspectEmbedded(db()).found, schema::Existing::Clinic);
}

// The copy reads one snapshot in steps: a write committed by another
// connection between two steps goes through at once, is in the live file,
// and neither enters the copy nor makes it start again.
TEST_F(Backup, WritesBetweenTheStepsGoOnAndTheCopyHoldsItsSnapshot)
{
    {
        Connection c(connectionName());
        c.configure(ConnectionSettings::embedded(db()));
        c.exec(QStringLiteral("CREATE TABLE scratch AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 2000) SELECT i, randomblob(1000) AS b FROM n"));
    }
    Connection writer(connectionName());
    writer.configure(ConnectionSettings::embedded(db()));
    writer.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_Register"));
    QList<int> seen;
    int writes = 0;
    schema::BackupPace pace;
    pace.pagesPerStep = 50;
    pace.pauseMs = 0;
    pace.progress = [&](int percent, const QString& phase) {
        if (phase == QStringLiteral("复制")) {
            seen << percent;
            // Every few steps a save at the till, three of them.
            if (seen.size() % 5 == 1 && writes < 3) {
                ++writes;
                writer.exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("写%1").arg(writes)});
            }
        }
        return true;
    };
    const QString copy = path(QStringLiteral("backups/copy.db.gz"));
    schema::steppedBackup(db(), copy, pace);
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the copy started again";
    EXPECT_EQ(clinicName(db()), QStringLiteral("写%1").arg(writes));
    ASSERT_EQ(tool({QStringLiteral("--restore"), copy, QStringLiteral("--embedded"), path(QStringLiteral("r.db"))}).code, 0);
    EXPECT_EQ(clinicName(path(QStringLiteral("r.db"))), QStringLiteral("乙门诊"));
}

// Stopped at any point, or without room on its disk, a backup leaves no
// file behind.
TEST_F(Backup, CancelledOrWithoutRoomNothingIsWritten)
{
    const QString folder = path(QStringLiteral("backups"));
    for (const char* phase : {"复制", "检查", "压缩"}) {
        SCOPED_TRACE(phase);
        schema::BackupPace pace;
        pace.pagesPerStep = 4;
        pace.progress = [&](int, const QString& now) { return now != QString::fromUtf8(phase); };
        EXPECT_THROW(schema::steppedBackup(db(), QDir(folder).filePath(QStringLiteral("KORAData-20260301.db.gz")), pace),
                     schema::BackupCancelled);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    schema::BackupRule rule;
    rule.marginBytes = qint64(1) << 60;
    try {
        schema::dailyBackup(db(), folder, QDate(2026, 3, 1), rule);
        ADD_FAILURE() << "no error";
    } catch (const schema::SetupError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘空间不足"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(folder))) << e.message().toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(schema::dailyBackupDue(folder, QDate(2026, 3, 1)));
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
        // Reached only when the call above did not throw.
        ADD_FAILURE() << "no error";
    } catch (const schema::SetupError& e) {
        EXPECT_TRUE(e.message().contains(folder)) << e.message().toStdString();
    }
    // Only the blocking file may stand beside the database: the failed backup leaves no partial
    // copy there.
    EXPECT_EQ(others(), QStringList{QStringLiteral("backups")});
}

TEST(ServerBackup, PgDumpInItsCustomFormatOrAClearWordWhenItIsMissing)
{
    test::TestDatabase d(test::Backend::Postgres);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("clinic.dump"));

    QProcessEnvironment noTools = QProcessEnvironment::systemEnvironment();
    // PATH names a folder that does not exist, so the program cannot find pg_dump through it.
    noTools.insert(QStringLiteral("PATH"), QDir(dir.path()).filePath(QStringLiteral("none")));
    ToolRun r = tool({QStringLiteral("--backup"), file, QStringLiteral("--server"), d.address()}, noTools);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("postgresql-client"))) << r.out.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    r = tool({QStringLiteral("--backup"), file, QStringLiteral("--server"), d.address()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A dump in the custom format begins with these five bytes; a plain SQL script would not.
    EXPECT_EQ(f.read(5), QByteArray("PGDMP"));
    QProcess list;
    // With --list, pg_restore reads the table of contents from the file alone and needs no server.
    list.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    ASSERT_TRUE(list.waitForFinished(60000));
    // A TABLE DATA entry shows that the dump carries rows and not just the table definitions.
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(QStringLiteral("TABLE DATA"), Qt::CaseInsensitive));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clinic.dump")});

    // Restoring a server is its administrator's work.
    r = tool({QStringLiteral("--restore"), file, QStringLiteral("--server"), d.address()});
    // Exit code 2 marks a request the program does not take, and the message points to the tool
    // that does the work.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("pg_restore"))) << r.out.toStdString();
}

} // namespace
