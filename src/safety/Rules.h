#pragma once
// The clinic's prescription-safety rules held in memory, with what a check
// asks of them without touching the database: the base herb of a written
// name, the rule names a herb answers to, the allergy class of a drug.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace zorvel::safety {

struct PairRule {
    QString a, b;
    QString kind; // "十八反", "十九畏"
    QString note;
};
struct AliasRule {
    QString herb;  // the name that covers
    QString alias; // a name written for it, or one of its members
};
struct PregnancyRule {
    QString name;
    QString drugClass; // "中草药", "中成药", "西药"
    QString level;     // "禁用", "慎用"
    QString note;
};
struct DoseRule {
    QString herb;
    double most = 0; // per 付, in unit
    QString unit;    // grams when empty
    QString toxicity;
    QString note;
};
struct AllergyKeyword {
    QString allergyClass;
    QString keyword; // a part of a Western drug's name
};

// The rows of the rule tables, and the allergy classes the dictionary gives
// its drugs (by drug code; "无" where a drug has none).
struct RuleRows {
    std::vector<PairRule> pairs;
    std::vector<AliasRule> aliases;
    std::vector<PregnancyRule> pregnancy;
    std::vector<DoseRule> doses;
    std::vector<AllergyKeyword> allergyKeywords;
    QHash<QString, QString> drugClasses;

    // Adds the rows of one rule table as read (columns in the order of the
    // table's description in schema/SafetyRules); rows with an empty name
    // are left out. Unknown tables add nothing.
    void add(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);
};

inline const QString kPregnancyForbidden = QStringLiteral("禁用");
inline const QString kPregnancyCaution = QStringLiteral("慎用");
inline const QString kHerbClass = QStringLiteral("中草药");
inline const QString kNoAllergyClass = QStringLiteral("无");

class Rules {
public:
    explicit Rules(RuleRows rows = {});
    // The rules a new clinic starts with (and no dictionary).
    static const Rules& shipped();

    const RuleRows& rows() const { return rows_; }

    // The written name stripped of its processing marks, one at a time:
    // prefixes (生, 炙, 炒, 焦, 制, 醋, 酒, 盐, 蜜, 煅, 法, 姜, 清, 麸, 炮, 烫, 煨)
    // and suffixes (片, 粉, 炭, 霜), never below two characters:
    // 蜜炙甘草 → 炙甘草 → 甘草; 姜黄 stays.
    static QStringList strippings(const QString& name);
    // The last of them: the herb a name is written for (炙甘草 → 甘草).
    static QString baseHerb(const QString& name);
    // Every name a herb answers to, the most particular first: each of its
    // strippings followed by the names that cover it (黑顺片 → 附子 → 乌头).
    QStringList herbNames(const QString& name) const;

    // The class proposed from a Western drug's name (its longest keyword
    // found in it): 阿莫西林胶囊 → 青霉素类. Empty when none.
    QString proposedAllergyClass(const QString& drugName) const;
    // A drug's class: the dictionary's (by code) where it gives one, else the
    // proposal from the name. Empty when none ("无" in the dictionary).
    QString allergyClassOf(const QString& drugCode, const QString& drugName) const;
    // The class names the rules know, in their order.
    QStringList allergyClasses() const;
    bool isAllergyClass(const QString& name) const { return classNames_.contains(name); }

    // Rule indexes of the names (as herbNames gives them).
    const QList<int>* pairsOf(const QString& name) const;
    std::optional<int> pregnancyOfHerb(const QString& name) const;
    std::optional<int> doseOf(const QString& name) const;
    // The patent-medicine and Western rules whose name is part of the
    // drug's, strictest first.
    QList<int> pregnancyOfDrug(const QString& drugName) const;

private:
    RuleRows rows_;
    QHash<QString, QStringList> coveredBy_; // alias → the names covering it
    QHash<QString, QList<int>> pairs_;      // a name → the pair rules naming it
    QHash<QString, int> herbPregnancy_;     // strictest rule of a herb
    QList<int> drugPregnancy_;              // the other pregnancy rules, strictest and longest first
    QHash<QString, int> doses_;
    std::vector<int> keywords_;             // allergy keywords, longest first
    QStringList classOrder_;
    QSet<QString> classNames_;
};

} // namespace zorvel::safety
