// The designer window: items moved and sized with the mouse and the keys,
// properties changed in the panel, the live preview, the window's keys and
// names, and closing with unsaved changes.
#include "reports/DesignerTestSupport.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportTestSupport.h"
#include "reports/TemplateParser.h"
#include "reports/designer/DesignCanvas.h"
#include "reports/designer/ItemGeometry.h"
#include "reports/designer/PreviewPane.h"
#include "reports/designer/PropertyPanel.h"
#include "reports/designer/ReportDesigner.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QScrollArea>
#include "support/WindowChecks.h"

#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::reports;
using namespace zorvel::reports::designer;
using zorvel::test::squeezed;
using zorvel::test::defaultTemplate;
using zorvel::test::findText;

namespace {

// A designer on the default receipt, shown on the test screen.
class Designer : public testing::Test {
protected:
    // Mouse positions come from the canvas's pixel geometry, so the window has to be on screen
    // before a test clicks in it. A failed ASSERT here makes gtest skip the test body, so canvas
    // and doc are set whenever a body runs.
    void SetUp() override
    {
        w = std::make_unique<ReportDesigner>();
        ASSERT_TRUE(w->openBytes(defaultTemplate(QStringLiteral("门诊收费单"))));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        canvas = w->canvas();
        doc = w->document();
    }

    // The centre of an item on the design pane.
    QPoint centre(ItemRef r) const { return canvas->itemPixels(r).center().toPoint(); }

    // Declared before the window and so destroyed after it: messages raised while the window goes
    // away still find the recorder.
    MessageRecorder messages;
    std::unique_ptr<ReportDesigner> w;
    // Both pointers are borrowed from the window and must not be used after it is gone. The tests
    // also keep using doc after "新建", so they need the window to refill the same document object
    // rather than swap it for another.
    DesignCanvas* canvas = nullptr;
    TemplateDocument* doc = nullptr;
};

// Finds a control by its accessible name, skipping those hidden inside w. The panel changes with
// the selection and a name such as "打印条件" serves both bands and items, so look a field up after
// selecting what it belongs to. Disabled fields are found too. A miss records a non-fatal failure
// and returns nullptr.
template <typename T>
T* field(QWidget* w, const QString& name)
{
    for (T* c : w->findChildren<T*>())
        if (c->accessibleName() == name && c->isVisibleTo(w))
            return c;
    ADD_FAILURE() << "no field " << name.toStdString();
    return nullptr;
}

} // namespace

TEST_F(Designer, ItemsMoveAndSizeWithTheMouseSnappingToTheGrid)
{
    const ItemRef total = findText(*doc, QStringLiteral("¥[SUM(JE):0.00]"));
    // Screen pixels for one millimetre at the present zoom; the distances below are given in
    // millimetres and rounded to whole pixels.
    const double k = DesignCanvas::basePixelsPerMm() * canvas->zoom();
    const QPoint from = centre(total);
    // 10.3 mm right and 3.2 mm down, to 30.3 and 4.7: the grid makes it 30 and 5.
    const QPoint to = from + QPoint(qRound(10.3 * k), qRound(3.2 * k));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(5, 5));
    // The drag comes in two moves, but the item must land by the whole distance from the press,
    // not by the sum of separately snapped steps.
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    ASSERT_EQ(canvas->selection(), QList<ItemRef>{total});
    EXPECT_EQ(itemRect(*doc->item(total)), QRectF(30, 5, 52, 7));
    // Both mouse moves belong to one drag and make one undo step.
    EXPECT_EQ(doc->undoStack()->count(), 1);

    // The lower right handle: 4 mm narrower, 2 mm taller.
    const QPointF corner = canvas->itemPixels(total).bottomRight();
    // The item now reaches from 30, 5 to 82, 12. Pulling the corner to 78, 14 leaves the upper
    // left where it is and gives 48 by 9.
    const QPoint grab = corner.toPoint();
    const QPoint drop = grab + QPoint(qRound(-4 * k), qRound(2 * k));
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, drop);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, drop);
    EXPECT_EQ(itemRect(*doc->item(total)), QRectF(30, 5, 48, 9));

    // Dragged into another band, the item goes over to it.
    const int title = 0;
    // Bands are addressed by their position in the default template; the kind is asserted first so
    // that a reordered template fails here and not in a puzzling place later.
    ASSERT_EQ(doc->model().bands[title].kind, BandKind::Title);
    const QPoint start = (canvas->itemPixels(total).topLeft() + QPointF(6, 4)).toPoint(); // clear of the text below it
    const QPoint target = canvas->bandPixels(title).center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, target);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, target);
    // An ItemRef is a band and a position in it, so after the change of band the old reference no
    // longer means this item. The new one is taken from the selection, and the text checked below
    // proves it is the same item.
    ASSERT_EQ(canvas->selection().size(), 1);
    EXPECT_EQ(canvas->selection().first().band, title);
    EXPECT_EQ(std::get<TextItem>(*doc->item(canvas->selection().first())).content.source(),
              QStringLiteral("¥[SUM(JE):0.00]"));

    // A band's lower edge, over the items standing on it: the detail band 2 mm
    // taller, 7.5 mm on the grid's 8.
    const int detail = 2;
    ASSERT_EQ(doc->model().bands[detail].kind, BandKind::Detail);
    // The band is caught on its bottom line, halfway across.
    const QPoint edge(qRound(canvas->bandPixels(detail).center().x()), qRound(canvas->bandPixels(detail).bottom()));
    QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
    QTest::mouseMove(canvas, edge + QPoint(0, qRound(2 * k)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, edge + QPoint(0, qRound(2 * k)));
    EXPECT_EQ(doc->model().bands[detail].height, 8);
    EXPECT_TRUE(messages->entries.isEmpty());
}

TEST_F(Designer, KeysNudgeSizeDeleteAndUndo)
{
    const ItemRef total = findText(*doc, QStringLiteral("¥[SUM(JE):0.00]"));
    canvas->setSelection({total});
    canvas->setFocus();
    // The item starts at 20, 1.5 and is 52 by 7. Plain arrows move it by 1 mm, Ctrl with an arrow
    // by 0.1 mm, and Shift with an arrow changes its size by 1 mm.
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Left, Qt::ShiftModifier);
    // x is 20 + 1 + 1, y is 1.5 - 0.1 and the width 52 - 1. QRectF compares with a tolerance, so
    // the rounding of 0.1 in binary does no harm.
    EXPECT_EQ(itemRect(*doc->item(total)), QRectF(22, 1.4, 51, 7));
    EXPECT_EQ(doc->undoStack()->count(), 2) << "nudges make one step, sizing another";

    // PageDown goes to the next item of the same band, which is the one deleted below; the total
    // itself stays at its position and its reference stays good.
    QTest::keyClick(canvas, Qt::Key_PageDown);
    ASSERT_EQ(canvas->selection().size(), 1);
    const ItemRef next = canvas->selection().first();
    EXPECT_EQ(next.band, total.band);
    EXPECT_EQ(next.item, total.item + 1);
    const size_t before = doc->model().bands[static_cast<size_t>(total.band)].items.size();
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(doc->model().bands[static_cast<size_t>(total.band)].items.size(), before - 1);

    // Qt matches an action's shortcut only in the active window, so wait for that before the Ctrl
    // keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Copied and pasted by their keys: the copy a little lower and to the right.
    canvas->setSelection({total});
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(canvas->selection().size(), 1);
    EXPECT_EQ(itemRect(*doc->item(canvas->selection().first())), itemRect(*doc->item(total)).translated(2, 2));
    // One item was deleted and one pasted, which brings the count back to where it was.
    EXPECT_EQ(doc->model().bands[static_cast<size_t>(total.band)].items.size(), before);
    // Four steps lie on the stack: the nudges, the sizing, the deletion and the paste; copying
    // adds none. This call takes back the paste and the three Ctrl+Z the rest.
    doc->undoStack()->undo();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    // Compared as bytes: undoing everything must leave a document that saves exactly as the
    // template it was opened from.
    EXPECT_EQ(doc->save(), defaultTemplate(QStringLiteral("门诊收费单")));
    // The first step redone is the whole run of nudges, so x goes straight to 22 and not to 21.
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(itemRect(*doc->item(total)).x(), 22);
}

// Enter in a band's boxes takes the value and moves on; the band goes only
// through "删除此区", which asks first, naming it.
TEST_F(Designer, EnterInABandsBoxesKeepsTheBandAndDeletingItAsks)
{
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const int band = 2;
    const size_t bands = doc->model().bands.size();
    // A copy, not a reference: the caption and item count are needed for the expected question
    // further down, after the model has been edited.
    const Band chosen = doc->model().bands[band];
    canvas->selectBand(band);
    PropertyPanel* panel = w->properties();
    auto* height = field<QDoubleSpinBox>(panel, QStringLiteral("高度"));
    auto* group = field<QLineEdit>(panel, QStringLiteral("分组字段"));
    auto* printIf = field<QLineEdit>(panel, QStringLiteral("打印条件"));
    ASSERT_TRUE(height && group && printIf);
    height->setFocus();
    // Selects the old number so that the typed one replaces it instead of being added to its
    // digits.
    QTest::keyClick(height, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(height, "12");
    QTest::keyClick(height, Qt::Key_Return);
    ASSERT_EQ(doc->model().bands.size(), bands);
    EXPECT_EQ(doc->model().bands[band].kind, chosen.kind);
    EXPECT_EQ(doc->model().bands[band].height, 12);
    // On to the next field open for this band: the group field is for group bands only.
    EXPECT_FALSE(group->isEnabled());
    // Focus has to pass over the disabled group field, otherwise the condition typed next would go
    // nowhere.
    EXPECT_EQ(QApplication::focusWidget(), printIf);
    QTest::keyClicks(printIf, "[JE] > 0");
    // The keypad's Enter here, the main Return key above: Qt reports them as different keys and
    // both must take the value.
    QTest::keyClick(printIf, Qt::Key_Enter);
    ASSERT_EQ(doc->model().bands.size(), bands);
    EXPECT_EQ(doc->model().bands[band].printIf.source(), QStringLiteral("[JE] > 0"));
    // An Enter that reached the delete button would have asked its question, and the recorder
    // would hold it.
    EXPECT_TRUE(messages->entries.isEmpty());

    // "删除此区" by the keyboard: declined keeps the band, agreed removes it.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("删除此区"))
            remove = b;
    ASSERT_TRUE(remove && remove->isVisible());
    remove->setFocus();
    // The answer the recorder gives to the next question; false declines it.
    messages->answers = {false};
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_EQ(messages->entries.size(), 1);
    EXPECT_EQ(messages->entries[0].kind, RecordingMessages::Kind::Confirm);
    // Cancel is the preset button, so a stray Enter in the question keeps the band.
    EXPECT_EQ(messages->entries[0].preset, Messages::Default::Cancel);
    EXPECT_EQ(messages->last(), QStringLiteral("确定要删除“%1区”及其中的 %2 个项目吗？")
                                    .arg(bandCaption(chosen))
                                    .arg(chosen.items.size()));
    EXPECT_EQ(doc->model().bands.size(), bands);
    messages->answers = {true};
    // Return presses the focused button just as Space did, and the question comes again: the
    // earlier refusal is not remembered.
    QTest::keyClick(remove, Qt::Key_Return);
    EXPECT_EQ(messages->entries.size(), 2);
    EXPECT_EQ(doc->model().bands.size(), bands - 1);
    // Pictures for looking at by eye, written only when the variable names a folder; no check
    // depends on them.
    const QString keep = qEnvironmentVariable("ZORVEL_KEEP_REPORTS");
    if (!keep.isEmpty()) {
        w->resize(1024, 768);
        canvas->selectBand(1);
        QApplication::processEvents();
        w->grab().save(QDir(keep).filePath(QStringLiteral("designer-band-keys.png")));
    }
}

// Moved by the arrow keys or the mouse, items go no further left than the
// band's left edge (the margin) nor above its top; blocked presses add no step.
TEST_F(Designer, MovesKeepItemsInsideTheirBandsLeftEdgeAndTop)
{
    // 合计, at 0, 1.5: dragged 5 mm left and 3 mm up, within its band.
    const ItemRef caption = findText(*doc, QStringLiteral("合计"));
    const double k = DesignCanvas::basePixelsPerMm() * canvas->zoom();
    const QPoint from = centre(caption);
    const QPoint to = from - QPoint(qRound(5 * k), qRound(3 * k));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from - QPoint(3, 3));
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    ASSERT_EQ(canvas->selection(), QList<ItemRef>{caption});
    // Unchecked, the drag would end at -5, -1.5. Each coordinate stops at 0 on its own, and the
    // size stays 20 by 7: the item is held back, not cut off.
    EXPECT_EQ(itemRect(*doc->item(caption)), QRectF(0, 0, 20, 7));

    const ItemRef total = findText(*doc, QStringLiteral("¥[SUM(JE):0.00]")); // at 20, 1.5
    canvas->setSelection({total});
    canvas->setFocus();
    // More presses than there is room for: 20 mm to the left edge and 1.5 mm to the top, so the
    // last ones in each direction are blocked.
    for (int i = 0; i < 25; ++i)
        QTest::keyClick(canvas, Qt::Key_Left);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key_Up);
    EXPECT_EQ(itemRect(*doc->item(total)), QRectF(0, 0, 52, 7));
    // Blocked presses must neither add a step of their own nor break the run of nudges into two.
    EXPECT_EQ(doc->undoStack()->count(), 2) << "the drag, and the nudges as one step";
}

// "插入" is a menu on the toolbar, whose buttons take no focus: its key (Ins)
// shows the menu, and the arrow keys and Enter choose from it.
TEST_F(Designer, TheInsertKeyShowsItsMenu)
{
    // Counts over all bands, so the check does not depend on which band the new item goes into.
    const auto items = [&] {
        size_t n = 0;
        for (const auto& band : doc->model().bands)
            n += band.items.size();
        return n;
    };
    const size_t before = items();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_TRUE(w->action(QStringLiteral("插入"))->toolTip().contains(QStringLiteral("Ins")));
    // Sent to whatever has the focus, not to the toolbar, since the key must work from where the
    // user happens to be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    // The menu may come up a little after the key, so it is polled for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->insertMenu()->isVisible(); }, 2000));
    QTest::keyClick(w->insertMenu(), Qt::Key_Down);
    // The first Down lands on the first entry; Return then triggers it and closes the menu.
    EXPECT_EQ(w->insertMenu()->activeAction()->text(), QStringLiteral("文本"));
    QTest::keyClick(w->insertMenu(), Qt::Key_Return);
    EXPECT_FALSE(w->insertMenu()->isVisible());
    EXPECT_EQ(items(), before + 1);
    EXPECT_EQ(canvas->selection().size(), 1);
}

// Tab goes from the design to the panel's fields with no stop on the areas
// around them, where focus would not show; PageDown in the design scrolls to
// the item it selects.
TEST_F(Designer, TabStopsAreFieldsAndTheDesignFollowsItsSelection)
{
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    canvas->setFocus();
    QStringList bare;
    // Each Tab goes to the widget the last one led to, so the loop walks the focus chain as a user
    // would.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Comparing meta objects matches a plain QScrollArea only; a class derived from it has a
        // meta object of its own and is not counted.
        if (QApplication::focusWidget()->metaObject() == &QScrollArea::staticMetaObject)
            bare << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();

    // QScrollArea puts its widget inside a viewport, so the area is the canvas's grandparent. The
    // assert catches a change in that nesting.
    auto* area = qobject_cast<QScrollArea*>(canvas->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    w->resize(w->width(), 420); // the receipt no longer fits
    canvas->setZoom(2.0);
    // Lets the layout and the scroll bars' ranges settle at the new size and zoom; scrolling
    // before that would work with the old ranges.
    QApplication::processEvents();
    canvas->setFocus();
    const ItemRef footer = findText(*doc, QStringLiteral("第 [PAGE#] 页 / 共 [PAGES#] 页"));
    canvas->setSelection({footer});
    // The part of the canvas now in view, in the canvas's own pixels: the scroll values are its
    // upper left corner and the viewport gives its size.
    const QRect seen(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                     area->viewport()->size());
    EXPECT_TRUE(seen.intersects(canvas->itemPixels(footer).toAlignedRect()));
    // Shows that the view really moved and that the footer was not simply in sight from the start.
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

TEST_F(Designer, ThePanelChangesFormatsFontsAndConditions)
{
    const ItemRef amount = findText(*doc, QStringLiteral("[JE:0.00]"));
    canvas->setSelection({amount});
    PropertyPanel* panel = w->properties();

    auto* format = field<QComboBox>(panel, QStringLiteral("格式"));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->currentText(), QStringLiteral("0.00"));
    format->setCurrentIndex(format->findText(QStringLiteral("#,##0.00")));
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test sends it itself.
    Q_EMIT format->activated(format->currentIndex());
    // Only the part after the colon changes; the field name in front of it is kept.
    EXPECT_EQ(std::get<TextItem>(*doc->item(amount)).content.source(), QStringLiteral("[JE:#,##0.00]"));

    auto* size = field<QDoubleSpinBox>(panel, QStringLiteral("字号"));
    size->setValue(11);
    EXPECT_EQ(std::get<TextItem>(*doc->item(amount)).font.size, 11);

    auto* align = field<QComboBox>(panel, QStringLiteral("水平对齐"));
    align->setCurrentIndex(1);
    EXPECT_EQ(std::get<TextItem>(*doc->item(amount)).align, HAlign::Center);

    auto* x = field<QDoubleSpinBox>(panel, QStringLiteral("左"));
    x->setValue(40);
    EXPECT_EQ(itemRect(*doc->item(amount)).x(), 40);

    // A condition that does not read: said in the panel, nothing changed.
    const int steps = doc->undoStack()->count();
    auto* printIf = field<QLineEdit>(panel, QStringLiteral("打印条件"));
    printIf->setFocus();
    printIf->selectAll();
    QTest::keyClicks(printIf, "[JE] >> 0");
    QTest::keyClick(printIf, Qt::Key_Return);
    EXPECT_TRUE(panel->problem().startsWith(QStringLiteral("打印条件有误"))) << panel->problem().toStdString();
    EXPECT_EQ(doc->undoStack()->count(), steps);
    // The item had no condition before, and the refused text must not leave half of one behind.
    EXPECT_TRUE(std::get<TextItem>(*doc->item(amount)).printIf.always());
    printIf->selectAll();
    QTest::keyClicks(printIf, "[JE] > 0");
    QTest::keyClick(printIf, Qt::Key_Return);
    EXPECT_TRUE(panel->problem().isEmpty());
    EXPECT_EQ(std::get<TextItem>(*doc->item(amount)).printIf.source(), QStringLiteral("[JE] > 0"));

    // The page: 80 mm roll to A5 landscape, then margins too wide for it.
    canvas->selectBand(-1);
    auto* paper = field<QComboBox>(panel, QStringLiteral("纸张"));
    paper->setCurrentIndex(1);
    field<QComboBox>(panel, QStringLiteral("方向"))->setCurrentIndex(1);
    EXPECT_EQ(doc->model().page.width, 210);
    EXPECT_EQ(doc->model().page.height, 148);
    // 205 mm on a page 210 mm wide leaves at most 5 mm to print on, before the right margin is
    // taken off. The change is refused whole and the old 4 mm stays.
    field<QDoubleSpinBox>(panel, QStringLiteral("左边距"))->setValue(205);
    EXPECT_FALSE(panel->problem().isEmpty());
    EXPECT_EQ(doc->model().page.left, 4);
    EXPECT_EQ(field<QDoubleSpinBox>(panel, QStringLiteral("左边距"))->value(), 4) << "the box shows the page as it is";
    // Back on the roll: 80 mm wide, as long as its content.
    paper->setCurrentIndex(2);
    EXPECT_EQ(doc->model().page.width, 80);
    EXPECT_TRUE(doc->model().page.isRoll());
    // A roll is as long as its content, so turning it has no meaning and the box is disabled,
    // though still shown.
    EXPECT_FALSE(field<QComboBox>(panel, QStringLiteral("方向"))->isEnabled());
}

TEST_F(Designer, ThePreviewIsWhatPrints)
{
    PreviewPane* preview = w->preview();
    preview->refresh();
    ASSERT_TRUE(preview->report().isPrepared());
    QStringList texts = preview->report().prepared().texts(0);
    // Without sample rows a field prints as its own name in brackets, and no name counts as
    // unknown yet.
    EXPECT_TRUE(texts.contains(QStringLiteral("[FYLX]"))) << texts.join('|').toStdString();
    EXPECT_TRUE(preview->unknownNames().isEmpty());

    // Sample rows: fields take their values; a name nobody answers shows its name and is named below.
    SampleRows rows;
    rows.caption = QStringLiteral("测试");
    rows.data = ReportData({QStringLiteral("FYLX"), QStringLiteral("JE"), QStringLiteral("TFBZ"), QStringLiteral("TFJE")});
    // Values go by position, in the order of the columns named above: 12.5 is JE and the empty
    // text TFBZ.
    rows.data.addRow({QStringLiteral("西药费"), 12.5, QString(), 0});
    // Names the sample knows. Only YYMC gets a value from the function below; the others return
    // nullopt and still must not be listed as unknown, as the check for YBLX alone shows.
    rows.variableNames = {QStringLiteral("YYMC"), QStringLiteral("XM"), QStringLiteral("MZID"), QStringLiteral("CZY"),
                          QStringLiteral("SFRQ")};
    rows.answers = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("YYMC"))
            return QStringLiteral("城东诊所");
        return std::nullopt;
    };
    preview->setSample(rows);
    TextItem insurance;
    insurance.box = {0, 0, 72, 5};
    insurance.content = TextTemplate::parse(QStringLiteral("医保类型：[YBLX]"));
    doc->addItem(3, insurance);
    // Refreshed by hand, so the checks do not depend on when the preview updates itself.
    preview->refresh();
    EXPECT_EQ(preview->unknownNames(), QStringList{QStringLiteral("YBLX")});
    EXPECT_TRUE(preview->warning().contains(QStringLiteral("YBLX")));
    const QString text = squeezed(zorvel::test::renderedText(preview->report().prepared(), QStringLiteral("designer-preview")));
    EXPECT_TRUE(text.contains(QStringLiteral("医保类型：[YBLX]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("城东诊所")));
    // 12.5 is printed through the template's format 0.00, hence 12.50.
    EXPECT_TRUE(text.contains(QStringLiteral("西药费12.50")));
    // The design pane marks it too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->unknownNames().contains(QStringLiteral("YBLX")));
}

TEST_F(Designer, PicturesAreKeptInTheTemplateAndPrinted)
{
    QTemporaryDir dir;
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(QColor(0x2a, 0x8c, 0x82));
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path));
    canvas->selectBand(0); // the title
    ASSERT_TRUE(w->insertPicture(path));
    ASSERT_EQ(canvas->selection().size(), 1);
    // 120 by 60 pixels become 30 by 15 mm, the same two to one, in the upper left corner of the
    // chosen band.
    EXPECT_EQ(itemRect(*doc->item(canvas->selection().first())), QRectF(0, 0, 30, 15));
    EXPECT_FALSE(w->insertPicture(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_TRUE(messages->last().contains(QStringLiteral("missing.png")));

    // Saved and parsed again, so what is laid out below comes from the template's bytes alone and
    // not from the picture file or the open document.
    const ReportTemplate back = parseTemplate(doc->save());
    // A new item goes to the end of its band. std::get throws if the last one is not a picture.
    const auto& img = std::get<ImageItem>(back.bands[0].items.back());
    EXPECT_EQ(img.image.size(), QSize(120, 60));
    ReportData rows({QStringLiteral("FYLX"), QStringLiteral("JE")});
    rows.addRow({QStringLiteral("西药费"), 1});
    const PreparedReport r = layoutReport(back, rows, {});
    const QString pdf = dir.filePath(QStringLiteral("logo.pdf"));
    writePdf(r, pdf);
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // Needs Poppler's pdfimages on the path; if it cannot be started, waitForFinished returns
    // false and the test stops here.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The tool prints one line for each picture after its header, so three lines mean the logo is
    // in the PDF exactly once.
    ASSERT_EQ(lines.size(), 3) << "a header of two lines and the logo";
    // simplified() turns the column padding into single spaces, and the spaces around the numbers
    // keep 1120 or 600 from matching. The picture keeps its own pixels and is not resampled to its
    // printed size.
    EXPECT_TRUE(lines[2].simplified().contains(QStringLiteral(" 120 60 "))) << lines[2].toStdString();
}

// A picture goes inside the band it is put in, however tall it is.
TEST_F(Designer, NewPicturesStandInsideTheirBand)
{
    QTemporaryDir dir;
    QImage tall(60, 240, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(tall.save(path));
    const int detail = 2;
    ASSERT_EQ(doc->model().bands[detail].kind, BandKind::Detail);
    canvas->selectBand(detail);
    ASSERT_TRUE(w->insertPicture(path));
    ASSERT_EQ(canvas->selection().size(), 1);
    EXPECT_EQ(canvas->selection().first().band, detail);
    const QRectF r = itemRect(*doc->item(canvas->selection().first()));
    const double height = doc->model().bands[detail].height;
    EXPECT_LE(r.bottom(), height) << r.height() << " in " << height;
    // The picture is 60 by 240 pixels, one to four. The tolerance leaves room for rounded sizes: a
    // width off by 0.05 mm already shifts this product by 0.2.
    EXPECT_NEAR(r.width() * 4, r.height(), 0.2) << "its proportions kept";
    // One pixel of slack on each side, as millimetres turned into pixels need not meet exactly.
    EXPECT_TRUE(canvas->bandPixels(detail).adjusted(-1, -1, 1, 1).contains(canvas->itemPixels(canvas->selection().first())));
}

// Neither the mouse nor the keys make a band shorter than its items reach.
TEST_F(Designer, BandsKeepTheHeightTheirItemsNeed)
{
    const int summary = 3;
    ASSERT_EQ(doc->model().bands[summary].kind, BandKind::Summary);
    // How far down the items reach, which is the least height the band may take.
    const double need = contentHeight(doc->model().bands[summary]);
    ASSERT_GT(need, 20);
    const double k = DesignCanvas::basePixelsPerMm() * canvas->zoom();
    const QPoint edge(qRound(canvas->bandPixels(summary).center().x()), qRound(canvas->bandPixels(summary).bottom()));
    const QPoint up = edge - QPoint(0, qRound(25 * k));
    QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
    QTest::mouseMove(canvas, up);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, up);
    // The drag asks for 25 mm less and stops exactly at the items' lower end, even where that is
    // not on the grid.
    EXPECT_EQ(doc->model().bands[summary].height, need);

    // Taller is fine; then Shift+Up by keys stops at the items too.
    canvas->selectBand(summary);
    canvas->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(doc->model().bands[summary].height, need + 3);
    // Three presses take back the three added above; the other seven must change nothing.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(canvas, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(doc->model().bands[summary].height, need);
    EXPECT_TRUE(messages->entries.isEmpty());
}

// "新建" by its key: an empty report, after asking about unsaved changes.
TEST_F(Designer, NewStartsAnEmptyReportByItsKey)
{
    QAction* create = w->action(QStringLiteral("新建"));
    ASSERT_TRUE(create);
    EXPECT_EQ(create->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_TRUE(create->toolTip().contains(QStringLiteral("Ctrl+N"))) << create->toolTip().toStdString();
    // Any edit will do: it makes the document modified, without which no question would be due.
    doc->moveItems({findText(*doc, QStringLiteral("[JE:0.00]"))}, 1, 0);
    canvas->setFocus();
    messages->answers = {false};
    QTest::keyClick(canvas, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(messages->entries.size(), 1);
    EXPECT_EQ(messages->entries[0].kind, RecordingMessages::Kind::Confirm);
    // Declined, so the old report is still open.
    EXPECT_EQ(doc->model().name, QStringLiteral("门诊收费单"));
    messages->answers = {true};
    QTest::keyClick(canvas, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(doc->model().name, QStringLiteral("新报表"));
    EXPECT_EQ(doc->model().bands.size(), 3u);
    // The empty report counts as unchanged, so it can be left again without a question.
    EXPECT_FALSE(doc->isModified());
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("新报表")));
    EXPECT_TRUE(w->filePath().isEmpty());
}

TEST_F(Designer, EscapeAsksBeforeUnsavedChangesAreDropped)
{
    const ItemRef total = findText(*doc, QStringLiteral("¥[SUM(JE):0.00]"));
    // An unsaved change, so that Escape has something to ask about.
    doc->moveItems({total}, 1, 0);
    messages->answers = {false};
    QTest::keyClick(w.get(), Qt::Key_Escape);
    ASSERT_EQ(messages->entries.size(), 1);
    EXPECT_EQ(messages->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(messages->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w->isVisible());

    // Saved to a file, it closes without asking.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("收费单.rmf"));
    ASSERT_TRUE(w->saveTo(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the very bytes the document saves as, with nothing added on the way to disk.
    EXPECT_EQ(f.readAll(), doc->save());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    // Still the one question from before: saving cleared the modified state, so this Escape closes
    // at once.
    EXPECT_EQ(messages->entries.size(), 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Designer, FitsTheSmallScreenWithNamedControlsAndOneKeyEach)
{
    // The frame counts with the window's title bar and borders, since those take up screen space
    // too.
    EXPECT_LE(w->frameGeometry().width(), 1024);
    EXPECT_LE(w->frameGeometry().height(), 768);
    QToolBar* bar = w->findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    // A toolbar wider than the window would hide its last buttons behind an extension arrow.
    EXPECT_LE(bar->sizeHint().width(), w->width()) << "every command shows";
    QStringList faults = zorvel::test::keyFaults(w.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    // The panel shows other fields with nothing selected than with an item selected, so the names
    // are checked in both states. A default ItemRef has a negative band and stands for the empty
    // selection.
    for (const ItemRef& sel : {ItemRef{}, findText(*doc, QStringLiteral("[JE:0.00]"))}) {
        canvas->setSelection(sel.band >= 0 ? QList<ItemRef>{sel} : QList<ItemRef>{});
        faults = zorvel::test::unnamed(w.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral(", ")).toStdString();
    }
    const QString keep = qEnvironmentVariable("ZORVEL_KEEP_REPORTS");
    if (!keep.isEmpty()) {
        w->resize(1024, 768);
        w->preview()->refresh();
        // Runs the event loop for a moment so that layout and painting are finished before the
        // window is grabbed.
        QTest::qWait(100);
        w->grab().save(QDir(keep).filePath(QStringLiteral("designer.png")));
        canvas->selectBand(-1);
        QTest::qWait(50);
        w->grab().save(QDir(keep).filePath(QStringLiteral("designer-report.png")));
        canvas->selectBand(2);
        QTest::qWait(50);
        w->grab().save(QDir(keep).filePath(QStringLiteral("designer-band.png")));
    }
}
