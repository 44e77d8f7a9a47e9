/*
 * Turns bytes into Base64 text, on one line or in lines of 76 characters, and back; decode filters
 * its input first and so reads both forms.
 */
#include "Base64.h"

namespace zorvel::base64 {

QString encodeLine(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString encode(const QByteArray& bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    // Two bytes are added per break: 200 characters break after 76 and 152, so 204 are reserved.
    out.reserve(flat.size() + flat.size() / 76 * 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out.append("\r\n");
        out.append(flat.mid(i, 76));
    }
    return QString::fromLatin1(out);
}

QByteArray decode(const QString& text)
{
    QByteArray clean;
    clean.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
            )
            clean.append(static_cast<char>(c));
    }
    // Padding is rebuilt from the length, so "=" anywhere is harmless.
    while (clean.size() % 4 != 0)
        clean.append('=');
    return QByteArray::fromBase64(clean);
}

} // namespace zorvel::base64
