/*
 * Reads and writes the database side of prescription safety: patients' allergies, the review
 * stored with a prescription, and the prescriptions of a visit. checkStored brings these together,
 * rebuilding a Context from the stored rows and passing it to check. Allergy queries share one
 * condition for finding the patient, whose placeholders must be bound in the order it gives them.
 * Texts are trimmed on the way in and out, so padded columns and typed input compare equal.
 */
#include "PatientSafety.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "schema/SafetyRules.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace zorvel::safety {

namespace {

const QString kAllergies = QString::fromLatin1(schema::kAllergyTable);

QString trimmed(const QVariant& v)
{
    // NULL and blank columns both come out as an empty string, so callers need only test
    // isEmpty().
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A text as stored and compared: trimmed, and empty rather than NULL.
QString kept(const QString& s)
{
    // Qt binds a null QString as SQL NULL, which an equals sign never matches. The non-null empty
    // literal lets patientRows find rows stored without an identity number or telephone.
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("") : t;
}

// The rows kept for the patient: by identity number (and those without one
// under the same name and telephone), else by name and telephone.
SqlCond patientRows(const Patient& p)
{
    const QString id = p.idNumber.trimmed();
    // Asks for an empty SFZH, so rows that carry some identity number are never matched by name
    // and telephone alone.
    const SqlCond byName{QStringLiteral("(SFZH = '' AND MZNAME = ? AND MZTEL = ?)"),
                         {kept(p.name), kept(p.telephone)}};
    if (id.isEmpty())
        return byName;
    // The outer brackets are needed because callers append "AND GMYW = ?", which would otherwise
    // bind to the second half of the OR only. The identity number is bound first, then name and
    // telephone.
    return {QStringLiteral("(SFZH = ? OR %1)").arg(byName.sql), QVariantList{id} + byName.binds};
}

// The lines of the visit's prescriptions, by prescription number, in their
// order.
QHash<QString, std::vector<Line>> linesOf(Connection& c, const QString& visit)
{
    QHash<QString, std::vector<Line>> out;
    QSqlQuery q = c.exec(QStringLiteral("SELECT MZCFH, DM, CFLR, YCJL, JLDW, YPFL FROM MZ_CFXX WHERE MZID = ? "
                                        "ORDER BY MZCFH, MAINFZH, SUBFZH"),
                         {visit.trimmed()});
    while (q.next()) {
        Line l;
        l.drugCode = trimmed(q.value(1));
        l.name = trimmed(q.value(2));
        // A dose that is NULL or not a number becomes 0, which the dose check skips.
        l.dose = q.value(3).toDouble();
        l.unit = trimmed(q.value(4));
        // Stored lines are thus herbal or Western, never Unknown.
        l.kind = kindOfDrugClass(trimmed(q.value(5)));
        // Lines without a name are left out, so line numbers in later findings count only the
        // lines kept here.
        if (!l.name.isEmpty())
            out[trimmed(q.value(0))].push_back(std::move(l));
    }
    return out;
}

// Lists the visit's drug prescriptions of one day, oldest first, without the one named in except
// and without those whose TFDate is filled. The lines come from the caller, so one read of them
// serves several uses.
std::vector<Prescription> drugPrescriptions(Connection& c, const QString& visit, const QString& day,
                                            const QString& except, const QHash<QString, std::vector<Line>>& lines)
{
    const SqlCond onDay = dialect::dateTimeRange(c.dialect(), QStringLiteral("CreateDate"), day + QStringLiteral(" 00:00:00"),
                                                 day + QStringLiteral(" 23:59:59"));
    // The day's binds go last because its condition follows the three fixed placeholders.
    QSqlQuery q = c.exec(QStringLiteral("SELECT MZCFH FROM MZ_MXZ WHERE MZID = ? AND SFXM = ? AND MZCFH <> ? AND %1 AND %2 "
                                        "ORDER BY CreateDate, XH")
                             .arg(onDay.sql, dialect::isEmptyDate(c.dialect(), QStringLiteral("TFDate"))),
                         QVariantList{visit.trimmed(), QStringLiteral("药品费"), except.trimmed()} + onDay.binds);
    std::vector<Prescription> out;
    while (q.next()) {
        const QString number = trimmed(q.value(0));
        // Several rows can carry the same number; the first decides its place in the order.
        if (std::any_of(out.begin(), out.end(), [&](const Prescription& p) { return p.number == number; }))
            continue;
        // A number without drug lines still gives a prescription, with an empty list.
        out.push_back({number, lines.value(number)});
    }
    return out;
}

} // namespace

QStringList allergiesOf(Connection& c, const Patient& p)
{
    QStringList out;
    // Without enough to identify the patient, no query is run and the list is empty.
    if (!p.known())
        return out;
    const SqlCond rows = patientRows(p);
    QSqlQuery q = c.exec(QStringLiteral("SELECT GMYW FROM %1 WHERE %2 ORDER BY RID").arg(kAllergies, rows.sql), rows.binds);
    while (q.next()) {
        const QString a = trimmed(q.value(0));
        // The same allergy can be stored both under the identity number and under name and
        // telephone; it is listed once, at its earliest RID.
        if (!a.isEmpty() && !out.contains(a))
            out << a;
    }
    return out;
}

// Stores the allergy unless the patient has it already, testing and inserting in one statement.
// True only when a row was added, so false also covers an empty allergy, an unidentified patient
// and one already stored.
bool addAllergy(Connection& c, const Patient& p, const QString& allergy, const QString& operatorName)
{
    const QString a = allergy.trimmed();
    if (a.isEmpty() || !p.known())
        return false;
    const SqlCond rows = patientRows(p);
    return c.execAffected(QStringLiteral("INSERT INTO %1 (SFZH, MZNAME, MZTEL, GMYW, Operator, CreateDate) "
                                         "SELECT ?, ?, ?, ?, ?, ? WHERE NOT EXISTS "
                                         "(SELECT 1 FROM %1 WHERE %2 AND GMYW = ?)")
                              .arg(kAllergies, rows.sql),
                          QVariantList{kept(p.idNumber), kept(p.name), kept(p.telephone), a, kept(operatorName),
                                       nowStamp()}
                              + rows.binds + QVariantList{a})
        > 0;
}

// Deletes every matching row, including those kept under name and telephone before an identity
// number was given; otherwise allergiesOf would go on listing the allergy.
bool removeAllergy(Connection& c, const Patient& p, const QString& allergy)
{
    if (!p.known())
        return false;
    const SqlCond rows = patientRows(p);
    return c.execAffected(QStringLiteral("DELETE FROM %1 WHERE %2 AND GMYW = ?").arg(kAllergies, rows.sql),
                          rows.binds + QVariantList{allergy.trimmed()})
        > 0;
}

// The order must stay that of reviewValues, since the two are paired by position.
QString reviewColumns()
{
    return QStringList{QString::fromLatin1(schema::kPregnantColumn), QString::fromLatin1(schema::kOverrideReasonColumn),
                       QString::fromLatin1(schema::kOverrideDoctorColumn), QString::fromLatin1(schema::kOverrideTimeColumn)}
        .join(QStringLiteral(", "));
}

QVariantList reviewValues(const Review& r)
{
    const bool reason = r.overridden();
    // Pregnancy has three states: 1, 0, and NULL when it was not recorded. Reason, doctor and time
    // are NULL unless the review is an override, so saving one without an override clears what an
    // earlier one left.
    return {r.pregnant ? QVariant(*r.pregnant ? 1 : 0) : QVariant(), reason ? QVariant(r.reason.trimmed()) : QVariant(),
            reason ? QVariant(r.doctor.trimmed()) : QVariant(), reason && !r.time.isEmpty() ? QVariant(r.time) : QVariant()};
}

// Builds the update without running it, so a caller can execute it along with its own statements.
// It sets the review on every row of the prescription; the four values are bound before the two
// keys.
std::pair<QString, QVariantList> reviewStatement(const QString& visit, const QString& number, const Review& r)
{
    return {QStringLiteral("UPDATE MZ_MXZ SET %1 = ?, %2 = ?, %3 = ?, %4 = ? WHERE MZID = ? AND MZCFH = ?")
                .arg(QString::fromLatin1(schema::kPregnantColumn), QString::fromLatin1(schema::kOverrideReasonColumn),
                     QString::fromLatin1(schema::kOverrideDoctorColumn), QString::fromLatin1(schema::kOverrideTimeColumn)),
            reviewValues(r) + QVariantList{visit.trimmed(), number.trimmed()}};
}

void writeReview(Connection& c, const QString& visit, const QString& number, const Review& r)
{
    const auto [sql, binds] = reviewStatement(visit, number, r);
    c.exec(sql, binds);
}

std::optional<Review> readReview(Connection& c, const QString& visit, const QString& number)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT %1, %2, %3, %4 FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? ORDER BY XH")
                             .arg(QString::fromLatin1(schema::kPregnantColumn),
                                  QString::fromLatin1(schema::kOverrideReasonColumn),
                                  QString::fromLatin1(schema::kOverrideDoctorColumn),
                                  QString::fromLatin1(schema::kOverrideTimeColumn)),
                         {visit.trimmed(), number.trimmed()});
    // No value means there is no such prescription; one without a recorded review gives a Review
    // whose pregnant is unset.
    if (!q.next())
        return std::nullopt;
    Review r;
    if (!q.value(0).isNull())
        r.pregnant = q.value(0).toInt() != 0;
    r.reason = trimmed(q.value(1));
    r.doctor = trimmed(q.value(2));
    r.time = readStamp(q.value(3));
    return r;
}

std::vector<Prescription> visitPrescriptions(Connection& c, const QString& visit, const QString& day,
                                             const QString& except)
{
    return drugPrescriptions(c, visit, day, except, linesOf(c, visit));
}

// Repeats the check for a prescription already stored, using the patient details of its first row
// and the review saved with it. Nothing is returned when the prescription does not exist.
std::optional<StoredCheck> checkStored(Connection& c, const Rules& rules, const QString& visit, const QString& number)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT MZSEX, MZAGEONE, SFZH, MZNAME, MZTEL, CreateDate FROM MZ_MXZ "
                                        "WHERE MZID = ? AND MZCFH = ? ORDER BY XH"),
                         {visit.trimmed(), number.trimmed()});
    if (!q.next())
        return std::nullopt;
    StoredCheck out;
    Context& ctx = out.context;
    ctx.sex = trimmed(q.value(0));
    bool isAge = false;
    const int age = trimmed(q.value(1)).toInt(&isAge);
    // An age with anything but a whole number in it, such as "3月", is treated as not known.
    ctx.age = isAge ? age : -1;
    const Patient patient{trimmed(q.value(2)), trimmed(q.value(3)), trimmed(q.value(4))};
    // The first ten characters are the date alone, to which drugPrescriptions adds the times that
    // bound the day.
    const QString day = readStamp(q.value(5)).left(10);
    // Releases the result before further queries run on the same connection; the values needed
    // have been copied by now.
    q.finish();

    out.review = readReview(c, visit, number).value_or(Review());
    // Pregnancy that was never recorded is checked as not pregnant.
    ctx.pregnant = out.review.pregnant.value_or(false);
    ctx.allergies = allergiesOf(c, patient);
    // Read once for the whole visit, then shared by the current prescription and the others.
    const QHash<QString, std::vector<Line>> lines = linesOf(c, visit);
    ctx.current = {number.trimmed(), lines.value(number.trimmed())};
    // Without a creation date there is no day to search, so the prescription is checked on its
    // own.
    if (!day.isEmpty())
        ctx.others = drugPrescriptions(c, visit, day, number, lines);
    out.findings = check(rules, ctx);
    return out;
}

} // namespace zorvel::safety
