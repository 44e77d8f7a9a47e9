#pragma once
// The one way every window prints: it builds its rows, then calls
// printReport() with the template name, the rows, its variable answers, the
// output and its set of messages.
//
//   reports::PrintJob job;
//   job.templateName = QStringLiteral("药品入库单");
//   job.data = reports::ReportData::fromQuery(q);
//   job.variables = [&](const QString& name) -> std::optional<QString> { … };
//   reports::printReport(ctx, this, job);
//
// An empty dataset gives the window's no-data message before anything is
// fetched; otherwise the template is fetched afresh (a broken or missing one
// gives the window's download-failure message), and the report is prepared
// and previewed or printed; a
// printer or file that fails gives the printing-failure message with its
// reason.
// YYMC, when the window does not answer it, is the clinic's name, read from
// the database before every report that uses it.

#include "ReportData.h"
#include "ReportLayout.h"

#include <QString>

class QWidget;

namespace zorvel {
struct LoginContext;
}

namespace zorvel::reports {

class Report;

// The three sets of messages windows show.
enum class PrintMessages {
    Standard,    // queries, print window, medical record, stock documents, settlement reports
    Charging,    // the till: it checks its rows itself, so no no-data message here
    Examination, // the examination sheet, after saving its lines
};

enum class PrintOutput {
    Preview, // the engine's preview window
    Printer, // straight to the printer, no preview
};

struct PrintJob {
    QString templateName;
    ReportData data;
    VariableAnswers variables;            // the window's answers; may be empty
    PrintOutput output = PrintOutput::Preview;
    bool printDialog = false;             // printing asks with the print dialog
    PrintMessages messages = PrintMessages::Standard;
};

enum class PrintOutcome {
    Done,   // previewed or printed (prepared, for prepareReport)
    NoData, // the dataset was empty; the no-data message was shown
    Failed, // the template could not be fetched or loaded, or the output failed; its message was shown
};

// Fetch, check, prepare and show.
PrintOutcome printReport(LoginContext& ctx, QWidget* parent, const PrintJob& job);

// The same up to the prepared report, for a window that shows it in a pane
// of its own (job.output is not used).
PrintOutcome prepareReport(LoginContext& ctx, QWidget* parent, const PrintJob& job, Report& report);

// The texts of a message set; the no-data text is empty for Charging.
QString noDataMessage(PrintMessages set);
QString downloadFailureMessage(PrintMessages set);
// The output failed after the report was prepared: "打印失败：" and why.
QString printFailureMessage(PrintMessages set, const QString& reason);

// The window's answers, with the clinic's name as YYMC when they give none.
VariableAnswers withClinicName(const LoginContext& ctx, VariableAnswers window);

} // namespace zorvel::reports
