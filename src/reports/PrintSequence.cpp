/*
 * Turns a window's rows into a shown or printed report, and each failure into one message in the
 * wording that window chose. printReport() owns the report and hands it to prepareReport(), which
 * checks the rows, loads the template, binds rows and answers and lays out the pages; only a Done
 * outcome goes on to ReportOutput. Exceptions derived from std::exception end here as a notice and
 * a Failed outcome, so callers look at the outcome.
 */
#include "PrintSequence.h"

#include "ClinicName.h"
#include "FetchReportTemplate.h"
#include "Report.h"
#include "ReportOutput.h"
#include "TemplateError.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

namespace zorvel::reports {

namespace {

// Two lines with trailing blanks and an empty line between them.
QString twoLines(const QString& first, const QString& second)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside a text stays as it
    // is.
    return QStringLiteral("\n%1    \n\n%2    \n").arg(first, second);
}

const QString kClinicVariable = QStringLiteral("YYMC");

} // namespace

QString noDataMessage(PrintMessages set)
{
    switch (set) {
    case PrintMessages::Standard:
        return QStringLiteral("\n没有可以打印的记录！\n");
    case PrintMessages::Charging:
        return {};
    case PrintMessages::Examination:
        return twoLines(QStringLiteral("没有查询到需要打印的数据"), QStringLiteral("错误代码：0000"));
    }
    return {};
}

QString downloadFailureMessage(PrintMessages set)
{
    const QString code = QStringLiteral("错误代码：Download:010");
    if (set == PrintMessages::Examination)
        return twoLines(QStringLiteral("保存成功，报表文件下载失败!"), code);
    return twoLines(QStringLiteral("报表文件下载失败!"), code);
}

QString printFailureMessage(PrintMessages set, const QString& reason)
{
    // With Examination and the reason "打印机无法使用" this gives "保存成功，打印失败：打印机无法使用".
    const QString text = QStringLiteral("打印失败：") + reason;
    if (set == PrintMessages::Examination)
        return QStringLiteral("保存成功，") + text;
    return text;
}

VariableAnswers withClinicName(const LoginContext& ctx, VariableAnswers window)
{
    // The context is held by reference and the window's answers are moved in, so ctx must outlive
    // every report that keeps this function.
    return [&ctx, window = std::move(window)](const QString& name) -> std::optional<QString> {
        // An empty std::function throws when called, hence the test before asking.
        if (window)
            if (auto given = window(name))
                return given;
        if (name == kClinicVariable)
            return ctx.clinicName;
        return std::nullopt;
    };
}

PrintOutcome prepareReport(LoginContext& ctx, QWidget* parent, const PrintJob& job, Report& report)
{
    // Nothing to print is said before the template is fetched: a clinic
    // whose template is broken hears first that there is nothing to print.
    if (job.data.isEmpty()) {
        // A report used before would otherwise still hold its earlier pages.
        report.clear();
        const QString text = noDataMessage(job.messages);
        // Charging has no text here, so the caller learns of the empty dataset only from NoData.
        if (!text.isEmpty())
            Messages::instance().notice(parent, text);
        return PrintOutcome::NoData;
    }
    try {
        if (!ctx.connection)
            throw TemplateError(QStringLiteral("没有数据库连接"));
        fetchReportTemplate(*ctx.connection, job.templateName, report);
        // Must follow the fetch, since the loaded template tells whether the name is needed at
        // all.
        if (report.reportTemplate().refersTo(kClinicVariable))
            loadClinicName(ctx);
        // Rows and answers go in before prepare(), which lays the pages out from them.
        report.setData(job.data);
        report.setVariables(withClinicName(ctx, job.variables));
        report.prepare();
        return PrintOutcome::Done;
    } catch (const std::exception&) {
        report.clear();
        Messages::instance().notice(parent, downloadFailureMessage(job.messages));
        return PrintOutcome::Failed;
    }
}

PrintOutcome printReport(LoginContext& ctx, QWidget* parent, const PrintJob& job)
{
    Report report;
    const PrintOutcome prepared = prepareReport(ctx, parent, job, report);
    // prepareReport() has already shown its message, so a second one here would repeat it.
    if (prepared != PrintOutcome::Done)
        return prepared;
    try {
        if (job.output == PrintOutput::Printer)
            ReportOutput::instance().print(parent, report, job.printDialog);
        else
            ReportOutput::instance().preview(parent, report, job.printDialog);
    } catch (const std::exception& e) {
        // The template was fine: say what the printer or file refused
        // (OutputError carries its text as UTF-8).
        Messages::instance().notice(parent, printFailureMessage(job.messages, QString::fromStdString(e.what())));
        return PrintOutcome::Failed;
    }
    return PrintOutcome::Done;
}

} // namespace zorvel::reports
