/*
 * Supplies the column layout and doctor choices for examination items and hands the entered lines
 * to the till. Every line handed over gets the same patient data, prescription number and creation
 * time, then its visit number and, where blank, a department. Lines marked for discard are left
 * out.
 */
#include "TillItems.h"

#include "TillHeader.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/DiscardMarker.h"
#include "doctor/VisitNumber.h"
#include "startup/LoginContext.h"

#include <QDateTime>
#include <QSqlQuery>

namespace zorvel {

QList<ColumnSpec> TillItems::gridColumns()
{
    using K = ColumnSpec::Kind;
    return {{"SFXM", "收费项目"},
            {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number, true},
            {"JZKS", "就诊科室", K::Text, true},
            {"MainDoctor", "就诊医生", K::Text, true},
            {"ZXKS", "执行科室", K::Text, true},
            {"SUMJE", "金额", K::Money}};
}

QStringList TillItems::doctors(Connection& c)
{
    // Names are trimmed before they are compared, and the first in RID order keeps its place: "A",
    // "B ", "A " gives A, B.
    QSqlQuery q = c.exec(QStringLiteral("SELECT UserName FROM MZ_User WHERE UseFlag = ? AND DocNurseType = ? ORDER BY RID"),
                         {QStringLiteral("启用"), QStringLiteral("医生")});
    QStringList out;
    while (q.next())
        if (!out.contains(q.value(0).toString().trimmed()))
            out << q.value(0).toString().trimmed();
    return out;
}

TillItems::Outcome TillItems::handOver(const LoginContext& ctx, const TillHeader& header, const ItemLines& lines,
                                       TillLines& till, QString* cleanupError)
{
    // Leaves before the clean-up, so an empty entry changes neither the database nor the till.
    if (!lines.hasLines())
        return Outcome::NothingToSave;
    // The clock is read once, so that the prescription number and CreateDate come from the same
    // moment and agree on all lines.
    const QDateTime now = QDateTime::currentDateTime();
    // Stands for "not yet" in the charge, refund and other date fields below, and for a missing
    // appointment time.
    const QString empty = stampText(emptyDate());
    const QVariantMap common = {
        {QStringLiteral("MZCFH"), MakeTimeCode(now)},
        {QStringLiteral("MZNAME"), header.name},
        {QStringLiteral("MZSEX"), header.sex()},
        {QStringLiteral("MZAGEONE"), header.ageYears},
        {QStringLiteral("MZAGETWO"), header.ageMonths},
        {QStringLiteral("MZWEIGHT"), header.weight},
        {QStringLiteral("MZADDRESS"), header.address},
        {QStringLiteral("MZTEL"), header.tel},
        {QStringLiteral("MZDIAGNOSIS"), header.diagnosis},
        {QStringLiteral("GHYYDate"), header.appointment.isEmpty() ? empty : header.appointment},
        {QStringLiteral("CreateDate"), stampText(now)},
        {QStringLiteral("SFDate"), empty},
        {QStringLiteral("TFDate"), empty},
        {QStringLiteral("FYDate"), empty},
        {QStringLiteral("TYDate"), empty},
    };
    const QList<QVariantMap> prepared = lines.linesForSave(common);
    // A failed clean-up does not stop the hand-over. Its message goes to cleanupError if one was
    // given; on success that string is left untouched, so the caller should pass it in empty.
    try {
        deleteMarkedRows(*ctx.connection, QStringLiteral("MZ_MXZ"), QStringLiteral("ZXKS"));
    } catch (const DbError& e) {
        if (cleanupError)
            *cleanupError = e.message();
    }
    // Works on a copy, as the visit number and department are filled in per line.
    for (QVariantMap line : prepared) {
        // Skipping here does not depend on the clean-up above, so marked lines stay out of the
        // till even when that failed.
        if (ItemLines::isMarked(line))
            continue;
        line[QStringLiteral("MZID")] = header.visitNumber;
        // A department picked in the grid stays; otherwise the cashier's.
        if (line.value(QStringLiteral("JZKS")).toString().trimmed().isEmpty())
            line[QStringLiteral("JZKS")] = ctx.medOffice;
        till.addLine(line);
    }
    return Outcome::HandedOver;
}

} // namespace zorvel
