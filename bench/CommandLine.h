#pragma once
// Command-line pieces the console tools in bench/ share: an option's value
// and the database chosen by --embedded FILE or --server CONNINFO.

#include "db/Connection.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace zorvel::bench {

// The word after name, or an empty text.
inline QString optionValue(const QStringList& args, const char* name)
{
    const qsizetype i = args.indexOf(QString::fromLatin1(name));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// The word after name, or fallback when there is none.
inline QString optionValue(const QStringList& args, const char* name, const QString& fallback)
{
    const QString value = optionValue(args, name);
    return value.isEmpty() ? fallback : value;
}

// The server when server is given, else the embedded file; nothing (and the
// reason on err) when the server's text cannot be read.
inline std::optional<ConnectionSettings> databaseFrom(const QString& embedded, const QString& server, QTextStream& err)
{
    if (server.isEmpty())
        return ConnectionSettings::embedded(QFileInfo(embedded).absoluteFilePath());
    QString problem;
    auto parsed = ConnectionSettings::fromConnInfo(server, &problem);
    if (!parsed)
        err << "--server: " << problem << '\n';
    return parsed;
}

} // namespace zorvel::bench
