#pragma once
// The widgets of the examination and treatment lines: a page holding the
// lines grid with its yellow total footer, the search field "项目名称" and
// the item list under it. Double-click on an item or Enter in the search
// field adds the current item; Down and Up in the search field move the item
// list; the grid's right-click menu deletes a line. The window around it adds
// its toolbar, its pick lists and what its save does.

#include <QVariantMap>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTabWidget;
class QTableView;

namespace zorvel {

class GridFooter;
class ItemLines;

class ItemLinesPanel : public QWidget {
public:
    enum class AddedBy { DoubleClick, Enter };

    // pageCaption: the caption of the page that holds the lines grid.
    ItemLinesPanel(ItemLines& lines, const QString& pageCaption, QWidget* parent = nullptr);

    QTableView* itemList() const { return itemList_; }
    QTableView* lineGrid() const { return lineGrid_; }
    QLineEdit* searchBox() const { return search_; }
    GridFooter* footer() const { return footer_; }
    QTabWidget* pages() const { return pages_; }

    // Further values an added line gets, by the way it was added.
    std::function<QVariantMap(AddedBy)> addedValues;
    // The footer: "总计：" under captionColumn, the sum of 金额 under amountColumn.
    void setTotalColumns(int captionColumn, int amountColumn);

    // Opening: the item list loaded, the lines and the search field emptied.
    // Throws DbError; the panel is then empty.
    void open();
    // Adds the current item of the item list; returns the filled line or -1.
    int addCurrentItem(AddedBy how);
    int currentLine() const;
    // "删除" / "删除此行记录": the current line, when there is one.
    void deleteCurrentLine();
    // "取消": every line.
    void dropLines();
    // Writes a cell that is being edited into its line (before a save).
    void finishEditing();

private:
    void showTotal();

    ItemLines& lines_;
    QTabWidget* pages_;
    QTableView* lineGrid_;
    GridFooter* footer_;
    QLineEdit* search_;
    QTableView* itemList_;
    int captionColumn_ = -1;
    int amountColumn_ = -1;
};

} // namespace zorvel
