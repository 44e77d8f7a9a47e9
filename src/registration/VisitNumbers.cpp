/*
 * Hands out visit numbers from the one-row counter MZ_GHBH and stores registrations under them.
 * registerPatient() builds the values once; on a server it takes the number and inserts in one
 * statement, elsewhere it goes through allocate(), whose callback inserts between the counter's
 * advance and the commit. Both ways the operation-log row is written before that commit. The
 * withdrawal helpers share one SQL condition on THOperator.
 */
#include "VisitNumbers.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "audit/OperationLog.h"
#include "db/Transaction.h"

#include <QSqlQuery>

namespace zorvel::visit {

namespace {
QString counterText(const QVariant& v)
{
    // Without this check a NULL counter would pass as 0, since toLongLong() turns an empty value
    // into 0, and a patient would be registered under it.
    if (!v.isValid() || v.isNull())
        throw DbError(QStringLiteral("就诊号计数器（MZ_GHBH）没有记录"));
    return QString::number(v.toLongLong());
}
} // namespace

QString preview(Connection& c)
{
    return counterText(c.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")));
}

// The number given out is the value before the advance: with GHBH at 41 the row becomes 42 and
// store() gets "41", the number preview() showed if no other desk took it meanwhile.
QString allocate(Connection& c, const std::function<void(const QString&)>& store)
{
    Transaction t(c);
    // Raised and read in one statement, which holds the counter's row to the
    // commit as a read for update would.
    const QString number = counterText(c.scalar(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1 RETURNING GHBH - 1")));
    store(number);
    t.commit();
    return number;
}

QString registerPatient(Connection& c, const RegistrationRow& r)
{
    // Years "3" with months "5" store 3 and NULL; empty years keep the months.
    const QVariant months = r.ageYears.isEmpty() ? QVariant(r.ageMonths) : QVariant();
    const QString appointment = normaliseStamp(r.appointmentDay.isEmpty() ? todayText() : r.appointmentDay);
    const QString columns = QStringLiteral("MZID, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZTEL, MZADDRESS, GHKS, GHDoctor, "
                                           "SFZH, GHYYDate, GHCreateDate, GHOperator, JE, THDate, THOperator");
    // In the order of columns after MZID: fifteen values for fifteen placeholders. The empty date
    // and empty THOperator at the end make the registration a standing one for
    // withdrawnCondition().
    const QVariantList values{r.name,        r.sex,       r.ageYears,   months,         r.tel,
                              r.address,     r.department, r.doctor,    r.idNumber,     appointment,
                              nowStamp(),    r.operatorName, r.fee,     stampText(emptyDate()), QStringLiteral("")};
    const auto logged = [&](const QString& mzid) {
        audit::log(c, audit::Actor(r.operatorOffice, r.operatorName),
                   {.action = audit::action::kRegistration, .visit = mzid, .table = QStringLiteral("MZ_GH"),
                    .amount = r.fee, .after = QStringLiteral("%1 %2 %3").arg(r.name, r.department, r.doctor).trimmed()});
    };
    if (c.isServer()) {
        // The counter raised and the registration stored by one statement,
        // which holds the counter's row to its end as allocate() does.
        Transaction t(c);
        // An empty counter table leaves n without a row, so nothing is inserted and counterText()
        // throws.
        const QString number =
            counterText(c.scalar(QStringLiteral("WITH n AS (UPDATE MZ_GHBH SET GHBH = GHBH + 1 RETURNING GHBH - 1 AS id) "
                                                "INSERT INTO MZ_GH (%1) SELECT CAST(n.id AS varchar), ?, ?, ?, ?, ?, "
                                                "?, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM n RETURNING MZID")
                                     .arg(columns),
                                 values));
        logged(number);
        t.commit();
        return number;
    }
    return allocate(c, [&](const QString& mzid) {
        c.exec(QStringLiteral("INSERT INTO MZ_GH (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns),
               QVariantList{mzid} + values);
        logged(mzid);
    });
}

QString withdrawnCondition(const QString& prefix)
{
    // NULL and blanks both count as not withdrawn.
    const QString op = prefix + QStringLiteral("THOperator");
    return QStringLiteral("(%1 IS NOT NULL AND TRIM(%1) <> '')").arg(op);
}

QString withdrawnMarkColumn(const QString& prefix)
{
    return QStringLiteral("CASE WHEN %1 THEN '%2' ELSE '' END").arg(withdrawnCondition(prefix), withdrawnMark());
}

QString withdrawnMark()
{
    return QStringLiteral("已退号");
}

std::optional<Withdrawal> withdrawalOf(Connection& c, const QString& visitNumber, bool lock)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT MZNAME, THDate, THOperator FROM MZ_GH WHERE MZID = ? AND ")
                             + withdrawnCondition() + (lock ? dialect::forUpdate(c.dialect()) : QString()),
                         {visitNumber});
    if (!q.next())
        return std::nullopt;
    return Withdrawal{q.value(0).toString().trimmed(), readStamp(q.value(1)), q.value(2).toString().trimmed()};
}

} // namespace zorvel::visit
