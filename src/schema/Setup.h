#pragma once
// Creating a clinic database: the tables, the rows the installation supplies
// and, on request, a demo clinic.

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace zorvel {
class Connection;
struct ConnectionSettings;
} // namespace zorvel

namespace zorvel::schema {

struct SetupOptions {
    bool demo = false;
    bool force = false;          // replace an existing database (an embedded file is kept as a backup)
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

// The tables of the database (on the server: of the current schema).
// Throws DbError when they cannot be read.
QStringList existingTables(Connection& c);
// True when the database already holds any of the clinic's tables. Throws
// DbError when the table list cannot be read.
bool hasClinicTables(Connection& c);
// Creates every table and index (no transaction of its own).
void createSchema(Connection& c);
// Brings a database made by an earlier version up to this one: creates the
// indexes it lacks (those added since it was made) and the drug tables'
// change counts, in one transaction; one workstation at a time on the
// server. Only what is missing is made, so that an up-to-date database is
// only looked at. Throws DbError.
// starting, when given, is called once before anything is made (an
// upgrade that builds indexes on ten years of rows takes a while).
void upgradeSchema(Connection& c, const std::function<void()>& starting = {});
// Gives a database made by an earlier version the MZ_System rows of the
// settings added since (their supplied values), numbered after its last row,
// in one transaction (one workstation at a time on the server). Returns the
// settings added. Throws DbError.
QStringList addMissingSettings(Connection& c);
// Inserts the supplied rows (no transaction of its own).
void insertSuppliedRows(Connection& c, const SetupOptions& options);

// What set-up found at an embedded database path before it created anything.
enum class Existing {
    Nothing,       // no file
    EmptyFile,     // a file of zero bytes
    EmptyDatabase, // a healthy database without tables
    Clinic,        // a database with the clinic's tables
    OtherDatabase, // a healthy database with other tables only
    Damaged,       // a database file that fails its check or cannot be read
    NotADatabase,  // a file of another kind
};
struct Inspection {
    Existing found = Existing::Nothing;
    QString detail; // the check's finding, the other tables …
};
// Looks at the file through SQLite alone, so that it may be the database of
// a program running in this very process. keepGoing, when given, is asked now
// and then during the check of a large file; false stops it (the file then
// counts as damaged: "interrupted").
Inspection inspectEmbedded(const QString& path, const std::function<bool()>& keepGoing = {});

// Who has an embedded database file open, told by SQLite's lock on it: every
// connection anywhere holds its shared lock while it is open (see
// requireUnused). Looks through SQLite alone, taking the file's exclusive
// lock for a moment when nobody holds one. A missing file is nobody's.
struct FileUse {
    bool open = false;
    QStringList localHolders; // this computer's processes other than this one, "<pid> <program>"
};
FileUse embeddedFileUse(const QString& path);

// Throws SetupError, naming the lock (and the programs of this computer that
// hold it, where it can tell), while any connection has the embedded database
// at path open: another program's on this computer or another one sharing the
// file, or one of this program's own. Nothing of the file changes. A missing
// file is nobody's.
void requireUnused(const QString& path);

// Creates the empty file that a database is then written into, readable by
// its owner only (by the folder's group too when the folder is set-group-ID),
// so that the database and its journals never are readable by others. Fails
// when the file exists. Throws SetupError.
void createPrivateFile(const QString& file, const QString& folder);

// Keeps the embedded database file at path, with its journals, as
// "<path>.<label>-<yyyyMMdd-hhmmss>" (a second name for the same file where
// the file system allows it, else a copy) and returns that name. The file
// itself stays. Throws SetupError.
QString keepAside(const QString& path, const QString& label);

struct EmbeddedResult {
    QString backup; // where the replaced file was kept; empty when nothing was replaced
};
// Creates the embedded database file: built in a hidden file beside the
// target (created readable by its owner only, or by the folder's group too
// when the folder is set-group-ID) and moved into place only when complete.
// Hidden files left by a run that was killed are removed first. An existing
// file that is not empty and not an empty database is refused unless
// options.force; then it is kept as "<path>.bak-<yyyyMMdd-hhmmss>" (with its
// journal) before the new file takes its place, but not while any connection
// has it open (requireUnused). Throws SetupError or DbError.
EmbeddedResult setupEmbedded(const QString& path, const SetupOptions& options);
// Creates the clinic's tables in an existing server database, in one
// transaction. Throws SetupError or DbError.
void setupServer(const ConnectionSettings& settings, const SetupOptions& options);

} // namespace zorvel::schema
