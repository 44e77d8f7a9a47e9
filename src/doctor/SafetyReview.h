#pragma once
// The rules of the window that 保存 and 保存打印 open when the checks found
// something: every finding of the prescription and of the visit's other
// prescriptions of the day in one list. A stop (禁用 in pregnancy, an
// allergy, an incompatible pair, a dose over the limit) of this prescription
// lets it be saved only with the doctor's reason; warnings (慎用, the same
// drug twice) only ask whether to go on. TForm_HLYY binds them.

#include "safety/Check.h"
#include "ui/TableModels.h"

#include <QString>
#include <vector>

namespace zorvel {

class SafetyReview {
public:
    SafetyReview(std::vector<safety::Finding> findings, const safety::Context& context);

    // Whether a save must ask at all: a finding involves this prescription.
    static bool needed(const std::vector<safety::Finding>& findings);

    // The findings, one row each (findingColumns), coloured by level.
    RowsModel& rows() { return rows_; }
    const std::vector<safety::Finding>& findings() const { return findings_; }
    // A finding of this prescription stops the save: a reason is needed.
    bool stops() const { return stops_; }
    // "本处方及本次就诊当日的处方有2项禁止、1项警告。" and what the doctor may do.
    QString heading() const;

    enum class Outcome { Save, ReasonMissing };
    // The doctor chose to save: with a stop only when a reason is typed.
    Outcome decide(const QString& reason) const;
    static QString reasonMissingMessage();

private:
    std::vector<safety::Finding> findings_;
    RowsModel rows_;
    bool stops_ = false;
    int stopCount_ = 0;
    int warnCount_ = 0;
};

} // namespace zorvel
