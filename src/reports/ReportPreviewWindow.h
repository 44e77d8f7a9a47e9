#pragma once
// The engine's own preview window: the prepared report with zoom, paging,
// print, save as PDF and page setup.

#include "ReportView.h"

#include <QDialog>

namespace zorvel::reports {

class ReportPreviewWindow : public QDialog {
    Q_OBJECT
public:
    // printDialog: "打印" asks with the print dialog; otherwise it prints on
    // the default printer at once.
    ReportPreviewWindow(Report& report, bool printDialog, QWidget* parent = nullptr);

    ReportView* view() const { return view_; }
    const ViewerTools& tools() const { return tools_; }
    QAction* printAction() const { return print_; }
    QAction* pdfAction() const { return pdf_; }
    QAction* pageSetupAction() const { return pageSetup_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    ReportView* view_;
    ViewerTools tools_{};
    QAction* print_;
    QAction* pdf_;
    QAction* pageSetup_;
    bool printDialog_;
    bool shown_ = false;
};

} // namespace zorvel::reports
