// Reading where the server is and how the session is protected: the
// connection window's server fields, connection texts, root certificate
// files, and the texts built back from them for libpq.
#include "db/Connection.h"
#include "db/ReportServer.h"
#include "db/ServerAddress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvel;

namespace {

// A self-signed certificate (EC P-256), as openssl writes it.
const char* const kCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBgjCCASmgAwIBAgIUXZpKZnxkkHLSTZMYLRZ0S8ktDdYwCgYIKoZIzj0EAwIw\n"
    "FjEUMBIGA1UEAwwLem9ydmVsLXRlc3QwIBcNMjcwMTAzMTEyNTU1WhgPMjEyNjEy\n"
    "MTAxMTI1NTVaMBYxFDASBgNVBAMMC3pvcnZlbC10ZXN0MFkwEwYHKoZIzj0CAQYI\n"
    "KoZIzj0DAQcDQgAEhjX+EXn2cEo7ji2lHzD+NExNjQ3pMzzL/qxo4nD2lGbqcTo5\n"
    "bGXMtnyfT4cHxCUqm6SCLEzNR0Z7f6H823f0caNTMFEwHQYDVR0OBBYEFFCDpcJN\n"
    "seJUuLQd41CJz84lr5rtMB8GA1UdIwQYMBaAFFCDpcJNseJUuLQd41CJz84lr5rt\n"
    "MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgS2W50WVPOwLaa79q\n"
    "6JjAw8esNqE4kRkmjGHP7k+whAACIB6YjxoML3smA2rLPawNKFgeEHCU7VSUzyhc\n"
    "Zinke24/\n"
    "-----END CERTIFICATE-----\n";

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& data)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace

TEST(ServerField, HostsAndPortsAreReadAsLibpqLists)
{
    struct Case {
        const char* text;
        const char* hosts;
        const char* ports; // empty when every host has port
        int port;
    } const cases[] = {
        {"", "", "", 5432},
        {"  db1  ", "db1", "", 5432},
        {"db1:5433", "db1", "", 5433},
        {"db1,5433", "db1", "", 5433}, // the older "host,port" of one server
        {"db1,db2", "db1,db2", "", 5432},
        {"db1:5433,db2:5433", "db1,db2", "", 5433},
        {"db1:5432,db2:5433", "db1,db2", "5432,5433", 5432},
        {"db1,db2:5433", "db1,db2", "5432,5433", 5432},
        {"192.168.1.10,192.168.1.11:6432", "192.168.1.10,192.168.1.11", "5432,6432", 5432},
        {"[::1]:5433", "::1", "", 5433},
        {"[fe80::1%eth0],db2", "fe80::1%eth0,db2", "", 5432},
        {"/run/postgresql", "/run/postgresql", "", 5432},
        {"clinic-db.local_net", "clinic-db.local_net", "", 5432},
    };
    for (const Case& c : cases) {
        QString problem;
        const auto list = address::parseServerField(QString::fromUtf8(c.text), QStringLiteral("服务器名"), &problem);
        ASSERT_TRUE(list) << c.text << ": " << problem.toStdString();
        EXPECT_EQ(list->hosts, QString::fromUtf8(c.hosts)) << c.text;
        EXPECT_EQ(list->ports, QString::fromUtf8(c.ports)) << c.text;
        EXPECT_EQ(list->port, c.port) << c.text;
        EXPECT_EQ(list->count, list->hosts.isEmpty() ? 0 : list->hosts.count(QLatin1Char(',')) + 1) << c.text;

        // The settings made from the field carry the same lists.
        const ConnectionSettings s = ConnectionSettings::server(QString::fromUtf8(c.text), QStringLiteral("clinic"),
                                                                QStringLiteral("u"), QString());
        EXPECT_EQ(s.host, list->hosts);
        EXPECT_EQ(s.ports, list->ports);
        EXPECT_EQ(s.port, list->port);
        EXPECT_EQ(s.severalHosts(), list->count > 1);
    }
}

TEST(ServerField, StraySeparatorsQuotesSpacesAndBadPortsAreRefusedNamingTheField)
{
    struct Case {
        const char* text;
        const char* what; // a part of the message
    } const cases[] = {
        {"db1,,db2", "多余的逗号"},
        {",db1", "多余的逗号"},
        {"db1,", "多余的逗号"},
        {"db1, db2", "空格"},
        {"db 1", "空格"},
        {"'db1'", "引号"},
        {"\"db1\"", "引号"},
        {"“db1”", "引号"},
        {"db1:0", "端口"},
        {"db1:65536", "端口"},
        {"db1:", "端口"},
        {"db1:54a", "端口"},
        {"db1,99999", "端口"},
        {":5432", "冒号前少了主机名"},
        {"db1:5432:5433", "冒号多了"},
        {"::1", "冒号多了"},
        {"[::1", "少了“]”"},
        {"[::1]5432", "“]”后"},
        {"[db1]", "IPv6"},
        {"db$1", "主机名只能有"},
        {"数据库", "主机名只能有"},
        {"db1,5432,db2", "不是主机名"},
        {"db1;db2", "主机名只能有"},
    };
    for (const Case& c : cases) {
        for (const char* field : {"服务器名", "报表服务器"}) {
            QString problem;
            EXPECT_FALSE(address::parseServerField(QString::fromUtf8(c.text), QString::fromUtf8(field), &problem))
                << c.text;
            EXPECT_TRUE(problem.startsWith(QStringLiteral("“%1”写得不对：").arg(QString::fromUtf8(field))))
                << c.text << ": " << problem.toStdString();
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.what))) << c.text << ": " << problem.toStdString();
        }
    }
}

TEST(ConnectionText, ListsEncryptionAndOptionsRoundTripThroughTheLibpqText)
{
    QTemporaryDir dir;
    const QString root = writeFile(dir, "root ca.crt", kCertificate);
    QString problem;
    const auto s = ConnectionSettings::fromConnInfo(
        QStringLiteral("host=db1,db2 port=5432,5433 dbname=clinic user=desk password='p w\\'x' sslmode=verify-full "
                       "sslrootcert='%1' connect_timeout=5 options='-c search_path=clinic'")
            .arg(root),
        &problem);
    ASSERT_TRUE(s) << problem.toStdString();
    EXPECT_EQ(s->host, QStringLiteral("db1,db2"));
    EXPECT_EQ(s->ports, QStringLiteral("5432,5433"));
    EXPECT_EQ(s->password, QStringLiteral("p w'x"));
    EXPECT_EQ(s->encryption, ConnectionSettings::Encryption::VerifyServer);
    EXPECT_EQ(s->rootCertificate, root);

    // Several hosts open on the one that takes writes; the options keep
    // their spaces inside quotes.
    const QString options = s->libpqOptions();
    for (const char* part : {"port=5432,5433", "target_session_attrs=read-write", "sslmode=verify-full",
                             "connect_timeout='5'", "options='-c search_path=clinic'"})
        EXPECT_TRUE(options.contains(QLatin1String(part))) << part << " in " << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("sslrootcert=") + address::quoted(root)));

    // What the settings say reads back as the same settings.
    const QString text = s->connInfo(true);
    EXPECT_FALSE(s->connInfo(false).contains(QStringLiteral("p w")));
    const auto back = ConnectionSettings::fromConnInfo(text, &problem);
    ASSERT_TRUE(back) << text.toStdString() << ": " << problem.toStdString();
    EXPECT_EQ(back->host, s->host);
    EXPECT_EQ(back->ports, s->ports);
    EXPECT_EQ(back->database, s->database);
    EXPECT_EQ(back->user, s->user);
    EXPECT_EQ(back->password, s->password);
    EXPECT_EQ(back->encryption, s->encryption);
    EXPECT_EQ(back->rootCertificate, s->rootCertificate);
    EXPECT_EQ(back->targetSession, QStringLiteral("read-write"));
    EXPECT_EQ(back->libpqOptions(), options);

    // Each kind of encryption is asked for by name, none left to libpq's
    // default "prefer", which falls back to a plain session.
    using E = ConnectionSettings::Encryption;
    for (auto [kind, mode] : {std::pair{E::Off, "sslmode=disable"}, std::pair{E::Required, "sslmode=require"},
                              std::pair{E::VerifyServer, "sslmode=verify-full"}}) {
        ConnectionSettings one = ConnectionSettings::server(QStringLiteral("db1"), QStringLiteral("c"), {}, {});
        one.encryption = kind;
        EXPECT_TRUE(one.libpqOptions().contains(QLatin1String(mode))) << mode;
        EXPECT_FALSE(one.libpqOptions().contains(QLatin1String("target_session_attrs")));
    }
}

TEST(ConnectionText, WrongValuesAreRefusedNamingTheKey)
{
    QTemporaryDir dir;
    const QString text = writeFile(dir, "notes.txt", "not a certificate\n");
    struct Case {
        QString conninfo;
        const char* named; // the key or words the message names
        const char* what;
    } const cases[] = {
        {QStringLiteral("host=db1,,db2 dbname=c"), "host", "多余的逗号"},
        {QStringLiteral("host=,db1 dbname=c"), "host", "多余的逗号"},
        {QStringLiteral("host='db1 ' dbname=c"), "host", "空格"},
        {QStringLiteral("host='\"db1\"' dbname=c"), "host", "引号"},
        {QStringLiteral("host=db1 port=5432,,5433"), "port", "多余的逗号"},
        {QStringLiteral("host=db1 port=abc"), "port", "端口"},
        {QStringLiteral("host=db1 port=0"), "port", "端口"},
        {QStringLiteral("host=db1,db2 port=5432,5433,5434"), "port", "个数"},
        {QStringLiteral("host=db1 dbname='clinic"), "dbname", "引号"},
        {QStringLiteral("host db=clinic"), "连接文本", "读不出来"},
        {QStringLiteral("Host=db1"), "Host", "不是连接的键"},
        {QStringLiteral("hostdb1"), "连接文本", "读不出来"},
        {QStringLiteral("host=db1 sslrootcert=%1").arg(dir.filePath(QStringLiteral("missing.crt"))), "sslrootcert",
         "不存在"},
        {QStringLiteral("host=db1 sslrootcert=%1").arg(text), "sslrootcert", "不是证书"},
        {QStringLiteral("host=db1 options='-c a=b;c'"), "options", "分号"},
    };
    for (const Case& c : cases) {
        QString problem;
        EXPECT_FALSE(ConnectionSettings::fromConnInfo(c.conninfo, &problem)) << c.conninfo.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.named)) && problem.contains(QString::fromUtf8(c.what)))
            << c.conninfo.toStdString() << ": " << problem.toStdString();
    }
    // A password whose "=" went missing is never repeated in the message.
    QString problem;
    EXPECT_FALSE(ConnectionSettings::fromConnInfo(QStringLiteral("password Geheim42 host=db1"), &problem));
    EXPECT_FALSE(problem.contains(QLatin1String("Geheim42"))) << problem.toStdString();
}

TEST(RootCertificate, OnlyAReadablePemCertificateIsAccepted)
{
    QTemporaryDir dir;
    const QByteArray cert = kCertificate;
    QByteArray cut = cert;
    cut.remove(cut.indexOf("Zinke24/"), 9); // the certificate's last bytes lost
    QByteArray twoCerts = cert + "\n" + cert;
    QByteArray secondBroken = cert + "\n" + cut;
    struct Case {
        QString path;
        const char* what; // empty: accepted
    } const cases[] = {
        {writeFile(dir, "root.crt", cert), ""},
        {writeFile(dir, "bundle.pem", "# the clinic group's roots\n" + twoCerts), ""},
        {writeFile(dir, "crlf.crt", QByteArray(cert).replace("\n", "\r\n")), ""},
        {dir.filePath(QStringLiteral("missing.crt")), "不存在"},
        {dir.path(), "读不出来"},
        {writeFile(dir, "empty.crt", ""), "不是证书"},
        {writeFile(dir, "notes.txt", "证书在服务器上\n"), "不是证书"},
        {writeFile(dir, "key.pem",
                   "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n"
                   "-----END PRIVATE KEY-----\n"),
         "不是证书"},
        {writeFile(dir, "cut.crt", cut), "不是证书"},
        {writeFile(dir, "second-broken.crt", secondBroken), "不是证书"},
        {writeFile(dir, "unended.crt", cert.left(cert.indexOf("-----END"))), "不是证书"},
        {writeFile(dir, "base64.crt", QByteArray(cert).replace("MIIB", "MI*B")), "不是证书"},
        {QString(), "要选择“根证书文件”"},
        {dir.filePath(QStringLiteral("a;b.crt")), "分号"},
    };
    for (const Case& c : cases) {
        const QString problem = address::rootCertificateProblem(c.path, QStringLiteral("根证书文件"));
        if (!*c.what) {
            EXPECT_TRUE(problem.isEmpty()) << c.path.toStdString() << ": " << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.what)) && problem.contains(QStringLiteral("根证书文件")))
            << c.path.toStdString() << ": " << problem.toStdString();
    }
}

TEST(ReportServerNote, SaysWhichServerAnsweredAndALagOverAMinute)
{
    ReportServer::Answer a;
    EXPECT_TRUE(a.note().isEmpty()); // no replica configured: the caption stays
    a.replicaHosts = QStringLiteral("db2");
    EXPECT_EQ(a.note(), QStringLiteral("（报表服务器 db2 连接不上，数据读自主服务器）"));
    a.replica = true;
    a.server = QStringLiteral("db2");
    struct Case {
        int lag;
        const char* note;
    } const cases[] = {
        {0, "（数据读自报表服务器 db2）"},
        {60, "（数据读自报表服务器 db2）"},
        {61, "（数据读自报表服务器 db2，比主服务器落后 61 秒）"},
        {125, "（数据读自报表服务器 db2，比主服务器落后 2 分 5 秒）"},
        {3 * 3600 + 4 * 60 + 9, "（数据读自报表服务器 db2，比主服务器落后 3 小时 4 分）"},
    };
    for (const Case& c : cases) {
        a.lagSeconds = c.lag;
        EXPECT_EQ(a.note(), QString::fromUtf8(c.note)) << c.lag;
    }
}
