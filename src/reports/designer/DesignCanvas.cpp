/*
 * Shows a report template as an editable page and turns mouse and keyboard input into edits of the
 * TemplateDocument. Whenever the document reports a change, dead selection entries are dropped and
 * the page is laid out again: bands stacked in print order, a caption strip above each, then one
 * image rendered from them. Painting copies that image and draws frames, handles and drag previews
 * over it. A press chooses the kind of drag and records the starting geometry in millimetres,
 * moves only repaint, and the release commits. Preview and commit compute their result with the
 * same helpers, and hit tests rely on the band places of the last rebuild, so these must match the
 * model.
 */
#include "DesignCanvas.h"

#include "ItemGeometry.h"
#include "reports/BandLayout.h"
#include "reports/ReportRenderer.h"
#include "reports/TemplateAttributes.h"
#include "ui/Messages.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace zorvel::reports::designer {

namespace {

constexpr double kPad = 16;     // grey around the paper, pixels
constexpr double kCaption = 16; // a band's caption strip, pixels
constexpr double kGrip = 4;     // how near a line counts as on it, pixels
constexpr double kEdge = 3;     // how near a band's lower edge counts as on it, pixels
constexpr double kHandle = 7;   // the squares around the selection, pixels

// Every reference shows as it is written, with its format: "[JE:0.00]".
class ReferenceText : public ValueSource {
public:
    QVariant value(const Ref& ref) const override
    {
        QString body;
        switch (ref.kind) {
        case Ref::Kind::Name:
            body = ref.name;
            break;
        case Ref::Kind::Sum:
            body = QStringLiteral("SUM(%1)").arg(ref.name);
            break;
        case Ref::Kind::Count:
            body = QStringLiteral("COUNT#");
            break;
        case Ref::Kind::Page:
            body = QStringLiteral("PAGE#");
            break;
        case Ref::Kind::Pages:
            body = QStringLiteral("PAGES#");
            break;
        case Ref::Kind::Line:
            body = QStringLiteral("LINE#");
            break;
        case Ref::Kind::Date:
            body = QStringLiteral("DATE#");
            break;
        }
        // The colon appears only with a format: a sum of JE without one reads "[SUM(JE)]".
        return QLatin1Char('[') + body + (ref.format.isEmpty() ? QString() : QLatin1Char(':') + ref.format)
            + QLatin1Char(']');
    }
};

// The band as the design pane shows it: every item, none grown.
Band designBand(const Band& band)
{
    // Works on a copy, so the print conditions and growth settings of the model stay as they are.
    Band b = band;
    b.printIf = {};
    // There is no row data here, only reference texts, so a condition could hide an item that has
    // to stay editable. Growth is switched off so that each text is laid out at the height the
    // template gives it, the one the selection frames use.
    for (Item& item : b.items) {
        std::visit([](auto& i) { i.printIf = {}; }, item);
        if (auto* t = std::get_if<TextItem>(&item))
            t->grow = false;
    }
    return b;
}

// Projects p onto the line through a and b and clamps the foot to the segment. For a (0,0) and b
// (10,0), the point (5,3) has t = 0.5 and distance 3, while (13,4) is clamped to t = 1 and
// measures 5 from b. When both ends coincide, t stays 0 and the distance is that to a, which
// avoids dividing by zero.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF n = a + t * d - p;
    return std::sqrt(QPointF::dotProduct(n, n));
}

} // namespace

DesignCanvas::DesignCanvas(TemplateDocument* doc, QWidget* parent)
    : QWidget(parent)
    , doc_(doc)
{
    setObjectName(QStringLiteral("designCanvas"));
    setAccessibleName(QStringLiteral("报表设计区"));
    setAccessibleDescription(QStringLiteral("方向键移动所选项目（Ctrl 0.1 毫米），Shift+方向键改变大小，"
                                            "PageDown/PageUp 选择下一个/上一个项目，Delete 删除"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // change on hover.
    setMouseTracking(true);
    // paintEvent fills the whole widget itself.
    setAutoFillBackground(false);
    // The selection holds band and item indexes, so any edit can leave some of them pointing at
    // nothing. They are pruned before the rebuild, and the signal goes out after it, so listeners
    // meet geometry that fits the model.
    connect(doc_, &TemplateDocument::changed, this, [this] {
        const auto& bands = doc_->model().bands;
        if (band_ >= static_cast<int>(bands.size()))
            band_ = -1;
        const qsizetype before = selection_.size();
        selection_.removeIf([&](ItemRef r) { return !doc_->item(r); });
        rebuild();
        if (selection_.size() != before)
            Q_EMIT selectionChanged();
    });
    rebuild();
}

// 96 pixels per inch over 25.4 mm per inch, about 3.78; a width of 210 mm comes to about 794
// pixels.
double DesignCanvas::basePixelsPerMm()
{
    return 96 / 25.4;
}

// Rebuilds rather than stretching the old image, so text and lines are drawn anew at the new
// scale. Values outside 0.25 to 4 are clamped.
void DesignCanvas::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    rebuild();
}

// Drops references without an item and repeated ones, but keeps the order, because the first entry
// has a role of its own: it gives the current band, carries the handles and is where cycling
// starts. An empty list leaves the current band alone. The signal is sent even if the selection
// ends up the same.
void DesignCanvas::setSelection(const QList<ItemRef>& items)
{
    selection_.clear();
    for (ItemRef r : items)
        if (doc_->item(r) && !selection_.contains(r))
            selection_ << r;
    if (!selection_.isEmpty())
        band_ = selection_.first().band;
    update();
    Q_EMIT selectionChanged();
}

// An index outside the template means no band. Item selection is cleared too, since a band is
// highlighted and resized by keyboard only while no item is selected.
void DesignCanvas::selectBand(int band)
{
    band_ = band >= 0 && band < static_cast<int>(doc_->model().bands.size()) ? band : -1;
    selection_.clear();
    update();
    Q_EMIT selectionChanged();
}

// Falls back step by step: the band of the first selected item, the chosen band, the first detail
// band, the first band in print order, and -1 for a template without bands.
int DesignCanvas::targetBand() const
{
    if (!selection_.isEmpty())
        return selection_.first().band;
    if (band_ >= 0)
        return band_;
    const auto& bands = doc_->model().bands;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].kind == BandKind::Detail)
            return static_cast<int>(i);
    return bands.empty() ? -1 : doc_->bandsInPrintOrder().front();
}

// The rendered image does not depend on these names; the red frames are painted over it, so a
// repaint is enough.
void DesignCanvas::setUnknownNames(const QSet<QString>& names)
{
    unknown_ = names;
    update();
}

QSize DesignCanvas::sizeHint() const
{
    return QSize(qCeil(paper_.width() + 2 * kPad), qCeil(paper_.height() + 2 * kPad));
}

// Stacks the bands from the top margin down. At 4 pixels per mm with a 10 mm top margin, the first
// caption starts at 16 + 40 = 56 and its band at 72; a height of 24 mm takes 96 pixels, so the
// next caption starts at 168. Captions use pixels that stand for no millimetres, so a vertical
// position converts to millimetres only relative to the top of its own band.
void DesignCanvas::rebuild()
{
    const ReportTemplate& t = doc_->model();
    const double kk = k();
    origin_ = QPointF(kPad, kPad);
    places_.clear();
    double y = origin_.y() + t.page.top * kk;
    for (int b : doc_->bandsInPrintOrder()) {
        const Place p{b, y, y + kCaption, t.bands[static_cast<size_t>(b)].height * kk};
        places_.push_back(p);
        y = p.top + p.height;
    }
    // The paper is as tall as the stacked bands and margins need, not as tall as the page setup
    // says.
    paper_ = QSizeF(t.page.width * kk, y - origin_.y() + t.page.bottom * kk);
    // Needs both the places and the paper size set above.
    render();
    setMinimumSize(sizeHint());
    resize(sizeHint());
    updateGeometry();
    update();
}

// Draws all bands once into an image, so that repaints during a drag need no new layout.
void DesignCanvas::render()
{
    const ReportTemplate& t = doc_->model();
    const double kk = k();
    // A QImage with a zero side is null and cannot be painted on, hence at least one pixel each
    // way.
    image_ = QImage(std::max(1, qCeil(paper_.width())), std::max(1, qCeil(paper_.height())),
                    QImage::Format_ARGB32_Premultiplied);
    // Gives the image the resolution of the current zoom: 4 pixels per mm are 4000 dots per metre.
    const int dotsPerMeter = qRound(kk * 1000);
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    image_.fill(Qt::white);
    PreparedPage page;
    const ReferenceText values;
    for (const Place& p : places_) {
        PlacedBand placed = layoutBand(designBand(t.bands[static_cast<size_t>(p.band)]), values);
        // The offset down the paper includes the caption strips above; divided back into
        // millimetres, it makes paintPage put the pieces exactly at the pixel top of the place.
        placed.shift(t.page.left, (p.top - origin_.y()) / kk);
        std::move(placed.pieces.begin(), placed.pieces.end(), std::back_inserter(page.pieces));
    }
    QPainter painter(&image_);
    paintPage(painter, page, kk);
}

const DesignCanvas::Place* DesignCanvas::placeOf(int band) const
{
    for (const Place& p : places_)
        if (p.band == band)
            return &p;
    return nullptr;
}

// Looks only across the width of the paper. Neighbouring edges lie at least a caption strip apart,
// more than twice the tolerance, so at most one band can match.
const DesignCanvas::Place* DesignCanvas::edgeAt(const QPointF& pos) const
{
    if (pos.x() < origin_.x() || pos.x() > origin_.x() + paper_.width())
        return nullptr;
    for (const Place& p : places_)
        if (std::fabs(pos.y() - (p.top + p.height)) <= kEdge)
            return &p;
    return nullptr;
}

// The caption counts as part of its band, so pressing or dropping on it reaches that band. A band
// of no height still gets one pixel below its caption. Only the vertical position is tested.
const DesignCanvas::Place* DesignCanvas::placeAt(double y) const
{
    for (const Place& p : places_)
        if (y >= p.captionTop && y < p.top + std::max(p.height, 1.0))
            return &p;
    return nullptr;
}

// Item coordinates start at the left margin and the top of their band. At 4 pixels per mm with a
// 10 mm left margin, x = 5 lands at 16 + 15 * 4 = 76.
QPointF DesignCanvas::toPixels(int band, QPointF mm) const
{
    const Place* p = placeOf(band);
    const double kk = k();
    return QPointF(origin_.x() + (doc_->model().page.left + mm.x()) * kk, (p ? p->top : 0) + mm.y() * kk);
}

QRectF DesignCanvas::itemPixels(ItemRef ref) const
{
    const Item* item = doc_->item(ref);
    if (!item)
        return {};
    const QRectF r = itemRect(*item);
    return QRectF(toPixels(ref.band, r.topLeft()), toPixels(ref.band, r.bottomRight()));
}

QRectF DesignCanvas::bandCaptionPixels(int band) const
{
    const Place* p = placeOf(band);
    return p ? QRectF(origin_.x(), p->captionTop, paper_.width(), kCaption) : QRectF();
}

QRectF DesignCanvas::bandPixels(int band) const
{
    const Place* p = placeOf(band);
    return p ? QRectF(origin_.x(), p->top, paper_.width(), p->height) : QRectF();
}

ItemRef DesignCanvas::itemAt(const QPointF& pos) const
{
    // The last drawn is on top: bands from the bottom, items from the end.
    for (auto p = places_.rbegin(); p != places_.rend(); ++p) {
        const auto& items = doc_->model().bands[static_cast<size_t>(p->band)].items;
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
            const ItemRef ref{p->band, i};
            // The bounding box of a slanted line covers much empty space, so lines are hit by
            // their distance to the pointer instead; other items by their box widened by one
            // pixel.
            if (const auto* l = std::get_if<LineItem>(&items[static_cast<size_t>(i)])) {
                if (distanceToSegment(pos, toPixels(p->band, {l->x1, l->y1}), toPixels(p->band, {l->x2, l->y2}))
                    <= kGrip)
                    return ref;
            } else if (itemPixels(ref).adjusted(-1, -1, 1, 1).contains(pos)) {
                return ref;
            }
        }
    }
    return {};
}

// Handles exist only while exactly one item is selected. Boxes have indexes 0 to 7, clockwise from
// the top left corner; lines have 8 and 9 for their two ends. The resize, cursor and drag code
// depends on this numbering.
QList<QRectF> DesignCanvas::handles() const
{
    QList<QRectF> out;
    if (selection_.size() != 1)
        return out;
    const Item* item = doc_->item(selection_.first());
    if (!item)
        return out;
    auto square = [](QPointF c) { return QRectF(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle); };
    if (const auto* l = std::get_if<LineItem>(item)) {
        // Empty places for the eight box handles, so that the ends of a line get indexes 8 and 9.
        // Users of the list skip null rectangles.
        for (int i = 0; i < 8; ++i)
            out << QRectF();
        out << square(toPixels(selection_.first().band, {l->x1, l->y1}))
            << square(toPixels(selection_.first().band, {l->x2, l->y2}));
        return out;
    }
    const QRectF r = itemPixels(selection_.first());
    const QPointF c = r.center();
    for (QPointF at : {r.topLeft(), QPointF(c.x(), r.top()), r.topRight(), QPointF(r.right(), c.y()), r.bottomRight(),
                       QPointF(c.x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), c.y())})
        out << square(at);
    return out;
}

// Searches from the end, so where squares overlap the higher index wins; on a line whose ends
// coincide the second end is taken. Returns -1 when no handle is hit.
int DesignCanvas::handleAt(const QPointF& pos) const
{
    const QList<QRectF> hs = handles();
    for (int i = static_cast<int>(hs.size()) - 1; i >= 0; --i)
        if (!hs[i].isNull() && hs[i].adjusted(-1, -1, 1, 1).contains(pos))
            return i;
    return -1;
}

// With a grid of 0.5, 3.3 mm becomes 3.5. The grid step divides here, so it must not be zero while
// snapping is on.
double DesignCanvas::snapped(double mm) const
{
    return roundedMm(snap_ ? std::round(mm / grid_) * grid_ : mm);
}

// Moves only the edges that belong to the pressed handle; the opposite ones stay. An edge stops
// 0.5 mm before its opposite, so the box cannot turn over: with left 10 and right 30, dragging the
// left edge to 35 leaves it at 29.5.
QRectF DesignCanvas::resizedRect(const QPointF& pos) const
{
    const QPointF d = (pos - press_) / k();
    double left = startRect_.left(), top = startRect_.top(), right = startRect_.right(), bottom = startRect_.bottom();
    if (handle_ == 0 || handle_ == 6 || handle_ == 7)
        left = std::min(snapped(left + d.x()), right - 0.5);
    if (handle_ == 2 || handle_ == 3 || handle_ == 4)
        right = std::max(snapped(right + d.x()), left + 0.5);
    if (handle_ == 0 || handle_ == 1 || handle_ == 2)
        top = std::min(snapped(top + d.y()), bottom - 0.5);
    if (handle_ == 4 || handle_ == 5 || handle_ == 6)
        bottom = std::max(snapped(bottom + d.y()), top + 0.5);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The edits this widget makes to the document pass through here, so a change refused with
// TemplateError becomes a notice instead of an exception leaving a Qt event handler. Other
// exceptions are not caught.
void DesignCanvas::apply(const std::function<void()>& edit)
{
    try {
        edit();
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
    }
}

// Items 1 and 3 of band 0 give "0:1,0:3,". Keyboard edits pass this text along, so their key
// differs as soon as other items, or the same in another order, are selected.
QString DesignCanvas::selectionKey() const
{
    QString key;
    for (ItemRef r : selection_)
        key += QStringLiteral("%1:%2,").arg(r.band).arg(r.item);
    return key;
}

// Tests in the order handle, band edge, item, band. Handles come first because they stick out of
// their item and may lie over an edge or a neighbour.
void DesignCanvas::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    press_ = now_ = e->position();
    drag_ = Drag::None;
    handle_ = handleAt(press_);
    if (handle_ >= 0) {
        const Item* item = doc_->item(selection_.first());
        dragBand_ = selection_.first().band;
        // For a line end only the position of the rectangle matters: it holds the end being
        // dragged, in millimetres.
        if (const auto* l = std::get_if<LineItem>(item))
            startRect_ = handle_ == 8 ? QRectF(l->x1, l->y1, 0, 0) : QRectF(l->x2, l->y2, 0, 0);
        else
            startRect_ = itemRect(*item);
        drag_ = handle_ >= 8 ? Drag::LineEnd : Drag::Resize;
        return;
    }
    // A band's lower edge comes before the items standing on it.
    if (const Place* p = edgeAt(press_)) {
        selectBand(p->band);
        drag_ = Drag::BandHeight;
        dragBand_ = p->band;
        // Only the height is used for this kind of drag.
        startRect_ = QRectF(0, 0, 0, doc_->model().bands[static_cast<size_t>(p->band)].height);
        return;
    }
    const ItemRef hit = itemAt(press_);
    if (hit.band >= 0) {
        // With Ctrl or Shift a press adds the item or takes it out. Without them, pressing an
        // unselected item selects it alone, while pressing a selected one keeps the group so that
        // it can be dragged together.
        const bool toggle = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        QList<ItemRef> sel = selection_;
        if (toggle) {
            if (sel.contains(hit))
                sel.removeAll(hit);
            else
                sel << hit;
        } else if (!sel.contains(hit)) {
            sel = {hit};
        } else {
            sel.removeAll(hit);
            sel.prepend(hit); // the item pressed leads the move
        }
        setSelection(sel);
        // A press that took the item out of the selection must not start a move.
        if (selection_.contains(hit)) {
            drag_ = Drag::Move;
            dragBand_ = hit.band;
            startRect_ = itemRect(*doc_->item(hit));
        }
        return;
    }
    // On empty ground the band under the pointer is chosen; outside the bands the choice is
    // cleared.
    const Place* p = placeAt(press_.y());
    selectBand(p ? p->band : -1);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e)
{
    now_ = e->position();
    if (drag_ == Drag::None) {
        // The cursor tells what a press would do.
        Qt::CursorShape shape = Qt::ArrowCursor;
        const int h = handleAt(now_);
        if (h == 0 || h == 4)
            shape = Qt::SizeFDiagCursor;
        else if (h == 2 || h == 6)
            shape = Qt::SizeBDiagCursor;
        else if (h == 1 || h == 5)
            shape = Qt::SizeVerCursor;
        else if (h == 3 || h == 7)
            shape = Qt::SizeHorCursor;
        else if (h >= 8)
            shape = Qt::CrossCursor;
        else if (edgeAt(now_))
            shape = Qt::SplitVCursor;
        else if (itemAt(now_).band >= 0)
            shape = Qt::SizeAllCursor;
        setCursor(shape);
        return;
    }
    // During a drag only the preview changes; the model is left alone until the button is
    // released.
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || drag_ == Drag::None)
        return;
    now_ = e->position();
    const QPointF moved = now_ - press_;
    // Less than 2 pixels of travel, both directions added up, counts as a click, so a slightly
    // shaky press does not edit anything.
    if (std::fabs(moved.x()) + std::fabs(moved.y()) >= 2)
        commitDrag(now_);
    // Reset only after the commit, which reads the kind of drag.
    drag_ = Drag::None;
    update();
}

// Works out the shift in millimetres and the target band for a drag ending at pos; a negative
// toBand means the items stay in their own bands. Both the preview and the commit use it, so the
// items land where the dashed frames showed them.
DesignCanvas::PlannedMove DesignCanvas::plannedMove(const QPointF& pos) const
{
    const double kk = k();
    const QPointF d = (pos - press_) / kk;
    PlannedMove m;
    // Snaps the destination, not the distance, so an item off the grid gets onto it: from 10.3, a
    // drag of 2.1 on a 1 mm grid goes to 12, a shift of 1.7. The rest of the selection takes the
    // same shift and keeps its spacing.
    m.dx = snapped(startRect_.x() + d.x()) - startRect_.x();
    m.dy = snapped(startRect_.y() + d.y()) - startRect_.y();
    const Place* target = placeAt(pos.y());
    // Crossing a caption strip makes the pixel distance useless as millimetres, so the new
    // position is measured from the top of the target band. At 4 pixels per mm, an item top
    // dropped 20 pixels below it is at 5 mm; from a start of 2 mm the shift is 3.
    if (target && target->band != dragBand_) {
        // Over to the band under the cursor, where the item was let go.
        const double top = itemPixels(selection_.first()).top() + (pos.y() - press_.y());
        m.dy = snapped((top - target->top) / kk) - startRect_.y();
        m.toBand = target->band;
    }
    // Inside the band, as the arrow keys keep it.
    const QPointF allowed = doc_->allowedMove(selection_, m.dx, m.dy, m.toBand);
    m.dx = allowed.x();
    m.dy = allowed.y();
    return m;
}

void DesignCanvas::commitDrag(const QPointF& pos)
{
    const double kk = k();
    const QPointF d = (pos - press_) / kk;
    switch (drag_) {
    case Drag::Move: {
        const PlannedMove m = plannedMove(pos);
        // A move that snaps or is limited to nothing is not sent to the document.
        if (m.dx == 0 && m.dy == 0 && m.toBand < 0)
            return;
        // Moving into another band changes the indexes of the items, so the selection is set from
        // the references that moveItems returns.
        apply([&] { setSelection(doc_->moveItems(selection_, m.dx, m.dy, m.toBand)); });
        return;
    }
    case Drag::Resize: {
        const QRectF r = resizedRect(pos);
        apply([&] { doc_->setItemRect(selection_.first(), r); });
        return;
    }
    case Drag::LineEnd: {
        const QPointF end(snapped(startRect_.x() + d.x()), snapped(startRect_.y() + d.y()));
        const bool first = handle_ == 8;
        apply([&] {
            // The kind LineEnd starts only from handles 8 and 9, which lines alone have, so
            // std::get finds a LineItem.
            doc_->changeItems({selection_.first()}, QStringLiteral("线条端点"), [&](Item& i) {
                auto& l = std::get<LineItem>(i);
                (first ? l.x1 : l.x2) = end.x();
                (first ? l.y1 : l.y2) = end.y();
            });
        });
        return;
    }
    case Drag::BandHeight: {
        const double height = draggedBandHeight(d.y());
        apply([&] {
            doc_->changeBand(dragBand_, QStringLiteral("区高度"), [&](Band& b) { b.height = height; });
        });
        return;
    }
    case Drag::None:
        return;
    }
}

// A band cannot be dragged smaller than its content: from 24 mm, a drag of -10 would give 14, but
// content reaching down to 20 keeps it at 20.
double DesignCanvas::draggedBandHeight(double dy) const
{
    const Band& band = doc_->model().bands[static_cast<size_t>(dragBand_)];
    return std::max(contentHeight(band), snapped(startRect_.height() + dy));
}

// Selects the item before asking for the editor, so whoever handles the signal finds it as the
// selection. Items other than texts do not react.
void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    const ItemRef hit = itemAt(e->position());
    if (hit.band >= 0 && std::holds_alternative<TextItem>(*doc_->item(hit))) {
        setSelection({hit});
        Q_EMIT editRequested();
    }
}

// dx and dy are directions of -1, 0 or 1, multiplied by 0.1 mm with Ctrl and by the grid step
// otherwise. Shift resizes instead of moving. The key passed with the edit names the action and
// its target.
void DesignCanvas::nudge(int dx, int dy, Qt::KeyboardModifiers mods)
{
    const double step = mods & Qt::ControlModifier ? 0.1 : grid_;
    if (selection_.isEmpty()) {
        // Without selected items, only Shift with Up or Down does something: it changes the height
        // of the chosen band, again not below its content.
        if (band_ >= 0 && dy != 0 && (mods & Qt::ShiftModifier)) {
            const Band& band = doc_->model().bands[static_cast<size_t>(band_)];
            const double h = std::max(contentHeight(band), roundedMm(band.height + dy * step));
            apply([&] {
                doc_->changeBand(band_, QStringLiteral("区高度"), [&](Band& b) { b.height = h; },
                                 QStringLiteral("band-height:%1").arg(band_));
            });
        }
        return;
    }
    if (mods & Qt::ShiftModifier) {
        apply([&] {
            doc_->changeItems(selection_, QStringLiteral("大小"), [&](Item& i) {
                const QRectF r = itemRect(i);
                // The top left corner stays; width and height stop at zero rather than turning
                // negative.
                designer::setItemRect(i, QRectF(r.x(), r.y(), std::max(0.0, r.width() + dx * step),
                                                std::max(0.0, r.height() + dy * step)));
            }, QStringLiteral("size:") + selectionKey());
        });
        return;
    }
    // The band argument -1 keeps the items in their own bands.
    apply([&] { doc_->moveItems(selection_, dx * step, dy * step, -1, QStringLiteral("nudge:") + selectionKey()); });
}

// Walks through the items in print order of the bands and, within a band, in item order. With
// nothing selected, forward starts at the first item and backward at the last.
void DesignCanvas::cycle(int step)
{
    std::vector<ItemRef> all;
    for (const Place& p : places_)
        for (int i = 0; i < static_cast<int>(doc_->model().bands[static_cast<size_t>(p.band)].items.size()); ++i)
            all.push_back({p.band, i});
    if (all.empty())
        return;
    int at = -1;
    if (!selection_.isEmpty())
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == selection_.first())
                at = static_cast<int>(i);
    const int n = static_cast<int>(all.size());
    // Adding n before the second remainder handles steps below zero, as % keeps the sign in C++:
    // with 5 items, going back from 0 gives -1, then 4.
    at = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    setSelection({all[static_cast<size_t>(at)]});
}

void DesignCanvas::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    switch (e->key()) {
    case Qt::Key_Left:
        nudge(-1, 0, mods);
        break;
    case Qt::Key_Right:
        nudge(1, 0, mods);
        break;
    case Qt::Key_Up:
        nudge(0, -1, mods);
        break;
    case Qt::Key_Down:
        nudge(0, 1, mods);
        break;
    case Qt::Key_PageDown:
        cycle(1);
        break;
    case Qt::Key_PageUp:
        cycle(-1);
        break;
    case Qt::Key_Delete:
        // With nothing to delete, the key goes to the base class like any unhandled key, which
        // leaves it to the parent widget.
        if (selection_.isEmpty())
            return QWidget::keyPressEvent(e);
        apply([&] { doc_->removeItems(selection_); });
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    e->accept();
}

bool DesignCanvas::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const ItemRef hit = itemAt(help->pos());
        // Where no item is hit this is null, and a tip still on screen is hidden.
        if (const Item* item = doc_->item(hit)) {
            QString tip = itemKindCaption(*item);
            if (const auto* t = std::get_if<TextItem>(item)) {
                tip += QStringLiteral("：") + t->content.source();
                QStringList names;
                t->content.collectNames(names);
                QStringList missing;
                for (const QString& n : std::as_const(names))
                    if (unknown_.contains(n))
                        missing << n;
                if (!missing.isEmpty())
                    tip += QStringLiteral("\n未知字段：") + missing.join(QStringLiteral("、"));
            }
            QToolTip::showText(help->globalPos(), tip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

// Paints from back to front: grey ground, shadow, the rendered page, then the design marks. These
// marks are not part of the image, so selecting or dragging needs no new rendering.
void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x9a, 0xa3, 0xad));
    const QRectF paper(origin_, paper_);
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    p.drawImage(origin_, image_);
    const ReportTemplate& t = doc_->model();
    const double kk = k();

    // Margins.
    p.setPen(QPen(QColor(0x6c, 0x9b, 0xd2), 1, Qt::DotLine));
    for (double x : {t.page.left, t.page.width - t.page.right})
        p.drawLine(QPointF(origin_.x() + x * kk, paper.top()), QPointF(origin_.x() + x * kk, paper.bottom()));

    // Bands: caption strips and lower edges.
    QFont captionFont = font();
    captionFont.setPixelSize(11);
    p.setFont(captionFont);
    for (const Place& place : places_) {
        const Band& b = t.bands[static_cast<size_t>(place.band)];
        const QRectF strip(origin_.x(), place.captionTop, paper_.width(), kCaption);
        const bool chosen = place.band == band_ && selection_.isEmpty();
        p.fillRect(strip, chosen ? QColor(0xbf, 0xd7, 0xf2) : QColor(0xe4, 0xe9, 0xef));
        p.setPen(QColor(0x33, 0x44, 0x55));
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1  %2 mm%3").arg(bandCaption(b), numberText(b.height),
                                                     b.printIf.always() ? QString() : QStringLiteral("  （有打印条件）")));
        p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1, Qt::DashLine));
        p.drawLine(QPointF(strip.left(), place.top + place.height), QPointF(strip.right(), place.top + place.height));
    }

    // Text boxes without a frame, faintly; texts naming unknown fields in red.
    for (const Place& place : places_) {
        const auto& items = t.bands[static_cast<size_t>(place.band)].items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const auto* text = std::get_if<TextItem>(&items[static_cast<size_t>(i)]);
            if (!text)
                continue;
            QStringList names;
            text->content.collectNames(names);
            // An unknown field is marked in red even if the text has a border of its own; the
            // faint outline is only for texts that would otherwise show no box.
            const bool unknown = std::any_of(names.begin(), names.end(), [&](const QString& n) { return unknown_.contains(n); });
            if (unknown)
                p.setPen(QPen(QColor(0xd0, 0x30, 0x30), 1.5));
            else if (text->border == NoBorder)
                p.setPen(QPen(QColor(0xb8, 0xc2, 0xcc), 1, Qt::DotLine));
            else
                continue;
            p.setBrush(Qt::NoBrush);
            p.drawRect(itemPixels({place.band, i}));
        }
    }

    // The selection, and where a drag would put it.
    p.setBrush(Qt::NoBrush);
    for (ItemRef r : selection_) {
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1));
        p.drawRect(itemPixels(r).adjusted(-1, -1, 1, 1));
    }
    p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1));
    p.setBrush(Qt::white);
    for (const QRectF& h : handles())
        if (!h.isNull())
            p.drawRect(h);
    if (drag_ != Drag::None && now_ != press_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xd9, 0x6a, 0x1e), 1, Qt::DashLine));
        const QPointF d = (now_ - press_) / kk;
        if (drag_ == Drag::Move) {
            const PlannedMove m = plannedMove(now_);
            for (ItemRef r : selection_)
                if (const Item* item = doc_->item(r)) {
                    const QRectF at = itemRect(*item).translated(m.dx, m.dy);
                    // Items changing bands are previewed from the top of the target band, the
                    // others from their own.
                    const int band = m.toBand >= 0 ? m.toBand : r.band;
                    p.drawRect(QRectF(toPixels(band, at.topLeft()), toPixels(band, at.bottomRight())));
                }
        } else if (drag_ == Drag::Resize) {
            const QRectF r = resizedRect(now_);
            p.drawRect(QRectF(toPixels(dragBand_, r.topLeft()), toPixels(dragBand_, r.bottomRight())));
        } else if (drag_ == Drag::LineEnd) {
            const auto* l = std::get_if<LineItem>(doc_->item(selection_.first()));
            if (l) {
                const QPointF other = handle_ == 8 ? QPointF(l->x2, l->y2) : QPointF(l->x1, l->y1);
                p.drawLine(toPixels(dragBand_, other),
                           toPixels(dragBand_, {snapped(startRect_.x() + d.x()), snapped(startRect_.y() + d.y())}));
            }
        } else if (const Place* place = placeOf(dragBand_)) {
            // The one kind of drag left here is the band height; the line shows the limited
            // height, so it stops at the content as the commit does.
            const double y = place->top + draggedBandHeight(d.y()) * kk;
            p.drawLine(QPointF(origin_.x(), y), QPointF(origin_.x() + paper_.width(), y));
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace zorvel::reports::designer
