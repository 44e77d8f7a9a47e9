#pragma once
// A connection of SQLite's own to an embedded database file, for what set-up
// and backups do with files that a program may have open: look at them and
// copy them. Nothing else ever opens such a file.
// On Linux, closing any handle on a file drops every lock the process holds
// on it, those of its SQLite connections included; the next program to close
// the database then takes itself for the last one and removes the log and
// index files the first one still writes into. SQLite keeps track of its own
// handles on a file within a process and never drops another connection's
// locks so.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace zorvel::schema {

class SqliteFile {
public:
    enum class Mode {
        Existing, // an existing file, for reading and writing (SQLite falls back to reading where it may not write)
        Create,   // an existing or a new, empty file
    };
    // Opens the file at path; error() says why when it cannot.
    explicit SqliteFile(const QString& path, Mode mode = Mode::Existing);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }
    // The last failure's text (opening, a statement).
    QString error() const { return error_; }
    // Whether the last failure was SQLite's finding that the file is not a
    // database (no SQLite header).
    bool notADatabase() const;

    // The first column of every row of sql; false (error() saying why) when
    // it fails.
    bool column(const char* sql, QStringList& out);

    // Closes the connection; a failure to close is error().
    bool close();

private:
    sqlite3* db_ = nullptr;
    QString error_;
    int code_ = 0;
};

} // namespace zorvel::schema
