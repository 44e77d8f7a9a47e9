#pragma once
// Where the server is and how the session to it is protected, as typed into
// the connection window or given in a libpq connection text: checked before
// anything is tried, so that a typing slip is named instead of sent.

#include <QString>

#include <optional>

namespace zorvel::address {

// The hosts of a server field in libpq's list form.
struct HostList {
    QString hosts;     // "db1" or "db1,db2"
    QString ports;     // one port a host ("5432,5433") when they differ; empty otherwise
    int port = 5432;   // the port of every host when ports is empty
    int count = 0;     // how many hosts
};

// Reads a server field ("服务器名", "报表服务器"): one host or several
// separated by commas, each "host" or "host:port" ("[::1]:5432" for an IPv6
// address); "host,port" with a single host keeps the port too. Hosts without
// a port take 5432. An empty text gives an empty list (libpq's own default).
// On a stray comma, a space, a quote, a character a host name cannot hold or
// a port out of range it gives nothing, and *problem names the field and
// what is wrong.
std::optional<HostList> parseServerField(const QString& text, const QString& field, QString* problem);

// The server field that reads back as these hosts and ports (the inverse of
// parseServerField): "db1", "db1,5433" for one host on another port,
// "db1:5432,db2:5433" for several, an IPv6 address in brackets.
QString serverField(const QString& hosts, const QString& ports, int port);

// The same checks for the values of a connection text's host and port keys
// ("db1,db2", "5432,5433"). Empty when they are good.
QString hostValueProblem(const QString& hosts, const QString& key);
QString portValueProblem(const QString& ports, const QString& key);

// A root certificate file libpq can verify a server with: it exists and
// holds PEM certificates ("-----BEGIN CERTIFICATE-----"). Empty when it
// does; otherwise the message, naming the field.
QString rootCertificateProblem(const QString& path, const QString& field);

// A value for a libpq connection text, in single quotes with "\" and "'"
// escaped.
QString quoted(const QString& value);

} // namespace zorvel::address
