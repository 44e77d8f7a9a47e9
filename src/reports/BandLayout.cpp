/*
 * Turns a band template and one row's values into positioned pieces, and divides the result where
 * a page ends. layoutBand() first measures the texts to find the band's final height, then places
 * the items, since those on the foot depend on that height. For a page break, cutBefore() proposes
 * a height, splitAt() keeps what is above it and returns the remainder as a band of its own, which
 * can be cut again.
 */
#include "BandLayout.h"

#include "TextMetrics.h"

#include <algorithm>

namespace zorvel::reports {

namespace {

constexpr double kEpsilon = 0.01;

// Laid-out text of one item: its lines and the height they need.
struct TextBlock {
    QStringList lines;
    double lineHeight = 0;
    double needed = 0;
};

TextBlock textBlock(const TextItem& t, const ValueSource& values)
{
    TextBlock b;
    const QString text = t.content.expand(values);
    b.lineHeight = lineHeight(t.font);
    b.lines = text.isEmpty() ? QStringList() : breakLines(text, t.font, t.box.width - 2 * t.padding, t.wrap);
    // Three lines of height 4 with padding 1 need 3 * 4 + 2 = 14; an empty text has no lines and
    // needs only its padding.
    b.needed = b.lines.size() * b.lineHeight + 2 * t.padding;
    return b;
}

// Adds fill, lines and border in that order, so a painter that goes through the pieces in sequence
// puts the text over the fill.
void addText(std::vector<Piece>& out, const TextItem& t, const TextBlock& b, double height)
{
    const QRectF box(t.box.x, t.box.y, t.box.width, height);
    if (t.fill.isValid())
        out.emplace_back(PreparedRect{box, 0, QColor(), t.fill, NoBorder, 0});
    const double inner = height - 2 * t.padding;
    const double block = b.lines.size() * b.lineHeight;
    double top = box.top() + t.padding;
    // A block of 8 in an inner height of 18 starts 5 lower for Middle and 10 lower for Bottom; a
    // block that is too tall starts at the top whatever the alignment.
    if (block < inner)
        top += t.valign == VAlign::Middle ? (inner - block) / 2 : (t.valign == VAlign::Bottom ? inner - block : 0);
    for (const QString& line : b.lines) {
        if (top >= box.bottom() - kEpsilon)
            break; // the rest is below the box
        // A blank line adds no piece but still takes its height below. The box goes along as the
        // clip for a last line that only partly fits.
        if (!line.isEmpty())
            out.emplace_back(PreparedText{QRectF(box.left() + t.padding, top, box.width() - 2 * t.padding, b.lineHeight),
                                          line, t.font, t.color, t.align, box});
        top += b.lineHeight;
    }
    if (t.border != NoBorder && t.borderWidth > 0)
        out.emplace_back(PreparedRect{box, t.borderWidth, t.borderColor, QColor(), t.border, 0});
}

bool reachesFoot(double bottom, const Band& band)
{
    return bottom >= band.height - kEpsilon;
}

} // namespace

PlacedBand layoutBand(const Band& band, const ValueSource& values)
{
    PlacedBand out;
    out.height = band.height;

    // First pass: texts and the height they make the band.
    std::vector<std::optional<TextBlock>> blocks(band.items.size());
    for (size_t i = 0; i < band.items.size(); ++i) {
        const auto* t = std::get_if<TextItem>(&band.items[i]);
        if (!t || !t->printIf.evaluate(values))
            continue;
        blocks[i] = textBlock(*t, values);
        if (t->grow) {
            // The space under a growing text stays as the template has it.
            const double below = std::max(0.0, band.height - t->box.y - t->box.height);
            // A text at y 5, 10 high, in a band of 20 has 5 below it; needing 16 it makes the band
            // 5 + 16 + 5 = 26. The largest demand wins, growths are not added up.
            out.height = std::max(out.height, t->box.y + std::max(t->box.height, blocks[i]->needed) + below);
        }
    }
    const double growth = out.height - band.height;

    // Second pass: pieces. Items standing on the band's foot follow it down.
    for (size_t i = 0; i < band.items.size(); ++i) {
        const Item& item = band.items[i];
        if (const auto* t = std::get_if<TextItem>(&item)) {
            if (!blocks[i])
                continue;
            double h = t->box.height;
            if (t->grow)
                h = std::max(h, blocks[i]->needed);
            // Needs the final band height, hence the second pass: a text on the foot stretches
            // even when it is another item that grew.
            if (reachesFoot(t->box.y + t->box.height, band))
                h = std::max(h, out.height - t->box.y);
            addText(out.pieces, *t, *blocks[i], h);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            if (!l->printIf.evaluate(values))
                continue;
            PreparedLine p{QPointF(l->x1, l->y1), QPointF(l->x2, l->y2), l->width, l->color, l->style};
            if (growth > 0) {
                // The ends are tested separately: a vertical line down to the foot gets longer,
                // while a horizontal one on the foot moves as a whole.
                if (reachesFoot(l->y1, band))
                    p.a.ry() += growth;
                if (reachesFoot(l->y2, band))
                    p.b.ry() += growth;
            }
            out.pieces.emplace_back(p);
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            if (!r->printIf.evaluate(values))
                continue;
            double h = r->box.height;
            if (reachesFoot(r->box.y + r->box.height, band))
                h += growth;
            out.pieces.emplace_back(PreparedRect{QRectF(r->box.x, r->box.y, r->box.width, h), r->borderWidth, r->color,
                                                 r->fill, AllBorders, r->radius});
        } else if (const auto* img = std::get_if<ImageItem>(&item)) {
            if (!img->printIf.evaluate(values))
                continue;
            out.pieces.emplace_back(PreparedImage{QRectF(img->box.x, img->box.y, img->box.width, img->box.height),
                                                  img->image, img->keepAspect});
        }
    }
    return out;
}

void PlacedBand::shift(double dx, double dy)
{
    for (Piece& p : pieces)
        std::visit(
            [&](auto& piece) {
                using T = std::decay_t<decltype(piece)>;
                // A line has two end points and no rect; a text's clip must travel with its rect,
                // or the text would be clipped at its old place.
                if constexpr (std::is_same_v<T, PreparedLine>) {
                    piece.a += QPointF(dx, dy);
                    piece.b += QPointF(dx, dy);
                } else {
                    piece.rect.translate(dx, dy);
                    if constexpr (std::is_same_v<T, PreparedText>)
                        piece.clip.translate(dx, dy);
                }
            },
            p);
}

double PlacedBand::cutBefore(double limit) const
{
    double cut = std::min(limit, height);
    for (const Piece& p : pieces) {
        QRectF r;
        if (const auto* t = std::get_if<PreparedText>(&p))
            r = t->rect;
        else if (const auto* img = std::get_if<PreparedImage>(&p))
            r = img->rect;
        else
            continue;
        // With limit 20 a text line from 18 to 22 moves the cut up to 18. Boxes and lines are
        // passed over above, since splitAt() can divide them.
        if (r.top() < cut - kEpsilon && r.bottom() > cut + kEpsilon)
            cut = r.top();
    }
    return std::max(0.0, cut);
}

PlacedBand PlacedBand::splitAt(double cut)
{
    PlacedBand rest;
    rest.height = std::max(0.0, height - cut);
    std::vector<Piece> keep;
    for (Piece& p : pieces) {
        if (auto* line = std::get_if<PreparedLine>(&p)) {
            const double top = std::min(line->a.y(), line->b.y());
            const double bottom = std::max(line->a.y(), line->b.y());
            if (bottom <= cut + kEpsilon) {
                keep.push_back(p);
            } else if (top >= cut - kEpsilon) {
                rest.pieces.push_back(p);
            } else {
                // Crossing the cut: the part above stays, the part below moves.
                const QPointF upper = line->a.y() < line->b.y() ? line->a : line->b;
                const QPointF lower = line->a.y() < line->b.y() ? line->b : line->a;
                // A line from (0, 0) to (10, 20) cut at 8 gives f = 0.4 and the point (4, 8). The
                // divisor is not zero, as a horizontal line was taken by one of the two branches
                // above.
                const double f = (cut - upper.y()) / (lower.y() - upper.y());
                const QPointF at(upper.x() + f * (lower.x() - upper.x()), cut);
                PreparedLine a = *line, b = *line;
                a.a = upper, a.b = at;
                b.a = at, b.b = lower;
                keep.emplace_back(a);
                rest.pieces.emplace_back(b);
            }
            continue;
        }
        if (auto* r = std::get_if<PreparedRect>(&p); r && r->rect.top() < cut - kEpsilon
                                                       && r->rect.bottom() > cut + kEpsilon) {
            PreparedRect a = *r, b = *r;
            a.rect.setBottom(cut);
            // The edge made by the cut gets no border, so the box reads as continuing rather than
            // as two closed ones.
            a.sides &= ~BottomBorder;
            b.rect.setTop(cut);
            b.sides &= ~TopBorder;
            keep.emplace_back(a);
            rest.pieces.emplace_back(b);
            continue;
        }
        double top = 0;
        std::visit(
            [&](const auto& piece) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(piece)>, PreparedLine>)
                    top = piece.rect.top();
            },
            p);
        (top < cut - kEpsilon ? keep : rest.pieces).push_back(p);
    }
    pieces = std::move(keep);
    height = cut;
    // Only now do the moved pieces get coordinates of their own; the tests above compare them with
    // cut in the old ones.
    rest.shift(0, -cut);
    return rest;
}

} // namespace zorvel::reports
