#pragma once
// Base64 as the system stores it: standard alphabet, "=" padding, CR LF after
// every 76 characters. The reader ignores every character outside the alphabet.

#include <QByteArray>
#include <QString>

namespace zorvel::base64 {

// Encoded text broken by CR LF after every 76 characters (no break at the end).
QString encode(const QByteArray& bytes);
// Encoded text on one line, for places that hold a single line (an INI value).
QString encodeLine(const QByteArray& bytes);
// Decodes, skipping line breaks, blanks and any other stray character.
QByteArray decode(const QString& text);

} // namespace zorvel::base64
