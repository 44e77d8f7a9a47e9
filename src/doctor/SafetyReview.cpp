/*
 * Turns the findings of a check into coloured rows, two counts and one flag, all worked out once
 * in the constructor. The heading and the decision on saving read only those results.
 */
#include "SafetyReview.h"

#include "PrescriptionChecks.h"

#include <algorithm>

namespace zorvel {

SafetyReview::SafetyReview(std::vector<safety::Finding> findings, const safety::Context& context)
    : findings_(std::move(findings))
    , rows_(findingColumns())
{
    rows_.setRows(findingFields(), findingRows(findings_, context));
    colourFindings(rows_);
    for (const safety::Finding& f : findings_) {
        // A stop counts in the heading whichever prescription it concerns, but sets stops_ only
        // when prescription 0 is involved. One stop between two other prescriptions gives
        // stopCount_ 1 and stops_ false, so decide() asks for no reason.
        const bool stop = f.level == safety::Level::Stop;
        (stop ? stopCount_ : warnCount_) += 1;
        stops_ = stops_ || (stop && f.involvesPrescription(0));
    }
}

bool SafetyReview::needed(const std::vector<safety::Finding>& findings)
{
    return std::any_of(findings.begin(), findings.end(), [](const safety::Finding& f) { return f.involvesPrescription(0); });
}

QString SafetyReview::heading() const
{
    QStringList counts;
    if (stopCount_ > 0)
        counts << QStringLiteral("%1项禁止").arg(stopCount_);
    if (warnCount_ > 0)
        counts << QStringLiteral("%1项警告").arg(warnCount_);
    const QString found = QStringLiteral("本处方及本次就诊当日的处方有%1。").arg(counts.join(QStringLiteral("、")));
    return found
        + (stops_ ? QStringLiteral("有禁止项时，只有填写理由才能保存；理由随处方保存，并记下医生和时间。")
                  : QStringLiteral("警告项不影响保存，请确认后继续。"));
}

SafetyReview::Outcome SafetyReview::decide(const QString& reason) const
{
    // A reason of blanks alone counts as missing.
    return stops_ && reason.trimmed().isEmpty() ? Outcome::ReasonMissing : Outcome::Save;
}

QString SafetyReview::reasonMissingMessage()
{
    return QStringLiteral("处方有禁止项，请填写仍要保存的理由！");
}

} // namespace zorvel
