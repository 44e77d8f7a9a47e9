/*
 * Builds the preview dialog around a single ReportView. The toolbar's actions pass straight to the
 * view, which does the printing, saving and page setup, while the dialog itself keeps only the
 * print-dialog choice and whether it has been shown. The view is given the caller's report by
 * pointer, so that report must outlive the window.
 */
#include "ReportPreviewWindow.h"

#include "Report.h"
#include "ViewerIcons.h"
#include "ui/FormTools.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel::reports {

ReportPreviewWindow::ReportPreviewWindow(Report& report, bool printDialog, QWidget* parent)
    : QDialog(parent)
    , view_(new ReportView(this))
    , printDialog_(printDialog)
{
    setObjectName(QStringLiteral("ReportPreviewWindow"));
    setWindowTitle(report.name().isEmpty() ? QStringLiteral("打印预览")
                                           : QStringLiteral("打印预览 - %1").arg(report.name()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    tools_ = addViewerTools(bar, view_);
    bar->addSeparator();
    print_ = bar->addAction(viewerIcon(ViewerIcon::Print), QStringLiteral("打印"));
    pdf_ = bar->addAction(viewerIcon(ViewerIcon::Pdf), QStringLiteral("另存为PDF"));
    pageSetup_ = bar->addAction(viewerIcon(ViewerIcon::PageSetup), QStringLiteral("页面设置"));
    bar->addSeparator();
    QAction* quit = bar->addAction(viewerIcon(ViewerIcon::Close), QStringLiteral("退出"));
    for (QAction* a : {print_, pdf_, pageSetup_, quit})
        form::bindCommandKey(a); // Ctrl+P, Ctrl+Shift+S … from the shared map, named in the tips
    connect(print_, &QAction::triggered, this, [this] { view_->print(printDialog_); });
    connect(pdf_, &QAction::triggered, view_, &ReportView::saveAsPdf);
    connect(pageSetup_, &QAction::triggered, view_, &ReportView::pageSetup);
    // Leaving goes through accept(), so exec() returns Accepted.
    connect(quit, &QAction::triggered, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // As the layout's menu bar, the toolbar sits above the 4-pixel margins and spans the full
    // width.
    layout->setMenuBar(bar);
    layout->addWidget(view_, 1);

    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1366, 768);
    // On the 1366 x 768 fallback this gives 1100 x 728: the width is capped, the height is the
    // screen's less 40.
    resize(std::min(1100, screen.width() - 40), std::min(740, screen.height() - 40));
    view_->setReport(&report);
}

void ReportPreviewWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The page-width zoom waits for the first show, when the view has its real size; showing the
    // window again keeps the zoom the user chose.
    if (!shown_) {
        shown_ = true;
        view_->zoomPageWidth();
    }
}

} // namespace zorvel::reports
