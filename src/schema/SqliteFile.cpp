#include "SqliteFile.h"

#include <QFile>

#include <sqlite3.h>

namespace zorvel::schema {

SqliteFile::SqliteFile(const QString& path, Mode mode)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    code_ = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (code_ != SQLITE_OK) {
        error_ = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code_));
        sqlite3_close(db);
        return;
    }
    // Writers elsewhere hold their locks for a moment; waited for as the
    // program's own connections wait.
    sqlite3_busy_timeout(db, 30000);
    db_ = db;
}

SqliteFile::~SqliteFile()
{
    close();
}

bool SqliteFile::notADatabase() const
{
    return code_ == SQLITE_NOTADB;
}

bool SqliteFile::column(const char* sql, QStringList& out)
{
    out.clear();
    if (!db_)
        return false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE)
        return true;
    code_ = rc;
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
}

bool SqliteFile::close()
{
    if (!db_)
        return true;
    // Every statement is finalised where it was run; a failure here is the
    // file's (a last write back that failed).
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) {
        code_ = rc;
        error_ = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

} // namespace zorvel::schema
