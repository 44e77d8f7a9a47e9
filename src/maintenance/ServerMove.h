#pragma once
// 迁移到服务器 of 系统维护: the rules behind its window. The clinic of this
// workstation's embedded file is copied into an empty PostgreSQL database
// (schema::copyToServer, on a worker), after which the workstation is pointed
// at the server. Nothing here throws but copy().

#include "db/Connection.h"
#include "schema/Backup.h"
#include "schema/ServerCopy.h"

#include <QString>

namespace zorvel {

class ServerMove {
public:
    // The server database the clinic goes to, as the window's boxes hold it.
    struct Target {
        QString server; // "host", "host,port" or "host:port"
        QString database;
        QString login;
        QString password;
    };
    enum class Field { None, Server, Database, Login };
    struct Check {
        Field field = Field::None; // the box to correct; None when the target may be used
        QString message;
    };

    // c: the workstation's shared connection, on the embedded file.
    explicit ServerMove(Connection& c);

    QString file() const { return c_.settings().file; }
    // Refuses a workstation already on a server, an empty box and a server or
    // database name holding spaces or quotes, naming the box.
    Check check(const Target& t) const;
    ConnectionSettings settings(const Target& t) const;

    // Lets go of the file (this program's connection, which opens again on
    // next use) and says whether another connection has it open.
    schema::FileUse lookAtFile();
    // Asked (Cancel preset) when one has: the copy is of the data as they are
    // when it starts.
    static QString inUseQuestion(const QString& file, const schema::FileUse& use);

    // The copy, on the caller's thread (a worker): pace's progress gets the
    // share done and what is being done, and stops the copy when it returns
    // false (BackupCancelled, nothing left on the server). Throws SetupError
    // or DbError.
    static schema::CopyReport copy(const QString& file, const ConnectionSettings& target,
                                   const schema::BackupPace& pace);

    static QString introduction(const QString& file);
    static QString cancelQuestion();
    static QString cancelledMessage();
    static QString differsMessage();
    static QString doneMessage(const schema::CopyReport& r);
    // After the connection window: pointed at the server, or still on the file.
    static QString pointedMessage();
    static QString stillOnFileMessage();

private:
    Connection& c_;
};

} // namespace zorvel
