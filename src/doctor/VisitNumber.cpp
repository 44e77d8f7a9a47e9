/*
 * Formats times as digit codes, steps a code forward until the caller's test reports it unused,
 * and registers the patient described by the header's fields when the header carries no visit
 * number. The short code is cut from the long one, so both rest on a single format.
 */
#include "VisitNumber.h"

#include "registration/PrescriptionHeader.h"
#include "registration/VisitNumbers.h"
#include "startup/LoginContext.h"

namespace zorvel {

QString MakeTimeCode(const QDateTime& t)
{
    // Cuts the century off: 20240305091530 becomes 240305091530.
    return MakeLongTimeCode(t).right(12);
}

QString MakeLongTimeCode(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString nextFreeTimeCode(const QString& code, const std::function<bool(const QString&)>& taken)
{
    const bool shortCode = code.size() == 12;
    // The century cut by MakeTimeCode is put back because the format wants four year digits.
    // Adding seconds to a real time carries properly: 240305235959 is followed by 240306000000.
    QDateTime t = QDateTime::fromString(shortCode ? QStringLiteral("20") + code : code, QStringLiteral("yyyyMMddHHmmss"));
    QString candidate = code;
    // An hour of taken seconds ends the search rather than the program.
    for (int i = 0; i < 3600; ++i) {
        if (!t.isValid() || !taken(candidate))
            return candidate;
        t = t.addSecs(1);
        candidate = shortCode ? MakeTimeCode(t) : MakeLongTimeCode(t);
    }
    return candidate;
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
    r.operatorOffice = ctx.medOffice;
    header.visitNumber = visit::registerPatient(*ctx.connection, r);
}

QString visitNumberFailure(const QString& error)
{
    return QStringLiteral("就诊号生成失败！\n") + error;
}

} // namespace zorvel
