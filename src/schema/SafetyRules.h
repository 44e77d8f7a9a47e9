#pragma once
// The prescription-safety rule tables and the rows a new clinic's tables
// start with: incompatible herb pairs (十八反, 十九畏), the names a herb
// covers (药材别名: processed forms, the names clinics write, the members of a
// group such as 乌头 or 贝母), herbs and drugs to avoid in pregnancy, the
// largest dose per 付 of the toxic and strong herbs, and the allergy classes
// proposed from a Western drug's name. Changes to these tables are counted in
// MZ_YPBD, as the drug tables' are, so that every workstation reads them
// again once they changed.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::schema {

// 配伍禁忌: YWA and YWB not to be given together; LB "十八反" or "十九畏"; SM a note.
inline constexpr const char* kPairsTable = "MZ_PWJJ";
// 药材别名: BM is written for, or is one of, YCMC (附子 for 乌头, 川贝 for 川贝母).
inline constexpr const char* kAliasTable = "MZ_YCBM";
// 妊娠禁忌: YPMC of class YPLX ("中草药", "中成药", "西药"), JB "禁用" or "慎用".
inline constexpr const char* kPregnancyTable = "MZ_RSJJ";
// 剂量上限: the largest dose ZDJL (in JLDW, grams when empty) of herb YCMC per
// 付; DX its toxicity ("大毒", "有毒", "小毒" or empty).
inline constexpr const char* kDoseTable = "MZ_JLSX";
// 过敏类别: a Western drug whose name holds GJC belongs to allergy class LBMC.
inline constexpr const char* kAllergyClassTable = "MZ_GMLB";
inline constexpr const char* kRuleTables[] = {kPairsTable, kAliasTable, kPregnancyTable, kDoseTable, kAllergyClassTable};

// 过敏史: what a patient is allergic to (GMYW: an allergy class or a drug's
// name), by identity number SFZH when there is one, else by name and
// telephone.
inline constexpr const char* kAllergyTable = "MZ_GMS";
// The dictionary's allergy class of a drug (MZ_YD), "无" for none.
inline constexpr const char* kDrugAllergyColumn = "GMLB";
// The prescription's pregnancy (1 or 0) and the reason a doctor gave for
// saving it in spite of what the checks stop (with the doctor and the time),
// on its charge row MZ_MXZ.
inline constexpr const char* kPregnantColumn = "RSBZ";
inline constexpr const char* kOverrideReasonColumn = "JCLY";
inline constexpr const char* kOverrideDoctorColumn = "JCDoctor";
inline constexpr const char* kOverrideTimeColumn = "JCDate";

struct SuppliedRules {
    QString table;
    QStringList columns;
    std::vector<QVariantList> rows;
};
// The rows every rule table starts with, table by table in kRuleTables order.
const std::vector<SuppliedRules>& suppliedSafetyRules();
// Inserts the supplied rows of one rule table, of every one when table is
// empty (no transaction of its own). Throws DbError.
void insertSafetyRules(Connection& c, const QString& table = {});
// The statements that count the rule tables' changes (their MZ_YPBD rows and
// triggers, made anew; the server's also count a TRUNCATE).
QStringList ruleChangeStatements(bool server);
// The names of those triggers, as stored (for the upgrade's look).
QStringList ruleChangeTriggers(bool server);

} // namespace zorvel::schema
