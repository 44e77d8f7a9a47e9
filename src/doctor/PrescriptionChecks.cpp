/*
 * Gathers what the drug safety rules need to know about a prescription, runs them, and turns their
 * findings into cell marks, a notice text and table rows. start() empties the context, so
 * setPatient() and readVisit() must follow it; check() then adds the current lines to a copy. A
 * finding refers to its lines by prescription index and line index: prescription 0 is the one
 * being written, and n is entry n-1 of context.others. Findings must therefore be shown with the
 * same lines and context they were made from.
 */
#include "PrescriptionChecks.h"

#include "db/EmptyDate.h"
#include "safety/PatientSafety.h"
#include "safety/RuleStore.h"
#include "ui/Look.h"

#include <QDateTime>
#include <algorithm>

namespace zorvel {

using Field = PrescriptionLines::Field;

namespace {

const QString kThis = QStringLiteral("本处方");

// How a line of the context is named beside another: "序号3 海藻" in this
// prescription, "处方 250101093000 的阿莫西林胶囊" in another of the visit.
QString lineName(const safety::Finding& f, size_t i, const PrescriptionLines* lines, const safety::Context& c)
{
    const safety::LineRef& ref = f.lines[i];
    const QString name = i < size_t(f.names.size()) ? f.names.at(qsizetype(i)) : QString();
    if (ref.prescription == 0) {
        if (lines && ref.line >= 0 && ref.line < lines->count())
            return QStringLiteral("序号%1 %2").arg(lines->line(ref.line).subfzh).arg(name);
        return name;
    }
    // Index 2 means others[1]. An index beyond the list gives an empty number instead of reading
    // out of range.
    const size_t other = size_t(ref.prescription - 1);
    const QString number = other < c.others.size() ? c.others[other].number : QString();
    return QStringLiteral("处方 %1 的%2").arg(number, name);
}

QString prescriptionName(int prescription, const safety::Context& c)
{
    if (prescription == 0)
        return kThis;
    const size_t other = size_t(prescription - 1);
    return other < c.others.size() ? c.others[other].number : QString();
}

} // namespace

PrescriptionChecks::PrescriptionChecks(Connection& c)
    : c_(c)
    , rules_(safety::rulesOf(c))
{
}

// Clears patient, allergies and the visit's other prescriptions together, so nothing of the
// previous patient reaches the next check.
void PrescriptionChecks::start()
{
    rules_ = safety::refreshed(c_);
    context_ = safety::Context{};
}

void PrescriptionChecks::setPatient(const QString& sex, const QString& ageYears, bool pregnant,
                                    const QStringList& allergies)
{
    context_.sex = sex.trimmed();
    bool isAge = false;
    const int age = ageYears.trimmed().toInt(&isAge);
    // -1 stands for an unknown age: "6" gives 6, while an empty box or "1.5" is no whole number
    // and gives -1.
    context_.age = isAge ? age : -1;
    context_.pregnant = pregnant;
    context_.allergies = allergies;
}

void PrescriptionChecks::readVisit(const QString& visit, const QString& except)
{
    // Without a visit number there is nothing to look up, and the others of an earlier visit must
    // not linger.
    if (visit.trimmed().isEmpty()) {
        context_.others.clear();
        return;
    }
    context_.others = safety::visitPrescriptions(c_, visit, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                                 except);
}

// Rules and the visit's other prescriptions may have changed in the database while this one was
// being written, so both are read again. The patient's data stays as setPatient() left it.
void PrescriptionChecks::beforeSave(const QString& visit, const QString& except)
{
    rules_ = safety::refreshed(c_);
    readVisit(visit, except);
}

safety::Prescription PrescriptionChecks::prescriptionOf(const PrescriptionLines& lines)
{
    safety::Prescription p;
    const bool herbal = lines.mode() == PrescriptionLines::Mode::Herbal;
    // Every line is passed on, in order and without skipping, because a finding's line index is
    // later used as the row in the same PrescriptionLines.
    for (const PrescriptionLine& l : lines.lines())
        p.lines.push_back({l.dm.trimmed(), l.cflr.trimmed(), l.ycjl, l.jldw.trimmed(),
                           herbal ? safety::LineKind::Herbal : safety::kindOfDrugClass(l.ypfl)});
    return p;
}

std::vector<safety::Finding> PrescriptionChecks::check(const PrescriptionLines& lines) const
{
    // Works on a copy, so context_ never holds current lines that later edits would make stale.
    safety::Context c = context_;
    c.current = prescriptionOf(lines);
    return safety::check(*rules_, c);
}

std::vector<CheckMark> PrescriptionChecks::marks(const std::vector<safety::Finding>& findings,
                                                 const PrescriptionLines& lines, const safety::Context& context)
{
    std::vector<CheckMark> out;
    // Keeps one mark per cell. A warning "A" followed by a stop "B" gives "B", then "A", as a
    // stop; a further stop "C" goes at the end, since the cell is a stop already.
    const auto add = [&](int row, Field field, bool stop, const QString& tip) {
        const auto same = std::find_if(out.begin(), out.end(),
                                       [&](const CheckMark& m) { return m.row == row && m.field == field; });
        if (same == out.end()) {
            out.push_back({row, field, stop, tip});
            return;
        }
        same->tip = stop && !same->stop ? tip + QLatin1Char('\n') + same->tip : same->tip + QLatin1Char('\n') + tip;
        same->stop = same->stop || stop;
    };
    for (const safety::Finding& f : findings) {
        const bool stop = f.level == safety::Level::Stop;
        for (size_t i = 0; i < f.lines.size(); ++i) {
            const safety::LineRef& self = f.lines[i];
            // Lines of the visit's other prescriptions have no row here. They appear only in the
            // tips of this prescription's lines.
            if (self.prescription != 0 || self.line < 0 || self.line >= lines.count())
                continue;
            QStringList others;
            for (size_t j = 0; j < f.lines.size(); ++j)
                if (j != i)
                    others << lineName(f, j, &lines, context);
            // All three texts are filled in by one arg() call, so a "%1" inside a rule's text is
            // not replaced.
            QString tip = QStringLiteral("%1（%2）：%3").arg(f.kindText, f.levelText(), f.rule);
            if (!others.isEmpty())
                tip += QStringLiteral("，与%1").arg(others.join(QStringLiteral("、")));
            add(self.line, Field::CFLR, stop, tip);
            // A dose finding marks the amount cell too, beside the drug's name.
            if (f.kind == safety::FindingKind::Dose)
                add(self.line, Field::YCJL, stop, tip);
        }
    }
    return out;
}

QString PrescriptionChecks::templateNotice(const std::vector<safety::Finding>& findings)
{
    QStringList texts;
    for (const safety::Finding& f : safety::findingsOf(findings, 0))
        texts << f.text();
    if (texts.isEmpty())
        return {};
    return QStringLiteral("使用模板后，处方有以下用药安全问题（已在处方中标出）：\n") + texts.join(QLatin1Char('\n'));
}

// The order here must match the values findingRows() appends, and colourFindings() looks up the
// level by the field "JB".
QList<ColumnSpec> findingColumns()
{
    return {{"JB", "级别"}, {"LB", "类别"}, {"YP", "药品"}, {"SM", "说明"}, {"CF", "处方"}};
}

QStringList findingFields()
{
    QStringList out;
    for (const ColumnSpec& c : findingColumns())
        out << c.field;
    return out;
}

QList<QVariantList> findingRows(const std::vector<safety::Finding>& findings, const safety::Context& context)
{
    QList<QVariantList> rows;
    for (const safety::Finding& f : findings) {
        QStringList prescriptions;
        // Each prescription is named once: a finding on two lines of this one and one line of
        // another gives two names, not three.
        for (const safety::LineRef& l : f.lines)
            if (const QString p = prescriptionName(l.prescription, context); !prescriptions.contains(p))
                prescriptions << p;
        rows.append(QVariantList{f.levelText(), f.kindText, f.names.join(QStringLiteral("、")), f.rule,
                                 prescriptions.join(QStringLiteral("、"))});
    }
    return rows;
}

void colourFindings(RowsModel& rows)
{
    // The function is stored in the model it refers to, so that model must stay where it is. It
    // compares the displayed level text, so a changed wording of the level would turn stop rows
    // into the warning colour.
    rows.rowBackground = [&rows](int row) -> QVariant {
        return rows.value(row, QStringLiteral("JB")).toString() == QStringLiteral("禁止") ? look::kStop : look::kWarning;
    };
}

} // namespace zorvel
