/*
 * Turns rows of the rule tables into typed rules and builds the lookups a check needs.
 * RuleRows::add sorts raw rows into vectors and drops unusable ones; the Rules constructor then
 * takes the rows over and indexes them by name, settling there which of several rules for one herb
 * holds. The lookups are const and mostly answer with positions in rows(), so a caller first
 * expands a written herb name with herbNames and then asks for the pairs, pregnancy rule and dose
 * of each name.
 */
#include "Rules.h"

#include "schema/SafetyRules.h"

#include <algorithm>

namespace zorvel::safety {

namespace {

// Each character is a mark of its own; strippings tests one character at a time against these
// strings.
const QString kPrefixes = QStringLiteral("生炙炒焦制醋酒盐蜜煅法姜清麸炮烫煨");
const QString kSuffixes = QStringLiteral("片粉炭霜");

QString cell(const QVariantList& row, int column)
{
    // A column that is absent (-1), beyond the row's end or NULL reads as empty text, which the
    // checks in add then treat as a missing value.
    return column >= 0 && column < row.size() && !row.at(column).isNull() ? row.at(column).toString().trimmed()
                                                                         : QString();
}

bool same(const QString& table, const char* name)
{
    return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

void RuleRows::add(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows)
{
    const auto at = [&](const char* column) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    for (const QVariantList& row : rows) {
        const auto text = [&](const char* column) { return cell(row, at(column)); };
        if (same(table, schema::kPairsTable)) {
            PairRule r{text("YWA"), text("YWB"), text("LB"), text("SM")};
            if (!r.a.isEmpty() && !r.b.isEmpty())
                pairs.push_back(std::move(r));
        } else if (same(table, schema::kAliasTable)) {
            AliasRule r{text("YCMC"), text("BM")};
            // A name listed as its own alias says nothing new and is left out.
            if (!r.herb.isEmpty() && !r.alias.isEmpty() && r.herb != r.alias)
                aliases.push_back(std::move(r));
        } else if (same(table, schema::kPregnancyTable)) {
            PregnancyRule r{text("YPMC"), text("YPLX"), text("JB"), text("SM")};
            // A rule without a class counts as a herb rule, so it is matched by exact name and not
            // as a part of a drug's name.
            if (r.drugClass.isEmpty())
                r.drugClass = kHerbClass;
            if (!r.name.isEmpty())
                pregnancy.push_back(std::move(r));
        } else if (same(table, schema::kDoseTable)) {
            const int most = at("ZDJL");
            DoseRule r{text("YCMC"), 0, text("JLDW"), text("DX"), text("SM")};
            // A limit that is missing, NULL or not a number drops the whole row, so it cannot turn
            // into a limit of 0; a 0 that is really written is kept as a limit.
            bool ok = most >= 0 && most < row.size() && !row.at(most).isNull();
            if (ok)
                r.most = row.at(most).toDouble(&ok);
            if (!r.herb.isEmpty() && ok && r.most >= 0)
                doses.push_back(std::move(r));
        } else if (same(table, schema::kAllergyClassTable)) {
            AllergyKeyword r{text("LBMC"), text("GJC")};
            if (!r.allergyClass.isEmpty() && !r.keyword.isEmpty())
                allergyKeywords.push_back(std::move(r));
        }
    }
}

Rules::Rules(RuleRows rows)
    : rows_(std::move(rows))
{
    // The indexes below hold positions in rows_, not pointers, so they stay right in a copied
    // Rules, but rows_ must not be reordered or shortened once they are built.
    for (const AliasRule& a : rows_.aliases)
        if (!coveredBy_[a.alias].contains(a.herb))
            coveredBy_[a.alias] << a.herb;
    for (int i = 0; i < static_cast<int>(rows_.pairs.size()); ++i) {
        pairs_[rows_.pairs[static_cast<size_t>(i)].a] << i;
        // A pair of a name with itself is entered once, or pairsOf would give the same rule twice.
        if (rows_.pairs[static_cast<size_t>(i)].b != rows_.pairs[static_cast<size_t>(i)].a)
            pairs_[rows_.pairs[static_cast<size_t>(i)].b] << i;
    }
    // Forbidden comes before every other level, and within a level the longer, more particular
    // name comes first. For two rules of one herb the names are equal, so the level alone decides.
    const auto stricter = [this](int a, int b) {
        const PregnancyRule& x = rows_.pregnancy[static_cast<size_t>(a)];
        const PregnancyRule& y = rows_.pregnancy[static_cast<size_t>(b)];
        const bool xf = x.level == kPregnancyForbidden;
        const bool yf = y.level == kPregnancyForbidden;
        if (xf != yf)
            return xf;
        return x.name.size() > y.name.size();
    };
    for (int i = 0; i < static_cast<int>(rows_.pregnancy.size()); ++i) {
        const PregnancyRule& r = rows_.pregnancy[static_cast<size_t>(i)];
        if (r.drugClass != kHerbClass) {
            drugPregnancy_ << i;
            continue;
        }
        const auto it = herbPregnancy_.constFind(r.name);
        if (it == herbPregnancy_.constEnd() || stricter(i, *it))
            herbPregnancy_.insert(r.name, i);
    }
    std::stable_sort(drugPregnancy_.begin(), drugPregnancy_.end(), stricter);
    for (int i = 0; i < static_cast<int>(rows_.doses.size()); ++i) {
        const DoseRule& r = rows_.doses[static_cast<size_t>(i)];
        // Of two limits for one herb the lower holds.
        const auto it = doses_.constFind(r.herb);
        if (it == doses_.constEnd() || r.most < rows_.doses[static_cast<size_t>(*it)].most)
            doses_.insert(r.herb, i);
    }
    for (int i = 0; i < static_cast<int>(rows_.allergyKeywords.size()); ++i) {
        keywords_.push_back(i);
        const QString& name = rows_.allergyKeywords[static_cast<size_t>(i)].allergyClass;
        if (!classNames_.contains(name)) {
            classNames_.insert(name);
            classOrder_ << name;
        }
    }
    // Longest first lets the more particular keyword win in proposedAllergyClass: a
    // three-character keyword is tried before a two-character one contained in it. The stable sort
    // keeps equal lengths in row order.
    std::stable_sort(keywords_.begin(), keywords_.end(), [this](int a, int b) {
        return rows_.allergyKeywords[static_cast<size_t>(a)].keyword.size()
            > rows_.allergyKeywords[static_cast<size_t>(b)].keyword.size();
    });
    // Classes that only the dictionary uses follow those of the keyword table; the mark for no
    // allergy class is not a class.
    for (const QString& name : rows_.drugClasses)
        if (!name.isEmpty() && name != kNoAllergyClass && !classNames_.contains(name)) {
            classNames_.insert(name);
            classOrder_ << name;
        }
}

const Rules& Rules::shipped()
{
    static const Rules rules = [] {
        RuleRows rows;
        for (const schema::SuppliedRules& t : schema::suppliedSafetyRules())
            rows.add(t.table, t.columns, t.rows);
        return Rules(std::move(rows));
    }();
    return rules;
}

QStringList Rules::strippings(const QString& name)
{
    QStringList out;
    QString n = name.trimmed();
    if (n.isEmpty())
        return out;
    out << n;
    // A prefix is tried before a suffix in each round. 炒山药片 loses 炒, then 片, giving 炒山药片, 山药片, 山药,
    // and stops there at two characters.
    while (n.size() > 2) {
        if (kPrefixes.contains(n.front()))
            n.remove(0, 1);
        else if (kSuffixes.contains(n.back()))
            n.chop(1);
        else
            break;
        out << n;
    }
    return out;
}

QString Rules::baseHerb(const QString& name)
{
    const QStringList s = strippings(name);
    return s.isEmpty() ? QString() : s.back();
}

QStringList Rules::herbNames(const QString& name) const
{
    QStringList out;
    for (const QString& n : strippings(name)) {
        // A name already in the list has had its covering names followed too, so skipping it loses
        // nothing.
        if (out.contains(n))
            continue;
        // The names covering it, nearest first.
        const qsizetype from = out.size();
        out << n;
        // The list serves as its own queue: names appended here are visited later in the same
        // loop, so covers of covers are found. The contains test ends the loop even when two names
        // cover each other. If 附子 covers 黑顺片 and 乌头 covers 附子, then 黑顺片 gives 黑顺片, 附子, 乌头 and last
        // its stripping 黑顺.
        for (qsizetype i = from; i < out.size(); ++i) {
            const auto it = coveredBy_.constFind(out.at(i));
            if (it == coveredBy_.constEnd())
                continue;
            for (const QString& herb : *it)
                if (!out.contains(herb))
                    out << herb;
        }
    }
    return out;
}

QString Rules::proposedAllergyClass(const QString& drugName) const
{
    const QString name = drugName.trimmed();
    if (name.isEmpty())
        return {};
    for (int i : keywords_) {
        const AllergyKeyword& k = rows_.allergyKeywords[static_cast<size_t>(i)];
        if (name.contains(k.keyword, Qt::CaseInsensitive))
            return k.allergyClass;
    }
    return {};
}

QString Rules::allergyClassOf(const QString& drugCode, const QString& drugName) const
{
    const QString code = drugCode.trimmed();
    if (!code.isEmpty()) {
        const auto it = rows_.drugClasses.constFind(code);
        // The dictionary's mark for no class ends the search with an empty answer, so a keyword in
        // the name cannot override it. Only a code without an entry falls through to the name.
        if (it != rows_.drugClasses.constEnd() && !it->isEmpty())
            return *it == kNoAllergyClass ? QString() : *it;
    }
    return proposedAllergyClass(drugName);
}

QStringList Rules::allergyClasses() const
{
    return classOrder_;
}

const QList<int>* Rules::pairsOf(const QString& name) const
{
    // The pointer leads into pairs_, so the caller must keep this Rules alive while using it; null
    // means that no pair names the herb.
    const auto it = pairs_.constFind(name);
    return it == pairs_.constEnd() ? nullptr : &*it;
}

std::optional<int> Rules::pregnancyOfHerb(const QString& name) const
{
    const auto it = herbPregnancy_.constFind(name);
    return it == herbPregnancy_.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> Rules::doseOf(const QString& name) const
{
    const auto it = doses_.constFind(name);
    return it == doses_.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QList<int> Rules::pregnancyOfDrug(const QString& drugName) const
{
    QList<int> out;
    const QString name = drugName.trimmed();
    if (name.isEmpty())
        return out;
    // Walking the sorted list keeps the strictest rule in front, and every match is returned, not
    // just the first.
    for (int i : drugPregnancy_)
        if (name.contains(rows_.pregnancy[static_cast<size_t>(i)].name, Qt::CaseInsensitive))
            out << i;
    return out;
}

} // namespace zorvel::safety
