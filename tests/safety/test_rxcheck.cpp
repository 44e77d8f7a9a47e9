// zorvel-rxcheck as it is run: a prescription on standard input, a line out
// per problem, the exit status saying the worst of them, malformed lines
// named; the rules a new clinic starts with, or a clinic's own.
#include "support/TestDb.h"

#include <QProcess>
#include <QStringList>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// A code of -1 means the program gave no exit status: it did not start, overran its time or
// crashed. The tests expect 0 to 4, so -1 matches none of them.
struct Ran {
    int code = -1;
    QStringList out;
    QString err;
};

// Starts a fresh process per call, so no state carries over between cases. Failures are added with
// ADD_FAILURE because gtest's fatal ASSERT macros need a function returning void; the caller then
// gets a default Ran.
Ran rxcheck(const QString& input, const QStringList& args = {})
{
    QProcess p;
    p.start(QStringLiteral(ZORVEL_RXCHECK_EXE), args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "zorvel-rxcheck did not start";
        return {};
    }
    p.write(input.toUtf8());
    // Signals end of input. A program reading standard input to its end would otherwise wait until
    // the 60-second limit below.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "zorvel-rxcheck did not finish";
        return {};
    }
    Ran r;
    // QProcess gives a meaningful exitCode() only after a normal exit, so a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Skipping empty parts drops the piece after the last newline, so silence gives an empty list
    // and out.size() counts findings.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(RxCheck, ExitStatusAndLinesForTheRulesOfANewClinic)
{
    // The header holds sex, age, pregnancy flag and allergies; each drug line holds name, dose and
    // unit. Status 0 means no finding, 1 warnings at worst, 2 a prohibition: 细辛 at 6 g against a
    // limit of 3 g gives 2, 红花 in pregnancy gives 1. A pregnancy flag on a man gives 0.
    struct Case {
        const char* what;
        const char* input;
        int code;
        QStringList out;
    } const cases[] = {
        {"a clean 四君子汤", "男\t45\t0\t\n人参\t9\tg\n白术\t9\tg\n茯苓\t9\tg\n炙甘草\t6\tg\n", 0, {}},
        {"甘草 with 海藻", "男\t45\t0\t\n炙甘草\t6\tg\n海藻\t10\tg\n", 2, {"十八反\t禁止\t炙甘草,海藻\t甘草反海藻"}},
        {"附子 with 半夏", "男\t45\t0\n附子\t9\tg\n法半夏\t9\tg\n", 2, {"十八反\t禁止\t附子,法半夏\t乌头反半夏"}},
        {"人参 with 藜芦", "女\t30\t0\t\n人参\t6\tg\n藜芦\t1\tg\n", 2, {"十八反\t禁止\t人参,藜芦\t藜芦反参"}},
        {"丁香 with 郁金", "女\t30\t0\t\n丁香\t3\tg\n郁金\t9\tg\n", 2, {"十九畏\t禁止\t丁香,郁金\t丁香畏郁金"}},
        {"甘松 with 甘遂", "女\t30\t0\t\n甘松\t6\tg\n甘遂\t1\tg\n", 0, {}},
        {"三棱 and 莪术 for a pregnant woman", "女\t30\t1\t\n三棱\t9\tg\n莪术\t9\tg\n", 2,
         {"妊娠禁用\t禁止\t三棱\t三棱孕妇禁用", "妊娠禁用\t禁止\t莪术\t莪术孕妇禁用"}},
        {"红花 for a pregnant woman only warns", "女\t30\t1\t\n红花\t6\tg\n", 1, {"妊娠慎用\t警告\t红花\t红花孕妇慎用"}},
        {"the same for a man", "男\t30\t1\t\n三棱\t9\tg\n红花\t6\tg\n", 0, {}},
        {"细辛 6 g", "男\t45\t0\t\n细辛\t6\tg\n", 2,
         {"超剂量\t禁止\t细辛\t细辛（小毒）每付最多3g，此处6g（散剂每次服0.5～1g）"}},
        {"amoxicillin for a patient allergic to penicillins, by the name alone", "女\t30\t0\t青霉素类,磺胺类\n阿莫西林胶囊\t0.5\tg\n",
         2, {"过敏\t禁止\t阿莫西林胶囊\t患者对青霉素类过敏，阿莫西林胶囊属青霉素类"}},
        {"a duplicate only warns; Windows line ends and a blank line", "男\t\t0\t\r\n\r\n甘草\t6\tg\r\n炙甘草\t6\tg\r\n", 1,
         {"重复用药\t警告\t甘草,炙甘草\t同一处方中两味药同为甘草"}},
        {"a header alone", "男\t45\t0\t\n", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran r = rxcheck(QString::fromUtf8(c.input));
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // Compares whole lines in order, so a change of wording, tab layout or order of findings
        // fails here.
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(RxCheck, AMalformedLineIsNamedWithStatus3)
{
    struct Case {
        const char* input;
        const char* named; // the start of the message on standard error
    } const cases[] = {
        {"", "zorvel-rxcheck: 第1行：缺少表头"},
        {"男\t45\n甘草\t6\tg\n", "zorvel-rxcheck: 第1行：表头"},
        {"男性\t45\t0\t\n", "zorvel-rxcheck: 第1行：性别“男性”"},
        {"女\t三十\t0\t\n", "zorvel-rxcheck: 第1行：年龄“三十”"},
        {"女\t30\t是\t\n", "zorvel-rxcheck: 第1行：妊娠“是”"},
        {"女\t30\t0\t\n甘草\t6\tg\n海藻\t十\tg\n", "zorvel-rxcheck: 第3行：剂量“十”"},
        {"女\t30\t0\t\n甘草\t6\n", "zorvel-rxcheck: 第2行：药品行"},
        {"女\t30\t0\t\n\n\t6\tg\n", "zorvel-rxcheck: 第3行：药品名称为空"},
        {"女\t30\t0\t\n甘草\t-6\tg\n", "zorvel-rxcheck: 第2行：剂量“-6”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Ran r = rxcheck(QString::fromUtf8(c.input));
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.named))) << r.err.toStdString();
    }
    // The prescription is well formed, so status 4 can come only from the unknown option and stays
    // distinct from 3 for bad input.
    const Ran bad = rxcheck(QStringLiteral("男\t1\t0\n"), {QStringLiteral("--frobnicate")});
    EXPECT_EQ(bad.code, 4);
}

// A connection text that cannot be read is refused naming what is wrong,
// without showing the text: it holds the password.
TEST(RxCheck, AnUnreadableConnectionTextIsNamedWithoutItsPassword)
{
    // An empty entry in the host list, a port above 65535 and an unclosed quote; the password
    // stands before or after the fault, or is the faulty value itself.
    struct Case {
        const char* conninfo;
        const char* named; // in the message on standard error
    } const cases[] = {
        {"host=db1,,db2 dbname=clinic user=desk password=Hidden-7431", "host"},
        {"dbname=clinic user=desk password=Hidden-7431 port=99999", "port"},
        {"dbname=clinic password='Hidden-7431", "password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conninfo);
        const Ran r = rxcheck(QStringLiteral("男\t45\t0\t\n甘草\t6\tg\n"),
                              {QStringLiteral("--server"), QString::fromUtf8(c.conninfo)});
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Hidden-7431"))) << r.err.toStdString();
    }
}

using RxCheckClinic = DbTest;

// A clinic's own rules and dictionary: a drug of the dictionary is checked
// as its class says, any other by its name.
TEST_P(RxCheckClinic, TheClinicsRulesAndDictionaryDecide)
{
    // Lifts the limit from the shipped 3 g to 8 g, so the 6 g below passes.
    db().exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 8 WHERE YCMC = '细辛'"));
    db().exec(QStringLiteral("UPDATE MZ_YD SET GMLB = '无' WHERE DM = 'X0029'"));
    // A Western drug named like a herb is no herb of the prescription.
    db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, YPFL) VALUES ('X0099', '海藻', '西药')"));
    const QStringList clinic = {server() ? QStringLiteral("--server") : QStringLiteral("--embedded"), database().address()};
    const QString input = QStringLiteral("女\t30\t0\t头孢菌素类\n细辛\t6\tg\n注射用头孢曲松钠\t1\tg\n甘草\t6\tg\n海藻\t10\tg\n");

    // Run without a database, as the baseline: it shows that the same input does raise findings
    // under the shipped rules.
    const Ran shipped = rxcheck(input);
    EXPECT_EQ(shipped.code, 2);
    EXPECT_EQ(shipped.out.size(), 3) << shipped.out.join('\n').toStdString(); // pair, dose, allergy

    const Ran own = rxcheck(input, clinic);
    EXPECT_EQ(own.code, 0) << own.err.toStdString() << own.out.join('\n').toStdString();
    EXPECT_TRUE(own.out.isEmpty());

    // The part of the address that names the database differs by backend: a database name on the
    // server, a file path when embedded.
    const QString name = server() ? database().settings().database : database().settings().file;
    const Ran gone = rxcheck(input, {clinic[0], QString(clinic[1]).replace(name, name + QStringLiteral("_missing"))});
    // Rules that cannot be read must end in an error, not in a silent check by the shipped rules,
    // which would give status 2 for this input.
    EXPECT_EQ(gone.code, 4);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("无法读取合理用药规则"))) << gone.err.toStdString();
}

// Tests written with TEST_P run only once instantiated with parameters.
ZORVEL_BOTH_BACKENDS(RxCheckClinic);

} // namespace
