// The one exporter on both back ends: an XLSX workbook read back by an
// independent reader (openpyxl) with its cell types, formats and widths; the
// tab-separated ".xls" and HTML forms; the save dialog with its extension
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
#include <QTableView>
#include <QTemporaryDir>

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
            "INSERT INTO MZ_MXZ (MZID, MZNAME, SUMJE, SL, CreateDate, TFDate, MZADDRESS) VALUES (?, ?, ?, ?, ?, ?, ?)");
        db().exec(insert, {QStringLiteral("0012"), QStringLiteral("欧阳晓明"), 12.5, 3.0,
                           QStringLiteral("2024-03-01 08:05:09"), QStringLiteral("1900-01-01 00:00:00"),
                           QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>")});
        db().exec(insert, {QStringLiteral("0013"), QVariant(QMetaType(QMetaType::QString)), 0.1 + 0.2, 0.5,
                           QStringLiteral("2024-03-02 00:00:00"), QStringLiteral("2024-03-03 17:00:00"),
                           QStringLiteral("x")});
        using K = ColumnSpec::Kind;
        model = std::make_unique<RowsModel>(QList<ColumnSpec>{{"MZID", "就诊号"},
                                                              {"MZNAME", "姓名"},
                                                              {"SUMJE", "金额", K::Money},
                                                              {"SL", "数量", K::Number},
                                                              {"CreateDate", "创建日期", K::DateTime},
                                                              {"TFDate", "退费时间", K::DateTime},
                                                              {"MZADDRESS", "地址"}});
        model->load(db(), QStringLiteral("SELECT * FROM MZ_MXZ ORDER BY MZID"));
        ASSERT_EQ(model->rowCount(), 2);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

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
    ASSERT_EQ(rows.size(), 3);
    auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    QStringList titles;
    for (int c = 0; c < 7; ++c) {
        titles << cell(0, c)[1].toString();
        EXPECT_TRUE(cell(0, c)[3].toBool()) << "title row in bold";
    }
    EXPECT_EQ(titles, QStringList({"就诊号", "姓名", "金额", "数量", "创建日期", "退费时间", "地址"}));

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
        {1, 5, "datetime", QStringLiteral("1900-01-01 00:00:00"), "yyyy-mm-dd"},
        {1, 6, "str", QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>"), "General"},
        {2, 1, "NoneType", QVariant(), "General"}, // NULL name: an empty cell
        {2, 2, "float", 0.3, "0.00"}, // a number, the amount to the cent, not its text
        {2, 3, "float", 0.5, "General"},
        {2, 4, "datetime", QStringLiteral("2024-03-02 00:00:00"), "yyyy-mm-dd"},
        {2, 5, "datetime", QStringLiteral("2024-03-03 17:00:00"), "yyyy-mm-dd hh:mm:ss"},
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

TEST_P(Export, TextFormsAndShownColumns)
{
    // The view shows 金额 before 就诊号 and hides 姓名: the file follows the view.
    QTableView view;
    view.setModel(model.get());
    view.horizontalHeader()->moveSection(2, 0);
    view.setColumnHidden(1, true);
    const QList<int> shown = gridexport::shownColumns(&view);
    EXPECT_EQ(shown, (QList<int>{2, 0, 3, 4, 5, 6}));

    const QString xls = path(QStringLiteral("a.xls"));
    gridexport::write(*model, xls, gridexport::Format::TabText, {shown, {}});
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xff\xfe")) << "UTF-16LE with its byte-order mark";
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // titles, two rows, the final line break
    EXPECT_EQ(lines[0], QStringLiteral("金额\t就诊号\t数量\t创建日期\t退费时间\t地址"));
    EXPECT_EQ(lines[1], QStringLiteral("12.50\t0012\t3\t2024-03-01 08:05:09\t1900-01-01\t南京市鼓楼区中山北路128号 2单元 <A&B>"));
    EXPECT_EQ(lines[2], QStringLiteral("0.30\t0013\t0.5\t2024-03-02\t2024-03-03 17:00:00\tx"));
    EXPECT_TRUE(lines[3].isEmpty());

    const QString html = path(QStringLiteral("a.html"));
    gridexport::write(*model, html, gridexport::Format::Html, {shown, QStringLiteral("收费 <查询>")});
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<title>收费 &lt;查询&gt;</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><th>金额</th><th>就诊号</th><th>数量</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\">12.50</td><td>0012</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("2单元 &lt;A&amp;B&gt;</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("欧阳晓明"))) << "the hidden column stays out";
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
        d->selectNameFilter(gridexport::filterText(gridexport::Format::TabText));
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
        d->selectNameFilter(gridexport::filterText(gridexport::Format::TabText));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen + QStringLiteral(".xls"));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(gridexport::exportView(&view, &view).isEmpty());
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);

    // A folder that does not exist: every form fails with a reason and leaves nothing behind.
    const QString missing = path(QStringLiteral("无此目录/结果"));
    for (auto f : {gridexport::Format::Xlsx, gridexport::Format::TabText, gridexport::Format::Html}) {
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

ZORVEL_BOTH_BACKENDS(Export);

} // namespace
