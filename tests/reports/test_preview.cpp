// The engine's preview window, offscreen: paging, zoom, PDF and page setup.
#include "reports/Report.h"
#include "reports/ReportPreviewWindow.h"
#include "reports/ReportTestSupport.h"
#include "reports/ReportView.h"
#include "support/Modal.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace zorvel;
using namespace zorvel::reports;

namespace {

// 45 rows of 10 mm on A5: three pages.
Report threePages()
{
    // Header and footer take 20 of A5's 210 mm, which leaves room for at most 19 rows a page, so
    // 45 rows need a third one. On A4 at most 27 fit, and two pages do.
    Report r;
    r.load(zorvel::test::rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"10\"><text w=\"128\" h=\"10\" size=\"14\" bold=\"1\" align=\"center\">库存清单</text></band>"
        "<band kind=\"detail\" height=\"10\"><text w=\"100\" h=\"10\" border=\"bottom\">第[LINE#]行 [NAME]</text></band>"
        "<band kind=\"page-footer\" height=\"10\"><text w=\"128\" h=\"10\" align=\"right\">第[PAGE#]页/共[PAGES#]页</text></band>")));
    ReportData data({"NAME"});
    for (int i = 0; i < 45; ++i)
        data.addRow({QStringLiteral("药品")});
    r.setData(data);
    // Laid out here because the callers read prepared() at once.
    r.prepare();
    return r;
}

} // namespace

TEST(PreviewWindow, PagesZoomsAndWrites)
{
    Report report = threePages();
    ASSERT_EQ(report.prepared().pageCount(), 3);
    // The window works on the caller's report and not on a copy: the page setup further down
    // changes report itself. The report therefore has to outlive the window.
    ReportPreviewWindow w(report, false);
    w.show();
    ReportView* view = w.view();
    const ViewerTools& t = w.tools();
    // The steps below count on three pages, so the test stops here if there are more or fewer.
    ASSERT_EQ(view->pageCount(), 3);
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(t.pageLabel->text(), QStringLiteral("第 1 / 3 页"));
    EXPECT_FALSE(t.first->isEnabled());
    EXPECT_FALSE(t.previous->isEnabled());

    t.last->trigger();
    EXPECT_EQ(view->currentPage(), 3);
    EXPECT_EQ(t.pageLabel->text(), QStringLiteral("第 3 / 3 页"));
    EXPECT_FALSE(t.next->isEnabled());
    t.previous->trigger();
    EXPECT_EQ(view->currentPage(), 2);
    t.next->trigger();
    t.next->trigger(); // past the last page stays there
    EXPECT_EQ(view->currentPage(), 3);
    t.first->trigger();
    EXPECT_EQ(view->currentPage(), 1);

    t.actualSize->trigger();
    EXPECT_EQ(view->previewWidget()->zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    t.wholePage->trigger();
    EXPECT_EQ(view->previewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
    // Kept to compare with the factor at page width, since the whole-page factor depends on the
    // window's size.
    const qreal whole = view->zoomFactor();
    t.pageWidth->trigger();
    EXPECT_EQ(view->previewWidget()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    EXPECT_GT(view->zoomFactor(), whole) << "a portrait page is wider at page width than whole";

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("清单.pdf"));
    // Written before the page setup below, which would turn the expected 共3页 into 共2页.
    ASSERT_TRUE(view->writePdfTo(pdf));
    const QString text = zorvel::test::squeezed(zorvel::test::pdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("第45行药品")));
    EXPECT_TRUE(text.contains(QStringLiteral("第3页/共3页")));
    {
        // In a block of its own, so that the recorder catches just the message of the failed
        // write.
        MessageRecorder messages;
        EXPECT_FALSE(view->writePdfTo(dir.filePath(QStringLiteral("missing/folder/x.pdf"))));
        EXPECT_EQ(messages->entries.size(), 1) << "the failure is told, not passed off as saved";
    }

    // Page setup lays the report out anew on the chosen paper.
    PageSetup a4;
    // Sizes are in millimetres. The other settings keep the defaults of PageSetup.
    a4.width = 210;
    a4.height = 297;
    view->applyPageSetup(a4);
    EXPECT_EQ(view->pageCount(), 2);
    // The new layout is written to the report itself, so what is printed afterwards has the new
    // paper as well.
    EXPECT_EQ(report.prepared().page.height, 297);
    EXPECT_EQ(t.pageLabel->text(), QStringLiteral("第 1 / 2 页"));

    // With the variable set, a picture of the window is left in that folder to look at. No check
    // depends on it.
    if (!qEnvironmentVariableIsEmpty("ZORVEL_KEEP_REPORTS"))
        w.grab().save(QDir(qEnvironmentVariable("ZORVEL_KEEP_REPORTS")).filePath(QStringLiteral("preview-window.png")));
}

TEST(PreviewWindow, AnEmptyReportShowsNoPages)
{
    // No template is loaded and no data set, and the window must still open. Its current page is
    // then 0, not 1.
    Report report;
    ReportPreviewWindow w(report, true);
    w.show();
    EXPECT_EQ(w.view()->pageCount(), 0);
    EXPECT_EQ(w.view()->currentPage(), 0);
    EXPECT_FALSE(w.tools().next->isEnabled());
    EXPECT_FALSE(w.tools().actualSize->isEnabled());
    MessageRecorder messages;
    w.view()->print(false); // nothing to print: no printer is asked for
    EXPECT_TRUE(messages->entries.isEmpty());
}


namespace {

// The paper of a PDF's first page in points, from pdfinfo ("Page size: 420 x 595 pts (A5)").
QString pdfPaper(const QString& path)
{
    // Runs pdfinfo and returns what follows "Page size:", such as "420 x 595 pts (A5)". If the
    // program cannot be run or takes longer than ten seconds the result is empty, and the caller's
    // comparison fails.
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(10000))
        return {};
    // The label has ten characters, which is what mid(10) cuts off.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    return {};
}

} // namespace

// The print dialog offers the template's paper, and what is chosen there is
// the paper printed on: an A5 report printed on A4 stays at its size on it.
TEST(PrintDialog, ShowsTheTemplatesPaperAndPrintsOnTheOneChosen)
{
    QTemporaryDir dir;
    Report r = threePages();
    struct Case {
        const char* choose; // in the dialog's page setup; nullptr: as offered
        const char* paper;  // of the PDF written
    } const cases[] = {{nullptr, "(A5)"}, {"A4", "(A4)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose ? c.choose : "as offered");
        const QString path = dir.filePath(QStringLiteral("%1.pdf").arg(c.choose ? c.choose : "offered"));
        QString offered;
        // Set up before sendToPrinter is called, because that call stays in the dialog until it is
        // accepted. The function passed here runs meanwhile and works the dialog.
        zorvel::test::whenShown<QPrintDialog>([&](QPrintDialog* d) {
            // Read before anything is chosen, so A5 is expected in both cases.
            offered = d->printer()->pageLayout().pageSize().name();
            // This and the other object names below come from inside Qt's own print dialog, so the
            // test is tied to them.
            d->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(path);
            if (c.choose) {
                // The page setup of the dialog's properties.
                auto* watch = new QTimer(d);
                // The click on the properties button does not return while that dialog is open.
                // The timer therefore starts first and looks every 5 ms for the dialog among the
                // top-level windows.
                watch->setInterval(5);
                QObject::connect(watch, &QTimer::timeout, d, [watch, &c] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == "QPrintPropertiesDialog") {
                            // Stopped before the dialog is accepted, so that a later tick does not
                            // handle it again.
                            watch->stop();
                            auto* size = w->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
                            size->setCurrentIndex(size->findText(QString::fromUtf8(c.choose)));
                            static_cast<QDialog*>(w)->accept();
                        }
                });
                watch->start();
                // Comes after the timer's start: in the other order nobody would be there to
                // accept the properties dialog.
                d->findChild<QPushButton*>(QStringLiteral("properties"))->click();
            }
            d->accept();
        });
        ASSERT_TRUE(sendToPrinter(nullptr, r.prepared(), true));
        EXPECT_EQ(offered, QStringLiteral("A5"));
        // pdfinfo puts the paper's name last, so the end of the line is enough and the sizes in
        // points need no comparison.
        EXPECT_TRUE(pdfPaper(path).endsWith(QString::fromUtf8(c.paper))) << pdfPaper(path).toStdString();
        const QString text = zorvel::test::squeezed(zorvel::test::pdfText(path));
        EXPECT_TRUE(text.contains(QStringLiteral("库存清单"))) << text.toStdString();
        // The last row proves that nothing was cut off on the other paper.
        EXPECT_TRUE(text.contains(QStringLiteral("第45行"))) << text.toStdString();
    }
}

// 打印, 另存为PDF and 页面设置 take their keys from the map every window
// shares, named in their tips; a key the map does not give runs nothing and
// says nothing.
TEST(PreviewWindow, CommandsByKeys)
{
    Report report; // empty: the commands return at once, no dialog
    ReportPreviewWindow w(report, true);
    w.show();
    QApplication::setActiveWindow(&w);
    // Shortcuts act in the active window, so the test stops here if the window does not become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    MessageRecorder messages;
    struct Case {
        QAction* action;
        const char* tip;
        QKeyCombination key;
    };
    const Case cases[] = {
        {w.printAction(), "打印 (Ctrl+P)", Qt::ControlModifier | Qt::Key_P},
        {w.pdfAction(), "另存为PDF (Ctrl+Shift+S)", Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S},
        {w.pageSetupAction(), "页面设置 (Ctrl+Shift+L)", Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_L},
    };
    // A QSignalSpy is a QObject and can be neither copied nor moved, hence the pointers in the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Case& c : cases)
        spies.push_back(std::make_unique<QSignalSpy>(c.action, &QAction::triggered));
    QTest::keyClick(w.view(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier); // in no map
    QTest::keyClick(w.view(), Qt::Key_F9);
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].tip);
        EXPECT_EQ(cases[i].action->toolTip(), QString::fromUtf8(cases[i].tip));
        QTest::keyClick(w.view(), cases[i].key.key(), cases[i].key.keyboardModifiers());
        // The counts add up from key to key: after the second key they are 1, 1, 0. Each key must
        // run its own command once and leave the others alone.
        for (size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << j;
    }
    EXPECT_TRUE(messages->entries.isEmpty());
    EXPECT_TRUE(w.isVisible());
    // A command name without a key in the map gives an empty one, not some default.
    EXPECT_TRUE(form::commandKey(QStringLiteral("放大镜")).isEmpty());
}
