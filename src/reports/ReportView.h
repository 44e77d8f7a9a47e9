#pragma once
// The preview pane of a prepared report: zoom, paging, printing, PDF and
// page setup. The engine's preview window and the print window both show
// their report in one of these.

#include <QWidget>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

namespace zorvel::reports {

class Report;
struct PageSetup;
struct PreparedReport;

class ReportView : public QWidget {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);
    ~ReportView() override;

    // Shows the report's prepared pages; the report must outlive the view or
    // be replaced first. nullptr empties the pane.
    void setReport(Report* report);
    Report* report() const { return report_; }

    int pageCount() const;
    int currentPage() const; // 1-based; 0 when empty
    void setCurrentPage(int page);
    qreal zoomFactor() const;

    void zoomActualSize();
    void zoomWholePage();
    void zoomPageWidth();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

    // Prints, with or without the print dialog; problems go to Messages.
    void print(bool withDialog);
    // The copies print() makes (1 unless set).
    void setCopies(int copies);
    int copies() const { return copies_; }
    // Asks for a file name and writes the PDF.
    void saveAsPdf();
    // Writes the PDF; false (with a message) when it cannot.
    bool writePdfTo(const QString& path);
    // Asks for paper, orientation and margins and lays the report out anew.
    void pageSetup();
    void applyPageSetup(const PageSetup& page);

    QPrintPreviewWidget* previewWidget() const { return preview_; }

Q_SIGNALS:
    void pageChanged(int current, int count);

private:
    void refresh();
    void paint(QPrinter* printer);

    Report* report_ = nullptr;
    QPrinter* printer_;
    int copies_ = 1;
    QPrintPreviewWidget* preview_;
};

// The viewer commands on a toolbar: 100 %, whole page, page width, first,
// previous, next and last page, and "第 n / m 页".
struct ViewerTools {
    QAction* actualSize;
    QAction* wholePage;
    QAction* pageWidth;
    QAction* first;
    QAction* previous;
    QAction* next;
    QAction* last;
    QLabel* pageLabel;
};
ViewerTools addViewerTools(QToolBar* bar, ReportView* view);

// Prints prepared pages on the default printer, or on the one chosen in the
// print dialog (which offers the copies as its number of copies). False when
// the dialog was cancelled; throws OutputError when there is no printer or
// printing fails.
bool sendToPrinter(QWidget* parent, const PreparedReport& report, bool withDialog, int copies = 1);

} // namespace zorvel::reports
