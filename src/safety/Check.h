#pragma once
// src/safety owns prescription safety without widgets: the clinic's rules in memory, the check of a prescription
// against them, patients' allergies and what is stored with a prescription.
//
// The safety check of a prescription as it is written, in memory against
// the clinic's rules (no statement runs): incompatible herbs, pregnancy,
// doses over the limit, allergies and the same drug written twice, over this
// prescription and the visit's other prescriptions of the day.

#include "Rules.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zorvel::safety {

enum class LineKind {
    Herbal,  // a herb of a herbal prescription: its dose is per 付
    Western, // a Western drug or a Chinese patent medicine
    Unknown, // not in the dictionary: checked by its name both ways
};
// The kind of a dictionary drug class (YPFL): "中草药" is herbal.
LineKind kindOfDrugClass(const QString& drugClass);

struct Line {
    QString drugCode; // the dictionary's code (DM); empty when not known
    QString name;
    double dose = 0;  // per dose; a herb's per 付, never times the 付数
    QString unit;
    LineKind kind = LineKind::Western;
};

struct Prescription {
    QString number; // for the caller; the check does not read it
    std::vector<Line> lines;
};

struct Context {
    QString sex;     // "男", "女"; pregnancy counts unless "男"
    int age = -1;    // years; -1 when not known (no rule reads it yet)
    bool pregnant = false;
    // What the patient is allergic to: allergy classes or drug names.
    QStringList allergies;
    Prescription current;
    std::vector<Prescription> others; // the visit's other prescriptions of the day
};

enum class FindingKind { Incompatible, Pregnancy, Dose, Allergy, Duplicate };
enum class Level { Warn, Stop };

// A line of the context: prescription 0 is the current one, 1 … the others
// in their order.
struct LineRef {
    int prescription = 0;
    int line = 0;
    bool operator==(const LineRef&) const = default;
};

struct Finding {
    FindingKind kind = FindingKind::Duplicate;
    Level level = Level::Warn;
    QString kindText;  // "十八反", "十九畏", "妊娠禁用", "妊娠慎用", "超剂量", "过敏", "重复用药"
    QString rule;      // what the rule says: "甘草反海藻", "细辛每付不超过3g" …
    std::vector<LineRef> lines;
    QStringList names; // the names of those lines, as written

    QString levelText() const; // "禁止" or "警告"
    // One line for a list or a tooltip: "十八反（禁止）：炙甘草、海藻 — 甘草反海藻".
    QString text() const;
    bool involves(const LineRef& line) const;
    bool involvesPrescription(int prescription) const;
};

// Every finding, in this order: incompatible pairs, pregnancy, doses,
// allergies, duplicates; within each, by line. Names that no rule knows
// give nothing.
std::vector<Finding> check(const Rules& rules, const Context& context);

// The findings that involve a line of the given prescription (0: the
// current one).
std::vector<Finding> findingsOf(const std::vector<Finding>& findings, int prescription);
// Whether any finding stops the save (禁用, allergy, incompatible pair, dose
// over the limit); 慎用 and duplicates only warn.
bool stops(const std::vector<Finding>& findings);

} // namespace zorvel::safety
