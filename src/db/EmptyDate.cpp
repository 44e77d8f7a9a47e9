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
    if (!dt.isValid()) // the server's ISO form "yyyy-MM-ddThh:mm:ss"
        dt = QDateTime::fromString(t.left(19), Qt::ISODate);
    return dt.isValid() ? stampText(dt) : QString();
}

QDateTime readDateTime(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        return QDateTime(t.date(), t.time());
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0, 0));
    const QString s = normaliseStamp(v.toString());
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, kStampFormat);
}

QString readStamp(const QVariant& v)
{
    const QDateTime t = readDateTime(v);
    return t.isValid() ? stampText(t) : QString();
}

bool isEmptyDate(const QVariant& v)
{
    const QDateTime t = readDateTime(v);
    return t.isValid() && t == emptyDate();
}

} // namespace zorvel
