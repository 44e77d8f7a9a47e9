#pragma once
// The safety checks of the prescription on the doctor station, without
// widgets. The patient (sex, age, pregnancy, allergies) and the visit's other
// prescriptions of the day are taken when they change; the lines are checked
// in memory each time one changes (no statement), and what they break becomes
// marks on their cells. The list of findings that the save's window and the
// pharmacy show is made here as well.

#include "PrescriptionLines.h"
#include "safety/Check.h"
#include "ui/TableModels.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zorvel {

class Connection;

namespace safety {
class Rules;
}

// A cell to mark: its colour by the finding's level, its tooltip naming the
// rule and the other lines.
struct CheckMark {
    int row = 0;
    PrescriptionLines::Field field = PrescriptionLines::Field::CFLR;
    bool stop = false;
    QString tip;
    bool operator==(const CheckMark&) const = default;
};

class PrescriptionChecks {
public:
    // The rules as read for the connection's database (no statement).
    explicit PrescriptionChecks(Connection& c);

    // A new prescription: the rules looked at again (one statement, read
    // anew only when they changed), no visit, no patient. Never throws.
    void start();
    // The patient as the header gives them; no statement.
    void setPatient(const QString& sex, const QString& ageYears, bool pregnant, const QStringList& allergies);
    // The visit's other drug prescriptions of today, the prescription
    // `except` left out; none for an empty visit number. Throws DbError,
    // keeping what it had.
    void readVisit(const QString& visit, const QString& except);
    // Before a save: the rules looked at again (they may have changed since
    // the prescription was started) and the visit's prescriptions read anew.
    // Throws DbError.
    void beforeSave(const QString& visit, const QString& except);

    // The lines of the grid as the check takes them: a herbal prescription's
    // lines are herbs, a Western one's by their drug class; line i is row i.
    static safety::Prescription prescriptionOf(const PrescriptionLines& lines);
    // Every finding of the lines with the visit's other prescriptions
    // (prescription 0: these lines), in memory.
    std::vector<safety::Finding> check(const PrescriptionLines& lines) const;
    // The cells of the lines to mark: the drug's name for every finding, the
    // dose too for a dose over the limit; several findings of one cell in
    // one mark, a stop before a warning.
    static std::vector<CheckMark> marks(const std::vector<safety::Finding>& findings, const PrescriptionLines& lines,
                                        const safety::Context& context);
    std::vector<CheckMark> marks(const std::vector<safety::Finding>& findings, const PrescriptionLines& lines) const
    {
        return marks(findings, lines, context_);
    }
    // The context of the last check: the patient and the visit's others.
    const safety::Context& context() const { return context_; }

    // What applying a template brought: the findings of the prescription as
    // a notice; empty when there is nothing to say.
    static QString templateNotice(const std::vector<safety::Finding>& findings);

private:
    Connection& c_;
    std::shared_ptr<const safety::Rules> rules_;
    safety::Context context_;
};

// The findings as list rows, for the save's window and the pharmacy: 级别,
// 类别, 药品, 说明 and 处方 ("本处方", or the other prescription's number).
QList<ColumnSpec> findingColumns();
QStringList findingFields();
QList<QVariantList> findingRows(const std::vector<safety::Finding>& findings, const safety::Context& context);
// A list of finding rows coloured by level (the look's stop and warning colours).
void colourFindings(RowsModel& rows);

} // namespace zorvel
