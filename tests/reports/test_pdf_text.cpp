// The text layer of PDFs: every default template, saved as a PDF and printed
// to a PDF file, reads back through pdftotext as the characters it draws. The
// CJK fonts draw a radical and its ideograph with one glyph (⻔ U+2ED4 and
// 门 U+95E8), so a text layer named after glyphs alone reads "⻔诊".
#include "reports/PrescriptionPrint.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportTestSupport.h"
#include "reports/SampleRows.h"
#include "reports/TemplateSamples.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>

using namespace zorvel;
using namespace zorvel::reports;
using zorvel::test::squeezed;

namespace {

// A default template's sample print, prepared from rows stored in c.
PreparedReport samplePrint(const QString& name, Connection& c, LoginContext& ctx)
{
    for (const zorvel::test::TemplateSample& s : zorvel::test::templateSamples())
        if (name == QString::fromUtf8(s.name)) {
            // The recorders live for this one print. The prepared report is copied out before they
            // go.
            MessageRecorder messages;
            ReportRecorder shown;
            EXPECT_EQ(printReport(ctx, nullptr, s.build(c, c.dialect())), PrintOutcome::Done)
                << messages->texts().join('|').toStdString();
            // A print that showed nothing gives an empty report instead of an index past the end;
            // the caller's page count assertion then stops the test.
            return shown->entries.isEmpty() ? PreparedReport{} : shown->entries[0].report;
        }
    // The prescriptions print through their window's rules, as history prints (kinds 3 and 4).
    const bool herbal = name == QStringLiteral("门诊中草药处方");
    if (!herbal && name != QStringLiteral("门诊中西药处方")) {
        // A template added without a sample ends here as a failure and is not skipped in silence.
        ADD_FAILURE() << "no sample print for " << name.toStdString();
        return {};
    }
    const QString number = QStringLiteral("240305093000");
    std::vector<zorvel::test::RxLine> lines;
    if (herbal)
        for (const char* herb : {"麦门冬", "人参", "甘草", "白术", "黄芪"}) {
            // The line number is taken before the line is appended, so the five herbs are numbered
            // 1 to 5. The quantity of 70 is the dose of 10 g for seven days' doses.
            zorvel::test::RxLine l;
            l.sub = static_cast<int>(lines.size()) + 1;
            l.name = QString::fromUtf8(herb);
            l.usage = QStringLiteral("水煎服");
            l.dose = 10;
            l.doseUnit = QStringLiteral("g");
            l.quantity = 70;
            l.price = 0.05;
            lines.push_back(l);
        }
    else
        lines = {{1, 1, QStringLiteral("阿莫西林胶囊"), QStringLiteral("口服"), 0.5, QStringLiteral("g"), 1, 12.5,
                  QStringLiteral("0.25g×24粒"), QString()},
                 {2, 1, QStringLiteral("复方甘草片"), QStringLiteral("口服"), 3, QStringLiteral("片"), 1, 4.5, QString(),
                  QString()}};
    // Both prescriptions use the same number, which does not clash because each template gets a
    // database of its own.
    zorvel::test::insertPrescription(c, QStringLiteral("1001"), number, QStringLiteral("张晓红"), herbal, lines);
    MessageRecorder messages;
    Report report;
    // The kind and the lines inserted have to be of the same family, so both follow from herbal.
    const QString kind = herbal ? QStringLiteral("4") : QStringLiteral("3");
    EXPECT_EQ(PrescriptionPrint(ctx).prepare(kind, number, nullptr, report, nullptr).outcome, PrintOutcome::Done)
        << messages->texts().join('|').toStdString();
    return report.prepared();
}

void printToFile(const PreparedReport& report, const QString& path)
{
    // Goes through QPrinter in PDF format, the way a user prints to a file, and has the same
    // parameters as writePdf so that one table can hold both.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printPages(report, printer);
}

} // namespace

TEST(PdfText, EveryDefaultTemplateReadsBackAsTheCharactersItDraws)
{
    // The list comes from the resources, so a template added there is tested without a change
    // here.
    const QStringList templates = QDir(QStringLiteral(":/templates")).entryList({QStringLiteral("*.rmf")});
    // An empty list would let the test pass without checking a single template.
    ASSERT_FALSE(templates.isEmpty());
    const struct {
        const char* output;
        std::function<void(const PreparedReport&, const QString&)> write;
    } outputs[] = {{"saved as PDF", writePdf}, {"printed to a PDF file", printToFile}};
    for (const QString& file : templates) {
        const QString name = QFileInfo(file).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        // A fresh database for each template keeps the sample rows of one out of the print of the
        // next.
        zorvel::test::TestDatabase database(zorvel::test::Backend::Sqlite);
        const auto conn = database.connect();
        LoginContext ctx = LoginContext::forOperator(*conn, {}, QStringLiteral("Admin"));
        const PreparedReport report = samplePrint(name, *conn, ctx);
        ASSERT_GT(report.pageCount(), 0);
        // What the report says it draws, page by page; both PDFs are compared with this.
        QStringList drawn;
        for (int i = 0; i < report.pageCount(); ++i)
            drawn << report.texts(i);
        // The clinic's name and the page numbers: glyphs a radical shares (⻔, ⻚).
        ASSERT_TRUE(drawn.join(QString()).contains(QStringLiteral("门诊")));
        // If the sample did not draw these characters, the search for radicals below could pass
        // without having met the case it is for.
        ASSERT_TRUE(drawn.join(QString()).contains(QStringLiteral("页")));

        for (const auto& out : outputs) {
            SCOPED_TRACE(out.output);
            QTemporaryDir dir;
            const QString path = dir.filePath(name + QStringLiteral(".pdf"));
            out.write(report, path);
            const QString text = zorvel::test::pdfText(path);
            QString radicals;
            // Walks whole code points. The range covers the CJK Radicals Supplement and the Kangxi
            // Radicals: ⻔ at U+2ED4 falls inside it, 门 at U+95E8 does not.
            for (const char32_t c : text.toUcs4())
                if (c >= 0x2E80 && c <= 0x2FDF)
                    radicals += QString::fromUcs4(&c, 1);
            EXPECT_TRUE(radicals.isEmpty()) << "CJK radicals read: " << radicals.toStdString();
            // pdftotext sets blanks and line breaks by position on the page, so both sides are
            // squeezed before they are compared.
            const QString flat = squeezed(text);
            for (const QString& line : std::as_const(drawn))
                EXPECT_TRUE(flat.contains(squeezed(line))) << "not read back: " << line.toStdString() << "\n"
                                                           << text.toStdString();
        }
    }
}
