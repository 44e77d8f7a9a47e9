#pragma once
// The prescription grid of the doctor station with its total footer and, for
// herbs, 中药副数 and 用药方式 above it. Typing into the drug cell filters the
// drug list beside it and Up and Down move that list (in the pick-list cells
// they step the cell's own choices); Enter takes the value and moves on: to
// the next cell, from the quantity (Western) or the dose (herbal) to a new
// line. Cells can be marked with a colour and a tooltip that stay with
// their line.

#include "PrescriptionChoices.h"
#include "PrescriptionLines.h"

#include <QWidget>
#include <functional>
#include <utility>

class QColor;
class QComboBox;
class QTableView;

namespace zorvel {

class Connection;
class DrugListPanel;
class GridFooter;
class PrescriptionLineDelegate;

class PrescriptionLinesPanel : public QWidget {
public:
    using Field = PrescriptionLines::Field;

    PrescriptionLinesPanel(PrescriptionLines::Mode mode, DrugListPanel& drugList, QWidget* parent = nullptr);

    bool western() const { return lines_->mode() == PrescriptionLines::Mode::Western; }
    PrescriptionLines* lines() const { return lines_; }
    QTableView* grid() const { return grid_; }
    GridFooter* footer() const { return footer_; }
    // 中药副数 and 用药方式; none in the Western mode.
    QComboBox* dosesBox() const { return doses_; }
    QComboBox* wayBox() const { return way_; }
    // The panel's fields in Tab order.
    QList<QWidget*> tabChain() const;

    // Asked before a key in the grid is handled: false drops the key (the
    // window says why, after dropEdit()).
    std::function<bool()> mayEdit;
    // "存为模板" of the grid's menu (Western).
    std::function<void()> saveAsTemplate;

    // Reads the pick lists (PrescriptionChoices); herbal: the ways of taking
    // into 用药方式, the first one chosen. Throws DbError.
    void loadChoices(Connection& c);
    // A new prescription: herbal doses and way applied, a fresh first line,
    // the cursor on its drug name.
    void start(const QString& prescriptionNumber);
    // The drug list's current drug into the current line (or the last one)
    // and a new line after it, the cursor there.
    void takeListedDrug();
    // "删除": the current line.
    void deleteLine();
    // 中药副数 into every line; a number that is not a whole number above 0
    // is refused with a message and the previous one shown again.
    bool applyDoses();
    // Takes what is being edited (the doses, an open cell) into the lines
    // before they are used; false when the doses are refused.
    bool takeOverEdits();
    // Closes an open cell editor without taking its text.
    void dropEdit();
    // The footer's total again, after lines came from elsewhere.
    void updateFooter();
    QWidget* currentEditor() const;

    // Marks a cell of a line: its background in colour, tip as its tooltip.
    // The mark moves with its line and goes with it; clearMarks() drops all.
    void markCell(int row, Field field, const QColor& colour, const QString& tip);
    void clearMarks();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fitColumns();
    void fitNameColumn();
    bool gridKey(QKeyEvent* k);
    void enterInGrid();
    void moveRight(int row, int column);

    DrugListPanel& drugList_;
    PrescriptionLines* lines_;
    PrescriptionChoices choices_;
    PrescriptionLineDelegate* delegate_;
    QTableView* grid_;
    GridFooter* footer_ = nullptr;
    QComboBox* doses_ = nullptr;
    QComboBox* way_ = nullptr;
    std::pair<int, int> nameWidths_{0, 0}; // the drug name's narrowest and widest
    int lastWidth_ = 0;                     // the amount's own width
    int lastDoses_ = 1;
    // Something was typed into the drug cell since the cursor came to it:
    // only then does Enter there replace a drug the line already has.
    bool drugTyped_ = false;
};

} // namespace zorvel
