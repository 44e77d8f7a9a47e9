#pragma once
// The doctor station's drug list beside the prescription grid, on its page
// "药品信息": stock and price next to the name; in the Western mode the
// choice 显示全部药品 / 只显示西药 / 只显示中成药 and the number of drugs once
// every row is read. The first screen is read at once, the rest while the
// window waits for input. The wheel moves the current row, not the view.

#include <QWidget>

class QLabel;
class QRadioButton;
class QTableView;

namespace zorvel {

struct LoginContext;
class DrugList;
class IdleReading;

class DrugListPanel : public QWidget {
public:
    DrugListPanel(LoginContext& ctx, bool western, QWidget* parent = nullptr);

    DrugList* drugs() const { return drugs_; }
    QTableView* view() const { return view_; }
    // The number of drugs; none in the herbal mode.
    QLabel* countLabel() const { return count_; }

    // Loads the drugs of the choice ticked (herbs in the herbal mode);
    // inStockOnly as DrugList::load. The first row is current and the rest
    // is read while the window waits. A database error is shown.
    void load(bool inStockOnly);
    // 0 all, 1 Western, 2 patent: ticked, and the list read afresh with
    // out-of-stock drugs too.
    void setChoice(int choice);
    // Shows the rows the text lets through (those read so far, the rest as
    // it arrives), the first one current.
    void filter(const QString& text);
    // The current row, else the first; -1 when no row is shown.
    int currentRow() const;
    // Moves the current row by delta, within the rows shown.
    void step(int delta);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showCount();

    LoginContext& ctx_;
    DrugList* drugs_;
    IdleReading* reading_;
    QTableView* view_;
    QList<QRadioButton*> choices_;
    QLabel* count_ = nullptr;
};

} // namespace zorvel
