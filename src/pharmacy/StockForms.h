#pragma once
// The widgets the stock-in and supplier-return windows share: their entry
// fields, their read-only grids, the stock grid's "库存流水" and the query
// page of saved documents with its reprint.

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QAction;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zorvel {

class DrugPickList;
class GridFooter;
class StockDocument;
struct LoginContext;

namespace stockform {

// The entry fields of a window, one box per caption, laid out left to right
// in rows of `perRow` captions and boxes, in the order given by `layout`
// (indexes into captions). Each caption is its box's buddy and accessible
// name. Returns the boxes in caption order.
QList<QLineEdit*> entryBoxes(QWidget* parent, QGridLayout* grid, const QStringList& captions, const QList<int>& layout,
                             int perRow);
// A box for amounts and quantities: digits and one decimal point only (a
// letter, a sign or a second point is refused as it is typed or pasted).
void acceptAmountsOnly(QLineEdit* box);
// Enter (and the keypad's Enter) in the widget runs fn and goes no further.
void onEnter(QWidget* w, std::function<void()> fn);

// A read-only grid over a model: whole rows, one at a time; Tab leaves it.
QTableView* grid(QAbstractItemModel* model, QWidget* parent);
// The footer under a grid showing "合计" and the row count under
// captionColumn and the total under amountColumn, kept up to date.
GridFooter* totalsFooter(QTableView* grid, QWidget* parent, int captionColumn, int amountColumn,
                         std::function<double()> total);

// The stock grid's context menu "库存流水": the movements of the current
// batch in a window of their own.
QAction* addLedgerCommand(QTableView* stockGrid, DrugPickList& stock, LoginContext& ctx);

// The page of saved documents: a time range ("入库起始时间", "入库终止时间"),
// "查询", the grid and its footer, and the reprint in the grid's context
// menu. Each time the page is opened it queries the last seven days.
class QueryPage : public QWidget {
public:
    // amountField (shown in amountColumn) is summed in the footer.
    QueryPage(StockDocument& document, LoginContext& ctx, const QString& reprintCaption,
              const QString& reprintedMessage, const QString& amountField, int amountColumn,
              QWidget* parent = nullptr);

    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QPushButton* queryButton() const { return query_; }
    QTableView* grid() const { return grid_; }
    QAction* reprintAction() const { return reprint_; }

    // "查询"; false (after telling the user) when a time is not readable.
    bool runQuery();
    // The reprint of the current row's document.
    void reprint();

protected:
    void showEvent(QShowEvent* e) override;

private:
    StockDocument& document_;
    LoginContext& ctx_;
    QString reprinted_;
    QLineEdit* from_;
    QLineEdit* to_;
    QPushButton* query_;
    QTableView* grid_;
    QAction* reprint_;
};

// The bar above a list of documents queried by time: the two captioned
// time boxes (from daysBack days ago to tomorrow), the boxes added after
// them, and "查询" (its key in its tooltip). Enter moves from box to box and
// queries from the last; "查询" queries too.
class TimeRangeBar : public QWidget {
public:
    TimeRangeBar(const QString& fromCaption, const QString& toCaption, int daysBack, QWidget* parent = nullptr);

    // A captioned box after the time boxes, before "查询".
    QLineEdit* addBox(const QString& caption);
    QLineEdit* fromBox() const { return boxes_.first(); }
    QLineEdit* toBox() const { return boxes_[1]; }
    QPushButton* queryButton() const { return query_; }
    // The range as stored texts; false, after telling which box is wrong.
    bool read(QString* from, QString* to);
    // The range back at its default.
    void reset();
    // Runs on Enter in the last box and on "查询".
    std::function<void()> onQuery;

private:
    void enteredIn(int box);

    QList<QLineEdit*> boxes_;
    QList<QString> captions_;
    QPushButton* query_;
    int daysBack_;
};

} // namespace stockform
} // namespace zorvel
