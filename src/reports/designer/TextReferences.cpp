/*
 * Reads and rewrites the format part of a bracketed reference in a text. The public functions
 * share firstFormattable, so they agree on which reference is meant.
 */
#include "TextReferences.h"

#include "reports/Expression.h"

namespace zorvel::reports::designer {

namespace {

struct Found {
    qsizetype start = -1; // the '['
    qsizetype end = -1;   // the ']'
    Ref ref;
};

Found firstFormattable(const QString& text)
{
    // After a failed try the search resumes just behind the '[', not behind the ']', so a bracket
    // nested inside gets its turn.
    for (qsizetype open = text.indexOf(QLatin1Char('[')); open >= 0; open = text.indexOf(QLatin1Char('['), open + 1)) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        Ref ref;
        if (parseRef(text.mid(open + 1, close - open - 1), ref)
            && (ref.kind == Ref::Kind::Name || ref.kind == Ref::Kind::Sum || ref.kind == Ref::Kind::Date))
            return {open, close, ref};
    }
    return {};
}

} // namespace

QString referenceFormat(const QString& text)
{
    return firstFormattable(text).ref.format;
}

bool hasFormattableReference(const QString& text)
{
    return firstFormattable(text).start >= 0;
}

QString withReferenceFormat(const QString& text, const QString& format)
{
    const Found f = firstFormattable(text);
    if (f.start < 0)
        return text;
    QString inside = text.mid(f.start + 1, f.end - f.start - 1);
    // Everything from the first colon on is the old format: "JE:0.00" becomes "JE:0" with "0", and
    // "JE" with an empty format.
    const qsizetype colon = inside.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        inside.truncate(colon);
    if (!format.isEmpty())
        inside += QLatin1Char(':') + format;
    return text.left(f.start + 1) + inside + text.mid(f.end);
}

} // namespace zorvel::reports::designer
