#pragma once
// The first start on a workstation: no database in the program home and no
// server configured. The clinic is created here with the set-up's own code
// (the same as zorvel-setup --embedded), either empty or as the demo clinic.

#include <QString>

namespace zorvel {

class FirstRun {
public:
    // databaseFile: the embedded database the program opens (KORAData.db in
    // the program home).
    explicit FirstRun(QString databaseFile);

    enum class Outcome { Ok, NoClinicName, NoPassword, ShortPassword, PasswordsDiffer, Failed };

    // An empty clinic named clinicName (trimmed), its administrator "Admin"
    // of "信息科" with password (password::kAdministratorMinimum characters
    // at least), typed twice alike.
    Outcome createEmpty(const QString& clinicName, const QString& password, const QString& repeated);
    // The demo clinic with its demo operators (README, demo accounts).
    Outcome createDemo();

    // The text for an outcome; for Failed the set-up's own words.
    QString message(Outcome o) const;
    const QString& databaseFile() const { return file_; }

private:
    Outcome create(const QString& clinicName, const QString& password, bool demo);

    QString file_;
    QString failure_;
};

} // namespace zorvel
