#pragma once
// The format of a text's value, as the property panel edits it: the format
// of the first reference in the text that has a value to format (a field, a
// variable, a sum or the date), "JE" in "金额：[JE:0.00]".

#include <QString>

namespace zorvel::reports::designer {

// The format of that reference; empty when it has none or there is none.
QString referenceFormat(const QString& text);
// The text with that reference's format replaced (empty: removed); the text
// as it was when it has no such reference.
QString withReferenceFormat(const QString& text, const QString& format);
// Whether the text has such a reference.
bool hasFormattableReference(const QString& text);

} // namespace zorvel::reports::designer
