// The look-ups over the growing charge and prescription tables read a page at
// a time: 处方查询, 退费查询 and the pharmacy's 发药查询, on a clinic with
// thousands of lines. Each query's first read holds one page; read on to the
// end, its rows and their order are those of the query read whole, ties of
// time, lines without a time and a prescription line joined to two pharmacy
// headers included. An export writes every line of the query, not the pages
// the list has read.
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "db/Transaction.h"
#include "pharmacy/Dispensing.h"
#include "queries/TForm_CFCX.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Workbook.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace zorvel;
using namespace zorvel::test;

namespace {

const QDateTime kBase = QDateTime::fromString(QStringLiteral("2024-03-01 08:00:00"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));

QString at(int minutes)
{
    return stampText(kBase.addSecs(60 * minutes));
}

// A value as the rows are compared: a date-time (the server's) as its stored text.
QString text(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? stampText(v.toDateTime()) : v.toString().trimmed();
}

// Rows of the given columns, many statements of many rows each.
void insertRows(Connection& c, const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    const QString one = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(',') + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += 200) {
        QStringList marks;
        QVariantList binds;
        for (qsizetype r = from; r < std::min(rows.size(), from + 200); ++r) {
            marks << one;
            binds += rows[r];
        }
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columns.join(','), marks.join(',')), binds);
    }
}

class PagedLookups : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = cashierOn(db());
        const QString empty = stampText(emptyDate());
        Transaction t(db());
        // 4,500 charge lines: nine lines a visit number in every 8, 900 of
        // each prescription number, seven lines a minute, every 97th without a
        // creation time, every third refunded, several at each refund time.
        QList<QVariantList> lines;
        for (int i = 0; i < 4500; ++i) {
            const QVariant created = i % 97 == 0 ? QVariant() : QVariant(at(i / 7));
            lines << QVariantList{QStringLiteral("V%1").arg(i % 8), QStringLiteral("P%1").arg(i % 5),
                                  QStringLiteral("病人%1").arg(i % 5), QStringLiteral("项目%1").arg(i), QStringLiteral("治疗室"),
                                  0.5 + i * 0.01, created, at(i / 7 + 10), i % 3 == 0 ? at((i * 37) % 600) : empty,
                                  empty, empty};
        }
        // 400 pharmacy prescriptions of six lines, three prescriptions a
        // minute; another department's prescription; and one prescription
        // with a second pharmacy header (its lines are listed with each).
        QList<QVariantList> drugLines;
        for (int k = 0; k < 400; ++k) {
            const QString visit = QStringLiteral("D%1").arg(k % 4);
            const QString number = QStringLiteral("R%1").arg(k);
            lines << QVariantList{visit, number, QStringLiteral("药%1").arg(k % 5), QStringLiteral("药品费"),
                                  QStringLiteral("门诊药房"), 10.0, at(k / 3), empty, empty,
                                  k % 2 ? at(k / 3 + 5) : empty, empty};
            for (int l = 0; l < 6; ++l)
                drugLines << QVariantList{visit, number, l + 1, l + 1, QStringLiteral("药品%1-%2").arg(k).arg(l), at(k / 3)};
        }
        lines << QVariantList{QStringLiteral("D1"), QStringLiteral("R5"), QStringLiteral("药0"), QStringLiteral("药品费"),
                              QStringLiteral("门诊药房"), 10.0, at(1), empty, empty, at(9), empty};
        lines << QVariantList{QStringLiteral("D0"), QStringLiteral("X1"), QStringLiteral("药1"), QStringLiteral("药品费"),
                              QStringLiteral("检验科"), 10.0, at(2), empty, empty, empty, empty};
        drugLines << QVariantList{QStringLiteral("D0"), QStringLiteral("X1"), 1, 1, QStringLiteral("别处"), at(2)};
        insertRows(db(), QStringLiteral("MZ_MXZ"),
                   {"MZID", "MZCFH", "MZNAME", "SFXM", "ZXKS", "SUMJE", "CreateDate", "SFDate", "TFDate", "FYDate", "TYDate"},
                   lines);
        insertRows(db(), QStringLiteral("MZ_CFXX"), {"MZID", "MZCFH", "MAINFZH", "SUBFZH", "CFLR", "CreateDate"}, drugLines);
        // The two headers of R5 tell their lines apart by who dispensed them.
        db().exec(QStringLiteral("UPDATE MZ_MXZ SET FYOperator = CASE WHEN FYDate = ? THEN '乙' ELSE '甲' END "
                                 "WHERE ZXKS = '门诊药房'"),
                  {at(9)});
        t.commit();
    }

    // The identity of each row of a whole read, its fields joined by "|".
    QStringList wholeRead(const QString& sql, const QVariantList& binds, int fields)
    {
        QStringList out;
        QSqlQuery q = db().exec(sql, binds);
        while (q.next()) {
            QStringList values;
            for (int f = 0; f < fields; ++f)
                values << text(q.value(f));
            out << values.join('|');
        }
        return out;
    }

    void checkPages(int pageRows);

    LoginContext ctx;
    MessageRecorder rec;
};

// Each query of each list: its first page, then page after page as a list
// scrolls, against the statement of the whole read; with the lists' own
// pages and with pages of three rows, which end between rows of one time and
// between the two rows of a line joined to two headers.
TEST_P(PagedLookups, PagesGiveTheRowsAndOrderOfAWholeRead)
{
    for (const int pageRows : {PrescriptionQuery::kPageRows, 3})
        checkPages(pageRows);
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
}

void PagedLookups::checkPages(int pageRows)
{
    SCOPED_TRACE(pageRows);
    PrescriptionQuery prescriptions(ctx, pageRows);
    RefundQuery refunds(ctx, pageRows);
    Dispensing dispensing(ctx, pageRows);
    using P = PrescriptionQuery::By;
    using R = RefundQuery::By;
    using D = Dispensing::QueryBy;
    const SqlDialect d = db().dialect();
    const SqlCond created = dialect::dateTimeRange(d, QStringLiteral("CreateDate"), at(60), at(400));
    const SqlCond refunded = dialect::dateTimeRange(d, QStringLiteral("TFDate"), at(50), at(500));
    const SqlCond dispensed =
        dialect::dateTimeRange(d, server() ? QStringLiteral("m.CreateDate") : QStringLiteral("c.CreateDate"), at(0), at(120));
    const QString isRefunded = dialect::isNotEmptyDate(d, QStringLiteral("TFDate"));
    const QString lineSql = QStringLiteral("SELECT SFXM, CreateDate, TFDate FROM MZ_MXZ WHERE ");
    const QString drugSql = QStringLiteral("SELECT c.CFLR, m.FYOperator, c.CreateDate FROM MZ_CFXX c JOIN MZ_MXZ m "
                                           "ON m.MZID = c.MZID AND m.MZCFH = c.MZCFH WHERE m.ZXKS = '门诊药房' AND ");
    const QString drugOrder = QStringLiteral(" ORDER BY c.CreateDate DESC, c.RID DESC, m.XH DESC");
    // On the server a date query goes by the header's time, which it compares.
    const QString drugDateOrder =
        server() ? QStringLiteral(" ORDER BY m.CreateDate DESC, m.XH DESC, c.RID DESC") : drugOrder;

    struct Case {
        const char* name;
        std::function<void()> query;
        RowsModel* rows;
        QStringList fields; // the identity of a listed row
        QString whole;
        QVariantList binds;
    } const cases[] = {
        {"处方查询 by prescription number", [&] { prescriptions.query(P::PrescriptionNumber, "P3", {}, {}); },
         &prescriptions.lines(), {"SFXM", "CreateDate", "TFDate"},
         lineSql + "MZCFH = ? ORDER BY CreateDate DESC, XH DESC", {"P3"}},
        {"处方查询 by visit number", [&] { prescriptions.query(P::VisitNumber, "V5", {}, {}); },
         &prescriptions.lines(), {"SFXM", "CreateDate", "TFDate"},
         lineSql + "MZID = ? ORDER BY CreateDate DESC, XH DESC", {"V5"}},
        {"处方查询 by time", [&] { prescriptions.query(P::Time, {}, at(60), at(400)); }, &prescriptions.lines(),
         {"SFXM", "CreateDate", "TFDate"}, lineSql + created.sql + " ORDER BY CreateDate DESC, XH DESC", created.binds},
        {"退费查询 by prescription number", [&] { refunds.query(R::PrescriptionNumber, "P2", {}, {}); },
         &refunds.lines(), {"SFXM", "CreateDate", "TFDate"},
         lineSql + "MZCFH = ? AND " + isRefunded + " ORDER BY TFDate DESC, XH", {"P2"}},
        {"退费查询 by time", [&] { refunds.query(R::Time, {}, at(50), at(500)); }, &refunds.lines(),
         {"SFXM", "CreateDate", "TFDate"}, lineSql + refunded.sql + " AND " + isRefunded + " ORDER BY TFDate DESC, XH",
         refunded.binds},
        {"发药查询 by name", [&] { dispensing.query(D::Name, "药0", {}, {}); }, &dispensing.queryRows(),
         {"CFLR", "FYOperator", "LineDate"}, drugSql + "m.MZNAME = ?" + drugOrder, {"药0"}},
        {"发药查询 by visit number", [&] { dispensing.query(D::VisitNumber, "D1", {}, {}); }, &dispensing.queryRows(),
         {"CFLR", "FYOperator", "LineDate"}, drugSql + "m.MZID = ?" + drugOrder, {"D1"}},
        {"发药查询 by date", [&] { dispensing.query(D::Date, {}, at(0), at(120)); }, &dispensing.queryRows(),
         {"CFLR", "FYOperator", "LineDate"}, drugSql + dispensed.sql + drugDateOrder, dispensed.binds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = wholeRead(c.whole, c.binds, static_cast<int>(c.fields.size()));
        ASSERT_GT(expected.size(), 2 * PrescriptionQuery::kPageRows) << "several pages";
        c.query();
        EXPECT_EQ(c.rows->rowCount(), pageRows) << "the first read holds a page";
        int pages = 1;
        while (c.rows->canFetchMore({})) {
            c.rows->fetchMore({});
            ++pages;
        }
        EXPECT_GT(pages, 2);
        QStringList listed;
        for (int r = 0; r < c.rows->rowCount(); ++r) {
            QStringList values;
            for (const QString& f : c.fields)
                values << text(c.rows->value(r, f));
            listed << values.join('|');
        }
        EXPECT_EQ(listed, expected);
    }
}

// "导出" of 处方查询 writes every line of the query in the list's order while
// the list still holds the pages it has read.
TEST_P(PagedLookups, ExportWritesEveryLineOfTheQuery)
{
    QTemporaryDir dir;
    qputenv("ZORVEL_HOME", dir.path().toLocal8Bit());
    const QStringList expected =
        wholeRead(QStringLiteral("SELECT SFXM FROM MZ_MXZ WHERE MZCFH = 'P1' ORDER BY CreateDate DESC, XH DESC"), {}, 1);
    TForm_CFCX w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.choice(PrescriptionQuery::By::PrescriptionNumber)->click();
    w.numberBox()->setText(QStringLiteral("P1"));
    w.action(QStringLiteral("查询"))->trigger();
    const int held = w.rules().lines().rowCount();
    ASSERT_LT(held, expected.size());

    const QString file = dir.filePath(QStringLiteral("lines"));
    whenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter(gridexport::filterText(gridexport::Format::Xls));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
    w.action(QStringLiteral("导出"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{gridexport::doneMessage(file + QStringLiteral(".xls"))});
    const QList<QList<SheetCell>> sheet = readXmlSheet(file + QStringLiteral(".xls"));
    ASSERT_EQ(sheet.size(), expected.size() + 1);
    int item = -1; // 收费项目, wherever the list shows it
    for (int c = 0; c < sheet[0].size(); ++c)
        if (sheet[0][c].text == QStringLiteral("收费项目"))
            item = c;
    ASSERT_GE(item, 0);
    QStringList items;
    for (qsizetype r = 1; r < sheet.size(); ++r)
        items << sheet[r].value(item).text;
    EXPECT_EQ(items, expected);
    EXPECT_EQ(w.rules().lines().rowCount(), held);
}

ZORVEL_BOTH_BACKENDS(PagedLookups);

} // namespace
