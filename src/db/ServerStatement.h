#pragma once
// Statements on the PostgreSQL server through libpq's extended protocol, on
// the session the Qt driver opened: the statement's text goes to the server
// with a "$n" for each "?", its values apart from it as parameters of the
// unnamed statement (parse, bind, describe, execute and sync in one request),
// so that no value is ever part of the text. One round trip per statement,
// and nothing stays prepared in the session: a pooler that hands the session
// to another client between transactions is fine with that.
//
// Every parameter is sent as text of no stated type, so that the server types
// it by where it stands, as it does a quoted literal: a number compared with
// a text column is a text, a text compared with a case-insensitive column is
// of that column's type.

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace zorvel::server {

// The statement's text with the n-th "?" outside quoted texts and names
// turned into "$n"; nothing when the count of placeholders is not count.
std::optional<QString> numberedPlaceholders(const QString& sql, qsizetype count);

// A value as the server reads it from a parameter's text; nothing for NULL.
// A text is never NULL: one never set, and the null a text column reads as,
// are an empty text. Numbers are written with
// every digit they need to read back the same; flags as 1 and 0 (read as a
// boolean or an integer alike); bytes in the bytea hex form; dates and
// times in ISO form, a date-time as its own wall-clock time.
struct ParameterText {
    std::optional<QByteArray> text;
    QString refused; // why the value cannot be sent (empty when it can)
};
ParameterText parameterText(const QVariant& value);

// Runs the statement on db's session (the QPSQL driver's), its text as it is
// when there are no values, and returns the whole result as a query to read
// forward, with the Qt driver's types: a count (bigint) as qulonglong or
// qlonglong, numeric and double precision as double, timestamps as local
// QDateTime, bytea as QByteArray, NULL as a null of the column's type. On
// failure returns nothing and fills error with the server's text and
// SQLSTATE; sent tells whether the statement reached the server (it did not
// when its values were refused).
std::optional<QSqlQuery> execute(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                                 QSqlError& error, bool& sent);

} // namespace zorvel::server
