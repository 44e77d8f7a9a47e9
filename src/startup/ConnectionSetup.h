#pragma once
// Preparing the shared connection when the program starts, and setting up
// the server connection from the connection window.

#include "db/Connection.h"
#include "db/ZorvelIni.h"

#include <QString>
#include <QStringList>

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

// Reads the configuration file, chooses the dialect, registers the embedded
// data source (on the embedded back end) and points the connection at the
// database. Never throws: failures become messages and the program goes on.
StartupResult prepareConnection(Connection& c, DataSourceRegistry& registry, const QString& iniPath,
                                const QString& homeFolder);

// The connection window's "确定": registers the server's data source, tests a
// connection to it and, only when it holds the clinic's tables, writes the
// configuration file.
class ServerSetup {
public:
    enum class Outcome { Ok, NoDatabaseName, Code01, Code02, Code03, Code04, FileNotWritten };
    struct Input {
        QString database;
        QString login;
        QString password;
        QString server;           // "host", "host,port" or "host:port"
        bool externalMenu = false; // 是否使用外接菜单
        bool yz = false;           // 是否使用医嘱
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

private:
    DataSourceRegistry& registry_;
    QString iniPath_;
    ConnectionSettings settings_;
    QString failure_; // the explained server answer behind 代码03
};

} // namespace zorvel
