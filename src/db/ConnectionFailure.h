#pragma once
// Why the server refused or could not be reached, in words a clinic's staff
// can act on. The server's own answer (libpq's text, often English) is kept
// below the reason, never shown alone.

#include <QString>

namespace zorvel {

// The reason of a failed connection, read from the server's answer: its
// SQLSTATE where the answer carries one (28P01, 28000, 3D000, 53300, 57P03 …)
// and otherwise libpq's own words (connection refused, time-out, unknown host,
// encryption required …). A generic reason when nothing is recognised.
QString connectionFailureReason(const QString& serverText, const QString& sqlState = QString());

// "原因：<reason>\n服务器的回答：<server text>".
QString explainConnectionFailure(const QString& serverText, const QString& sqlState = QString());

// Whether a server that refused a session may take one again by itself: it
// is starting, shutting down or recovering, not listening (restarting), or
// a standby not promoted yet; not when it refused this login, database or
// encryption.
bool serverMayComeBack(const QString& serverText, const QString& sqlState = QString());

// True for a text that explainConnectionFailure made.
bool isExplainedConnectionFailure(const QString& text);

} // namespace zorvel
