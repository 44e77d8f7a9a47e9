#pragma once
// Preparing the shared connection when the program starts, and setting up
// the server connection from the connection window.

#include "db/Connection.h"
#include "db/ZorvelIni.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace zorvel {

class DataSourceRegistry;

// The embedded back end's data source, registered on every start.
inline constexpr const char* kEmbeddedDataSource = "TELMORAccessDB";

struct StartupResult {
    ZorvelIni ini;
    SqlDialect dialect = SqlDialect::Access;
    QStringList messages; // start-up failures to show, in order
    // The embedded back end is chosen (no server configured) and the program
    // home holds no database yet: a first start, when a clinic may be made.
    bool noDatabase = false;
};

// What to do about a server database without the clinic's tables.
QString clinicTablesAdvice();

// The configuration file's Encryption value as the connection's choice:
// "require" and "verify-full" ask for them, an empty value or "disable" for
// none, and a value this program does not know for "require" rather than
// for less.
ConnectionSettings::Encryption encryptionFromIni(const QString& value);
QString encryptionIniValue(ConnectionSettings::Encryption e);

// The name the server shows for this workstation's sessions: "ZORVEL
// <workstation>", and "ZORVEL <workstation> <operator>" once the operator
// has logged in.
QString sessionName(const QString& operatorName = {});

// Reads the configuration file, chooses the dialect, registers the embedded
// data source (on the embedded back end) and points the connection at the
// database, whose sessions carry sessionName(). Never throws: failures
// become messages (a server field of the file that cannot be read among
// them) and the program goes on.
StartupResult prepareConnection(Connection& c, DataSourceRegistry& registry, const QString& iniPath,
                                const QString& homeFolder);

// The connection window's "确定": registers the server's data source, tests a
// connection to it and, only when it holds the clinic's tables, writes the
// configuration file.
class ServerSetup {
public:
    // BadInput: a field that cannot be read (badField(), messageText()
    // names it); nothing is written or tried.
    enum class Outcome { Ok, NoDatabaseName, Code01, Code02, Code03, Code04, FileNotWritten, BadInput };
    enum class Field { None, Server, ReportServer, RootCertificate };
    struct Input {
        QString database;
        QString login;
        QString password;
        QString server;           // "host", "host,port", "host:port" or several: "db1:5432,db2:5432"
        bool externalMenu = false; // 是否使用外接菜单
        bool yz = false;           // 是否使用医嘱
        ConnectionSettings::Encryption encryption = ConnectionSettings::Encryption::Off; // 加密连接
        QString rootCertificate;  // 根证书文件, for VerifyServer
        QString reportServer;     // 报表服务器: a replica for the reports, as server; may be empty
    };

    ServerSetup(DataSourceRegistry& registry, QString iniPath);
    Outcome apply(const Input& input);
    // The settings that passed the test (valid after Outcome::Ok).
    const ConnectionSettings& settings() const { return settings_; }
    static QString message(Outcome o);
    // The message of the last apply(): for 代码03 the reason read from the
    // server's answer and the answer itself below it; for 代码02 how the
    // clinic's tables are made.
    QString messageText(Outcome o) const;
    // The field a BadInput outcome names.
    Field badField() const { return badField_; }
    // The fields' captions in the connection window.
    static QString caption(Field f);

    // The first field that cannot be read (the server, the report server,
    // the root certificate when verification is chosen) and what is wrong
    // with it; Field::None when every one can.
    static std::pair<Field, QString> unreadableField(const Input& in);

private:
    DataSourceRegistry& registry_;
    QString iniPath_;
    ConnectionSettings settings_;
    QString failure_; // the explained server answer behind 代码03, or what is wrong with badField_
    Field badField_ = Field::None;
};

} // namespace zorvel
