// The designer's document: edits made through it saved, loaded and printed
// to PDF, undo and redo back to the very same template, copy and paste, and
// edits that would leave a template the engine cannot load.
#include "reports/ReportLayout.h"
#include "reports/ReportTestSupport.h"
#include "reports/TemplateParser.h"
#include "reports/TemplateWriter.h"
#include "reports/designer/ItemGeometry.h"
#include "reports/designer/TemplateDocument.h"

#include <QFile>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::reports;
using namespace zorvel::reports::designer;
using zorvel::test::squeezed;

namespace {

// EXPECT and not ASSERT, since ASSERT can only be used in functions that return nothing. Each call
// reads the resource again, so tests can compare with the untouched file after their edits.
QByteArray receiptFile()
{
    QFile f(QStringLiteral(":/templates/门诊收费单.rmf"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Gives the first band of the kind. The index holds only until a band is added or removed in front
// of it, so tests look it up again after such edits.
int bandOf(const TemplateDocument& doc, BandKind kind)
{
    for (size_t i = 0; i < doc.model().bands.size(); ++i)
        if (doc.model().bands[i].kind == kind)
            return static_cast<int>(i);
    ADD_FAILURE() << "no band";
    return -1;
}

// Compares the source text of the template, brackets and format included, not the text that would
// print. Like a band index, the result goes stale when items before it in the band are removed.
ItemRef textRef(const TemplateDocument& doc, BandKind kind, const QString& content)
{
    const int band = bandOf(doc, kind);
    const auto& items = doc.model().bands[static_cast<size_t>(band)].items;
    for (size_t i = 0; i < items.size(); ++i)
        if (const auto* t = std::get_if<TextItem>(&items[i]); t && t->content.source() == content)
            return {band, static_cast<int>(i)};
    ADD_FAILURE() << "no text " << content.toStdString();
    return {};
}

// The receipt's rows: two fee types.
ReportData receiptRows()
{
    // 1200.5 is large enough to show a thousands separator, and the sum 1200.5 + 34 prints as
    // ¥1234.50 because the total's format has none.
    ReportData d({QStringLiteral("FYLX"), QStringLiteral("JE")});
    d.addRow({QStringLiteral("西药费"), 1200.5});
    d.addRow({QStringLiteral("治疗费"), 34});
    return d;
}

// Works on saved bytes and not on the document, so whatever the writer or the parser loses is
// missing from the print too. YYMC, the clinic's name, is the one variable answered.
PreparedReport printed(const QByteArray& file)
{
    return layoutReport(parseTemplate(file), receiptRows(), [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("YYMC"))
            return QStringLiteral("城东诊所");
        return std::nullopt;
    });
}

// Matches a whole text, not a part of one. The pointer leads into the report passed in, so that
// report has to outlive it; null means no page has the text.
const PreparedText* findText(const PreparedReport& r, const QString& text)
{
    for (const PreparedPage& page : r.pages)
        for (const Piece& piece : page.pieces)
            if (const auto* t = std::get_if<PreparedText>(&piece); t && t->text == text)
                return t;
    return nullptr;
}

} // namespace

// Makes four edits, then follows them through the saved file into the PDF's text and the positions
// on the page.
TEST(DesignerDocument, EditsAreSavedLoadedAndPrinted)
{
    TemplateDocument doc;
    doc.load(receiptFile());
    EXPECT_FALSE(doc.isModified());

    // The total goes up into the title, right under the clinic's name.
    const ItemRef total = textRef(doc, BandKind::Summary, QStringLiteral("¥[SUM(JE):0.00]"));
    const int title = bandOf(doc, BandKind::Title);
    // The fourth argument names the band to move into. The item gets a new place there, so the old
    // reference is spent and the returned one must be used.
    const QList<ItemRef> moved = doc.moveItems({total}, -20, 20, title);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].band, title);
    // In the summary the total stood at 20 across and 1.5 down; -20 and +20 make that 0 and 21.5.
    // The size, 52 × 7, stays.
    EXPECT_EQ(itemRect(*doc.item(moved[0])), QRectF(0, 21.5, 52, 7));
    // Amounts with thousands separators.
    doc.changeItems({textRef(doc, BandKind::Detail, QStringLiteral("[JE:0.00]"))}, QStringLiteral("格式"),
                    [](Item& i) { std::get<TextItem>(i).content = TextTemplate::parse(QStringLiteral("[JE:#,##0.00]")); });
    // A page header of its own for the clinic's telephone.
    const int band = doc.addBand(BandKind::PageHeader, 6);
    TextItem phone;
    phone.box = {0, 0, 72, 6};
    phone.content = TextTemplate::parse(QStringLiteral("电话：0571-88886666"));
    doc.addItem(band, phone);
    EXPECT_TRUE(doc.isModified());
    // One step each for the move, the new format, the band and the telephone text.
    EXPECT_EQ(doc.undoStack()->count(), 4);

    const QByteArray saved = doc.save();
    const ReportTemplate back = parseTemplate(saved);
    EXPECT_EQ(back.bands.front().kind, BandKind::PageHeader) << "the new band is written where it prints";
    const PreparedReport r = printed(saved);
    const QString text = zorvel::test::renderedText(r, QStringLiteral("designer-receipt"));
    const QString flat = squeezed(text);
    EXPECT_TRUE(flat.contains(QStringLiteral("电话：0571-88886666")));
    // White space is squeezed out, so a fee type and its amount meet in one string. That ties the
    // separator to the right row.
    EXPECT_TRUE(flat.contains(QStringLiteral("西药费1,200.50"))) << text.toStdString();
    // The total now prints above the rows, where it was put.
    EXPECT_LT(flat.indexOf(QStringLiteral("¥1234.50")), flat.indexOf(QStringLiteral("西药费")));
    EXPECT_LT(flat.indexOf(QStringLiteral("电话")), flat.indexOf(QStringLiteral("城东诊所")));
    const PreparedText* totalText = findText(r, QStringLiteral("¥1234.50"));
    ASSERT_TRUE(totalText);
    EXPECT_NEAR(totalText->clip.left(), 4, 0.001);             // the left margin
    EXPECT_NEAR(totalText->clip.top(), 4 + 6 + 21.5, 0.001);   // margin, page header, place in the title

    // Opening what was saved and saving it again changes nothing.
    TemplateDocument again;
    // Loading and saving has to be stable: otherwise opening a template and saving it unedited
    // would alter the file.
    again.load(saved);
    EXPECT_EQ(again.save(), saved);
}

// Runs nine kinds of edit, then walks back and forward through the undo stack, comparing every
// state on the way and not just the two ends.
TEST(DesignerDocument, UndoAndRedoRestoreTheTemplateExactly)
{
    TemplateDocument doc;
    const QByteArray original = receiptFile();
    doc.load(original);
    ASSERT_EQ(doc.save(), original);

    // Bands by kind when the step runs: adding and removing bands moves them.
    auto summary = [&] { return bandOf(doc, BandKind::Summary); };
    // Looked up once, unlike the summary. The later steps rely on the added group footer and the
    // removed page footer leaving this index as it is.
    const int detail = bandOf(doc, BandKind::Detail);
    std::vector<std::function<void()>> steps = {
        [&] { doc.moveItems({{summary(), 1}, {summary(), 2}}, 1.5, -0.5); },
        [&] { doc.setItemRect({detail, 0}, QRectF(2, 0, 40, 6)); },
        [&] {
            doc.changeItems({{detail, 1}}, QStringLiteral("对齐"),
                            [](Item& i) { std::get<TextItem>(i).align = HAlign::Center; });
        },
        [&] {
            PageSetup a5;
            a5.width = 148, a5.height = 210;
            doc.setPage(a5);
        },
        [&] { doc.addBand(BandKind::GroupFooter, 7, QStringLiteral("FYLX")); },
        [&] { doc.paste(detail, doc.copy({{detail, 0}, {detail, 1}}), 0, 5); },
        [&] { doc.removeItems({{summary(), 0}, {summary(), 3}}); },
        [&] { doc.removeBand(bandOf(doc, BandKind::PageFooter)); },
        [&] { doc.changeBand(detail, QStringLiteral("高度"), [](Band& b) { b.height = 12; }); },
    };
    // Each state is recorded twice, as the saved file and as the model written afresh. Undo has to
    // bring back both: the bytes a user would save and the model the designer works on.
    std::vector<QByteArray> states{doc.save()};
    std::vector<QByteArray> fresh{writeTemplateAfresh(doc.model())};
    for (auto& step : steps) {
        step();
        states.push_back(doc.save());
        fresh.push_back(writeTemplateAfresh(doc.model()));
        // A step without effect would pass the undo checks for nothing, so each one must differ
        // from the state before it.
        EXPECT_NE(fresh.back(), fresh[fresh.size() - 2]) << "step " << states.size() - 1 << " changed nothing";
    }
    // The condition lowers i before the body runs. With ten states i starts at 9, the first undo
    // is compared with state 8 and the last with state 0. Each edit must therefore be exactly one
    // step on the stack.
    for (size_t i = states.size() - 1; i-- > 0;) {
        doc.undoStack()->undo();
        EXPECT_EQ(doc.save(), states[i]) << "undo to " << i;
        EXPECT_EQ(writeTemplateAfresh(doc.model()), fresh[i]) << "undo to " << i;
    }
    EXPECT_EQ(doc.save(), original);
    // Undoing back to the loaded state also clears the modified mark, not only the changes.
    EXPECT_FALSE(doc.isModified());
    for (size_t i = 1; i < states.size(); ++i) {
        doc.undoStack()->redo();
        EXPECT_EQ(doc.save(), states[i]) << "redo to " << i;
    }
}

// Calls that pass the same last argument are merged into one step, so holding an arrow key doesn't
// fill the undo stack.
TEST(DesignerDocument, NudgesAndSpinStepsMakeOneUndoStep)
{
    TemplateDocument doc;
    doc.load(receiptFile());
    const ItemRef total = textRef(doc, BandKind::Summary, QStringLiteral("¥[SUM(JE):0.00]"));
    for (int i = 0; i < 5; ++i)
        doc.moveItems({total}, 0.1, 0, -1, QStringLiteral("nudge"));
    EXPECT_EQ(doc.undoStack()->count(), 1);
    // Compared exactly: five moves of 0.1 from 20 must come to 20.5 with no rounding remainder.
    // The reference stays good because band -1 leaves the item where it is.
    EXPECT_EQ(itemRect(*doc.item(total)).x(), 20.5);
    // Another key, so this begins a second step instead of joining the nudges. The three sizes
    // merge into it, and one undo goes from 13.5 straight back to 12.
    for (double size : {12.5, 13.0, 13.5})
        doc.changeItems({total}, QStringLiteral("字号"), [&](Item& i) { std::get<TextItem>(i).font.size = size; },
                        QStringLiteral("size"));
    EXPECT_EQ(doc.undoStack()->count(), 2);
    doc.undoStack()->undo();
    EXPECT_EQ(std::get<TextItem>(*doc.item(total)).font.size, 12);
    doc.undoStack()->undo();
    EXPECT_EQ(doc.save(), receiptFile());
}

// A refused edit throws TemplateError and leaves neither a step on the stack nor a changed byte.
// All cases share one document, so each also depends on the one before having left it whole.
TEST(DesignerDocument, EditsThatWouldNotLoadAreRefused)
{
    TemplateDocument doc;
    doc.load(receiptFile());
    const int detail = bandOf(doc, BandKind::Detail);
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a second detail band", [&] { doc.addBand(BandKind::Detail, 5); }},
        {"a group band without a field", [&] { doc.addBand(BandKind::GroupHeader, 5); }},
        {"a band higher than the format allows",
         [&] { doc.changeBand(detail, QStringLiteral("高度"), [](Band& b) { b.height = 20000; }); }},
        {"margins wider than the roll",
         [&] {
             PageSetup p = doc.model().page;
             p.left = p.right = 36;
             doc.setPage(p);
         }},
        {"a picture that does not decode",
         [&] {
             // Begins with the signature of a GIF but has no picture behind it, so it is the
             // decoding that has to fail.
             ImageItem img;
             img.box = {0, 0, 10, 10};
             img.data = "GIF89a broken";
             doc.addItem(detail, img);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.edit(), TemplateError);
        EXPECT_EQ(doc.undoStack()->count(), 0);
        EXPECT_EQ(doc.save(), receiptFile());
    }
    // A damaged file leaves the document as it was, and says where.
    try {
        // The height is not a number. Loading must fail before the document is replaced, as the
        // comparison at the end shows: it still holds the receipt.
        doc.load("<report version=\"1\"><band kind=\"detail\" height=\"x\"/></report>");
        ADD_FAILURE() << "loaded";
    } catch (const TemplateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 1 行"))) << e.message().toStdString();
    }
    EXPECT_EQ(doc.save(), receiptFile());
}

// Copies go from one document to another as bytes, so the target needs nothing from the source but
// the clip.
TEST(DesignerDocument, PastedItemsAreCopiesInTheTargetBand)
{
    TemplateDocument source;
    source.load(receiptFile());
    const ItemRef label = textRef(source, BandKind::Summary, QStringLiteral("合计"));
    const ItemRef total = textRef(source, BandKind::Summary, QStringLiteral("¥[SUM(JE):0.00]"));
    const QByteArray clip = source.copy({label, total});
    ASSERT_FALSE(clip.isEmpty());

    TemplateDocument target; // a new report: page header, detail, page footer
    const int header = bandOf(target, BandKind::PageHeader);
    const QList<ItemRef> pasted = target.paste(header, clip, 2, 3);
    // Results come in the order the items were copied, which makes pasted[1] the total.
    ASSERT_EQ(pasted.size(), 2);
    const auto& copy = std::get<TextItem>(*target.item(pasted[1]));
    const auto& original = std::get<TextItem>(*source.item(total));
    EXPECT_EQ(copy.content.source(), original.content.source());
    EXPECT_EQ(copy.font, original.font);
    EXPECT_EQ(itemRect(*target.item(pasted[1])), itemRect(*source.item(total)).translated(2, 3));
    EXPECT_FALSE(copy.source) << "a pasted item is a new item";
    // Bytes that are no clip, or none at all, paste nothing and don't throw. They leave no undo
    // step either: the count stays at the one real paste.
    EXPECT_TRUE(target.paste(header, "plain text", 0, 0).isEmpty());
    EXPECT_TRUE(target.paste(header, {}, 0, 0).isEmpty());
    EXPECT_EQ(target.undoStack()->count(), 1);
}

TEST(DesignerDocument, WhatTheDesignerDoesNotShowOutlivesTheItemsBesideIt)
{
    // The barcode element and the comments are not items of the model, so they take up no index:
    // the two texts of the title are items 0 and 1 although other nodes stand between them.
    const QByteArray file = "<report version=\"1\">\n"
                            "  <page size=\"A5\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>\n"
                            "  <!-- 条码区 -->\n"
                            "  <band kind=\"title\" height=\"10\">\n"
                            "    <barcode data=\"[MZID]\"/>\n"
                            "    <text w=\"40\" h=\"10\">[MZID]</text>\n"
                            "    <!-- 落款 -->\n"
                            "    <text x=\"50\" w=\"40\" h=\"10\">[XM]</text>\n"
                            "  </band>\n"
                            "  <band kind=\"detail\" height=\"6\">\n"
                            "    <text w=\"40\" h=\"6\">[A]</text>\n"
                            "  </band>\n"
                            "</report>\n";
    TemplateDocument doc;
    doc.load(file);
    doc.removeItems({{0, 0}});                // the text after the barcode
    // Index 0 again, because the removal before it moved [XM] up from 1. Band 1 is the detail band
    // as long as the title is still there.
    doc.moveItems({{0, 0}}, 0, 0, 1);         // the one after the comment, over to the detail band
    doc.removeBand(0);                        // the title band after its comment
    // The comment 条码区 stands outside the title band and stays, while everything inside the band
    // goes with it. The moved text keeps the attributes it had and is written after the detail's
    // own text.
    EXPECT_EQ(QString::fromUtf8(doc.save()),
              QStringLiteral("<report version=\"1\">\n"
                             "  <page size=\"A5\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>\n"
                             "  <!-- 条码区 -->\n"
                             "  <band kind=\"detail\" height=\"6\">\n"
                             "    <text w=\"40\" h=\"6\">[A]</text>\n"
                             "    <text x=\"50\" w=\"40\" h=\"10\">[XM]</text>\n"
                             "  </band>\n"
                             "</report>\n"));
    // The barcode and the comment went with their band; before, they stayed.
    doc.undoStack()->undo();
    const QString kept = QString::fromUtf8(doc.save());
    EXPECT_TRUE(kept.contains(QStringLiteral("<band kind=\"title\" height=\"10\">\n"
                                             "    <barcode data=\"[MZID]\"/>\n"
                                             "    <!-- 落款 -->\n"
                                             "  </band>")))
        << kept.toStdString();
    // Two more undos take back the move and the removal. The texts must return to their old places
    // among the barcode and the comment, or the bytes would differ.
    doc.undoStack()->undo();
    doc.undoStack()->undo();
    EXPECT_EQ(doc.save(), file);
}
