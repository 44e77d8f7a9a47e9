/*
 * Measures how far a clinic has been set up by running one count for each entry of a fixed table.
 * setUpSteps walks that table in order and returns the texts with their counts; isUnsetClinic
 * reads the first two results. The database is queried anew on each call and nothing is cached.
 */
#include "ClinicSetUp.h"

#include "db/Connection.h"

namespace zorvel::schema {

namespace {

struct StepRule {
    const char* title;
    const char* node;
    const char* what;
    const char* count; // fixed SQL, no values from users
    // Null where the table has no supplied row; setUpSteps then binds nothing.
    const char* bound = nullptr; // the supplied row the count leaves out
};

// The supplied department and administrator are bound, not counted.
const StepRule kSteps[] = {
    {"科室", "科室", "诊所的各个科室（挂号、医生站和登录都从这里选科室）",
     "SELECT COUNT(*) FROM MZ_MedOffice WHERE MedOffice IS NULL OR MedOffice <> ?", "信息科"},
    {"操作员", "操作员", "每位工作人员：科室、人员类型，再用“设置密码”和“用户权限”给密码和权限",
     "SELECT COUNT(*) FROM MZ_User WHERE UserName IS NULL OR UserName <> ?", "Admin"},
    {"药品", "西药", "西药、中成药和中草药（可从表格粘贴）", "SELECT COUNT(*) FROM MZ_YD"},
    {"收费项目", "收费项目", "检查、化验、治疗和材料的收费项目", "SELECT COUNT(*) FROM MZ_SFXM"},
    {"用药方式", "西药用药方式", "处方上的用法（口服、静滴 …）", "SELECT COUNT(*) FROM MZ_YYFS"},
    {"执行频率", "执行频率", "处方上的频率（每日三次 …）", "SELECT COUNT(*) FROM MZ_ZXPL"},
};

} // namespace

std::vector<SetUpStep> setUpSteps(Connection& c)
{
    std::vector<SetUpStep> steps;
    for (const StepRule& s : kSteps) {
        SetUpStep step;
        step.title = QString::fromUtf8(s.title);
        step.node = QString::fromUtf8(s.node);
        step.what = QString::fromUtf8(s.what);
        step.count = c.scalar(QString::fromUtf8(s.count),
                              s.bound ? QVariantList{QString::fromUtf8(s.bound)} : QVariantList{})
                         .toInt();
        steps.push_back(step);
    }
    return steps;
}

bool isUnsetClinic(Connection& c)
{
    const std::vector<SetUpStep> steps = setUpSteps(c);
    // Positions 0 and 1 are departments and operators, so kSteps must keep those two first.
    return steps[0].count == 0 && steps[1].count == 0;
}

} // namespace zorvel::schema
