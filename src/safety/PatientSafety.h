#pragma once
// What the safety checks keep in the database besides their rules: a
// patient's allergies (过敏史), a prescription's pregnancy and the doctor's
// reason for saving it in spite of a stop; and a stored prescription checked
// again with the visit's other prescriptions of its day, for the pharmacy's
// second look before 发药.

#include "Check.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <utility>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::safety {

// A patient is known by the identity number when there is one, else by name
// and telephone (texts are trimmed).
struct Patient {
    QString idNumber;
    QString name;
    QString telephone;
    bool known() const { return !idNumber.trimmed().isEmpty() || !name.trimmed().isEmpty(); }
};

// The patient's allergies in the order they were written, each once: those
// kept under the identity number, and those kept under the name and
// telephone without one. Throws DbError.
QStringList allergiesOf(Connection& c, const Patient& p);
// Keeps an allergy (an allergy class or a drug's name) for the patient,
// unless it is kept already; false when there was nothing to keep. One
// statement. Throws DbError.
bool addAllergy(Connection& c, const Patient& p, const QString& allergy, const QString& operatorName);
// Drops an allergy of the patient; false when none was kept. Throws DbError.
bool removeAllergy(Connection& c, const Patient& p, const QString& allergy);

// What is stored with a prescription (its charge row in MZ_MXZ).
struct Review {
    std::optional<bool> pregnant; // none when not recorded
    QString reason;               // why the doctor saved it in spite of a stop; empty when none
    QString doctor;
    QString time;                 // "yyyy-MM-dd hh:mm:ss"
    bool overridden() const { return !reason.trimmed().isEmpty(); }
};
// The charge row's columns that hold a review ("RSBZ, JCLY, JCDoctor,
// JCDate"), and their values in that order: without a reason, the doctor and
// time are empty (NULL) too. The save writes them with the charge row.
QString reviewColumns();
QVariantList reviewValues(const Review& r);
// The statement that stores a review on the prescription's charge row, for
// the save's own transaction: without a reason, the doctor and time are
// cleared too.
std::pair<QString, QVariantList> reviewStatement(const QString& visit, const QString& number, const Review& r);
// The same run on its own. Throws DbError.
void writeReview(Connection& c, const QString& visit, const QString& number, const Review& r);
// The stored review; none when the prescription has no charge row. Throws DbError.
std::optional<Review> readReview(Connection& c, const QString& visit, const QString& number);

// The visit's other drug prescriptions made on the day ("yyyy-MM-dd"), not
// refunded, oldest first, with their lines; the prescription `except` left
// out. Throws DbError.
std::vector<Prescription> visitPrescriptions(Connection& c, const QString& visit, const QString& day,
                                             const QString& except);

struct StoredCheck {
    Context context; // the patient, the prescription and the visit's others of its day
    Review review;
    std::vector<Finding> findings;
};
// A stored prescription checked again: its patient (sex, age, pregnancy as
// stored, allergies as kept now), its lines and the visit's other
// prescriptions of its day. None when the prescription has no charge row.
// Throws DbError.
std::optional<StoredCheck> checkStored(Connection& c, const Rules& rules, const QString& visit, const QString& number);

} // namespace zorvel::safety
