/*
 * Turns names into upper-case lookup codes and fills them into row buffers. initials() normalises
 * a name and walks it by code point: a Chinese character in the reading table goes through
 * initialInContext(), another Chinese character through ICU, and ASCII letters and digits are
 * taken directly. The table and the transliterator are each built once, at first use, and shared
 * by later calls. The two propose functions compare or fill the pinyin column with what initials()
 * gives, so a change in its result also changes which codes count as proposed.
 */
#include "Pinyin.h"

#include "db/RowBuffer.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cctype>
#include <memory>

namespace zorvel::pinyin {

namespace {

#include "Readings.inc"

// A word in which a character of the table reads otherwise than alone.
struct Word {
    QString text;
    QList<qsizetype> at; // where the character stands in it
    // Upper-case first letter of the reading that the character has in this word. It holds for all
    // the positions in `at`.
    char initial;
};

struct Polyphone {
    char initial = 0; // of the reading alone
    QList<Word> words;
};

// Decomposing splits a marked vowel into its letter and the mark, so "ér" starts with a plain e
// and gives E. Text that is empty or does not begin with an ASCII letter gives 0, which the
// callers treat as no reading.
char initialOf(const QString& reading)
{
    const QString base = reading.normalized(QString::NormalizationForm_D);
    const QChar c = base.isEmpty() ? QChar() : base.at(0);
    return c.unicode() < 0x80 && c.isLetter() ? static_cast<char>(std::toupper(c.unicode())) : 0;
}

// The table in Readings.inc, read once. It is data of the program: a line it
// cannot read stops the program at once, so that no edit of it goes unseen.
const QHash<QString, Polyphone>& polyphones()
{
    // A local static is initialised once even when several threads arrive together, and it is
    // const afterwards, so the reference stays valid for the callers.
    static const QHash<QString, Polyphone> table = [] {
        QHash<QString, Polyphone> out;
        Polyphone* current = nullptr;
        QString character;
        // qFatal ends the program, so the code after a failed check can rely on the check having
        // held.
        const auto fail = [](const QString& line, const char* why) {
            qFatal("pinyin reading table: %s: %s", why, qUtf8Printable(line));
        };
        for (const QString& raw : QString::fromUtf8(kReadingTable).split(QLatin1Char('\n'))) {
            // Without a # indexOf() gives -1, and left(-1) returns the whole line.
            const QString line = raw.left(raw.indexOf(QLatin1Char('#'))).trimmed();
            if (line.isEmpty())
                continue;
            QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A line starting in its first column opens a new character, and an indented one
            // continues the character before. Counting code points lets a character made of two
            // UTF-16 units pass as one.
            if (!raw.at(0).isSpace()) { // a new character and its reading alone
                if (tokens.size() < 2 || tokens.at(0).toUcs4().size() != 1 || out.contains(tokens.at(0)))
                    fail(raw, "character and reading expected");
                character = tokens.takeFirst();
                // Inserting into the hash may move its entries. The pointer is used until the next
                // character is inserted, and is then taken anew.
                current = &out[character];
                current->initial = initialOf(tokens.takeFirst());
                if (!current->initial)
                    fail(raw, "reading expected");
            } else if (!current) {
                fail(raw, "a character first");
            }
            // Reset on each line, so a continuation line has to name a reading before its words.
            // For "重 zhòng chóng: 重庆" the reading alone gives Z, "chóng:" sets C, and 重庆 is stored
            // with position 0 and C.
            char initial = 0;
            for (const QString& t : tokens) {
                if (t.endsWith(QLatin1Char(':'))) {
                    if (!(initial = initialOf(t)))
                        fail(raw, "reading expected");
                    continue;
                }
                Word w{t, {}, initial};
                // A word may hold the character more than once, and each place is kept because any
                // of them may be the one asked about.
                for (qsizetype i = t.indexOf(character); i >= 0; i = t.indexOf(character, i + 1))
                    w.at.append(i);
                if (!initial || w.at.isEmpty())
                    fail(raw, "words holding the character after a reading");
                current->words.append(w);
            }
        }
        return out;
    }();
    return table;
}

// The initial of the table's character standing at `pos` in `s`: that
// of the longest word of the table around it (of two as long, the one
// starting first), else that of its reading alone.
char initialInContext(const Polyphone& p, QStringView s, qsizetype pos)
{
    char initial = p.initial;
    qsizetype bestSize = 0;
    qsizetype bestStart = 0;
    for (const Word& w : p.words) {
        for (const qsizetype at : w.at) {
            // Lays the word so that its character falls on `pos`. In 重组生长激素, 长 is at 3 and stands
            // at 1 in 生长激素, so the word starts at 2 and its four characters end exactly at the end
            // of the name.
            const qsizetype start = pos - at;
            if (start < 0 || start + w.text.size() > s.size() || s.mid(start, w.text.size()) != w.text)
                continue;
            if (w.text.size() > bestSize || (w.text.size() == bestSize && start < bestStart)) {
                initial = w.initial;
                bestSize = w.text.size();
                bestStart = start;
            }
        }
    }
    return initial;
}

// Initials from ICU's Han-to-Latin transliteration, for every other character.
class Transliteration {
public:
    static Transliteration& instance()
    {
        static Transliteration r;
        return r;
    }

    // The initial of a Chinese character, or 0 when it has no reading.
    char initial(char32_t ch)
    {
        // Held through lookup, transliteration and insertion, because the cache is shared by all
        // callers of the single instance.
        std::lock_guard lock(mutex_);
        if (const auto it = cache_.constFind(ch); it != cache_.constEnd())
            return *it;
        // Stays 0 when no letter is found or there is no transliterator. The 0 is cached too, so
        // such a character is not tried again.
        char c = 0;
        if (translit_) {
            icu::UnicodeString s(static_cast<UChar32>(ch));
            translit_->transliterate(s);
            for (int i = 0; i < s.length(); ++i) {
                const UChar u = s.charAt(i);
                if (u < 0x80 && std::isalpha(static_cast<unsigned char>(u))) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
                    break;
                }
            }
        }
        cache_.insert(ch, c);
        return c;
    }

private:
    Transliteration()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The second step strips the tone marks. Without it the search in initial() would pass
        // over a precomposed é in "ér" and take R.
        translit_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        // If ICU cannot supply the rules, characters outside the reading table are left out of the
        // codes and the program goes on.
        if (U_FAILURE(status))
            translit_.reset();
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> translit_;
    QHash<char32_t, char> cache_;
};

bool isHan(char32_t ch)
{
    return QChar::script(ch) == QChar::Script_Han;
}

QString trimmedText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

QString initials(const QString& name)
{
    // Compatibility normalisation turns full-width letters and digits into ASCII ones, so Ｃ counts
    // as C. Positions given to initialInContext() refer to this normalised text.
    const QString s = name.normalized(QString::NormalizationForm_KC);
    const auto& table = polyphones();
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        char32_t ch = s.at(i).unicode();
        qsizetype length = 1;
        // A pair of surrogates is one character, so the index has to advance by two and the table
        // is asked for both units together.
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            length = 2;
        }
        if (isHan(ch)) {
            const QString character = s.mid(i, length);
            const auto p = table.constFind(character);
            if (const char c = p != table.constEnd() ? initialInContext(*p, s, i)
                                                     : Transliteration::instance().initial(ch))
                out += QLatin1Char(c);
        } else if (ch < 0x80 && std::isalnum(static_cast<int>(ch))) {
            out += QChar(static_cast<char16_t>(std::toupper(static_cast<int>(ch))));
        }
        i += length;
    }
    return out;
}

// The new name must already be in the row. With `before` 重庆 and the code CQ, a rename to 白术 writes
// BZ, but a code CQX differs from the proposal CQ and is kept. A name without initials sets the
// column to null.
bool proposeAfterRename(RowBuffer& rows, int row, const QString& nameColumn, const QString& pinyinColumn,
                        const QString& before)
{
    const QString typed = trimmedText(rows.value(row, pinyinColumn));
    if (!typed.isEmpty() && typed != initials(before.trimmed()))
        return false;
    const QString proposal = initials(trimmedText(rows.value(row, nameColumn)));
    if (proposal == typed)
        return false;
    rows.setValue(row, pinyinColumn, proposal.isEmpty() ? QVariant() : QVariant(proposal));
    return true;
}

void proposeForChangedRows(RowBuffer& rows, const QString& nameColumn, const QString& pinyinColumn)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Rows the user did not touch keep their empty code, so saving does not write to them just
        // for the proposal.
        if (!rows.isChanged(row) || !trimmedText(rows.value(row, pinyinColumn)).isEmpty())
            continue;
        const QString proposal = initials(trimmedText(rows.value(row, nameColumn)));
        if (!proposal.isEmpty())
            rows.setValue(row, pinyinColumn, proposal);
    }
}

} // namespace zorvel::pinyin
