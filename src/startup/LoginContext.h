#pragma once
// src/startup owns getting to work: the connection window, first run, the login and its context, passwords and time
// formats.
//
// What a successful login establishes for the rest of the run; made once by
// the login (LoginContext::forOperator) and read by every other window.

#include "db/Password.h"
#include "db/SqlDialect.h"

#include <QString>

#include <memory>

namespace zorvel {

class Connection;
class ReportServer;
struct DailyBackupJob;

struct LoginContext {
    Connection* connection = nullptr;     // the one shared connection
    SqlDialect dialect = SqlDialect::Access;
    QString medOffice;                    // department chosen at login
    QString userName;                     // operator name as stored
    QString userId;
    QString stockMode = QStringLiteral("2"); // "1": drug stock managed; "2": not
    QString clinicName = QStringLiteral("××××××");
    // Set when the database was replaced under the running program (a
    // restored backup): once the main window closes, the login window opens
    // again on the new database instead of the program ending.
    bool restartLogin = false;
    // The day's backup, planned by the login and started by the main window
    // once it is on the screen (null when none is due).
    std::shared_ptr<DailyBackupJob> dailyBackup;
    // The replica the reports may read from (报表服务器); null when none is
    // configured.
    std::shared_ptr<ReportServer> reportServer;
    // Set in a report window's context while connection reads from the
    // replica: the primary, where anything the window writes (the operation
    // log's row of a reprint) must go. writer() gives the one to write on.
    Connection* primary = nullptr;
    Connection& writer() const { return primary ? *primary : *connection; }

    // The context of an operator at work on c: the connection and its
    // dialect, the department and name as stored, the stock managed or not.
    // The one way a context is made: by the login, which adds the operator's
    // id and the clinic's name from the database, and by whatever works as an
    // operator without logging in (the manual's screenshots, the benchmarks
    // and the load simulator, the tests).
    static LoginContext forOperator(Connection& c, const QString& office, const QString& user,
                                    bool stockManaged = false);

    bool stockManaged() const { return stockMode == QLatin1String("1"); }
    bool isAdministrator() const
    {
        return password::isAdministrator(userName, medOffice);
    }
};

} // namespace zorvel
