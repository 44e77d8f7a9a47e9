/*
 * Routes previews and prints to one replaceable service, by default the preview window and the
 * printer. The other outputs record a report or write it to a file; ReportRecorder swaps the
 * recorder in and puts the previous service back when it ends.
 */
#include "ReportOutput.h"

#include "Report.h"
#include "ReportPreviewWindow.h"
#include "ReportRenderer.h"

namespace zorvel::reports {

namespace {

class WindowOutput : public ReportOutput {
public:
    void preview(QWidget* parent, Report& report, bool printDialog) override
    {
        ReportPreviewWindow w(report, printDialog, parent);
        w.exec();
    }
    void print(QWidget* parent, Report& report, bool printDialog) override
    {
        sendToPrinter(parent, report.prepared(), printDialog);
    }
};

// Created at first use, so no other static object can reach it too early.
std::unique_ptr<ReportOutput>& current()
{
    static std::unique_ptr<ReportOutput> o = std::make_unique<WindowOutput>();
    return o;
}

} // namespace

ReportOutput& ReportOutput::instance()
{
    return *current();
}

std::unique_ptr<ReportOutput> ReportOutput::install(std::unique_ptr<ReportOutput> output)
{
    std::swap(current(), output);
    return output;
}

void RecordingReportOutput::preview(QWidget*, Report& report, bool printDialog)
{
    // The entry holds its own PreparedReport, so it outlives the report.
    entries.append({report.prepared(), false, printDialog});
}

void RecordingReportOutput::print(QWidget*, Report& report, bool printDialog)
{
    if (failPrinting)
        throw OutputError(QStringLiteral("没有可用的打印机"));
    entries.append({report.prepared(), true, printDialog});
}

PdfFileOutput::PdfFileOutput(QString path)
    : path_(std::move(path))
{
}

void PdfFileOutput::preview(QWidget*, Report& report, bool)
{
    writePdf(report.prepared(), path_);
}

void PdfFileOutput::print(QWidget*, Report& report, bool)
{
    writePdf(report.prepared(), path_);
}

ReportRecorder::ReportRecorder()
{
    auto rec = std::make_unique<RecordingReportOutput>();
    // Taken before ownership moves to the service.
    rec_ = rec.get();
    previous_ = ReportOutput::install(std::move(rec));
}

ReportRecorder::~ReportRecorder()
{
    // This destroys the recorder and its entries; nested guards must end in reverse order.
    ReportOutput::install(std::move(previous_));
}

} // namespace zorvel::reports
