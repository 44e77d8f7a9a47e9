#pragma once
// The design pane: the page with its bands top to bottom in print order,
// each under a caption strip, and every item drawn where it prints by the
// engine's own layout and renderer (texts show their references, such as
// "[JE:0.00]"). Items are selected, moved and sized with the mouse, snapping
// to a grid, and with the keyboard:
//   arrows move the selection by a grid step (Ctrl: 0.1 mm), Shift+arrows
//   size it; Page Down / Page Up select the next / previous item; Delete
//   removes the selection.
// Moved by keys or mouse alike, items go no further left or up than their
// band's area (TemplateDocument::allowedMove).
// A band's height is dragged at its lower edge (or set with Shift+Up and
// Down), never below what its items need; clicking its caption selects the
// band.

#include "TemplateDocument.h"

#include <QImage>
#include <QSet>
#include <QWidget>

namespace zorvel::reports::designer {

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(TemplateDocument* doc, QWidget* parent = nullptr);

    // Screen pixels per millimetre at 100 %: the paper at its real size.
    static double basePixelsPerMm();
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void setSnapToGrid(bool on) { snap_ = on; }
    bool snapToGrid() const { return snap_; }
    double gridStep() const { return grid_; }

    const QList<ItemRef>& selection() const { return selection_; }
    void setSelection(const QList<ItemRef>& items);
    // The band chosen by clicking its caption or empty space; -1 for none.
    int selectedBand() const { return band_; }
    void selectBand(int band);
    // Where new and pasted items go: the band of the selection, else the
    // chosen band, else the detail band (or the first one).
    int targetBand() const;
    // Names the preview could not find: the texts using them are marked.
    void setUnknownNames(const QSet<QString>& names);

    // Where an item stands on the pane, in widget pixels (tests, tooltips).
    QRectF itemPixels(ItemRef item) const;
    // The strip of a band's caption, and its area below, in widget pixels.
    QRectF bandCaptionPixels(int band) const;
    QRectF bandPixels(int band) const;
    // One design page as the renderer drew it.
    const QImage& rendered() const { return image_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged();
    // Double click on a text: the property panel puts the cursor in its text.
    void editRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Place {
        int band;
        double captionTop; // pixels from the widget's top
        double top;        // the band's area
        double height;
    };
    enum class Drag { None, Move, Resize, LineEnd, BandHeight };
    // Where letting a moved selection go at a point puts it.
    struct PlannedMove {
        double dx = 0, dy = 0; // millimetres
        int toBand = -1;       // another band it goes over to
    };

    void rebuild();
    void render();
    double k() const { return basePixelsPerMm() * zoom_; }
    const Place* placeOf(int band) const;
    const Place* placeAt(double y) const;
    const Place* edgeAt(const QPointF& pos) const; // the band whose lower edge is there
    QPointF toPixels(int band, QPointF mm) const;
    ItemRef itemAt(const QPointF& pos) const;
    int handleAt(const QPointF& pos) const; // 0..7 around a box, 8 and 9 a line's ends; -1 none
    QList<QRectF> handles() const;
    double snapped(double mm) const;
    QRectF resizedRect(const QPointF& pos) const;
    PlannedMove plannedMove(const QPointF& pos) const;
    void commitDrag(const QPointF& pos);
    // The dragged band's height after a drag by dy millimetres.
    double draggedBandHeight(double dy) const;
    void nudge(int dx, int dy, Qt::KeyboardModifiers mods);
    void cycle(int step);
    void apply(const std::function<void()>& edit);
    QString selectionKey() const;

    TemplateDocument* doc_;
    double zoom_ = 1.0;
    bool snap_ = true;
    double grid_ = 1.0;
    QList<ItemRef> selection_;
    int band_ = -1;
    QSet<QString> unknown_;

    std::vector<Place> places_;
    QImage image_;
    QPointF origin_; // the paper's top left corner on the widget
    QSizeF paper_;   // pixels

    Drag drag_ = Drag::None;
    QPointF press_, now_;
    int handle_ = -1;
    int dragBand_ = -1;
    QRectF startRect_; // the dragged item in its band, millimetres
};

} // namespace zorvel::reports::designer
