#pragma once
// A report template as the engine holds it after parsing an ".rmf" file:
// the page, the bands in their print order, and the items of every band.
// All lengths are millimetres; item positions are relative to their band.

#include "Expression.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace zorvel::reports {

// How an element stood in the file it was read from, so that writing the
// template back leaves what nobody changed as it was, byte for byte:
// comments, blanks, the order and spelling of attributes, and elements this
// version leaves out. An element made in the program has none.
struct SourceText {
    QString before;   // from the end of the previous element to this one's start tag
    QString startTag; // as written, ending in "/>" for an empty element
    // Each attribute's value as read, in the writer's spelling: an attribute
    // whose value is still this is written back as it stood.
    std::vector<std::pair<QString, QString>> values;
    QString contentValue; // a text's text or an image's Base64, as read
    QString content;      // as written before the end tag (a band: after its last item)
    QString endTag;       // empty for an empty element; the report's: with what follows it
    int position = -1;    // among the report's page, font and bands
};
using SourceRef = std::shared_ptr<const SourceText>;

struct PageSetup {
    double width = 210;   // as printed, orientation applied
    double height = 297;  // 0: a continuous roll, as long as its content
    double left = 10, top = 10, right = 10, bottom = 10;

    bool isRoll() const { return height <= 0; }
    bool landscape() const { return !isRoll() && width > height; }
    double bodyWidth() const { return width - left - right; }
};

struct FontSpec {
    QString family = QStringLiteral("Noto Sans CJK SC");
    double size = 9;      // points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSpec&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Which edges of an item's box are drawn.
enum BorderSide : unsigned { NoBorder = 0, LeftBorder = 1, TopBorder = 2, RightBorder = 4, BottomBorder = 8,
                             AllBorders = 15 };

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
};

struct TextItem {
    Box box;
    TextTemplate content;
    FontSpec font;
    QColor color = Qt::black;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Middle;
    bool wrap = false;
    bool grow = false;        // the box grows downwards with wrapped text
    double padding = 0.5;
    unsigned border = NoBorder;
    double borderWidth = 0.2;
    QColor borderColor = Qt::black;
    QColor fill;              // invalid: no fill
    Condition printIf;
    SourceRef source;
};

struct LineItem {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.2;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    Condition printIf;
    SourceRef source;
};

struct RectItem {
    Box box;
    double borderWidth = 0.2; // 0: no border
    QColor color = Qt::black;
    QColor fill;
    double radius = 0;
    Condition printIf;
    SourceRef source;
};

struct ImageItem {
    Box box;
    QByteArray data;          // the picture file (PNG, JPEG …) the template holds
    QImage image;             // data decoded; null when it did not decode: nothing is drawn
    bool keepAspect = true;
    Condition printIf;
    SourceRef source;
};

using Item = std::variant<TextItem, LineItem, RectItem, ImageItem>;

enum class BandKind { PageHeader, Title, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::Detail;
    double height = 0;
    QString groupField;       // group bands: the field whose change starts a group
    Condition printIf;
    std::vector<Item> items;
    SourceRef source;
};

// One grouping level: consecutive rows with the same value of the field (and of
// every outer level's field) form a group.
struct GroupLevel {
    QString field;
    const Band* header = nullptr;
    const Band* footer = nullptr;
};

struct ReportTemplate {
    static constexpr int kFormatVersion = 1;

    QString name;
    PageSetup page;
    FontSpec font;            // the default font of text items
    std::vector<Band> bands;  // in file order
    QStringList ignored;      // elements left out because this version does not know them
    std::vector<qint64> ignoredLines; // the line each of them starts on
    // Where the report, page and font elements stood in the file read.
    SourceRef source, pageSource, fontSource;

    const Band* band(BandKind kind) const;
    // Group levels, outermost first, in the order their fields first appear.
    std::vector<GroupLevel> groups() const;
    // Every name a text or condition refers to (fields and variables).
    QStringList referencedNames() const;
    bool refersTo(const QString& variable) const { return referencedNames().contains(variable); }
};

} // namespace zorvel::reports
