#pragma once
// Numbers of the doctor station: the prescription number from the clock, and
// the visit number of a walk-in patient registered at the first save.

#include <QDateTime>
#include <QString>

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;

// yyMMddHHmmss of the given (default: current) local time.
QString MakeTimeCode(const QDateTime& t = QDateTime::currentDateTime());

// Registers a walk-in patient unless the header already has a visit number,
// and puts the number into the header. Throws DbError with the header left
// without a number.
void EnsureVisitNumber(const LoginContext& ctx, PrescriptionHeader& header);
// The message for a failed EnsureVisitNumber.
QString visitNumberFailure(const QString& error);

} // namespace zorvel
