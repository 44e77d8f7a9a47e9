// The settlement and income reports on both back ends: a registration made
// before the range and withdrawn inside it, a charge and its refund netting
// for the operator who charged, herbal and examination fees left out of drug
// income, "全部收入" by fee type, the range's ends, an empty range, malformed
// times, and the income charts drawn from the same rows, printed and saved.
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "queries/IncomeCharts.h"
#include "queries/Settlement.h"
#include "queries/TForm_GHJKBB.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_SRTJBB.h"
#include "reports/PrintSequence.h"
#include "reports/ReportOutput.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTimeAxis>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// The stamp for a step that has not happened. As a real date it lies inside a range that starts
// before 1900, which is why some tests use such a range.
const QString kEmpty = QStringLiteral("1900-01-01 00:00:00");
// Both ends belong to the range: fixtures below put rows exactly on kFrom and kTo and expect them
// to count.
const QString kFrom = QStringLiteral("2024-03-01 00:00:00");
const QString kTo = QStringLiteral("2024-03-31 23:59:59");

// The rows of a report dataset as "a|b|12.50" lines, amounts to the cent.
QStringList linesOf(const reports::ReportData& d)
{
    QStringList out;
    for (int r = 0; r < d.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < d.columns().size(); ++c) {
            const QVariant v = d.value(r, c);
            // Doubles are fixed to two decimals, so 5 reads "5.00" and the comparison does not
            // depend on how a back end returns its digits. Other values are trimmed, so padding
            // around a text does not matter.
            cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString().trimmed());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Puts each text piece of the report on its own line, so a test can search the whole report or
// split it again to count complete cells.
QString reportText(const reports::PreparedReport& r)
{
    QStringList all;
    for (int p = 0; p < r.pageCount(); ++p)
        all << r.texts(p);
    return all.join(QLatin1Char('\n'));
}

class Settlement : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = loggedIn(db(), QStringLiteral("刘思琪"), QStringLiteral("收费室"));
    }

    // The stamp `at` fills both the creation and the appointment date. Without the last two
    // arguments the row counts as never withdrawn.
    void registration(const QString& visit, const QString& by, double fee, const QString& at,
                      const QString& withdrawn = kEmpty, const QString& withdrawnBy = {})
    {
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, GHOperator, JE, GHCreateDate, GHYYDate, THDate, "
                                 "THOperator) VALUES (?, '患者', ?, ?, ?, ?, ?, ?)"),
                  {visit, by, fee, at, at, withdrawn, withdrawnBy});
    }

    // One row holds both the charge and its refund, told apart by SFDate and TFDate, so a single
    // row can count once as income and once as a refund. The operator is fixed, and the values
    // bind in the column order of the statement, fee type first, not in the order of the
    // parameters.
    void charge(const QString& department, const QString& doctor, const QString& fee, double retail, double cost,
                const QString& charged, const QString& refunded = kEmpty)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, FYLX, JZKS, MainDoctor, SUMJE, GRJJE, SFDate, "
                                 "SFOperator, TFDate, CreateDate, FYDate, TYDate) "
                                 "VALUES ('1', '1', ?, ?, ?, ?, ?, ?, '刘思琪', ?, ?, ?, ?)"),
                  {fee, department, doctor, retail, cost, charged, refunded, charged, kEmpty, kEmpty});
    }

    // The income rows of the range: see each line's note.
    void incomeFixture()
    {
        const QString drugs = QStringLiteral("中西药费");
        const QString inner = QStringLiteral("内科");
        const QString outer = QStringLiteral("外科");
        const QString zhou = QStringLiteral("周明远");
        const QString li = QStringLiteral("李华");
        // With the next row this makes the drug income of 内科: retail 100 + 30 = 130, cost 60 + 20
        // = 80.
        charge(inner, zhou, drugs, 100, 60, QStringLiteral("2024-03-05 10:00:00"));
        // Charged and refunded inside the range, so it adds 30 to the income line and -30 to the
        // refund line.
        charge(inner, zhou, drugs, 30, 20, QStringLiteral("2024-03-05 11:00:00"), QStringLiteral("2024-03-06 09:00:00"));
        // This row and the examination below appear only under Income::All; the examination has no
        // cost, so its whole 80 is margin.
        charge(inner, zhou, QStringLiteral("中草药费"), 50, 25, QStringLiteral("2024-03-07 09:00:00"));
        charge(outer, li, QStringLiteral("检查费"), 80, 0, QStringLiteral("2024-03-07 10:00:00"));
        // charged before the range, refunded at its first second
        charge(outer, li, drugs, 40, 30, QStringLiteral("2024-02-29 23:59:59"), kFrom);
        charge(inner, zhou, drugs, 10, 5, QStringLiteral("2024-04-01 00:00:00")); // after the range
        charge(outer, zhou, drugs, 20, 15, kTo);                                   // the range's last second
    }

    LoginContext ctx;
    MessageRecorder rec;
};

TEST_P(Settlement, RegistrationCountsWithdrawalsForTheRegisteringOperator)
{
    reports::ReportRecorder out;
    registration(QStringLiteral("1"), QStringLiteral("王挂号"), 5, QStringLiteral("2024-03-02 08:00:00"));
    // made before the range, withdrawn inside it by someone else
    registration(QStringLiteral("2"), QStringLiteral("李挂号"), 6, QStringLiteral("2024-02-28 08:00:00"),
                 QStringLiteral("2024-03-03 09:00:00"), QStringLiteral("赵退号"));
    // Made on the first second of the range and withdrawn on its last, so it needs both ends to be
    // inclusive: 8 goes into the fees and -8 into the withdrawals.
    registration(QStringLiteral("3"), QStringLiteral("王挂号"), 8, kFrom, kTo, QStringLiteral("王挂号"));
    // One second past kTo; counting it would turn the 13.00 below into 22.00.
    registration(QStringLiteral("4"), QStringLiteral("王挂号"), 9, QStringLiteral("2024-04-01 00:00:00"));

    TForm_GHJKBB w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fromBox()->setText(kFrom);
    w.toBox()->setText(kTo);
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
    EXPECT_TRUE(rec->texts().isEmpty());
    ASSERT_EQ(out->entries.size(), 1);
    // Confirming opens a preview: the report reaches the recorder neither printed nor with a print
    // dialog.
    EXPECT_FALSE(out->entries[0].printed);
    EXPECT_FALSE(out->entries[0].printDialog);

    // 王挂号 took 5 + 8 = 13. The 6 withdrawn by 赵退号 stands against 李挂号, who registered it, and has
    // no fee line of its own because it was made in February.
    EXPECT_EQ(linesOf(settlement::registration(ctx, kFrom, kTo)),
              QStringList({"李挂号|退号费|-6.00", "王挂号|挂号费|13.00", "王挂号|退号费|-8.00"}));
    const QString text = reportText(out->entries[0].report);
    EXPECT_TRUE(text.contains(QStringLiteral("挂 号 交 款 报 表")));
    EXPECT_TRUE(text.contains(QStringLiteral("统计时间：2024-03-01 00:00:00  至  2024-03-31 23:59:59"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("制表人：刘思琪"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-1.00"))) << "13 − 8 − 6 netted in the total: " << text.toStdString();

    // A range reaching back before 1900 still counts no registration that
    // was never withdrawn as withdrawn.
    EXPECT_EQ(linesOf(settlement::registration(ctx, QStringLiteral("1899-12-31 00:00:00"), QStringLiteral("2024-03-02 23:59:59"))),
              QStringList({"李挂号|挂号费|6.00", "王挂号|挂号费|13.00"}));
}

TEST_P(Settlement, ChargeAndItsRefundNetForTheChargingOperator)
{
    reports::ReportRecorder out;
    VisitFlow flow(db());
    const Drug tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
    addStock(db(), tablet, 100);
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    // The number of this prescription is kept so that the refund can name it alone; the
    // examination of the same visit stays charged.
    const QString number = flow.western(h, {{tablet, 10}});
    flow.examination(h, {QStringLiteral("心电图")});
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    // A copy of the till's context under another name, so the refund is made by someone other than
    // the operator who took the money.
    LoginContext other = flow.till;
    other.userName = QStringLiteral("赵退费");
    ASSERT_EQ(Refund::refund(other, h.visitNumber, number).outcome, Refund::Outcome::Refunded);

    TForm_SFJKBB w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Opening: the 24 hours before and after.
    const QDateTime from = QDateTime::fromString(w.fromBox()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QDateTime to = QDateTime::fromString(w.toBox()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Five seconds cover the time between building the window and reading the clock here. The end
    // is compared with the start instead, so that check can be exact.
    EXPECT_LE(qAbs(from.secsTo(QDateTime::currentDateTime()) - 24 * 3600), 5);
    EXPECT_EQ(from.secsTo(to), 48 * 3600);
    // Runs on the opening range as it stands, which has to cover the charge and refund made a
    // moment ago.
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();

    // Fee type and amount are read back from the charged row, so the expected line does not repeat
    // the examination's price.
    QSqlQuery ecg = db().exec(QStringLiteral("SELECT FYLX, SUMJE FROM MZ_MXZ WHERE SFXM = '心电图'"));
    ASSERT_TRUE(ecg.next());
    const QString ecgLine = QStringLiteral("刘思琪|%1|收费|%2").arg(ecg.value(0).toString()).arg(ecg.value(1).toDouble(), 0, 'f', 2);
    // Ten capsules at 0.8 make 8.00. The charge and its refund stay two lines that cancel out,
    // both under 刘思琪, and the examination follows as takings.
    EXPECT_EQ(linesOf(settlement::charging(ctx, stampText(from), stampText(to))),
              QStringList({"刘思琪|中西药费|收费|8.00", "刘思琪|中西药费|退费|-8.00", ecgLine}));
    ASSERT_EQ(out->entries.size(), 1);
    const QString text = reportText(out->entries[0].report);
    EXPECT_TRUE(text.contains(QStringLiteral("收 费 交 款 报 表"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("赵退费"))) << "the refund counts for the operator who charged";
    // The printed rows tell takings from the refund by a cell of their own.
    const QStringList cells = text.split(QLatin1Char('\n'));
    // Counting in the list matches complete cells, not parts of a longer text. The two takings are
    // the capsules and the examination; the one refund is the capsules.
    EXPECT_EQ(cells.count(QStringLiteral("收费")), 2) << text.toStdString();
    EXPECT_EQ(cells.count(QStringLiteral("退费")), 1) << text.toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("类别"))) << text.toStdString();
}

TEST_P(Settlement, IncomeLeavesOutHerbsAndExaminationsUnlessAllIncome)
{
    incomeFixture();
    // incomeRows() fetches the rows once; the report and the chart series below are both worked
    // out from them, so the two cannot disagree about what was read.
    const auto drugs = settlement::incomeRows(ctx, settlement::Income::Drugs, kFrom, kTo);
    // The amounts are cost, retail and retail less cost: 130 - 80 = 50 for 周明远 in 内科. His 20 in 外科
    // was charged on the range's last second. 李华 has a refund line alone, since the 40 was charged
    // in February.
    EXPECT_EQ(linesOf(settlement::incomeReport(drugs)),
              QStringList({"内科|周明远|药品收入|80.00|130.00|50.00", "内科|周明远|药品退费|-20.00|-30.00|-10.00",
                           "外科|周明远|药品收入|15.00|20.00|5.00", "外科|李华|药品退费|-30.00|-40.00|-10.00"}));
    const auto all = settlement::incomeRows(ctx, settlement::Income::All, kFrom, kTo);
    // Under Income::All the fee type takes the place of 药品 in the line's label, so herbs and
    // Western drugs of one doctor become separate lines instead of one sum.
    EXPECT_EQ(linesOf(settlement::incomeReport(all)),
              QStringList({"内科|周明远|中草药费收入|25.00|50.00|25.00", "内科|周明远|中西药费收入|80.00|130.00|50.00",
                           "内科|周明远|中西药费退费|-20.00|-30.00|-10.00", "外科|周明远|中西药费收入|15.00|20.00|5.00",
                           "外科|李华|中西药费退费|-30.00|-40.00|-10.00", "外科|李华|检查费收入|0.00|80.00|80.00"}));

    // The charts' numbers: retail income with refunds netted.
    const settlement::IncomeSeries s = settlement::incomeSeries(drugs, QDate(2024, 3, 1), QDate(2024, 3, 31));
    using Bars = QList<QPair<QString, double>>;
    // 内科 is 130 - 30 = 100 and 外科 is 20 - 40 = -20, so a bar can go below zero.
    EXPECT_EQ(s.byDepartment, (Bars{{"内科", 100}, {"外科", -20}}));
    // 周明远 has rows in two departments and gets a bar for each, told apart by the department in
    // brackets; 李华 has rows in one and keeps the plain name.
    EXPECT_EQ(s.byDoctor, (Bars{{"周明远（内科）", 100}, {"周明远（外科）", 20}, {"李华", -40}}));
    // Days without income are present with a sum of zero, so March gives 31 entries and the line
    // has no gaps.
    ASSERT_EQ(s.byDay.size(), 31);
    QList<QPair<int, double>> nonZero;
    for (const auto& [day, sum] : s.byDay)
        if (sum != 0)
            nonZero.append({day.day(), sum});
    // A refund falls on the day it was made, not the day of the charge: the February charge shows
    // as -40 on the 1st, and the 30 charged on the 5th as -30 on the 6th, beside 100 + 30 = 130 on
    // the 5th.
    EXPECT_EQ(nonZero, (QList<QPair<int, double>>{{1, -40}, {5, 130}, {6, -30}, {31, 20}}));
}

// The charge reports read a range of days and then the instants: a shift
// that starts and ends inside a day leaves out that day's other rows, and a
// range reaching back before 1900 counts no step that never happened.
TEST_P(Settlement, ChargeReportsOverPartOfADayAndBackTo1900)
{
    incomeFixture();
    const QString shiftFrom = QStringLiteral("2024-03-05 10:30:00");
    const QString shiftTo = QStringLiteral("2024-03-06 08:59:59");
    // The charge at 10:00 comes half an hour too early and the refund at 09:00:00 one second too
    // late. What is left is the single charge at 11:00, with cost 20 and retail 30. Filtering by
    // whole days would bring in both of the others.
    EXPECT_EQ(linesOf(settlement::incomeReport(settlement::incomeRows(ctx, settlement::Income::Drugs, shiftFrom, shiftTo))),
              QStringList({"内科|周明远|药品收入|20.00|30.00|10.00"}));
    EXPECT_EQ(linesOf(settlement::charging(ctx, shiftFrom, shiftTo)), QStringList({"刘思琪|中西药费|收费|30.00"}));

    const QString early = QStringLiteral("1899-12-31 00:00:00");
    const QString until = QStringLiteral("2024-03-05 10:00:00");
    // The end lies exactly on the 10:00:00 charge, which still counts, while the one at 11:00 does
    // not. The 40 was charged on 29 February and refunded on 1 March, so it gives an income line
    // and a refund line.
    EXPECT_EQ(linesOf(settlement::incomeReport(settlement::incomeRows(ctx, settlement::Income::Drugs, early, until))),
              QStringList({"内科|周明远|药品收入|60.00|100.00|40.00", "外科|李华|药品收入|30.00|40.00|10.00",
                           "外科|李华|药品退费|-30.00|-40.00|-10.00"}));
    // Grouped by operator and fee type, not by department, so 100 and 40 merge into 140. The 100
    // was never refunded; taking its 1900 stamp for a date would make the refunds -140.
    EXPECT_EQ(linesOf(settlement::charging(ctx, early, until)),
              QStringList({"刘思琪|中西药费|收费|140.00", "刘思琪|中西药费|退费|-40.00"}));
}

TEST_P(Settlement, IncomeWindowPreviewsTheReportAndDrawsItsCharts)
{
    reports::ReportRecorder out;
    incomeFixture();
    TForm_SRTJBB w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.choice(settlement::Income::Drugs)->isChecked());
    w.fromBox()->setText(kFrom);
    w.toBox()->setText(kTo);
    // Chosen before confirming, because the report and the charts follow the button that is
    // checked when they are made.
    w.choice(settlement::Income::All)->click();
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(out->entries.size(), 1);
    const QString text = reportText(out->entries[0].report);
    EXPECT_TRUE(text.contains(QStringLiteral("检查费收入"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("中草药费收入"))) << text.toStdString();

    // "确定" drew the charts from the same rows: all income, netted.
    auto bars = [](QChart* chart) {
        // Reads the first bar set of each bar series in category order, and skips series of other
        // kinds.
        QList<double> values;
        for (QAbstractSeries* s : chart->series())
            if (auto* b = qobject_cast<QBarSeries*>(s))
                for (int i = 0; i < b->barSets().first()->count(); ++i)
                    values << b->barSets().first()->at(i);
        return values;
    };
    // 内科 is 130 - 30 + 50 = 150 and 外科 is 20 - 40 + 80 = 60.
    EXPECT_EQ(bars(w.charts()->departmentChart()), (QList<double>{150, 60}));
    // The 80 examination lifts 李华 from -40 to 40, and the 50 of herbs lifts 周明远 in 内科 from 100 to
    // 150.
    EXPECT_EQ(bars(w.charts()->doctorChart()), (QList<double>{150, 20, 40}));
    ASSERT_EQ(w.charts()->dayChart()->series().size(), 1);
    EXPECT_EQ(qobject_cast<QLineSeries*>(w.charts()->dayChart()->series().first())->count(), 31);

    // "图表" with drugs only redraws without another report.
    w.choice(settlement::Income::Drugs)->click();
    ASSERT_TRUE(w.chartClicked());
    EXPECT_EQ(out->entries.size(), 1);
    // Back to the drug sums, which shows that the charts were drawn anew although no second report
    // was made.
    EXPECT_EQ(bars(w.charts()->departmentChart()), (QList<double>{100, -20}));

    // Printed through the engine's preview as one page with the picture.
    ASSERT_TRUE(w.printCharts()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(out->entries.size(), 2);
    const reports::PreparedReport& page = out->entries[1].report;
    ASSERT_EQ(page.pageCount(), 1);
    bool picture = false;
    // A page's pieces are a variant, so the picture is found by its type. It must be wider than
    // 1000 pixels, so a small thumbnail would not pass.
    for (const reports::Piece& p : page.pages[0].pieces)
        if (const auto* img = std::get_if<reports::PreparedImage>(&p))
            picture = !img->image.isNull() && img->image.width() > 1000;
    EXPECT_TRUE(picture);
    EXPECT_TRUE(reportText(page).contains(QStringLiteral("收 入 统 计 图 表")));

    // Saved as PNG and as PDF.
    QTemporaryDir dir;
    // The same call writes PNG or PDF depending on the file name's extension; the image reader and
    // pdftotext below confirm each format.
    const QString png = dir.filePath(QStringLiteral("图表.png"));
    ASSERT_TRUE(w.saveCharts(png));
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(2000, 1300));
    // The file names what it shows and when.
    EXPECT_EQ(image.text(QStringLiteral("Title")), QStringLiteral("收入统计图表"));
    // Read back from the text entries stored inside the PNG, so the range stays with the picture
    // when the file is moved or renamed.
    EXPECT_EQ(image.text(QStringLiteral("Description")), QStringLiteral("统计时间：%1 至 %2").arg(kFrom, kTo));
    const QString pdf = dir.filePath(QStringLiteral("图表.pdf"));
    ASSERT_TRUE(w.saveCharts(pdf));
    QProcess p;
    // Needs pdftotext on the search path; "-" sends the text to standard output. If the program
    // cannot start, waitForFinished() returns false and the test stops there. Finding the titles
    // this way shows that they are text in the PDF and not part of a picture.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // pdftotext reads some ideographs back as their Kangxi radicals (U+2F0A for 入).
    const QString pdfText = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(pdfText.contains(QStringLiteral("收入统计图表"))) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(QStringLiteral("各科室收入"))) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(kFrom) && pdfText.contains(kTo)) << pdfText.toStdString();
    // The folder does not exist, so saving fails. The failure is told by the return value alone,
    // as the check for no messages after it shows.
    EXPECT_FALSE(w.saveCharts(dir.filePath(QStringLiteral("无此目录/图表.png"))));
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
}

TEST_P(Settlement, EmptyRangeAndMalformedTimesRunNothing)
{
    reports::ReportRecorder out;
    incomeFixture();
    // Together with the fixture this gives the three reports rows to find, so "no data" below
    // comes from the range and not from empty tables.
    registration(QStringLiteral("1"), QStringLiteral("王挂号"), 5, QStringLiteral("2024-03-02 08:00:00"));
    TForm_GHJKBB registrations(ctx);
    TForm_SFJKBB charges(ctx);
    TForm_SRTJBB income(ctx);
    // The three windows are driven through their common base, so one sequence checks the same time
    // boxes and messages in each.
    for (SettlementWindow* w : std::initializer_list<SettlementWindow*>{&registrations, &charges, &income}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Cleared before each step, since the comparisons expect exactly one message and would
        // also see those of earlier steps.
        rec->clear();
        w->fromBox()->setText(QStringLiteral("2023-01-01 00:00:00"));
        w->toBox()->setText(QStringLiteral("2023-12-31 23:59:59"));
        EXPECT_FALSE(w->confirmClicked());
        EXPECT_EQ(rec->texts(), QStringList{reports::noDataMessage(reports::PrintMessages::Standard)});

        rec->clear();
        // Has the right shape but names a day that does not exist, so checking the pattern alone
        // would let it through. The end time is still valid here.
        w->fromBox()->setText(QStringLiteral("2024-02-30 00:00:00"));
        EXPECT_FALSE(w->confirmClicked());
        EXPECT_EQ(rec->texts(), QStringList{form::badTimeMessage(QStringLiteral("起始时间"))});
        // The focus goes to the box at fault, so the operator can correct it at once.
        EXPECT_EQ(w->focusWidget(), w->fromBox());

        rec->clear();
        // The start is made valid again so that the end is the one thing wrong. This step goes
        // through the toolbar action, which also checks that the action is connected.
        w->fromBox()->setText(kFrom);
        w->toBox()->clear();
        w->action(QStringLiteral("确定"))->trigger();
        EXPECT_EQ(rec->texts(), QStringList{form::badTimeMessage(QStringLiteral("终止时间"))});
        w->hide();
    }
    // Three refused attempts in each of three windows, and not one report came out.
    EXPECT_TRUE(out->entries.isEmpty());
    EXPECT_EQ(income.variable(QStringLiteral("CZY")), QStringLiteral("刘思琪"));
    EXPECT_FALSE(income.chartClicked()); // the end time is still empty
}

ZORVEL_BOTH_BACKENDS(Settlement);

} // namespace

// The charts show amounts as the report prints them: a sum of drug lines with
// four decimals (0.7084 + 0.8499) is drawn and labelled to the cent, and the
// days carry the whole date.
TEST(IncomeCharts, AmountsToTheCentAndWholeDates)
{
    settlement::IncomeSeries s;
    // The first sum is 1.5583. The second has no exact binary form and is stored slightly nearer
    // zero than -2.675, so plain formatting to two decimals would give -2.67; the -2.68 expected
    // below needs rounding that allows for this.
    s.byDepartment = {{QStringLiteral("内科"), 0.7084 + 0.8499}, {QStringLiteral("外科"), -2.675}};
    s.byDoctor = {{QStringLiteral("周明远"), 1.5583}};
    s.byDay = {{QDate(2024, 3, 1), 1.5583}, {QDate(2024, 3, 2), 0}};
    IncomeCharts charts;
    charts.setSeries(s, QString());
    auto* bars = qobject_cast<QBarSeries*>(charts.departmentChart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    // Compared exactly, because the plotted value itself is rounded and not just its label.
    EXPECT_EQ(bars->barSets().first()->at(0), 1.56);
    EXPECT_EQ(bars->barSets().first()->at(1), -2.68);
    auto* days = qobject_cast<QLineSeries*>(charts.dayChart()->series().value(0));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->at(0).y(), 1.56);
    auto* axis = qobject_cast<QDateTimeAxis*>(charts.dayChart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->format(), QStringLiteral("yyyy-MM-dd"));
}

// Every bar is labelled as money, whole amounts too ("3.00" beside "163.14"),
// over its own bar, and a new drawing replaces the old labels.
TEST(IncomeCharts, BarLabelsReadAsMoney)
{
    settlement::IncomeSeries s;
    // One amount with cents, one whole and one negative with a single decimal, so the labels have
    // to add digits as well as keep them.
    s.byDepartment = {{QStringLiteral("内科"), 163.14}, {QStringLiteral("外科"), 3}, {QStringLiteral("儿科"), -20.5}};
    s.byDoctor = {{QStringLiteral("周明远"), 150}};
    IncomeCharts charts;
    // Sized and shown before the positions are checked, because the labels are placed from the
    // chart's laid-out plot area.
    charts.resize(900, 600);
    charts.setSeries(s, QString());
    charts.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&charts));
    QChart* chart = charts.departmentChart();
    EXPECT_EQ(IncomeCharts::barLabels(chart), QStringList({"163.14", "3.00", "-20.50"}));
    EXPECT_EQ(IncomeCharts::barLabels(charts.doctorChart()), QStringList({"150.00"}));
    auto* bars = qobject_cast<QBarSeries*>(chart->series().value(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_FALSE(bars->isLabelsVisible()) << "the series' own labels would print \"3\"";
    // Each label sits over its bar's category, inside the plot.
    QList<qreal> centres;
    // The labels are plain text items placed directly under the chart. They are no QObjects, hence
    // dynamic_cast, and they are told from other texts by their wording.
    for (QGraphicsItem* item : chart->childItems())
        if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && IncomeCharts::barLabels(chart).contains(t->text())) {
            // Mapped into the chart's coordinates, which plotArea() and mapToPosition() use too;
            // the item's own rectangle starts from its own origin.
            const QRectF box = t->mapRectToParent(t->boundingRect());
            // The 40 pixels above and below leave room for a label standing just beyond the end of
            // its bar.
            EXPECT_TRUE(chart->plotArea().adjusted(-2, -40, 2, 40).contains(box)) << t->text().toStdString();
            centres << box.center().x();
        }
    ASSERT_EQ(centres.size(), 3);
    // Category i of a bar chart lies at x = i, so the labels are expected among the chart's
    // children in bar order, each within two pixels of its bar's centre.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(centres[i], chart->mapToPosition(QPointF(i, 0), bars).x(), 2.0);

    // Three bars become one, so a label left over from the first drawing would show up as an extra
    // entry.
    s.byDepartment = {{QStringLiteral("内科"), 12}};
    charts.setSeries(s, QString());
    EXPECT_EQ(IncomeCharts::barLabels(charts.departmentChart()), QStringList({"12.00"}));
}
