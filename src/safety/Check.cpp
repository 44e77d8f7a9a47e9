/*
 * Tests prescription lines for five kinds of risk and returns what it finds as one flat list.
 * check first turns each named line of the current and the other prescriptions into a Facts
 * record, so that names are looked up once. The passes for pairs, pregnancy, doses, allergies and
 * duplicates then read these records and append to the same vector, and the order of their calls
 * is the order of the findings. Facts point into the caller's Context and findings carry only
 * copies and indices, so the result may outlive both.
 */
#include "Check.h"

#include <algorithm>
#include <numeric>

namespace zorvel::safety {

namespace {

// Compared with the kind of a pair rule to choose the verb of its text, 反 or 畏; another kind gets
// a neutral wording.
const QString kEighteen = QStringLiteral("十八反");
const QString kNineteen = QStringLiteral("十九畏");

// What a check needs of a line, worked out once.
struct Facts {
    // Position in the context as given, not in the facts vector, which leaves out nameless lines.
    LineRef ref;
    // Borrowed from the Context, so it is valid only while check runs.
    const Line* line = nullptr;
    QString name;
    // Both flags are set for a line of unknown kind, which then goes through the herb rules and
    // the drug rules alike.
    bool herbal = false;
    bool western = false;
    // The order matters: pregnancy and doses stop at the first name that has a rule.
    QStringList herbNames; // herbal: every name it answers to, most particular first
    QSet<QString> herbSet;
};

// Grams per unit; none for a unit that is not a weight.
std::optional<double> gramsPer(const QString& unit)
{
    // Case is dropped, so "MG" is read as "mg". A missing unit counts as grams, for lines and for
    // dose rules.
    const QString u = unit.trimmed().toLower();
    if (u.isEmpty() || u == QLatin1String("g") || u == QStringLiteral("克"))
        return 1.0;
    if (u == QLatin1String("mg") || u == QStringLiteral("毫克"))
        return 0.001;
    if (u == QLatin1String("kg") || u == QStringLiteral("千克") || u == QStringLiteral("公斤"))
        return 1000.0;
    // A unit such as "ml" ends here, and doses then makes no comparison rather than a wrong one.
    return std::nullopt;
}

QString number(double v)
{
    // Up to ten significant digits without trailing zeros: 3.0 is shown as "3", 0.5 as "0.5".
    return QString::number(v, 'g', 10);
}

Finding finding(FindingKind kind, Level level, QString kindText, QString rule, const std::vector<const Facts*>& lines)
{
    Finding f;
    f.kind = kind;
    f.level = level;
    f.kindText = std::move(kindText);
    f.rule = std::move(rule);
    // Both lists grow together, so names[i] is always the name of lines[i].
    for (const Facts* l : lines) {
        f.lines.push_back(l->ref);
        f.names << l->name;
    }
    return f;
}

QString withNote(QString rule, const QString& note)
{
    return note.isEmpty() ? rule : rule + QStringLiteral("（%1）").arg(note);
}

// Looks up the rules for each name of a line, then searches only the later lines for the other
// herb. A pair is thus met from its earlier line and not reported again from the later one.
void pairs(const Rules& rules, const std::vector<Facts>& facts, std::vector<Finding>& out)
{
    QSet<QString> seen;
    for (size_t i = 0; i < facts.size(); ++i) {
        if (!facts[i].herbal)
            continue;
        for (const QString& name : facts[i].herbNames) {
            const QList<int>* found = rules.pairsOf(name);
            if (!found)
                continue;
            for (int index : *found) {
                const PairRule& r = rules.rows().pairs[static_cast<size_t>(index)];
                // The name may be either side of the rule, so the partner is the side that did not
                // match.
                const QString& other = r.a == name ? r.b : r.a;
                for (size_t j = i + 1; j < facts.size(); ++j) {
                    if (!facts[j].herbal || !facts[j].herbSet.contains(other))
                        continue;
                    // Several names of one line can lead to the same rule. Rule 4 between facts 0
                    // and 2 has the key "4:0:2" and is reported once, while a different rule on
                    // the same two lines still gives its own finding.
                    const QString key = QStringLiteral("%1:%2:%3").arg(index).arg(i).arg(j);
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                    const QString kind = r.kind.isEmpty() ? QStringLiteral("配伍禁忌") : r.kind;
                    // The text keeps the rule's own order of a and b, whichever herb was written
                    // first.
                    QString rule = r.kind == kEighteen   ? QStringLiteral("%1反%2").arg(r.a, r.b)
                                   : r.kind == kNineteen ? QStringLiteral("%1畏%2").arg(r.a, r.b)
                                                         : QStringLiteral("%1与%2不宜同用").arg(r.a, r.b);
                    out.push_back(finding(FindingKind::Incompatible, Level::Stop, kind, withNote(rule, r.note),
                                          {&facts[i], &facts[j]}));
                }
            }
        }
    }
}

void pregnancy(const Rules& rules, const Context& c, const std::vector<Facts>& facts, std::vector<Finding>& out)
{
    // Only an explicit 男 switches the pass off; an empty sex with the pregnant flag set is still
    // checked.
    if (!c.pregnant || c.sex.trimmed() == QStringLiteral("男"))
        return;
    for (const Facts& f : facts) {
        std::optional<int> found;
        QString herb;
        // Herb names are tried first, the most particular winning. The drug rules are asked only
        // when no herb rule was found, so a line gives at most one pregnancy finding.
        if (f.herbal)
            for (const QString& name : f.herbNames)
                if ((found = rules.pregnancyOfHerb(name))) {
                    herb = name;
                    break;
                }
        if (!found && f.western) {
            const QList<int> drugs = rules.pregnancyOfDrug(f.name);
            if (!drugs.isEmpty())
                found = drugs.first();
        }
        if (!found)
            continue;
        const PregnancyRule& r = rules.rows().pregnancy[static_cast<size_t>(*found)];
        // Only the exact caution level warns. An empty level is read as forbidden, and a level
        // text not known here stops as well.
        const bool caution = r.level == kPregnancyCaution;
        const QString level = r.level.isEmpty() ? kPregnancyForbidden : r.level;
        out.push_back(finding(FindingKind::Pregnancy, caution ? Level::Warn : Level::Stop,
                              QStringLiteral("妊娠") + level,
                              withNote(QStringLiteral("%1孕妇%2").arg(r.name, level), r.note), {&f}));
    }
}

// Compares a herb's dose with its limit in grams, so that line and rule may use different units.
void doses(const Rules& rules, const std::vector<Facts>& facts, std::vector<Finding>& out)
{
    for (const Facts& f : facts) {
        // Written as a negation so that a dose that is not a number is skipped along with zero and
        // negative ones.
        if (!f.herbal || !(f.line->dose > 0))
            continue;
        const std::optional<double> per = gramsPer(f.line->unit);
        if (!per)
            continue;
        for (const QString& name : f.herbNames) {
            const std::optional<int> found = rules.doseOf(name);
            if (!found)
                continue;
            const DoseRule& r = rules.rows().doses[static_cast<size_t>(*found)];
            const std::optional<double> rulePer = gramsPer(r.unit);
            const double grams = f.line->dose * *per;
            // The small tolerance keeps rounding in the unit conversion from turning a dose at the
            // limit into one over it. With a limit of 3 g, 3000 mg becomes 3 g and passes, while
            // 3.1 g is reported.
            if (rulePer && grams > r.most * *rulePer * (1 + 1e-9)) {
                const QString unit = r.unit.isEmpty() ? QStringLiteral("g") : r.unit;
                const QString toxic = r.toxicity.isEmpty() ? QString() : QStringLiteral("（%1）").arg(r.toxicity);
                // The message quotes both amounts in the units they were written in, not the
                // converted grams.
                out.push_back(finding(FindingKind::Dose, Level::Stop, QStringLiteral("超剂量"),
                                      withNote(QStringLiteral("%1%2每付最多%3%4，此处%5%6")
                                                   .arg(r.herb, toxic, number(r.most), unit, number(f.line->dose),
                                                        f.line->unit.trimmed()),
                                               r.note),
                                      {&f}));
            }
            break; // the most particular limit holds
        }
    }
}

// Sorts the patient's entries into classes and plain names, then gives each line at most one
// finding, a class match being preferred to a name match.
void allergies(const Rules& rules, const Context& c, const std::vector<Facts>& facts, std::vector<Finding>& out)
{
    QSet<QString> classes;
    QStringList names;
    for (const QString& entry : c.allergies) {
        const QString e = entry.trimmed();
        if (e.isEmpty())
            continue;
        // An entry that is itself a class is matched by class only and is not searched for in drug
        // names.
        if (rules.isAllergyClass(e)) {
            classes.insert(e);
            continue;
        }
        // A drug name may also stand for its class. It is kept as a name too, so the drug itself
        // is found even if no class is proposed.
        if (const QString proposed = rules.proposedAllergyClass(e); !proposed.isEmpty())
            classes.insert(proposed);
        names << e;
    }
    if (classes.isEmpty() && names.isEmpty())
        return;
    for (const Facts& f : facts) {
        QString rule;
        if (f.western) {
            const QString cls = rules.allergyClassOf(f.line->drugCode, f.name);
            if (!cls.isEmpty() && classes.contains(cls))
                rule = QStringLiteral("患者对%1过敏，%2属%1").arg(cls, f.name);
        }
        // Skipped when the class has already given a reason; otherwise the first matching entry
        // ends it.
        for (qsizetype i = 0; rule.isEmpty() && i < names.size(); ++i) {
            const QString& n = names.at(i);
            // Herbs must match a whole name, either the entry as written or its base herb.
            const bool herb = f.herbal && (f.herbSet.contains(n) || f.herbSet.contains(Rules::baseHerb(n)));
            // A drug also matches when its name contains the entry, as 阿莫西林胶囊 contains 阿莫西林.
            // Entries of one character must equal the whole name, since they would turn up inside
            // too many others.
            const bool drug = f.western && (f.name.compare(n, Qt::CaseInsensitive) == 0
                                            || (n.size() >= 2 && f.name.contains(n, Qt::CaseInsensitive)));
            if (herb || drug)
                rule = QStringLiteral("患者对%1过敏").arg(n);
        }
        if (!rule.isEmpty())
            out.push_back(finding(FindingKind::Allergy, Level::Stop, QStringLiteral("过敏"), rule, {&f}));
    }
}

// Reports two things: one drug written several times across all the prescriptions, and different
// forms of one base herb within a single prescription.
void duplicates(const std::vector<Facts>& facts, std::vector<Finding>& out)
{
    // The same drug: the same code, or the same name.
    std::vector<size_t> group(facts.size());
    // Each line starts as a group of its own; group[i] leads towards the representative of i's
    // group.
    std::iota(group.begin(), group.end(), size_t{0});
    // Follows the links to the representative and shortens the path on the way.
    const auto root = [&](size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (size_t i = 0; i < facts.size(); ++i)
        for (size_t j = i + 1; j < facts.size(); ++j) {
            const QString& a = facts[i].line->drugCode;
            // Two empty codes are not the same code; such lines can meet only by name.
            const bool sameCode = !a.trimmed().isEmpty() && a.trimmed() == facts[j].line->drugCode.trimmed();
            if (sameCode || facts[i].name.compare(facts[j].name, Qt::CaseInsensitive) == 0)
                group[root(j)] = root(i);
        }
    std::vector<std::vector<const Facts*>> drugs(facts.size());
    // Lines are added in their order, so front() is the earliest line of its group and lends its
    // name to the message.
    for (size_t i = 0; i < facts.size(); ++i)
        drugs[root(i)].push_back(&facts[i]);
    for (const auto& lines : drugs)
        if (lines.size() > 1) {
            bool oneRx = std::all_of(lines.begin(), lines.end(),
                                     [&](const Facts* f) { return f->ref.prescription == lines.front()->ref.prescription; });
            out.push_back(finding(FindingKind::Duplicate, Level::Warn, QStringLiteral("重复用药"),
                                  QStringLiteral("%1在%2中开了%3次")
                                      .arg(lines.front()->name, oneRx ? QStringLiteral("同一处方") : QStringLiteral("本次就诊的处方"))
                                      .arg(lines.size()),
                                  lines));
        }

    // The same base herb in one herbal prescription (甘草 and 炙甘草), unless
    // it is all one drug written again (said above).
    QHash<QString, std::vector<const Facts*>> herbs;
    // QHash has no fixed iteration order; this list keeps the herbs in order of first appearance.
    QStringList order;
    for (const Facts& f : facts) {
        if (!f.herbal)
            continue;
        // The prescription is part of the key, so the same base herb in two prescriptions is not
        // reported here.
        const QString key = QString::number(f.ref.prescription) + QLatin1Char('|') + Rules::baseHerb(f.name);
        if (!herbs.contains(key))
            order << key;
        herbs[key].push_back(&f);
    }
    for (const QString& key : order) {
        const std::vector<const Facts*>& lines = herbs[key];
        if (lines.size() < 2)
            continue;
        // The pointers lead into facts, so subtracting its start gives the index that root needs.
        // This relies on facts not changing during the pass.
        const size_t first = static_cast<size_t>(lines.front() - facts.data());
        // 甘草 written twice is one group and is skipped. If 炙甘草 with another code stands beside
        // them, the groups differ and all three lines are reported.
        if (std::all_of(lines.begin(), lines.end(),
                        [&](const Facts* f) { return root(static_cast<size_t>(f - facts.data())) == root(first); }))
            continue;
        out.push_back(finding(FindingKind::Duplicate, Level::Warn, QStringLiteral("重复用药"),
                              QStringLiteral("同一处方中%1同为%2").arg(lines.size() == 2 ? QStringLiteral("两味药") : QStringLiteral("几味药"),
                                                                  Rules::baseHerb(lines.front()->name)),
                              lines));
    }
}

} // namespace

LineKind kindOfDrugClass(const QString& drugClass)
{
    // An empty or unfamiliar class counts as Western; Unknown is never returned, so a caller has
    // to set it itself.
    return drugClass.trimmed() == kHerbClass ? LineKind::Herbal : LineKind::Western;
}

QString Finding::levelText() const
{
    return level == Level::Stop ? QStringLiteral("禁止") : QStringLiteral("警告");
}

QString Finding::text() const
{
    return QStringLiteral("%1（%2）：%3 — %4").arg(kindText, levelText(), names.join(QStringLiteral("、")), rule);
}

bool Finding::involves(const LineRef& line) const
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// True if even one line belongs to it, so a finding across two prescriptions involves both.
bool Finding::involvesPrescription(int prescription) const
{
    return std::any_of(lines.begin(), lines.end(), [&](const LineRef& l) { return l.prescription == prescription; });
}

std::vector<Finding> check(const Rules& rules, const Context& context)
{
    std::vector<Facts> facts;
    // Adds the named lines of one prescription to facts under the given prescription index.
    const auto take = [&](const Prescription& p, int index) {
        for (size_t i = 0; i < p.lines.size(); ++i) {
            const Line& l = p.lines[i];
            Facts f;
            f.name = l.name.trimmed();
            if (f.name.isEmpty())
                continue;
            f.ref = {index, static_cast<int>(i)};
            f.line = &l;
            f.herbal = l.kind != LineKind::Western;
            f.western = l.kind != LineKind::Herbal;
            if (f.herbal) {
                f.herbNames = rules.herbNames(f.name);
                f.herbSet = QSet<QString>(f.herbNames.cbegin(), f.herbNames.cend());
            }
            facts.push_back(std::move(f));
        }
    };
    // The current prescription goes first and gets index 0, and others[0] becomes 1. In a pair
    // that spans prescriptions, the current one is therefore named first.
    take(context.current, 0);
    for (size_t p = 0; p < context.others.size(); ++p)
        take(context.others[p], static_cast<int>(p) + 1);

    // The passes start only once facts is complete, because they keep pointers to its elements.
    std::vector<Finding> out;
    pairs(rules, facts, out);
    pregnancy(rules, context, facts, out);
    doses(rules, facts, out);
    allergies(rules, context, facts, out);
    duplicates(facts, out);
    return out;
}

// Copies the matching findings in their order; one that spans prescriptions 0 and 2 is returned
// for either.
std::vector<Finding> findingsOf(const std::vector<Finding>& findings, int prescription)
{
    std::vector<Finding> out;
    for (const Finding& f : findings)
        if (f.involvesPrescription(prescription))
            out.push_back(f);
    return out;
}

bool stops(const std::vector<Finding>& findings)
{
    // False for an empty list, so a check without findings does not stop anything.
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.level == Level::Stop; });
}

} // namespace zorvel::safety
