#pragma once
// Numbers of the doctor station: the prescription number from the clock, and
// the visit number of a walk-in patient registered at the first save.

#include <QDateTime>
#include <QString>
#include <functional>

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;

// yyMMddHHmmss of the given (default: current) local time.
QString MakeTimeCode(const QDateTime& t = QDateTime::currentDateTime());
// yyyyMMddHHmmss of the given (default: current) local time: template numbers.
QString MakeLongTimeCode(const QDateTime& t = QDateTime::currentDateTime());
// The first code from `code` on, one second later each time, that `taken`
// does not report as in use; 12-digit (yyMMddHHmmss) and 14-digit codes
// alike keep their length. A code that is not a time is returned as it is.
// Throws what `taken` throws.
QString nextFreeTimeCode(const QString& code, const std::function<bool(const QString&)>& taken);

// Registers a walk-in patient unless the header already has a visit number,
// and puts the number into the header. Throws DbError with the header left
// without a number.
void EnsureVisitNumber(const LoginContext& ctx, PrescriptionHeader& header);
// The message for a failed EnsureVisitNumber.
QString visitNumberFailure(const QString& error);

} // namespace zorvel
