// The workstation's configuration file and the data-source registry.
#include "db/DataSourceRegistry.h"
#include "db/ZorvelIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zorvel;

namespace {

// The file is opened without text translation, so the line ends given by a test reach the disk
// unchanged. It is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// One file holds the known keys with CRLF line ends. Afterwards the password field is set directly
// to show which stored values mean no password.
TEST(ZorvelIniFile, ReadsEveryKeyAndTheRcuoRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    writeFile(path, "[DataBaseType]\r\nDataType=SQLDB\r\n[DataBaseLogIn]\r\nUserAlias=clinic\r\nDataBase=clinic\r\n"
                    "UserName=sa\r\nPassWord=MTIzNDU2\r\nServerName=srv01,5433\r\n[ExternalMenu]\r\nUseExternalMenu=1\r\n"
                    "[UseYz]\r\nhsz=yes\r\nYz=no\r\n");
    ZorvelIni ini;
    ASSERT_EQ(ini.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.dialect(), SqlDialect::SqlServer);
    EXPECT_EQ(ini.userAlias, QStringLiteral("clinic"));
    EXPECT_EQ(ini.dataBase, QStringLiteral("clinic"));
    EXPECT_EQ(ini.userName, QStringLiteral("sa"));
    // The passWord field holds the text as it is in the file, password() the decoded one; code
    // that needs the real password must use the latter.
    EXPECT_EQ(ini.password(), QStringLiteral("123456"));
    EXPECT_EQ(ini.serverName, QStringLiteral("srv01,5433")); // a comma is not a list
    EXPECT_EQ(ini.useExternalMenu, QStringLiteral("1"));
    EXPECT_EQ(ini.hsz, QStringLiteral("yes"));
    EXPECT_EQ(ini.yz, QStringLiteral("no"));

    // The marker Rcuo and an empty entry both read as no password, so the marker must never be
    // handed on as if it were one.
    for (const char* none : {"Rcuo", ""}) {
        ini.passWord = QString::fromLatin1(none);
        EXPECT_EQ(ini.password(), QString()) << none;
    }
    // In the other direction an empty password is stored as the marker, which password() then
    // reads back as empty.
    ini.setPassword(QString());
    EXPECT_EQ(ini.passWord, QStringLiteral("Rcuo"));
}

TEST(ZorvelIniFile, MissingKeysReadEmptyAndOtherTypesMeanEmbedded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    ZorvelIni ini;
    // A missing file has its own result, and the object stays usable with empty fields and the
    // embedded dialect.
    EXPECT_EQ(ini.read(path), ZorvelIni::ReadResult::Missing);
    EXPECT_EQ(ini.dialect(), SqlDialect::Access);
    EXPECT_TRUE(ini.userName.isEmpty());

    // This file has bare line feeds, a lower-case section and key, and a type that is close to
    // SQLDB but not equal to it.
    writeFile(path, "[DataBaseType]\nDataType=SQL\n[databaselogin]\nusername=admin\n");
    ASSERT_EQ(ini.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(ini.dialect(), SqlDialect::Access);
    EXPECT_EQ(ini.userName, QStringLiteral("admin")); // names ignore letter case
    EXPECT_TRUE(ini.dataBase.isEmpty());
    EXPECT_TRUE(ini.serverName.isEmpty());
}

TEST(ZorvelIniFile, WriteRoundTripsKeepsUnknownEntriesAndIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    // The comment line and the [Local] section have no field in ZorvelIni, so they can survive
    // only if write() carries over what it does not know.
    writeFile(path, "; clinic workstation\r\n[Local]\r\nPrinter=till\r\n[DataBaseType]\r\nDataType=ACCESS\r\n");
    ZorvelIni ini;
    ASSERT_EQ(ini.read(path), ZorvelIni::ReadResult::Ok);
    ini.dataType = QStringLiteral("SQLDB");
    ini.userAlias = ini.dataBase = QStringLiteral("门诊");
    ini.userName = QStringLiteral("sa");
    // Longer than one encoder line: stays on the one line an INI value holds.
    const QString longPassword = QStringLiteral("密码-%1").arg(QString(70, QLatin1Char('x')));
    ini.setPassword(longPassword);
    ini.serverName = QString();
    ini.useExternalMenu = QStringLiteral("0");
    ini.hsz = ini.yz = QStringLiteral("no");
    ASSERT_TRUE(ini.write(path));

    // The file holds the password, so group and others may neither read nor write it. The mask
    // leaves the owner's bits out of the comparison.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                          | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A fresh object is read, so a value still held by the one that wrote the file cannot hide a
    // loss.
    ZorvelIni back;
    ASSERT_EQ(back.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(back.dataType, QStringLiteral("SQLDB"));
    EXPECT_EQ(back.dataBase, QStringLiteral("门诊"));
    EXPECT_EQ(back.password(), longPassword);
    EXPECT_EQ(back.yz, QStringLiteral("no"));

    // Entries without a field can be checked only in the raw text.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Printer=till")));
    EXPECT_TRUE(text.contains(QStringLiteral("; clinic workstation")));
    // An empty value is written as a key with nothing after it, and the file's CRLF line ends are
    // kept.
    EXPECT_TRUE(text.contains(QStringLiteral("ServerName=\r\n")));
}

// The encryption, root certificate and report server keys: absent from a
// file until given, read back, and an older file's keys left as they were.
TEST(ZorvelIniFile, NewerConnectionKeysAppearOnceGiven)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    writeFile(path, "[DataBaseType]\r\nDataType=SQLDB\r\n[DataBaseLogIn]\r\nServerName=db1\r\n");
    ZorvelIni ini;
    ASSERT_EQ(ini.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_TRUE(ini.encryption.isEmpty() && ini.rootCertificate.isEmpty() && ini.reportServer.isEmpty());
    // Writing with the three fields empty must not add their keys, so an older file gains nothing
    // it did not have.
    ASSERT_TRUE(ini.write(path));
    // The file is read anew on each call, so the checks after a later write see that write.
    auto text = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    for (const char* key : {"Encryption", "RootCertificate", "ReportServer"})
        EXPECT_FALSE(text().contains(QLatin1String(key))) << key;

    // The host list contains commas and colons and must come back as one unchanged string.
    ini.serverName = QStringLiteral("db1:5432,db2:5432");
    ini.encryption = QStringLiteral("verify-full");
    ini.rootCertificate = QStringLiteral("/etc/zorvel/诊所根证书.crt");
    ini.reportServer = QStringLiteral("db3");
    ASSERT_TRUE(ini.write(path));
    ZorvelIni back;
    ASSERT_EQ(back.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(back.serverName, ini.serverName);
    EXPECT_EQ(back.encryption, ini.encryption);
    EXPECT_EQ(back.rootCertificate, ini.rootCertificate);
    EXPECT_EQ(back.reportServer, ini.reportServer);
    EXPECT_TRUE(text().contains(QStringLiteral("[DataBaseLogIn]")));

    // Cleared again, a key stays with an empty value rather than an old one.
    back.reportServer.clear();
    ASSERT_TRUE(back.write(path));
    // ini still holds db3 from before, so this also shows that read() replaces an old field with
    // the file's empty value.
    ASSERT_EQ(ini.read(path), ZorvelIni::ReadResult::Ok);
    EXPECT_TRUE(ini.reportServer.isEmpty());
    EXPECT_EQ(ini.encryption, QStringLiteral("verify-full"));
}

TEST(ZorvelIniFile, UnreadableFileIsReportedNotFatal)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    writeFile(path, "[DataBaseType]\nDataType=SQLDB\n");
    // With its permissions removed the file exists but cannot be opened, which must be told apart
    // from a missing file.
    QFile::setPermissions(path, QFileDevice::Permissions());
    ZorvelIni ini;
    EXPECT_EQ(ini.read(path), ZorvelIni::ReadResult::Unreadable);
    // The file says SQLDB, but since it was not read the dialect stays at its embedded default.
    EXPECT_EQ(ini.dialect(), SqlDialect::Access);
    // write() has to keep entries it does not know, and here it cannot read them; it reports
    // failure.
    EXPECT_FALSE(ini.write(path));
}

TEST(ZorvelIniFile, DirectoryInPlaceOfTheFileIsUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZORVEL.ini");
    // A directory is created under the file's own name, so something exists at the path but cannot
    // be read as a file. The result must not be Missing, and unlike the permission test this one
    // also runs as root.
    ASSERT_TRUE(QDir().mkpath(path));
    ZorvelIni ini;
    EXPECT_EQ(ini.read(path), ZorvelIni::ReadResult::Unreadable);
    EXPECT_FALSE(ini.write(path));
}

TEST(DataSources, AddOverwriteAndFailures)
{
    QTemporaryDir dir;
    // The cfg directory does not exist yet; adding the first source has to create it.
    DataSourceRegistry reg(dir.filePath("cfg/odbc.ini"));
    ASSERT_TRUE(reg.addDataSource(QStringLiteral("clinic"), QStringLiteral("SQL Server")));
    ASSERT_TRUE(reg.setAttributes(QStringLiteral("clinic"),
                                  {{"Database", "clinic"}, {"Description", "ZORVEL"}, {"Server", "old"}}));
    // A second call merges instead of replacing: Server changes from old to srv02, LastUser is
    // added, and Database and Description stay.
    ASSERT_TRUE(reg.setAttributes(QStringLiteral("clinic"), {{"Server", "srv02"}, {"LastUser", "sa"}}));
    EXPECT_TRUE(reg.contains(QStringLiteral("clinic")));
    EXPECT_EQ(reg.driver(QStringLiteral("clinic")), QStringLiteral("SQL Server"));
    const auto attrs = reg.attributes(QStringLiteral("clinic"));
    EXPECT_EQ(attrs.value("Server"), QStringLiteral("srv02"));
    EXPECT_EQ(attrs.value("Database"), QStringLiteral("clinic"));
    EXPECT_EQ(attrs.value("LastUser"), QStringLiteral("sa"));
    // Database, Description, Server and LastUser make four; the driver is read through driver()
    // and is not counted among the attributes.
    EXPECT_EQ(attrs.size(), 4);
    EXPECT_FALSE(reg.contains(QStringLiteral("other")));

    // A registry that cannot be created reports the failure.
    writeFile(dir.filePath("blocker"), "x");
    // blocker is an ordinary file, so no directory can be made under that name and the failure
    // does not depend on the user's permissions.
    DataSourceRegistry blocked(dir.filePath("blocker/odbc.ini"));
    EXPECT_FALSE(blocked.addDataSource(QStringLiteral("clinic"), QStringLiteral("SQL Server")));
    EXPECT_FALSE(blocked.setAttributes(QStringLiteral("clinic"), {{"Server", "x"}}));
}

} // namespace
