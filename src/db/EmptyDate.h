#pragma once
// Date-time texts as the system stores them, and the EmptyDate convention of
// the step columns (charged, refunded, dispensed, returned, withdrawn).

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace zorvel {

// The value written into a step column that has not happened.
inline constexpr const char* kEmptyDateText = "1900-01-01";
QDateTime emptyDate(); // 1900-01-01 00:00:00

// Text of a date-time as it is stored and bound: "yyyy-MM-dd hh:mm:ss".
QString stampText(const QDateTime& t);
// The workstation's clock now, whole seconds, as a stamp text.
QString nowStamp();
// Today as "yyyy-MM-dd".
QString todayText();

// Normalises a date or date-time text to the stored form: "yyyy-MM-dd" gains
// " 00:00:00"; anything that is not a valid date gives an empty text.
QString normaliseStamp(const QString& text);

// A value read from a date-time column (text on the embedded back end,
// QDateTime on the server) as a date-time; invalid when empty or unreadable.
QDateTime readDateTime(const QVariant& v);
// The same value as its day and time of day, for showing it: a stored text
// "yyyy-MM-dd hh:mm:ss" is read by position, without the date-time parser
// and the workstation's time zone (the text carries none). False when empty
// or unreadable.
bool readDayAndTime(const QVariant& v, QDate* day, QTime* time);
// The same value as the stored text "yyyy-MM-dd hh:mm:ss" (empty for NULL).
QString readStamp(const QVariant& v);

// True when the value is exactly 1900-01-01 00:00:00. A 1900-01-01 with a
// time of day is a real time stamp, not EmptyDate.
bool isEmptyDate(const QVariant& v);

} // namespace zorvel
