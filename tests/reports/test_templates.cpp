// The default templates as stored by the set-up, printed through the common
// print sequence from rows read back from the database, written to PDF and
// read with pdftotext.
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "reports/TemplateSamples.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

using namespace zorvel;
using namespace zorvel::reports;
using zorvel::test::squeezed;

namespace {

class Templates : public testing::TestWithParam<zorvel::test::Backend> {};

} // namespace

TEST_P(Templates, EveryTemplatePrintsACleanPdf)
{
    for (const zorvel::test::TemplateSample& c : zorvel::test::templateSamples()) {
        SCOPED_TRACE(c.name);
        // Each template on a database of its own, so that one's rows stay out of another's report.
        zorvel::test::TestDatabase database(GetParam());
        const auto conn = database.connect();
        LoginContext ctx = LoginContext::forOperator(*conn, {}, QStringLiteral("Admin"));
        MessageRecorder messages;
        ReportRecorder shown;
        const PrintJob job = c.build(*conn, conn->dialect());
        ASSERT_FALSE(job.data.isEmpty());
        ASSERT_EQ(printReport(ctx, nullptr, job), PrintOutcome::Done) << messages->texts().join('|').toStdString();
        EXPECT_TRUE(messages->entries.isEmpty());
        ASSERT_EQ(shown->entries.size(), 1);
        EXPECT_FALSE(shown->entries[0].printed);
        const PreparedReport& r = shown->entries[0].report;
        EXPECT_EQ(r.pageCount(), c.pages);
        const QString text = zorvel::test::renderedText(
            r, QString::fromUtf8(c.name) + (GetParam() == zorvel::test::Backend::Postgres ? QStringLiteral("-pg") : QStringLiteral("-sqlite")));
        const QString flat = squeezed(text);
        for (const QString& e : c.expected)
            EXPECT_TRUE(flat.contains(squeezed(e))) << "missing " << e.toStdString() << "\n" << text.toStdString();
        for (int p = 1; p <= c.pages; ++p)
            EXPECT_TRUE(flat.contains(QStringLiteral("第%1页/共%2页").arg(p).arg(c.pages))) << "page " << p;
        EXPECT_FALSE(text.contains(QStringLiteral("××××××")));
        EXPECT_FALSE(flat.contains(QLatin1Char('[')) && flat.contains(QLatin1Char(']'))) << "an unresolved reference";
        EXPECT_EQ(ctx.clinicName, zorvel::test::demoClinic()) << "read before the first report that names YYMC";
    }
}

ZORVEL_BOTH_BACKENDS(Templates);

// An infant's age is its months alone, an older child's years and months; a
// sheet that showed years only shows months as well.
TEST_P(Templates, AgesPrintAsYearsMonthsOrMonthsAlone)
{
    zorvel::test::TestDatabase database(GetParam());
    const auto conn = database.connect();
    LoginContext ctx = LoginContext::forOperator(*conn, {}, QStringLiteral("Admin"));
    const struct {
        const char* years;
        const char* months;
        const char* shown;
        const char* notShown;
    } ages[] = {
        {"8", "0", "年龄：8岁", "个月"},     {"8", "", "年龄：8岁", "个月"},
        {"", "8", "年龄：8个月", "岁"},      {"0", "8", "年龄：8个月", "岁"},
        {"1", "11", "年龄：1岁11个月", nullptr},
    };
    for (const char* name : {"门诊中西药处方", "门诊中草药处方", "检查治疗单"}) {
        for (const auto& a : ages) {
            SCOPED_TRACE(testing::Message() << name << " " << a.years << "/" << a.months);
            PrintJob job;
            job.templateName = QString::fromUtf8(name);
            job.data = ReportData({"MZNAME", "MZSEX", "MZAGEONE", "MZAGETWO", "MZCFH", "MZID"});
            job.data.addRow({QStringLiteral("王小宝"), QStringLiteral("男"), QString::fromUtf8(a.years),
                             QString::fromUtf8(a.months), QStringLiteral("240301100000"), QStringLiteral("1001")});
            MessageRecorder messages;
            ReportRecorder shown;
            ASSERT_EQ(printReport(ctx, nullptr, job), PrintOutcome::Done) << messages->texts().join('|').toStdString();
            ASSERT_EQ(shown->entries.size(), 1);
            const QString flat = squeezed(zorvel::test::renderedText(shown->entries[0].report, QStringLiteral("年龄")));
            const qsizetype at = flat.indexOf(QStringLiteral("年龄："));
            ASSERT_GE(at, 0) << flat.toStdString();
            EXPECT_TRUE(flat.contains(QString::fromUtf8(a.shown))) << flat.toStdString();
            if (a.notShown) {
                // What follows the age on its line: the shown text and then 体重 or 就诊号.
                const QString age = flat.mid(at, QString::fromUtf8(a.shown).size() + 1);
                EXPECT_FALSE(age.contains(QString::fromUtf8(a.notShown))) << age.toStdString();
                EXPECT_EQ(flat.count(QStringLiteral("年龄：")), 1);
            }
        }
    }
}
