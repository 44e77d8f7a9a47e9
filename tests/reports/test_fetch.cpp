// Templates fetched from MZ_SysFrxPath, the clinic's name, and the common
// print sequence with its three message sets, on both back ends.
#include "db/Base64.h"
#include "reports/ClinicName.h"
#include "reports/FetchReportTemplate.h"
#include "reports/PrintSequence.h"
#include "reports/Report.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "reports/TemplateError.h"
#include "schema/Setup.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>

using namespace zorvel;
using namespace zorvel::reports;
using zorvel::test::rmf;

namespace {

// Gives each test an operator's login context on a test database and two helpers around one
// template, the stock-in sheet: store replaces its stored text and job builds a print of it. A
// test changes the tables, calls printReport with ctx and then asks the two recorders what was
// shown and what was said. The macro after the last test runs them on both back ends.
class Fetch : public zorvel::test::DbTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because the login context is built on db().
        DbTest::SetUp();
        ctx = LoginContext::forOperator(db(), {}, QStringLiteral("Admin"));
    }

    // Takes text ready for the column, so a test encodes a template itself and can store a broken
    // one just as well. The UPDATE changes nothing when the row is gone, so a test that deletes
    // the row has to insert it again.
    void store(const QString& name, const QString& frx)
    {
        db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = ?"), {frx, name});
    }

    // A job for the stock-in sheet with one row.
    PrintJob job(PrintMessages messages = PrintMessages::Standard, bool rows = true)
    {
        PrintJob j;
        j.templateName = QStringLiteral("药品入库单");
        // The row below fills these columns by position: RKDH 15, YPMC 阿莫西林胶囊, RKSL 2, RKJE 25.
        j.data = ReportData({"RKDH", "YPMC", "RKSL", "RKJE"});
        // Without the row the columns are still defined but the data is empty, the case
        // printReport answers with NoData.
        if (rows)
            j.data.addRow({QStringLiteral("15"), QStringLiteral("阿莫西林胶囊"), 2, 25});
        j.messages = messages;
        return j;
    }

    LoginContext ctx;
};

// A small template naming the clinic and one field.
QByteArray clinicTemplate(const QString& title)
{
    // arg replaces %1 now, while the bracketed names stay for the report to resolve when it is
    // prepared. With the title 入库 and a clinic answered as 诊所 the first text reads "入库 诊所".
    return rmf(QStringLiteral("<band kind=\"title\" height=\"8\"><text w=\"100\" h=\"8\">%1 [YYMC]</text></band>"
                              "<band kind=\"detail\" height=\"6\"><text w=\"100\" h=\"6\">[YPMC]</text></band>")
                   .arg(title));
}

} // namespace

TEST_P(Fetch, SetupStoresEveryTemplateAsBase64WithCrLfEvery76Characters)
{
    for (const QString& name : schema::reportTemplateNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString stored = storedTemplateText(db(), name);
        const QStringList lines = stored.split(QStringLiteral("\r\n"));
        // At least two lines are needed, or the loop below would check nothing. 76 Base64
        // characters hold 57 bytes, so a longer template reaches a second line.
        ASSERT_GT(lines.size(), 1);
        // The last line is left out of the exact check because it holds the remainder and may be
        // shorter.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), 76);
        EXPECT_LE(lines.last().size(), 76);
        // Matches a line feed without a carriage return before it, or a carriage return without a
        // line feed after it, so that a mix of line ends fails.
        EXPECT_FALSE(stored.contains(QRegularExpression(QStringLiteral("[^\\r]\\n|\\r[^\\n]"))));

        QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The stored text must give back the template in the resources byte for byte, not merely
        // something that loads.
        EXPECT_EQ(base64::decode(stored), f.readAll());
        Report r;
        EXPECT_NO_THROW(fetchReportTemplate(db(), name, r));
        EXPECT_EQ(r.name(), name);
    }
}

TEST_P(Fetch, Base64WithAnyLineLengthGivesTheSameTemplate)
{
    const QByteArray bytes = clinicTemplate(QStringLiteral("入库"));
    const QString flat = base64::encodeLine(bytes);
    // Cuts the flat text into pieces of the given length and puts the break after each, the last
    // included. 150 characters cut every 64 give pieces of 64, 64 and 22, so the text also ends in
    // a break.
    auto broken = [&](int every, const QString& brk) {
        QString out;
        for (qsizetype i = 0; i < flat.size(); i += every)
            out += flat.mid(i, every) + brk;
        return out;
    };
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"CR LF every 76", base64::encode(bytes)},
        {"LF every 64", broken(64, QStringLiteral("\n"))},
        {"CR LF every 10", broken(10, QStringLiteral("\r\n"))},
        {"one line", flat},
        {"stray blanks and tabs", broken(7, QStringLiteral(" \t"))},
    };
    ReportData data({"YPMC"});
    data.addRow({QStringLiteral("阿莫西林胶囊")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(QStringLiteral("药品入库单"), c.text);
        Report r;
        ASSERT_NO_THROW(fetchReportTemplate(db(), QStringLiteral("药品入库单"), r));
        r.setData(data);
        // Answers every name with the same word, so [YPMC] prints 诊所 although the row holds
        // 阿莫西林胶囊.
        r.setVariables([](const QString&) { return std::optional<QString>(QStringLiteral("诊所")); });
        EXPECT_EQ(r.prepare().texts(0), (QStringList{QStringLiteral("入库 诊所"), QStringLiteral("诊所")}))
            << "a window answer wins over the field of the same name";
    }
}

TEST_P(Fetch, ATemplateThatCannotBeLoadedGivesTheDownloadFailure)
{
    // Each spoil starts from the intact row and damages it in one way. The picture's length is
    // given as 10 because its last two bytes are zeros, at which a plain C string would end.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } spoils[] = {
        {"no row", [this] { db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName = '药品入库单'")); }},
        {"empty text", [this] { store(QStringLiteral("药品入库单"), QString()); }},
        {"NULL", [this] { db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = NULL WHERE FrxName = '药品入库单'")); }},
        {"not Base64 of a template", [this] { store(QStringLiteral("药品入库单"), QStringLiteral("报表!!")); }},
        {"malformed XML", [this] { store(QStringLiteral("药品入库单"), base64::encode("<report version=\"1\"><band")); }},
        {"newer format", [this] { store(QStringLiteral("药品入库单"), base64::encode("<report version=\"9\"/>")); }},
        {"picture instead of template",
         [this] { store(QStringLiteral("药品入库单"), base64::encode(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10))); }},
    };
    // Read before the first spoil, since each round below puts this text back.
    const QString original = storedTemplateText(db(), QStringLiteral("药品入库单"));
    // Seven spoils, three message sets, with and without rows: 42 rounds.
    for (const auto& s : spoils) {
        for (PrintMessages set : {PrintMessages::Standard, PrintMessages::Charging, PrintMessages::Examination}) {
            for (bool rows : {true, false}) {
                SCOPED_TRACE(testing::Message() << s.what << " set " << static_cast<int>(set) << " rows " << rows);
                // Deleted and inserted rather than updated: after the "no row" spoil there is
                // nothing to update, and after the others a second row of the same name would be
                // left.
                db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName = '药品入库单'"));
                db().exec(QStringLiteral("INSERT INTO MZ_SysFrxPath (XH, FrxName, Frx, Flag) VALUES (6, ?, ?, '1')"),
                          {QStringLiteral("药品入库单"), original});
                s.spoil();
                // Both recorders are made anew in each round, so the lists compared below hold
                // this round's messages and reports alone.
                MessageRecorder messages;
                ReportRecorder shown;
                // Without rows the no-data message comes first: the broken
                // template is not even fetched.
                const QString noData = noDataMessage(set);
                EXPECT_EQ(printReport(ctx, nullptr, job(set, rows)), rows ? PrintOutcome::Failed : PrintOutcome::NoData);
                // Three outcomes in one expression: with rows the download failure, without rows
                // the set's no-data message, and an empty list where that message is empty, as it
                // is for Charging.
                EXPECT_EQ(messages->texts(), rows ? QStringList{downloadFailureMessage(set)}
                                                  : noData.isEmpty() ? QStringList{} : QStringList{noData});
                EXPECT_TRUE(shown->entries.isEmpty()) << "no partial report";
            }
        }
    }
    // The rounds above compare with downloadFailureMessage itself and would accept any wording it
    // returned. These literals pin the wording of two sets, blanks and line breaks included.
    EXPECT_EQ(downloadFailureMessage(PrintMessages::Standard),
              QStringLiteral("\n报表文件下载失败!    \n\n错误代码：Download:010    \n"));
    EXPECT_EQ(downloadFailureMessage(PrintMessages::Examination),
              QStringLiteral("\n保存成功，报表文件下载失败!    \n\n错误代码：Download:010    \n"));
}

TEST_P(Fetch, EmptyDatasetsShowTheNoDataMessageOfTheirSet)
{
    // Charging says nothing on empty data, so a caller there learns of it from the NoData outcome
    // alone.
    const struct {
        PrintMessages set;
        QStringList messages;
    } cases[] = {
        {PrintMessages::Standard, {QStringLiteral("\n没有可以打印的记录！\n")}},
        {PrintMessages::Charging, {}},
        {PrintMessages::Examination, {QStringLiteral("\n没有查询到需要打印的数据    \n\n错误代码：0000    \n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        MessageRecorder messages;
        ReportRecorder shown;
        EXPECT_EQ(printReport(ctx, nullptr, job(c.set, false)), PrintOutcome::NoData);
        EXPECT_EQ(messages->texts(), c.messages);
        EXPECT_TRUE(shown->entries.isEmpty());
    }
}

TEST_P(Fetch, OutputIsPreviewOrPrinterAsTheCallerSays)
{
    MessageRecorder messages;
    ReportRecorder shown;
    // One job is printed three times with its fields changed in between. The first print leaves
    // the output unset and must come out as a preview.
    PrintJob j = job();
    EXPECT_EQ(printReport(ctx, nullptr, j), PrintOutcome::Done);
    j.output = PrintOutput::Printer;
    EXPECT_EQ(printReport(ctx, nullptr, j), PrintOutcome::Done);
    // The dialog flag is set together with preview to see that it reaches the output independently
    // of the output's kind.
    j.printDialog = true;
    j.output = PrintOutput::Preview;
    EXPECT_EQ(printReport(ctx, nullptr, j), PrintOutcome::Done);
    // An assertion that stops the test, because the lines below index the first three entries.
    ASSERT_EQ(shown->entries.size(), 3);
    EXPECT_FALSE(shown->entries[0].printed);
    EXPECT_FALSE(shown->entries[0].printDialog);
    EXPECT_TRUE(shown->entries[1].printed);
    EXPECT_FALSE(shown->entries[1].printDialog);
    EXPECT_TRUE(shown->entries[2].printDialog);
    EXPECT_TRUE(messages->entries.isEmpty());

    // No printer: the failure is reported as such, not passed off as printed
    // nor as a template that could not be fetched.
    shown->failPrinting = true;
    // The job still carries the dialog flag from the print before. The message list was empty up
    // to here, so the text compared below is the only one shown.
    j.output = PrintOutput::Printer;
    EXPECT_EQ(printReport(ctx, nullptr, j), PrintOutcome::Failed);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("打印失败：没有可用的打印机")});
}

TEST_P(Fetch, AnOutputThatFailsNamesItsReasonNotTheTemplate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Standard and Charging share one wording. Examination puts 保存成功 in front, and its case also
    // shows that a failing preview is reported like a failing printer.
    const struct {
        PrintMessages set;
        PrintOutput output;
        const char* message;
    } cases[] = {
        {PrintMessages::Standard, PrintOutput::Printer, "打印失败：无法写入文件 x.pdf"},
        {PrintMessages::Charging, PrintOutput::Printer, "打印失败：无法写入文件 x.pdf"},
        {PrintMessages::Examination, PrintOutput::Preview, "保存成功，打印失败：无法写入文件 x.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        MessageRecorder messages;
        // install hands back the output it replaces, which is kept to be put back after the print.
        // The folders in the path are not created, so writing has to fail, and the message names
        // the file without its folder.
        auto previous = ReportOutput::install(
            std::make_unique<PdfFileOutput>(dir.filePath(QStringLiteral("no/such/folder/x.pdf"))));
        PrintJob j = job(c.set);
        j.output = c.output;
        const PrintOutcome outcome = printReport(ctx, nullptr, j);
        // Put back before anything is checked, so that later prints do not go to the failing
        // output.
        ReportOutput::install(std::move(previous));
        EXPECT_EQ(outcome, PrintOutcome::Failed);
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
    }

    // The same output where it can write: printed, and no message.
    MessageRecorder messages;
    const QString pdf = dir.filePath(QStringLiteral("x.pdf"));
    auto previous = ReportOutput::install(std::make_unique<PdfFileOutput>(pdf));
    PrintJob j = job();
    j.output = PrintOutput::Printer;
    const PrintOutcome outcome = printReport(ctx, nullptr, j);
    ReportOutput::install(std::move(previous));
    EXPECT_EQ(outcome, PrintOutcome::Done);
    EXPECT_TRUE(messages->entries.isEmpty()) << messages->last().toStdString();
    // Reads the file back, because the outcome Done alone does not show that the row reached the
    // page.
    EXPECT_TRUE(zorvel::test::squeezed(zorvel::test::pdfText(pdf)).contains(QStringLiteral("阿莫西林胶囊")));
}

TEST_P(Fetch, EveryPrintUsesTheStoredTemplateAndClinicNameOfThatMoment)
{
    // Another workstation pushes a template and renames the clinic between two prints.
    const auto other = database().connect();
    // Written over a second connection, so the printing side has no way to notice except by
    // reading the table again.
    other->exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = '药品入库单'"),
                {base64::encode(clinicTemplate(QStringLiteral("第一版")))});
    MessageRecorder messages;
    ReportRecorder shown;
    // The context still holds its initial name here. The first print replaces it with the one in
    // MZ_Register, which is why that print already reads 仁和中西医结合门诊部.
    ASSERT_EQ(ctx.clinicName, QStringLiteral("××××××"));
    ASSERT_EQ(printReport(ctx, nullptr, job()), PrintOutcome::Done);

    other->exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = '药品入库单'"),
                {base64::encode(clinicTemplate(QStringLiteral("第二版")))});
    // The blanks around the name must not be printed: the expected text has a single blank, the
    // template's own.
    other->exec(QStringLiteral("UPDATE MZ_Register SET HisName = ?"), {QStringLiteral("  康宁诊所 ")});
    ASSERT_EQ(printReport(ctx, nullptr, job()), PrintOutcome::Done);

    ASSERT_EQ(shown->entries.size(), 2);
    EXPECT_EQ(shown->entries[0].report.texts(0).first(), QStringLiteral("第一版 仁和中西医结合门诊部"));
    EXPECT_EQ(shown->entries[1].report.texts(0).first(), QStringLiteral("第二版 康宁诊所"));
    // A print leaves the name it read in the context, so it changes for the rest of the session
    // too.
    EXPECT_EQ(ctx.clinicName, QStringLiteral("康宁诊所"));

    // A window answering YYMC itself is not overruled.
    PrintJob j = job();
    // Returning nullopt passes the name on: [YYMC] prints 分院 although the table holds 康宁诊所, and
    // other names are resolved as usual.
    j.variables = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("YYMC"))
            return QStringLiteral("分院");
        return std::nullopt;
    };
    ASSERT_EQ(printReport(ctx, nullptr, j), PrintOutcome::Done);
    EXPECT_EQ(shown->entries[2].report.texts(0).first(), QStringLiteral("第二版 分院"));
    EXPECT_TRUE(messages->entries.isEmpty());
}

TEST_P(Fetch, ClinicNameStaysWhenTheTableHoldsNone)
{
    db().exec(QStringLiteral("DELETE FROM MZ_Register"));
    // Set to a known value first. Neither a table without rows nor a name made of blanks may
    // replace it, so the name held before stays in use instead of an empty one.
    ctx.clinicName = QStringLiteral("××××××");
    loadClinicName(ctx);
    EXPECT_EQ(ctx.clinicName, QStringLiteral("××××××"));
    db().exec(QStringLiteral("INSERT INTO MZ_Register (HisName) VALUES ('   ')"));
    loadClinicName(ctx);
    EXPECT_EQ(ctx.clinicName, QStringLiteral("××××××"));
}

// TEST_P bodies run only through an instantiation, so this has to stay for the tests above to run
// at all.
ZORVEL_BOTH_BACKENDS(Fetch);
