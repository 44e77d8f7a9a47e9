/*
 * Holds the prescription safety rules as constant tables, turns them into database rows, and
 * supplies the SQL that counts changes to the rule tables. The constants are compact, with several
 * names packed into one string; they are unpacked once into one row per name and kept for later
 * calls. Inserting then goes through those prepared rows, for one table or all. The trigger names
 * and the statements that create the triggers are made separately but from the same table list, so
 * their naming patterns must stay equal.
 */
#include "SafetyRules.h"

#include "Tables.h"
#include "db/Connection.h"

namespace zorvel::schema {

namespace {

// Each pair is listed once, in one direction, so a lookup has to try both orders. 红参 has its own
// 五灵脂 row because the aliases put it under 参 and not under 人参; 川乌 and 草乌 are paired with 犀角
// separately because 乌头 would bring in 附子 too.
struct Pair {
    const char* a;
    const char* b;
    const char* kind;
};

// As the pharmacopoeia's monographs name them ("不宜与……同用"); a name that
// covers others (乌头, 贝母, 瓜蒌, 半夏, 参, 芍药, 大戟, 芒硝 …) reaches them
// through the aliases below.
const Pair kPairs[] = {
    {"甘草", "甘遂", "十八反"},  {"甘草", "大戟", "十八反"}, {"甘草", "海藻", "十八反"},   {"甘草", "芫花", "十八反"},
    {"乌头", "半夏", "十八反"},  {"乌头", "瓜蒌", "十八反"}, {"乌头", "贝母", "十八反"},   {"乌头", "白蔹", "十八反"},
    {"乌头", "白及", "十八反"},  {"藜芦", "参", "十八反"},   {"藜芦", "细辛", "十八反"},   {"藜芦", "芍药", "十八反"},
    {"硫黄", "芒硝", "十九畏"},  {"水银", "砒霜", "十九畏"}, {"狼毒", "密陀僧", "十九畏"}, {"巴豆", "牵牛子", "十九畏"},
    {"丁香", "郁金", "十九畏"},  {"川乌", "犀角", "十九畏"}, {"草乌", "犀角", "十九畏"},   {"芒硝", "三棱", "十九畏"},
    {"官桂", "赤石脂", "十九畏"}, {"人参", "五灵脂", "十九畏"}, {"红参", "五灵脂", "十九畏"},
};

// Covering runs from the broad name to the narrow one and can take several steps: 参 covers 人参,
// which covers 高丽参. That is how 藜芦 with 高丽参 comes under the pair 藜芦 and 参; following one step only
// would miss it.
struct Alias {
    const char* herb;
    const char* names; // the names it covers, separated by "、"
};

const Alias kAliases[] = {
    {"乌头", "川乌、草乌、附子"},
    {"川乌", "川乌头"},
    {"草乌", "草乌头"},
    {"附子", "黑顺片、白附片、淡附片、炮附片、附片、黑附片、熟附片"},
    {"贝母", "川贝母、浙贝母、平贝母、伊贝母、湖北贝母"},
    {"川贝母", "川贝、松贝、青贝、炉贝"},
    {"浙贝母", "浙贝、象贝、象贝母、大贝"},
    {"平贝母", "平贝"},
    {"伊贝母", "伊贝"},
    {"瓜蒌", "瓜蒌皮、瓜蒌子、天花粉、全瓜蒌、栝楼"},
    {"瓜蒌子", "瓜蒌仁、栝楼子、栝楼仁、蒌仁"},
    {"瓜蒌皮", "栝楼皮、蒌皮"},
    {"天花粉", "花粉、栝楼根"},
    {"半夏", "法半夏、姜半夏、清半夏"},
    {"参", "人参、红参、西洋参、党参、北沙参、南沙参、丹参、玄参、苦参、沙参"},
    {"人参", "生晒参、白参、园参、林下山参、野山参、高丽参、别直参"},
    {"西洋参", "花旗参、洋参"},
    {"党参", "潞党参"},
    {"玄参", "元参"},
    {"丹参", "紫丹参"},
    {"芍药", "白芍、赤芍"},
    {"白芍", "白芍药、杭白芍"},
    {"赤芍", "赤芍药"},
    {"大戟", "京大戟、红大戟"},
    {"红大戟", "红芽大戟"},
    {"甘草", "粉甘草"},
    {"细辛", "北细辛、辽细辛"},
    {"芒硝", "朴硝、牙硝、玄明粉、皮硝"},
    {"玄明粉", "元明粉"},
    {"硫黄", "石硫黄、硫磺"},
    {"水银", "汞"},
    {"砒霜", "砒石、信石、红砒、白砒"},
    {"牵牛子", "黑丑、白丑、二丑、牵牛、黑白丑"},
    {"丁香", "公丁香、母丁香"},
    {"郁金", "广郁金、川郁金、温郁金"},
    {"犀角", "犀牛角"},
    {"官桂", "肉桂、桂心"},
    {"天南星", "南星"},
    {"大黄", "熟大黄、川军"},
    {"马钱子", "番木鳖"},
    {"红粉", "红升丹"},
    {"闹羊花", "闹阳花"},
    {"雄黄", "明雄黄"},
    {"朱砂", "辰砂、丹砂"},
    {"全蝎", "全虫"},
    {"土鳖虫", "地鳖虫、土元"},
    {"三七", "田七、参三七"},
    {"穿山甲", "山甲、甲珠"},
    {"三棱", "荆三棱"},
    {"莪术", "蓬莪术"},
    {"罂粟壳", "米壳"},
    {"苦杏仁", "杏仁、北杏仁"},
    {"益母草", "坤草"},
    {"牛膝", "怀牛膝"},
};

// One entry gives a row for each name in it, all with the same kind, level and note. A name that
// needs a note of its own therefore needs its own entry, as 他汀 has. Raw and processed herbs are
// separate names and may differ in level: 川乌 is 禁用, 制川乌 is 慎用.
struct Pregnancy {
    const char* kind;  // 中草药, 中成药, 西药
    const char* level; // 禁用, 慎用
    const char* names; // separated by "、"
    const char* note;
};

// Herbs as the pharmacopoeia marks them (孕妇禁用 / 孕妇慎用); patent
// medicines and Western drugs by a part of their name, as their labels
// say (孕妇禁用 / 孕妇忌用 / 孕妇慎用).
const Pregnancy kPregnancy[] = {
    {"中草药", "禁用",
     "三棱、莪术、水蛭、土鳖虫、斑蝥、雄黄、朱砂、轻粉、麝香、马钱子、甘遂、京大戟、红大戟、芫花、商陆、牵牛子、巴豆、"
     "巴豆霜、千金子、千金子霜、干漆、阿魏、猪牙皂、天山雪莲、两头尖、闹羊花、丁公藤、罂粟壳、全蝎、蜈蚣、川乌、草乌、"
     "天仙子、洋金花、红粉、水银、砒霜",
     ""},
    {"中草药", "慎用",
     "制川乌、制草乌、附子、大黄、芒硝、玄明粉、番泻叶、芦荟、郁李仁、桃仁、红花、西红花、牛膝、川牛膝、枳实、枳壳、"
     "三七、蒲黄、王不留行、冰片、虎杖、苏木、乳香、没药、穿山甲、姜黄、片姜黄、益母草、肉桂、天南星、制天南星、"
     "白附子、急性子、卷柏、凌霄花、漏芦、赭石、瞿麦、薏苡仁、通草、木鳖子、牡丹皮、硫黄、蟾酥、常山、牛黄、天花粉",
     ""},
    {"中成药", "禁用",
     "牛黄解毒、大黄䗪虫丸、大黄蛰虫丸、云南白药、片仔癀、麝香保心丸、六神丸、七厘散、小金丸、小金胶囊、活血止痛、"
     "益母草、跌打丸、大活络丸、速效救心丸、通心络、脑心通、血府逐瘀、雷公藤",
     ""},
    {"中成药", "慎用", "安宫牛黄丸、复方丹参、防风通圣、附子理中、麝香痔疮、三黄片、黄连上清、龙胆泻肝", ""},
    {"西药", "禁用",
     "米非司酮、米索前列醇、甲氨蝶呤、利巴韦林、华法林、异维A酸、阿维A、沙利度胺、来氟米特、己烯雌酚、左炔诺孕酮、"
     "炔诺酮、非那雄胺、秋水仙碱、甲硝唑、替硝唑",
     ""},
    {"西药", "禁用", "他汀", "他汀类调血脂药"},
    {"西药", "禁用", "沙星", "喹诺酮类"},
    {"西药", "禁用", "普利", "血管紧张素转换酶抑制剂"},
    {"西药", "禁用", "沙坦", "血管紧张素Ⅱ受体拮抗剂"},
    {"西药", "禁用", "环素", "四环素类"},
};

// The unit is not kept here: build() writes "g" for every row, so a figure in another unit must be
// converted first. A processed form with its own limit has its own entry, as 巴豆霜 has 0.3 while 巴豆
// has 0.
struct Dose {
    const char* herb;
    double most; // grams per 付
    const char* toxicity;
    const char* note;
};

// The upper figure of the pharmacopoeia's 用法与用量; 0 where a herb is for
// outward use only, or has no oral dose to go by (any oral dose then needs
// the doctor's reason).
const Dose kDoses[] = {
    // The toxic herbs of the national list.
    {"砒石", 0.004, "大毒", "入丸散"},
    {"砒霜", 0.004, "大毒", "入丸散"},
    {"水银", 0, "有毒", "外用，不可内服"},
    {"马钱子", 0.6, "大毒", "炮制后入丸散用"},
    {"马钱子粉", 0.6, "大毒", "入丸散用"},
    {"川乌", 3, "大毒", "一般炮制后用"},
    {"制川乌", 3, "有毒", "先煎、久煎"},
    {"草乌", 3, "大毒", "一般炮制后用"},
    {"制草乌", 3, "有毒", "先煎、久煎"},
    {"白附子", 6, "有毒", "一般炮制后用"},
    {"附子", 15, "有毒", "先煎、久煎"},
    {"半夏", 9, "有毒", "内服一般炮制后使用"},
    {"法半夏", 9, "", ""},
    {"姜半夏", 9, "", ""},
    {"清半夏", 9, "", ""},
    {"天南星", 9, "有毒", "一般炮制后用"},
    {"制天南星", 9, "有毒", ""},
    {"巴豆", 0, "大毒", "外用；内服用巴豆霜"},
    {"巴豆霜", 0.3, "大毒", "多入丸散用"},
    {"斑蝥", 0.06, "大毒", "炮制后多入丸散用"},
    {"青娘虫", 0, "有毒", "无内服常用量"},
    {"红娘虫", 0, "有毒", "无内服常用量"},
    {"甘遂", 1.5, "有毒", "炮制后多入丸散用"},
    {"狼毒", 0, "有毒", "熬膏外敷"},
    {"藤黄", 0, "有毒", "外用"},
    {"千金子", 2, "有毒", "去壳，去油用，多入丸散服"},
    {"千金子霜", 1, "有毒", "多入丸散服"},
    {"天仙子", 0.6, "大毒", ""},
    {"闹羊花", 1.5, "大毒", "浸酒或入丸散"},
    {"雪上一枝蒿", 0, "大毒", "无内服常用量"},
    {"红粉", 0, "有毒", "只可外用，不可内服"},
    {"白降丹", 0, "有毒", "外用"},
    {"蟾酥", 0.03, "有毒", "多入丸散用"},
    {"洋金花", 0.6, "有毒", "宜入丸散"},
    {"轻粉", 0.2, "有毒", "每次0.1～0.2g，多入丸剂或装胶囊服"},
    {"雄黄", 0.1, "有毒", "入丸散用"},
    {"朱砂", 0.5, "有毒", "多入丸散服，不宜入煎剂"},
    // Strong herbs in everyday use.
    {"细辛", 3, "小毒", "散剂每次服0.5～1g"},
    {"麻黄", 10, "", ""},
    {"大黄", 15, "", "用于泻下不宜久煎"},
    {"芒硝", 12, "", ""},
    {"玄明粉", 9, "", ""},
    {"番泻叶", 6, "", ""},
    {"芦荟", 5, "", ""},
    {"吴茱萸", 5, "小毒", ""},
    {"苦杏仁", 10, "小毒", ""},
    {"桃仁", 10, "", ""},
    {"全蝎", 6, "有毒", ""},
    {"蜈蚣", 5, "有毒", ""},
    {"土鳖虫", 10, "小毒", ""},
    {"水蛭", 3, "小毒", ""},
    {"肉桂", 5, "", ""},
    {"川楝子", 10, "小毒", ""},
    {"苦楝皮", 6, "有毒", ""},
    {"山豆根", 6, "有毒", ""},
    {"北豆根", 9, "小毒", ""},
    {"商陆", 9, "有毒", ""},
    {"芫花", 3, "有毒", ""},
    {"京大戟", 3, "有毒", ""},
    {"红大戟", 3, "小毒", ""},
    {"牵牛子", 6, "有毒", ""},
    {"蛇床子", 10, "小毒", ""},
    {"仙茅", 10, "有毒", ""},
    {"艾叶", 9, "小毒", ""},
    {"苍耳子", 10, "有毒", ""},
    {"香加皮", 6, "有毒", ""},
    {"常山", 9, "有毒", ""},
    {"罂粟壳", 6, "有毒", ""},
    {"木通", 6, "", ""},
    {"硫黄", 3, "有毒", "内服炮制后入丸散服"},
    {"白果", 10, "有毒", ""},
    {"苦参", 9, "", ""},
    {"蓖麻子", 5, "有毒", ""},
    {"急性子", 5, "小毒", ""},
    {"华山参", 0.2, "有毒", ""},
    {"两头尖", 3, "有毒", ""},
    {"丁公藤", 6, "小毒", ""},
    {"鸦胆子", 2, "小毒", ""},
    {"金钱白花蛇", 5, "有毒", ""},
    {"蕲蛇", 9, "有毒", ""},
    {"干漆", 5, "有毒", ""},
    {"猪牙皂", 1.5, "小毒", ""},
    {"重楼", 9, "小毒", ""},
    {"绵马贯众", 9, "小毒", ""},
    {"草乌叶", 1.2, "小毒", ""},
    {"土荆皮", 0, "有毒", "外用"},
    {"蒺藜", 10, "小毒", ""},
    {"麝香", 0.1, "", "多入丸散用"},
    {"冰片", 0.3, "", "入丸散用"},
    {"牛黄", 0.35, "", "多入丸散用"},
    {"三棱", 10, "", ""},
    {"莪术", 9, "", ""},
};

// A short keyword reaches a whole family of names, so adding one needs care: it must not also
// occur in the names of unrelated drugs.
struct AllergyClass {
    const char* name;
    const char* keywords; // parts of a drug's name, separated by "、"
};

const AllergyClass kAllergyClasses[] = {
    {"青霉素类", "青霉素、西林"},
    {"头孢菌素类", "头孢"},
    {"碳青霉烯类", "培南"},
    {"磺胺类", "磺胺"},
    {"喹诺酮类", "沙星、吡哌酸"},
    {"大环内酯类", "红霉素、阿奇霉素、克拉霉素、螺旋霉素、交沙霉素、麦迪霉素、吉他霉素"},
    {"氨基糖苷类", "庆大霉素、阿米卡星、链霉素、妥布霉素、依替米星、奈替米星、卡那霉素、新霉素"},
    {"四环素类", "环素"},
    {"阿司匹林/非甾体抗炎药",
     "阿司匹林、赖氨匹林、布洛芬、双氯芬酸、吲哚美辛、萘普生、昔康、洛索洛芬、昔布、考昔、尼美舒利、安乃近、氨基比林、"
     "酮洛芬、氟比洛芬"},
    {"碘造影剂", "碘海醇、碘帕醇、碘佛醇、碘克沙醇、碘普罗胺、碘美普尔、泛影葡胺、碘化油"},
};

// Splits only at the full-width "、"; names joined by any other comma would stay one name. Empty
// parts are dropped, so a doubled or trailing separator makes no blank row, but spaces around a
// name are kept.
QStringList names(const char* list)
{
    return QString::fromUtf8(list).split(QStringLiteral("、"), Qt::SkipEmptyParts);
}

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// Each row's values must stand in the order of the column names given beside the table, because
// nothing but position ties them together. A column added to one must be added to the other.
std::vector<SuppliedRules> build()
{
    SuppliedRules pairs{QString::fromLatin1(kPairsTable), {"YWA", "YWB", "LB", "SM"}, {}};
    for (const Pair& p : kPairs)
        pairs.rows.push_back({text(p.a), text(p.b), text(p.kind), QString()});

    // One row per covered name, with SM left blank: the 乌头 entry becomes 乌头/川乌, 乌头/草乌 and 乌头/附子.
    SuppliedRules aliases{QString::fromLatin1(kAliasTable), {"YCMC", "BM", "SM"}, {}};
    for (const Alias& a : kAliases)
        for (const QString& name : names(a.names))
            aliases.rows.push_back({text(a.herb), name, QString()});

    // Here the single name comes first and the shared fields follow; the 慎用 entry for 中成药 becomes
    // eight rows.
    SuppliedRules pregnancy{QString::fromLatin1(kPregnancyTable), {"YPMC", "YPLX", "JB", "SM"}, {}};
    for (const Pregnancy& p : kPregnancy)
        for (const QString& name : names(p.names))
            pregnancy.rows.push_back({name, text(p.kind), text(p.level), text(p.note)});

    // The limit goes in as a number, not as text: 砒石 becomes 砒石, 0.004, g, 大毒, 入丸散.
    SuppliedRules doses{QString::fromLatin1(kDoseTable), {"YCMC", "ZDJL", "JLDW", "DX", "SM"}, {}};
    for (const Dose& d : kDoses)
        doses.rows.push_back({text(d.herb), d.most, QStringLiteral("g"), text(d.toxicity), text(d.note)});

    SuppliedRules classes{QString::fromLatin1(kAllergyClassTable), {"LBMC", "GJC", "SM"}, {}};
    for (const AllergyClass& a : kAllergyClasses)
        for (const QString& keyword : names(a.keywords))
            classes.rows.push_back({text(a.name), keyword, QString()});

    return {pairs, aliases, pregnancy, doses, classes};
}

} // namespace

// The rows are built on the first call and live until the program ends, so the reference stays
// valid.
const std::vector<SuppliedRules>& suppliedSafetyRules()
{
    static const std::vector<SuppliedRules> rules = build();
    return rules;
}

// An empty name means all the tables; otherwise the name is matched without regard to case, and
// one that fits none inserts nothing and raises no error. Rows are only added: nothing is cleared
// first and no transaction is opened here.
void insertSafetyRules(Connection& c, const QString& table)
{
    for (const SuppliedRules& r : suppliedSafetyRules())
        if (table.isEmpty() || table.compare(r.table, Qt::CaseInsensitive) == 0)
            c.insertRows(r.table, r.columns, r.rows);
}

// A server has one trigger per table, the embedded database one per event. For a table T that is
// TR_T_BD, or TR_T_BD_INSERT, TR_T_BD_UPDATE and TR_T_BD_DELETE.
QStringList ruleChangeTriggers(bool server)
{
    QStringList out;
    for (const char* table : kRuleTables) {
        const QString t = QString::fromLatin1(table);
        if (server)
            out << QStringLiteral("TR_%1_BD").arg(t);
        else
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                out << QStringLiteral("TR_%1_BD_%2").arg(t, QLatin1String(event));
    }
    return out;
}

// The statements must run in the order given, and each one whole: the function and trigger bodies
// contain semicolons, so the text cannot be split at them. On a server the function comes first,
// since the triggers name it. It serves all the tables through TG_TABLE_NAME, which PostgreSQL
// gives in lower case for unquoted names; the cast to citext makes it match BM all the same.
QStringList ruleChangeStatements(bool server)
{
    QStringList out;
    // A whole table is read again on any change: the count is all it needs.
    // On the server once per statement, a TRUNCATE among them.
    if (server)
        out << QStringLiteral("CREATE OR REPLACE FUNCTION mz_ypbd_rules() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                              "BEGIN UPDATE MZ_YPBD SET BDCS = BDCS + 1 WHERE BM = CAST(TG_TABLE_NAME AS citext); "
                              "RETURN NULL; END $f$");
    for (const char* table : kRuleTables) {
        const QString t = QString::fromLatin1(table);
        // Placed before the triggers, because their UPDATE changes nothing while MZ_YPBD has no
        // row for the table.
        out << changeCountRow(t);
        if (server) {
            // Dropping first lets the whole list be run again on a database that already has the
            // triggers.
            out << QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_BD ON %1").arg(t)
                << QStringLiteral("CREATE TRIGGER TR_%1_BD AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                                  "FOR EACH STATEMENT EXECUTE FUNCTION mz_ypbd_rules()")
                       .arg(t);
            continue;
        }
        // A trigger takes a single event here, hence three per table. They run for each row, so
        // inserting 20 rules raises BDCS by 20; compare it for being different, not for a step of
        // one.
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const QString e = QString::fromLatin1(event);
            out << QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_BD_%2").arg(t, e)
                << QStringLiteral("CREATE TRIGGER TR_%1_BD_%2 AFTER %2 ON %1 BEGIN "
                                  "UPDATE MZ_YPBD SET BDCS = BDCS + 1 WHERE BM = '%1'; END")
                       .arg(t, e);
        }
    }
    return out;
}

} // namespace zorvel::schema
