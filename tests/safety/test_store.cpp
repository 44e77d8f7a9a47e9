// The rules kept in memory from a login on: read once, checked without a
// statement, read again only after a rule table or the dictionary changed
// (on any workstation), kept when the database cannot be reached; and what
// is stored beside them: a patient's allergies, a prescription's pregnancy
// and the doctor's reason, and a stored prescription checked again as the
// pharmacy sees it.
#include "safety/PatientSafety.h"
#include "safety/RuleStore.h"
#include "startup/LoginContext.h"
#include "startup/LoginRules.h"
#include "support/TestDb.h"

#include <QSqlQuery>

using namespace zorvel;
using namespace zorvel::test;
using namespace zorvel::safety;

namespace {

Context withLines(std::vector<Line> lines)
{
    Context c;
    c.sex = QStringLiteral("男");
    c.current.lines = std::move(lines);
    return c;
}

Line herb(const char* name, double grams)
{
    return {QString(), QString::fromUtf8(name), grams, QStringLiteral("g"), LineKind::Herbal};
}

qint64 statements(Connection& c)
{
    return c.traffic().statements;
}

using RuleStoreTest = DbTest;

TEST_P(RuleStoreTest, ALoginReadsTheRulesOnceAndAChangeIsReadAgain)
{
    LoginContext ctx;
    ASSERT_EQ(LoginRules(db()).login(QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("123"), false, ctx),
              LoginRules::Outcome::Ok);
    const Context asarum = withLines({herb("细辛", 6), herb("甘草", 6), herb("海藻", 10)});
    const std::vector<QString> stopped = {QStringLiteral("十八反"), QStringLiteral("超剂量")};
    auto kinds = [](const std::vector<Finding>& f) {
        std::vector<QString> out;
        for (const Finding& x : f)
            out.push_back(x.kindText);
        return out;
    };

    // Checking, and taking the rules for it, runs no statement.
    const qint64 before = statements(db());
    const std::shared_ptr<const Rules> atLogin = rulesOf(db());
    EXPECT_EQ(kinds(check(*atLogin, asarum)), stopped);
    EXPECT_EQ(statements(db()), before);
    // Looking for changes is one statement while there are none.
    EXPECT_EQ(refreshed(db()), atLogin);
    EXPECT_EQ(statements(db()), before + 1);

    // Another workstation changes a limit and a pair: seen at the next look,
    // not before.
    auto other = database().connect();
    other->exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 8 WHERE YCMC = '细辛'"));
    other->exec(QStringLiteral("DELETE FROM MZ_PWJJ WHERE YWB = '海藻'"));
    EXPECT_EQ(kinds(check(*rulesOf(db()), asarum)), stopped);
    const std::shared_ptr<const Rules> changed = refreshed(db());
    EXPECT_NE(changed, atLogin);
    EXPECT_TRUE(check(*changed, asarum).empty());
    EXPECT_EQ(rulesOf(db()), changed);

    // A drug's allergy class in the dictionary counts too.
    Context allergic = withLines({{QStringLiteral("X0018"), QStringLiteral("蒙脱石散"), 3, QStringLiteral("g"), LineKind::Western}});
    allergic.allergies = {QStringLiteral("碘造影剂")};
    EXPECT_TRUE(check(*changed, allergic).empty());
    other->exec(QStringLiteral("UPDATE MZ_YD SET GMLB = '碘造影剂' WHERE DM = 'X0018'"));
    EXPECT_EQ(check(*refreshed(db()), allergic).size(), 1u);

    // Emptied at once (the server by TRUNCATE): counted all the same.
    other->exec(dialect::emptyTable(other->dialect(), QStringLiteral("MZ_JLSX")));
    EXPECT_TRUE(check(*refreshed(db()), withLines({herb("细辛", 30)})).empty());
}

// A database that cannot be reached keeps the rules read before; one made
// before the rule tables checks by those a new clinic starts with.
TEST_P(RuleStoreTest, UnreadableRulesFallBackToThoseKeptOrThoseShipped)
{
    db().exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 8 WHERE YCMC = '细辛'"));
    const std::shared_ptr<const Rules> read = loadAtLogin(db());
    const Context six = withLines({herb("细辛", 6)});
    EXPECT_TRUE(check(*read, six).empty());
    db().exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 2 WHERE YCMC = '细辛'"));
    db().exec(QStringLiteral("DROP TABLE MZ_PWJJ"));
    EXPECT_EQ(refreshed(db()), read); // changed, but no longer readable

    const std::shared_ptr<const Rules> older = loadAtLogin(db());
    EXPECT_EQ(check(*older, six).size(), 1u); // 细辛 3 g, as shipped
    EXPECT_EQ(older->rows().pairs.size(), Rules::shipped().rows().pairs.size());
}

ZORVEL_BOTH_BACKENDS(RuleStoreTest);

using PatientSafetyTest = DbTest;

// Allergies are kept by identity number when there is one, else by name and
// telephone; each once.
TEST_P(PatientSafetyTest, AllergiesByIdentityNumberElseNameAndTelephone)
{
    const Patient byId{QStringLiteral("110101199001011234"), QStringLiteral("王芳"), QStringLiteral("13800000001")};
    const Patient sameNameOtherId{QStringLiteral("110101199202022345"), QStringLiteral("王芳"), QStringLiteral("13800000001")};
    const Patient noId{QString(), QStringLiteral("王芳"), QStringLiteral("13800000001")};
    const Patient otherPhone{QString(), QStringLiteral("王芳"), QStringLiteral("13900000009")};

    EXPECT_TRUE(addAllergy(db(), noId, QStringLiteral(" 磺胺类 "), QStringLiteral("周明远")));
    EXPECT_TRUE(addAllergy(db(), byId, QStringLiteral("青霉素类"), QStringLiteral("周明远")));
    EXPECT_FALSE(addAllergy(db(), byId, QStringLiteral("青霉素类"), QStringLiteral("周明远")));
    EXPECT_TRUE(addAllergy(db(), byId, QStringLiteral("阿司匹林"), QStringLiteral("刘思琪")));
    EXPECT_FALSE(addAllergy(db(), byId, QStringLiteral("  "), QStringLiteral("周明远")));

    EXPECT_EQ(allergiesOf(db(), byId), (QStringList{"磺胺类", "青霉素类", "阿司匹林"}));
    EXPECT_EQ(allergiesOf(db(), sameNameOtherId), QStringList{"磺胺类"});
    EXPECT_EQ(allergiesOf(db(), noId), QStringList{"磺胺类"});
    EXPECT_TRUE(allergiesOf(db(), otherPhone).isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Operator FROM MZ_GMS WHERE GMYW = '阿司匹林'")).toString(),
              QStringLiteral("刘思琪"));

    EXPECT_TRUE(removeAllergy(db(), byId, QStringLiteral("青霉素类")));
    EXPECT_FALSE(removeAllergy(db(), otherPhone, QStringLiteral("磺胺类")));
    EXPECT_EQ(allergiesOf(db(), byId), (QStringList{"磺胺类", "阿司匹林"}));
}

// A prescription stored with the pregnancy and the doctor's reason, checked
// again as the pharmacy sees it: per dose (not times the 付数), with the
// visit's other prescriptions of its day (not those refunded or of another
// day) and the patient's allergies as kept now.
TEST_P(PatientSafetyTest, AStoredPrescriptionIsCheckedAgainWithTheReasonStoredForIt)
{
    Connection& c = db();
    const QString visit = QStringLiteral("9001");
    const auto chargeRow = [&](const char* number, const char* created, const char* refunded) {
        c.exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, MZSEX, MZAGEONE, MZTEL, SFZH, SFXM, CreateDate, "
                              "SFDate, TFDate, FYDate, TYDate) VALUES (?, ?, '李娟', '女', '28', '13700000002', '', "
                              "'药品费', ?, '1900-01-01 00:00:00', ?, '1900-01-01 00:00:00', '1900-01-01 00:00:00')"),
               {visit, QString::fromLatin1(number), QString::fromLatin1(created), QString::fromLatin1(refunded)});
    };
    const auto line = [&](const char* number, int sub, const char* code, const char* name, double dose, int doses,
                          const char* kind) {
        c.exec(QStringLiteral("INSERT INTO MZ_CFXX (MZID, MZCFH, MAINFZH, SUBFZH, DM, CFLR, YCJL, JLDW, ZYFS, SL, YPFL) "
                              "VALUES (?, ?, 1, ?, ?, ?, ?, 'g', ?, ?, ?)"),
               {visit, QString::fromLatin1(number), sub, QString::fromLatin1(code), QString::fromUtf8(name), dose, doses,
                dose * doses, QString::fromUtf8(kind)});
    };
    chargeRow("260310090000", "2026-03-10 09:00:00", "1900-01-01 00:00:00");
    line("260310090000", 1, "C0006", "甘草", 6, 7, "中草药");
    line("260310090000", 2, "C0032", "红花", 6, 7, "中草药");
    line("260310090000", 3, "", "细辛", 3, 7, "中草药"); // 21 g in all: per dose it is within the limit
    chargeRow("260310093000", "2026-03-10 09:30:00", "1900-01-01 00:00:00");
    line("260310093000", 1, "X0001", "阿莫西林胶囊", 0.5, 1, "西药");
    line("260310093000", 2, "", "海藻", 10, 1, "中草药");
    chargeRow("260310100000", "2026-03-10 10:00:00", "2026-03-10 10:30:00"); // refunded
    line("260310100000", 1, "", "甘遂", 1, 1, "中草药");
    chargeRow("260309090000", "2026-03-09 09:00:00", "1900-01-01 00:00:00"); // the day before
    line("260309090000", 1, "", "芫花", 1, 1, "中草药");
    addAllergy(c, {QString(), QStringLiteral("李娟"), QStringLiteral("13700000002")}, QStringLiteral("青霉素类"),
               QStringLiteral("周明远"));

    const QString number = QStringLiteral("260310090000");
    EXPECT_EQ(readReview(c, visit, number)->pregnant, std::nullopt);
    writeReview(c, visit, number,
                {true, QStringLiteral(" 已与患者说明，活血所需 "), QStringLiteral("周明远"), QStringLiteral("2026-03-10 09:01:02")});

    const std::optional<StoredCheck> seen = checkStored(c, *loadAtLogin(c), visit, number);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->review.pregnant, std::optional<bool>(true));
    EXPECT_EQ(seen->review.reason, QStringLiteral("已与患者说明，活血所需"));
    EXPECT_EQ(seen->review.doctor, QStringLiteral("周明远"));
    EXPECT_EQ(seen->review.time, QStringLiteral("2026-03-10 09:01:02"));
    EXPECT_EQ(seen->context.sex, QStringLiteral("女"));
    EXPECT_EQ(seen->context.age, 28);
    ASSERT_EQ(seen->context.others.size(), 1u);
    EXPECT_EQ(seen->context.others[0].number, QStringLiteral("260310093000"));
    QStringList said;
    for (const Finding& f : seen->findings)
        said << f.kindText + QLatin1Char('|') + f.names.join(QLatin1Char(','));
    EXPECT_EQ(said, (QStringList{"十八反|甘草,海藻", "妊娠慎用|红花", "过敏|阿莫西林胶囊"}));

    // Saved again without a reason: the doctor and time go with it.
    writeReview(c, visit, number, {false, QString(), QStringLiteral("周明远"), QStringLiteral("2026-03-10 09:05:00")});
    const std::optional<Review> plain = readReview(c, visit, number);
    EXPECT_EQ(plain->pregnant, std::optional<bool>(false));
    EXPECT_FALSE(plain->overridden());
    EXPECT_TRUE(plain->doctor.isEmpty() && plain->time.isEmpty());
    EXPECT_FALSE(checkStored(c, Rules::shipped(), visit, QStringLiteral("999999999999")).has_value());
}

ZORVEL_BOTH_BACKENDS(PatientSafetyTest);

} // namespace
