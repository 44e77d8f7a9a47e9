// The designer's files and pushes: damaged and unknown content opens with
// a message saying where, files are saved as the template stands, and a
// template pushed from the designer through the push window is what the
// next receipt prints with.
#include "charging/Charge.h"
#include "db/EmptyDate.h"
#include "maintenance/FilePushWindow.h"
#include "reports/DesignerTestSupport.h"
#include "reports/PrintSequence.h"
#include "reports/ReportOutput.h"
#include "reports/TemplateParser.h"
#include "reports/designer/DesignCanvas.h"
#include "reports/designer/ItemGeometry.h"
#include "reports/designer/ReportDesigner.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::reports;
using namespace zorvel::reports::designer;
using zorvel::test::defaultTemplate;
using zorvel::test::findText;
using zorvel::test::whenShown;

namespace {

// The file closes when f goes out of scope, which flushes the bytes before the caller opens the
// returned path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Runs act on the designer once a modal one is showing.
void whenDesignerShows(const std::function<void(ReportDesigner*)>& act, int tries = 200)
{
    // Has to be called before the designer is opened modally, since the caller is then blocked and
    // only the modal event loop fires this timer. It looks every 10 ms, about two seconds in all
    // with the default tries, and then records a failure. Whatever act captures by reference must
    // live that long.
    QTimer::singleShot(10, [=] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ReportDesigner*>(w); d && d->isVisible()) {
                // Returning right after act ends the polling, so act runs at most once.
                act(d);
                return;
            }
        if (tries > 0)
            whenDesignerShows(act, tries - 1);
        else
            ADD_FAILURE() << "no designer showed";
    });
}

} // namespace

TEST(DesignerFiles, DamagedAndUnknownContentSaysWhere)
{
    MessageRecorder messages;
    QTemporaryDir dir;
    ReportDesigner w;
    const QByteArray receipt = defaultTemplate(QStringLiteral("门诊收费单"));
    // Gives the designer a good template first, so that each failed opening below can be shown to
    // leave it untouched.
    ASSERT_TRUE(w.openBytes(receipt));
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* says;
    };
    // Each text is only the start of the message. For the cut file it stops before the line
    // number, which depends on where the half falls. In condition.rmf the &gt;&gt; is well-formed
    // XML, so it is the print-if expression that gets refused, still with the line of its element.
    const Case cases[] = {
        {"cut.rmf", receipt.left(receipt.size() / 2), "cut.rmf 无法打开：报表文件第 "},
        {"band.rmf",
         "<report version=\"1\">\n<page size=\"A5\"/>\n<band kind=\"footer\" height=\"5\"/>\n</report>",
         "band.rmf 无法打开：报表文件第 3 行：kind=\"footer\" 应为 page-header|"},
        {"condition.rmf",
         "<report version=\"1\">\n<band kind=\"detail\" height=\"5\">\n<text w=\"9\" h=\"5\" print-if=\"[A] &gt;&gt; 1\">"
         "[A]</text>\n</band>\n</report>",
         "condition.rmf 无法打开：报表文件第 3 行："},
        {"newer.rmf", "<report version=\"2\"></report>", "newer.rmf 无法打开：报表文件第 1 行：报表文件版本 2 高于本程序支持的版本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the previous case's message, so the count of 1 below belongs to this file alone.
        messages->clear();
        EXPECT_FALSE(w.openFile(write(dir, QString::fromUtf8(c.file), c.bytes)));
        ASSERT_EQ(messages->entries.size(), 1);
        EXPECT_TRUE(messages->last().startsWith(QString::fromUtf8(c.says))) << messages->last().toStdString();
        EXPECT_EQ(w.document()->save(), receipt) << "the designer keeps what it had";
    }

    // Elements this version does not know: opened, named with their lines, kept on saving.
    messages->clear();
    const QByteArray unknown = "<report version=\"1\" name=\"条码\">\n<page size=\"A5\"/>\n"
                               "<band kind=\"detail\" height=\"8\">\n<barcode x=\"0\" data=\"[MZID]\"/>\n"
                               "<text w=\"40\" h=\"8\">[MZID]</text>\n</band>\n<chart/>\n</report>\n";
    ASSERT_TRUE(w.openFile(write(dir, QStringLiteral("条码.rmf"), unknown)));
    EXPECT_EQ(messages->last(), QStringLiteral("条码.rmf 中有本程序不认识的内容：第 4 行 <barcode>、第 7 行 <chart>。\n"
                                               "保存时原样保留，设计和打印时不显示。"));
    // Item 0 of band 0 is the text, although <barcode> stands before it in the file: unknown
    // elements are not counted as items.
    w.document()->moveItems({{0, 0}}, 5, 0);
    const QString saved = dir.filePath(QStringLiteral("条码2.rmf"));
    ASSERT_TRUE(w.saveTo(saved));
    // Only the moved item may differ, gaining x="5" behind its existing attributes. All other
    // bytes, the two unknown elements included, must come back as they were.
    EXPECT_EQ(QString::fromUtf8(read(saved)),
              QString::fromUtf8(unknown).replace(QStringLiteral("<text w=\"40\" h=\"8\">"),
                                                 QStringLiteral("<text w=\"40\" h=\"8\" x=\"5\">")));
    EXPECT_FALSE(w.document()->isModified());
    EXPECT_EQ(w.filePath(), saved);
    // The folder does not exist, so the write fails, and the message names the file without its
    // path.
    EXPECT_FALSE(w.saveTo(dir.filePath(QStringLiteral("no/such/folder/x.rmf"))));
    EXPECT_EQ(messages->last(), QStringLiteral("无法写入文件 x.rmf"));
}

TEST(DesignerFiles, PushHandsOverOnlyTemplatesThatLoad)
{
    MessageRecorder messages;
    QList<QByteArray> pushed;
    bool accept = false;
    QStringList proposed;
    // Stands in for the push window's row: it returns the name of the template that was replaced,
    // or an empty string when the push is refused.
    ReportDesigner w(nullptr, [&](const QByteArray& rmf, const QString& storedName) {
        pushed << rmf;
        proposed << storedName;
        return accept ? QStringLiteral("门诊收费单") : QString();
    });
    ASSERT_TRUE(w.action(QStringLiteral("推送")));
    ASSERT_TRUE(w.openBytes(defaultTemplate(QStringLiteral("门诊收费单"))));
    // Makes an unsaved change, so the modified flag can show the difference between a refused
    // push, which keeps it, and an accepted one, which clears it.
    w.document()->moveItems({findText(*w.document(), QStringLiteral("¥[SUM(JE):0.00]"))}, -5, 0);
    EXPECT_FALSE(w.push()) << "the row refused it";
    EXPECT_TRUE(w.document()->isModified());
    accept = true;
    w.action(QStringLiteral("推送"))->trigger();
    ASSERT_EQ(pushed.size(), 2);
    EXPECT_EQ(pushed[1], w.document()->save());
    EXPECT_NO_THROW(parseTemplate(pushed[1]));
    EXPECT_FALSE(w.document()->isModified()) << "kept in the row";
    EXPECT_TRUE(messages->entries.isEmpty());
    // Opened from bytes, nothing is proposed; once pushed, the template it replaced is.
    EXPECT_EQ(proposed, (QStringList{QString(), QString()}));
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("designerStatus"))->text().contains(QStringLiteral("已推送到“门诊收费单”")));
    w.push();
    EXPECT_EQ(proposed.value(2), QStringLiteral("门诊收费单"));
    // A designer built without a push function does not offer the action at all.
    ReportDesigner without;
    EXPECT_FALSE(without.action(QStringLiteral("推送")));
}

namespace {

class DesignerPush : public zorvel::test::DbTest {};

} // namespace

// A clinic's receipt: the logo added, the total moved, pushed from the
// designer opened in the push window; the next receipt prints with it.
TEST_P(DesignerPush, TheNextReceiptPrintsWithWhatWasPushed)
{
    MessageRecorder messages;
    zorvel::test::VisitFlow flow(db());
    QTemporaryDir dir;
    // The logo's 3:1 shape shows up again below, where 90 × 30 pixels are placed as 30 × 10 mm.
    QImage logo(90, 30, QImage::Format_RGB32);
    logo.fill(QColor(0xc0, 0x39, 0x2b));
    const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));

    LoginContext admin = flow.till;
    TForm_UpdateFrx push(admin);
    push.show();
    QAbstractItemModel* rows = push.grid()->model();
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, 1).data().toString() == QStringLiteral("门诊收费单"))
            push.grid()->setCurrentIndex(rows->index(r, 1));
    ASSERT_TRUE(push.rules().hasChosen());

    bool designed = false;
    // Set up before designClicked, which returns only after the designer has closed. The steps
    // inside run while that call is waiting.
    whenDesignerShows([&](ReportDesigner* d) {
        EXPECT_EQ(d->document()->model().bands.size(), 3u) << "设计 opens an empty report";
        ASSERT_TRUE(d->openStored(QStringLiteral("门诊收费单")));
        d->canvas()->selectBand(0); // the title
        ASSERT_TRUE(d->insertPicture(logoPath));
        TemplateDocument* doc = d->document();
        // Moves the clinic's name down 15 mm, clear of the 10 mm high logo in the top left corner.
        doc->moveItems({findText(*doc, QStringLiteral("[YYMC]"))}, 0, 15);
        doc->moveItems({findText(*doc, QStringLiteral("¥[SUM(JE):0.00]"))}, -20, 0);
        // Asked which template it replaces: the one opened is proposed.
        QString proposed;
        // Also queued ahead of its trigger, because the dialog blocks the push until Return
        // accepts the proposed name.
        whenShown<PushTargetDialog>([&](PushTargetDialog* ask) {
            proposed = ask->names()->currentText();
            QTest::keyClick(ask->names(), Qt::Key_Return);
        });
        d->action(QStringLiteral("推送"))->trigger();
        EXPECT_EQ(proposed, QStringLiteral("门诊收费单"));
        // A failed ASSERT in this function leaves only the function, not the test. Reaching this
        // line is what tells the test body that the steps above went through.
        designed = true;
        d->reject(); // nothing unsaved: closes without asking
    });
    push.designClicked();
    ASSERT_TRUE(designed);
    ASSERT_EQ(messages->entries.size(), 2);
    EXPECT_EQ(messages->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(messages->last(), QStringLiteral("门诊收费单更新成功!\n\n\n"));

    // The till's next receipt.
    const Drug tablet = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
    zorvel::test::addStock(db(), tablet, 100);
    PrescriptionHeader h = zorvel::test::VisitFlow::patient(QStringLiteral("王五"));
    flow.western(h, {{tablet, 5}});
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    PrintJob job;
    job.templateName = QStringLiteral("门诊收费单");
    job.messages = PrintMessages::Charging;
    QVariantList binds;
    // Takes the charge's time from the stored rows, so the receipt query selects exactly what was
    // just charged.
    QSqlQuery q = db().exec(Charge::receiptSql(flow.till, binds, h.visitNumber, readStamp(db().scalar(
        QStringLiteral("SELECT MAX(SFDate) FROM MZ_MXZ WHERE MZID = ?"), {h.visitNumber}))), binds);
    job.data = ReportData::fromQuery(q);
    ReportRecorder shown;
    messages->clear();
    ASSERT_EQ(printReport(flow.till, nullptr, job), PrintOutcome::Done) << messages->texts().join('|').toStdString();
    ASSERT_EQ(shown->entries.size(), 1);
    const PreparedReport& r = shown->entries[0].report;
    EXPECT_EQ(r.page.width, 80); // the 80 mm roll
    int images = 0;
    for (const Piece& p : r.pages[0].pieces)
        if (const auto* img = std::get_if<PreparedImage>(&p)) {
            ++images;
            EXPECT_EQ(img->image.size(), QSize(90, 30));
            EXPECT_EQ(img->rect, QRectF(4, 4, 30, 10)); // the margins, the title's top left corner
        }
    EXPECT_EQ(images, 1);
    // Five tablets at 0.8 make the ¥4.00 to look for. Its left edge of 4 mm equals the page
    // margin, so the total now starts at the left end of its band.
    bool total = false;
    for (const Piece& p : r.pages[0].pieces)
        if (const auto* t = std::get_if<PreparedText>(&p); t && t->text == QStringLiteral("¥4.00")) {
            total = true;
            EXPECT_NEAR(t->clip.left(), 4, 0.001) << "moved 20 mm to the left";
        }
    EXPECT_TRUE(total);
}

// A TEST_P suite runs only for the parameters it is instantiated with, so the test above depends
// on this line.
ZORVEL_BOTH_BACKENDS(DesignerPush);
