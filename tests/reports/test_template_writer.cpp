// The template writer: the default templates written back byte for byte,
// edits that change only what was edited, and no file the engine cannot load.
#include "reports/ReportTestSupport.h"
#include "reports/TemplateParser.h"
#include "reports/TemplateWriter.h"
#include "schema/Setup.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::reports;
using zorvel::test::rmf;

namespace {

QByteArray defaultTemplate(const QString& name)
{
    QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The lines of a and b that differ, as "-old" and "+new"; the files must have
// as many lines.
QStringList changedLines(const QByteArray& a, const QByteArray& b)
{
    // Lines are split at \n alone and compared untrimmed, so a changed indent or a lost \r counts
    // as a difference, although the trimmed output then shows two equal texts.
    const QStringList x = QString::fromUtf8(a).split(QLatin1Char('\n'));
    const QStringList y = QString::fromUtf8(b).split(QLatin1Char('\n'));
    EXPECT_EQ(x.size(), y.size());
    QStringList out;
    // The size check above does not stop the function, so the shorter file sets the end.
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
        if (x[i] != y[i])
            out << QLatin1Char('-') + x[i].trimmed() << QLatin1Char('+') + y[i].trimmed();
    return out;
}

// Finds the first text in a band of this kind by its source text. The reference points into t, so
// edits through it change the template, and it holds only until items or bands are added.
TextItem& textItem(ReportTemplate& t, BandKind kind, const QString& content)
{
    for (Band& b : t.bands)
        if (b.kind == kind)
            for (Item& item : b.items)
                if (auto* text = std::get_if<TextItem>(&item); text && text->content.source() == content)
                    return *text;
    ADD_FAILURE() << "no text " << content.toStdString();
    // Static, so that the reference returned after a failed search stays valid.
    static TextItem none;
    return none;
}

QByteArray pngBytes(QColor color)
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(TemplateWriter, EveryDefaultTemplateIsWrittenBackByteForByte)
{
    for (const QString& name : schema::reportTemplateNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray file = defaultTemplate(name);
        ASSERT_FALSE(file.isEmpty());
        const ReportTemplate t = parseTemplate(file);
        // writeTemplate gets only the parsed template, so that template has to carry its source
        // text with it.
        EXPECT_EQ(writeTemplate(t), file);
        // Written afresh, the template reads back the same.
        const QByteArray fresh = writeTemplateAfresh(t);
        // If the fresh form were equal to the file, the comparison above could not tell keeping
        // the source from writing it anew.
        EXPECT_NE(fresh, file);
        EXPECT_EQ(writeTemplateAfresh(parseTemplate(fresh)), fresh);
        EXPECT_EQ(writeTemplate(parseTemplate(fresh)), fresh);
    }
}

TEST(TemplateWriter, AnEditChangesOnlyWhatWasEdited)
{
    const QByteArray file = defaultTemplate(QStringLiteral("门诊收费单"));
    ReportTemplate t = parseTemplate(file);

    // The total moves and turns red; nothing else changes.
    TextItem& total = textItem(t, BandKind::Summary, QStringLiteral("¥[SUM(JE):0.00]"));
    // x stands in the file and is changed in its place; color does not and is added after the last
    // attribute.
    total.box.x = 12.5;
    total.color = QColor(QStringLiteral("#cc0000"));
    const QByteArray moved = writeTemplate(t);
    EXPECT_EQ(changedLines(file, moved),
              (QStringList{QStringLiteral("-<text x=\"20\" y=\"1.5\" w=\"52\" h=\"7\" size=\"12\" bold=\"1\" "
                                          "align=\"right\">¥[SUM(JE):0.00]</text>"),
                           QStringLiteral("+<text x=\"12.5\" y=\"1.5\" w=\"52\" h=\"7\" size=\"12\" bold=\"1\" "
                                          "align=\"right\" color=\"#cc0000\">¥[SUM(JE):0.00]</text>")}));

    // Another format in a text, and a condition with the characters XML escapes.
    TextItem& amount = textItem(t, BandKind::Detail, QStringLiteral("[JE:0.00]"));
    amount.content = TextTemplate::parse(QStringLiteral("[JE:#,##0.00] 元"));
    amount.printIf = Condition::parse(QStringLiteral("[JE] <> 0 and [FYLX] <> '<空>'"));
    // Compared with the text after the first edit, so the total's line no longer shows. The single
    // quotes stay unescaped because the attribute is written in double quotes.
    EXPECT_EQ(changedLines(moved, writeTemplate(t)),
              (QStringList{QStringLiteral("-<text x=\"48\" y=\"0\" w=\"24\" h=\"5.5\" align=\"right\">[JE:0.00]</text>"),
                           QStringLiteral("+<text x=\"48\" y=\"0\" w=\"24\" h=\"5.5\" align=\"right\" print-if=\"[JE] "
                                          "&lt;&gt; 0 and [FYLX] &lt;&gt; '&lt;空&gt;'\">[JE:#,##0.00] 元</text>")}));
    // writeTemplateAfresh leaves the source formatting out, so equal output means that the edited
    // values survived the round trip.
    const ReportTemplate back = parseTemplate(writeTemplate(t));
    EXPECT_EQ(writeTemplateAfresh(back), writeTemplateAfresh(t));

    // 80 mm roll to A5: only the page line changes, written in full.
    t.page = parseTemplate(rmf({}, QStringLiteral("<page size=\"A5\" left=\"4\" top=\"4\" right=\"4\" bottom=\"5\"/>"))).page;
    // Compared with the file as first read, so the two earlier text edits are in the list too. The
    // page element stands before the bands, so its pair comes first.
    const QStringList pageLines = changedLines(file, writeTemplate(t));
    ASSERT_GE(pageLines.size(), 2);
    EXPECT_EQ(pageLines.mid(0, 2), (QStringList{QStringLiteral("-<page size=\"roll80\" left=\"4\" top=\"4\" right=\"4\" bottom=\"5\"/>"),
                                                QStringLiteral("+<page size=\"A5\" left=\"4\" top=\"4\" right=\"4\" bottom=\"5\"/>")}));
}

TEST(TemplateWriter, CommentsUnknownElementsAndAttributesSurviveEdits)
{
    // A file full of details that the parsed values alone would lose: byte order mark, CRLF, tabs,
    // single quotes, uneven spaces, empty elements written both ways, and comments outside the
    // root.
    const QByteArray file = QByteArrayLiteral(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!-- 自制 -->\r\n"
        "<report version=\"1\" name=\"测试\">\r\n"
        "\t<font size=\"10\"/>\r\n"
        "\t<page size=\"a5\"   margin=\"8\" />\r\n"
        "\t<band kind=\"detail\" height=\"6\">\r\n"
        "\t\t<!-- 第一格 -->\r\n"
        "\t\t<barcode x=\"1\" data=\"[MZID]\"/>\r\n"
        "\t\t<text x=\"0\" w=\"40\" h=\"6\" rotate='90' bold='true'>[A]&amp;[B]</text>\r\n"
        "\t\t<line x1=\"0\" y1=\"6\" x2=\"40\" y2=\"6\"></line>\r\n"
        "\t\t<image x=\"50\" w=\"10\" h=\"5\">not a picture</image>\r\n"
        "\t\t<text x=\"50\" w=\"20\" h=\"6\"/>\r\n"
        "\t</band>\r\n"
        "\t<chart kind=\"pie\"/>\r\n"
        "</report>\r\n"
        "<!-- 完 -->\r\n");
    ReportTemplate t = parseTemplate(file);
    // Listed in document order. The image is among them because its content is no picture, so the
    // band's items are just the first text, the line and the empty text, at 0, 1 and 2.
    EXPECT_EQ(t.ignored, (QStringList{"barcode", "image", "chart"}));
    EXPECT_EQ(writeTemplate(t), file);

    // Edit the first text and the empty one, add an item, rename the report.
    Band& band = t.bands.at(0);
    auto& first = std::get<TextItem>(band.items.at(0));
    first.box.y = 0.5;
    first.font.italic = true;
    std::get<TextItem>(band.items.at(2)).content = TextTemplate::parse(QStringLiteral("[C]"));
    RectItem frame;
    frame.box = {0, 0, 70, 6};
    // Comes after the edits through first, because adding an item can move the others and leave
    // that reference dangling.
    band.items.push_back(frame);
    t.name = QStringLiteral("测试二");
    const QByteArray edited = writeTemplate(t);
    const QString text = QString::fromUtf8(edited);
    EXPECT_TRUE(edited.startsWith("\xEF\xBB\xBF<?xml"));
    EXPECT_TRUE(text.contains(QStringLiteral("<report version=\"1\" name=\"测试二\">\r\n\t<font size=\"10\"/>\r\n"
                                             "\t<page size=\"a5\"   margin=\"8\" />")));
    // Attributes the file did not have are added after the ones it had, which keep their order and
    // single quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("\t\t<!-- 第一格 -->\r\n\t\t<barcode x=\"1\" data=\"[MZID]\"/>\r\n"
                                             "\t\t<text x=\"0\" w=\"40\" h=\"6\" rotate='90' bold='true' y=\"0.5\" "
                                             "italic=\"1\">[A]&amp;[B]</text>")));
    // The self-closed text opens up to take its content. The added rect has the writer's own line
    // break and four spaces, not the file's CRLF and tabs, and leaves out x and y because they are
    // 0.
    EXPECT_TRUE(text.contains(QStringLiteral("<line x1=\"0\" y1=\"6\" x2=\"40\" y2=\"6\"></line>\r\n"
                                             "\t\t<image x=\"50\" w=\"10\" h=\"5\">not a picture</image>\r\n"
                                             "\t\t<text x=\"50\" w=\"20\" h=\"6\">[C]</text>\n"
                                             "    <rect w=\"70\" h=\"6\"/>\r\n\t</band>\r\n"
                                             "\t<chart kind=\"pie\"/>\r\n</report>\r\n<!-- 完 -->\r\n")))
        << text.toStdString();
    EXPECT_EQ(writeTemplateAfresh(parseTemplate(edited)), writeTemplateAfresh(t));
}

TEST(TemplateWriter, ValuesTakenByDefaultAreWrittenWhenTheirDefaultMoves)
{
    // The first text names no size and takes 9 from the font element; the second names both wrap
    // and grow.
    ReportTemplate t = parseTemplate(rmf(QStringLiteral(
        "<font size=\"9\"/><band kind=\"detail\" height=\"6\">"
        "<text w=\"40\" h=\"6\">[A]</text><text w=\"40\" h=\"6\" wrap=\"1\" grow=\"1\">[B]</text></band>")));
    t.font.size = 12;                       // the first text stays at 9 points
    auto& growing = std::get<TextItem>(t.bands[0].items[1]);
    growing.grow = false;                   // wrap was read as given and stays so
    // With the default now 12, the first text has to be written with a size of its own, or it
    // would read back as 12.
    const ReportTemplate back = parseTemplate(writeTemplate(t));
    EXPECT_EQ(std::get<TextItem>(back.bands[0].items[0]).font.size, 9);
    EXPECT_TRUE(std::get<TextItem>(back.bands[0].items[1]).wrap);
    EXPECT_FALSE(std::get<TextItem>(back.bands[0].items[1]).grow);
    growing.wrap = false;                   // and now off, though the file says wrap="1"
    EXPECT_FALSE(std::get<TextItem>(parseTemplate(writeTemplate(t)).bands[0].items[1]).wrap);
    EXPECT_EQ(writeTemplateAfresh(parseTemplate(writeTemplate(t))), writeTemplateAfresh(t));
}

TEST(TemplateWriter, ImagesKeepTheirPictureFile)
{
    ReportTemplate t = parseTemplate(rmf(QStringLiteral("<band kind=\"title\" height=\"20\"></band>")));
    ImageItem logo;
    logo.box = {0, 0, 30, 15};
    // data is the picture file and image its decoded form; both are set, as they are after
    // parsing.
    logo.data = pngBytes(Qt::red);
    logo.image = QImage::fromData(logo.data);
    t.bands[0].items.push_back(logo);
    const QByteArray bytes = writeTemplate(t);
    const ReportTemplate back = parseTemplate(bytes);
    ASSERT_EQ(back.bands[0].items.size(), 1u);
    const auto& read = std::get<ImageItem>(back.bands[0].items[0]);
    // The bytes come back unchanged, so the picture file is stored as it is and not encoded anew.
    EXPECT_EQ(read.data, logo.data);
    EXPECT_EQ(read.image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(writeTemplate(back), bytes);
}

TEST(TemplateWriter, NothingIsWrittenThatTheEngineCannotLoad)
{
    struct Case {
        const char* what;
        std::function<void(ReportTemplate&)> edit;
    };
    // Each edit breaks one rule in a template that loads otherwise.
    const Case cases[] = {
        {"a negative width", [](ReportTemplate& t) { std::get<TextItem>(t.bands[0].items[0]).box.width = -1; }},
        {"a band height out of range", [](ReportTemplate& t) { t.bands[0].height = 20000; }},
        {"a picture that does not decode",
         [](ReportTemplate& t) {
             ImageItem img;
             img.box = {0, 0, 5, 5};
             // Not empty, so there is something to write, but no image can be decoded from it.
             img.data = "no picture";
             t.bands[0].items.push_back(img);
         }},
        {"a control character", [](ReportTemplate& t) {
             // XML 1.0 has no way to hold such a control character, not even as a character
             // reference.
             std::get<TextItem>(t.bands[0].items[0]).content = TextTemplate::parse(QStringLiteral("A\x01B"));
         }},
        {"two detail bands", [](ReportTemplate& t) { t.bands.push_back(t.bands[0]); }},
        {"margins wider than the paper", [](ReportTemplate& t) { t.page.left = t.page.right = 70; }},
        {"a group band without its field",
         [](ReportTemplate& t) {
             Band b;
             b.kind = BandKind::GroupHeader;
             // A valid height, so that the missing field is the only thing left to object to.
             b.height = 5;
             t.bands.push_back(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, so that no edit carries over into the next.
        ReportTemplate t = parseTemplate(rmf(QStringLiteral(
            "<band kind=\"detail\" height=\"6\"><text w=\"40\" h=\"6\">[A]</text></band>")));
        c.edit(t);
        try {
            writeTemplate(t);
            ADD_FAILURE() << "written";
        } catch (const TemplateError& e) {
            // The message has to speak of saving, even though the rules checked are those of
            // loading.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("报表无法保存："))) << e.message().toStdString();
        }
    }
}
