/*
 * Turns a QVariant into printed text, plain or through a format string. formatValue() tries the
 * kinds of format in a fixed order: none, capital money, number pattern, then date. Each kind
 * first asks whether the value can be read that way, through numberOf() or readDateTime(), and
 * falls back to plainText() when it cannot. Number patterns are parsed into a NumberPattern and
 * then applied; capital money is counted in whole fen and spelled in groups of four digits.
 */
#include "ValueFormat.h"

#include "db/EmptyDate.h"
#include "ui/Money.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace zorvel::reports {

namespace {

const QString kCapitalDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString numberText(double d)
{
    if (d == 0)
        return QStringLiteral("0"); // also for -0
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints "0.3", not
    // "0.30000000000000004".
    return QString::number(d, 'g', 15);
}

// "#,##0.00" inside optional text; empty when the format is no number format.
struct NumberPattern {
    QString prefix, suffix;
    int decimals = 0;
    int requiredDecimals = 0;
    bool grouping = false;
};

std::optional<NumberPattern> numberPattern(const QString& format)
{
    // "¥#,##0.00元" splits into prefix "¥", integer part "#,##0", fraction "00" and suffix "元". The
    // text around the digits may hold neither "#" nor "0", and without one of these in the middle
    // nothing matches, so "yyyy-MM-dd" is left for the date branch.
    static const QRegularExpression re(QStringLiteral("^([^#0]*)([#0][#0,]*)(\\.([#0]+))?([^#0]*)$"));
    const QRegularExpressionMatch m = re.match(format);
    if (!m.hasMatch())
        return std::nullopt;
    NumberPattern p;
    p.prefix = m.captured(1);
    // One comma anywhere in the integer part turns grouping on; neither its position nor the
    // number of digits there is used, so "000" prints 5 as "5".
    p.grouping = m.captured(2).contains(QLatin1Char(','));
    const QString fraction = m.captured(4);
    p.decimals = static_cast<int>(fraction.size());
    p.requiredDecimals = static_cast<int>(fraction.count(QLatin1Char('0')));
    p.suffix = m.captured(5);
    return p;
}

QString applyNumber(double d, const NumberPattern& p)
{
    QLocale c = QLocale::c();
    if (!p.grouping)
        c.setNumberOptions(QLocale::OmitGroupSeparator);
    else
        c.setNumberOptions({});
    // Rounded half up on the decimal digits, as the windows show amounts
    // (2.675 prints "2.68" although its double lies just below).
    const double rounded = std::isfinite(d) ? money::fixed(d, p.decimals).toDouble() : d;
    QString s = c.toString(rounded, 'f', p.decimals);
    // Optional zeros go from the right, but no more than there are "#" in the fraction: "0.0#"
    // turns "2.50" into "2.5" and keeps "2.0". With "0.##" the text "3.00" becomes "3." and then
    // loses its point too.
    if (p.decimals > p.requiredDecimals) {
        int keep = static_cast<int>(s.size());
        int dropped = 0;
        while (dropped < p.decimals - p.requiredDecimals && s.at(keep - 1) == QLatin1Char('0')) {
            --keep;
            ++dropped;
        }
        s.truncate(keep);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s.startsWith(QLatin1Char('-')) && s.mid(1).remove(QRegularExpression(QStringLiteral("[0.,]"))).isEmpty())
        s.remove(0, 1); // "-0.00" prints as "0.00"
    return p.prefix + s + p.suffix;
}

QString section(int n) // 1 … 9999
{
    static const QString units[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    QString out;
    bool zero = false;
    for (int pos = 3, scale = 1000; pos >= 0; --pos, scale /= 10) {
        const int d = n / scale % 10;
        if (d == 0) {
            // A zero is only remembered here and written before the next digit, so a run of zeros
            // prints once and trailing ones not at all: 1005 gives "壹仟零伍", 1500 gives "壹仟伍佰".
            // Leading zeros do not count while nothing is written.
            zero = !out.isEmpty();
            continue;
        }
        if (zero)
            out += kCapitalDigits.at(0);
        zero = false;
        out += kCapitalDigits.at(d) + units[pos];
    }
    return out;
}

QString capitalInteger(qint64 n)
{
    static const QString big[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    std::vector<int> sections;
    // Groups of four digits, lowest first: 120345 gives 345 and 12. Zero gives no group and so an
    // empty text.
    for (; n > 0; n /= 10000)
        sections.push_back(static_cast<int>(n % 10000));
    QString out;
    bool gap = false;
    for (int i = static_cast<int>(sections.size()) - 1; i >= 0; --i) {
        const int s = sections[static_cast<size_t>(i)];
        if (s == 0) {
            gap = !out.isEmpty();
            continue;
        }
        // A zero joins two groups when the lower one does not fill its thousands or a whole group
        // between them was empty: 120345 is "壹拾贰万零叁佰肆拾伍", 100001000 is "壹亿零壹仟".
        if (!out.isEmpty() && (s < 1000 || gap))
            out += kCapitalDigits.at(0);
        gap = false;
        out += section(s) + big[std::min(i, 3)];
    }
    return out;
}

} // namespace

std::optional<double> numberOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (isNumberType(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" converts without error, so finiteness is tested as well.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString plainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (isNumberType(v))
        return numberText(v.toDouble());
    if (v.typeId() == QMetaType::QDateTime)
        return readStamp(v);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

QString chineseMoney(double amount)
{
    // Working in whole fen from here on keeps the digits exact. The sign is looked at after the
    // test for zero, so an amount that rounds to nothing prints without "负".
    const qint64 fen = money::cents(std::fabs(amount));
    if (fen == 0)
        return QStringLiteral("零元整");
    const qint64 yuan = fen / 100;
    const int jiao = static_cast<int>(fen / 10 % 10);
    const int cents = static_cast<int>(fen % 10);
    QString out = amount < 0 ? QStringLiteral("负") : QString();
    if (yuan > 0)
        out += capitalInteger(yuan) + QStringLiteral("元");
    // A missing jiao is bridged by a zero only between yuan and fen: 12.05 gives "壹拾贰元零伍分", while
    // 0.05 gives just "伍分". "整" closes the text only when both jiao and fen are zero, so 12.5 ends
    // in "伍角".
    if (jiao > 0)
        out += kCapitalDigits.at(jiao) + QStringLiteral("角");
    else if (yuan > 0 && cents > 0)
        out += kCapitalDigits.at(0);
    if (cents > 0)
        out += kCapitalDigits.at(cents) + QStringLiteral("分");
    else if (jiao == 0)
        out += QStringLiteral("整");
    return out;
}

QString formatValue(const QVariant& v, const QString& format)
{
    if (format.isEmpty())
        return plainText(v);
    if (format == QStringLiteral("大写")) {
        const auto d = numberOf(v);
        return d ? chineseMoney(*d) : plainText(v);
    }
    if (const auto pattern = numberPattern(format)) {
        const auto d = numberOf(v);
        return d ? applyNumber(*d, *pattern) : plainText(v);
    }
    // Whatever is neither "大写" nor a number pattern is taken as a date format.
    const QDateTime t = readDateTime(v);
    return t.isValid() ? t.toString(format) : plainText(v);
}

} // namespace zorvel::reports
