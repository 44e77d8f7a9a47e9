/*
 * Checks values before they are sent to a database and words the refusal. A list is walked in
 * order, each value is tested for a broken character and then for a NUL, and the first hit
 * supplies the message. An empty message means the value can be stored.
 */
#include "StorableText.h"

#include "Connection.h"

namespace zorvel {

bool holdsBrokenCharacter(const QVariant& value)
{
    return value.typeId() == QMetaType::QString && !value.toString().isValidUtf16();
}

QString brokenCharacterMessage(const QString& where, const QString& text)
{
    // As shownNulText shows a text, with each UTF-16 unit that is not part
    // of a whole pair marked as well.
    constexpr qsizetype kShown = 30;
    QString shown;
    for (qsizetype i = 0; i < text.size() && i < kShown; ++i) {
        const QChar c = text[i];
        // The next unit is read only if there is one, so a high surrogate ending the text counts
        // as broken. A pair that starts at index 29 is still shown whole, giving 31 units.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            shown += c;
            shown += text[++i];
        } else if (c.isSurrogate()) {
            shown += QStringLiteral("[无效字符]");
        } else if (c.isNull()) {
            shown += QStringLiteral("[空字符]");
        } else {
            shown += c;
        }
    }
    if (text.size() > kShown)
        shown += QStringLiteral("…");
    return QStringLiteral("%1“%2”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！").arg(where, shown);
}

QString unstorableValueMessage(const QString& where, const QVariant& value)
{
    // A text with both faults gets this message, which marks its NULs as well.
    if (holdsBrokenCharacter(value))
        return brokenCharacterMessage(where, value.toString());
    if (holdsNul(value))
        return nulMessage(where, value.toString());
    return {};
}

QString unstorableValuesMessage(const QVariantList& binds)
{
    for (const QVariant& v : binds)
        if (QString message = unstorableValueMessage(QString(), v); !message.isEmpty())
            return message;
    return {};
}

} // namespace zorvel
