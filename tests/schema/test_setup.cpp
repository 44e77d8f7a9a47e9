// zorvel-setup on both back ends, run as the real program.
#include "db/EmptyDate.h"
#include "db/Password.h"
#include "schema/MenuCommands.h"
#include "schema/SafetyRules.h"
#include "schema/Setup.h"
#include "schema/Tables.h"
#include "db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::TestDatabase;

namespace {

// The outcome of one run of the setup program. code is the exit code, or -1 when Qt reports
// anything but a normal exit, such as a crash, so a comparison with exactly 1 or 2 cannot be met
// by a crash.
struct SetupRun {
    int code;
    // Standard output first, then standard error, decoded as UTF-8. The two are joined and not
    // interleaved, so tests look for a text in it and not for the order of messages.
    QString out;
};

// Starts the built executable, feeds it input, waits for its end and returns what it said. The
// default for env is evaluated at each call, so a variable set with qputenv just before the call
// reaches the program.
SetupRun setup(const QStringList& args, const QByteArray& input = {},
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProgram(QStringLiteral(ZORVEL_SETUP_EXE));
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
    p.waitForStarted();
    p.write(input);
    // Closing the channel gives the program an end of input once the bytes are written. With the
    // default empty input, a program that reads its standard input sees the end at once instead of
    // waiting.
    p.closeWriteChannel();
    // Two minutes, where Qt's own default is 30 seconds: a run may have to create the whole schema
    // and the demo rows.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The two arguments that name the test's database, "--embedded" with a file or "--server" with a
// connection text. The list is returned by value, so tests append further options to it with <<
// without affecting each other.
QStringList target(const TestDatabase& d)
{
    return d.backend() == Backend::Sqlite ? QStringList{QStringLiteral("--embedded"), d.address()}
                                          : QStringList{QStringLiteral("--server"), d.address()};
}

// Reads one value as an int. It serves for COUNT(*) but also for a stored number, as with GHBH
// below. A NULL also reads as 0.
int count(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    return c.scalar(sql, binds).toInt();
}

// Holds no state of its own; the parameter chooses the back end. Each test makes its own
// TestDatabase, so the tests do not depend on their order.
class Setup : public testing::TestWithParam<Backend> {};

TEST_P(Setup, CreatesEveryTableAndTheSuppliedRows)
{
    // With false the database starts without the clinic's tables, so that the program has to make
    // them. The upgrade tests further down leave the argument out and start from a complete
    // schema.
    TestDatabase d(GetParam(), false);
    // The password is given here with a space on either side, while the check below expects the
    // bare "s3cret" to match what was stored.
    const SetupRun r = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral(" s3cret "));
    // ASSERT and not EXPECT: after a failed run the queries below would only fail one after
    // another for want of tables.
    ASSERT_EQ(r.code, 0) << r.out.toStdString();

    auto c = d.connect();
    // The names are compared without regard to case because PostgreSQL folds unquoted names to
    // lower case while SQLite keeps them as written.
    const QStringList existing = c->database().tables();
    for (const QString& t : schema::tableNames())
        EXPECT_TRUE(existing.contains(t, Qt::CaseInsensitive)) << t.toStdString();

    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_GHBH"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_HMB WHERE 项目 IN ('药品入库', '药品退货')"), 2);
    // Compared with the size of the program's own list, so a command added there needs no change
    // here. The next line samples one row to show that the names went into the right columns.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMC"), static_cast<int>(schema::rightsCommands().size()));
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMC WHERE CDMCEN = 'NGHDJ' AND CDMCCN = '挂号登记'"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_Register"), 1);
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_System"), 0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_MedOffice WHERE MedOffice = '信息科' AND UseFlag = '启用'"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_User"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_YD"), 0); // no demo

    // Three separate checks: the stored text has the form of a hash, does not contain the typed
    // password anywhere, and still verifies against it.
    const QString stored = c->scalar("SELECT PassWord FROM MZ_User WHERE UserName = 'Admin' AND MedOffice = '信息科'").toString();
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(password::verify(stored, QStringLiteral("s3cret")), password::Verdict::Match);

    // Ordered by XH so that the whole list can be compared with reportTemplateNames(): a missing,
    // extra, repeated or misplaced template makes the lists differ.
    QSqlQuery q = c->exec("SELECT FrxName, Flag FROM MZ_SysFrxPath ORDER BY XH");
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("1"));
    }
    EXPECT_EQ(names, schema::reportTemplateNames());

    // The patient columns live in one table only, so a join may name them bare.
    EXPECT_NO_THROW(c->exec("SELECT MZNAME, MZDIAGNOSIS, CFLR FROM MZ_CFXX c JOIN MZ_MXZ m "
                            "ON c.MZID = m.MZID AND c.MZCFH = m.MZCFH"));
}

TEST_P(Setup, DemoClinic)
{
    // Starts without tables and gives no --admin-password, which matters at the end of the test: a
    // demo clinic then has an administrator whose password is "admin".
    TestDatabase d(GetParam(), false);
    const SetupRun r = setup(target(d) << QStringLiteral("--demo"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    auto c = d.connect();
    // These are lower limits, so demo rows can be added without touching the test; removing rows
    // below a limit fails it.
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_User WHERE DocNurseType = '医生' AND UseFlag = '启用'"), 4);
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_YD WHERE YPFL IN ('西药', '中成药')"), 30);
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_YD WHERE YPFL = '中草药'"), 30);
    // Every drug of the dictionary has a stock row with the same prices.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_YD d WHERE NOT EXISTS (SELECT 1 FROM MZ_YF f WHERE f.YPMC = d.YPMC "
                        "AND f.GG = d.GG AND f.GRDJ = d.GRDJ AND f.CFHDJ = d.CFHDJ AND f.CFL = d.CFL)"),
              0);
    // PYM holds the first letter of each syllable: A-Mo-Xi-Lin-Jiao-Nang gives AMXLJN. The next
    // name is the harder case: 术 is usually read shu but zhu in this herb's name, so the answer
    // has to be BZ and not BS.
    EXPECT_EQ(c->scalar("SELECT PYM FROM MZ_YD WHERE YPMC = '阿莫西林胶囊'").toString(), QStringLiteral("AMXLJN"));
    EXPECT_EQ(c->scalar("SELECT PYM FROM MZ_YD WHERE YPMC = '白术'").toString(), QStringLiteral("BZ"));
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_SFXM WHERE 使用标志 = 1"), 5);
    // One row is enough for each of these tables. The table's name goes into the failure message,
    // as the loop would otherwise not tell which one was empty.
    for (const char* table : {"MZ_YYFS", "MZ_ZXPL", "MZ_ZCYYYFS", "MZ_YFBZ", "MZ_ZXKS", "MZ_DZDM", "MZ_MZCYZD"})
        EXPECT_GT(count(*c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))), 0) << table;
    // Every demo operator holds rights, each a copy of its MZ_CDMC row; the
    // administrator needs none.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_User u WHERE u.UserName <> 'Admin' AND NOT EXISTS "
                        "(SELECT 1 FROM MZ_CDMCUSER r WHERE r.CZYMC = u.UserName AND r.CZYKS = u.MedOffice)"),
              0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER WHERE CZYMC = 'Admin'"), 0);
    // Keeps the two checks that follow from passing for nothing: a count of rows without a partner
    // is also 0 when the table has no rows.
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER"), 0);
    // A right must agree with its command in number, English name and Chinese name together; a row
    // that took only the number from the right command is counted here.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER r WHERE NOT EXISTS (SELECT 1 FROM MZ_CDMC m "
                        "WHERE m.XH = r.XH AND m.CDMCEN = r.CDMCEN AND m.CDMCCN = r.CDMCCN)"),
              0);
    // The same in the other direction: a right belongs to an operator by name and office together,
    // so one with the right name but another office counts as an orphan.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER r WHERE NOT EXISTS (SELECT 1 FROM MZ_User u "
                        "WHERE u.UserName = r.CZYMC AND u.MedOffice = r.CZYKS)"),
              0);
    // Demo accounts carry hashes, never clear text.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_User WHERE PassWord NOT LIKE '$argon2id$%'"), 0);
    const QString admin = c->scalar("SELECT PassWord FROM MZ_User WHERE UserName = 'Admin'").toString();
    EXPECT_EQ(password::verify(admin, QStringLiteral("admin")), password::Verdict::Match);
}

TEST_P(Setup, RefusesAnExistingDatabaseUnlessForced)
{
    // Three runs on one database: the first creates it, the second must refuse and change nothing,
    // the third with --force must make it anew.
    TestDatabase d(GetParam(), false);
    ASSERT_EQ(setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a")).code, 0);
    {
        // The connection lives in its own block, so it is gone before the program is run on the
        // same database again.
        auto c = d.connect();
        // A mark to tell the cases apart: a fresh clinic has 1 here, so 4711 after the refused run
        // proves that the table was neither emptied nor refilled.
        c->exec("UPDATE MZ_GHBH SET GHBH = 4711");
    }
    const SetupRun refused = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a"));
    EXPECT_NE(refused.code, 0);
    // The refusal has to name the option that overrides it, so the user learns the way on from the
    // message itself.
    EXPECT_TRUE(refused.out.contains(QStringLiteral("--force"))) << refused.out.toStdString();
    {
        auto c = d.connect();
        EXPECT_EQ(count(*c, "SELECT GHBH FROM MZ_GHBH"), 4711);
    }
    const SetupRun forced = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a")
                                       << QStringLiteral("--force"));
    ASSERT_EQ(forced.code, 0) << forced.out.toStdString();
    auto c = d.connect();
    // Back to 1, the value of a fresh clinic. The count on the next line rules out that a second
    // row was added beside the marked one.
    EXPECT_EQ(count(*c, "SELECT GHBH FROM MZ_GHBH"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_GHBH"), 1);
}

// The administrator's password from standard input ("-"), hostile
// characters and surrounding spaces kept as typed.
TEST_P(Setup, ReadsTheAdministratorPasswordFromStandardInput)
{
    TestDatabase d(GetParam(), false);
    // Holds both kinds of quotes, a backslash, a semicolon, the SQL comment mark, Chinese text and
    // spaces at both ends, so wrong quoting on the way to the database, or a wrong encoding, would
    // change it.
    const QString typed = QStringLiteral(" 密码'\"\\;--x 中文 ");
    // The line ending is sent in its Windows form and is no part of the password: both "\r" and
    // "\n" have to go, or the verification below with the text as typed would fail.
    const SetupRun r = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("-"),
                             typed.toUtf8() + "\r\n");
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("初始密码"))) << "no random password when one was given";
    auto c = d.connect();
    const QString stored = c->scalar("SELECT PassWord FROM MZ_User WHERE UserName = 'Admin'").toString();
    EXPECT_EQ(password::verify(stored, typed), password::Verdict::Match);

    // The second half sends no input at all: "-" then promises a password that never comes. That
    // is an error in the call, with code 2, and nothing may have been made by then.
    TestDatabase empty(GetParam(), false);
    const SetupRun none = setup(target(empty) << QStringLiteral("--admin-password") << QStringLiteral("-"));
    EXPECT_EQ(none.code, 2) << none.out.toStdString();
    // What "nothing made" means depends on the back end. The embedded file must not exist, whereas
    // the server's database was there before the run and can only be checked for the clinic's
    // tables.
    if (GetParam() == Backend::Sqlite) {
        EXPECT_FALSE(QFile::exists(empty.address()));
    } else {
        auto e = empty.connect();
        EXPECT_FALSE(schema::hasClinicTables(*e));
    }
}

// A database made before some indexes, the drug tables' change counts or
// their changed rows existed gets them from the upgrade, partial indexes with their condition;
// a database that has them all is left as it is.
// A server database made before the prescription save's function gets it
// at login; the function hands back a free number and refuses a taken one.
TEST_P(Setup, UpgradeAddsTheServerFunctionsADatabaseLacks)
{
    // Reported as skipped and not as passed, so the test report shows that this back end was not
    // tested.
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "the embedded file has no functions of its own";
    TestDatabase d(GetParam());
    auto c = d.connect();
    // This local count hides the helper function of the same name, which is why the test calls
    // scalar() directly.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'zorvel_claim_prescription'");
    ASSERT_EQ(c->scalar(count).toInt(), 1); // made with the database
    // Takes the database back to the state before the function existed. The argument types belong
    // to the function's signature, so this line has to follow if they change.
    c->exec(QStringLiteral("DROP FUNCTION zorvel_claim_prescription(citext, citext)"));
    schema::upgradeSchema(*c);
    EXPECT_EQ(c->scalar(count).toInt(), 1);
    // Sets up the visit '7' that the prescription number is claimed for.
    c->exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES ('7', '甲')"));
    // No prescription of visit '7' has this number yet, so the function returns the number it was
    // asked for, unchanged.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT zorvel_claim_prescription('7', '250103101010')")).toString(),
              QStringLiteral("250103101010"));
    // Now the pair '7' and 250103101010 is taken, and the same call that succeeded above must
    // raise a database error instead of returning a number.
    c->exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH) VALUES ('7', '250103101010')"));
    EXPECT_THROW(c->scalar(QStringLiteral("SELECT zorvel_claim_prescription('7', '250103101010')")), DbError);
}

TEST_P(Setup, UpgradeAddsTheIndexesADatabaseLacks)
{
    // Ages a complete database twice, upgrades it each time and compares the result with a
    // snapshot taken at the start. The sections build on each other: the row U1 and the change
    // counts are carried on to the end, so a statement added in between shifts the numbers
    // expected later.
    TestDatabase d(GetParam());
    auto c = d.connect();
    // Maps each index name in lower case to the text that defines it. Comparing these maps also
    // finds an index that came back under its name but without its WHERE condition. In LIKE, "_"
    // stands for one character, so it is escaped; PostgreSQL takes the backslash as escape by
    // itself, SQLite needs the ESCAPE clause.
    auto definitions = [&] {
        QMap<QString, QString> out;
        QSqlQuery q = c->exec(c->isServer()
                                  ? QStringLiteral("SELECT lower(indexname), indexdef FROM pg_indexes "
                                                   "WHERE schemaname = current_schema() AND indexname LIKE 'ix\\_%'")
                                  : QStringLiteral("SELECT lower(name), sql FROM sqlite_master WHERE type = 'index' "
                                                   "AND name LIKE 'IX\\_%' ESCAPE '\\'"));
        while (q.next())
            out.insert(q.value(0).toString(), q.value(1).toString());
        return out;
    };
    const QMap<QString, QString> complete = definitions();
    // Makes sure the snapshot holds as many indexes as the schema declares. An index whose name
    // does not start with IX_ would be left out by the query and show up here.
    ASSERT_EQ(complete.size(), static_cast<int>(schema::indexStatements(c->dialect()).size()));
    // Three rows with three different names, then ANALYZE, so the expected statistics of the
    // rebuilt name index can be worked out below.
    if (!c->isServer()) { // statistics, as the optimize at close gathers them
        for (const char* name : {"甲", "乙", "丙"})
            c->exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZNAME) VALUES ('1', ?)"), {QString::fromUtf8(name)});
        c->exec(QStringLiteral("ANALYZE"));
    }

    QStringList dropped;
    // Chooses by the text of the statement: the partial indexes, the one on the patient's name,
    // and one found by its columns ZXKS and CreateDate.
    for (const schema::IndexStatement& ix : schema::indexStatements(c->dialect()))
        if (ix.sql.contains(QStringLiteral(" WHERE ")) || ix.sql.contains(QStringLiteral("MZ_MXZ (MZNAME)"))
            || ix.sql.contains(QStringLiteral("ZXKS, CreateDate")))
            dropped << ix.name.toLower();
    // The selection above depends on the exact wording of the statements. If that changes, this
    // stops the test instead of letting it go on with too little dropped.
    ASSERT_EQ(dropped.size(), 4); // each back end has its own for the dispensing picker
    for (const QString& name : dropped)
        c->exec(QStringLiteral("DROP INDEX ") + name);
    EXPECT_EQ(definitions().size(), complete.size() - dropped.size());
    // Nor had it the drug tables' change counts.
    auto dropCountTriggers = [&] {
        // The server has one trigger per table; the embedded file has one for each of insert,
        // update and delete, because an SQLite trigger names a single event. In the server's
        // statement %1 stands twice and both are filled with the table name.
        for (const char* table : schema::kChangeCountedTables) {
            const QString t = QString::fromUtf8(table);
            if (c->isServer())
                c->exec(QStringLiteral("DROP TRIGGER TR_%1_BD ON %1").arg(t));
            else
                for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                    c->exec(QStringLiteral("DROP TRIGGER TR_%1_BD_%2").arg(t, QString::fromLatin1(event)));
        }
    };
    dropCountTriggers();
    // The triggers had to go first: left in place, they would act on the insert below and look for
    // the tables dropped here.
    c->exec(QStringLiteral("DROP TABLE MZ_YPBD"));
    c->exec(QStringLiteral("DROP TABLE MZ_YPBDMX"));
    // Written while nothing counts changes, so that the count found after the upgrade shows
    // whether earlier rows are included.
    c->exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC) VALUES ('U1', '升级前')"));

    schema::upgradeSchema(*c);
    // Compares names and definitions, not just the number of indexes.
    EXPECT_EQ(definitions(), complete);
    // On the embedded file a new index has its statistics beside the others'.
    if (!c->isServer())
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE idx = (SELECT name FROM sqlite_master "
                                           "WHERE type = 'index' AND sql LIKE '%MZ_MXZ (MZNAME)')"))
                      .toString(),
                  QStringLiteral("3 1"));
    // Gives the table's count as a variant and not as a number, so it can be compared directly
    // with what noted() returns further down.
    auto changes = [&](const char* table) {
        return c->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = ?"), {QString::fromUtf8(table)});
    };
    // The counting starts at 0 although U1 is already in the table. The later numbers are counted
    // from here, hence ASSERT.
    ASSERT_EQ(changes("MZ_YD").toInt(), 0);
    c->exec(QStringLiteral("UPDATE MZ_YD SET YPMC = '升级后' WHERE DM = 'U1'"));
    EXPECT_EQ(changes("MZ_YD").toInt(), 1);
    // A change of MZ_YD must leave the count of MZ_YF alone; each table has its own row in
    // MZ_YPBD.
    EXPECT_EQ(changes("MZ_YF").toInt(), 0);
    schema::upgradeSchema(*c); // nothing missing: nothing done
    EXPECT_EQ(definitions(), complete);

    // Counted before the changed rows were noted, with the quantity trigger
    // of that time: the upgrade notes them from then on and drops the trigger.
    dropCountTriggers();
    // Only the notes of changed rows go this time. MZ_YPBD stays with its counts, so the upgrade
    // meets a database that is half way between the old state and the new one.
    c->exec(QStringLiteral("DROP TABLE MZ_YPBDMX"));
    const QString retired = QString::fromLatin1(schema::kRetiredQuantityTrigger);
    // Only the trigger's name and its being there matter, so on the embedded file its body does
    // nothing. The server's form needs a function to call and uses mz_ypbd_count().
    c->exec(c->isServer() ? QStringLiteral("CREATE CONSTRAINT TRIGGER %1 AFTER UPDATE OF CFHSL ON MZ_YF DEFERRABLE "
                                           "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION mz_ypbd_count()")
                                .arg(retired)
                          : QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF CFHSL ON MZ_YF BEGIN SELECT 1; END")
                                .arg(retired));
    schema::upgradeSchema(*c);
    // Run twice on purpose: the second run meets a database without the old trigger and must
    // neither fail nor change an index.
    schema::upgradeSchema(*c);
    EXPECT_EQ(definitions(), complete);
    // The name is put in lower case on both sides, since PostgreSQL stored the unquoted name
    // folded and SQLite as written.
    EXPECT_EQ(c->scalar(c->isServer() ? QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE lower(tgname) = lower(?)")
                                      : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                                       "AND lower(name) = lower(?)"),
                        {retired})
                  .toInt(),
              0);

    // Each changed row is noted once, with its table's count after its
    // latest change: inserts, updates and deletes alike.
    auto noted = [&](const char* table, const QVariant& key) {
        return c->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBDMX WHERE BM = ? AND ID = ?"),
                         {QString::fromUtf8(table), key});
    };
    const QVariant u1 = c->scalar(QStringLiteral("SELECT BH FROM MZ_YD WHERE DM = 'U1'"));
    c->exec(QStringLiteral("UPDATE MZ_YD SET YPMC = '再升级' WHERE DM = 'U1'"));
    // Compared with the table's count and not with a fixed number, as MZ_YD was already changed
    // and counted earlier in this test.
    EXPECT_EQ(noted("MZ_YD", u1), changes("MZ_YD"));
    c->exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, GG, CFHSL) VALUES ('U1', '升级前', '0.25g', 5)"));
    c->exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, GG, CFHSL) VALUES ('U2', '升级前', '0.25g', 5)"));
    // Both keys are read now because the row U2 is deleted below and its RID could no longer be
    // looked up then.
    const QVariant first = c->scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE DM = 'U1'"));
    const QVariant second = c->scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE DM = 'U2'"));
    EXPECT_EQ(noted("MZ_YF", first).toInt(), 1);
    EXPECT_EQ(noted("MZ_YF", second).toInt(), 2);
    c->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 1 WHERE DM = 'U1'"));
    c->exec(QStringLiteral("DELETE FROM MZ_YF WHERE DM = 'U2'"));
    // MZ_YF counts its four changes in order: insert U1 gives 1, insert U2 gives 2, the update of
    // U1 gives 3 and the delete of U2 gives 4. The note for U1 therefore moves from 1 to 3 and
    // that for U2 from 2 to 4.
    EXPECT_EQ(noted("MZ_YF", first).toInt(), 3);
    EXPECT_EQ(noted("MZ_YF", second).toInt(), 4);
    EXPECT_EQ(changes("MZ_YF").toInt(), 4);
    // Four changes but two notes: a later change replaces the row's note, and the note of the
    // deleted row stays so that readers can learn of the deletion.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPBDMX WHERE BM = 'MZ_YF'")).toInt(), 2);
}

// A table made before some of its columns were added gets them from the
// upgrade, empty on the rows it holds, which keep their other values; a date
// column stored as text on the embedded file keeps its check of the form.
TEST_P(Setup, UpgradeAddsTheColumnsATableLacks)
{
    // Drops one column from each of three tables, upgrades, and checks the columns, the rows that
    // were there and the behaviour of the restored date column.
    TestDatabase d(GetParam());
    auto c = d.connect();
    c->exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, RKDW, CFHSL) VALUES ('U1', '升级前', '盒', 5)"));
    c->exec(QStringLiteral("INSERT INTO MZ_CFXX (MZID, MZCFH, CFLR, GHYYDate) VALUES ('7', '250103101010', '甲', "
                           "'2025-01-03 00:00:00')"));
    // A table may stand here only once: its complete list of columns is taken just before its drop
    // in the loop below, so a second entry would overwrite that list with a shorter one.
    const struct {
        const char* table;
        const char* column;
    } dropped[] = {{"MZ_YF", "RKDW"}, {"MZ_CFXX", "GHYYDate"}, {"MZ_YPTH", "THOperator"}};
    // The names are put in capitals because the back ends store them differently, and sorted
    // because ALTER TABLE adds a column at the end: a restored column comes back in another
    // position.
    auto columns = [&](const char* table) {
        QSqlQuery q = c->exec(c->isServer() ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                             "table_schema = current_schema() AND table_name = lower(?)")
                                            : QStringLiteral("SELECT name FROM pragma_table_info(?)"),
                              {QString::fromLatin1(table)});
        QStringList out;
        while (q.next())
            out << q.value(0).toString().toUpper();
        out.sort();
        return out;
    };
    QMap<QString, QStringList> complete;
    for (const auto& x : dropped) {
        complete[QString::fromLatin1(x.table)] = columns(x.table);
        c->exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QLatin1String(x.table), QLatin1String(x.column)));
        // Shows that the column is really gone; otherwise the comparison after the upgrade would
        // prove nothing.
        EXPECT_FALSE(columns(x.table).contains(QString::fromLatin1(x.column).toUpper()));
    }

    schema::upgradeSchema(*c);
    for (const auto& x : dropped)
        EXPECT_EQ(columns(x.table), complete[QString::fromLatin1(x.table)]) << x.table;
    // The old value '盒' went with the dropped column, so NULL is right here, while the name and
    // the quantity must have survived.
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE DM = 'U1' AND YPMC = '升级前' AND CFHSL = 5 "
                                       "AND RKDW IS NULL")),
              1);
    c->exec(QStringLiteral("UPDATE MZ_CFXX SET GHYYDate = '2025-01-04 08:30:00' WHERE CFLR = '甲'"));
    // The two back ends may hand back a date in different types; readStamp brings both to the same
    // text.
    EXPECT_EQ(readStamp(c->scalar(QStringLiteral("SELECT GHYYDate FROM MZ_CFXX WHERE CFLR = '甲'"))),
              QStringLiteral("2025-01-04 08:30:00"));
    // Being able to store a good date is not enough: the restored column must still refuse a text
    // that is no date, on both back ends.
    EXPECT_THROW(c->exec(QStringLiteral("UPDATE MZ_CFXX SET GHYYDate = '第二天' WHERE CFLR = '甲'")), DbError);
    // A second run must not add a column again, which the database would reject as a duplicate.
    schema::upgradeSchema(*c); // nothing missing: nothing done
    for (const auto& x : dropped)
        EXPECT_EQ(columns(x.table), complete[QString::fromLatin1(x.table)]) << x.table;
}

// The embedded file's search index of the pharmacy's prescriptions: a
// database made before it gets it at the upgrade, holding the pharmacy rows
// already there (and only them); from then on every insert, change and
// delete of a row is in it, a row leaving the pharmacy or coming to it too.
// The server has none.
TEST_P(Setup, UpgradeAddsThePharmacySearchIndexAndItsTriggersKeepIt)
{
    // The two back ends part here: the server's branch tests its own index and returns, and the
    // rest of the test concerns the embedded file alone.
    TestDatabase d(GetParam());
    auto c = d.connect();
    const QString table = QString::fromLatin1(schema::kPharmacySearchTable);
    if (c->isServer()) {
        EXPECT_TRUE(schema::pharmacySearchStatements(c->dialect()).isEmpty());
        EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE lower(table_name) = lower(?)"),
                        {table}),
                  0);
        // Its index of pieces instead, with the extension it needs: made
        // again by the upgrade where they were missing.
        auto pieces = [&] {
            return count(*c, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'mz_mxz' "
                                            "AND indexdef LIKE '%gin_trgm_ops%'"));
        };
        ASSERT_EQ(pieces(), 1);
        // CASCADE is needed because the index uses the extension's operator class; it takes the
        // index along, as the next line confirms. The upgrade then has to restore both, the
        // extension before the index.
        c->exec(QStringLiteral("DROP EXTENSION pg_trgm CASCADE"));
        ASSERT_EQ(pieces(), 0);
        schema::upgradeSchema(*c);
        EXPECT_EQ(pieces(), 1);
        return;
    }
    // As made before it existed.
    c->exec(QStringLiteral("DROP TABLE ") + table);
    // These triggers belong to MZ_MXZ, so dropping the search table does not remove them. Left in
    // place, they would act on the inserts below and look for a table that is gone.
    for (const char* trigger : {"I", "U", "D"})
        c->exec(QStringLiteral("DROP TRIGGER TR_%1_%2").arg(table, QLatin1String(trigger)));
    const QString insert = QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, MZTEL, ZXKS) VALUES (?, ?, ?, ?, ?)");
    const QString pharmacy = QStringLiteral("门诊药房");
    // The two rows have the same name and telephone number and differ in number and in ZXKS. A
    // search that also finds the second one shows that the upgrade took in rows from outside the
    // pharmacy.
    c->exec(insert, {QStringLiteral("1001"), QStringLiteral("260301080001"), QStringLiteral("欧阳明月"),
                     QStringLiteral("13755550001"), pharmacy});
    c->exec(insert, {QStringLiteral("1002"), QStringLiteral("260301080002"), QStringLiteral("欧阳明月"),
                     QStringLiteral("13755550001"), QStringLiteral("检验科")});
    schema::upgradeSchema(*c);

    // The row keys the index finds for a text.
    auto found = [&](const QString& text) {
        QSqlQuery q = c->exec(QStringLiteral("SELECT m.MZCFH FROM %1 f JOIN MZ_MXZ m ON m.XH = f.rowid "
                                             "WHERE %1 MATCH ? ORDER BY m.MZCFH")
                                  .arg(table),
                              {QLatin1Char('"') + text + QLatin1Char('"')});
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    // Both searches use a part of a value: the first three of the name's four characters, and the
    // last seven digits of the telephone number.
    EXPECT_EQ(found(QStringLiteral("欧阳明")), QStringList{QStringLiteral("260301080001")});
    EXPECT_EQ(found(QStringLiteral("5550001")), QStringList{QStringLiteral("260301080001")});

    c->exec(insert, {QStringLiteral("1003"), QStringLiteral("260301080003"), QStringLiteral("Li Ming"), QString(), pharmacy});
    // The search ignores case and runs across the space: "li m" finds "Li Ming". The row was
    // inserted after the upgrade, so it can only have come in through the insert trigger.
    EXPECT_EQ(found(QStringLiteral("li m")), QStringList{QStringLiteral("260301080003")});
    // A change has to remove the old text from the index as well as add the new one: 阳明月 may find
    // nothing any more, and 阳明日 must find the row.
    c->exec(QStringLiteral("UPDATE MZ_MXZ SET MZNAME = '欧阳明日' WHERE MZCFH = '260301080001'"));
    EXPECT_TRUE(found(QStringLiteral("明月")).isEmpty() && found(QStringLiteral("阳明月")).isEmpty());
    EXPECT_EQ(found(QStringLiteral("阳明日")), QStringList{QStringLiteral("260301080001")});
    // Only ZXKS changes here, not a searched text, yet the row must now be found because it has
    // come to the pharmacy.
    c->exec(QStringLiteral("UPDATE MZ_MXZ SET ZXKS = ? WHERE MZCFH = '260301080002'"), {pharmacy});
    EXPECT_EQ(found(QStringLiteral("欧阳明")), (QStringList{QStringLiteral("260301080001"), QStringLiteral("260301080002")}));
    // The opposite way: the row still holds 欧阳明日, but it has left the pharmacy and must drop out
    // of the results.
    c->exec(QStringLiteral("UPDATE MZ_MXZ SET ZXKS = '需要删除的数据' WHERE MZCFH = '260301080001'"));
    EXPECT_EQ(found(QStringLiteral("欧阳明")), QStringList{QStringLiteral("260301080002")});
    // Covers two cases in one statement: the first row had already left the index, the second was
    // still in it. The third row must remain findable.
    c->exec(QStringLiteral("DELETE FROM MZ_MXZ WHERE MZCFH IN ('260301080001', '260301080002')"));
    EXPECT_TRUE(found(QStringLiteral("欧阳明")).isEmpty());
    EXPECT_EQ(found(QStringLiteral("Ming")), QStringList{QStringLiteral("260301080003")});
    // Kept as the rows are: the index's own check finds nothing amiss.
    EXPECT_NO_THROW(c->exec(QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('integrity-check', 0)").arg(table)));
    schema::upgradeSchema(*c); // nothing missing: nothing done
    EXPECT_EQ(found(QStringLiteral("Ming")), QStringList{QStringLiteral("260301080003")});
    // The index alone dropped: made again, its triggers with it.
    c->exec(QStringLiteral("DROP TABLE ") + table);
    // This time the triggers were left standing when the table was dropped, so the upgrade has to
    // cope with triggers that exist while their table does not.
    schema::upgradeSchema(*c);
    c->exec(insert, {QStringLiteral("1004"), QStringLiteral("260301080004"), QStringLiteral("张三丰"), QString(), pharmacy});
    // Finding 张三丰, inserted after the upgrade, shows that the triggers work; finding Ming shows
    // that the index was filled again from rows already there.
    EXPECT_EQ(found(QStringLiteral("张三丰")), QStringList{QStringLiteral("260301080004")});
    EXPECT_EQ(found(QStringLiteral("Ming")), QStringList{QStringLiteral("260301080003")});
}

// A database made before the prescription-safety checks: the upgrade at
// login gives it the new columns (its rows keep NULL in them), the rule
// tables with the rows a new clinic's hold, the patients' allergies with
// their indexes, and the counts of the rule tables' changes; once more, it
// changes nothing.
TEST_P(Setup, UpgradeAddsThePrescriptionSafetyTablesAndColumns)
{
    // Builds the older state by taking things away in turn: the allergy and rule tables, their
    // change counts, then the added columns. The two rows are inserted last, so they are rows that
    // never had these columns.
    TestDatabase d(GetParam());
    auto c = d.connect();
    const QString allergies = QString::fromLatin1(schema::kAllergyTable);
    QStringList dropped{allergies};
    for (const char* t : schema::kRuleTables)
        dropped << QString::fromLatin1(t);
    for (const QString& t : dropped)
        c->exec(QStringLiteral("DROP TABLE ") + t);
    // Leaves the two drug tables' counts alone and removes the others, so that the upgrade has to
    // add counts beside existing ones.
    c->exec(QStringLiteral("DELETE FROM MZ_YPBD WHERE BM NOT IN ('MZ_YD', 'MZ_YF')"));
    const std::pair<const char*, QStringList> added[] = {
        {"MZ_YD", {schema::kDrugAllergyColumn}},
        {"MZ_MXZ",
         {schema::kPregnantColumn, schema::kOverrideReasonColumn, schema::kOverrideDoctorColumn, schema::kOverrideTimeColumn}},
    };
    for (const auto& [table, columns] : added)
        for (const QString& column : columns)
            c->exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QString::fromLatin1(table), column));
    c->exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, YPFL) VALUES ('U1', '升级前', '西药')"));
    c->exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME) VALUES ('U1', '250101080000', '升级前')"));
    // Confirms that a dropped column is really missing, so that reading it after the upgrade
    // proves something.
    EXPECT_THROW(c->exec(QStringLiteral("SELECT GMLB FROM MZ_YD")), DbError);

    schema::upgradeSchema(*c);
    EXPECT_TRUE(c->scalar(QStringLiteral("SELECT GMLB FROM MZ_YD WHERE DM = 'U1'")).isNull());
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZID = 'U1' AND RSBZ IS NULL AND JCLY IS NULL "
                                       "AND JCDoctor IS NULL AND JCDate IS NULL")),
              1);
    // The new columns must take values, not merely exist.
    c->exec(QStringLiteral("UPDATE MZ_MXZ SET RSBZ = 1, JCDate = '2026-03-10 09:01:02' WHERE MZID = 'U1'"));
    // Asked of the embedded file alone: there a date is text kept in form by a check, while
    // PostgreSQL can read '10/03/2026' as a date according to its settings.
    if (!c->isServer()) { // the stamp's one form, as in every date-time column
        EXPECT_THROW(c->exec(QStringLiteral("UPDATE MZ_MXZ SET JCDate = '10/03/2026' WHERE MZID = 'U1'")), DbError);
    }
    // The number of rows found in each rule table, by table name. It is kept because the check
    // after the second upgrade needs the alias table's number again.
    std::map<QString, int> rules;
    for (const schema::SuppliedRules& r : schema::suppliedSafetyRules()) {
        rules[r.table] = count(*c, QStringLiteral("SELECT COUNT(*) FROM ") + r.table);
        EXPECT_EQ(rules[r.table], static_cast<int>(r.rows.size())) << r.table.toStdString();
    }
    // The loop would also pass if both the supplied list and the table were empty; this rules it
    // out for the doses.
    EXPECT_GT(rules[QString::fromLatin1(schema::kDoseTable)], 28);
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM MZ_JLSX WHERE YCMC = '细辛' AND ZDJL = 3")), 1);
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(allergies)), 0);
    // Goes through the declared indexes of the allergy table and counts those the database has.
    // The sum is 2 only if both are declared and both exist.
    int indexes = 0;
    for (const schema::IndexStatement& ix : schema::indexStatements(c->dialect()))
        if (ix.table == allergies)
            indexes += count(*c, c->isServer() ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = lower(?)")
                                               : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?"),
                             {ix.name});
    EXPECT_EQ(indexes, 2);

    // Every change of a rule table counts, a TRUNCATE on the server too.
    auto changes = [&](const char* table) {
        return count(*c, QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = ?"), {QString::fromLatin1(table)});
    };
    // The checks here ask only for a greater count, not for one more, as the back ends need not
    // count a statement in equal steps.
    const int doses = changes(schema::kDoseTable);
    c->exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 4 WHERE YCMC = '细辛'"));
    EXPECT_GT(changes(schema::kDoseTable), doses);
    const int pairs = changes(schema::kPairsTable);
    c->exec(dialect::emptyTable(c->dialect(), QString::fromLatin1(schema::kPairsTable)));
    EXPECT_GT(changes(schema::kPairsTable), pairs);

    // Up to date: looked at, nothing made or counted.
    const int counted = changes(schema::kAliasTable);
    schema::upgradeSchema(*c);
    EXPECT_EQ(changes(schema::kAliasTable), counted);
    // The pairs were emptied above and must stay empty: the upgrade supplies rules when it makes a
    // table, and does not bring back rows that a clinic has removed.
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM MZ_PWJJ")), 0);
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM MZ_YCBM")), rules[QString::fromLatin1(schema::kAliasTable)]);

    // Counts lost (their table made anew by an older program): counted again.
    c->exec(QStringLiteral("DELETE FROM MZ_YPBD WHERE BM = 'MZ_YCBM'"));
    // Here the table and its rows are there and only its count is missing. The upgrade must add
    // the count without supplying the rows a second time.
    schema::upgradeSchema(*c);
    // The new count starts at 0, whatever the table holds. The single delete that follows brings
    // it to 1, which shows that the triggers still work with the new row in MZ_YPBD.
    EXPECT_EQ(changes(schema::kAliasTable), 0);
    c->exec(QStringLiteral("DELETE FROM MZ_YCBM WHERE BM = '川贝'"));
    EXPECT_EQ(changes(schema::kAliasTable), 1);
}

// Gives the parameterised tests above their two back ends. Without it googletest has no parameter
// values for Setup and would run none of them. The tests below are tied to one back end and use
// plain TEST.
ZORVEL_BOTH_BACKENDS(Setup);

// Runs one statement with the test server's own login, for roles and ownership, which a clinic's
// login may not manage. The connection lasts for this call only.
void serverAdmin(const QString& sql)
{
    Connection admin(zorvel::test::uniqueName(QStringLiteral("admin")));
    admin.configure(zorvel::test::serverSettings());
    admin.exec(sql);
}

// The server's password from libpq's environment variable and its password
// file, the connection text naming none: a login whose password holds
// quotes, a backslash, a colon and Chinese creates its clinic either way.
TEST(SetupServer, TakesAHostilePasswordFromLibpq)
{
    // The characters are chosen for the places they pass through: the single quote for the SQL
    // literal, the colon and the backslash for the password file, the Chinese text for the
    // encoding.
    const QString password = QStringLiteral("p'a\"ss\\ 中文:*");
    for (const bool passfile : {false, true}) {
        SCOPED_TRACE(passfile ? "password file" : "PGPASSWORD");
        const QString role = zorvel::test::uniqueName(QStringLiteral("zt_role"));
        {
            // The inner block ends before the role is dropped: the role owns this database, and
            // PostgreSQL refuses to drop a role that still owns something.
            TestDatabase d(Backend::Postgres, false);
            const ConnectionSettings& s = d.settings();
            // A copy, because replace() changes the string in place and the password is needed
            // unaltered below. Inside an SQL literal a single quote is written twice.
            QString literal = password;
            serverAdmin(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                            .arg(role, literal.replace(QLatin1Char('\''), QStringLiteral("''"))));
            // The program logs in as this role and has to create the clinic's tables, which the
            // owner of the database may do.
            serverAdmin(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(s.database, role));
            const QString conninfo =
                QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(s.host).arg(s.port).arg(s.database, role);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // A PGPASSWORD inherited from the surroundings would take precedence over the file in
            // libpq, and the password file would then not be tested. PGPASSFILE is set in both
            // rounds, so the user's own password file plays no part either.
            env.remove(QStringLiteral("PGPASSWORD"));
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("pgpass"));
            env.insert(QStringLiteral("PGPASSFILE"), file);
            if (passfile) {
                auto esc = [](QString v) {
                    return v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
                };
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The fields are host, port, database, user and password, parted by colons; the *
                // in third place stands for any database.
                f.write(QStringLiteral("%1:%2:*:%3:%4\n").arg(esc(s.host)).arg(s.port).arg(role, esc(password)).toUtf8());
                f.close();
                // libpq ignores a password file that the group or others can access, so it must be
                // readable and writable by its owner alone.
                ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            } else {
                env.insert(QStringLiteral("PGPASSWORD"), password);
            }
            // Two passwords are in play: "pw" on standard input is for the clinic's administrator,
            // while the server's comes only through env.
            const SetupRun r = setup({QStringLiteral("--server"), conninfo, QStringLiteral("--admin-password"),
                                      QStringLiteral("-")},
                                     "pw\n", env);
            EXPECT_EQ(r.code, 0) << r.out.toStdString();
            auto c = d.connect();
            EXPECT_TRUE(schema::hasClinicTables(*c));
        }
        serverAdmin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }
}

TEST(SetupServer, FailureLeavesNothingHalfMade)
{
    TestDatabase d(Backend::Postgres, false);
    {
        // An object in the way of the last index makes the run fail at its very end.
        auto c = d.connect();
        // In PostgreSQL sequences and indexes share one set of names, so this sequence blocks the
        // creation of an index of that name. The name has to follow if the last index of the
        // schema changes, or the run fails earlier or not at all.
        c->exec("CREATE SEQUENCE ix_mz_sysfrxpath_28");
    }
    const SetupRun r = setup({QStringLiteral("--server"), d.address(), QStringLiteral("--demo")});
    EXPECT_NE(r.code, 0);
    auto c = d.connect();
    // By the time of the failure the tables had been made; none of them may be left behind.
    EXPECT_FALSE(schema::hasClinicTables(*c));
}

TEST(SetupServer, UnreachableServerOrWrongPasswordIsAClearFailure)
{
    const ConnectionSettings s = zorvel::test::serverSettings();
    // Two different failures: a port on which no server is expected to listen, and a real server
    // with a wrong password. The second needs a test server that checks the password of this
    // login.
    const QString wrongPort = QStringLiteral("host=127.0.0.1 port=1 dbname=nowhere user=postgres");
    const QString wrongPassword = QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 password=definitely-wrong")
                                      .arg(s.host)
                                      .arg(s.port)
                                      .arg(s.user);
    for (const QString& conninfo : {wrongPort, wrongPassword}) {
        const SetupRun r = setup({QStringLiteral("--server"), conninfo});
        EXPECT_NE(r.code, 0) << conninfo.toStdString();
        // The message must be marked as a database error, so that a run that fails for some other
        // reason does not pass as this case.
        EXPECT_TRUE(r.out.contains(QStringLiteral("database error"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("definitely-wrong"))) << "the password is never echoed";
    }
    // A connection text that cannot be parsed is an error in the call and ends with 2, unlike the
    // failures above, which come from trying to connect.
    const SetupRun bad = setup({QStringLiteral("--server"), QStringLiteral("host='unterminated")});
    EXPECT_EQ(bad.code, 2);
    // A connection text that cannot be meant as written is refused naming
    // its key, before any server is asked.
    for (auto [conninfo, named] : {std::pair{"host=db1,,db2 dbname=clinic", "host"},
                                   std::pair{"host=127.0.0.1 port=5432,,5433 dbname=clinic", "port"},
                                   std::pair{"host=127.0.0.1 dbname=clinic sslrootcert=/no/such/root.crt", "sslrootcert"}}) {
        // The three texts have an empty entry in the list of hosts, an empty entry in the list of
        // ports, and a certificate file that does not exist.
        const SetupRun refused = setup({QStringLiteral("--server"), QString::fromUtf8(conninfo)});
        EXPECT_EQ(refused.code, 2) << conninfo;
        // The key may be named in either of two wordings, so both are accepted; what counts is
        // that the user learns which key is meant.
        EXPECT_TRUE(refused.out.contains(QStringLiteral("连接文本中 %1 ").arg(QLatin1String(named)))
                    || refused.out.contains(QStringLiteral("“%1”").arg(QLatin1String(named))))
            << conninfo << ": " << refused.out.toStdString();
    }
    // --demo says what to put in but not where, so without a target the call is refused.
    const SetupRun none = setup({QStringLiteral("--demo")});
    EXPECT_EQ(none.code, 2);
}

TEST(SetupEmbedded, UnwritableTargetCreatesNothing)
{
    QTemporaryDir dir;
    // An ordinary file stands where the path needs a folder. Unlike a folder without write
    // permission, this also stops a run as root.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("blocker/KORAData.db"));
    const SetupRun r = setup({QStringLiteral("--embedded"), path, QStringLiteral("--demo")});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed too, so an unfinished build file left in the folder would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("blocker")});
}

// The SHA-256 of a file's content, used to show that it is the same byte for byte. It is empty if
// the file cannot be opened, which no hash is, not even that of an empty file.
QByteArray digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lists the files whose names start with a dot, as the program's build files do, so an empty list
// means that a run cleaned up after itself.
QStringList hiddenFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// Opens the file in a new session and looks for the clinic's tables, so that it tests what is on
// disk and not what the program reported.
bool isClinic(const QString& file)
{
    Connection c(zorvel::test::uniqueName(QStringLiteral("probe")));
    c.configure(ConnectionSettings::embedded(file));
    return schema::hasClinicTables(c);
}

// Whatever stands at the path that is not a healthy empty database is
// refused, untouched, with what was found and exit code 1; --force keeps it
// beside the new clinic, byte for byte.
TEST(SetupEmbedded, RefusesWhatItWouldDestroyAndForceKeepsABackup)
{
    // One thing that can stand at the path: how to make it, and the words by which the refusal
    // must show that it was recognised.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* finding;
    };
    // Makes a real clinic with the program itself. ASSERT in a lambda leaves only the lambda, so
    // the loop below has to ask for a failure itself.
    auto clinic = [](const QString& file) {
        ASSERT_EQ(setup({QStringLiteral("--embedded"), file, QStringLiteral("--demo")}).code, 0);
    };
    const Case cases[] = {
        {"clinic cut in half",
         [&](const QString& file) {
             clinic(file);
             QFile f(file);
             // The first half keeps SQLite's header at the start of the file, so this is
             // recognised as a database, but a damaged one, unlike the random bytes of the next
             // case.
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         "损坏"},
        {"random bytes",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             QByteArray bytes(65536, '\0');
             // fillRange counts in 32-bit numbers and not in bytes: 65536 / 4 = 16384 of them fill
             // the array exactly.
             QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
             f.write(bytes);
         },
         "不是数据库文件"},
        {"another program's database",
         [](const QString& file) {
             Connection c(zorvel::test::uniqueName(QStringLiteral("other")));
             // The file does not exist yet, so true is passed here; the connections to files that
             // already exist leave this argument out.
             c.configure(ConnectionSettings::embedded(file, true));
             c.exec(QStringLiteral("CREATE TABLE notes (body TEXT)"));
             c.exec(QStringLiteral("INSERT INTO notes VALUES ('keep me')"));
         },
         "其他程序的数据库"},
        {"healthy clinic", clinic, "已存在"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KORAData.db"));
        k.make(file);
        // Stops when make() has failed, as the checks below would then judge a file that is not
        // the intended one.
        if (HasFatalFailure())
            return;
        // Taken before the first run and used twice: the refused run must leave the file like
        // this, and the backup made by the forced run must equal it.
        const QByteArray before = digest(file);

        const SetupRun refused = setup({QStringLiteral("--embedded"), file, QStringLiteral("--admin-password"),
                                        QStringLiteral("x")});
        EXPECT_EQ(refused.code, 1) << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains(QString::fromUtf8(k.finding))) << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains(QStringLiteral("--force"))) << refused.out.toStdString();
        EXPECT_FALSE(refused.out.contains(QStringLiteral("database created"))) << refused.out.toStdString();
        // Exit code and message alone would not show that the file was spared; this does, and the
        // next line shows that no build file was left.
        EXPECT_EQ(digest(file), before);
        EXPECT_EQ(hiddenFiles(dir.path()), QStringList());

        const SetupRun forced = setup({QStringLiteral("--embedded"), file, QStringLiteral("--admin-password"),
                                       QStringLiteral("x"), QStringLiteral("--force")});
        ASSERT_EQ(forced.code, 0) << forced.out.toStdString();
        // There must be exactly one backup, and the program has to print its name so that the user
        // can find it.
        const QStringList backups = QDir(dir.path()).entryList({QStringLiteral("KORAData.db.bak-*")}, QDir::Files);
        ASSERT_EQ(backups.size(), 1) << backups.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(forced.out.contains(backups.first())) << forced.out.toStdString();
        // The backup keeps the bytes as they were, damaged or foreign ones too, so nothing that
        // stood there is lost by --force.
        EXPECT_EQ(digest(dir.filePath(backups.first())), before);
        EXPECT_TRUE(isClinic(file));
        EXPECT_EQ(hiddenFiles(dir.path()), QStringList());
    }
}

// A file of zero bytes or a database without tables holds nothing to lose.
TEST(SetupEmbedded, TakesAnEmptyFileOrDatabaseWithoutForce)
{
    // The first round leaves the file at zero bytes, the second turns it into a true SQLite
    // database without tables.
    for (const bool sqlite : {false, true}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KORAData.db"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (sqlite) {
            Connection c(zorvel::test::uniqueName(QStringLiteral("empty")));
            c.configure(ConnectionSettings::embedded(file));
            // Setting user_version makes SQLite write its header page; merely opening an empty
            // file could leave it at zero bytes, and both rounds would test the same thing.
            c.exec(QStringLiteral("PRAGMA user_version = 7"));
        }
        const SetupRun r = setup({QStringLiteral("--embedded"), file, QStringLiteral("--admin-password"),
                                  QStringLiteral("x")});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(isClinic(file));
        // As there was nothing to keep, no backup may appear beside the new clinic.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bak-*")}, QDir::Files), QStringList());
    }
}

// The embedded file is made in WAL mode, and every session opens it with a
// larger page cache, a memory map and sorts in memory.
TEST(SetupEmbedded, SessionsOpenWithTheirCacheAndMemoryMap)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KORAData.db"));
    schema::SetupOptions options;
    options.adminPassword = QStringLiteral("x");
    // Called directly within the test and not as a program, since the sessions are what is tested
    // here.
    schema::setupEmbedded(file, options);
    // The second round opens the file after the first session has closed it, so it also shows that
    // closing did no harm.
    for (int session = 0; session < 2; ++session) {
        Connection c(zorvel::test::uniqueName(QStringLiteral("pragmas")));
        c.configure(ConnectionSettings::embedded(file));
        // WAL mode is recorded in the file itself, whereas the three settings that follow belong
        // to a connection and have to be made anew by each session.
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // A negative cache_size is in KiB, so this is 32 MiB. The map on the next line is 128 MiB
        // (128 × 1024 × 1024 = 134217728), and a temp_store of 2 means memory.
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA cache_size")).toInt(), -32768);
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA mmap_size")).toLongLong(), 134217728);
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA temp_store")).toInt(), 2);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZNAME = ?"), {QStringLiteral("张三")}).toInt(), 0);
        c.close(); // the optimize run at close leaves the file usable
        // The connection is used again after close(), so this check reads the file as the closing
        // session left it.
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
}

// The hidden build files of a run that was killed go at the next run; a
// running one's stay. The new file is its owner's alone, or its folder
// group's as well when the folder is set-group-ID.
TEST(SetupEmbedded, CleansUpAfterAKilledRunAndKeepsTheFilePrivate)
{
    QTemporaryDir dir;
    // No process has this number: the highest pid Linux hands out is lower.
    const QString dead = dir.filePath(QStringLiteral(".KORAData.db.2147483646-0123abcd.new"));
    // The number of this test's own process, which runs for the whole test, so the file must be
    // taken for that of a living run.
    const QString alive = dir.filePath(QStringLiteral(".KORAData.db.%1-4567cdef.new").arg(::getpid()));
    // The dead run also gets a -wal file, which SQLite keeps beside a database: it has to go
    // together with its build file.
    for (const QString& f : {dead, dead + QStringLiteral("-wal"), alive}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a database");
    }
    const QString file = dir.filePath(QStringLiteral("KORAData.db"));
    ASSERT_EQ(setup({QStringLiteral("--embedded"), file, QStringLiteral("--admin-password"), QStringLiteral("x")}).code,
              0);
    // Of the three planted files only the living process's one may remain, and the program's own
    // build file must be gone as well.
    EXPECT_EQ(hiddenFiles(dir.path()), QStringList{QFileInfo(alive).fileName()});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask 0777 leaves only the permission bits, without the file type. 0600 is reading and
    // writing for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QTemporaryDir shared;
    // 02770 is the set-group-ID bit (02000) with full access for owner and group. In such a folder
    // new files take the folder's group, and the database is to be open to it: 0660 below.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 02770), 0);
    const QString sharedFile = shared.filePath(QStringLiteral("KORAData.db"));
    ASSERT_EQ(setup({QStringLiteral("--embedded"), sharedFile, QStringLiteral("--admin-password"), QStringLiteral("x")})
                  .code,
              0);
    ASSERT_EQ(::stat(QFile::encodeName(sharedFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(SetupEmbedded, DefaultsToTheProgramHome)
{
    QTemporaryDir dir;
    qputenv("ZORVEL_HOME", dir.path().toUtf8());
    // --embedded is followed directly by another option, which must not be taken for the file's
    // path. Without a path the file goes to the folder in ZORVEL_HOME, which the program inherits
    // from this process.
    const SetupRun r = setup({QStringLiteral("--embedded"), QStringLiteral("--admin-password"), QStringLiteral("x")});
    // Removed at once, before a failing ASSERT can leave the test, so that later tests do not
    // inherit the folder.
    qunsetenv("ZORVEL_HOME");
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("KORAData.db"))));
}

// --copy-to-server from the console. It says, by the file's lock, that a
// workstation has the file open (this test's connection, named by its
// process), copies what was committed (not the change that connection has
// under way), prints the proof and exits with 0. Once nobody has the file
// open it says so; a database that holds the clinic now is refused with 1,
// a connection text without a database with 2.
TEST(SetupCopyToServer, SaysWhoHasTheFileOpenAndPrintsTheProof)
{
    TestDatabase source(Backend::Sqlite);
    // This variable hides the helper function target(), so the arguments are written out in full
    // in this test.
    TestDatabase target(Backend::Postgres, false);
    auto workstation = source.connect();
    // Counted before the insert below; it is the number that both the printed proof and the copy
    // must show.
    const int users = count(*workstation, QStringLiteral("SELECT COUNT(*) FROM MZ_User"));
    {
        // Keeps the insert uncommitted while the program runs. The copy has to work beside this
        // open transaction and see only the last committed state.
        Transaction underWay(*workstation);
        workstation->exec(QStringLiteral("INSERT INTO MZ_User (UserId, UserName, MedOffice) VALUES ('9999', '未提交', '内科')"));
        const SetupRun r = setup({QStringLiteral("--copy-to-server"), target.address(), QStringLiteral("--embedded"),
                                  source.address()});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("正被使用"))) << r.out.toStdString();
        // The workstation's connection belongs to this test, so the process named as having the
        // file open must be this one.
        EXPECT_TRUE(r.out.contains(QStringLiteral("本机进程 %1 ").arg(QCoreApplication::applicationPid()))) << r.out.toStdString();
        // Both places of %1 get the same number: with 12 committed users the line must read 12 =
        // 12. A copy that took in the uncommitted user would show one more.
        EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("MZ_User +%1 = %1 行").arg(users)))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("全部相符"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("[100%]"))) << r.out.toStdString();
    }
    // Closes the only other connection to the file, so the next run finds nobody using it.
    workstation.reset();
    auto copied = target.connect();
    EXPECT_EQ(count(*copied, QStringLiteral("SELECT COUNT(*) FROM MZ_User")), users);
    EXPECT_EQ(count(*copied, QStringLiteral("SELECT COUNT(*) FROM MZ_User WHERE UserName = '未提交'")), 0);

    // A new target, because the first one holds the clinic by now and would be refused.
    TestDatabase second(Backend::Postgres, false);
    const SetupRun alone = setup({QStringLiteral("--copy-to-server"), second.address(), QStringLiteral("--embedded"),
                                  source.address()});
    EXPECT_EQ(alone.code, 0) << alone.out.toStdString();
    EXPECT_TRUE(alone.out.contains(QStringLiteral("没有工作站打开"))) << alone.out.toStdString();

    const SetupRun again = setup({QStringLiteral("--copy-to-server"), target.address(), QStringLiteral("--embedded"),
                                  source.address()});
    // The source is sound and the call is well formed; what stands in the way is the state of the
    // target, hence 1 and not 2. The count below shows that the refused run added nothing.
    EXPECT_EQ(again.code, 1) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("已经有门诊系统的表"))) << again.out.toStdString();
    EXPECT_EQ(count(*copied, QStringLiteral("SELECT COUNT(*) FROM MZ_User")), users);

    // The text names a host and a user but no dbname, so it does not say where to copy to and is
    // refused as an error in the call.
    const SetupRun noDatabase = setup({QStringLiteral("--copy-to-server"), QStringLiteral("host=127.0.0.1 user=x"),
                                       QStringLiteral("--embedded"), source.address()});
    EXPECT_EQ(noDatabase.code, 2) << noDatabase.out.toStdString();
}

} // namespace
