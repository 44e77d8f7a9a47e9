/*
 * Points the shared connection at its database when the program starts, and tests and stores a
 * server connection entered by the operator. prepareConnection() reads the configuration file and
 * takes the embedded or the server path by its dialect, collecting failures as messages instead of
 * stopping. ServerSetup::apply() checks the input, registers a data source named after the
 * database, tries the settings on a probe connection and only then writes the configuration file.
 * Both call unreadableField(), so a field is judged by the same rules when it is typed and when it
 * is read back.
 */
#include "ConnectionSetup.h"

#include "db/ConnectionFailure.h"
#include "db/DataSourceRegistry.h"
#include "db/ServerAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>
#include <atomic>
#include <tuple>
#include <utility>

namespace zorvel {

namespace {

const QString kStartFailure = QStringLiteral("软件运行异常\n错误代码：%1-数据库连接失败");

// The path is made absolute first, so the entry does not depend on the folder the program was
// started from. The attributes are written only if the source could be added; either failure gives
// false.
bool registerEmbedded(DataSourceRegistry& registry, const QString& homeFolder)
{
    const QString name = QString::fromLatin1(kEmbeddedDataSource);
    const QString dir = QDir::cleanPath(QDir(homeFolder).absolutePath());
    // The database password is a workstation setting; it is not copied here
    // in the clear.
    return registry.addDataSource(name, QStringLiteral("SQLite"))
        && registry.setAttributes(name, {{QStringLiteral("DSN"), name},
                                         {QStringLiteral("DBQ"), QDir(dir).filePath(QStringLiteral("KORAData.db"))},
                                         {QStringLiteral("DefaultDir"), dir},
                                         {QStringLiteral("FIL"), QStringLiteral("SQLite")},
                                         {QStringLiteral("MaxBufferSize"), QStringLiteral("2048")},
                                         {QStringLiteral("PageTimeout"), QStringLiteral("5")},
                                         {QStringLiteral("Description"), QStringLiteral("ZORVEL")}});
}

// The clinic's tables a server database must hold to be accepted.
const char* const kProbeTables[] = {"mz_user", "mz_medoffice", "mz_gh", "mz_mxz", "mz_cfxx", "mz_ghbh"};

} // namespace

ConnectionSettings::Encryption encryptionFromIni(const QString& value)
{
    using E = ConnectionSettings::Encryption;
    const QString v = value.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("disable"))
        return E::Off;
    // Both words share one value, so a file that said verify-ca says verify-full once
    // encryptionIniValue() has written it back.
    if (v == QLatin1String("verify-full") || v == QLatin1String("verify-ca"))
        return E::VerifyServer;
    return E::Required;
}

QString encryptionIniValue(ConnectionSettings::Encryption e)
{
    using E = ConnectionSettings::Encryption;
    switch (e) {
    case E::Required:
        return QStringLiteral("require");
    case E::VerifyServer:
        return QStringLiteral("verify-full");
    case E::Off:
    case E::AsGiven:
        break;
    }
    return QStringLiteral("disable");
}

QString sessionName(const QString& operatorName)
{
    QString name = QStringLiteral("ZORVEL ") + QSysInfo::machineHostName();
    // A blank operator name adds nothing, not even the space. On a workstation FRONT1, " nurse1 "
    // gives "ZORVEL FRONT1 nurse1".
    if (!operatorName.trimmed().isEmpty())
        name += QLatin1Char(' ') + operatorName.trimmed();
    return name;
}

QString clinicTablesAdvice()
{
    return QStringLiteral("原因：这个数据库里没有诊所的数据表。请在服务器上用 zorvel-setup --server 创建诊所的数据库，"
                          "再在“数据库连接配置”里填写它的数据库名。");
}

StartupResult prepareConnection(Connection& c, DataSourceRegistry& registry, const QString& iniPath,
                                const QString& homeFolder)
{
    StartupResult r;
    // An unreadable file is reported but does not end the start: the dialect is then taken from
    // whatever values ini is left with.
    if (r.ini.read(iniPath) == ZorvelIni::ReadResult::Unreadable)
        r.messages << kStartFailure.arg(QStringLiteral("SQL SERVER"));
    r.dialect = r.ini.dialect();

    if (r.dialect == SqlDialect::Access) {
        const bool registered = registerEmbedded(registry, homeFolder);
        c.configure(ConnectionSettings::embedded(QDir(homeFolder).filePath(QStringLiteral("KORAData.db"))));
        const bool present = QFileInfo::exists(c.settings().file);
        if (!registered || !present)
            r.messages << kStartFailure.arg(QStringLiteral("ACCESS"));
        // The message count tells a first start from a broken configuration. With a readable file
        // and no database, the one message is the ACCESS failure and the flag is set. An
        // unreadable file has put its own message before that one, so the count is 2 and the flag
        // stays false.
        r.noDatabase = registered && !present && r.messages.size() == 1;
        return r;
    }

    // The server is found through the data source the file names; the
    // server name of the file stands in when this user has no such entry.
    QString server = registry.attribute(r.ini.userAlias, QStringLiteral("Server"));
    if (server.isEmpty())
        server = r.ini.serverName;
    ConnectionSettings settings = ConnectionSettings::server(server, r.ini.dataBase, r.ini.userName, r.ini.password());
    settings.encryption = encryptionFromIni(r.ini.encryption);
    settings.rootCertificate = r.ini.rootCertificate;
    c.configure(settings);
    c.setApplicationName(sessionName());
    // Only the fields unreadableField() looks at are filled in. The check follows configure(), so
    // a bad field adds a message while the connection keeps the settings as read.
    ServerSetup::Input written;
    written.server = server;
    written.reportServer = r.ini.reportServer;
    written.encryption = settings.encryption;
    written.rootCertificate = settings.rootCertificate;
    if (const auto [field, problem] = ServerSetup::unreadableField(written); field != ServerSetup::Field::None)
        r.messages << problem;
    // An unreadable file has already put this same text in the list; the test keeps it from being
    // shown twice.
    if (r.ini.dataBase.trimmed().isEmpty() && !r.messages.contains(kStartFailure.arg(QStringLiteral("SQL SERVER"))))
        r.messages << kStartFailure.arg(QStringLiteral("SQL SERVER"));
    return r;
}

ServerSetup::ServerSetup(DataSourceRegistry& registry, QString iniPath)
    : registry_(registry)
    , iniPath_(std::move(iniPath))
{
}

QString ServerSetup::message(Outcome o)
{
    switch (o) {
    case Outcome::Ok:
        return QStringLiteral("已成功创建新的ODBC数据源！");
    case Outcome::NoDatabaseName:
        return QStringLiteral("请输入数据库名");
    case Outcome::Code01:
        return QStringLiteral("增加ODBC数据源失败 代码01！");
    case Outcome::Code02:
        return QStringLiteral("增加ODBC数据源失败 代码02！");
    case Outcome::Code03:
        return QStringLiteral("增加ODBC数据源失败  代码03！");
    case Outcome::Code04:
        return QStringLiteral("增加ODBC数据源失败  代码04！");
    case Outcome::FileNotWritten:
        return QStringLiteral("配置文件ZORVEL.ini写入失败！");
    case Outcome::BadInput:
        return QStringLiteral("连接的设置写得不对，没有保存。");
    }
    return {};
}

QString ServerSetup::caption(Field f)
{
    switch (f) {
    case Field::Server:
        return QStringLiteral("服务器名");
    case Field::ReportServer:
        return QStringLiteral("报表服务器");
    case Field::RootCertificate:
        return QStringLiteral("根证书文件");
    case Field::None:
        break;
    }
    return {};
}

std::pair<ServerSetup::Field, QString> ServerSetup::unreadableField(const Input& in)
{
    // The first problem ends the search: when both servers are unreadable, only Field::Server is
    // reported.
    for (auto [field, text] : {std::pair{Field::Server, in.server}, std::pair{Field::ReportServer, in.reportServer}}) {
        QString problem;
        if (!address::parseServerField(text, caption(field), &problem))
            return {field, problem};
    }
    // The certificate path is judged only when the server is to be verified; with the other
    // choices a bad path passes, and apply() does not use it.
    if (in.encryption == ConnectionSettings::Encryption::VerifyServer) {
        const QString problem = address::rootCertificateProblem(in.rootCertificate.trimmed(),
                                                                caption(Field::RootCertificate));
        if (!problem.isEmpty())
            return {Field::RootCertificate, problem};
    }
    return {Field::None, QString()};
}

QString ServerSetup::messageText(Outcome o) const
{
    switch (o) {
    case Outcome::Code02:
        return message(o) + QLatin1Char('\n') + clinicTablesAdvice();
    case Outcome::Code03:
        // failure_ belongs to the last apply(): either the data source list that could not be
        // written or the explained server answer. Ask only with the outcome that call returned.
        return failure_.isEmpty() ? message(o) : message(o) + QLatin1Char('\n') + failure_;
    case Outcome::BadInput:
        return failure_;
    default:
        return message(o);
    }
}

ServerSetup::Outcome ServerSetup::apply(const Input& in)
{
    // messageText() and badField() read these, so nothing from an earlier call may remain, even
    // when this one returns at the empty database name.
    failure_.clear();
    badField_ = Field::None;
    const QString database = in.database.trimmed();
    const QString login = in.login.trimmed();
    const QString password = in.password.trimmed();
    const QString server = in.server.trimmed();
    if (database.isEmpty())
        return Outcome::NoDatabaseName;
    std::tie(badField_, failure_) = unreadableField(in);
    if (badField_ != Field::None)
        return Outcome::BadInput;
    const bool verify = in.encryption == ConnectionSettings::Encryption::VerifyServer;
    const QString rootCertificate = verify ? in.rootCertificate.trimmed() : QString();
    if (!registry_.addDataSource(database, QStringLiteral("PostgreSQL")))
        return Outcome::Code01;
    if (!registry_.setAttributes(database, {}))
        return Outcome::Code04;
    // The login is stored with the data source but the password is not; that goes into the
    // configuration file through setPassword(). The entry stays registered when the test below
    // fails.
    if (!registry_.setAttributes(database, {{QStringLiteral("Database"), database},
                                            {QStringLiteral("Description"), QStringLiteral("ZORVEL")},
                                            {QStringLiteral("Driver"), QStringLiteral("QPSQL")},
                                            {QStringLiteral("LastUser"), login},
                                            {QStringLiteral("Server"), server}}))
    {
        failure_ = QStringLiteral("原因：数据源的设置写不进本机的数据源列表（%1），请检查这个文件的权限。")
                       .arg(registry_.path());
        return Outcome::Code03;
    }

    // Test on a connection of its own: the shared one moves only after success.
    ConnectionSettings settings = ConnectionSettings::server(server, database, login, password);
    settings.encryption = in.encryption;
    settings.rootCertificate = rootCertificate;
    // Gives each probe a name of its own within the run, zorvel-server-test-1, then
    // zorvel-server-test-2, so two tests never share one.
    static std::atomic<int> serial{0};
    try {
        Connection probe(QStringLiteral("zorvel-server-test-%1").arg(++serial));
        probe.configure(settings);
        QStringList marks;
        QVariantList names;
        // One placeholder and one bound name per table, so the list can grow without a change to
        // the query. Its names must be lower case because they are compared with lower(tablename);
        // that way a table created as MZ_User is found too.
        for (const char* t : kProbeTables) {
            marks << QStringLiteral("?");
            names << QString::fromLatin1(t);
        }
        const int found = probe
                              .scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE "
                                                     "schemaname NOT IN ('pg_catalog', 'information_schema') AND "
                                                     "lower(tablename) IN (%1)")
                                          .arg(marks.join(QStringLiteral(", "))),
                                      names)
                              .toInt();
        // One table of the list, in any schema but the two excluded ones, is enough to pass; only
        // a count of 0 is refused.
        if (found == 0)
            return Outcome::Code02;
    } catch (const DbError& e) {
        // An opening names its reason already; a failed check of the tables
        // is explained here.
        failure_ = isExplainedConnectionFailure(e.message()) ? e.message() : explainConnectionFailure(e.message());
        return Outcome::Code03;
    }

    // Read first so that entries not set below keep their values. A file that cannot be read is
    // left as it is.
    ZorvelIni ini;
    if (ini.read(iniPath_) == ZorvelIni::ReadResult::Unreadable)
        return Outcome::FileNotWritten;
    ini.userAlias = database;
    ini.dataBase = database;
    ini.userName = login;
    ini.setPassword(password);
    ini.serverName = server;
    ini.encryption = encryptionIniValue(in.encryption);
    // A certificate chosen once is kept for when verification is chosen again.
    if (verify)
        ini.rootCertificate = rootCertificate;
    ini.reportServer = in.reportServer.trimmed();
    ini.dataType = QStringLiteral("SQLDB");
    ini.useExternalMenu = in.externalMenu ? QStringLiteral("1") : QStringLiteral("0");
    // hsz has no input of its own and follows yz.
    ini.hsz = ini.yz = in.yz ? QStringLiteral("yes") : QStringLiteral("no");
    if (!ini.write(iniPath_))
        return Outcome::FileNotWritten;
    // Set last, so after a failed apply() settings() still gives what the last successful one
    // stored.
    settings_ = settings;
    return Outcome::Ok;
}

} // namespace zorvel
