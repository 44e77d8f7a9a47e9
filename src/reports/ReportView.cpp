/*
 * Shows a prepared report in Qt's print preview widget and sends the same pages to a printer or a
 * PDF file. setReport() leads to refresh(), which puts the report's paper on the preview's printer
 * and has the widget call paint() for the pages; pageChanged then keeps the toolbar from
 * addViewerTools() in step. Printing uses a separate printer, so choices in the print dialog leave
 * the preview alone. A changed page setup goes to the report, which is prepared again before the
 * refresh.
 */
#include "ReportView.h"

#include "Report.h"
#include "ReportRenderer.h"
#include "ViewerIcons.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zorvel::reports {

ReportView::ReportView(QWidget* parent)
    : QWidget(parent)
    , printer_(new QPrinter(QPrinter::HighResolution))
    , preview_(new QPrintPreviewWidget(printer_, this))
{
    // Pages carry their own margins and are drawn from the paper's corner, so the painter's origin
    // must lie there and not at the printable area.
    printer_->setFullPage(true);
    preview_->setObjectName(QStringLiteral("previewPane"));
    preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &ReportView::paint);
    connect(preview_, &QPrintPreviewWidget::previewChanged, this,
            [this] { Q_EMIT pageChanged(currentPage(), pageCount()); });
}

ReportView::~ReportView()
{
    delete preview_; // before the printer it paints on
    preview_ = nullptr;
    delete printer_;
}

void ReportView::setReport(Report* report)
{
    report_ = report;
    refresh();
}

// The paper is set before updatePreview(), because that call makes the widget ask paint() for new
// pages on printer_. Without a prepared report the old paper stays and paint() draws nothing.
void ReportView::refresh()
{
    if (report_ && report_->isPrepared())
        printer_->setPageLayout(pageLayout(report_->prepared().page));
    preview_->updatePreview();
    preview_->setCurrentPage(1);
    Q_EMIT pageChanged(currentPage(), pageCount());
}

void ReportView::paint(QPrinter* printer)
{
    if (!report_ || !report_->isPrepared() || report_->prepared().pageCount() == 0)
        return;
    try {
        // printPages() honours a page range set on the printer; 0 to 0 means no range, so the
        // preview gets the whole report.
        printer->setFromTo(0, 0);
        printPages(report_->prepared(), *printer);
    } catch (const std::exception&) {
        // An empty preview; printing reports its own errors.
    }
}

int ReportView::pageCount() const
{
    return report_ && report_->isPrepared() ? preview_->pageCount() : 0;
}

int ReportView::currentPage() const
{
    return pageCount() > 0 ? preview_->currentPage() : 0;
}

void ReportView::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    // Paging past an end stays there: with 5 pages, nextPage() on page 5 asks for 6 and gets 5,
    // previousPage() on page 1 asks for 0 and gets 1. The return above keeps clamp's upper bound
    // from falling below 1.
    preview_->setCurrentPage(std::clamp(page, 1, pageCount()));
    Q_EMIT pageChanged(currentPage(), pageCount());
}

qreal ReportView::zoomFactor() const
{
    return preview_->zoomFactor();
}

void ReportView::zoomActualSize()
{
    // Leaves the fit modes first, or the next resize would fit the page again and drop the factor.
    preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview_->setZoomFactor(1.0);
}

void ReportView::zoomWholePage()
{
    preview_->fitInView();
}

void ReportView::zoomPageWidth()
{
    preview_->fitToWidth();
}

void ReportView::firstPage()
{
    setCurrentPage(1);
}

void ReportView::previousPage()
{
    setCurrentPage(currentPage() - 1);
}

void ReportView::nextPage()
{
    setCurrentPage(currentPage() + 1);
}

void ReportView::lastPage()
{
    setCurrentPage(pageCount());
}

bool sendToPrinter(QWidget* parent, const PreparedReport& report, bool withDialog, int copies)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(report.page));
    printer.setDocName(report.name);
    printer.setCopyCount(std::max(1, copies));
    // QPrinter falls back to PDF output when the system has no printer, so without a dialog the
    // format is checked as well as validity. With the dialog the choice is the user's.
    if (withDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, report.pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    } else if (printer.outputFormat() != QPrinter::NativeFormat || !printer.isValid()) {
        throw OutputError(QStringLiteral("没有可用的打印机"));
    }
    printPages(report, printer);
    return true;
}

void ReportView::print(bool withDialog)
{
    // A count above 0 implies a prepared report, which the dereference below relies on. A
    // cancelled dialog passes silently, as the result of sendToPrinter() is not used.
    if (pageCount() == 0)
        return;
    try {
        sendToPrinter(this, report_->prepared(), withDialog, copies_);
    } catch (const OutputError& e) {
        Messages::instance().notice(this, e.message());
    }
}

void ReportView::setCopies(int copies)
{
    copies_ = std::max(1, copies);
}

bool ReportView::writePdfTo(const QString& path)
{
    if (!report_ || !report_->isPrepared())
        return false;
    try {
        writePdf(report_->prepared(), path);
        return true;
    } catch (const OutputError& e) {
        Messages::instance().notice(this, e.message());
        return false;
    }
}

void ReportView::saveAsPdf()
{
    if (pageCount() == 0)
        return;
    const QString suggested = QDir::home().filePath(report_->name().isEmpty() ? QStringLiteral("报表.pdf")
                                                                               : report_->name() + QStringLiteral(".pdf"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为 PDF"), suggested,
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    writePdfTo(path);
}

void ReportView::pageSetup()
{
    if (!report_ || !report_->isLoaded())
        return;
    const PageSetup current = report_->pageSetup();
    QPrinter printer(QPrinter::HighResolution);
    QPageLayout layout = pageLayout(current);
    // pageLayout() leaves the margins out, so they are put in here for the dialog to show and hand
    // back.
    layout.setMargins(QMarginsF(current.left, current.top, current.right, current.bottom));
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPageLayout chosen = printer.pageLayout();
    // fullRect() has the orientation applied, as PageSetup expects: A4 turned to landscape gives
    // width 297 and height 210.
    const QRectF paper = chosen.fullRect(QPageLayout::Millimeter);
    const QMarginsF margins = chosen.margins(QPageLayout::Millimeter);
    PageSetup page;
    page.width = paper.width();
    page.height = paper.height();
    page.left = margins.left();
    page.top = margins.top();
    page.right = margins.right();
    page.bottom = margins.bottom();
    applyPageSetup(page);
}

void ReportView::applyPageSetup(const PageSetup& page)
{
    if (!report_ || !report_->isLoaded())
        return;
    report_->setPageSetup(page);
    // A failed prepare() is reported and the refresh still runs, so the pane shows what the report
    // holds afterwards, or nothing when it is no longer prepared.
    try {
        report_->prepare();
    } catch (const std::exception& e) {
        Messages::instance().notice(this, QString::fromStdString(e.what()));
    }
    refresh();
}

ViewerTools addViewerTools(QToolBar* bar, ReportView* view)
{
    ViewerTools t{};
    // Icons only, the name as tool tip: the toolbar keeps room for the window's own commands.
    auto add = [&](ViewerIcon icon, const QString& tip, void (ReportView::*slot)()) {
        QAction* a = bar->addAction(viewerIcon(icon), tip);
        a->setToolTip(tip);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        QObject::connect(a, &QAction::triggered, view, slot);
        return a;
    };
    t.actualSize = add(ViewerIcon::ActualSize, QStringLiteral("100%"), &ReportView::zoomActualSize);
    t.wholePage = add(ViewerIcon::WholePage, QStringLiteral("整页"), &ReportView::zoomWholePage);
    t.pageWidth = add(ViewerIcon::PageWidth, QStringLiteral("页宽"), &ReportView::zoomPageWidth);
    bar->addSeparator();
    t.first = add(ViewerIcon::First, QStringLiteral("首页"), &ReportView::firstPage);
    t.previous = add(ViewerIcon::Previous, QStringLiteral("上一页"), &ReportView::previousPage);
    t.pageLabel = new QLabel(bar);
    t.pageLabel->setMinimumWidth(84);
    t.pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(t.pageLabel);
    t.next = add(ViewerIcon::Next, QStringLiteral("下一页"), &ReportView::nextPage);
    t.last = add(ViewerIcon::Last, QStringLiteral("末页"), &ReportView::lastPage);
    QLabel* label = t.pageLabel;
    // The lambda outlives this function, so it holds the pointers by value; the copy is taken once
    // all the actions it uses are set.
    const ViewerTools tools = t;
    auto update = [label, tools](int current, int count) {
        label->setText(count > 0 ? QStringLiteral("第 %1 / %2 页").arg(current).arg(count) : QString());
        for (QAction* a : {tools.actualSize, tools.wholePage, tools.pageWidth})
            a->setEnabled(count > 0);
        // On page 1 of 3 the backward pair is off and the forward pair on; an empty view reports 0
        // of 0, which turns all four off.
        tools.first->setEnabled(current > 1);
        tools.previous->setEnabled(current > 1);
        tools.next->setEnabled(current < count);
        tools.last->setEnabled(current < count);
    };
    QObject::connect(view, &ReportView::pageChanged, label, update);
    // Sets the first state by hand, since the signal may not come before a report is set.
    update(view->currentPage(), view->pageCount());
    return t;
}

} // namespace zorvel::reports
