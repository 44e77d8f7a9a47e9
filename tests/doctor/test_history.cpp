// The doctor station's history page: which MZ_MXZ rows each search lists and
// in which order, the unpaid mark and a listed prescription's lines.
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/PrescriptionHistory.h"
#include "doctor/TForm_CFLR.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "support/TestDb.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <string>

using namespace zorvel;
using zorvel::test::DbTest;
using By = PrescriptionHistory::SearchBy;

namespace {

class History : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = zorvel::test::doctorOn(db());
        // Stored out of the listed order: the second row of prescription A
        // comes last, and B (older than A by its number) before A.
        add("B", "240301090000", "2", "Li Ming", "2024-03-01 09:00:00", "2024-03-01 09:10:00");
        add("A1", "240301100000", "1", "王小明", "2024-03-01 10:00:00", "1900-01-01 00:00:00");
        add("D", "240229235959", "4", "王小明", "2024-02-29 23:59:59", "2024-03-01 08:00:00");
        add("C", "240302080000", "3", "王小明", "2024-03-02 08:00:00", "2024-03-02 08:05:00");
        add("E", "240302080001", "5", "赵六", "2024-03-02 08:00:01", "2024-03-02 08:05:00");
        add("A2", "240301100000", "1", "王小明", "2024-03-01 10:00:00", "1900-01-01 00:00:00");
    }

    // SFXM carries the row's label, so a listed row names itself; a null
    // number stores NULL.
    void add(const char* label, const char* number, const char* visit, const char* name, const char* created,
             const char* charged)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZCFH, MZID, MZNAME, CreateDate, SFDate, SFXM, MainDoctor) "
                                 "VALUES (?, ?, ?, ?, ?, ?, '周明远')"),
                  {number ? QVariant(QString::fromUtf8(number)) : QVariant(), QString::fromUtf8(visit), QString::fromUtf8(name),
                   QString::fromUtf8(created), QString::fromUtf8(charged), QString::fromUtf8(label)});
    }

    // Reads the pages left; a list that keeps offering more than there are
    // rows fails.
    static void readRest(PrescriptionHistory& h)
    {
        for (int pages = 0; h.rows().canFetchMore({}); ++pages) {
            ASSERT_LT(pages, 20) << "pages never end";
            h.rows().fetchMore({});
        }
    }

    // The labels of the listed rows, in their order, e.g. "C A1 A2".
    static std::string labels(PrescriptionHistory& h)
    {
        QStringList out;
        for (int r = 0; r < h.rows().rowCount(); ++r)
            out << h.rows().value(r, QStringLiteral("SFXM")).toString();
        return out.join(QLatin1Char(' ')).toStdString();
    }

    LoginContext ctx;
};

// Whatever the page size, a search lists the rows of the whole query read at
// once: by prescription number descending (letter case ignored), the rows of
// one prescription as stored, rows without a number first on the server and
// last on the embedded file.
TEST_P(History, EachSearchListsItsRowsByPrescriptionNumberDescending)
{
    add("N1", nullptr, "6", "王小明", "2024-03-01 11:00:00", "2024-03-01 11:00:00");
    add("N2", nullptr, "6", "王小明", "2024-03-01 11:00:00", "2024-03-01 11:00:00");
    // Numbers that differ in letter case only sort as one, by storage.
    add("L1", "rx-a", "8", "Li Ming", "2024-01-01 08:00:00", "2024-01-01 08:00:00");
    add("L2", "RX-B", "8", "Li Ming", "2024-01-01 08:00:00", "2024-01-01 08:00:00");
    add("L3", "rx-b", "8", "Li Ming", "2024-01-01 08:00:00", "2024-01-01 08:00:00");
    const QStringList unnumbered{"N1", "N2"};
    auto withUnnumbered = [&](QStringList listed) { return server() ? unnumbered + listed : listed + unnumbered; };
    struct Case {
        By by;
        const char* text;
        const char* from;
        const char* to;
        QStringList listed;
    };
    const Case cases[] = {
        {By::Name, "王小明", "", "", withUnnumbered({"C", "A1", "A2", "D"})},
        {By::Name, "li ming", "", "", {"L2", "L3", "L1", "B"}}, // letter case ignored
        {By::Name, "王小", "", "", {}},        // the whole name only
        {By::PrescriptionNumber, "240301100000", "", "", {"A1", "A2"}},
        {By::PrescriptionNumber, "24030110000", "", "", {}},
        {By::PrescriptionNumber, "Rx-b", "", "", {"L2", "L3"}},
        // Both ends included, a second outside either end left out.
        {By::Time, "", "2024-03-01 00:00:00", "2024-03-02 08:00:00", withUnnumbered({"C", "A1", "A2", "B"})},
        {By::Time, "", "2024-03-03 00:00:00", "2024-03-04 00:00:00", {}},
    };
    for (int pageRows : {1, 2, 3, 100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(pageRows) + ' ' + c.text + c.from);
            PrescriptionHistory h(ctx, false, pageRows);
            h.browse(c.by, QString::fromUtf8(c.text), QString::fromUtf8(c.from), QString::fromUtf8(c.to));
            EXPECT_EQ(h.rows().rowCount(), std::min(pageRows, static_cast<int>(c.listed.size())));
            readRest(h);
            EXPECT_EQ(labels(h), c.listed.join(QLatin1Char(' ')).toStdString());
        }
    }
}

// Rows stored while the list is open: one that sorts after the rows read is
// listed in its place, one that sorts before them is not, nothing repeats.
TEST_P(History, RowsStoredWhileTheListIsOpen)
{
    PrescriptionHistory h(ctx, false, 2);
    h.browse(By::Name, QStringLiteral("王小明"));
    ASSERT_EQ(labels(h), "C A1");
    add("A3", "240301100000", "1", "王小明", "2024-03-01 10:00:00", "1900-01-01 00:00:00");
    add("A0", "240302080000", "1", "王小明", "2024-03-01 10:00:00", "1900-01-01 00:00:00");
    add("F", "250101000000", "7", "王小明", "2025-01-01 00:00:00", "1900-01-01 00:00:00");
    readRest(h);
    EXPECT_EQ(labels(h), "C A1 A2 A3 D");
}

TEST_P(History, UnpaidRowsAndTheLinesOfAListedPrescription)
{
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET MZDIAGNOSIS = '感冒' WHERE SFXM = 'A2'"));
    for (const char* line : {"2\t阿莫西林", "1\t板蓝根", "1\t别的就诊"}) {
        const QStringList v = QString::fromUtf8(line).split(QLatin1Char('\t'));
        db().exec(QStringLiteral("INSERT INTO MZ_CFXX (MZCFH, MZID, SUBFZH, MAINFZH, CFLR, YFBZ) VALUES (?, ?, ?, 1, ?, '饭后')"),
                  {QStringLiteral("240301100000"), v[1] == QStringLiteral("别的就诊") ? QStringLiteral("9") : QStringLiteral("1"),
                   v[0].toInt(), v[1]});
    }
    for (bool herbal : {false, true}) {
        PrescriptionHistory h(ctx, herbal);
        h.browse(By::PrescriptionNumber, QStringLiteral("240301100000"));
        ASSERT_EQ(h.rows().rowCount(), 2);
        EXPECT_TRUE(h.unpaid(0));
        EXPECT_TRUE(h.rows().data(h.rows().index(0, 0), Qt::BackgroundRole).isValid());
        EXPECT_EQ(h.prescriptionNumber(1), QStringLiteral("240301100000"));
        EXPECT_EQ(h.visitNumber(1), QStringLiteral("1"));

        h.showLines(1);
        ASSERT_EQ(h.lines().rowCount(), 2);
        EXPECT_EQ(h.lines().value(0, QStringLiteral("CFLR")).toString(), QStringLiteral("板蓝根"));
        EXPECT_EQ(h.lines().value(1, QStringLiteral("CFLR")).toString(), QStringLiteral("阿莫西林"));
        EXPECT_EQ(h.lines().value(0, QStringLiteral("MZDIAGNOSIS")).toString(), QStringLiteral("感冒"));
        QStringList titles;
        for (int c = 0; c < h.lines().columnCount(); ++c)
            titles << h.lines().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(titles.contains(QStringLiteral("用法备注")), herbal);
        EXPECT_EQ(titles.indexOf(QStringLiteral("用药方式")) + 1,
                  titles.indexOf(herbal ? QStringLiteral("用法备注") : QStringLiteral("执行频率")));
        h.showLines(2); // no such row
        EXPECT_EQ(h.lines().rowCount(), 0);
    }

    PrescriptionHistory charged(ctx, false);
    charged.browse(By::Name, QStringLiteral("Li Ming"));
    ASSERT_EQ(charged.rows().rowCount(), 1);
    EXPECT_FALSE(charged.unpaid(0));
    EXPECT_FALSE(charged.rows().data(charged.rows().index(0, 0), Qt::BackgroundRole).isValid());
}

// The examination sheet printed again from a listed row: the rows of that
// prescription and visit in the order stored, the row's patient and the
// visit number the station shows.
TEST_P(History, TheExaminationSheetOfAListedRow)
{
    add("X", "240301100000", "9", "别人", "2024-03-01 10:00:00", "1900-01-01 00:00:00"); // another visit
    PrescriptionHistory h(ctx, false);
    h.browse(By::PrescriptionNumber, QStringLiteral("240301100000"));
    readRest(h);
    int row = -1;
    for (int r = 0; r < h.rows().rowCount(); ++r)
        if (h.rows().value(r, QStringLiteral("SFXM")).toString() == QStringLiteral("A2"))
            row = r;
    ASSERT_GE(row, 0);
    const reports::PrintJob job = h.examinationSheet(row, QStringLiteral("20240301"));
    EXPECT_EQ(job.templateName, QStringLiteral("检查治疗单"));
    QStringList rows;
    for (int r = 0; r < job.data.rowCount(); ++r)
        rows << job.data.value(r, QStringLiteral("SFXM")).toString();
    EXPECT_EQ(rows, (QStringList{"A1", "A2"}));
    ASSERT_TRUE(job.variables);
    EXPECT_EQ(job.variables(QStringLiteral("XM")), QStringLiteral("王小明"));
    EXPECT_EQ(job.variables(QStringLiteral("MZID")), QStringLiteral("20240301"));
    EXPECT_EQ(job.variables(QStringLiteral("CZY")), std::nullopt);
}

// The page as it opens on a busy week: the first rows at once, the rest as
// the list scrolls down, and columns wide enough for the rows shown.
TEST_P(History, TheWeekListReadsTheRestAsItScrolls)
{
    const QString created = stampText(QDateTime::currentDateTime().addSecs(-3600));
    {
        Transaction t(db());
        for (int i = 0; i < 250; ++i)
            db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZCFH, MZID, MZNAME, CreateDate, SFDate, SFXM) "
                                     "VALUES (?, ?, '欧阳明月', ?, '1900-01-01 00:00:00', '药品费')"),
                      {QStringLiteral("99%1").arg(i, 10, 10, QLatin1Char('0')), QString::number(i), created});
        t.commit();
    }
    const int week = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE CreateDate >= ")
                                     + (server() ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?")),
                                 {stampText(QDateTime::currentDateTime().addDays(-7))})
                           .toInt();
    ASSERT_GE(week, 250);

    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.pages()->setCurrentIndex(1);
    QTableView* list = w.historyList();
    EXPECT_EQ(w.historyModel()->rowCount(), PrescriptionHistory::kPageRows);
    EXPECT_EQ(w.historyModel()->value(0, QStringLiteral("MZCFH")).toString(), QStringLiteral("990000000249"));
    const QFontMetrics metrics(list->font());
    EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("欧阳明月")));
    EXPECT_GE(list->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("990000000249")));

    for (int scrolls = 0; w.historyModel()->rowCount() < week && scrolls < 10; ++scrolls) {
        list->scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w.historyModel()->rowCount(), week);
    EXPECT_EQ(w.historyModel()->value(249, QStringLiteral("MZCFH")).toString(), QStringLiteral("990000000000"));
}

ZORVEL_BOTH_BACKENDS(History);

} // namespace
