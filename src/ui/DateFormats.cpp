#include "DateFormats.h"

#include "db/EmptyDate.h"
#include "db/WorkstationSettings.h"

#include <QLocale>

namespace zorvel {

namespace {
// Month and day names, where a format asks for them, are the clinic's own,
// whatever the workstation's locale.
const QLocale& clinicLocale()
{
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}
} // namespace

DateFormats& DateFormats::instance()
{
    static DateFormats* f = new DateFormats;
    return *f;
}

DateFormats::DateFormats()
{
    load({});
}

void DateFormats::reload(const QString& settingsPath)
{
    load(settingsPath);
    Q_EMIT changed();
}

void DateFormats::load(const QString& settingsPath)
{
    const WorkstationSettings s = WorkstationSettings::load(settingsPath);
    shortDate_ = s.shortDate;
    longDate_ = s.longDate;
    time_ = s.timeFormat;
    am_ = s.amDesignator;
    pm_ = s.pmDesignator;
}

QString DateFormats::date(const QDate& d) const
{
    return clinicLocale().toString(d, shortDate_);
}

QString DateFormats::time(const QTime& t) const
{
    return clinicLocale().toString(t, time_);
}

QString DateFormats::dateTime(const QDateTime& t) const
{
    if (!t.isValid())
        return {};
    if (t.time() == QTime(0, 0, 0))
        return date(t.date());
    return date(t.date()) + QLatin1Char(' ') + time(t.time());
}

QString DateFormats::value(const QVariant& v) const
{
    // Lists show thousands of stamps: read without building date-times.
    QDate day;
    QTime time;
    if (!readDayAndTime(v, &day, &time))
        return {};
    if (time == QTime(0, 0, 0))
        return date(day);
    return date(day) + QLatin1Char(' ') + this->time(time);
}

} // namespace zorvel
