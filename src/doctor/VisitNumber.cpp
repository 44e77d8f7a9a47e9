#include "VisitNumber.h"

#include "registration/PrescriptionHeader.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"

namespace zorvel {

QString MakeTimeCode(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmmss")).right(12);
}

void EnsureVisitNumber(const LoginContext& ctx, PrescriptionHeader& header)
{
    if (!header.visitNumber.trimmed().isEmpty())
        return;
    visit::RegistrationRow r;
    r.name = header.name.trimmed();
    r.sex = header.sex();
    r.ageYears = header.ageYears.trimmed();
    r.ageMonths = header.ageMonths.trimmed();
    r.tel = header.tel.trimmed();
    r.address = header.address.trimmed();
    r.idNumber = header.idNumber.trimmed();
    r.department = ctx.medOffice;
    r.doctor = ctx.userName;
    r.operatorName = ctx.userName;
    header.visitNumber = visit::registerPatient(*ctx.connection, r);
}

QString visitNumberFailure(const QString& error)
{
    return QStringLiteral("就诊号生成失败！\n") + error;
}

} // namespace zorvel
