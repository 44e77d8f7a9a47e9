// zorvel-setup on both back ends, run as the real program.
#include "db/Password.h"
#include "schema/MenuCommands.h"
#include "schema/Setup.h"
#include "schema/Tables.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::TestDatabase;

namespace {

struct SetupRun {
    int code;
    QString out;
};

SetupRun setup(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(ZORVEL_SETUP_EXE));
    p.setArguments(args);
    p.start();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

QStringList target(const TestDatabase& d)
{
    return d.backend() == Backend::Sqlite ? QStringList{QStringLiteral("--embedded"), d.address()}
                                          : QStringList{QStringLiteral("--server"), d.address()};
}

int count(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    return c.scalar(sql, binds).toInt();
}

class Setup : public testing::TestWithParam<Backend> {};

TEST_P(Setup, CreatesEveryTableAndTheSuppliedRows)
{
    TestDatabase d(GetParam(), false);
    const SetupRun r = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral(" s3cret "));
    ASSERT_EQ(r.code, 0) << r.out.toStdString();

    auto c = d.connect();
    const QStringList existing = c->database().tables();
    for (const QString& t : schema::tableNames())
        EXPECT_TRUE(existing.contains(t, Qt::CaseInsensitive)) << t.toStdString();

    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_GHBH"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_HMB WHERE 项目 IN ('药品入库', '药品退货')"), 2);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMC"), static_cast<int>(schema::rightsCommands().size()));
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMC WHERE CDMCEN = 'NGHDJ' AND CDMCCN = '挂号登记'"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_Register"), 1);
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_System"), 0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_MedOffice WHERE MedOffice = '信息科' AND UseFlag = '启用'"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_User"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_YD"), 0); // no demo

    const QString stored = c->scalar("SELECT PassWord FROM MZ_User WHERE UserName = 'Admin' AND MedOffice = '信息科'").toString();
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(password::verify(stored, QStringLiteral("s3cret")), password::Verdict::Match);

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
    TestDatabase d(GetParam(), false);
    const SetupRun r = setup(target(d) << QStringLiteral("--demo"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    auto c = d.connect();
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_User WHERE DocNurseType = '医生' AND UseFlag = '启用'"), 4);
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_YD WHERE YPFL IN ('西药', '中成药')"), 30);
    EXPECT_GE(count(*c, "SELECT COUNT(*) FROM MZ_YD WHERE YPFL = '中草药'"), 30);
    // Every drug of the dictionary has a stock row with the same prices.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_YD d WHERE NOT EXISTS (SELECT 1 FROM MZ_YF f WHERE f.YPMC = d.YPMC "
                        "AND f.GG = d.GG AND f.GRDJ = d.GRDJ AND f.CFHDJ = d.CFHDJ AND f.CFL = d.CFL)"),
              0);
    EXPECT_EQ(c->scalar("SELECT PYM FROM MZ_YD WHERE YPMC = '阿莫西林胶囊'").toString(), QStringLiteral("AMXLJN"));
    EXPECT_EQ(c->scalar("SELECT PYM FROM MZ_YD WHERE YPMC = '白术'").toString(), QStringLiteral("BZ"));
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_SFXM WHERE 使用标志 = 1"), 5);
    for (const char* table : {"MZ_YYFS", "MZ_ZXPL", "MZ_ZCYYYFS", "MZ_YFBZ", "MZ_ZXKS", "MZ_DZDM", "MZ_MZCYZD"})
        EXPECT_GT(count(*c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))), 0) << table;
    // Every demo operator holds rights, each a copy of its MZ_CDMC row; the
    // administrator needs none.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_User u WHERE u.UserName <> 'Admin' AND NOT EXISTS "
                        "(SELECT 1 FROM MZ_CDMCUSER r WHERE r.CZYMC = u.UserName AND r.CZYKS = u.MedOffice)"),
              0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER WHERE CZYMC = 'Admin'"), 0);
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER"), 0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_CDMCUSER r WHERE NOT EXISTS (SELECT 1 FROM MZ_CDMC m "
                        "WHERE m.XH = r.XH AND m.CDMCEN = r.CDMCEN AND m.CDMCCN = r.CDMCCN)"),
              0);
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
    TestDatabase d(GetParam(), false);
    ASSERT_EQ(setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a")).code, 0);
    {
        auto c = d.connect();
        c->exec("UPDATE MZ_GHBH SET GHBH = 4711");
    }
    const SetupRun refused = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a"));
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("--force"))) << refused.out.toStdString();
    {
        auto c = d.connect();
        EXPECT_EQ(count(*c, "SELECT GHBH FROM MZ_GHBH"), 4711);
    }
    const SetupRun forced = setup(target(d) << QStringLiteral("--admin-password") << QStringLiteral("a")
                                       << QStringLiteral("--force"));
    ASSERT_EQ(forced.code, 0) << forced.out.toStdString();
    auto c = d.connect();
    EXPECT_EQ(count(*c, "SELECT GHBH FROM MZ_GHBH"), 1);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM MZ_GHBH"), 1);
}

ZORVEL_BOTH_BACKENDS(Setup);

TEST(SetupServer, FailureLeavesNothingHalfMade)
{
    TestDatabase d(Backend::Postgres, false);
    {
        // An object in the way of the last index makes the run fail at its very end.
        auto c = d.connect();
        c->exec("CREATE SEQUENCE ix_mz_sysfrxpath_28");
    }
    const SetupRun r = setup({QStringLiteral("--server"), d.address(), QStringLiteral("--demo")});
    EXPECT_NE(r.code, 0);
    auto c = d.connect();
    EXPECT_FALSE(schema::hasClinicTables(*c));
}

TEST(SetupServer, UnreachableServerOrWrongPasswordIsAClearFailure)
{
    const ConnectionSettings s = zorvel::test::serverSettings();
    const QString wrongPort = QStringLiteral("host=127.0.0.1 port=1 dbname=nowhere user=postgres");
    const QString wrongPassword = QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 password=definitely-wrong")
                                      .arg(s.host)
                                      .arg(s.port)
                                      .arg(s.user);
    for (const QString& conninfo : {wrongPort, wrongPassword}) {
        const SetupRun r = setup({QStringLiteral("--server"), conninfo});
        EXPECT_NE(r.code, 0) << conninfo.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("database error"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("definitely-wrong"))) << "the password is never echoed";
    }
    const SetupRun bad = setup({QStringLiteral("--server"), QStringLiteral("host='unterminated")});
    EXPECT_EQ(bad.code, 2);
    const SetupRun none = setup({QStringLiteral("--demo")});
    EXPECT_EQ(none.code, 2);
}

TEST(SetupEmbedded, UnwritableTargetCreatesNothing)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("blocker/KORAData.db"));
    const SetupRun r = setup({QStringLiteral("--embedded"), path, QStringLiteral("--demo")});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("blocker")});
}

TEST(SetupEmbedded, DefaultsToTheProgramHome)
{
    QTemporaryDir dir;
    qputenv("ZORVEL_HOME", dir.path().toUtf8());
    const SetupRun r = setup({QStringLiteral("--embedded"), QStringLiteral("--admin-password"), QStringLiteral("x")});
    qunsetenv("ZORVEL_HOME");
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("KORAData.db"))));
}

} // namespace
