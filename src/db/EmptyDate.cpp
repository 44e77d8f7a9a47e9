/*
 * Brings date values of several kinds (text, date, date-time, NULL) to one form and writes them
 * back as the stored text. Texts pass through normaliseStamp, which settles their form before
 * readDateTime parses them. readDayAndTime first tries a read by digit position and falls back on
 * readDateTime for the other forms. Input that cannot be read comes out as an invalid date-time,
 * an empty text or false.
 */
#include "EmptyDate.h"

namespace zorvel {

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

QDateTime emptyDate()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0));
}

QString stampText(const QDateTime& t)
{
    return t.toString(kStampFormat);
}

QString nowStamp()
{
    QDateTime now = QDateTime::currentDateTime();
    // Rebuilt without milliseconds: 14:05:09.730 becomes 14:05:09.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return stampText(now);
}

QString todayText()
{
    return QDate::currentDate().toString(kDayFormat);
}

QString normaliseStamp(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, kStampFormat);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, kDayFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0, 0));
    }
    if (!dt.isValid()) { // the server's ISO form "yyyy-MM-ddThh:mm:ss"
        // The first 19 characters leave out a fraction and a zone offset:
        // "2024-03-05T08:09:10.123+08:00" is read as 08:09:10, with no conversion between zones.
        dt = QDateTime::fromString(t.left(19), Qt::ISODate);
        // ISO reads 24:00 as the next day's midnight: a time of day that
        // does not exist, never read as another day.
        if (dt.isValid() && dt.date().toString(kDayFormat) != t.left(10))
            dt = {};
    }
    return dt.isValid() ? stampText(dt) : QString();
}

QDateTime readDateTime(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        // Rebuilt from its day and time alone, so the clock reading stays the same and the value's
        // own time zone is dropped.
        return QDateTime(t.date(), t.time());
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0, 0));
    const QString s = normaliseStamp(v.toString());
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, kStampFormat);
}

namespace {

// "yyyy-MM-dd hh:mm:ss" by position; false for any other form or an
// impossible day or time.
bool storedStampParts(QStringView t, QDate* day, QTime* time)
{
    // The length is tested first, because the index reads after it need all 19 characters.
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' || t[16] != u':')
        return false;
    int parts[6];
    // Start and length of each number: {5, 2} is the month in "2024-03-05 08:09:10".
    const int at[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    for (int p = 0; p < 6; ++p) {
        int n = 0;
        for (int i = 0; i < at[p][1]; ++i) {
            const char16_t c = t[at[p][0] + i].unicode();
            // Plain ASCII digits only; a sign, a blank or a full-width digit refuses the text.
            if (c < u'0' || c > u'9')
                return false;
            n = n * 10 + (c - u'0');
        }
        parts[p] = n;
    }
    // Digits alone do not make a date: 2023-02-29 gets this far and is refused below, before the
    // outputs are touched.
    const QDate d(parts[0], parts[1], parts[2]);
    const QTime tm(parts[3], parts[4], parts[5]);
    if (!d.isValid() || !tm.isValid())
        return false;
    *day = d;
    *time = tm;
    return true;
}

} // namespace

bool readDayAndTime(const QVariant& v, QDate* day, QTime* time)
{
    if (v.isNull() || !v.isValid())
        return false;
    // A text that fails here, such as a bare day or the ISO form, goes on to readDateTime below.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (storedStampParts(QStringView(text).trimmed(), day, time))
            return true;
    }
    if (v.typeId() == QMetaType::QDateTime) { // the server's: its own day and time, as read
        const QDateTime t = v.toDateTime();
        if (!t.isValid())
            return false;
        *day = t.date();
        *time = t.time();
        return true;
    }
    const QDateTime t = readDateTime(v);
    if (!t.isValid())
        return false;
    *day = t.date();
    *time = t.time();
    return true;
}

QString readStamp(const QVariant& v)
{
    const QDateTime t = readDateTime(v);
    return t.isValid() ? stampText(t) : QString();
}

bool isEmptyDate(const QVariant& v)
{
    // Asked per painted cell (the yellow rows): read by position.
    QDate day;
    QTime time;
    return readDayAndTime(v, &day, &time) && day == QDate(1900, 1, 1) && time == QTime(0, 0, 0);
}

} // namespace zorvel
