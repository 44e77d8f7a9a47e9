#pragma once
// The template a designer window edits: the engine's own ReportTemplate and
// the undo history of every change made to it. Each change is one undo step
// (consecutive steps with the same merge key, such as arrow-key nudges or
// the steps of a spin box, make one) and is checked before it is made: a
// change after which the template would not save and load again is refused
// with TemplateError, and the template stays as it was.

#include "reports/ReportTemplate.h"
#include "reports/TemplateError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

class QUndoStack;

namespace zorvel::reports::designer {

// An item: its band's index in the template's bands and its index there.
struct ItemRef {
    int band = -1;
    int item = -1;
    auto operator<=>(const ItemRef&) const = default;
};

class TemplateDocument : public QObject {
    Q_OBJECT
public:
    explicit TemplateDocument(QObject* parent = nullptr);
    ~TemplateDocument() override;

    // Opens the bytes of an ".rmf" file, dropping the undo history; throws
    // TemplateError (its message says where) and then keeps what it had.
    void load(const QByteArray& bytes);
    // An empty report: A4, a page header, a detail and a page footer band.
    void clear();
    // The template as it is now.
    const ReportTemplate& model() const { return model_; }
    // The ".rmf" file of the template; throws TemplateError.
    QByteArray save() const;

    QUndoStack* undoStack() const { return undo_; }
    bool isModified() const;
    void markSaved();

    // The indices of the bands in the order they print: page header, title,
    // column header, group headers outermost first, detail, group footers
    // innermost first, summary, page footer.
    std::vector<int> bandsInPrintOrder() const;

    // --- changes, each one undo step --------------------------------------
    // The general change: edit works on a copy that replaces the template.
    void edit(const QString& text, const std::function<void(ReportTemplate&)>& change, const QString& mergeKey = {});

    void setPage(const PageSetup& page);
    // A new band of the kind (group bands with their field), placed in print
    // order; its index. A kind the template holds already is refused.
    int addBand(BandKind kind, double height, const QString& groupField = {});
    void removeBand(int band);
    void changeBand(int band, const QString& text, const std::function<void(Band&)>& change,
                    const QString& mergeKey = {});
    ItemRef addItem(int band, Item item);
    void removeItems(QList<ItemRef> items);
    // Moves items by (dx, dy) as far as allowedMove lets them go; with toBand
    // they then go over to the end of that band where they stand (the caller
    // counts dy into its frame). The items where they are now.
    QList<ItemRef> moveItems(const QList<ItemRef>& items, double dx, double dy, int toBand = -1,
                             const QString& mergeKey = {});
    // The part of the move (dx, dy) that keeps the items inside their band's
    // left edge (the left margin) and top: no further left or up than those,
    // or than the items stand already. Going over to toBand, they stand below
    // its top.
    QPointF allowedMove(const QList<ItemRef>& items, double dx, double dy, int toBand = -1) const;
    void setItemRect(ItemRef item, const QRectF& rect);
    void changeItems(const QList<ItemRef>& items, const QString& text, const std::function<void(Item&)>& change,
                     const QString& mergeKey = {});

    // The items as clipboard data: a small ".rmf" file of one band.
    QByteArray copy(const QList<ItemRef>& items) const;
    // Adds the items of clipboard data to a band, moved by (dx, dy); the new
    // items, none when the data holds no items.
    QList<ItemRef> paste(int band, const QByteArray& clip, double dx, double dy);

    // The item, or nullptr for a reference to no item.
    const Item* item(ItemRef ref) const;

Q_SIGNALS:
    // The template changed: an edit, an undo or redo, a load.
    void changed();

private:
    friend class Snapshot;
    void replace(const ReportTemplate& t);

    ReportTemplate model_;
    QUndoStack* undo_;
};

} // namespace zorvel::reports::designer
