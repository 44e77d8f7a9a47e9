#pragma once
// Where a prepared report goes: the engine's preview window or the printer.
// Like Messages, the service can be replaced so that tests record what would
// have been shown instead of opening a window or a printer.

#include "PreparedReport.h"

#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace zorvel::reports {

class Report;

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Shows the prepared report in the preview window (modal). printDialog:
    // the preview's "打印" asks with the print dialog.
    virtual void preview(QWidget* parent, Report& report, bool printDialog) = 0;
    // Prints the prepared report; throws OutputError when it cannot.
    virtual void print(QWidget* parent, Report& report, bool printDialog) = 0;

    static ReportOutput& instance();
    // Installs a service (tests); returns the previous one.
    static std::unique_ptr<ReportOutput> install(std::unique_ptr<ReportOutput> output);
};

// Records every report instead of showing or printing it.
class RecordingReportOutput : public ReportOutput {
public:
    struct Entry {
        PreparedReport report;
        bool printed = false; // false: previewed
        bool printDialog = false;
    };
    void preview(QWidget* parent, Report& report, bool printDialog) override;
    void print(QWidget* parent, Report& report, bool printDialog) override;

    QList<Entry> entries;
    bool failPrinting = false; // print() throws, as with no printer
};

// Writes every report, previewed or printed alike, to one PDF file with the
// engine's own writer: printing where there is no printer (benchmarks and
// tests), its failures reaching the print sequence as a printer's would.
class PdfFileOutput : public ReportOutput {
public:
    explicit PdfFileOutput(QString path);
    void preview(QWidget* parent, Report& report, bool printDialog) override;
    void print(QWidget* parent, Report& report, bool printDialog) override;

private:
    QString path_;
};

// Installs a RecordingReportOutput for the lifetime of the guard.
class ReportRecorder {
public:
    ReportRecorder();
    ~ReportRecorder();
    RecordingReportOutput* operator->() { return rec_; }
    RecordingReportOutput& operator*() { return *rec_; }

private:
    RecordingReportOutput* rec_;
    std::unique_ptr<ReportOutput> previous_;
};

} // namespace zorvel::reports
