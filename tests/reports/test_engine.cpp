// The report engine without a database: the template format and its bad
// input, references and formats, conditions, and the page layout.
#include "reports/BandLayout.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRenderer.h"
#include "reports/TemplateParser.h"
#include "reports/ValueFormat.h"
#include "reports/ReportTestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace zorvel;
using namespace zorvel::reports;
using zorvel::test::rmf;

namespace {

// Values for references, as a band would see them.
class MapSource : public ValueSource {
public:
    // Keyed by the reference's name alone, and the lookup is case-sensitive. The part after the
    // colon in [JE:0.00] plays no role here, so one value can serve several formats.
    std::map<QString, QVariant> values;
    QVariant value(const Ref& ref) const override
    {
        // A name that isn't in the map gives an invalid QVariant, which TextTemplate expands to
        // nothing and Condition compares as equal to ''. find is used because operator[] would
        // insert the name and can't be called from a const method.
        auto it = values.find(ref.name);
        return it == values.end() ? QVariant() : it->second;
    }
};

// Builds a dataset from literals. The values of a row stand in the order of the columns, so {"K",
// "V"} with {"a", 1} makes K "a" and V 1. Rows keep the order given, and the group tests rely on
// that because a group ends where its field changes from one row to the next.
ReportData rows(const QStringList& columns, const QList<QVariantList>& values)
{
    ReportData d(columns);
    for (const QVariantList& v : values)
        d.addRow(QVector<QVariant>(v.begin(), v.end()));
    return d;
}

// Parses and lays out directly, without a Report in between, so a layout test depends on the
// parser and the layout alone. A TemplateError from the parser passes straight through and fails
// the calling test.
PreparedReport prepare(const QByteArray& bytes, const ReportData& data, const VariableAnswers& answers = {})
{
    return layoutReport(parseTemplate(bytes), data, answers);
}

// Every text of the report, page by page, each page's texts joined by "|".
QStringList pageTexts(const PreparedReport& r)
{
    QStringList out;
    for (int i = 0; i < r.pageCount(); ++i)
        out << r.texts(i).join(QLatin1Char('|'));
    return out;
}

// Finds the largest y on the page, as y grows downwards in millimetres. A page without pieces
// gives 0. The roll paper test compares the result with the computed length of the paper.
double lowestPoint(const PreparedPage& page)
{
    double bottom = 0;
    for (const Piece& p : page.pieces)
        std::visit(
            [&](const auto& piece) {
                // A line has two end points instead of a rectangle, and either may be the lower
                // one, so both are taken. The other kinds of piece are measured by their rect; a
                // new kind without one would stop this from compiling.
                if constexpr (std::is_same_v<std::decay_t<decltype(piece)>, PreparedLine>)
                    bottom = std::max({bottom, piece.a.y(), piece.b.y()});
                else
                    bottom = std::max(bottom, piece.rect.bottom());
            },
            p);
    return bottom;
}

} // namespace

// Loads a good template first and then the bad one into the same Report. This shows that a failed
// load also discards what was there before, so a caller who catches the error can't go on to print
// the old template.
TEST(TemplateFormat, MalformedTemplatesFailCleanly)
{
    // A valid detail band. It serves as the good template before each case and, written twice, as
    // the bad input of "two details".
    const QString band = QStringLiteral("<band kind=\"detail\" height=\"5\"><text x=\"0\" y=\"0\" w=\"20\" h=\"5\">[A]</text></band>");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Cases that test the root element, the version or the XML itself spell out their bytes; the
    // others go through rmf, so that the band or page is the one thing wrong. The conditions are
    // rejected at load, before any row is seen. In the margin case 80 + 80 mm exceeds the 148 mm
    // width of A5.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"blanks only", QByteArray("  \r\n ")},
        {"not XML", QByteArray("\x89PNG garbage <<<")},
        {"unclosed element", QStringLiteral("<report version=\"1\"><band kind=\"detail\" height=\"5\">").toUtf8()},
        {"another root", QByteArray("<html version=\"1\"/>")},
        {"no version", QByteArray("<report><page size=\"A4\"/></report>")},
        {"newer version", QByteArray("<report version=\"2\"/>")},
        {"unknown band", rmf(QStringLiteral("<band kind=\"sidebar\" height=\"5\"/>"))},
        {"band without kind", rmf(QStringLiteral("<band height=\"5\"/>"))},
        {"two details", rmf(band + band)},
        {"group without field", rmf(QStringLiteral("<band kind=\"group-header\" height=\"5\"/>"))},
        {"width not a number", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\"><text x=\"0\" y=\"0\" w=\"abc\" h=\"5\">x</text></band>"))},
        {"negative height", rmf(QStringLiteral("<band kind=\"detail\" height=\"-5\"/>"))},
        {"bad colour", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\"><text w=\"5\" h=\"5\" color=\"blurple\">x</text></band>"))},
        {"bad alignment", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\"><text w=\"5\" h=\"5\" align=\"diagonal\">x</text></band>"))},
        {"bad condition", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\" print-if=\"[A] === 1\"/>"))},
        {"unclosed condition", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\" print-if=\"([A] = 1\"/>"))},
        {"element inside text", rmf(QStringLiteral("<band kind=\"detail\" height=\"5\"><text w=\"5\" h=\"5\">a<b/>c</text></band>"))},
        {"margins wider than paper", rmf(band, QStringLiteral("<page size=\"A5\" left=\"80\" right=\"80\"/>"))},
        {"content after root", rmf(band) + "<report version=\"1\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Report r;
        r.load(rmf(band)); // a report that held a good template before
        ASSERT_TRUE(r.isLoaded());
        // After the throw the report counts as not loaded, and prepare answers with the same
        // exception type. Callers therefore need one catch for both a bad template and an absent
        // one.
        EXPECT_THROW(r.load(c.bytes), TemplateError);
        EXPECT_FALSE(r.isLoaded());
        EXPECT_THROW(r.prepare(), TemplateError);
    }
}

// The counterpart of the malformed cases: what the engine can skip without spoiling the rest is
// skipped, and the load succeeds.
TEST(TemplateFormat, UnknownItemsBrokenImagesAndMissingFieldsStillPrint)
{
    const QByteArray bytes = rmf(QStringLiteral(
        "<barcode x=\"0\"/>"
        "<band kind=\"detail\" height=\"6\">"
        "  <chart x=\"0\" y=\"0\" w=\"10\" h=\"5\"/>"
        "  <image x=\"0\" y=\"0\" w=\"10\" h=\"5\">not*a*picture</image>"
        "  <text x=\"12\" y=\"0\" w=\"60\" h=\"6\">药品：[CFLR] 备注：[NOSUCHFIELD]。</text>"
        "</band>"));
    Report r;
    ASSERT_NO_THROW(r.load(bytes));
    // The image is listed along with the two unknown elements because its content can't be decoded
    // as a picture. The names stand in document order, which here is alphabetical too.
    EXPECT_EQ(r.reportTemplate().ignored, (QStringList{"barcode", "chart", "image"}));
    r.setData(rows({"CFLR"}, {{QStringLiteral("阿莫西林胶囊")}}));
    const PreparedReport& p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    // The unknown field leaves nothing behind, neither its name nor its brackets, while the fixed
    // text on both sides of it stays.
    EXPECT_EQ(p.texts(0), QStringList{QStringLiteral("药品：阿莫西林胶囊 备注：。")});
    for (const Piece& piece : p.pages[0].pieces)
        EXPECT_FALSE(std::holds_alternative<PreparedImage>(piece));
}

// Sizes and margins are in millimetres. Without margin attributes the sheets get 10 on the left
// and top and the roll gets 4. Landscape turns 210 x 297 into 297 x 210, margin sets both sides
// checked here, and left and top can be given singly. A custom page of 100 x 60 keeps its sides
// although it is called portrait.
TEST(TemplateFormat, PageSizesOrientationAndMargins)
{
    struct Case {
        const char* page;
        double width, height, left, top;
    };
    const Case cases[] = {
        {"<page size=\"A4\"/>", 210, 297, 10, 10},
        {"<page size=\"A4\" orientation=\"landscape\" margin=\"12\"/>", 297, 210, 12, 12},
        {"<page size=\"A5\" left=\"8\" top=\"6\"/>", 148, 210, 8, 6},
        {"<page size=\"roll80\"/>", 80, 0, 4, 4},
        {"<page size=\"custom\" width=\"100\" height=\"60\" orientation=\"portrait\"/>", 100, 60, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const ReportTemplate t = parseTemplate(rmf({}, QString::fromUtf8(c.page)));
        EXPECT_DOUBLE_EQ(t.page.width, c.width);
        // A height of 0 marks the roll as having no fixed length; the layout later sets the height
        // from the content.
        EXPECT_DOUBLE_EQ(t.page.height, c.height);
        EXPECT_DOUBLE_EQ(t.page.left, c.left);
        EXPECT_DOUBLE_EQ(t.page.top, c.top);
    }
}

TEST(Expressions, ReferencesAndFormats)
{
    MapSource s;
    // The values cover the types a field can arrive in: text, numbers, numbers and dates held as
    // text, a real QDateTime and a null. NUL is a null of type QString, unlike an unknown name,
    // which yields an invalid QVariant.
    s.values = {{"MZNAME", QStringLiteral("张三")},
                {"JE", 12.5},
                {"BIG", 12345.678},
                {"NEG", -0.001},
                {"TEXTJE", QStringLiteral(" 7.1 ")},
                {"WORD", QStringLiteral("abc")},
                {"D", QStringLiteral("2024-03-05 08:09:10")},
                {"PGD", QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))},
                {"SUM3", 0.1 + 0.2},
                {"HALF", 0.125},
                {"BIN", 2.675}, // 2.67499999… as a double
                {"NUL", QVariant(QMetaType::fromType<QString>())}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // Halves round away from zero on the decimal as written: 12.5 gives 13, 0.125 gives 0.13, and
    // 2.675 gives 2.68 although its double lies just below. 0.1 + 0.2 prints as 0.3, and -0.001
    // loses its minus once it rounds to zero. Text that reads as a number or date is formatted as
    // one, other text passes unchanged, and a null stays empty instead of becoming 0.00. Brackets
    // that hold no valid reference are kept as literal text.
    const Case cases[] = {
        {"姓名：[MZNAME]", "姓名：张三"},
        {"[JE]", "12.5"},
        {"[SUM3]", "0.3"},
        {"[JE:0.00]", "12.50"},
        {"[JE:0]", "13"},
        {"[HALF:0.00]", "0.13"},
        {"[BIN:0.00]", "2.68"},
        {"[BIN:#,##0.00元]", "2.68元"},
        {"[BIG:#,##0.00]", "12,345.68"},
        {"[BIG:0.##]", "12345.68"},
        {"[JE:0.0#]", "12.5"},
        {"[NEG:0.00]", "0.00"},
        {"[JE:¥0.00元]", "¥12.50元"},
        {"[TEXTJE:0.00]", "7.10"},
        {"[WORD:0.00]", "abc"},
        {"[JE:大写]", "壹拾贰元伍角"},
        {"[D:yyyy年M月d日]", "2024年3月5日"},
        {"[PGD:yyyy-MM-dd hh:mm]", "2024-03-05 08:09"},
        {"[PGD]", "2024-03-05 08:09:10"},
        {"[WORD:yyyy-MM-dd]", "abc"},
        {"a[UNKNOWN]c", "ac"},
        {"[NUL:0.00]", ""},
        {"[not a reference] [x", "[not a reference] [x"},
        {"[]", "[]"},
        {"第[MZNAME]", "第张三"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextTemplate::parse(QString::fromUtf8(c.text)).expand(s), QString::fromUtf8(c.expected));
    }
}

// Amounts are rounded to two decimals before they are spelled, again on the decimal as written, so
// 0.995 carries over to 壹元整 and 1.005 ends in 壹分. Among the results, 整 closes those without 角 and
// 分, and a negative amount starts with 负.
TEST(Expressions, ChineseCapitalAmounts)
{
    struct Case {
        double amount;
        const char* expected;
    };
    // A gap between digits is spoken as a single 零, however many places it spans: 100000001 is
    // 壹亿零壹元整, with the empty 万 group left out. 10.05 needs the 零 because 角 is skipped, whereas
    // 0.05 has nothing before it and is plain 伍分.
    const Case cases[] = {
        {0, "零元整"},          {0.05, "伍分"},           {0.5, "伍角"},
        {10.05, "壹拾元零伍分"}, {12.3, "壹拾贰元叁角"},   {1010, "壹仟零壹拾元整"},
        {1001.01, "壹仟零壹元零壹分"}, {10000, "壹万元整"}, {100010000, "壹亿零壹万元整"},
        {100000001, "壹亿零壹元整"}, {20304.5, "贰万零叁佰零肆元伍角"}, {-3.2, "负叁元贰角"},
        {0.995, "壹元整"},      {2.675, "贰元陆角捌分"},    {1.005, "壹元零壹分"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(chineseMoney(c.amount), QString::fromUtf8(c.expected));
    }
}

// A bare reference counts as true unless its value is empty or zero, so [A] with "x" is true and
// [Z] with 0 is false.
TEST(Expressions, Conditions)
{
    MapSource s;
    s.values = {{"A", QStringLiteral("x")}, {"N", 10}, {"Z", 0}, {"E", QString()}, {"FZBZ", QStringLiteral("┏")}};
    struct Case {
        const char* condition;
        bool expected;
    };
    // The empty condition is true, so a band without print-if prints. Both = and ==, <> and !=,
    // and single and double quotes are accepted, and the keywords may be in capitals. An unknown
    // name equals the empty text instead of being an error. In "[E] or [Z] or [N]" the first two
    // are false and the 10 in N decides.
    const Case cases[] = {
        {"", true},
        {"[A] = 'x'", true},
        {"[A] == \"x\"", true},
        {"[A] <> 'x'", false},
        {"[A] != 'y'", true},
        {"[N] > 9", true},            // numbers compare as numbers: 10 > 9
        {"[N] >= 10 and [N] <= 10", true},
        {"[N] < 2", false},
        {"[E]", false},
        {"not [E]", true},
        {"[Z]", false},
        {"[A]", true},
        {"[MISSING] = ''", true},
        {"[E] or [Z] or [N]", true},
        {"not ([A] = 'x' and [N] > 5)", false},
        {"[FZBZ] = '┏' AND NOT [E]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(Condition::parse(QString::fromUtf8(c.condition)).evaluate(s), c.expected);
    }
}

// The group header prints the sum of rows that come after it: Ga shows 3 before rows 1 and 2 are
// laid out. The layout must therefore know a group's total when the group opens, and the page
// count in the header before the last page exists.
TEST(Layout, GroupsSumsAndPageNumbers)
{
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"6\"><text w=\"100\" h=\"6\">P[PAGE#]/[PAGES#]</text></band>"
        "<band kind=\"title\" height=\"6\"><text w=\"100\" h=\"6\">T [YYMC]</text></band>"
        "<band kind=\"column-header\" height=\"6\"><text w=\"100\" h=\"6\">H</text></band>"
        "<band kind=\"group-header\" field=\"K\" height=\"6\"><text w=\"100\" h=\"6\">G[K] [SUM(V)]</text></band>"
        "<band kind=\"detail\" height=\"6\"><text w=\"100\" h=\"6\">[LINE#].[K][V]</text></band>"
        "<band kind=\"group-footer\" field=\"K\" height=\"6\"><text w=\"100\" h=\"6\">S[K] [SUM(V)] [COUNT#]</text></band>"
        "<band kind=\"summary\" height=\"6\"><text w=\"100\" h=\"6\">Z[SUM(V):0.00] [COUNT#]</text></band>"
        "<band kind=\"page-footer\" height=\"6\"><text w=\"100\" h=\"6\">F[PAGE#]</text></band>"));
    const ReportData data = rows({"K", "V"}, {{"a", 1}, {"a", 2}, {"b", 3}, {"b", 4}, {"b", 5}});
    // Returning nullopt for the other names lets K and V come from the rows.
    const PreparedReport one = prepare(bytes, data, [](const QString& n) -> std::optional<QString> {
        return n == QLatin1String("YYMC") ? std::optional<QString>(QStringLiteral("仁和")) : std::nullopt;
    });
    EXPECT_EQ(pageTexts(one), QStringList{QStringLiteral(
                                  "P1/1|T 仁和|H|Ga 3|1.a1|2.a2|Sa 3 2|Gb 12|3.b3|4.b4|5.b5|Sb 12 3|Z15.00 5|F1")});

    // Nested groups: an outer change closes and reopens the inner group too.
    const QByteArray nested = rmf(QStringLiteral(
        "<band kind=\"group-header\" field=\"O\" height=\"6\"><text w=\"50\" h=\"6\">O[O]</text></band>"
        "<band kind=\"group-header\" field=\"I\" height=\"6\"><text w=\"50\" h=\"6\">I[I]</text></band>"
        "<band kind=\"detail\" height=\"6\"><text w=\"50\" h=\"6\">[V]</text></band>"
        "<band kind=\"group-footer\" field=\"I\" height=\"6\"><text w=\"50\" h=\"6\">i[SUM(V)]</text></band>"
        "<band kind=\"group-footer\" field=\"O\" height=\"6\"><text w=\"50\" h=\"6\">o[SUM(V)]</text></band>"));
    const PreparedReport two =
        prepare(nested, rows({"O", "I", "V"}, {{"x", "1", 1}, {"x", "1", 2}, {"y", "1", 4}, {"y", "2", 8}}));
    EXPECT_EQ(pageTexts(two), QStringList{"Ox|I1|1|2|i3|o3|Oy|I1|4|i4|I2|8|i8|o12"});
}

TEST(Layout, PagesBreakBeforeTheFooterAndKeepGroupHeadersWithTheirRows)
{
    // A5: 210 mm high, 10 mm margins, 10 mm page header and footer: 170 mm of
    // body, room for 17 rows of 10 mm.
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"10\"><text w=\"100\" h=\"10\">head [PAGE#]</text></band>"
        "<band kind=\"group-header\" field=\"K\" height=\"10\"><text w=\"100\" h=\"10\">group [K]</text></band>"
        "<band kind=\"detail\" height=\"10\"><text w=\"100\" h=\"10\">row [V]</text></band>"
        "<band kind=\"page-footer\" height=\"10\"><text w=\"100\" h=\"10\">第[PAGE#]页 共[PAGES#]页</text></band>"));
    QList<QVariantList> values;
    // Fifteen rows in group a, together with its header, use 16 of the 17 places on page 1 and
    // leave exactly one. Page 2 then holds group b's header with rows 16 to 31, and the last 9
    // rows go to page 3.
    for (int i = 1; i <= 40; ++i)
        values << QVariantList{i <= 15 ? "a" : "b", i};
    const PreparedReport r = prepare(bytes, rows({"K", "V"}, values));
    ASSERT_EQ(r.pageCount(), 3);
    QStringList printedRows;
    for (int p = 0; p < r.pageCount(); ++p) {
        SCOPED_TRACE(p);
        const QStringList texts = r.texts(p);
        // The page header's text comes first and the page footer's last in the list of a page.
        // PAGE# counts from 1, while the index p counts from 0.
        EXPECT_EQ(texts.first(), QStringLiteral("head %1").arg(p + 1));
        EXPECT_EQ(texts.last(), QStringLiteral("第%1页 共3页").arg(p + 1));
        // Nothing of the body runs into the footer.
        for (const Piece& piece : r.pages[static_cast<size_t>(p)].pieces)
            if (const auto* t = std::get_if<PreparedText>(&piece); t && !t->text.startsWith(QStringLiteral("第"))) {
                // The body ends at 210 - 10 - 10 = 190 mm, measured from the top of the paper; the
                // 0.01 allows for rounding. The footer's own text starts with 第 and is left out
                // because it lies below that line.
                EXPECT_LE(t->rect.bottom(), 190.01);
            }
        // The second text from the end is the last one of the body, just above the footer.
        EXPECT_FALSE(texts.at(texts.size() - 2).startsWith(QStringLiteral("group"))) << "a group header alone at the foot";
        for (const QString& t : texts)
            if (t.startsWith(QStringLiteral("row ")))
                printedRows << t.mid(4);
    }
    QStringList expected;
    for (int i = 1; i <= 40; ++i)
        expected << QString::number(i);
    // Comparing the whole list shows that no row is lost at a page break, printed twice or moved.
    EXPECT_EQ(printedRows, expected);
    // Page 1: the header, group a and 15 rows, and group b would need 20 mm
    // with its first row: only 10 mm are left, so it starts page 2.
    EXPECT_EQ(r.texts(1).at(1), QStringLiteral("group b"));
}

// One text may grow, its neighbour has no grow attribute, and a rule spans the band's full height.
// All three have to end at the same foot once the name wraps, or the table would show gaps between
// its rows.
TEST(Layout, GrowingTextsTakeTheirCellsAlong)
{
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"detail\" height=\"6\">"
        "  <text x=\"0\" y=\"0\" w=\"30\" h=\"6\" border=\"all\" wrap=\"1\" grow=\"1\">[NAME]</text>"
        "  <text x=\"30\" y=\"0\" w=\"20\" h=\"6\" border=\"all\" align=\"right\">[JE:0.00]</text>"
        "  <line x1=\"55\" y1=\"0\" x2=\"55\" y2=\"6\"/>"
        "</band>"));
    // These 22 characters are too wide for the 30 mm cell and make the first row grow. The short
    // name of the second row fits and keeps that row at its 6 mm.
    const QString longName = QStringLiteral("复方甘草口服溶液（每日三次，饭后服用，摇匀）");
    const PreparedReport r = prepare(bytes, rows({"NAME", "JE"}, {{longName, 3}, {QStringLiteral("维C"), 1}}));
    ASSERT_EQ(r.pageCount(), 1);
    std::vector<QRectF> boxes;
    QStringList lines;
    double lineFoot = 0;
    // A border on all sides arrives as one rectangle, so two rows of two cells give four boxes:
    // name and amount of row one, then of row two. Each line of a wrapped text is a PreparedText
    // of its own. The test for lineFoot == 0 keeps the rule of the first row, the one that grew.
    for (const Piece& p : r.pages[0].pieces) {
        if (const auto* b = std::get_if<PreparedRect>(&p))
            boxes.push_back(b->rect);
        if (const auto* t = std::get_if<PreparedText>(&p))
            lines << t->text;
        if (const auto* l = std::get_if<PreparedLine>(&p); l && lineFoot == 0)
            lineFoot = l->b.y();
    }
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_GT(boxes[0].height(), 6.5) << "the name wraps onto more lines";
    EXPECT_DOUBLE_EQ(boxes[1].height(), boxes[0].height()) << "the amount's cell follows the row";
    EXPECT_DOUBLE_EQ(lineFoot, boxes[0].bottom()) << "a rule down to the band's foot follows it";
    EXPECT_DOUBLE_EQ(boxes[2].top(), boxes[0].bottom()) << "the next row starts below the grown one";
    EXPECT_DOUBLE_EQ(boxes[2].height(), 6);
    EXPECT_EQ(lines.filter(QStringLiteral("3.00")).size(), 1);
    // With the amounts taken out, the joined lines must give back both names. Wrapping may neither
    // drop a character at a line break nor add one.
    EXPECT_EQ(QString(lines.join(QString())).remove(QStringLiteral("3.00")).remove(QStringLiteral("1.00")),
              longName + QStringLiteral("维C"));
}

// The text of 120 lines can't fit into the 174 mm that A5 leaves between the page header and
// footer. The band is cut between lines, and its frame is drawn anew on each page.
TEST(Layout, ABandTallerThanAPageContinuesOnTheNextPages)
{
    QString text;
    for (int i = 1; i <= 120; ++i)
        text += QStringLiteral("第%1行病历内容\n").arg(i);
    // Drops the line feed after the last line, because the comparison at the end puts line feeds
    // between the lines and none after them.
    text.chop(1);
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"8\"><text w=\"100\" h=\"8\">病历</text></band>"
        "<band kind=\"detail\" height=\"10\">"
        "  <rect x=\"0\" y=\"0\" w=\"128\" h=\"10\" border=\"0.3\"/>"
        "  <text x=\"1\" y=\"1\" w=\"126\" h=\"8\" grow=\"1\" wrap=\"1\">[BLText]</text>"
        "</band>"
        "<band kind=\"page-footer\" height=\"8\"><text w=\"100\" h=\"8\">[PAGE#]/[PAGES#]</text></band>"));
    const PreparedReport r = prepare(bytes, rows({"BLText"}, {{text}}));
    ASSERT_GT(r.pageCount(), 2);
    QStringList all;
    for (int p = 0; p < r.pageCount(); ++p) {
        SCOPED_TRACE(p);
        QStringList texts = r.texts(p);
        // Taking off the header and footer leaves the record's lines of this page, and those are
        // collected in page order.
        EXPECT_EQ(texts.takeFirst(), QStringLiteral("病历"));
        EXPECT_EQ(texts.takeLast(), QStringLiteral("%1/%2").arg(p + 1).arg(r.pageCount()));
        all << texts;
        // Nothing of the record reaches into the footer (it starts at 192 mm).
        for (const Piece& piece : r.pages[static_cast<size_t>(p)].pieces) {
            // Here 第 marks the lines of the record, as the footer is made of digits. The frame is
            // checked as well, since it grows with the text and has to be cut at the same place.
            if (const auto* t = std::get_if<PreparedText>(&piece); t && t->text.startsWith(QStringLiteral("第"))) {
                EXPECT_LE(t->rect.bottom(), 192.01) << t->text.toStdString();
            }
            if (const auto* b = std::get_if<PreparedRect>(&piece)) {
                EXPECT_LE(b->rect.bottom(), 192.01);
            }
        }
    }
    // Equal to the input only if each line came out whole, once and in order. The lines are short
    // enough for the 126 mm width; one that wrapped would add a line feed here.
    EXPECT_EQ(all.join(QLatin1Char('\n')), text);
}

TEST(Layout, HeadersThatFillThePageStillEndWithEveryRowOnce)
{
    // A page header as tall as the paper leaves no body: every row then takes
    // a page of its own instead of being sliced over endless pages.
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"300\"><text w=\"100\" h=\"10\">头</text></band>"
        "<band kind=\"detail\" height=\"10\"><text w=\"100\" h=\"10\">[V]</text></band>"));
    // With 210 mm of paper, 20 of margins and 300 of header, the body height would be negative.
    // Placing at least one row on a page guarantees progress, so three rows end after three pages.
    // The header's text is 10 mm high at the top of its band and still shows.
    const PreparedReport r = prepare(bytes, rows({"V"}, {{"甲"}, {"乙"}, {"丙"}}));
    EXPECT_EQ(pageTexts(r), (QStringList{"头|甲", "头|乙", "头|丙"}));
}

TEST(Layout, RollPaperIsAsLongAsItsContent)
{
    const QByteArray bytes = rmf(QStringLiteral(
                                     "<band kind=\"title\" height=\"10\"><text w=\"70\" h=\"10\">收费单</text></band>"
                                     "<band kind=\"detail\" height=\"5\"><text w=\"70\" h=\"5\">[V]</text></band>"
                                     "<band kind=\"page-footer\" height=\"6\"><text w=\"70\" h=\"6\">谢谢</text></band>"),
                                 QStringLiteral("<page size=\"roll80\"/>"));
    QList<QVariantList> values;
    for (int i = 0; i < 100; ++i)
        values << QVariantList{i};
    const PreparedReport r = prepare(bytes, rows({"V"}, values));
    ASSERT_EQ(r.pageCount(), 1) << "a roll never breaks";
    // Top margin, title, 100 rows of 5 mm, footer and bottom margin: 4 + 10 + 500 + 6 + 4 = 524
    // mm. The prepared report carries this length in place of the template's 0.
    EXPECT_DOUBLE_EQ(r.page.height, 4 + 10 + 100 * 5 + 6 + 4);
    EXPECT_EQ(r.texts(0).last(), QStringLiteral("谢谢"));
    // The footer follows straight after the last row, from 514 to 520 mm. The lowest piece must
    // lie within that band: not past 520, where the margin begins, and below 514.
    EXPECT_LE(lowestPoint(r.pages[0]), r.page.height - 4 + 0.01);
    EXPECT_GT(lowestPoint(r.pages[0]), r.page.height - 4 - 6) << "the footer ends the roll";
}

// Answers are looked up before the row's fields and kept for the whole report. MZID stands in the
// header and in the detail band, yet its answer is fetched once, so a callback that is slow or
// asks the user isn't repeated for each row.
TEST(Layout, WindowAnswersComeFirstAndAreAskedOncePerName)
{
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"page-header\" height=\"6\"><text w=\"100\" h=\"6\">[YYMC]|[MZID]|[XM]</text></band>"
        "<band kind=\"detail\" height=\"6\" print-if=\"[SHOW] = '1'\"><text w=\"100\" h=\"6\">[MZID]-[CFLR]-[XM]</text></band>"));
    QMap<QString, int> asked;
    const VariableAnswers answers = [&](const QString& name) -> std::optional<QString> {
        ++asked[name];
        if (name == QLatin1String("YYMC"))
            return QStringLiteral("诊所");
        if (name == QLatin1String("MZID"))
            return QStringLiteral("100");
        // Having no answer sends the reference on to the rows. CFLR is found there; XM is in
        // neither place and prints as nothing.
        return std::nullopt;
    };
    // The columns are in small letters and the template's names in capitals, so fields are matched
    // without regard to case. MZID prints 100 on both rows because the answer hides 7 and 9, and
    // the middle row is dropped as its show is "0".
    const PreparedReport r = prepare(bytes, rows({"mzid", "cflr", "show"}, {{"7", "甲", "1"}, {"8", "乙", "0"}, {"9", "丙", "1"}}), answers);
    EXPECT_EQ(r.texts(0), (QStringList{"诊所|100|", "100-甲-", "100-丙-"}));
    for (auto it = asked.begin(); it != asked.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // SHOW is among the names, so print-if conditions consult the answers too. QMap returns its
    // keys sorted, which makes the order independent of when each name was first asked.
    EXPECT_EQ(asked.keys(), (QStringList{"CFLR", "MZID", "SHOW", "XM", "YYMC"}));
}

TEST(Rendering, PdfCarriesTheChineseTextAndUnwritablePathsFail)
{
    const QByteArray bytes = rmf(QStringLiteral(
        "<band kind=\"detail\" height=\"8\">"
        "  <text x=\"0\" y=\"0\" w=\"60\" h=\"8\" size=\"12\" bold=\"1\" fill=\"#eeeeee\" border=\"all\">[NAME]</text>"
        "  <text x=\"60\" y=\"0\" w=\"30\" h=\"8\" align=\"right\">[JE:0.00]</text>"
        "</band>"));
    const PreparedReport r = prepare(bytes, rows({"NAME", "JE"}, {{QStringLiteral("仁和中西医结合门诊部"), 8.5}}));
    const QString text = zorvel::test::renderedText(r, QStringLiteral("engine-render"));
    // The name and the amount are separate texts in neighbouring cells. They are compared with the
    // blanks between them squeezed out, since a PDF's text carries no dependable spacing.
    EXPECT_TRUE(zorvel::test::squeezed(text).contains(QStringLiteral("仁和中西医结合门诊部8.50"))) << text.toStdString();

    // At 96 dots per inch the 148 mm of A5 become 148 / 25.4 * 96 = 559 pixels. The point tested
    // lies 12 mm from both edges, pixel 45, which is 2 mm inside the cell that begins at the 10 mm
    // margin.
    const QImage img = pageImage(r, 0, 96);
    EXPECT_EQ(img.width(), qRound(148 / 25.4 * 96));
    EXPECT_NE(img.pixel(qRound(12 / 25.4 * 96), qRound(12 / 25.4 * 96)), QColor(Qt::white).rgb()) << "the grey cell";

    QTemporaryDir dir;
    // The folder isn't created on the way. A path that can't be written surfaces as an
    // OutputError, a different type from the TemplateError of a bad template, so callers can tell
    // the two apart.
    EXPECT_THROW(writePdf(r, dir.filePath(QStringLiteral("no/such/folder/x.pdf"))), OutputError);
}
