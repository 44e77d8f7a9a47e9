// Pinyin initials proposed for names: real drug and herb names with their
// correct codes (polyphones included), proposals in the grids that never
// overwrite a typed code, and the zorvel-pinyin command.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_ADDRESS_WH.h"
#include "maintenance/TForm_NewXtwh.h"
#include "pinyin/Pinyin.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace zorvel;
using namespace zorvel::test;

namespace {

TEST(Pinyin, RealDrugAndHerbNames)
{
    const std::pair<const char*, const char*> cases[] = {
        // Polyphones, read as in drug and herb names.
        {"人参", "RS"}, {"党参", "DS"}, {"北沙参", "BSS"}, {"参苓白术散", "SLBZS"}, {"白术", "BZ"}, {"苍术", "CZ"},
        {"莪术", "EZ"}, {"黄柏", "HB"}, {"柏子仁", "BZR"}, {"重楼", "CL"}, {"重组人干扰素", "CZRGRS"},
        {"熟地黄", "SDH"}, {"地骨皮", "DGP"}, {"长春西汀注射液", "CCXTZSY"}, {"王不留行", "WBLX"},
        {"藏红花", "ZHH"}, {"茜草", "QC"}, {"川芎", "CX"}, {"枳壳", "ZQ"}, {"罂粟壳", "YSQ"}, {"止咳糖浆", "ZKTJ"},
        {"桑螵蛸", "SPX"}, {"阿胶", "EJ"}, {"阿莫西林胶囊", "AMXLJN"}, {"阿司匹林肠溶片", "ASPLCRP"},
        {"桔梗", "JG"}, {"没药", "MY"}, {"蛤蚧", "GJ"}, {"枸杞子", "GQZ"}, {"枸橼酸铋钾胶囊", "JYSBJJN"},
        {"调经促孕丸", "TJCYW"}, {"薄荷", "BH"}, {"厚朴", "HP"}, {"射干", "SG"}, {"降压片", "JYP"},
        // Read as in medicine where ICU reads the character otherwise: 泊 bó in
        // transliterations, 炔 quē, 茄 qié, 豉 chǐ, 粘 nián, 辟 bì, 咯 luò, 吖 ā,
        // 椎 zhuī, 龈 yín, 葚 shèn.
        {"丙泊酚", "BBF"}, {"依托泊苷", "YTBG"}, {"卡泊芬净", "KBFJ"}, {"泊沙康唑", "BSKZ"}, {"泊头市", "BTS"},
        {"炔雌醇", "QCC"}, {"左炔诺孕酮", "ZQNYT"}, {"荜澄茄", "BCQ"}, {"茄根", "QG"}, {"颠茄片", "DQP"},
        {"淡豆豉", "DDC"}, {"粘多糖", "NDT"}, {"口腔粘膜白斑", "KQNMBB"}, {"辟瘟丹", "BWD"}, {"吡咯", "BL"},
        {"酮咯酸氨丁三醇", "TLSADSC"}, {"盐酸吖啶黄", "YSADH"}, {"颈椎病", "JZB"}, {"牙龈炎", "YYY"}, {"桑葚", "SS"},
        // Read by the word around them.
        {"湖泊", "HP"}, {"血泊", "XP"}, {"芜荑", "WY"}, {"咯血", "KX"}, {"咯痰", "KT"}, {"粘连性肠梗阻", "ZLXCGZ"},
        {"开辟", "KP"}, {"雪茄", "XJ"}, {"生长激素", "SZJS"}, {"生长抑素", "SZYS"},
        {"注射用重组人生长激素", "ZSYCZRSZJS"}, {"生长发育迟缓", "SZFYCH"}, {"长子县", "ZZX"}, {"徐长卿", "XCQ"},
        {"重庆", "CQ"}, {"重复感染", "CFGR"}, {"重酒石酸去甲肾上腺素", "CJSSQJSSXS"}, {"重症肌无力", "ZZJWL"},
        {"严重组织损伤", "YZZZSS"}, {"体重复查", "TZFC"}, {"重舌", "CS"},
        {"银行卡", "YHK"}, {"中国建设银行", "ZGJSYH"}, {"闵行区", "MHQ"}, {"流行性感冒", "LXXGM"}, {"行唐县", "XTX"},
        {"单县", "SX"}, {"单硝酸异山梨酯", "DXSYSLZ"}, {"厦门", "XM"}, {"大厦", "DS"},
        {"香砂枳术丸", "XSZZW"}, {"苓桂术甘汤", "LGZGT"}, {"术后疼痛", "SHTT"}, {"清创缝合术", "QCFHS"},
        {"蛤蟆油", "HMY"}, {"蛤壳", "GQ"}, {"壳聚糖", "KJT"}, {"荨麻疹", "XMZ"}, {"荨麻", "QM"}, {"急性膀胱炎", "JXPGY"},
        {"恶寒发热", "WHFR"}, {"恶心", "EX"}, {"恶性肿瘤", "EXZL"}, {"寒颤", "HZ"}, {"震颤", "ZC"},
        {"弹响指", "TXZ"}, {"弹力绷带", "TLBD"}, {"冷藏", "LC"}, {"西藏", "XZ"}, {"乐清市", "YQS"}, {"乐山市", "LSS"},
        {"音乐疗法", "YYLF"}, {"膻中", "DZ"}, {"皮肤龟裂", "PFJL"}, {"荸荠", "BQ"}, {"处方", "CF"},
        {"愚园路123弄", "YYL123L"}, {"弄舌", "NS"}, {"3幢2单元", "3Z2DY"}, {"广州市番禺区", "GZSPYQ"}, {"番泻叶", "FXY"},
        {"武汉市黄陂区", "WHSHPQ"}, {"铅山县", "YSX"}, {"洪洞县", "HTX"}, {"犍为县", "QWX"}, {"蔚县", "YX"},
        {"茺蔚子", "CWZ"}, {"泌阳县", "BYX"}, {"分泌性中耳炎", "FMXZEY"}, {"黄埔区", "HPQ"}, {"大埔县", "DBX"},
        {"东阿县", "DEX"}, {"蚌埠市", "BBS"},
        // Ordinary names.
        {"黄芪", "HQ"}, {"淫羊藿", "YYH"}, {"冬虫夏草", "DCXC"}, {"葶苈子", "TLZ"}, {"鸡血藤", "JXT"},
        {"头孢克肟分散片", "TBKWFSP"}, {"盐酸二甲双胍片", "YSEJSGP"}, {"奥美拉唑肠溶胶囊", "AMLZCRJN"},
        {"地塞米松磷酸钠注射液", "DSMSLSNZSY"}, {"六味地黄丸", "LWDHW"}, {"藿香正气水", "HXZQS"},
        // Letters upper-cased, digits kept, the rest left out; full-width forms read as ASCII.
        {"维生素C片", "WSSCP"}, {"维生素b1片", "WSSB1P"}, {"2型糖尿病", "2XTNB"}, {"Ｂ超", "BC"},
        {"5%葡萄糖（250ml）", "5PTT250ML"}, {"  ", ""}, {"", ""},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(pinyin::initials(QString::fromUtf8(name)), QString::fromLatin1(code)) << name;
}

// A list of real names (tests/maintenance/data/pinyin-names.tsv) measured as
// a clinic would: the share of names whose proposal is the code typed for it.
TEST(Pinyin, RightForAListOfRealNames)
{
    QFile f(QStringLiteral(ZORVEL_PINYIN_NAMES));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << ZORVEL_PINYIN_NAMES;
    int total = 0;
    QStringList wrong;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 2) << qUtf8Printable(line);
        ++total;
        const QString proposed = pinyin::initials(fields.at(0));
        if (proposed != fields.at(1))
            wrong << fields.at(0) + QLatin1Char(' ') + fields.at(1) + QStringLiteral(" proposed ") + proposed;
    }
    ASSERT_GT(total, 0);
    const double right = 100.0 * (total - wrong.size()) / total;
    std::printf("pinyin initials right for %d of %d real names: %.2f %%\n", int(total - wrong.size()), total, right);
    EXPECT_GE(right, 99.8) << qUtf8Printable(wrong.join(QLatin1Char('\n')));
}

class PinyinProposals : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    LoginContext admin;
    MessageRecorder rec;
};

TEST_P(PinyinProposals, NamesTypedInTheGridsProposeCodesThatNeverOverwriteTypedOnes)
{
    TForm_NewXtwh w(admin);
    w.show();
    w.chooseNode(QStringLiteral("中草药"));
    QTableView* g = w.grid();
    w.addClicked();
    const int herb = g->model()->rowCount() - 1;
    setCell(g, herb, QStringLiteral("药品名称"), QStringLiteral("太子参"));
    EXPECT_EQ(columnTexts(g, QStringLiteral("拼音码")).at(herb), QStringLiteral("TZS"));
    // A proposal follows the name while nobody typed over it …
    setCell(g, herb, QStringLiteral("药品名称"), QStringLiteral("北沙参"));
    EXPECT_EQ(columnTexts(g, QStringLiteral("拼音码")).at(herb), QStringLiteral("BSS"));
    // … a typed code stays.
    const int typed = rowWith(g, QStringLiteral("药品名称"), QStringLiteral("白术"));
    setCell(g, typed, QStringLiteral("拼音码"), QStringLiteral("BAIZHU"));
    setCell(g, typed, QStringLiteral("药品名称"), QStringLiteral("炒白术"));
    EXPECT_EQ(columnTexts(g, QStringLiteral("拼音码")).at(typed), QStringLiteral("BAIZHU"));
    // A stored code that was what the old name gave counts as proposed.
    const int stored = rowWith(g, QStringLiteral("药品名称"), QStringLiteral("党参"));
    setCell(g, stored, QStringLiteral("药品名称"), QStringLiteral("炙党参"));
    EXPECT_EQ(columnTexts(g, QStringLiteral("拼音码")).at(stored), QStringLiteral("ZDS"));
    // A row saved with a name and no code gets one.
    const int cleared = rowWith(g, QStringLiteral("药品名称"), QStringLiteral("川芎"));
    setCell(g, cleared, QStringLiteral("拼音码"), QString());
    setCell(g, herb, QStringLiteral("零售单价"), QStringLiteral("80"));
    setCell(g, herb, QStringLiteral("拆分率"), QStringLiteral("1000"));
    w.saveClicked();
    ASSERT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
    const auto code = [&](const char* name) {
        return db().scalar(QStringLiteral("SELECT PYM FROM MZ_YD WHERE YPMC = ?"), {QString::fromUtf8(name)}).toString();
    };
    EXPECT_EQ(code("北沙参"), QStringLiteral("BSS"));
    EXPECT_EQ(code("炒白术"), QStringLiteral("BAIZHU"));
    EXPECT_EQ(code("炙党参"), QStringLiteral("ZDS"));
    EXPECT_EQ(code("川芎"), QStringLiteral("CX"));

    // Charge items and departments too.
    w.chooseNode(QStringLiteral("收费项目"));
    w.addClicked();
    setCell(w.grid(), w.grid()->model()->rowCount() - 1, QStringLiteral("收费项目"), QStringLiteral("中药熏蒸"));
    EXPECT_EQ(columnTexts(w.grid(), QStringLiteral("拼音码")).last(), QStringLiteral("ZYXZ"));
    w.chooseNode(QStringLiteral("科室"));
    w.addClicked();
    setCell(w.grid(), w.grid()->model()->rowCount() - 1, QStringLiteral("科室"), QStringLiteral("康复科"));
    EXPECT_EQ(columnTexts(w.grid(), QStringLiteral("拼音码")).last(), QStringLiteral("KFK"));

    // And the common entries.
    TForm_ADDRESS_WH a(admin);
    a.show();
    a.addRow();
    a.list()->model()->setData(a.list()->currentIndex().siblingAtColumn(2), QStringLiteral("长乐路12号"));
    EXPECT_EQ(a.list()->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("CLL12H"));
    rec->clear();
    a.saveChanges();
    EXPECT_EQ(column(db(), QStringLiteral("SELECT PYM FROM MZ_DZDM WHERE DZ = ?"), {"长乐路12号"}), QStringList{"CLL12H"});
}

ZORVEL_BOTH_BACKENDS(PinyinProposals);

TEST(PinyinCommand, PrintsEachNameATabAndItsInitials)
{
    QProcess p;
    p.start(QStringLiteral(ZORVEL_PINYIN_EXE), {});
    ASSERT_TRUE(p.waitForStarted());
    // A byte-order mark and Windows line ends, as a spreadsheet saves them; an empty line stays a line.
    p.write("\xEF\xBB\xBF人参\r\n白术\r\n\r\n 维生素C片 \n丙泊酚\n重楼");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("人参\tRS\n白术\tBZ\n\t\n维生素C片\tWSSCP\n丙泊酚\tBBF\n重楼\tCL\n"));

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("catalogue.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("川芎\n黄柏\n");
    f.close();
    p.start(QStringLiteral(ZORVEL_PINYIN_EXE), {f.fileName(), dir.filePath(QStringLiteral("missing.txt"))});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("川芎\tCX\n黄柏\tHB\n"));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("missing.txt"));
}

} // namespace
