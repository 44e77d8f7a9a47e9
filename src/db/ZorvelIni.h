#pragma once
// The workstation's configuration file "ZORVEL.ini": which back end it uses and
// how to reach the server.

#include "SqlDialect.h"

#include <QString>

namespace zorvel {

struct ZorvelIni {
    // [DataBaseType]
    QString dataType;          // DataType: "SQLDB" or anything else (embedded)
    // [DataBaseLogIn]
    QString userAlias;         // UserAlias: the data source that reaches the server
    QString dataBase;          // DataBase
    QString userName;          // UserName
    QString passWord;          // PassWord as stored: Base64, or "Rcuo"/empty for none
    QString serverName;        // ServerName: a host, "host,port", or several ("db1:5432,db2:5432")
    // Newer keys of [DataBaseLogIn], which older programs pass over:
    QString encryption;        // Encryption: "disable", "require" or "verify-full"; empty reads as "disable"
    QString rootCertificate;   // RootCertificate: the CA certificate file for "verify-full"
    QString reportServer;      // ReportServer: a replica the reports may read from, as ServerName
    // [ExternalMenu]
    QString useExternalMenu;   // UseExternalMenu: "1" or "0"
    // [UseYz]
    QString hsz;               // hsz: "yes" or "no"
    QString yz;                // Yz: "yes" or "no"

    enum class ReadResult { Ok, Missing, Unreadable };
    // Missing keys read as empty; a missing file gives all keys empty.
    ReadResult read(const QString& path);
    // Keeps entries of the file it does not know; the file is made readable by
    // its owner only. False when the file cannot be written.
    bool write(const QString& path) const;

    SqlDialect dialect() const { return dialectFromDataType(dataType); }
    // The server password: "Rcuo" or an empty value mean none.
    QString password() const;
    // Stores a password as Base64 of its bytes ("Rcuo" for an empty one).
    void setPassword(const QString& plain);
};

} // namespace zorvel
