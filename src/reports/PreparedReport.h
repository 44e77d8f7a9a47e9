#pragma once
// A prepared report: its pages, each a list of positioned drawing pieces in
// millimetres from the paper's top left corner. Prepared once, then previewed,
// printed or written to PDF without laying it out again.

#include "ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <variant>
#include <vector>

namespace zorvel::reports {

// One line of text, drawn unwrapped inside its rect.
struct PreparedText {
    QRectF rect;
    QString text;
    FontSpec font;
    QColor color;
    HAlign align = HAlign::Left;
    QRectF clip; // the item's box: nothing of the line is drawn outside it
};

struct PreparedLine {
    QPointF a, b;
    double width = 0.2;
    QColor color;
    Qt::PenStyle style = Qt::SolidLine;
};

struct PreparedRect {
    QRectF rect;
    double borderWidth = 0;
    QColor color;
    QColor fill;
    unsigned sides = AllBorders;
    double radius = 0;
};

struct PreparedImage {
    QRectF rect;
    QImage image;
    bool keepAspect = true;
};

using Piece = std::variant<PreparedText, PreparedLine, PreparedRect, PreparedImage>;

struct PreparedPage {
    std::vector<Piece> pieces;
};

struct PreparedReport {
    QString name;
    PageSetup page; // a roll's height is its content's length
    std::vector<PreparedPage> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }
    // The texts of a page in drawing order, one per line (diagnostics, tests).
    QStringList texts(int index) const;
};

} // namespace zorvel::reports
