// The one exporter on both back ends: an XLSX workbook read back by an
// independent reader (openpyxl) with its cell types, formats and widths; the
// ".xls" XML spreadsheet and the HTML page with their typed cells; every
// form as LibreOffice Calc reads it; the save dialog with its extension
// rule; a file that cannot be written.
#include "db/EmptyDate.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Workbook.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class Export : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString insert = QStringLiteral(
            "INSERT INTO MZ_MXZ (MZID, MZNAME, SUMJE, SL, CreateDate, TFDate, MZADDRESS, SFZH) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        db().exec(insert, {QStringLiteral("0012"), QStringLiteral("欧阳晓明"), 12.5, 3.0,
                           QStringLiteral("2024-03-01 08:05:09"), QStringLiteral("1900-01-01 00:00:00"),
                           QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>"), QStringLiteral("110101198001011234")});
        db().exec(insert, {QStringLiteral("0013"), QVariant(QMetaType(QMetaType::QString)), 0.1 + 0.2, 0.5,
                           QStringLiteral("2024-03-02 00:00:00"), QStringLiteral("2024-03-03 17:00:00"),
                           QStringLiteral("x"), QStringLiteral("11010119800101123X")});
        db().exec(insert, {QStringLiteral("01"), QStringLiteral("张三"), 2.675, 12.0,
                           QStringLiteral("1900-01-01 08:00:00"), QStringLiteral("1900-01-01 00:00:00"),
                           QStringLiteral("=1+1"), QStringLiteral("000123")});
        using K = ColumnSpec::Kind;
        model = std::make_unique<RowsModel>(QList<ColumnSpec>{{"MZID", "就诊号"},
                                                              {"MZNAME", "姓名"},
                                                              {"SUMJE", "金额", K::Money},
                                                              {"SL", "数量", K::Number},
                                                              {"CreateDate", "创建日期", K::DateTime},
                                                              {"TFDate", "退费时间", K::DateTime},
                                                              {"MZADDRESS", "地址"},
                                                              {"SFZH", "身份证号"}});
        model->load(db(), QStringLiteral("SELECT * FROM MZ_MXZ ORDER BY MZID"));
        ASSERT_EQ(model->rowCount(), 3);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // The folder and whatever the tests wrote into it are deleted when the fixture is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<RowsModel> model;
};

TEST_P(Export, XlsxKeepsTypesFormatsAndWidths)
{
    const QString file = path(QStringLiteral("结果.xlsx"));
    gridexport::write(*model, file, gridexport::Format::Xlsx, {{}, QStringLiteral("综合查询 - 收费查询")});
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
    const QJsonObject book = readWorkbook(file);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[QStringLiteral("title")].toString(), QStringLiteral("综合查询 - 收费查询"));
    EXPECT_EQ(book[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));

    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 4);
    auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    QStringList titles;
    for (int c = 0; c < 8; ++c) {
        titles << cell(0, c)[1].toString();
        EXPECT_TRUE(cell(0, c)[3].toBool()) << "title row in bold";
    }
    EXPECT_EQ(titles, QStringList({"就诊号", "姓名", "金额", "数量", "创建日期", "退费时间", "地址", "身份证号"}));

    struct Expect {
        int row, col;
        const char* type;
        QVariant value;
        const char* format;
    } const cases[] = {
        {1, 0, "str", QStringLiteral("0012"), "General"}, // a number-like text stays text
        {1, 1, "str", QStringLiteral("欧阳晓明"), "General"},
        {1, 2, "float", 12.5, "0.00"},
        {1, 3, "int", 3, "General"},
        {1, 4, "datetime", QStringLiteral("2024-03-01 08:05:09"), "yyyy-mm-dd hh:mm:ss"},
        {1, 5, "NoneType", QVariant(), "General"}, // EmptyDate: not happened, left blank
        {1, 6, "str", QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>"), "General"},
        {1, 7, "str", QStringLiteral("110101198001011234"), "General"},
        {2, 1, "NoneType", QVariant(), "General"}, // NULL name: an empty cell
        {2, 2, "float", 0.3, "0.00"}, // a number, the amount to the cent, not its text
        {2, 3, "float", 0.5, "General"},
        {2, 4, "datetime", QStringLiteral("2024-03-02 00:00:00"), "yyyy-mm-dd"},
        {2, 5, "datetime", QStringLiteral("2024-03-03 17:00:00"), "yyyy-mm-dd hh:mm:ss"},
        {3, 0, "str", QStringLiteral("01"), "General"},
        {3, 2, "float", 2.68, "0.00"}, // half-up to the cent
        // A real time on 1900-01-01: before March 1900 the serial numbers
        // slip a day, so it goes out as its text.
        {3, 4, "str", QStringLiteral("1900-01-01 08:00:00"), "General"},
        {3, 5, "NoneType", QVariant(), "General"},
        {3, 6, "str", QStringLiteral("=1+1"), "General"}, // text, never a formula
        {3, 7, "str", QStringLiteral("000123"), "General"},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " column " << e.col);
        const QJsonArray c = cell(e.row, e.col);
        EXPECT_EQ(c[0].toString(), QString::fromLatin1(e.type));
        if (!e.value.isValid())
            EXPECT_TRUE(c[1].isNull());
        else if (e.value.typeId() == QMetaType::Double)
            EXPECT_NEAR(c[1].toDouble(), e.value.toDouble(), 1e-12);
        else
            EXPECT_EQ(c[1].toVariant(), e.value);
        EXPECT_EQ(c[2].toString(), QString::fromLatin1(e.format));
    }

    // Each column as wide as its longest text and two more (wide characters
    // count two; the file adds the writer's own padding below one unit).
    const QJsonObject widths = book[QStringLiteral("widths")].toObject();
    auto width = [&](const char* col) { return widths[QString::fromLatin1(col)].toDouble(); };
    EXPECT_TRUE(width("A") >= 8 && width("A") < 9) << width("A");   // "就诊号"
    EXPECT_TRUE(width("E") >= 21 && width("E") < 22) << width("E"); // "2024-03-01 08:05:09"
    EXPECT_TRUE(width("G") >= 39 && width("G") < 40) << width("G"); // the address, 37 units
}

// A price per unit goes out as a number at the precision it is stored with,
// from the window's thread and from the worker alike (only amounts are cut
// to the cent).
TEST_P(Export, PricesGoOutAsNumbersAtTheirFullPrecision)
{
    RowsModel prices({{"MZID", "就诊号"}, {"SUMJE", "拆分后单价", ColumnSpec::Kind::Price}});
    prices.load(db(), QStringLiteral("SELECT * FROM MZ_MXZ ORDER BY MZID"));
    ASSERT_EQ(prices.rowCount(), 3);
    const QString shown = path(QStringLiteral("窗口.xlsx"));
    const QString worker = path(QStringLiteral("后台.xlsx"));
    gridexport::write(prices, shown, gridexport::Format::Xlsx);
    ASSERT_EQ(gridexport::writeInBackground(nullptr, gridexport::sourceOf(prices, {0, 1}), worker,
                                            gridexport::Format::Xlsx)
                  .kind,
              gridexport::Outcome::Kind::Written);
    for (const QString& file : {shown, worker}) {
        SCOPED_TRACE(file.toStdString());
        const QJsonArray rows = readWorkbook(file)[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), 4);
        // Rows in code order: "0012" (12.5), "0013" (0.1 + 0.2), "01" (2.675,
        // not 2.68); the sheet keeps 15 significant digits.
        const double stored[] = {12.5, 0.1 + 0.2, 2.675};
        for (int r = 1; r <= 3; ++r) {
            const QJsonArray cell = rows[r].toArray()[1].toArray();
            EXPECT_EQ(cell[0].toString(), QStringLiteral("float")) << r;
            EXPECT_NEAR(cell[1].toDouble(), stored[r - 1], 1e-12) << r;
        }
    }
}

TEST_P(Export, XlsAndHtmlCarryTypedCellsOfTheShownColumns)
{
    // The view shows 金额 before 就诊号 and hides 姓名: the file follows the view.
    QTableView view;
    view.setModel(model.get());
    view.horizontalHeader()->moveSection(2, 0);
    view.setColumnHidden(1, true);
    const QList<int> shown = gridexport::shownColumns(&view);
    EXPECT_EQ(shown, (QList<int>{2, 0, 3, 4, 5, 6, 7}));

    // ".xls": an XML spreadsheet, each cell typed; codes and ID numbers are
    // text, amounts numbers to the cent, EmptyDate an empty cell.
    const QString xls = path(QStringLiteral("a.xls"));
    gridexport::write(*model, xls, gridexport::Format::Xls, {shown, QStringLiteral("收费 <查询>")});
    QString sheet;
    const QList<QList<SheetCell>> rows = readXmlSheet(xls, &sheet);
    EXPECT_EQ(sheet, QStringLiteral("收费 <查询>"));
    ASSERT_EQ(rows.size(), 4);
    QStringList titles;
    for (const SheetCell& c : rows[0])
        titles << c.text;
    EXPECT_EQ(titles, QStringList({"金额", "就诊号", "数量", "创建日期", "退费时间", "地址", "身份证号"}));
    const QString s = QStringLiteral("s"), m = QStringLiteral("m"), d = QStringLiteral("d"), t = QStringLiteral("t");
    const QString str = QStringLiteral("String"), num = QStringLiteral("Number"), day = QStringLiteral("DateTime");
    EXPECT_EQ(rows[1], (QList<SheetCell>{{m, num, "12.50"},
                                       {s, str, "0012"},
                                       {{}, num, "3"},
                                       {t, day, "2024-03-01T08:05:09.000"},
                                       {},
                                       {s, str, "南京市鼓楼区中山北路128号\t2单元 <A&B>"},
                                       {s, str, "110101198001011234"}}));
    EXPECT_EQ(rows[2], (QList<SheetCell>{{m, num, "0.30"},
                                       {s, str, "0013"},
                                       {{}, num, "0.5"},
                                       {d, day, "2024-03-02T00:00:00.000"},
                                       {t, day, "2024-03-03T17:00:00.000"},
                                       {s, str, "x"},
                                       {s, str, "11010119800101123X"}}));
    EXPECT_EQ(rows[3], (QList<SheetCell>{{m, num, "2.68"},
                                       {s, str, "01"},
                                       {{}, num, "12"},
                                       {s, str, "1900-01-01 08:00:00"},
                                       {},
                                       {s, str, "=1+1"},
                                       {s, str, "000123"}}));

    // HTML: the same types marked for Excel (mso-number-format) and for
    // LibreOffice (sdnum, sdval).
    const QString html = path(QStringLiteral("a.html"));
    gridexport::write(*model, html, gridexport::Format::Html, {shown, QStringLiteral("收费 <查询>")});
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>收费 &lt;查询&gt;</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("td.s { mso-number-format: \"\\@\"; }")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><th>金额</th><th>就诊号</th><th>数量</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><td class=\"m\" sdval=\"12.50\" sdnum=\"2052;0;0.00\">12.50</td>"
                                             "<td class=\"s\" sdnum=\"2052;0;@\">0012</td><td class=\"n\">3</td>"
                                             "<td class=\"t\">2024-03-01 08:05:09</td><td></td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("2单元 &lt;A&amp;B&gt;</td><td class=\"s\" sdnum=\"2052;0;@\">110101198001011234</td></tr>")));
    EXPECT_FALSE(page.contains(QStringLiteral("欧阳晓明"))) << "the hidden column stays out";
}

// LibreOffice's converter: ZORVEL_TEST_SOFFICE names it (the test script
// sets it, and then a missing one fails the test); otherwise soffice on
// the PATH, or the test is skipped.
QString sofficeProgram()
{
    const QString named = qEnvironmentVariable("ZORVEL_TEST_SOFFICE");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : named;
}

// One line of LibreOffice's CSV (comma, double quotes) as its fields.
QList<QStringList> csvRows(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << std::exchange(field, {});
        } else if (ch == u'\n') {
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
        } else if (ch != u'\r') {
            field += ch;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// The first sheet as LibreOffice Calc opens the file (by its content, as a
// double-click does, unless a filter is named), each cell's text as it
// shows it.
QList<QStringList> calcCells(const QString& soffice, const QString& file, const QString& work, const QString& filter = {})
{
    QDir(work).mkpath(QStringLiteral("home"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work + QStringLiteral("/home")); // a profile of its own per run
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work + QStringLiteral("/profile")).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!filter.isEmpty())
        args << QStringLiteral("--infilter=") + filter;
    // Comma, double quotes, UTF-8, cells as shown, the first sheet.
    args << QStringLiteral("--convert-to")
         << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,true,false,false,1")
         << QStringLiteral("--outdir") << work + QStringLiteral("/out") << file;
    p.start(soffice, args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        ADD_FAILURE() << "soffice did not finish";
        return {};
    }
    const QStringList made = QDir(work + QStringLiteral("/out")).entryList({QStringLiteral("*.csv")}, QDir::Files);
    if (p.exitCode() != 0 || made.size() != 1) {
        ADD_FAILURE() << "soffice converted nothing: " << p.readAllStandardOutput().toStdString()
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QFile csv(work + QStringLiteral("/out/") + made[0]);
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly));
    return csvRows(QString::fromUtf8(csv.readAll()));
}

// Every cell of every form as LibreOffice Calc shows it: Chinese,
// leading-zero codes, ID numbers, dates (EmptyDate blank), amounts to the
// cent.
TEST_P(Export, LibreOfficeCalcReadsEveryForm)
{
    const QString soffice = sofficeProgram();
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice not found (scripts/install-deps --test installs it; scripts/test requires it)";
    ASSERT_TRUE(QFileInfo(soffice).isExecutable() || !QStandardPaths::findExecutable(soffice).isEmpty())
        << "ZORVEL_TEST_SOFFICE=" << soffice.toStdString() << " cannot be run";
    const QString address = QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>");
    const QList<QStringList> expected{
        {"就诊号", "姓名", "金额", "数量", "创建日期", "退费时间", "地址", "身份证号"},
        {"0012", "欧阳晓明", "12.50", "3", "2024-03-01 08:05:09", "", address, "110101198001011234"},
        {"0013", "", "0.30", "0.5", "2024-03-02", "2024-03-03 17:00:00", "x", "11010119800101123X"},
        {"01", "张三", "2.68", "12", "1900-01-01 08:00:00", "", "=1+1", "000123"},
    };
    struct Case {
        gridexport::Format format;
        const char* filter; // as a desk opens it: by content, or Calc's own import of a web page
    } const cases[] = {
        {gridexport::Format::Xlsx, ""},
        {gridexport::Format::Xls, ""},
        {gridexport::Format::Html, "HTML (StarCalc)"},
    };
    for (const Case& c : cases) {
        const QString ext = gridexport::extension(c.format);
        SCOPED_TRACE(ext.toStdString());
        const QString file = path(QStringLiteral("导出文件.") + ext);
        gridexport::write(*model, file, c.format, {{}, QStringLiteral("综合查询 - 收费查询")});
        QList<QStringList> want = expected;
        if (c.format == gridexport::Format::Html) {
            want[1][6].replace(QLatin1Char('\t'), QLatin1Char(' ')); // a page shows a tab as a blank
            // the page's heading above its table
            want.prepend(QStringList{QStringLiteral("综合查询 - 收费查询")} + QStringList(7, QString()));
        }
        const QList<QStringList> read =
            calcCells(soffice, file, path(QStringLiteral("lo-") + ext), QString::fromLatin1(c.filter));
        auto lines = [](const QList<QStringList>& rows) {
            QStringList out;
            for (const QStringList& r : rows)
                out << r.join(QLatin1Char('|'));
            return out.join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(lines(read), lines(want));
    }
}

TEST_P(Export, DialogAppendsTheExtensionAndFailuresSayWhy)
{
    MessageRecorder rec;
    qputenv("ZORVEL_HOME", dir.path().toLocal8Bit()); // the dialog starts in <home>/Export
    QTableView view;
    view.setModel(model.get());
    EXPECT_EQ(gridexport::exportFolder(), dir.filePath(QStringLiteral("Export")));
    EXPECT_TRUE(QDir(gridexport::exportFolder()).exists());
    EXPECT_EQ(gridexport::withExtension(QStringLiteral("/x/a.XLSX"), gridexport::Format::Xlsx), QStringLiteral("/x/a.XLSX"));
    EXPECT_EQ(gridexport::withExtension(QStringLiteral("/x/a.xls"), gridexport::Format::Html), QStringLiteral("/x/a.xls.html"));

    // The dialog: a name without extension, the ".xls" choice.
    const QString chosen = path(QStringLiteral("交款"));
    whenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_TRUE(d->selectedFiles().value(0).endsWith(gridexport::suggestedName()));
        EXPECT_EQ(d->nameFilters(), QStringList({gridexport::filterText(gridexport::Format::Xlsx),
                                                 gridexport::filterText(gridexport::Format::Xls),
                                                 gridexport::filterText(gridexport::Format::Html)}));
        d->selectNameFilter(gridexport::filterText(gridexport::Format::Xls));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(gridexport::exportView(&view, &view), chosen + QStringLiteral(".xls"));
    EXPECT_EQ(rec->texts(), QStringList{gridexport::doneMessage(chosen + QStringLiteral(".xls"))});
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral(".xls")));

    // The same name again: replacing asks first (Cancel preset); No keeps the file.
    rec->clear();
    rec->answers = {false};
    whenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter(gridexport::filterText(gridexport::Format::Xls));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen + QStringLiteral(".xls"));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(gridexport::exportView(&view, &view).isEmpty());
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);

    // A folder that does not exist: every form fails with a reason and leaves nothing behind.
    const QString missing = path(QStringLiteral("无此目录/结果"));
    for (auto f : {gridexport::Format::Xlsx, gridexport::Format::Xls, gridexport::Format::Html}) {
        const QString target = gridexport::withExtension(missing, f);
        try {
            gridexport::write(*model, target, f);
            ADD_FAILURE() << "no error for " << target.toStdString();
        } catch (const gridexport::ExportError& e) {
            EXPECT_TRUE(e.reason().contains(QDir::toNativeSeparators(target))) << e.what();
        }
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    }
}

// Any text as it is and a sheet many times larger than what the writer
// deflates at a time, read back by openpyxl, Python's own zip check (every
// entry's CRC and size) and LibreOffice Calc.
TEST(XlsxSheet, EveryTextAndABigSheetReadBackWhole)
{
    // A text, the file's text (as openpyxl gives it: it decodes no escapes
    // of the file's own) and what Calc shows.
    struct Text {
        QString stored, file, read;
    } const texts[] = {
        // Not an escape of the file's, which a spreadsheet would read as "A":
        // its "_" is escaped itself.
        {QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_"), QStringLiteral("_x0041_")},
        // Control characters XML cannot carry.
        {QStringLiteral("a\u0001b\u0008c"), QStringLiteral("abc"), QStringLiteral("abc")},
        // A list's own text is not trimmed.
        {QStringLiteral("  两端空格  "), QStringLiteral("  两端空格  "), QStringLiteral("  两端空格  ")},
        {QStringLiteral("\U0001F600 药"), QStringLiteral("\U0001F600 药"), QStringLiteral("\U0001F600 药")},
        {QStringLiteral("<&>\"'"), QStringLiteral("<&>\"'"), QStringLiteral("<&>\"'")},
        {QStringLiteral("一\t二\n三\r\n四"), QStringLiteral("一\t二\n三\r\n四"), QStringLiteral("一\t二\n三\n四")},
    };
    const int n = static_cast<int>(std::size(texts));
    const int bulk = 6000; // some 900 kB of sheet
    QStandardItemModel own(n + bulk, 2);
    own.setHorizontalHeaderLabels({QStringLiteral("文本"), QStringLiteral("序号")});
    for (int r = 0; r < n + bulk; ++r) {
        own.setData(own.index(r, 0), r < n ? texts[r].stored : QStringLiteral("第%1行 门诊西药房 阿莫西林胶囊").arg(r));
        own.setData(own.index(r, 1), r);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("大表.xlsx"));
    gridexport::write(own, file, gridexport::Format::Xlsx);

    QProcess zipCheck;
    zipCheck.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), file});
    ASSERT_TRUE(zipCheck.waitForFinished(60000));
    const QString checked = QString::fromUtf8(zipCheck.readAllStandardOutput() + zipCheck.readAllStandardError());
    EXPECT_EQ(zipCheck.exitCode(), 0) << checked.toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("Done testing")) && !checked.contains(QStringLiteral("corrupted")))
        << checked.toStdString();

    const QJsonArray rows = readWorkbook(file)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), n + bulk + 1);
    for (int r = 0; r < n + bulk; ++r) {
        const QJsonArray text = rows[r + 1].toArray()[0].toArray();
        const QJsonArray number = rows[r + 1].toArray()[1].toArray();
        const QString want = r < n ? texts[r].file : QStringLiteral("第%1行 门诊西药房 阿莫西林胶囊").arg(r);
        if (text[1].toString() != want || number[0].toString() != QLatin1String("int") || number[1].toInt() != r) {
            ADD_FAILURE() << "row " << r + 1 << ": " << QJsonDocument(rows[r + 1].toArray()).toJson().toStdString();
            break;
        }
    }

    const QString soffice = sofficeProgram();
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice not found (scripts/install-deps --test installs it; scripts/test requires it)";
    const QList<QStringList> calc = calcCells(soffice, file, dir.filePath(QStringLiteral("lo")));
    ASSERT_EQ(calc.size(), n + bulk + 1);
    for (int r = 0; r < n; ++r)
        EXPECT_EQ(calc[r + 1], (QStringList{texts[r].read, QString::number(r)})) << r;
    EXPECT_EQ(calc.last(), (QStringList{QStringLiteral("第%1行 门诊西药房 阿莫西林胶囊").arg(n + bulk - 1),
                                        QString::number(n + bulk - 1)}));
}

// TEST_P cases run only when their suite is instantiated, which this line does for both back ends.
ZORVEL_BOTH_BACKENDS(Export);

} // namespace
