#pragma once
// Settings kept per workstation and user, in the user's configuration folder:
// the date and time formats the program renders with, the stock-management
// choice of the last successful login, and the password of the embedded
// database.

#include <QString>

namespace zorvel {

struct WorkstationSettings {
    QString shortDate;       // e.g. "yyyy-MM-dd"
    QString longDate;        // e.g. "yyyy'年'M'月 'd'日'"
    QString timeFormat;      // e.g. "HH:mm:ss"
    QString amDesignator;
    QString pmDesignator;
    QString stockMode = QStringLiteral("2"); // LoginContext::stockMode of the last successful login: "1" on, "2" off
    QString embeddedPassword; // default "48021746920"
    // How long the workstation waits for a server that is restarting before
    // an action gives up (seconds, 0 to 600; default 30).
    int reconnectWaitSeconds = 30;

    // Sets the five date-time values to the clinic's forms: "yyyy-MM-dd",
    // "yyyy'年'M'月 'd'日'", "HH:mm:ss", no morning or afternoon mark.
    void useClinicDateFormats();

    static QString defaultPath();
    // Missing values take the clinic's date forms, stock management off and
    // the default password; never the system locale's forms.
    static WorkstationSettings load(const QString& path = {});
    // False when the file cannot be written; it is readable by its owner only.
    bool save(const QString& path = {}) const;
};

} // namespace zorvel
