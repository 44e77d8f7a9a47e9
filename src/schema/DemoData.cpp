// Demo clinic: departments, staff, a drug dictionary with matching pharmacy
// stock, charge items and the small dictionaries the windows pick from.
//
// Demo accounts (log in with department + user name; every password is "123"):
//
//   科室     用户名称   角色            密码
//   内科     周明远     医生 (科主任)    123
//   内科     何晓梅     医生            123
//   外科     郑浩然     医生            123
//   儿科     林雅静     医生            123
//   中医科   孙承志     医生 (中医师)    123
//   挂号室   陈小燕     挂号员          123
//   收费室   刘思琪     收费员          123
//   药房     吴立群     药剂师          123
//
// Each account holds the menu rights of its role (see the role lists below).
// The administrator account and its department are added elsewhere.

#include "schema/DemoData.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "schema/Setup.h"
#include "schema/StockLedger.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

#include <cmath>
#include <initializer_list>

namespace zorvel::schema {

namespace {

// The literals must be UTF-8 for the Chinese text to arrive intact. An empty literal gives an
// empty string, not a null one such as the QString() bound in insertChargeItems.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Rounds halves away from zero, as std::round does, after moving the wanted decimals in front of
// the point: 8.50 / 24 = 0.354166… with 4 decimals becomes 3541.67, then 3542, then 0.3542.
double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

struct CodeName {
    const char* code;
    const char* name;
};

// 代码 + name column dictionaries.
void insertCodeNames(Connection& c, const char* table, const char* nameColumn,
                     std::initializer_list<CodeName> rows)
{
    // SQL cannot bind identifiers, so table and column names are put into the text; they come from
    // literals in this file, while the row values are bound.
    const QString sql = QStringLiteral("INSERT INTO %1 (代码, %2) VALUES (?, ?)")
                            .arg(u(table), u(nameColumn));
    for (const CodeName& r : rows)
        c.exec(sql, {u(r.code), u(r.name)});
}

struct CodePinyinName {
    const char* code;
    const char* pinyin;
    const char* name;
};

// Dictionaries of the shape (code column, PYM, name column).
void insertCodePinyinNames(Connection& c, const char* table, const char* codeColumn,
                           const char* nameColumn, std::initializer_list<CodePinyinName> rows)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, PYM, %3) VALUES (?, ?, ?)")
                            .arg(u(table), u(codeColumn), u(nameColumn));
    for (const CodePinyinName& r : rows)
        c.exec(sql, {u(r.code), u(r.pinyin), u(r.name)});
}

struct PinyinName {
    const char* pinyin;
    const char* name;
};

// Herbal usage lists, numbered 1..n in the order given.
void insertNumbered(Connection& c, const char* table, const char* nameColumn,
                    std::initializer_list<PinyinName> rows)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (XH, PYM, %2) VALUES (?, ?, ?)")
                            .arg(u(table), u(nameColumn));
    // Local to the call, so numbering starts at 1 again for the next table.
    int xh = 1;
    for (const PinyinName& r : rows)
        c.exec(sql, {xh++, u(r.pinyin), u(r.name)});
}

// The names matter to other rows: kUsers and the rights made from it refer to a department by its
// name, not by DM, so a rename has to be made in both places. With these eight rows in, setUpSteps
// counts the department step as done.
void insertDepartments(Connection& c)
{
    struct Dept {
        // Written to both DM and ZDYM, so the user code starts out equal to the department code.
        const char* dm;
        const char* pym;
        const char* name;
        const char* flag;
    };
    static const Dept depts[] = {
        {"01", "NK", "内科", "启用"},
        {"02", "WK", "外科", "启用"},
        {"03", "EK", "儿科", "启用"},
        {"04", "ZYK", "中医科", "启用"},
        {"05", "GHS", "挂号室", "启用"},
        {"06", "SFS", "收费室", "启用"},
        {"07", "YF", "药房", "启用"},
        {"08", "KQK", "口腔科", "停用"}, // not staffed at the moment
    };
    const QString sql = QStringLiteral(
        "INSERT INTO MZ_MedOffice (DM, PYM, ZDYM, MedOffice, UseFlag) VALUES (?, ?, ?, ?, ?)");
    for (const Dept& d : depts)
        c.exec(sql, {u(d.dm), u(d.pym), u(d.dm), u(d.name), u(d.flag)});
}

// The menu commands each role works with (MZ_CDMC.CDMCEN). Examination
// orders are opened from inside the doctor station and need no right of
// their own.
using Role = std::initializer_list<const char*>;
// A command named in these lists must have a row in MZ_CDMC, because insertRights looks it up and
// throws SetupError when it is absent. The same command may stand in two roles: NCFCX is in
// kDoctor and kCashier.
const Role kClerk = {"NGHDJ", "NGHJKBB", "NGHCX", "NTHCX"};
const Role kDoctor = {"NMZXYCF", "NMZZYCF", "NCFCX"};
const Role kCashier = {"NMZSF", "NMZTF", "NCFCX", "NTFCX", "NSFCX", "NZH_TFCX", "NSFJKBB", "NSRTJBB"};
const Role kPharmacist = {
    "NYFFY", "NYFTY", "NYPRK", "NYPTH",                   // dispensing, returns, stock-in, supplier returns
    "NXQKCYJ",                                            // expiry and stock warnings
    "NYPRKCX", "NYPTHCX", "NYFKCCX", "NFYCX", "NTYCX",    // queries
    "NYPRKTJBB", "NYFFYTJBB", "NYFKCTJBB",                // reports
};

// One staff account. dept must be spelled as in insertDepartments, since the text itself is stored
// in MZ_User and again as CZYKS in MZ_CDMCUSER.
struct User {
    const char* id;
    const char* name;
    const char* dept;
    const char* type; // "医生" for doctors, empty for the other staff
    const char* headship;
    const char* title;
    // Points at a list above instead of copying it: a copied initializer_list does not keep its
    // elements alive, whereas the namespace-scope lists last for the whole program. insertRights
    // dereferences it unchecked, so it must not be null.
    const Role* role;
};

// Read twice, by insertUsers for the accounts and by insertRights for their commands, so an entry
// added here gets both. Ids starting with 1 are doctors, those starting with 2 other staff.
const User kUsers[] = {
    {"1001", "周明远", "内科", "医生", "科主任", "主任医师", &kDoctor},
    {"1002", "何晓梅", "内科", "医生", "", "主治医师", &kDoctor},
    {"1003", "郑浩然", "外科", "医生", "", "主治医师", &kDoctor},
    {"1004", "林雅静", "儿科", "医生", "", "副主任医师", &kDoctor},
    {"1005", "孙承志", "中医科", "医生", "", "主治中医师", &kDoctor},
    {"2001", "陈小燕", "挂号室", "", "挂号员", "", &kClerk},
    {"2002", "刘思琪", "收费室", "", "收费员", "", &kCashier},
    {"2003", "吴立群", "药房", "", "药剂师", "主管药师", &kPharmacist},
};

// hashPassword must hold a function: calling an empty std::function throws std::bad_function_call,
// by which time insertDemoData has already entered the departments.
void insertUsers(Connection& c, const std::function<QString(const QString&)>& hashPassword)
{
    // Hashed once before the loop, so all eight accounts hold the identical stored value.
    const QString password = hashPassword(QStringLiteral("123"));
    const QString sql = QStringLiteral(
        "INSERT INTO MZ_User (UserId, UserName, MedOffice, UseFlag, PassWord, DocNurseType, "
        "Headship, Distinction) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const User& x : kUsers)
        c.exec(sql, {u(x.id), u(x.name), u(x.dept), u("启用"), password, u(x.type),
                     u(x.headship), u(x.title)});
}

// Each operator's rights as the rights window stores them: the command's
// MZ_CDMC row copied, with the operator's name and department.
void insertRights(Connection& c)
{
    const QString insert =
        QStringLiteral("INSERT INTO MZ_CDMCUSER (XH, CDMCEN, CDMCCN, CZYMC, CZYKS) VALUES (?, ?, ?, ?, ?)");
    // User by user and command by command: five doctors with 3 commands, the clerk with 4, the
    // cashier with 8 and the pharmacist with 13 give 40 rows.
    for (const User& x : kUsers) {
        for (const char* command : *x.role) {
            // Looked up in the database so that XH and CDMCCN are those of the menu table and need
            // not be repeated here.
            QSqlQuery q = c.exec(QStringLiteral("SELECT XH, CDMCEN, CDMCCN FROM MZ_CDMC WHERE CDMCEN = ?"),
                                 {u(command)});
            // next() both steps to the first row and tells whether there is one. A misspelt
            // command therefore ends the whole run with its name in the message, rather than
            // leaving an operator without a right unnoticed.
            if (!q.next())
                throw SetupError(QStringLiteral("菜单命令 %1 不在 MZ_CDMC 中").arg(u(command)));
            // The values are copied out before finish(), after which the query can no longer
            // supply them. The operator's name and department are stored, not the UserId.
            const QVariantList row = {q.value(0), q.value(1), q.value(2), u(x.name), u(x.dept)};
            // Releases the SELECT before the same connection writes, so no open cursor is held
            // across the INSERT.
            q.finish();
            c.exec(insert, row);
        }
    }
}

// One drug, with prices per purchase unit but stock in retail units; split links the two. For
// X0001 a 盒 holds 24 粒, so 960 on hand are 40 boxes; for C0001 a kg holds 1000 g, so 5000 are 5
// kg.
struct Drug {
    // A class letter and four digits. makeDrugRow reads the letter and the last three digits, so
    // the text must not be empty, and numbers within a class must stay below 1000 for ZDYM to
    // remain distinct.
    const char* dm;
    // Not unique: 黄芪 and 黄芩 are both HQ, 党参 and 丹参 both DS, 熟地黄 and 生地黄 both SDH. dm tells such
    // drugs apart.
    const char* pym;
    const char* name;
    const char* alias;
    const char* spec;
    const char* doseUnit;
    const char* buyUnit;
    const char* retailUnit;
    double buyPrice;    // per purchase unit
    double retailPrice; // per purchase unit
    // Must not be zero, since makeDrugRow divides both prices by it. It is 1 where a drug is sold
    // in the unit it is bought in, such as X0026 by the 瓶.
    double split;       // retail units per purchase unit
    const char* kind;
    // May be 0: X0003 still gets its MZ_YF row, with nothing in stock.
    double onHand;      // pharmacy stock, retail units
};

// clang-format off
const Drug kDrugs[] = {
    // Western drugs
    {"X0001", "AMXLJN",     "阿莫西林胶囊",         "",          "0.25g*24粒",       "g",  "盒", "粒", 5.80,  8.50,  24,  "西药", 960},
    {"X0002", "TBABJN",     "头孢氨苄胶囊",         "",          "0.25g*24粒",       "g",  "盒", "粒", 4.20,  6.80,  24,  "西药", 480},
    {"X0003", "TBKWFSP",    "头孢克肟分散片",       "",          "0.1g*6片",         "g",  "盒", "片", 9.60,  15.80, 6,   "西药", 0},
    {"X0004", "LHMSP",      "罗红霉素片",           "",          "0.15g*12片",       "g",  "盒", "片", 4.50,  7.20,  12,  "西药", 360},
    {"X0005", "AQMSP",      "阿奇霉素片",           "",          "0.25g*6片",        "g",  "盒", "片", 8.80,  13.50, 6,   "西药", 180},
    {"X0006", "ZYFSXP",     "左氧氟沙星片",         "",          "0.5g*4片",         "g",  "盒", "片", 6.90,  11.20, 4,   "西药", 120},
    {"X0007", "JXZP",       "甲硝唑片",             "灭滴灵",    "0.2g*100片",       "g",  "瓶", "片", 3.20,  5.50,  100, "西药", 1000},
    {"X0008", "BLFHSJN",    "布洛芬缓释胶囊",       "",          "0.3g*20粒",        "g",  "盒", "粒", 7.50,  12.80, 20,  "西药", 400},
    {"X0009", "DYXAJFP",    "对乙酰氨基酚片",       "扑热息痛",  "0.5g*12片",        "g",  "盒", "片", 2.10,  3.50,  12,  "西药", 360},
    {"X0010", "FFAFWAP",    "复方氨酚烷胺片",       "",          "12片",             "片", "盒", "片", 4.80,  7.90,  12,  "西药", 240},
    {"X0011", "XBDPHSP",    "硝苯地平缓释片",       "",          "20mg*30片",        "mg", "盒", "片", 9.50,  15.60, 30,  "西药", 600},
    {"X0012", "BHSALDPP",   "苯磺酸氨氯地平片",     "氨氯地平",  "5mg*7片",          "mg", "盒", "片", 12.60, 19.80, 7,   "西药", 280},
    {"X0013", "KTPLP",      "卡托普利片",           "",          "25mg*100片",       "mg", "瓶", "片", 3.80,  6.20,  100, "西药", 1000},
    {"X0014", "YSEJSGP",    "盐酸二甲双胍片",       "二甲双胍",  "0.5g*20片",        "g",  "盒", "片", 3.60,  5.90,  20,  "西药", 800},
    {"X0015", "GLQTHSP",    "格列齐特缓释片",       "",          "30mg*30片",        "mg", "盒", "片", 18.50, 28.60, 30,  "西药", 300},
    {"X0016", "AMLZCRJN",   "奥美拉唑肠溶胶囊",     "",          "20mg*14粒",        "mg", "盒", "粒", 6.30,  10.50, 14,  "西药", 420},
    {"X0017", "DPLTP",      "多潘立酮片",           "",          "10mg*30片",        "mg", "盒", "片", 9.20,  14.80, 30,  "西药", 300},
    {"X0018", "MTSS",       "蒙脱石散",             "",          "3g*10袋",          "g",  "盒", "袋", 8.40,  13.20, 10,  "西药", 200},
    {"X0019", "LLTDP",      "氯雷他定片",           "",          "10mg*6片",         "mg", "盒", "片", 7.80,  12.50, 6,   "西药", 120},
    {"X0020", "YSXTLQP",    "盐酸西替利嗪片",       "西替利嗪",  "10mg*12片",        "mg", "盒", "片", 9.80,  15.20, 12,  "西药", 240},
    {"X0021", "WSSCP",      "维生素C片",            "维C",       "0.1g*100片",       "g",  "瓶", "片", 2.50,  4.00,  100, "西药", 1000},
    {"X0022", "WSSB1P",     "维生素B1片",           "",          "10mg*100片",       "mg", "瓶", "片", 2.00,  3.50,  100, "西药", 1000},
    {"X0023", "FFGCP",      "复方甘草片",           "",          "100片",            "片", "瓶", "片", 3.00,  5.00,  100, "西药", 1000},
    {"X0024", "SDACQWJ",    "沙丁胺醇气雾剂",       "",          "100μg*200揿",      "mg", "支", "支", 16.50, 25.80, 1,   "西药", 30},
    {"X0025", "HMSRG",      "红霉素软膏",           "",          "1%*10g",           "g",  "支", "支", 1.20,  2.00,  1,   "西药", 50},
    {"X0026", "PTTZSY",     "葡萄糖注射液",         "5%葡萄糖",  "5% 250ml:12.5g",   "ml", "瓶", "瓶", 2.80,  4.50,  1,   "西药", 120},
    {"X0027", "LHNZSY",     "氯化钠注射液",         "生理盐水",  "0.9% 250ml:2.25g", "ml", "瓶", "瓶", 2.50,  4.20,  1,   "西药", 150},
    {"X0028", "DSMSLSNZSY", "地塞米松磷酸钠注射液", "地塞米松",  "1ml:5mg*10支",     "mg", "盒", "支", 3.00,  5.00,  10,  "西药", 200},
    {"X0029", "ZSYTBQSN",   "注射用头孢曲松钠",     "头孢曲松",  "1.0g*10支",        "g",  "盒", "支", 28.00, 45.00, 10,  "西药", 100},
    {"X0030", "LSQDMSZSY",  "硫酸庆大霉素注射液",   "庆大霉素",  "2ml:8万单位*10支", "ml", "盒", "支", 4.50,  7.50,  10,  "西药", 200},
    // Patent medicines
    {"Z0001", "BLGKL",      "板蓝根颗粒",           "",          "10g*20袋",         "袋", "盒", "袋", 8.50,  13.50, 20,  "中成药", 400},
    {"Z0002", "LHQWJN",     "连花清瘟胶囊",         "",          "0.35g*24粒",       "粒", "盒", "粒", 11.80, 18.50, 24,  "中成药", 480},
    {"Z0003", "GMQRKL",     "感冒清热颗粒",         "",          "12g*10袋",         "袋", "盒", "袋", 9.60,  15.00, 10,  "中成药", 300},
    {"Z0004", "HXZQS",      "藿香正气水",           "",          "10ml*10支",        "支", "盒", "支", 6.80,  10.50, 10,  "中成药", 300},
    {"Z0005", "FFDSP",      "复方丹参片",           "",          "0.32g*60片",       "片", "瓶", "片", 5.80,  9.20,  60,  "中成药", 600},
    {"Z0006", "LWDHW",      "六味地黄丸",           "",          "0.18g*200丸",      "丸", "瓶", "瓶", 10.50, 16.80, 1,   "中成药", 40},
    {"Z0007", "YQJDP",      "银翘解毒片",           "",          "0.5g*24片",        "片", "盒", "片", 4.20,  6.80,  24,  "中成药", 480},
    {"Z0008", "SHLKFY",     "双黄连口服液",         "",          "10ml*10支",        "支", "盒", "支", 9.80,  15.60, 10,  "中成药", 300},
    {"Z0009", "XCHKL",      "小柴胡颗粒",           "",          "10g*10袋",         "袋", "盒", "袋", 8.20,  12.90, 10,  "中成药", 300},
    {"Z0010", "JZTJ",       "急支糖浆",             "",          "200ml",            "ml", "瓶", "瓶", 9.00,  14.50, 1,   "中成药", 40},
    {"Z0011", "FFCSHHP",    "复方草珊瑚含片",       "",          "0.44g*24片",       "片", "盒", "片", 5.60,  8.80,  24,  "中成药", 480},
    {"Z0012", "NHJDP",      "牛黄解毒片",           "",          "0.27g*24片",       "片", "盒", "片", 2.80,  4.60,  24,  "中成药", 480},
    {"Z0013", "PDLXYKFY",   "蒲地蓝消炎口服液",     "",          "10ml*10支",        "支", "盒", "支", 19.80, 31.50, 10,  "中成药", 200},
    // Herbs, bought and priced per kg, sold per gram
    {"C0001", "HQ",   "黄芪",   "",           "饮片", "g", "kg", "g", 60,   85,   1000, "中草药", 5000},
    {"C0002", "DG",   "当归",   "",           "饮片", "g", "kg", "g", 110,  150,  1000, "中草药", 4000},
    {"C0003", "DS",   "党参",   "",           "饮片", "g", "kg", "g", 130,  180,  1000, "中草药", 3000},
    {"C0004", "BZ",   "白术",   "",           "饮片", "g", "kg", "g", 80,   110,  1000, "中草药", 3000},
    {"C0005", "FL",   "茯苓",   "",           "饮片", "g", "kg", "g", 40,   58,   1000, "中草药", 5000},
    {"C0006", "GC",   "甘草",   "",           "饮片", "g", "kg", "g", 36,   52,   1000, "中草药", 6000},
    {"C0007", "SDH",  "熟地黄", "熟地",       "饮片", "g", "kg", "g", 45,   65,   1000, "中草药", 3000},
    {"C0008", "SDH",  "生地黄", "生地",       "饮片", "g", "kg", "g", 38,   55,   1000, "中草药", 3000},
    {"C0009", "BS",   "白芍",   "",           "饮片", "g", "kg", "g", 50,   72,   1000, "中草药", 3000},
    {"C0010", "CX",   "川芎",   "",           "饮片", "g", "kg", "g", 65,   90,   1000, "中草药", 3000},
    {"C0011", "CH",   "柴胡",   "",           "饮片", "g", "kg", "g", 120,  165,  1000, "中草药", 2000},
    {"C0012", "HQ",   "黄芩",   "",           "饮片", "g", "kg", "g", 56,   78,   1000, "中草药", 3000},
    {"C0013", "HL",   "黄连",   "",           "饮片", "g", "kg", "g", 280,  380,  1000, "中草药", 1000},
    {"C0014", "FBX",  "法半夏", "半夏",       "饮片", "g", "kg", "g", 260,  350,  1000, "中草药", 1500},
    {"C0015", "CP",   "陈皮",   "",           "饮片", "g", "kg", "g", 32,   46,   1000, "中草药", 4000},
    {"C0016", "GQZ",  "枸杞子", "枸杞",       "饮片", "g", "kg", "g", 85,   120,  1000, "中草药", 3000},
    {"C0017", "JYH",  "金银花", "银花",       "饮片", "g", "kg", "g", 330,  450,  1000, "中草药", 1000},
    {"C0018", "LQ",   "连翘",   "",           "饮片", "g", "kg", "g", 100,  140,  1000, "中草药", 2000},
    {"C0019", "GZ",   "桂枝",   "",           "饮片", "g", "kg", "g", 26,   38,   1000, "中草药", 3000},
    {"C0020", "MH",   "麻黄",   "",           "饮片", "g", "kg", "g", 36,   52,   1000, "中草药", 1500},
    {"C0021", "KXR",  "苦杏仁", "杏仁",       "饮片", "g", "kg", "g", 62,   88,   1000, "中草药", 2000},
    {"C0022", "JG",   "桔梗",   "",           "饮片", "g", "kg", "g", 55,   78,   1000, "中草药", 2000},
    {"C0023", "FZ",   "附子",   "制附片",     "饮片", "g", "kg", "g", 150,  210,  1000, "中草药", 1000},
    {"C0024", "CL",   "重楼",   "七叶一枝花", "饮片", "g", "kg", "g", 850,  1150, 1000, "中草药", 500},
    {"C0025", "DH",   "大黄",   "",           "饮片", "g", "kg", "g", 36,   52,   1000, "中草药", 2000},
    {"C0026", "BH",   "薄荷",   "",           "饮片", "g", "kg", "g", 30,   45,   1000, "中草药", 2000},
    {"C0027", "GG",   "葛根",   "",           "饮片", "g", "kg", "g", 22,   32,   1000, "中草药", 3000},
    {"C0028", "SY",   "山药",   "怀山药",     "饮片", "g", "kg", "g", 55,   78,   1000, "中草药", 3000},
    {"C0029", "SZR",  "酸枣仁", "枣仁",       "饮片", "g", "kg", "g", 480,  650,  1000, "中草药", 1000},
    {"C0030", "YZ",   "远志",   "",           "饮片", "g", "kg", "g", 170,  230,  1000, "中草药", 1000},
    {"C0031", "DS",   "丹参",   "",           "饮片", "g", "kg", "g", 45,   65,   1000, "中草药", 3000},
    {"C0032", "HH",   "红花",   "",           "饮片", "g", "kg", "g", 280,  380,  1000, "中草药", 1000},
    {"C0033", "DZ",   "杜仲",   "",           "饮片", "g", "kg", "g", 55,   78,   1000, "中草药", 2000},
    {"C0034", "SSG",  "生石膏", "石膏",       "饮片", "g", "kg", "g", 6,    10,   1000, "中草药", 5000},
    {"C0035", "HP",   "厚朴",   "",           "饮片", "g", "kg", "g", 45,   65,   1000, "中草药", 2000},
    {"C0036", "EJ",   "阿胶",   "",           "饮片", "g", "kg", "g", 2800, 3600, 1000, "中草药", 500},
    {"C0037", "WWZ",  "五味子", "",           "饮片", "g", "kg", "g", 150,  210,  1000, "中草药", 1000},
    {"C0038", "CQZ",  "车前子", "",           "饮片", "g", "kg", "g", 36,   52,   1000, "中草药", 2000},
    {"C0039", "SR",   "砂仁",   "",           "饮片", "g", "kg", "g", 420,  560,  1000, "中草药", 500},
    {"C0040", "CT",   "蝉蜕",   "",           "饮片", "g", "kg", "g", 550,  750,  1000, "中草药", 300},
};
// clang-format on

// One drug's describing values as the dictionary and every stock row hold
// them; the derived per-retail-unit prices are computed once so that the
// pharmacy copy matches the dictionary to the last bit.
struct DrugRow {
    QString dm, pym, zdym, ypmc, ypbm, gg, jldw, grdw, rkdw, lsdw;
    // grdj and lsdj are per purchase unit, grdjcfh and cfhdj the same two per retail unit. Whoever
    // changes lsdj or cfl afterwards must also set cfhdj, because nothing recomputes it by itself.
    double grdj = 0, grdjcfh = 0, lsdj = 0, cfl = 0, cfhdj = 0;
    QString ypfl;

    // Positional: the sixteen values must stand in the order of kDrugColumns. A column added to
    // one has to be added to the other and to the question marks in insertDrugsAndStock.
    QVariantList binds() const
    {
        return {dm, pym, zdym, ypmc, ypbm, gg, jldw, grdw, rkdw, lsdw,
                grdj, grdjcfh, lsdj, cfl, cfhdj, ypfl};
    }
};

DrugRow makeDrugRow(const Drug& d)
{
    DrugRow r;
    r.dm = u(d.dm);
    // User code: the class letter becomes a digit (X 1, Z 2, C 3) before the number.
    const QChar kindLetter = r.dm.at(0);
    // Any letter other than X and Z falls through to 3, so a new drug class would need a branch of
    // its own.
    const char kindDigit = kindLetter == QLatin1Char('X') ? '1'
                         : kindLetter == QLatin1Char('Z') ? '2'
                                                          : '3';
    // X0001 becomes 1001, Z0013 becomes 2013 and C0024 becomes 3024; the first digit of the number
    // is dropped.
    r.zdym = QLatin1Char(kindDigit) + r.dm.right(3);
    r.pym = u(d.pym);
    r.ypmc = u(d.name);
    r.ypbm = u(d.alias);
    r.gg = u(d.spec);
    r.jldw = u(d.doseUnit);
    r.grdw = u(d.buyUnit);
    r.rkdw = r.grdw;
    r.lsdw = u(d.retailUnit);
    r.grdj = d.buyPrice;
    r.lsdj = d.retailPrice;
    r.cfl = d.split;
    // For X0001 8.50 / 24 gives 0.3542. Because of the rounding, 24 times this is 8.5008, so the
    // price per purchase unit cannot be rebuilt exactly from it.
    r.cfhdj = roundTo(d.retailPrice / d.split, 4);
    r.grdjcfh = d.buyPrice / d.split; // as the dictionary recomputes it: never rounded
    r.ypfl = u(d.kind);
    return r;
}

// The columns both tables have in common, in the order of DrugRow::binds(); MZ_YF adds CFHSL
// behind them. The names are ASCII, which is why QLatin1String is enough.
const char* const kDrugColumns =
    "DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, RKDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, YPFL";

// Writes the dictionary MZ_YD and the pharmacy stock MZ_YF together: 83 drugs give 83 dictionary
// rows and 84 stock rows, the extra one being the second batch at the end.
void insertDrugsAndStock(Connection& c)
{
    const QString ydSql = QStringLiteral("INSERT INTO MZ_YD (%1) VALUES "
                                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(QLatin1String(kDrugColumns));
    const QString yfSql = QStringLiteral("INSERT INTO MZ_YF (%1, CFHSL) VALUES "
                                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(QLatin1String(kDrugColumns));

    for (const Drug& d : kDrugs) {
        const DrugRow row = makeDrugRow(d);
        c.exec(ydSql, row.binds());
        // A separate list, as the quantity must come last and belongs to the MZ_YF insert alone.
        QVariantList stock = row.binds();
        stock << d.onHand;
        c.exec(yfSql, stock);
    }

    // A second batch of amoxicillin, bought in when the retail price had gone
    // up: same drug and purchase price, its own row because the price differs.
    DrugRow later = makeDrugRow(kDrugs[0]);
    // The purchase price, split and codes remain those of kDrugs[0], so amoxicillin has to stay
    // the first entry of that table.
    later.lsdj = 9.60;
    // makeDrugRow had worked this out from 8.50, so it is computed anew: 9.60 / 24 = 0.4, against
    // 0.3542 in the first row.
    later.cfhdj = roundTo(later.lsdj / later.cfl, 4);
    QVariantList stock = later.binds();
    // 480 粒 are 20 boxes; with the 960 of the first row the pharmacy holds 1440 over two rows.
    // MZ_YD keeps its single row for the drug, at 8.50.
    stock << 480.0;
    c.exec(yfSql, stock);
}

// Fills two type dictionaries and then the items that use their names. The items store those names
// as text, not the codes, so a spelling changed in one place has to be changed in the other.
void insertChargeItems(Connection& c)
{
    // The categories (MZ_XMDL) come with every clinic.
    insertCodeNames(c, "MZ_YBLX", "医保类型", {{"01", "甲类"}, {"02", "乙类"}, {"03", "自费"}});
    insertCodeNames(c, "MZ_HLLX", "合疗类型", {{"01", "合疗"}, {"02", "非合疗"}});

    struct Item {
        const char* code;
        const char* pym;
        // Names a category of MZ_XMDL, which is expected to be filled beforehand. The items use
        // 检查费, 化验费, 治疗费 and 材料费.
        const char* category;
        const char* name;
        const char* unit;
        double price;
        // 1 or 0, unlike the 启用 and 停用 texts of departments; item 017, with its scrapped
        // equipment, is the one entered with 0.
        int inUse;
        const char* insurance;
        const char* coop;
        const char* note;
    };
    // clang-format off
    static const Item items[] = {
        {"001", "XDT",    "检查费", "心电图",       "次", 25.00, 1, "甲类", "合疗",   "十二导联"},
        {"002", "BC",     "检查费", "B超",          "次", 80.00, 1, "乙类", "合疗",   "单部位"},
        {"003", "XBXG",   "检查费", "胸部X光",      "次", 60.00, 1, "乙类", "合疗",   "正位片"},
        {"004", "XCG",    "化验费", "血常规",       "次", 20.00, 1, "甲类", "合疗",   ""},
        {"005", "NCG",    "化验费", "尿常规",       "次", 15.00, 1, "甲类", "合疗",   ""},
        {"006", "GGN",    "化验费", "肝功能",       "次", 60.00, 1, "乙类", "合疗",   ""},
        {"007", "XTCD",   "化验费", "血糖测定",     "次", 8.00,  1, "甲类", "合疗",   "快速血糖"},
        {"008", "JMZS",   "治疗费", "静脉注射",     "次", 5.00,  1, "甲类", "合疗",   ""},
        {"009", "JRZS",   "治疗费", "肌肉注射",     "次", 3.00,  1, "甲类", "合疗",   ""},
        {"010", "JMSY",   "治疗费", "静脉输液",     "次", 8.00,  1, "甲类", "合疗",   "第一组"},
        {"011", "ZJ",     "治疗费", "针灸",         "次", 30.00, 1, "乙类", "合疗",   ""},
        {"012", "TN",     "治疗费", "推拿",         "次", 40.00, 1, "自费", "非合疗", "三十分钟"},
        {"013", "BG",     "治疗费", "拔罐",         "次", 15.00, 1, "自费", "非合疗", ""},
        {"014", "HY",     "治疗费", "换药",         "次", 10.00, 1, "甲类", "合疗",   "小换药"},
        {"015", "SYQ",    "材料费", "输液器",       "套", 3.50,  1, "甲类", "合疗",   "一次性"},
        {"016", "YCXZSQ", "材料费", "一次性注射器", "支", 0.80,  1, "甲类", "合疗",   "5ml"},
        {"017", "HWXLL",  "治疗费", "红外线理疗",   "次", 12.00, 0, "自费", "非合疗", "设备已报废"},
    };
    // clang-format on
    const QString sql = QStringLiteral(
        "INSERT INTO MZ_SFXM (收费代码, 拼音码, 自定义码, 项目大类, 收费项目, 单位, 单价, "
        "使用标志, 医保类型, 合疗类型, 说明1, 说明2, 说明3) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Thirteen binds for thirteen columns, matched by position; the item code is bound twice, for
    // 收费代码 and 自定义码. The two trailing QString() are null, whereas an empty note arrives as an
    // empty string.
    for (const Item& i : items)
        c.exec(sql, {u(i.code), u(i.pym), u(i.code), u(i.category), u(i.name), u(i.unit),
                     i.price, i.inUse, u(i.insurance), u(i.coop), u(i.note), QString(),
                     QString()});
}

// kDrugs stores unit and class names as text, not as codes of these lists, so a unit used there
// should also be listed here; nothing in these functions checks that.
void insertDrugDictionaries(Connection& c)
{
    // Covers the buyUnit values 盒, 瓶, 支 and kg; 袋 is listed although no entry of kDrugs is bought
    // by it.
    insertCodeNames(c, "MZ_BZ", "进货包装",
                    {{"01", "盒"}, {"02", "瓶"}, {"03", "袋"}, {"04", "支"}, {"05", "kg"}});
    // Covers the retailUnit values; herbs are sold in g, and ml is listed although no entry of
    // kDrugs is sold by it.
    insertCodeNames(c, "MZ_DW", "零售单位",
                    {{"01", "片"}, {"02", "粒"}, {"03", "支"}, {"04", "袋"}, {"05", "瓶"},
                     {"06", "g"}, {"07", "ml"}});
    insertCodeNames(c, "MZ_JLDW", "剂量单位",
                    {{"01", "mg"}, {"02", "g"}, {"03", "ml"}, {"04", "片"}, {"05", "粒"},
                     {"06", "袋"}, {"07", "支"}, {"08", "丸"}});
    insertCodeNames(c, "MZ_JX", "剂型",
                    {{"01", "片剂"}, {"02", "胶囊剂"}, {"03", "颗粒剂"}, {"04", "注射剂"},
                     {"05", "口服液"}, {"06", "饮片"}, {"07", "丸剂"}, {"08", "糖浆剂"},
                     {"09", "软膏剂"}, {"10", "气雾剂"}});
    // The three values of Drug::kind, in the order of the class digits 1 to 3 that makeDrugRow
    // puts into ZDYM.
    insertCodeNames(c, "MZ_YPDL", "药品大类", {{"01", "西药"}, {"02", "中成药"}, {"03", "中草药"}});
}

// Neither pinyin nor meaning is unique in these lists: tid and qid share MRSC, and an infusion is
// there as 静脉滴注, 静滴 and 输液. Rows are told apart by their code or number.
void insertUsageDictionaries(Connection& c)
{
    insertCodePinyinNames(c, "MZ_YYFS", "DM", "YYFS",
                          {{"01", "KF", "口服"},
                           {"02", "JMDZ", "静脉滴注"},
                           {"03", "JRZS", "肌肉注射"},
                           {"04", "PXZS", "皮下注射"},
                           {"05", "WY", "外用"},
                           {"06", "HF", "含服"},
                           {"07", "WHXR", "雾化吸入"},
                           // The short forms doctors write for an infusion.
                           {"08", "JD", "静滴"},
                           {"09", "SY", "输液"}});
    // Codes are the Latin abbreviations doctors write, so both can be typed.
    insertCodePinyinNames(c, "MZ_ZXPL", "DM", "ZXPL",
                          {{"qd", "MRYC", "每日一次"},
                           {"bid", "MRLC", "每日两次"},
                           {"tid", "MRSC", "每日三次"},
                           {"qid", "MRSC", "每日四次"},
                           {"qn", "MWYC", "每晚一次"},
                           {"qod", "GRYC", "隔日一次"},
                           {"prn", "BYS", "必要时"}});
    // The order is data here: 水煎服 gets XH 1 and 研末冲服 XH 5, so new entries belong at the end if the
    // existing numbers are to stay.
    insertNumbered(c, "MZ_ZCYYYFS", "YYFS",
                   {{"SJF", "水煎服"},
                    {"CF", "冲服"},
                    {"WY", "外用"},
                    {"DCY", "代茶饮"},
                    {"YMCF", "研末冲服"}});
    insertNumbered(c, "MZ_YFBZ", "YFBZ",
                   {{"XJ", "先煎"},
                    {"HX", "后下"},
                    {"BJ", "包煎"},
                    {"LJ", "另煎"},
                    {"YH", "烊化"},
                    {"CF", "冲服"}});
    // Codes 01 to 04 agree with those in insertDepartments, the later ones do not: 05 is 检验科 here
    // and 挂号室 there. A code from one table must not be used to look up the other.
    insertCodePinyinNames(c, "MZ_ZXKS", "DM", "ZXKS",
                          {{"01", "NK", "内科"},
                           {"02", "WK", "外科"},
                           {"03", "EK", "儿科"},
                           {"04", "ZYK", "中医科"},
                           {"05", "JYK", "检验科"},
                           {"06", "FSK", "放射科"},
                           {"07", "ZLS", "治疗室"},
                           {"08", "MZYF", "门诊药房"}});
}

// Fills two lists of ready-made text, addresses and diagnoses. The other insert functions here do
// not refer to them, so entries can be changed without touching those.
void insertCommonEntries(Connection& c)
{
    insertCodePinyinNames(c, "MZ_DZDM", "DM", "DZ",
                          {{"01", "QSZDJ", "青石镇东街"},
                           {"02", "QSZXJ", "青石镇西街"},
                           {"03", "LHXLHC", "柳河乡柳河村"},
                           {"04", "LHXNWC", "柳河乡南湾村"},
                           {"05", "FQJDCLL", "凤栖街道长乐路"},
                           {"06", "FQJDHPSQ", "凤栖街道和平社区"},
                           {"07", "BSZBSC", "白沙镇白沙村"},
                           {"08", "BSZXMC", "白沙镇新民村"}});
    insertCodePinyinNames(c, "MZ_MZCYZD", "DM", "MZZD",
                          {{"01", "SHXDGR", "上呼吸道感染"},
                           {"02", "JXWCY", "急性胃肠炎"},
                           {"03", "GXY", "高血压"},
                           {"04", "2XTNB", "2型糖尿病"},
                           {"05", "GM", "感冒"},
                           {"06", "KS", "咳嗽"},
                           {"07", "SM", "失眠"},
                           {"08", "YT", "腰痛"},
                           {"09", "JXZQGY", "急性支气管炎"},
                           {"10", "MXWY", "慢性胃炎"},
                           {"11", "TT", "头痛"},
                           {"12", "SZ", "湿疹"}});
}

} // namespace

// Runs plain INSERTs without looking for rows already present, so it expects tables that exist and
// do not yet hold these rows. MZ_CDMC must be filled first, or insertRights throws. No transaction
// is opened here and exceptions pass through, so keeping or undoing a partial fill is up to the
// caller.
void insertDemoData(Connection& c, const std::function<QString(const QString&)>& hashPassword)
{
    insertDepartments(c);
    insertUsers(c, hashPassword);
    insertRights(c);
    insertDrugDictionaries(c);
    insertDrugsAndStock(c);
    // Called once the MZ_YF quantities are in place, the second amoxicillin batch included;
    // nowStamp() is evaluated once, so a single stamp is handed over for the whole call.
    insertOpeningBalances(c, nowStamp());
    insertChargeItems(c);
    insertUsageDictionaries(c);
    insertCommonEntries(c);
}

} // namespace zorvel::schema
