#pragma once
// The footer row under a grid (totals and their captions): one cell per grid
// column, kept in line with the columns as they are resized, hidden or
// scrolled, on the yellow of the footers. A column never gets narrower than
// its footer text.

#include <QMap>
#include <QWidget>

class QTableView;

namespace zorvel {

class GridFooter : public QWidget {
public:
    // Place the footer right under the grid, at the grid's left edge.
    explicit GridFooter(QTableView* grid, QWidget* parent = nullptr);

    void setText(int column, const QString& text);
    QString text(int column) const { return texts_.value(column); }
    // The width a column needs for its text; 0 without one.
    int neededWidth(int column) const;
    void clear();
    QTableView* grid() const { return grid_; }
    // Where a column's text is drawn, in the footer's coordinates.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void fitColumn(int column);

    QTableView* grid_;
    QMap<int, QString> texts_;
};

} // namespace zorvel
