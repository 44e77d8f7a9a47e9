#pragma once
// The patient header of the till, filled by its visit picker.

#include "registration/VisitNumbers.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zorvel {

struct TillHeader {
    QString name, ageYears, ageMonths, weight, address, tel, diagnosis, doctor, department, visitNumber, idNumber;
    QString appointment; // hidden: the registration's appointment time
    std::optional<visit::Withdrawal> withdrawal; // the registration was withdrawn (退号)
    int sexIndex = -1;   // into sexChoices; -1 when nothing matches
    QStringList sexChoices{QStringLiteral("男"), QStringLiteral("女")};

    QString sex() const { return sexIndex >= 0 && sexIndex < sexChoices.size() ? sexChoices[sexIndex] : QString(); }
    void setSex(const QString& s) { sexIndex = static_cast<int>(sexChoices.indexOf(s.trimmed())); }
};

} // namespace zorvel
