// A day at two tills with amounts below the cent, on both back ends: what
// each cashier's drawer holds (the tills' totals taken in, the refunds paid
// back) is, to the cent, what the settlement report says for that cashier,
// and the receipts, the income report and charts, the combined query's
// footer and its exported sheet agree with it.
#include "charging/Charge.h"
#include "charging/Receipt.h"
#include "charging/Refund.h"
#include "charging/TillLines.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "queries/Settlement.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_ZHCX.h"
#include "reports/ReportOutput.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Workbook.h"
#include "ui/GridExport.h"
#include "ui/GridFooter.h"
#include "ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QLineEdit>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Line amounts as prescriptions leave them: true halves of a cent (0.125,
// 0.015), written halves whose double lies below (2.675, 1.005, 8.675),
// four decimals of split prices, and amounts already in cents.
const double kAmounts[] = {12.3408, 50.519, 0.125, 2.675, 1.005,  0.285, 36.825, 10.345,  0.015,
                           4.4449,  19.995, 7.5,   3.3333, 0.005, 99.994, 8.675, 1.115, 23.4567};
const char* const kFees[] = {"中西药费", "中草药费", "检查费"};
const QString kOffice = QStringLiteral("夜间门诊");
const QString kEmpty = QStringLiteral("1900-01-01 00:00:00");

struct Line {
    QString visit, prescription;
    double amount = 0;
    bool refunded = false;
};

class Drawer : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        cashiers = {loggedIn(db(), QStringLiteral("陈晓红"), QStringLiteral("收费室")),
                    loggedIn(db(), QStringLiteral("王丽"), QStringLiteral("收费室"))};
        // 30 visits of one to three open charge rows each; every fourth row
        // is refunded later by the other cashier.
        size_t next = 0;
        for (int v = 0; v < 30; ++v) {
            for (int k = 0; k <= v % 3; ++k) {
                Line l{QStringLiteral("D%1").arg(v), QStringLiteral("2401%1%2").arg(v, 4, 10, QLatin1Char('0')).arg(k),
                       kAmounts[next++ % std::size(kAmounts)], (v + k) % 4 == 1};
                const QString fee = QString::fromUtf8(kFees[(v + k) % 3]);
                db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, FYLX, SFXM, JZKS, ZXKS, MainDoctor, DJ, "
                                         "SL, SUMJE, GRJJE, CreateDate, SFDate, TFDate, FYDate, TYDate) "
                                         "VALUES (?, ?, ?, ?, ?, ?, '门诊药房', '周明远', ?, 1, ?, ?, ?, ?, ?, ?, ?)"),
                          {l.visit, l.prescription, QStringLiteral("患者%1").arg(v), fee,
                           fee == QStringLiteral("检查费") ? QStringLiteral("心电图") : QStringLiteral("药品费"), kOffice,
                           l.amount, l.amount, l.amount * 0.6, nowStamp(), kEmpty, kEmpty, kEmpty, kEmpty});
                lines.push_back(l);
            }
        }
    }

    // The day at the tills: each visit charged by one cashier for the total
    // his till shows; then the refunds, each paid back as the refund list
    // shows its amount, counted for the cashier who took the money.
    void workTheDay()
    {
        for (int v = 0; v < 30; ++v) {
            const LoginContext& cashier = cashiers[v % 2];
            const QString visit = QStringLiteral("D%1").arg(v);
            TillLines till;
            till.loadOpenLines(db(), visit);
            ASSERT_GT(till.count(), 0);
            const qint64 total = money::cents(till.total());
            const QString at = nowStamp();
            ASSERT_EQ(Charge::charge(cashier, visit, till.chargeLines(), at).outcome, Charge::Outcome::Charged);
            takenIn[cashier.userName] += total;

            // The receipt's rows, and a reprint's, add up to what the till collected.
            for (const bool reprint : {false, true}) {
                QVariantList binds;
                QSqlQuery receipt = db().exec(reprint ? receipt::reprintSql(cashier.dialect, binds, visit, at)
                                                      : Charge::receiptSql(cashier, binds, visit, at),
                                              binds);
                qint64 printed = 0;
                while (receipt.next())
                    printed += money::cents(receipt.value(QStringLiteral("JE")).toDouble());
                EXPECT_EQ(printed, total) << visit.toStdString() << (reprint ? " reprinted" : "");
            }
        }
        for (const Line& l : lines) {
            if (!l.refunded)
                continue;
            const int charger = l.visit.mid(1).toInt() % 2;
            ASSERT_EQ(Refund::refund(cashiers[1 - charger], l.visit, l.prescription).outcome, Refund::Outcome::Refunded);
            paidBack[cashiers[charger].userName] += money::cents(l.amount);
        }
        from = stampText(QDateTime::currentDateTime().addSecs(-3600));
        to = stampText(QDateTime::currentDateTime().addSecs(3600));
    }

    qint64 net(const QString& cashier) const { return takenIn.value(cashier) - paidBack.value(cashier); }

    std::vector<LoginContext> cashiers;
    std::vector<Line> lines;
    QMap<QString, qint64> takenIn, paidBack; // cents per cashier
    QString from, to;
    MessageRecorder rec;
};

TEST_P(Drawer, EachCashiersDrawerIsWhatTheSettlementSays)
{
    workTheDay();
    // The day really is below the cent: summed raw, the amounts miss.
    double raw = 0;
    for (const Line& l : lines)
        raw += l.amount;
    ASSERT_NE(money::cents(raw), takenIn.first() + takenIn.last());

    QMap<QString, qint64> reported;
    const reports::ReportData report = settlement::charging(cashiers[0], from, to);
    for (int r = 0; r < report.rowCount(); ++r)
        reported[report.value(r, QStringLiteral("SFOperator")).toString().trimmed()] += money::cents(report.value(r, QStringLiteral("SUMJEA")).toDouble());
    for (const LoginContext& c : cashiers) {
        SCOPED_TRACE(c.userName.toStdString());
        EXPECT_GT(paidBack.value(c.userName), 0);
        EXPECT_EQ(reported.value(c.userName), net(c.userName));
    }

    // The printed report: each cashier's subtotal and the total.
    reports::ReportRecorder out;
    TForm_SFJKBB w(cashiers[0]);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fromBox()->setText(from);
    w.toBox()->setText(to);
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(out->entries.size(), 1);
    QStringList texts;
    for (int p = 0; p < out->entries[0].report.pageCount(); ++p)
        texts << out->entries[0].report.texts(p);
    for (const LoginContext& c : cashiers) {
        const qsizetype at = texts.indexOf(c.userName + QStringLiteral("　小计"));
        ASSERT_GE(at, 0) << texts.join('|').toStdString();
        EXPECT_EQ(texts.value(at + 1).toStdString(), money::centsText(net(c.userName)).toStdString());
    }
    EXPECT_TRUE(texts.contains(money::centsText(net(cashiers[0].userName) + net(cashiers[1].userName))))
        << texts.join('|').toStdString();
}

TEST_P(Drawer, IncomeChartsCombinedQueryAndExportAgree)
{
    workTheDay();
    const qint64 day = net(cashiers[0].userName) + net(cashiers[1].userName);

    // Income by department, its report and its chart.
    std::vector<settlement::IncomeRow> income;
    for (const settlement::IncomeRow& r : settlement::incomeRows(cashiers[0], settlement::Income::All, from, to))
        if (r.department == kOffice)
            income.push_back(r);
    qint64 retail = 0;
    for (const settlement::IncomeRow& r : income)
        retail += money::cents(r.retail);
    EXPECT_EQ(retail, day);
    const reports::ReportData report = settlement::incomeReport(income);
    qint64 reported = 0;
    for (int r = 0; r < report.rowCount(); ++r)
        reported += money::cents(report.value(r, QStringLiteral("SUMJEA")).toDouble());
    EXPECT_EQ(reported, day);
    const settlement::IncomeSeries series = settlement::incomeSeries(income, QDate::currentDate(), QDate::currentDate());
    ASSERT_EQ(series.byDepartment.size(), 1);
    EXPECT_EQ(money::cents(series.byDepartment[0].second), day);

    // The combined query's footer and its sheet: what each cashier took in
    // (收费查询) and what was paid back of it (退费查询).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* mode;
        const char* caption;
        const QMap<QString, qint64>* cents;
    } const cases[] = {{"MZ_MXZ", "综合查询 - 收费查询", &takenIn}, {"MZ_MXZ_TF", "综合查询 - 退费查询", &paidBack}};
    for (const Case& c : cases)
        for (const LoginContext& cashier : cashiers) {
            SCOPED_TRACE(testing::Message() << c.mode << " " << cashier.userName.toStdString());
            const qint64 expected = c.cents->value(cashier.userName);
            TForm_ZHCX w(cashiers[0], QString::fromLatin1(c.mode), QString::fromUtf8(c.caption));
            w.fieldBox()->setCurrentText(QStringLiteral("收费操作员"));
            w.valueBox()->setText(cashier.userName);
            w.action(QStringLiteral("添加"))->trigger();
            ASSERT_TRUE(w.queryClicked()) << rec->texts().join('|').toStdString();
            const int amount = w.mode().columnIndex(QStringLiteral("SUMJE"));
            EXPECT_EQ(w.footer()->text(0), QStringLiteral("合计："));
            EXPECT_EQ(w.footer()->text(amount).toStdString(), money::centsText(expected).toStdString());

            w.result().finish();
            const QString file = dir.filePath(QStringLiteral("%1-%2.xlsx").arg(QString::fromLatin1(c.mode), cashier.userName));
            gridexport::write(w.result(), file, gridexport::Format::Xlsx, {{}, w.windowTitle()});
            const QJsonArray rows = readWorkbook(file)[QStringLiteral("rows")].toArray();
            ASSERT_EQ(rows.size(), w.result().rowCount() + 1);
            double sheetSum = 0; // what the sheet's own SUM gives
            for (int r = 1; r < rows.size(); ++r)
                sheetSum += rows[r].toArray()[amount].toArray()[1].toDouble();
            EXPECT_EQ(money::cents(sheetSum), expected);
        }
}

} // namespace

ZORVEL_BOTH_BACKENDS(Drawer);
