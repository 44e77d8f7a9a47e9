#pragma once
// Creating a clinic database: the tables, the rows the installation supplies
// and, on request, a demo clinic.

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace zorvel {
class Connection;
struct ConnectionSettings;
} // namespace zorvel

namespace zorvel::schema {

struct SetupOptions {
    bool demo = false;
    bool force = false;          // replace an existing clinic database
    QString adminPassword;       // password of "Admin" of "信息科"
    QString clinicName;          // MZ_Register.HisName; empty for the default
};

class SetupError : public std::runtime_error {
public:
    explicit SetupError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};

// The template names every print looks up, in their row order.
const QStringList& reportTemplateNames();

// True when the database already holds any of the clinic's tables.
bool hasClinicTables(Connection& c);
// Creates every table and index (no transaction of its own).
void createSchema(Connection& c);
// Inserts the supplied rows (no transaction of its own).
void insertSuppliedRows(Connection& c, const SetupOptions& options);

// Creates the embedded database file: built beside the target and moved into
// place only when complete. Throws SetupError or DbError.
void setupEmbedded(const QString& path, const SetupOptions& options);
// Creates the clinic's tables in an existing server database, in one
// transaction. Throws SetupError or DbError.
void setupServer(const ConnectionSettings& settings, const SetupOptions& options);

} // namespace zorvel::schema
