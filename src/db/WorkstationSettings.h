#pragma once
// Settings kept per workstation and user, in the user's configuration folder:
// the date and time formats the program renders with, and the password of the
// embedded database.

#include <QString>

namespace zorvel {

struct WorkstationSettings {
    QString shortDate;       // e.g. "yyyy-MM-dd"
    QString longDate;        // e.g. "yyyy'年'M'月 'd'日'"
    QString timeFormat;      // e.g. "HH:mm:ss"
    QString amDesignator;
    QString pmDesignator;
    QString embeddedPassword; // default "48021746920"

    static QString defaultPath();
    // Missing values take the system locale's forms (and the default password).
    static WorkstationSettings load(const QString& path = {});
    // False when the file cannot be written; it is readable by its owner only.
    bool save(const QString& path = {}) const;
};

} // namespace zorvel
