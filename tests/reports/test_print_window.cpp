// The prescription print window: kinds "3" to "8", bracket marks, the herbal
// rows of three, the entry checks, the dispensing stamp and closing.
#include "db/Base64.h"
#include "db/EmptyDate.h"
#include "reports/PrescriptionPrint.h"
#include "reports/PrintSequence.h"
#include "reports/ReportTestSupport.h"
#include "reports/SampleRows.h"
#include "reports/TForm_PRINT.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <thread>

using namespace zorvel;
using zorvel::test::RxLine;
using zorvel::test::squeezed;

namespace {

const QString kWestern = QStringLiteral("240305093000");
const QString kHerbal = QStringLiteral("240305094500");
// The two refusals are told apart in the tests below: this one when the number has no stored
// lines, the next when the doctor station has nothing to print.
const QString kNotSaved = QStringLiteral("\n处方没有保存，请保存后再打印！\n");
const QString kNothingToPrint = QStringLiteral("\n没有可以打印的处方！\n");

// A doctor station in the hands of the test. The window asks it for the patient's name and line
// counts, which a test sets through the fields, and what the window tells it is recorded in
// reloads and started. The defaults, a name and seven lines of either family, pass the checks of
// the prints after saving.
class Station : public DoctorStationLink {
public:
    QString name = QStringLiteral("张晓红");
    int western = 7;
    int herbal = 7;
    int reloads = 0;
    QStringList started;

    QString patientName() const override { return name; }
    int lineCount(PrescriptionFamily f) const override { return f == PrescriptionFamily::Western ? western : herbal; }
    void reloadWesternLines() override { ++reloads; }
    void startNewPrescription(const QString& mode) override { started << mode; }
};

// Opens the real print window over the test database. Kind and number reach the window through
// sharedValues(), not through its constructor, so open writes them first. The insert helpers store
// one charged prescription of each family, and the read helpers fetch what a print left behind:
// bracket marks, the dispensing stamp and the text of the report.
class PrintWindow : public zorvel::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = LoginContext::forOperator(db(), {}, QStringLiteral("吴立群"));
        // The shared values outlive a test, so a kind, number or station mode set by an earlier
        // one has to be cleared.
        sharedValues() = SharedValues{};
    }

    // Opens the window as its callers do and lets it prepare its print.
    std::unique_ptr<TForm_PRINT> open(const QString& kind, const QString& number, DoctorStationLink* station)
    {
        // Both have to be in place before the window is built and shown. When this helper returns,
        // the print is prepared and its messages have been shown.
        sharedValues().printKind = kind;
        sharedValues().printPrescriptionNo = number;
        auto w = std::make_unique<TForm_PRINT>(ctx, station);
        w->show();
        return w;
    }

    // Ten lines in five groups, one for each bracket case: three infusion lines, a single oral
    // line, two oral lines, and two pairs whose usages name an infusion in less usual words. The
    // order is that of the marks the tests expect.
    void insertWestern()
    {
        const QString iv = QStringLiteral("静脉输注");
        zorvel::test::insertPrescription(
            db(), QStringLiteral("1001"), kWestern, QStringLiteral("张晓红"), false,
            {
                {1, 1, QStringLiteral("0.9%氯化钠注射液"), iv, 250, QStringLiteral("ml"), 1, 3.5, QStringLiteral("250ml"), QString()},
                {1, 2, QStringLiteral("注射用头孢呋辛钠"), iv, 1.5, QStringLiteral("g"), 2, 12.8, QStringLiteral("0.75g"), QString()},
                {1, 3, QStringLiteral("维生素C注射液"), iv, 2, QStringLiteral("g"), 1, 1.2, QStringLiteral("1g"), QString()},
                {2, 1, QStringLiteral("布洛芬缓释胶囊"), QStringLiteral("口服"), 0.3, QStringLiteral("g"), 1, 18.6, QString(), QString()},
                {3, 1, QStringLiteral("复方甘草片"), QStringLiteral("口服"), 3, QStringLiteral("片"), 1, 4.5, QString(), QString()},
                {3, 2, QStringLiteral("氨溴索片"), QStringLiteral("口含"), 30, QStringLiteral("mg"), 1, 9.9, QString(), QString()},
                // 注 and 输 without 静; then 静 without 输.
                {4, 1, QStringLiteral("胰岛素注射液"), QStringLiteral("注射输液泵"), 4, QStringLiteral("U"), 1, 45, QString(), QString()},
                {4, 2, QStringLiteral("5%葡萄糖注射液"), QStringLiteral("注射输液泵"), 100, QStringLiteral("ml"), 1, 3, QString(), QString()},
                {5, 1, QStringLiteral("地塞米松注射液"), QStringLiteral("静脉推注"), 5, QStringLiteral("mg"), 1, 0.8, QString(), QString()},
                {5, 2, QStringLiteral("呋塞米注射液"), QStringLiteral("静脉推注"), 20, QStringLiteral("mg"), 1, 0.6, QString(), QString()},
            });
        charge(kWestern);
    }

    void insertHerbal()
    {
        const char* herbs[] = {"黄芪", "党参", "白术", "茯苓", "炙甘草", "陈皮", "法半夏"};
        std::vector<RxLine> lines;
        int sub = 0;
        for (const char* h : herbs) {
            // The first herb weighs 30 g and carries the note 先煎, the other six weigh 10 g without
            // a note, so a shifted column shows up in the laid-out rows.
            RxLine l;
            l.sub = ++sub;
            l.name = QString::fromUtf8(h);
            l.usage = QStringLiteral("水煎服");
            l.dose = sub == 1 ? 30 : 10;
            l.doseUnit = QStringLiteral("g");
            // The quantity covers seven doses: 210 g of the first herb and 70 g of each other one,
            // 630 g in all.
            l.quantity = l.dose * 7;
            l.price = 0.05;
            l.note = sub == 1 ? QStringLiteral("先煎") : QString();
            lines.push_back(l);
        }
        zorvel::test::insertPrescription(db(), QStringLiteral("1002"), kHerbal, QStringLiteral("李建国"), true, lines);
        charge(kHerbal);
    }

    // Prescriptions reach the pharmacy charged.
    void charge(const QString& number)
    {
        db().exec(QStringLiteral("UPDATE MZ_MXZ SET SFDate = '2024-03-05 10:00:00', SFOperator = '刘思琪' WHERE MZCFH = ?"),
                  {number});
    }

    // The stored marks of the western prescription, ordered by group and line so that they match
    // the order of insertion. A line without a mark gives an empty string, also where the column
    // is NULL.
    QStringList marks()
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT FZBZ FROM MZ_CFXX WHERE MZCFH = ? ORDER BY MAINFZH, SUBFZH"),
                                {kWestern});
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // Goes through readStamp so that both back ends give the same text, in the form yyyy-MM-dd
    // hh:mm:ss once a stamp is set.
    QString stampOf(const QString& number)
    {
        return readStamp(db().scalar(QStringLiteral("SELECT FYDate FROM MZ_MXZ WHERE MZCFH = ?"), {number}));
    }

    // A query without a result counts as 0, since a null variant converts to that.
    int count(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds).toInt(); }

    QString pdfOf(const TForm_PRINT& w, const QString& name)
    {
        // The back end is part of the file name, so the run on one does not overwrite the PDF of
        // the other.
        return zorvel::test::renderedText(w.report().prepared(),
                                          name + (server() ? QStringLiteral("-pg") : QStringLiteral("-sqlite")));
    }

    LoginContext ctx;
};

} // namespace

TEST(BracketRule, InfusionUsagesOfTheClinic)
{
    // The supplied usage dictionary's infusion and its everyday short forms
    // are bracketed; injections into muscle or skin and the rest are not.
    for (const char* usage : {"静脉滴注", "静滴", "输液", " 静脉输注 ", "注射输液泵", "静脉推注", "滴注"})
        EXPECT_TRUE(isInfusionUsage(QString::fromUtf8(usage))) << usage;
    // One shared character is not enough to count as an infusion: 滴眼 has the 滴 of 滴注, and 肌肉注射 the
    // 注 of 输注.
    for (const char* usage : {"口服", "肌肉注射", "皮下注射", "外用", "含服", "雾化吸入", "滴眼", ""})
        EXPECT_FALSE(isInfusionUsage(QString::fromUtf8(usage))) << usage;

    // A group that also holds oral lines (a template applied into it): the
    // bracket still closes, on its last infusion line.
    const QString o = QStringLiteral("┏"), m = QStringLiteral("┃"), c = QStringLiteral("┗");
    const QString drip = QStringLiteral("静脉滴注"), oral = QStringLiteral("口服");
    // In group 1 the oral line between two infusions gets the middle stroke, as the bracket runs
    // past it, and the oral line after the last infusion gets none. Groups 2 and 3 hold a single
    // infusion line each, and one line is not bracketed.
    const std::vector<GroupedLine> lines{{1, drip}, {1, oral}, {1, QStringLiteral("静滴")}, {1, oral},
                                         {2, oral}, {2, QStringLiteral("输液")}, {3, drip}};
    EXPECT_EQ(bracketMarks(lines), (QStringList{o, m, c, "", "", "", ""}));
}

// The usages the clinic is supplied with: its infusions, and only they, are
// bracketed.
TEST_P(PrintWindow, SuppliedInfusionUsagesAreBracketed)
{
    QStringList infusions;
    QSqlQuery q = db().exec(QStringLiteral("SELECT YYFS FROM MZ_YYFS ORDER BY DM"));
    while (q.next())
        if (isInfusionUsage(q.value(0).toString()))
            infusions << q.value(0).toString().trimmed();
    // Compared as a whole and in the order of DM, so a usage added to the supplied dictionary that
    // counts as an infusion has to be added here too.
    EXPECT_EQ(infusions, (QStringList{QStringLiteral("静脉滴注"), QStringLiteral("静滴"), QStringLiteral("输液")}));
}

TEST_P(PrintWindow, WesternBracketsAreTheSameForEveryKind)
{
    insertWestern();
    const QString o = QStringLiteral("┏"), m = QStringLiteral("┃"), c = QStringLiteral("┗");
    // What differs between the kinds: after saving (5) the station is told to reload its lines,
    // and in the pharmacy (7) the prescription is stamped as dispensed. The history print (3) does
    // neither.
    struct Case {
        const char* kind;
        int reloads;
        bool stamped;
    };
    const Case cases[] = {
        {"3", 0, false},
        {"5", 1, false},
        {"7", 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        MessageRecorder messages;
        Station station;
        auto w = open(QString::fromUtf8(k.kind), kWestern, &station);
        EXPECT_TRUE(messages->entries.isEmpty()) << messages->texts().join('|').toStdString();
        // Group 1 has three infusion lines and gets all three marks, the oral groups 2 and 3 get
        // none, and groups 4 and 5 have two lines each, an opening and a closing mark.
        EXPECT_EQ(marks(), (QStringList{o, m, c, "", "", "", o, c, o, c}));
        EXPECT_EQ(station.reloads, k.reloads);
        EXPECT_EQ(w->dispensingStamped(), k.stamped);
        EXPECT_EQ(w->view()->pageCount(), 1) << "shown in the preview pane";
        EXPECT_TRUE(w->view()->isVisible());
    }
    // Dispensed once: a second stamp finds nothing left to dispense.
    EXPECT_FALSE(PrescriptionPrint(ctx).stampDispensed(kWestern));

    MessageRecorder messages;
    // Opened without a doctor station, which a history print does not need.
    auto w = open(QStringLiteral("3"), kWestern, nullptr);
    // Squeezed, so the expected texts below are written without the blanks and line breaks the
    // layout puts between the fields.
    const QString flat = squeezed(pdfOf(*w, QStringLiteral("门诊中西药处方")));
    for (const char* expected : {"仁和中西医结合门诊部", "处方笺", "姓名：张晓红", "就诊号：1001", "处方号：240305093000",
                                 "临床诊断：急性上呼吸道感染", "1.0.9%氯化钠注射液", "×1盒", "用法：静脉输注每次250ml每日三次",
                                 "注射用头孢呋辛钠", "呋塞米注射液", "医师：周明远", "第1页/共1页"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected << "\n" << flat.toStdString();
    // 3.5 + 25.6 + 1.2 + 18.6 + 4.5 + 9.9 + 45 + 3 + 0.8 + 0.6
    EXPECT_TRUE(flat.contains(QStringLiteral("药品金额：112.70元"))) << flat.toStdString();
    // Lets outstanding paint events run, so that the picture below shows the finished window.
    QCoreApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("ZORVEL_KEEP_REPORTS"))
        w->grab().save(QDir(qEnvironmentVariable("ZORVEL_KEEP_REPORTS")).filePath(QStringLiteral("print-window-western.png")));
}

// The clinic's own infusion usages: the doctor's print after saving, the
// pharmacy's slip and the history reprint draw the same brackets, and the
// marks the doctor's print stored stay as they are after dispensing.
TEST_P(PrintWindow, InfusionBracketsSurviveToThePharmacy)
{
    std::vector<RxLine> lines;
    const struct {
        int group;
        const char* name;
        const char* usage;
    } drugs[] = {
        {1, "0.9%氯化钠注射液", "静脉滴注"}, {1, "注射用头孢曲松钠", "静脉滴注"}, {2, "5%葡萄糖注射液", "静滴"},
        {2, "维生素C注射液", "静滴"},        {3, "复方氯化钠注射液", "输液"},     {3, "氯化钾注射液", "输液"},
        {3, "维生素B6注射液", "输液"},       {4, "布洛芬缓释胶囊", "口服"},       {4, "氨溴索片", "口服"},
    };
    for (const auto& d : drugs) {
        RxLine l;
        l.group = d.group;
        // Numbering starts again at 1 with each new group, so the nine lines are numbered 1 2, 1
        // 2, 1 2 3, 1 2.
        l.sub = lines.empty() || lines.back().group != d.group ? 1 : lines.back().sub + 1;
        l.name = QString::fromUtf8(d.name);
        l.usage = QString::fromUtf8(d.usage);
        l.price = 2.5;
        lines.push_back(l);
    }
    zorvel::test::insertPrescription(db(), QStringLiteral("1001"), kWestern, QStringLiteral("张晓红"), false, lines);
    charge(kWestern);
    const QString o = QStringLiteral("┏"), m = QStringLiteral("┃"), c = QStringLiteral("┗");
    // Groups 1 and 2 have two lines each, group 3 has three and so a middle mark, and the oral
    // group 4 stays without.
    const QStringList expected{o, c, o, c, o, m, c, "", ""};

    // The bracket strokes of the supplied template, and the marks as text
    // in the PDF of a template that prints them beside each drug.
    auto strokes = [](const TForm_PRINT& w) {
        // Bracket strokes are known by their line width of 0.35. Each becomes a text of its two
        // end points, so two prints can be compared in place as well as in number.
        QStringList out;
        for (const reports::PreparedPage& page : w.report().prepared().pages)
            for (const reports::Piece& piece : page.pieces)
                if (const auto* l = std::get_if<reports::PreparedLine>(&piece); l && qFuzzyCompare(l->width, 0.35))
                    out << QStringLiteral("%1,%2-%3,%4").arg(l->a.x()).arg(l->a.y()).arg(l->b.x()).arg(l->b.y());
        return out;
    };
    // The doctor's print comes first because the others are compared with it. The marks are read
    // from the table after each of the three, so a later print that changed them would be noticed.
    const struct {
        const char* kind;
        const char* what;
    } prints[] = {{"5", "doctor"}, {"7", "pharmacy"}, {"3", "history"}};
    // Each print as its window makes it, with the messages it showed.
    auto eachPrint = [&](const std::function<void(const TForm_PRINT&, const QString&, const QStringList&)>& check) {
        for (const auto& p : prints) {
            SCOPED_TRACE(p.what);
            MessageRecorder messages;
            Station station;
            // As many lines as the prescription has. The doctor's print is refused when the
            // station reports none.
            station.western = 9;
            auto w = open(QString::fromUtf8(p.kind), kWestern, &station);
            check(*w, QString::fromUtf8(p.what), messages->texts());
        }
    };
    QStringList firstStrokes;
    eachPrint([&](const TForm_PRINT& w, const QString& what, const QStringList& messages) {
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(marks(), expected) << "stored marks after the " << what.toStdString() << " print";
        const QStringList drawn = strokes(w);
        // Three groups with two ends of two strokes make 12, and the one middle line of group 3
        // makes 13.
        EXPECT_EQ(drawn.size(), 13); // two and two strokes per end of a group, one per middle line
        // Filled by the doctor's print, which is thereby compared with itself; the comparison
        // counts for the pharmacy's and the history print.
        if (firstStrokes.isEmpty())
            firstStrokes = drawn;
        EXPECT_EQ(drawn, firstStrokes);
    });

    // The next windows fetch this template, since the stored text is read at each print. It puts
    // the mark and the drug's name side by side as text, which shows that the marks reach the
    // report's data and not just its strokes.
    db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = ?"),
              {base64::encode(zorvel::test::rmf(QStringLiteral(
                   "<band kind=\"detail\" height=\"6\"><text x=\"0\" y=\"0\" w=\"120\" h=\"6\">"
                   "[FZBZ]|[CFLR]</text></band>"))),
               QStringLiteral("门诊中西药处方")});
    // A line without a mark begins with the separator.
    const QString marked = QStringLiteral("┏|0.9%氯化钠注射液\n┗|注射用头孢曲松钠\n┏|5%葡萄糖注射液\n┗|维生素C注射液\n"
                                          "┏|复方氯化钠注射液\n┃|氯化钾注射液\n┗|维生素B6注射液\n|布洛芬缓释胶囊\n|氨溴索片");
    eachPrint([&](const TForm_PRINT& w, const QString& what, const QStringList&) {
        // Line breaks matter here, because each mark has to stand beside its own drug. The text is
        // therefore split and trimmed, not squeezed.
        QStringList lines = pdfOf(w, QStringLiteral("括号-") + what).split(QLatin1Char('\n'));
        for (QString& l : lines)
            l = l.trimmed();
        // Blank lines depend on how pdftotext lays out the page and are dropped.
        lines.removeAll(QString());
        EXPECT_EQ(lines.join(QLatin1Char('\n')), marked);
    });
}

TEST_P(PrintWindow, HerbsAreLaidOutThreeToARow)
{
    insertHerbal();
    // Rows of another workstation's print, and an earlier print of this prescription.
    zorvel::test::insertRow(db(), QStringLiteral("MZ_CFXX_PRN"),
                            {{"MZCFH", QStringLiteral("240101080000")}, {"CFLR1", QStringLiteral("当归")}});
    zorvel::test::insertRow(db(), QStringLiteral("MZ_CFXX_PRN"),
                            {{"MZCFH", QStringLiteral("240101080000")}, {"CFLR1", QStringLiteral("川芎")}});
    // This prescription's old row must disappear with the next print, while the two rows of the
    // other number above must stay.
    zorvel::test::insertRow(db(), QStringLiteral("MZ_CFXX_PRN"), {{"MZCFH", kHerbal}, {"CFLR1", QStringLiteral("旧行")}});

    // Each kind prints over the rows of the one before. Three rows after every round mean that a
    // print replaces its own rows and does not add to them.
    for (const char* kind : {"4", "6", "8"}) {
        SCOPED_TRACE(kind);
        MessageRecorder messages;
        Station station;
        auto w = open(QString::fromUtf8(kind), kHerbal, &station);
        EXPECT_TRUE(messages->entries.isEmpty()) << messages->texts().join('|').toStdString();
        EXPECT_EQ(w->view()->pageCount(), 1);

        // RID gives the order in which the rows were written, and with it the order of the herbs.
        QSqlQuery q = db().exec(QStringLiteral("SELECT CFLR1, YCJL1, JLDW1, YFBZ1, CFLR2, YCJL2, CFLR3, JLDW3, MZNAME, "
                                               "MZID, ZYFS, YYFS, CreateDate FROM MZ_CFXX_PRN WHERE MZCFH = ? ORDER BY RID"),
                                {kHerbal});
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 12; ++i)
                row << q.value(i).toString();
            // The thirteenth column is a date and is read through readStamp, so that one expected
            // text serves both back ends.
            row << readStamp(q.value(12));
            rows << row.join(QLatin1Char(','));
        }
        // Seven herbs make rows of three, three and one. In the last row the second and third
        // places stay empty, and the patient's name, number, doses and usage are repeated in each
        // row.
        EXPECT_EQ(rows, (QStringList{
                            QStringLiteral("黄芪,30,g,先煎,党参,10,白术,g,李建国,1002,7,水煎服,2024-03-05 09:30:00"),
                            QStringLiteral("茯苓,10,g,,炙甘草,10,陈皮,g,李建国,1002,7,水煎服,2024-03-05 09:30:00"),
                            QStringLiteral("法半夏,10,g,,,,,,李建国,1002,7,水煎服,2024-03-05 09:30:00"),
                        }));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN WHERE MZCFH = '240101080000'")), 2)
            << "another prescription's rows stay";
    }

    MessageRecorder messages;
    auto w = open(QStringLiteral("4"), kHerbal, nullptr);
    const QString flat = squeezed(pdfOf(*w, QStringLiteral("门诊中草药处方")));
    // 7 herbs: (30 + 6 × 10) g × 7 doses × 0.05
    for (const char* expected : {"仁和中西医结合门诊部", "姓名：李建国", "临床诊断：脾胃虚弱", "黄芪30g党参10g白术10g",
                                 "（先煎）", "茯苓10g炙甘草10g陈皮10g", "法半夏10g", "共7剂", "药品金额：31.50元",
                                 "第1页/共1页"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected << "\n" << flat.toStdString();
    QCoreApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("ZORVEL_KEEP_REPORTS"))
        w->grab().save(QDir(qEnvironmentVariable("ZORVEL_KEEP_REPORTS")).filePath(QStringLiteral("print-window-herbal.png")));
}

TEST_P(PrintWindow, ConcurrentHerbalPrintsNeverMixTheirRows)
{
    insertHerbal();
    // Two workstations print the same prescription again and again while a
    // third prints another one.
    zorvel::test::insertPrescription(db(), QStringLiteral("1003"), QStringLiteral("240305100000"),
                                     QStringLiteral("王五"), true,
                                     {{1, 1, QStringLiteral("当归"), QStringLiteral("水煎服"), 10, QStringLiteral("g"), 70,
                                       0.1, QString(), QString()}});
    // The threads just count what went wrong. The count is atomic because three of them may raise
    // it, and it is checked once they have ended.
    std::atomic<int> wrongReads{0};
    auto workstation = [&](const QString& number, int expectedRows) {
        // Every thread opens its own connection, since a Qt database connection may only be used
        // in the thread that created it. The context and the print rules are built on it for the
        // same reason.
        const auto conn = database().connect();
        LoginContext mine = LoginContext::forOperator(*conn, {}, {});
        PrescriptionPrint rules(mine);
        for (int i = 0; i < 15; ++i) {
            // New in each round, so the row count is that of this layout alone. Seven herbs must
            // give 3 rows and the single herb 1; rows of two prints mixed together would give
            // another number, such as 6.
            reports::ReportData rows;
            if (!rules.layoutHerbs(number, rows) || rows.rowCount() != expectedRows)
                ++wrongReads;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(workstation, kHerbal, 3);
    threads.emplace_back(workstation, kHerbal, 3);
    threads.emplace_back(workstation, QStringLiteral("240305100000"), 1);
    // The threads use variables of this test by reference, so they have to end before the counts
    // are read and before the test returns.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrongReads.load(), 0);
    // After 30 prints of one prescription and 15 of the other the table holds the rows of a single
    // print of each.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN WHERE MZCFH = ?"), {kHerbal}), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN WHERE MZCFH = '240305100000'")), 1);
}

TEST_P(PrintWindow, APrescriptionWithoutLinesIsNotSaved)
{
    insertWestern();
    insertHerbal();
    // Counted before the windows open, to show afterwards that no layout row was written.
    const int prnRows = count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN"));
    for (const char* kind : {"3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE(kind);
        MessageRecorder messages;
        Station station;
        // No prescription has this number. The station itself would pass its checks with a name
        // and seven lines, so the refusal comes from the stored lines.
        auto w = open(QString::fromUtf8(kind), QStringLiteral("240399999999"), &station);
        EXPECT_EQ(messages->texts(), QStringList{kNotSaved});
        EXPECT_EQ(w->view()->pageCount(), 0);
        EXPECT_FALSE(w->dispensingStamped());
        EXPECT_EQ(station.reloads, 0);
    }
    // Ten empty marks, one for each line of the western prescription, which is not printed in this
    // test.
    EXPECT_EQ(marks(), QStringList(10, QString())) << "the other prescription's marks are untouched";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN")), prnRows);
    // The latest stamp of all prescriptions is still the empty date, so neither of the two was
    // stamped by mistake.
    EXPECT_TRUE(isEmptyDate(db().scalar(QStringLiteral("SELECT MAX(FYDate) FROM MZ_MXZ"))));
}

TEST_P(PrintWindow, PrintsAfterSavingCheckTheDoctorStation)
{
    insertWestern();
    insertHerbal();
    // A value no print would write, put into every line, so that a refused print that still stored
    // its marks would be noticed below.
    db().exec(QStringLiteral("UPDATE MZ_CFXX SET FZBZ = 'x'"));
    struct Case {
        const char* what;
        const char* kind;
        QString name;
        int lines;
        bool station;
    };
    // A name of blanks counts as no name, and no station at all is refused in the same way. In
    // that case the name and line count given here play no part.
    const Case cases[] = {
        {"western, no name", "5", QStringLiteral("  "), 3, true},
        {"western, no lines", "5", QStringLiteral("张晓红"), 0, true},
        {"western, no station", "5", QString(), 0, false},
        {"herbal, no name", "6", QString(), 3, true},
        {"herbal, no lines", "6", QStringLiteral("李建国"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        Station station;
        station.name = c.name;
        station.western = station.herbal = c.lines;
        // Both prescriptions are stored with their lines, so the refusal can come only from the
        // answers of the station.
        auto w = open(QString::fromUtf8(c.kind), QString::fromUtf8(c.kind) == QLatin1String("5") ? kWestern : kHerbal,
                      c.station ? &station : nullptr);
        EXPECT_EQ(messages->texts(), QStringList{kNothingToPrint});
        EXPECT_EQ(w->view()->pageCount(), 0);
        EXPECT_EQ(station.reloads, 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE FZBZ <> 'x'")), 0);
    // The check comes before the herbs are laid out: a refused herbal print leaves no rows behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX_PRN")), 0);
}

// The print after saving in the doctor station offers 处方打印份数 copies and
// makes them; the pharmacy's print of the same prescription makes one.
TEST_P(PrintWindow, ThePrintAfterSavingMakesTheSettingsCopies)
{
    insertHerbal();
    db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = ?"),
              {QStringLiteral("2"), QStringLiteral("处方打印份数")});
    QTemporaryDir dir;
    // Opens the window for a kind, prints through the dialog into a PDF and returns the pages of
    // the view and of the file. The number of copies the dialog offered goes out through the
    // pointer, as it has to be read while the dialog is open.
    const auto printed = [&](const QString& kind, int* offered) {
        MessageRecorder messages;
        Station station;
        station.name = QStringLiteral("李建国");
        auto w = open(kind, kHerbal, &station);
        EXPECT_GT(w->view()->pageCount(), 0);
        const QString pdf = dir.filePath(kind + QStringLiteral(".pdf"));
        // Registered before Print is triggered, because the trigger does not return until the
        // dialog is closed.
        zorvel::test::whenShown<QPrintDialog>([&](QPrintDialog* d) {
            *offered = 0;
            // Reads the copies as the dialog opens with them. The test leaves the number alone, so
            // the pages written follow from what was offered.
            for (QSpinBox* box : d->findChildren<QSpinBox*>())
                if (box->objectName() == QStringLiteral("copies"))
                    *offered = box->value();
            for (QComboBox* list : d->findChildren<QComboBox*>())
                if (list->objectName() == QStringLiteral("printers"))
                    list->setCurrentIndex(list->count() - 1); // to a PDF file
            for (QLineEdit* name : d->findChildren<QLineEdit*>())
                if (name->objectName() == QStringLiteral("filename"))
                    name->setText(pdf);
            d->accept();
        });
        w->command(QStringLiteral("Print"))->trigger();
        EXPECT_TRUE(messages->entries.isEmpty()) << messages->last().toStdString();
        return std::pair{w->view()->pageCount(), zorvel::test::pdfPageCount(pdf)};
    };
    int offered = 0;
    const auto [pages, afterSaving] = printed(QStringLiteral("6"), &offered);
    EXPECT_EQ(offered, 2);
    // Two copies in one file have twice the pages of the view.
    EXPECT_EQ(afterSaving, 2 * pages);
    const auto [dispensingPages, dispensing] = printed(QStringLiteral("8"), &offered);
    // The setting is still 2 at this point, so the single copy comes from the kind of print.
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(dispensing, dispensingPages);
}

TEST_P(PrintWindow, DispensingStampIsWrittenOnlyOnceTheReportIsShown)
{
    insertWestern();
    insertHerbal();
    // One second of slack, as the stored stamp has whole seconds: a print at 10:00:05.700 is
    // stamped 10:00:05, which would lie before a start taken at 10:00:05.300.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    // History prints never stamp.
    for (const auto& [kind, number] : {std::pair{"3", kWestern}, std::pair{"4", kHerbal}}) {
        MessageRecorder messages;
        auto w = open(QString::fromUtf8(kind), number, nullptr);
        EXPECT_EQ(w->view()->pageCount(), 1);
        EXPECT_FALSE(w->dispensingStamped());
        EXPECT_TRUE(isEmptyDate(stampOf(number))) << kind;
    }

    // A template that cannot be loaded: the failure message, no report, no stamp.
    const QStringList names = {QStringLiteral("门诊中西药处方"), QStringLiteral("门诊中草药处方")};
    // Keeps both templates as they are stored, to be put back after the failing prints.
    QVariantList stored;
    for (const QString& name : names)
        stored << db().scalar(QStringLiteral("SELECT Frx FROM MZ_SysFrxPath WHERE FrxName = ?"), {name});
    for (const QString& name : names)
        db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = ?"),
                  {QStringLiteral("PHJlcG9ydCB2ZXJzaW9uPSIxIj4="), name}); // <report version="1"> unclosed
    // Both prescriptions are charged and could be dispensed, so the template alone prevents the
    // stamp.
    for (const auto& [kind, number] : {std::pair{"7", kWestern}, std::pair{"8", kHerbal}}) {
        SCOPED_TRACE(kind);
        MessageRecorder messages;
        auto w = open(QString::fromUtf8(kind), number, nullptr);
        EXPECT_EQ(messages->texts(), QStringList{reports::downloadFailureMessage(reports::PrintMessages::Standard)});
        EXPECT_EQ(w->view()->pageCount(), 0);
        EXPECT_FALSE(w->dispensingStamped());
        EXPECT_TRUE(isEmptyDate(stampOf(number)));
    }

    // The stored templates back: shown, then stamped with the operator.
    for (int i = 0; i < names.size(); ++i)
        db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = ?"), {stored.at(i), names.at(i)});
    // The same prescriptions once more: the failed prints must have left them open for dispensing.
    for (const auto& [kind, number] : {std::pair{"7", kWestern}, std::pair{"8", kHerbal}}) {
        SCOPED_TRACE(kind);
        MessageRecorder messages;
        auto w = open(QString::fromUtf8(kind), number, nullptr);
        EXPECT_TRUE(messages->entries.isEmpty());
        EXPECT_EQ(w->view()->pageCount(), 1);
        EXPECT_TRUE(w->dispensingStamped());
        // The stamp has to lie between the start of the test and now, which rules out a fixed date
        // such as that of the charge in 2024.
        const QDateTime stamped = QDateTime::fromString(stampOf(number), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        EXPECT_GE(stamped, before);
        EXPECT_LE(stamped, QDateTime::currentDateTime().addSecs(1));
        // The operator is the one SetUp logged in, not 刘思琪, who charged the prescription.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT FYOperator FROM MZ_MXZ WHERE MZCFH = ?"), {number}).toString(),
                  QStringLiteral("吴立群"));
    }
}

TEST_P(PrintWindow, ClosingReturnsTheDoctorStationToANewPrescription)
{
    insertWestern();
    struct Case {
        const char* mode;
        QStringList started;
    };
    // The mode is handed to the station as it is, and an empty one starts nothing.
    const Case cases[] = {{"西医", {"西医"}}, {"中医", {"中医"}}, {"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MessageRecorder messages;
        Station station;
        // Set before the window opens, as its callers would have done. Opening it must not yet
        // start a prescription, which the first check below makes sure of.
        sharedValues().doctorStationMode = QString::fromUtf8(c.mode);
        auto w = open(QStringLiteral("3"), kWestern, &station);
        EXPECT_TRUE(station.started.isEmpty());
        w->command(QStringLiteral("Close"))->trigger();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(station.started, c.started);
        w->close(); // the close box after "关闭" does not start a second one
        EXPECT_EQ(station.started, c.started);
    }
    // Opened from the pharmacy: no doctor station to return to.
    sharedValues().doctorStationMode = QStringLiteral("西医");
    MessageRecorder messages;
    // The mode is set as if a station had opened the window, yet there is none to call, so closing
    // has to look at the link as well as at the mode.
    auto w = open(QStringLiteral("7"), kWestern, nullptr);
    EXPECT_NO_THROW(w->close());
}

TEST_P(PrintWindow, ToolbarPagesAndZooms)
{
    // Enough lines for three pages.
    std::vector<RxLine> lines;
    // Each line is a group of its own, so no brackets come into play.
    for (int i = 1; i <= 30; ++i)
        lines.push_back({i, 1, QStringLiteral("测试药品%1").arg(i), QStringLiteral("口服"), 1, QStringLiteral("片"), 1, 1,
                         QString(), QString()});
    zorvel::test::insertPrescription(db(), QStringLiteral("1009"), kWestern, QStringLiteral("赵六"), false, lines);
    MessageRecorder messages;
    auto w = open(QStringLiteral("3"), kWestern, nullptr);
    reports::ReportView* view = w->view();
    // Stops the test if the layout gives another number of pages, because the paging below counts
    // on three.
    ASSERT_EQ(view->pageCount(), 3);
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_FALSE(w->command(QStringLiteral("PriorPage"))->isEnabled());
    w->command(QStringLiteral("NextPage"))->trigger();
    EXPECT_EQ(view->currentPage(), 2);
    w->command(QStringLiteral("LastPage"))->trigger();
    EXPECT_EQ(view->currentPage(), 3);
    EXPECT_FALSE(w->command(QStringLiteral("NextPage"))->isEnabled());
    w->command(QStringLiteral("PriorPage"))->trigger();
    EXPECT_EQ(view->currentPage(), 2);
    w->command(QStringLiteral("FirstPage"))->trigger();
    EXPECT_EQ(view->currentPage(), 1);

    w->command(QStringLiteral("ZoomActual"))->trigger();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    w->command(QStringLiteral("WholePage"))->trigger();
    EXPECT_EQ(view->previewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
    w->command(QStringLiteral("PageWidth"))->trigger();
    EXPECT_EQ(view->previewWidget()->zoomMode(), QPrintPreviewWidget::FitToWidth);

    // A file name of its own keeps this PDF apart from the one of the bracket test.
    const QString flat = squeezed(pdfOf(*w, QStringLiteral("门诊中西药处方-3页")));
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(flat.contains(QStringLiteral("第%1页/共3页").arg(p)));
    // The last drug shows that the lines run on to the end of the last page.
    EXPECT_TRUE(flat.contains(QStringLiteral("测试药品30")));
}

// Runs the PrintWindow tests once for each back end. BracketRule is a plain TEST, needs no
// database and runs once.
ZORVEL_BOTH_BACKENDS(PrintWindow);
