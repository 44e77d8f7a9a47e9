#pragma once
// The patient header of the doctor station, filled by its pickers.

#include <QString>
#include <QStringList>

namespace zorvel {

class PrescriptionHeader {
public:
    QString name;
    bool nameLocked = false;     // taken from a registration: disabled, yellow
    QStringList sexChoices{QStringLiteral("男"), QStringLiteral("女")};
    int sexIndex = -1;           // -1: nothing selected
    QString ageYears;
    QString ageMonths;
    QString address;
    QString tel;
    QString idNumber;
    QString appointment;         // 挂号预约时间, as text
    QString visitNumber;         // 就诊号
    QString weight;
    QString diagnosis;
    QString prescriptionNumber;
    // A medical record of this prescription was filed under its number, the
    // patient having no visit number yet; the save that gives one moves it.
    bool recordsUnderNumber = false;
    QString westernHistorySearch; // search box of the Western history page
    bool showPrescriptionPage = false;

    QString sex() const { return sexIndex >= 0 && sexIndex < sexChoices.size() ? sexChoices[sexIndex] : QString(); }
    void setSex(const QString& s) { sexIndex = static_cast<int>(sexChoices.indexOf(s.trimmed())); }
};

} // namespace zorvel
