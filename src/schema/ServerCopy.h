#pragma once
// Moving a clinic from the embedded file to a PostgreSQL server: every table
// of the schema's description (Tables.cpp) copied into an empty server
// database in one transaction with COPY, then proven by the row counts and
// the sums of every number column read back from both sides.

#include "Setup.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zorvel {
struct ConnectionSettings;
}

namespace zorvel::schema {

// The main window's command that moves the clinic (迁移到服务器), bound to
// a right of its own.
inline constexpr const char* kServerMoveCommand = "NQYDFWQ";

// What a copy says about it before it starts: that no workstation has the
// file open, or that one has (naming the local processes) and that changes
// made there after the copy started do not reach the server.
QString fileUseText(const QString& path, const FileUse& use);

// The oldest server the clinic's tables are made on (identity columns,
// indexes with included columns, triggers calling functions).
inline constexpr int kMinimumServerVersion = 110000;
// Why a server with this version (server_version_num) and database encoding
// cannot take the clinic's data; empty when it can. Only UTF8 holds every
// text of the embedded file.
QString serverRefusal(int versionNumber, const QString& versionText, const QString& encoding);

struct CopyProgress {
    enum class Phase { Rows, Indexes, Proof };
    Phase phase = Phase::Rows;
    QString table;       // the table at hand (rows, proof)
    qint64 tableDone = 0; // its rows copied so far
    qint64 tableRows = 0;
    qint64 done = 0;     // rows copied (rows) or read back (proof) so far, steps done (indexes)
    qint64 total = 0;
    // The whole copy's share done, 0-100: the rows up to 80, the indexes up
    // to 90, the proof up to 100.
    int percent() const;
    // "复制 MZ_GH（1200 / 5000 行）", "建立索引", "核对 MZ_GH".
    QString text() const;
};

// One sum of a number column on both sides; whole for integer columns
// (summed as integers), else the doubles added in the order of the row key.
struct CopiedSum {
    QString column;
    bool whole = false;
    double source = 0;
    double server = 0;
};

struct CopiedTable {
    QString name;
    bool inSource = true; // false: the file was made before the table; the server's stays empty
    qint64 sourceRows = 0;
    qint64 serverRows = 0;
    std::vector<CopiedSum> sums;
    bool equal() const;
};

struct CopyReport {
    std::vector<CopiedTable> tables;
    QStringList leftOut;   // tables of the file outside the clinic's description
    qint64 rows = 0;       // rows copied
    bool committed = false; // false when the proof failed: everything was undone
    double seconds = 0;
    bool equal() const;
    // The proof as printed: a line per table with its rows and sums, source
    // = server (≠ where they differ), then the tables left out.
    QStringList lines() const;
};

struct CopyOptions {
    // Called on the copying thread now and then; false stops the copy, which
    // then throws CopyCancelled, the server left as it was.
    std::function<bool(const CopyProgress&)> progress;
};

class CopyCancelled : public SetupError {
public:
    CopyCancelled();
};

// Copies the clinic in the embedded file at file into the server database of
// server. The file is read through SQLite alone, opened for reading only,
// in one read transaction (a consistent state even while workstations write).
// Refused before anything is written (SetupError): a file that is no clinic
// database, a server too old or without UTF8 (serverRefusal), a database that
// already holds any of the clinic's tables. Then, in one transaction, the
// tables are made as the set-up makes them, every table of the description
// the file has is copied with COPY (columns the file lacks stay empty, a
// table it lacks starts as a new clinic's, a rule table of the prescription
// safety checks with the rows the set-up gives it; the triggers are off
// meanwhile, so that what they keep is copied as the file has it), every
// counter column's identity is moved past the highest key the file ever
// gave (its sqlite_sequence), the indexes are built, and the proof is read
// back; the transaction commits
// only when every count and sum is equal (CopyReport::committed), and is
// rolled back on any failure, leaving nothing on the server. A value the
// server cannot hold (a NUL character, text that is not UTF-8, text in a
// number column) fails naming its table, column and row. Throws SetupError,
// CopyCancelled or DbError (the server's text).
CopyReport copyToServer(const QString& file, const ConnectionSettings& server, const CopyOptions& options = {});

} // namespace zorvel::schema
