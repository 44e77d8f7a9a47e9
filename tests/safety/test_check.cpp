// The safety check of prescriptions against a clinic's rules as read from its
// database: incompatible pairs through aliases and processed names,
// pregnancy, doses, allergies (the dictionary's class or the name's),
// duplicates, and classical formulas that have nothing to say.
#include "safety/Check.h"
#include "safety/RuleStore.h"
#include "support/TestDb.h"

#include <QStringList>

using namespace zorvel;
using namespace zorvel::test;
using namespace zorvel::safety;

namespace {

Line herb(const char* name, double grams, const char* unit = "g")
{
    return {QString(), QString::fromUtf8(name), grams, QString::fromUtf8(unit), LineKind::Herbal};
}

Line drug(const char* code, const char* name)
{
    return {QString::fromLatin1(code), QString::fromUtf8(name), 1, QStringLiteral("片"), LineKind::Western};
}

// kind|level|names of each finding, in the check's order.
QStringList said(const std::vector<Finding>& findings)
{
    QStringList out;
    for (const Finding& f : findings)
        out << QStringLiteral("%1|%2|%3").arg(f.kindText, f.levelText(), f.names.join(QLatin1Char(',')));
    return out;
}

struct Patient {
    const char* sex;
    bool pregnant;
    QStringList allergies;
};
const Patient kMan{"男", false, {}};
const Patient kWoman{"女", false, {}};
const Patient kPregnant{"女", true, {}};

struct Case {
    const char* what;
    Patient patient;
    std::vector<Line> lines;
    std::vector<std::vector<Line>> others; // the visit's other prescriptions of the day
    QStringList expected;
};

class SafetyCheck : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The dictionary's own classes: one the name would not give, and
        // "无" where the name would give one.
        db().exec(QStringLiteral("UPDATE MZ_YD SET GMLB = '阿司匹林/非甾体抗炎药' WHERE DM = 'X0010'"));
        db().exec(QStringLiteral("UPDATE MZ_YD SET GMLB = '无' WHERE DM = 'X0029'"));
        rules = loadAtLogin(db());
    }
    std::vector<Finding> run(const Case& c) const
    {
        Context ctx;
        ctx.sex = QString::fromUtf8(c.patient.sex);
        ctx.age = 30;
        ctx.pregnant = c.patient.pregnant;
        ctx.allergies = c.patient.allergies;
        ctx.current.lines = c.lines;
        for (const std::vector<Line>& o : c.others)
            ctx.others.push_back({QString(), o});
        return check(*rules, ctx);
    }
    std::shared_ptr<const Rules> rules;
};

TEST_P(SafetyCheck, PrescriptionsGiveTheExpectedFindings)
{
    const Case cases[] = {
        // 十八反, each group through a processed name and an alias.
        {"甘草 (processed) with 大戟 (a member)", kMan, {herb("炙甘草", 6), herb("京大戟", 1.5)}, {},
         {"十八反|禁止|炙甘草,京大戟"}},
        {"甘草 with 海藻", kMan, {herb("甘草", 6), herb("海藻", 10)}, {}, {"十八反|禁止|甘草,海藻"}},
        {"乌头 (processed 川乌) with 贝母 (an alias of a member)", kMan, {herb("制川乌", 3), herb("浙贝", 9)}, {},
         {"十八反|禁止|制川乌,浙贝"}},
        {"附子 (an alias of a processed form) with 半夏 (processed)", kMan, {herb("黑顺片", 9), herb("姜半夏", 9)}, {},
         {"十八反|禁止|黑顺片,姜半夏"}},
        {"藜芦 with 参 (a member) and 芍药 (processed member)", kMan,
         {herb("藜芦", 1), herb("红参", 6), herb("炒白芍", 9)}, {},
         {"十八反|禁止|藜芦,红参", "十八反|禁止|藜芦,炒白芍"}},
        {"人参 with 藜芦, written in the other order", kMan, {herb("人参", 6), herb("藜芦", 1)}, {},
         {"十八反|禁止|人参,藜芦"}},
        {"瓜蒌 group: 天花粉 with 生草乌 (its base 草乌 a member of 乌头)", kMan,
         {herb("天花粉", 10), herb("生草乌", 1.5)}, {}, {"十八反|禁止|天花粉,生草乌"}},
        // 十九畏.
        {"丁香 with 郁金 (an alias)", kMan, {herb("丁香", 3), herb("广郁金", 9)}, {}, {"十九畏|禁止|丁香,广郁金"}},
        // A name that only looks like 甘草.
        {"甘松 with 甘遂", kMan, {herb("甘松", 6), herb("甘遂", 1)}, {}, {}},
        // Pregnancy: herbs through processed names, patent medicines and
        // Western drugs by their names.
        {"三棱, 莪术 and 红花 for a pregnant woman", kPregnant,
         {herb("三棱", 9), herb("醋莪术", 9), herb("红花", 6)}, {},
         {"妊娠禁用|禁止|三棱", "妊娠禁用|禁止|醋莪术", "妊娠慎用|警告|红花"}},
        {"the same for a man", {"男", true, {}}, {herb("三棱", 9), herb("醋莪术", 9), herb("红花", 6)}, {}, {}},
        {"the same for a woman not pregnant", kWoman, {herb("三棱", 9), herb("醋莪术", 9), herb("红花", 6)}, {}, {}},
        {"a Western drug and a patent medicine for a pregnant woman", kPregnant,
         {drug("X0007", "甲硝唑片"), drug("Z0005", "复方丹参片"), drug("Z0012", "牛黄解毒片")}, {},
         {"妊娠禁用|禁止|甲硝唑片", "妊娠慎用|警告|复方丹参片", "妊娠禁用|禁止|牛黄解毒片"}},
        {"the same for a man", kMan, {drug("X0007", "甲硝唑片"), drug("Z0005", "复方丹参片")}, {}, {}},
        // Doses per 付: toxic herbs over their limit, the same dose of a
        // herb without one, a limit exactly met, another unit.
        {"细辛 6 g, 甘草 6 g", kMan, {herb("细辛", 6), herb("甘草", 6)}, {}, {"超剂量|禁止|细辛"}},
        {"附子 at and over 15 g", kMan, {herb("附子", 15), herb("制附子", 20)}, {},
         {"超剂量|禁止|制附子", "重复用药|警告|附子,制附子"}},
        {"制川乌 4 g by its own limit", kMan, {herb("制川乌", 4)}, {}, {"超剂量|禁止|制川乌"}},
        {"朱砂 600 mg, 雄黄 0.1 g, 斑蝥 0.06 g, 马钱子 0.6 g", kMan,
         {herb("朱砂", 600, "mg"), herb("雄黄", 0.1), herb("斑蝥", 0.06), herb("马钱子", 0.6)}, {},
         {"超剂量|禁止|朱砂"}},
        {"a herb for outward use only", kMan, {herb("轻粉", 0.1), herb("水银", 0.1)}, {}, {"超剂量|禁止|水银"}},
        // Allergies: by class through the name, the dictionary's class, a
        // drug named as the allergy; "无" in the dictionary says none.
        {"阿莫西林 for a patient allergic to penicillins", {"女", false, {QStringLiteral("青霉素类")}},
         {drug("X0001", "阿莫西林胶囊"), drug("X0009", "对乙酰氨基酚片")}, {}, {"过敏|禁止|阿莫西林胶囊"}},
        {"the dictionary's classes", {"男", false, {QStringLiteral("阿司匹林"), QStringLiteral("头孢菌素类")}},
         {drug("X0010", "复方氨酚烷胺片"), drug("X0029", "注射用头孢曲松钠"), drug("X0002", "头孢氨苄胶囊"),
          drug("X0008", "布洛芬缓释胶囊")},
         {},
         {"过敏|禁止|复方氨酚烷胺片", "过敏|禁止|头孢氨苄胶囊", "过敏|禁止|布洛芬缓释胶囊"}},
        {"a herb named as the allergy", {"男", false, {QStringLiteral("甘草")}}, {herb("炙甘草", 6), herb("白术", 9)}, {},
         {"过敏|禁止|炙甘草"}},
        // Duplicates: across the visit's prescriptions, and one base herb
        // twice in one herbal prescription.
        {"the same drug in two prescriptions of the visit", kMan, {drug("X0001", "阿莫西林胶囊")},
         {{drug("X0001", "阿莫西林胶囊"), drug("X0021", "维生素C片")}},
         {"重复用药|警告|阿莫西林胶囊,阿莫西林胶囊"}},
        {"甘草 and 炙甘草 in one herbal prescription", kMan, {herb("甘草", 6), herb("白术", 9), herb("炙甘草", 6)}, {},
         {"重复用药|警告|甘草,炙甘草"}},
        {"生姜 and 炮姜 are not stripped to one 姜", kMan, {herb("生姜", 9), herb("炮姜", 6)}, {}, {}},
        {"a pair across two herbal prescriptions of the visit", kMan, {herb("甘草", 6)}, {{herb("海藻", 10)}},
         {"十八反|禁止|甘草,海藻"}},
        // Classical formulas, and names no rule knows.
        {"四君子汤", kPregnant, {herb("人参", 9), herb("白术", 9), herb("茯苓", 9), herb("炙甘草", 6)}, {}, {}},
        {"桂枝汤", kPregnant, {herb("桂枝", 9), herb("白芍", 9), herb("生姜", 9), herb("大枣", 12), herb("炙甘草", 6)}, {}, {}},
        {"names no rule knows", {"女", true, {QStringLiteral("青霉素类")}},
         {herb("不知名草", 100), drug("", "某某口服液"), {QString(), QStringLiteral("无名药"), 50, QStringLiteral("g"), LineKind::Unknown}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(said(run(c)), c.expected);
    }
}

// What a finding says, and which lines it names: prescription 0 is the one
// being written; the stops among the findings of one prescription.
TEST_P(SafetyCheck, FindingsNameTheirRuleAndLines)
{
    Case c{"", kPregnant, {herb("细辛", 6), herb("白术", 9), herb("三棱", 9)}, {{herb("红花", 6)}, {herb("白术", 6)}}, {}};
    const std::vector<Finding> all = run(c);
    ASSERT_EQ(said(all), (QStringList{"妊娠禁用|禁止|三棱", "妊娠慎用|警告|红花", "超剂量|禁止|细辛",
                                      "重复用药|警告|白术,白术"}));
    EXPECT_EQ(all[0].rule, QStringLiteral("三棱孕妇禁用"));
    EXPECT_EQ(all[2].rule, QStringLiteral("细辛（小毒）每付最多3g，此处6g（散剂每次服0.5～1g）"));
    EXPECT_EQ(all[2].text(),
              QStringLiteral("超剂量（禁止）：细辛 — 细辛（小毒）每付最多3g，此处6g（散剂每次服0.5～1g）"));
    EXPECT_EQ(all[3].lines, (std::vector<LineRef>{{0, 1}, {2, 0}}));
    EXPECT_TRUE(all[1].involves({1, 0}));
    EXPECT_FALSE(all[1].involvesPrescription(0));

    const std::vector<Finding> mine = findingsOf(all, 0);
    EXPECT_EQ(said(mine), (QStringList{"妊娠禁用|禁止|三棱", "超剂量|禁止|细辛", "重复用药|警告|白术,白术"}));
    EXPECT_TRUE(stops(mine));
    EXPECT_FALSE(stops(findingsOf(all, 1)));
}

ZORVEL_BOTH_BACKENDS(SafetyCheck);

} // namespace
