/*
 * Edits one patient's allergies through the safety functions and keeps a copy in allergies_ for
 * display. The copy is empty until read() fills it. add() and remove() write first and touch the
 * copy after the write has succeeded, so a refusal or a DbError leaves it unchanged.
 */
#include "PatientAllergies.h"

#include "safety/RuleStore.h"

namespace zorvel {

// The connection is held by reference and must outlive this object.
PatientAllergies::PatientAllergies(Connection& c, safety::Patient patient, QString operatorName)
    : c_(c)
    , patient_(std::move(patient))
    , operator_(std::move(operatorName))
{
}

// The identity number goes before the telephone, and with neither the bare name is shown.
QString PatientAllergies::patientText() const
{
    const QString name = patient_.name.trimmed();
    if (!patient_.idNumber.trimmed().isEmpty())
        return QStringLiteral("%1（身份证号 %2）").arg(name, patient_.idNumber.trimmed());
    if (!patient_.telephone.trimmed().isEmpty())
        return QStringLiteral("%1（电话 %2）").arg(name, patient_.telephone.trimmed());
    return name;
}

void PatientAllergies::read()
{
    allergies_ = safety::allergiesOf(c_, patient_);
}

QStringList PatientAllergies::suggestions() const
{
    return safety::rulesOf(c_)->allergyClasses();
}

// The patient is checked before the text, so an unknown patient with an empty entry gives
// NoPatient.
PatientAllergies::Outcome PatientAllergies::add(const QString& allergy)
{
    const QString a = allergy.trimmed();
    if (!patient_.known())
        return Outcome::NoPatient;
    if (a.isEmpty())
        return Outcome::Empty;
    if (!safety::addAllergy(c_, patient_, a, operator_))
        return Outcome::AlreadyKept;
    // The copy may already hold the entry although the write was new; it must not be listed twice.
    if (!allergies_.contains(a))
        allergies_ << a;
    return Outcome::Added;
}

PatientAllergies::Outcome PatientAllergies::remove(const QString& allergy)
{
    if (!patient_.known())
        return Outcome::NoPatient;
    if (!safety::removeAllergy(c_, patient_, allergy))
        return Outcome::NotKept;
    allergies_.removeAll(allergy.trimmed());
    return Outcome::Removed;
}

QString PatientAllergies::message(Outcome o)
{
    switch (o) {
    case Outcome::AlreadyKept:
        return QStringLiteral("该过敏史已经记录！");
    case Outcome::NotKept:
        return QStringLiteral("该过敏史已被删除！");
    case Outcome::Empty:
        return QStringLiteral("请输入过敏的药品或类别！");
    case Outcome::NoPatient:
        return QStringLiteral("请先录入患者姓名，再记录过敏史！");
    // Success has no message: the result is an empty string.
    case Outcome::Added:
    case Outcome::Removed:
        break;
    }
    return {};
}

QString PatientAllergies::shown(const QStringList& allergies)
{
    return allergies.join(QStringLiteral("、"));
}

} // namespace zorvel
