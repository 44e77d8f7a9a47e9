#pragma once
// A patient's allergies (过敏史) as the doctor station and the registration
// desk edit them, without widgets: kept per patient (by identity number when
// there is one, else by name and telephone), each written at once. TForm_GMS
// binds them.

#include "safety/PatientSafety.h"

#include <QString>
#include <QStringList>

namespace zorvel {

class Connection;

class PatientAllergies {
public:
    PatientAllergies(Connection& c, safety::Patient patient, QString operatorName);

    const safety::Patient& patient() const { return patient_; }
    // "张三（身份证号 …）" or "张三（电话 …）".
    QString patientText() const;
    // What is kept, as last read or written.
    const QStringList& allergies() const { return allergies_; }
    // Reads them. Throws DbError.
    void read();
    // The allergy classes the rules know, offered while typing (no statement).
    QStringList suggestions() const;

    enum class Outcome { Added, Removed, AlreadyKept, NotKept, Empty, NoPatient };
    // Keeps an allergy class or a drug's name (one statement). Throws DbError.
    Outcome add(const QString& allergy);
    // Drops one (one statement). Throws DbError.
    Outcome remove(const QString& allergy);
    static QString message(Outcome o);

    // The allergies as the header shows them: "青霉素类、磺胺类", empty when none.
    static QString shown(const QStringList& allergies);

private:
    Connection& c_;
    safety::Patient patient_;
    QString operator_;
    QStringList allergies_;
};

} // namespace zorvel
