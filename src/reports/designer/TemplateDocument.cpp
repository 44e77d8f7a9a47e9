/*
 * Keeps the template being designed and makes its changes undoable. The changing methods hand a
 * function to edit, which runs it on a copy, tries to write the result and pushes a Snapshot of
 * both states; the push calls redo, and that puts the copy in place through replace, which emits
 * changed. load and clear empty the history and call replace themselves. Items and bands may carry
 * the text they had in their file, and the takeOut helpers hand comments and unknown elements on
 * to a neighbour when their owner is removed.
 */
#include "TemplateDocument.h"

#include "ItemGeometry.h"
#include "reports/TemplateParser.h"
#include "reports/TemplateWriter.h"

#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvel::reports::designer {

// One undo step: the template before and after it.
class Snapshot : public QUndoCommand {
public:
    // Both states are kept whole, so undo needs no inverse of the change, whatever function edit
    // was given.
    Snapshot(TemplateDocument* doc, ReportTemplate before, ReportTemplate after, const QString& text,
             const QString& mergeKey)
        : QUndoCommand(text)
        , doc_(doc)
        , before_(std::move(before))
        , after_(std::move(after))
        , mergeKey_(mergeKey)
    {
    }

    void undo() override { doc_->replace(before_); }
    void redo() override { doc_->replace(after_); }
    // With -1 QUndoStack never tries to merge. All steps with a key share the id 1, and mergeWith
    // then tells the keys apart.
    int id() const override { return mergeKey_.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // QUndoStack asks only commands with equal ids to merge, so the cast holds as long as no
        // other command class on this stack returns 1.
        const auto* next = static_cast<const Snapshot*>(other);
        if (next->mergeKey_ != mergeKey_)
            return false;
        // before_ stays that of the first step: nudges from A to B and from B to C become one step
        // from A to C.
        after_ = next->after_;
        return true;
    }

private:
    // Not owned. The stack that owns this command is a child of the document.
    TemplateDocument* doc_;
    ReportTemplate before_, after_;
    QString mergeKey_;
};

namespace {

// The place of a band in the print order; group bands by their level.
int printRank(const ReportTemplate& t, const Band& b)
{
    const std::vector<GroupLevel> groups = t.groups();
    int level = 0;
    // Field names match without regard to case; a field that is not among the groups gets level 0.
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].field.compare(b.groupField, Qt::CaseInsensitive) == 0)
            level = static_cast<int>(i);
    // Each kind has a range of 1000 ranks, which relies on BandKind being declared in print order.
    const int base = static_cast<int>(b.kind) * 1000;
    if (b.kind == BandKind::GroupHeader)
        return base + level;
    // Footers count down so that inner groups close first: with two groups the headers rank base +
    // 0 and base + 1, the footers base + 999 and base + 998, which puts level 1 ahead of level 0.
    // This holds for fewer than 1000 levels.
    if (b.kind == BandKind::GroupFooter)
        return base + 999 - level;
    return base;
}

// What stands before an element in its file besides its own indentation:
// comments and elements this version does not know. When the element goes,
// they stay in the file, before whatever follows it.
QString leftBehind(const SourceRef& s)
{
    if (!s)
        return {};
    // Only the end is trimmed, because that white space is the element's own indentation. From a
    // newline, a comment, a newline and two spaces, the first newline and the comment remain.
    QString kept = s->before;
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept.trimmed().isEmpty() ? QString() : kept;
}

// The element's source without what it leaves behind.
SourceRef withoutLeftBehind(const SourceRef& s)
{
    const QString kept = leftBehind(s);
    if (kept.isEmpty())
        return s;
    // The text is copied before it is changed because templates in the undo history share the same
    // object. Since leftBehind cuts only at the end, what it keeps is the start of before and can
    // be removed by length.
    auto out = std::make_shared<SourceText>(*s);
    out->before.remove(0, kept.size());
    return out;
}

// Needs a source that is not null. With content the text goes inside the element, ahead of its
// content; otherwise it goes ahead of the element itself.
SourceRef prefixed(const SourceRef& s, const QString& text, bool content)
{
    auto out = std::make_shared<SourceText>(*s);
    (content ? out->content : out->before).prepend(text);
    return out;
}

SourceRef& sourceOf(Item& item)
{
    // Works for each kind of item only because all of them have a member named source of this
    // type.
    return std::visit([](auto& i) -> SourceRef& { return i.source; }, item);
}

// Takes an item out of its band; what its file held before it stays before
// the next item, or before the band's end tag.
Item takeOut(Band& band, size_t index)
{
    Item item = std::move(band.items[index]);
    band.items.erase(band.items.begin() + static_cast<std::ptrdiff_t>(index));
    SourceRef& own = sourceOf(item);
    const QString kept = leftBehind(own);
    if (kept.isEmpty())
        return item;
    own = withoutLeftBehind(own);
    // After the erase, index refers to the item that followed. An item without a source cannot
    // carry the text, so then the band's own content takes it.
    if (index < band.items.size() && sourceOf(band.items[index]))
        sourceOf(band.items[index]) = prefixed(sourceOf(band.items[index]), kept, false);
    else if (band.source && !band.source->endTag.isEmpty())
        band.source = prefixed(band.source, kept, true);
    return item;
}

// The same for a band among the report's.
void takeOut(ReportTemplate& t, size_t index)
{
    // Read before the erase, which drops the band and its source.
    const QString kept = leftBehind(t.bands[index].source);
    t.bands.erase(t.bands.begin() + static_cast<std::ptrdiff_t>(index));
    if (kept.isEmpty())
        return;
    if (index < t.bands.size() && t.bands[index].source)
        t.bands[index].source = prefixed(t.bands[index].source, kept, false);
    else if (t.source)
        t.source = prefixed(t.source, kept, true);
}

} // namespace

TemplateDocument::TemplateDocument(QObject* parent)
    : QObject(parent)
    , undo_(new QUndoStack(this))
{
    // QUndoStack accepts a limit only while it is empty, so this comes before any edit.
    undo_->setUndoLimit(500);
    clear();
}

TemplateDocument::~TemplateDocument() = default;

void TemplateDocument::load(const QByteArray& bytes)
{
    // Parsing comes first: if it throws, neither the history nor the template has been touched.
    ReportTemplate t = parseTemplate(bytes);
    // Clearing also makes the stack clean, so isModified is false by the time changed is emitted.
    undo_->clear();
    replace(t);
}

void TemplateDocument::clear()
{
    ReportTemplate t;
    t.name = QStringLiteral("新报表");
    for (const auto& [kind, height] : {std::pair{BandKind::PageHeader, 20.0}, std::pair{BandKind::Detail, 8.0},
                                       std::pair{BandKind::PageFooter, 8.0}}) {
        Band b;
        b.kind = kind;
        b.height = height;
        t.bands.push_back(b);
    }
    undo_->clear();
    replace(t);
}

QByteArray TemplateDocument::save() const
{
    return writeTemplate(model_);
}

bool TemplateDocument::isModified() const
{
    return !undo_->isClean();
}

void TemplateDocument::markSaved()
{
    // QUndoStack does not merge into the step at the clean mark, so a nudge after saving counts as
    // a modification even with the same key.
    undo_->setClean();
}

std::vector<int> TemplateDocument::bandsInPrintOrder() const
{
    std::vector<int> order(model_.bands.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Bands of equal rank keep their order from the file, which is why the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return printRank(model_, model_.bands[static_cast<size_t>(a)])
            < printRank(model_, model_.bands[static_cast<size_t>(b)]);
    });
    return order;
}

void TemplateDocument::replace(const ReportTemplate& t)
{
    model_ = t;
    Q_EMIT changed();
}

void TemplateDocument::edit(const QString& text, const std::function<void(ReportTemplate&)>& change,
                            const QString& mergeKey)
{
    ReportTemplate after = model_;
    // If the change or the trial write throws, only the copy is lost; the template and the history
    // stay as they were.
    change(after);
    writeTemplate(after); // throws when it would not load again
    // The stack takes ownership, drops any undone steps and calls redo at once. Only after that
    // does it try to merge the step with the one before.
    undo_->push(new Snapshot(this, model_, std::move(after), text, mergeKey));
}

void TemplateDocument::setPage(const PageSetup& page)
{
    edit(QStringLiteral("页面设置"), [&](ReportTemplate& t) { t.page = page; });
}

int TemplateDocument::addBand(BandKind kind, double height, const QString& groupField)
{
    Band b;
    b.kind = kind;
    b.height = roundedMm(height);
    b.groupField = groupField.trimmed();
    int at = 0;
    edit(QStringLiteral("添加区"), [&](ReportTemplate& t) {
        const int rank = printRank(t, b);
        // After the last band that prints before it, so the file reads in print order.
        at = static_cast<int>(t.bands.size());
        // Walks back from the end until a band ranks no higher than the new one. With page header,
        // detail and page footer, a new group header stops at the page header and gets index 1.
        // Because of i-- > 0 the unsigned counter never goes below zero inside the loop.
        for (size_t i = t.bands.size(); i-- > 0;) {
            if (printRank(t, t.bands[i]) <= rank)
                break;
            at = static_cast<int>(i);
        }
        t.bands.insert(t.bands.begin() + at, b);
    });
    return at;
}

void TemplateDocument::removeBand(int band)
{
    // A bad index is ignored: no undo step, no signal.
    if (band < 0 || band >= static_cast<int>(model_.bands.size()))
        return;
    edit(QStringLiteral("删除区"), [&](ReportTemplate& t) { takeOut(t, static_cast<size_t>(band)); });
}

void TemplateDocument::changeBand(int band, const QString& text, const std::function<void(Band&)>& change,
                                  const QString& mergeKey)
{
    if (band < 0 || band >= static_cast<int>(model_.bands.size()))
        return;
    edit(text, [&](ReportTemplate& t) { change(t.bands[static_cast<size_t>(band)]); }, mergeKey);
}

ItemRef TemplateDocument::addItem(int band, Item item)
{
    if (band < 0 || band >= static_cast<int>(model_.bands.size()))
        return {};
    // Items are appended, so the present count is the index the new one will have.
    ItemRef ref{band, static_cast<int>(model_.bands[static_cast<size_t>(band)].items.size())};
    edit(QStringLiteral("添加") + itemKindCaption(item),
         [&](ReportTemplate& t) { t.bands[static_cast<size_t>(band)].items.push_back(item); });
    return ref;
}

const Item* TemplateDocument::item(ItemRef ref) const
{
    // The pointer leads into model_ and must not be kept across an edit, undo, redo or load, all
    // of which replace the template.
    if (ref.band < 0 || ref.band >= static_cast<int>(model_.bands.size()))
        return nullptr;
    const auto& items = model_.bands[static_cast<size_t>(ref.band)].items;
    return ref.item >= 0 && ref.item < static_cast<int>(items.size()) ? &items[static_cast<size_t>(ref.item)] : nullptr;
}

void TemplateDocument::removeItems(QList<ItemRef> items)
{
    items.removeIf([&](ItemRef r) { return !item(r); });
    if (items.isEmpty())
        return;
    std::sort(items.begin(), items.end());
    // A duplicate would take out a second item, the one that moved up into the freed place.
    items.erase(std::unique(items.begin(), items.end()), items.end());
    edit(QStringLiteral("删除"), [&](ReportTemplate& t) {
        // Goes from the last reference to the first so that the remaining indices stay right: of
        // items 1 and 3, taking 1 first would leave the other at 2.
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            takeOut(t.bands[static_cast<size_t>(it->band)], static_cast<size_t>(it->item));
    });
}

QList<ItemRef> TemplateDocument::moveItems(const QList<ItemRef>& items, double dx, double dy, int toBand,
                                           const QString& mergeKey)
{
    QList<ItemRef> valid = items;
    valid.removeIf([&](ItemRef r) { return !item(r); });
    if (valid.isEmpty())
        return {};
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    // One item from elsewhere is enough to make the whole selection go across. Items already in
    // toBand are then taken out and appended too, and the step gets no merge key.
    const bool across = toBand >= 0 && toBand < static_cast<int>(model_.bands.size())
        && std::any_of(valid.begin(), valid.end(), [&](ItemRef r) { return r.band != toBand; });
    const QPointF allowed = allowedMove(valid, dx, dy, across ? toBand : -1);
    dx = allowed.x();
    dy = allowed.y();
    // Without this check a nudge against the margin would leave an undo step that changes nothing.
    if (dx == 0 && dy == 0 && !across)
        return valid;
    QList<ItemRef> result;
    edit(QStringLiteral("移动"), [&](ReportTemplate& t) {
        // Positions change first, while the references still fit; taking items out shifts the
        // indices.
        for (ItemRef r : valid) {
            moveItem(t.bands[static_cast<size_t>(r.band)].items[static_cast<size_t>(r.item)], dx, dy);
            if (!across)
                result << r;
        }
        if (!across)
            return;
        std::vector<Item> moving;
        // Taken out backwards for the sake of the indices, but inserted at the front, so moving
        // ends up in the original order.
        for (auto it = valid.crbegin(); it != valid.crend(); ++it)
            moving.insert(moving.begin(), takeOut(t.bands[static_cast<size_t>(it->band)], static_cast<size_t>(it->item)));
        auto& target = t.bands[static_cast<size_t>(toBand)].items;
        for (Item& i : moving) {
            result << ItemRef{toBand, static_cast<int>(target.size())};
            target.push_back(std::move(i));
        }
    }, across ? QString() : mergeKey);
    return result;
}

QPointF TemplateDocument::allowedMove(const QList<ItemRef>& items, double dx, double dy, int toBand) const
{
    // Infinity stands for no item found. The selection is held back as one block by its leftmost
    // and topmost edges, which keeps the distances between items.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    bool across = false;
    for (ItemRef r : items)
        if (const Item* i = item(r)) {
            const QRectF rect = itemRect(*i);
            left = std::min(left, rect.left());
            top = std::min(top, rect.top());
            across = across || (toBand >= 0 && r.band != toBand);
        }
    if (std::isinf(left))
        return {dx, dy};
    // With left at 5, a dx of -8 becomes -5. With left already at -2, the limit is -2: no further
    // left, but any move to the right is allowed.
    const double minLeft = std::min(0.0, left);
    // Going across, the limit is always 0, so items with top at -3 are pushed down by at least 3
    // even when dy is 0.
    const double minTop = across ? 0.0 : std::min(0.0, top);
    return {std::max(dx, minLeft - left), std::max(dy, minTop - top)};
}

void TemplateDocument::setItemRect(ItemRef ref, const QRectF& rect)
{
    if (!item(ref))
        return;
    edit(QStringLiteral("大小"), [&](ReportTemplate& t) {
        // The namespace is needed; the bare name would find this member function instead of the
        // helper.
        designer::setItemRect(t.bands[static_cast<size_t>(ref.band)].items[static_cast<size_t>(ref.item)], rect);
    });
}

void TemplateDocument::changeItems(const QList<ItemRef>& items, const QString& text,
                                   const std::function<void(Item&)>& change, const QString& mergeKey)
{
    QList<ItemRef> valid = items;
    valid.removeIf([&](ItemRef r) { return !item(r); });
    if (valid.isEmpty())
        return;
    // One edit covers all items, so one undo takes them all back, and a throw for one leaves every
    // item unchanged.
    edit(text, [&](ReportTemplate& t) {
        for (ItemRef r : valid)
            change(t.bands[static_cast<size_t>(r.band)].items[static_cast<size_t>(r.item)]);
    }, mergeKey);
}

QByteArray TemplateDocument::copy(const QList<ItemRef>& items) const
{
    ReportTemplate clip;
    clip.name = model_.name;
    clip.font = model_.font;
    clip.page = model_.page;
    Band b;
    for (ItemRef r : items)
        if (const Item* i = item(r)) {
            b.items.push_back(*i);
            // The band is made as high as the lowest bottom edge among the items, so they all fit
            // in it.
            b.height = std::max(b.height, roundedMm(itemRect(*i).bottom()));
        }
    if (b.items.empty())
        return {};
    clip.bands.push_back(b);
    return writeTemplateAfresh(clip);
}

QList<ItemRef> TemplateDocument::paste(int band, const QByteArray& clip, double dx, double dy)
{
    if (band < 0 || band >= static_cast<int>(model_.bands.size()) || clip.isEmpty())
        return {};
    std::vector<Item> items;
    // Only the parsing is guarded: foreign clipboard data gives no items, while a TemplateError
    // from the edit below still reaches the caller.
    try {
        ReportTemplate t = parseTemplate(clip);
        for (const Band& b : t.bands)
            items.insert(items.end(), b.items.begin(), b.items.end());
    } catch (const TemplateError&) {
        return {}; // not ours
    }
    if (items.empty())
        return {};
    QList<ItemRef> result;
    edit(QStringLiteral("粘贴"), [&](ReportTemplate& t) {
        auto& target = t.bands[static_cast<size_t>(band)].items;
        for (Item i : items) {
            // The item must not bring along source text from the file it was copied from. The move
            // that follows is not limited by allowedMove.
            forgetSource(i);
            moveItem(i, dx, dy);
            result << ItemRef{band, static_cast<int>(target.size())};
            target.push_back(std::move(i));
        }
    });
    return result;
}

} // namespace zorvel::reports::designer
