/*
 * Turns names into upper-case pinyin initials and proposes them for the code column of a row
 * buffer. initials() tries the word table at each position and otherwise looks up the single
 * character in Readings, one shared cache that starts with the fixed characters and grows with
 * ICU's answers. The two propose functions build on it and differ in when they may write: one
 * after a rename, the other over all changed rows.
 */
#include "Pinyin.h"

#include "db/RowBuffer.h"

#include <QHash>
#include <QList>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zorvel::pinyin {

namespace {

// Words whose characters are read otherwise than alone, or whose reading
// ICU gets wrong. The longest word at a place wins.
struct Word {
    const char* word;
    const char* initials;
};
// A word overrides the character table below: 阿 alone gives A, but 阿胶 gives EJ.
const Word kWords[] = {
    {"人参", "RS"},   {"党参", "DS"},     {"丹参", "DS"},   {"玄参", "XS"},   {"苦参", "KS"},   {"沙参", "SS"},
    {"太子参", "TZS"}, {"西洋参", "XYS"}, {"白术", "BZ"},   {"苍术", "CZ"},   {"莪术", "EZ"},   {"黄柏", "HB"},
    {"重楼", "CL"},   {"重组", "CZ"},     {"阿胶", "EJ"},   {"东阿", "DE"},   {"枸橼", "JY"},   {"蛤蚧", "GJ"},
    {"藏红花", "ZHH"}, {"没药", "MY"},    {"地黄", "DH"},   {"川芎", "CX"},   {"桔梗", "JG"},   {"茜草", "QC"},
    {"王不留行", "WBLX"}, {"调经", "TJ"}, {"长春", "CC"},   {"朴硝", "PX"},   {"柏子仁", "BZR"}, {"侧柏", "CB"},
    {"薄荷", "BH"},   {"大黄", "DH"},     {"厚朴", "HP"},   {"射干", "SG"},   {"蚤休", "ZX"},   {"枸杞", "GQ"},
};

// Characters read one way in drug and herb names.
struct Char {
    char32_t ch;
    char initial;
};
const Char kChars[] = {
    {U'参', 'S'}, {U'术', 'Z'}, {U'柏', 'B'}, {U'重', 'Z'}, {U'地', 'D'}, {U'长', 'C'}, {U'行', 'X'},
    {U'藏', 'Z'}, {U'茜', 'Q'}, {U'芎', 'X'}, {U'桔', 'J'}, {U'蛤', 'G'}, {U'没', 'M'}, {U'调', 'T'},
    {U'阿', 'A'}, {U'枸', 'G'}, {U'薄', 'B'}, {U'朴', 'P'}, {U'便', 'B'}, {U'曲', 'Q'}, {U'降', 'J'},
    {U'壳', 'Q'}, {U'咳', 'K'}, {U'蛸', 'X'},
};

// One instance serves the whole process; the mutex guards both the cache and the transliterator.
class Readings {
public:
    static Readings& instance()
    {
        static Readings r;
        return r;
    }

    // The initial of a Chinese character, or 0 when it has no reading.
    char initial(char32_t ch)
    {
        std::lock_guard lock(mutex_);
        if (const auto it = cache_.constFind(ch); it != cache_.constEnd())
            return *it;
        // 0 is cached too, so a character without a reading is transliterated only once.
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
    Readings()
    {
        // Latin-ASCII strips the tone marks: 安 becomes ān, then an, which gives A. Without it ā
        // would fail the ASCII test in initial() and the n would be taken. If ICU can't create the
        // transliterator, only the fixed characters have readings.
        UErrorCode status = U_ZERO_ERROR;
        translit_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            translit_.reset();
        // Seeding the cache makes these readings win, because initial() looks there before asking
        // ICU.
        for (const Char& c : kChars)
            cache_.insert(c.ch, c.initial);
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> translit_;
    QHash<char32_t, char> cache_;
};

bool isHan(char32_t ch)
{
    return QChar::script(ch) == QChar::Script_Han;
}

struct Entry {
    QString word;
    QString initials;
};

// The word table, longest words first.
const QList<Entry>& words()
{
    static const QList<Entry> list = [] {
        QList<Entry> out;
        for (const Word& w : kWords)
            out.append({QString::fromUtf8(w.word), QString::fromLatin1(w.initials)});
        // wordAt() returns its first match, so this order is what makes the longest word win.
        std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.word.size() > b.word.size(); });
        return out;
    }();
    return list;
}

// The longest table word starting at i, or nullptr.
const Entry* wordAt(const QString& s, qsizetype i)
{
    const QStringView rest = QStringView(s).mid(i);
    for (const Entry& e : words())
        if (rest.startsWith(e.word))
            return &e;
    return nullptr;
}

QString trimmedText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

QString initials(const QString& name)
{
    // Compatibility normalization turns full-width letters and digits into ASCII, so Ａ passes the
    // alphanumeric test below.
    const QString s = name.normalized(QString::NormalizationForm_KC);
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        // 白术片 matches 白术 first, adds BZ and skips two units; 片 then adds P, giving BZP.
        if (const Entry* w = wordAt(s, i)) {
            out += w->initials;
            i += w->word.size();
            continue;
        }
        char32_t ch = s.at(i).unicode();
        qsizetype length = 1;
        // A character outside the basic plane takes two units and has to be read and skipped as
        // one.
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            length = 2;
        }
        if (isHan(ch)) {
            if (const char c = Readings::instance().initial(ch))
                out += QLatin1Char(c);
        } else if (ch < 0x80 && std::isalnum(static_cast<int>(ch))) {
            out += QChar(static_cast<char16_t>(std::toupper(static_cast<int>(ch))));
        }
        i += length;
    }
    return out;
}

bool proposeAfterRename(RowBuffer& rows, int row, const QString& nameColumn, const QString& pinyinColumn,
                        const QString& before)
{
    // Renaming 人参 to 党参 turns RS into DS, because RS is what the old name gives; a code RSX
    // differs from it and stays.
    const QString typed = trimmedText(rows.value(row, pinyinColumn));
    if (!typed.isEmpty() && typed != initials(before.trimmed()))
        return false;
    const QString proposal = initials(trimmedText(rows.value(row, nameColumn)));
    if (proposal == typed)
        return false;
    // A name that yields no initials clears the code to null, not to an empty string.
    rows.setValue(row, pinyinColumn, proposal.isEmpty() ? QVariant() : QVariant(proposal));
    return true;
}

void proposeForChangedRows(RowBuffer& rows, const QString& nameColumn, const QString& pinyinColumn)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (!rows.isChanged(row) || !trimmedText(rows.value(row, pinyinColumn)).isEmpty())
            continue;
        const QString proposal = initials(trimmedText(rows.value(row, nameColumn)));
        if (!proposal.isEmpty())
            rows.setValue(row, pinyinColumn, proposal);
    }
}

} // namespace zorvel::pinyin
