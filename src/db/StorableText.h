#pragma once
// Texts that no back end keeps as they are, refused before a statement is
// sent: a NUL character (U+0000), which the server refuses and the embedded
// file would keep, and a broken character, half of a UTF-16 surrogate pair
// (a text cut in the middle of a character such as 𠮷), which has no UTF-8
// form: the server would get a replacement character, the embedded file a
// text that joins it with the character after it.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace zorvel {

// A text holding half of a surrogate pair.
bool holdsBrokenCharacter(const QVariant& value);
// "<where>“<text>”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！":
// where names the field or the row and column the text came from (may be
// empty); the text is shown with each broken character as "[无效字符]" and
// each NUL as "[空字符]", cut to 30 characters.
QString brokenCharacterMessage(const QString& where, const QString& text);

// Why the value cannot be stored (nulMessage or brokenCharacterMessage,
// naming where), or an empty text when it can.
QString unstorableValueMessage(const QString& where, const QVariant& value);
// The same for the first such value among binds.
QString unstorableValuesMessage(const QVariantList& binds);

} // namespace zorvel
