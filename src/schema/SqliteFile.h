#pragma once
// A connection of SQLite's own to an embedded database file, for what set-up
// and backups do with files that a program may have open: look at them, copy
// them, make sure nobody has them open. Nothing else ever opens such a file.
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
    // Opens the existing file at path for reading and writing (for reading
    // only where it may not be written, or when readOnly); error() says why
    // when it cannot.
    explicit SqliteFile(const QString& path, bool readOnly = false);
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

    // Takes SQLite's exclusive lock of the database file, which no other
    // connection's lock allows, in this process or in another one, on this
    // computer or another sharing the file. Held until release() or the end
    // of this object. Only on a file this object has not read yet. False
    // when another connection holds a lock (a closing one's exclusive lock
    // is waited for up to five seconds).
    bool lockExclusively();
    void release();

    // The local processes other than this one that hold a lock on the file
    // at path, as "<pid> <program>" (from /proc/locks; programs on other
    // computers do not show).
    static QStringList localLockHolders(const QString& path);

    // Closes the connection; a failure to close is error().
    bool close();

private:
    sqlite3* db_ = nullptr;
    QString error_;
    int code_ = 0;
    bool locked_ = false;
};

} // namespace zorvel::schema
