#pragma once
// Table models shared by the lists and grids of every window: read-only rows
// from a query, rows of a RowBuffer edited in place, and the in-memory
// "contains" filter of the pick lists.

#include "ColumnRows.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QLineEdit;
class QTableView;

namespace zorvel {

class Connection;
class IdleReading;
class RowBuffer;

struct ColumnSpec {
    // Money: an amount, shown to the cent; Price: a price per unit, shown
    // with up to 4 decimals (money::priceText).
    enum class Kind { Text, DateTime, Money, Number, Price };
    QString field;  // the column's name in the query or buffer
    QString title;
    Kind kind = Kind::Text;
    bool editable = false;
};

// Amounts, numbers and prices: right-aligned, sorted and exported as numbers.
inline bool numericKind(ColumnSpec::Kind k)
{
    return k == ColumnSpec::Kind::Money || k == ColumnSpec::Kind::Number || k == ColumnSpec::Kind::Price;
}

// Renders a database value for a cell of the given kind.
QString cellText(const QVariant& v, ColumnSpec::Kind kind);

// Beside its text, every cell of these models answers two roles, for exports
// that keep the types: the value itself (a double for amounts and numbers, a
// QDateTime for date-times, a trimmed text otherwise; NULL stays NULL) and
// its column's ColumnSpec::Kind as an int.
inline constexpr int kTypedValueRole = Qt::UserRole + 40;
inline constexpr int kColumnKindRole = Qt::UserRole + 41;
QVariant typedValue(const QVariant& v, ColumnSpec::Kind kind);

// A query listed newest first: ORDER BY stamp DESC, key DESC (or, with
// keyAscending, key ASC: the rows of one stamp in the order they were
// stored). The key is unique and never NULL; the stamp may be NULL (those
// rows come first on the server and last on the embedded file, as each back
// end sorts NULL). Both are fixed column names of the select list.
struct NewestFirstQuery {
    QString select; // "SELECT … FROM …", without WHERE
    QString where;  // the condition, without WHERE
    QVariantList binds;
    QString stamp;
    QString key;
    // A second key, when key alone may repeat (the rows of a join): ties of
    // key are ordered by it, in the same direction.
    QString tieKey;
    bool keyAscending = false;
    // The stamp is a text that sorts by time (a time code such as a
    // prescription number), ordered by its lower-case text byte by byte on
    // both back ends; otherwise a date-time column.
    bool textStamp = false;
};

// The rows of a list read a page at a time, each page continuing where the
// last one ended, in the order of the whole list.
class RowPages {
public:
    virtual ~RowPages() = default;
    // Up to limit further rows (every row left when limit < 0). Throws DbError.
    virtual QList<QVariantList> next(int limit) = 0;
    // No row is left to read.
    virtual bool done() const = 0;
    // Every selected column, in the order of a row's values; known once a
    // page was read.
    virtual QStringList fields() const = 0;
    // Pages read from the list's end: up to limit rows before the first one
    // read (all when < 0), in the list's order. Throws DbError.
    virtual QList<QVariantList> earlier(int limit) { (void)limit; return {}; }
    virtual bool earlierDone() const { return true; }
};

// The pages of a NewestFirstQuery on a connection: those a RowsModel reads
// with loadNewestFirst, or the same rows read again elsewhere (an export on a
// connection of its own). The stamp and key may name their table ("c.XH"):
// the select list gives them under their own names.
std::unique_ptr<RowPages> newestFirstPages(Connection& c, const NewestFirstQuery& q);
// How many rows the query lists, counted by the database. Throws DbError.
qint64 countRows(Connection& c, const NewestFirstQuery& q);

// Read-only rows, loaded from a query whose select list may hold more
// columns than are shown.
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(QList<ColumnSpec> columns, QObject* parent = nullptr);
    ~RowsModel() override;

    // Runs the query and keeps every selected column, shown or not.
    void load(Connection& c, const QString& sql, const QVariantList& binds = {});
    // Reads the first pageRows rows of the query; views read the next pages
    // as they scroll (fetchMore), each page continuing after the last row
    // read, so a row written meanwhile neither repeats nor hides one. The
    // rows and their order are those of the whole query read at once. Throws
    // DbError with the model left empty.
    void loadNewestFirst(Connection& c, const NewestFirstQuery& q, int pageRows);
    // Reads the first firstRows rows of pages; views read the next pages
    // (pageRows each) as they scroll, a filter reads them all. Throws
    // DbError with the model left empty.
    void loadPaged(std::unique_ptr<RowPages> pages, int firstRows, int pageRows);
    // Reads up to rows more rows. Throws DbError, with paging stopped.
    void fetchRows(int rows);
    // Reads every row not read yet. Throws DbError, with paging stopped.
    void fetchAll();
    // Pages read from the end: rows before the first one read are left.
    bool canFetchEarlier() const;
    // Reads up to rows (all when < 0) rows before the first one read and
    // puts them in front. Throws DbError, with paging stopped.
    void fetchEarlier(int rows);
    // A page that could not be read while a view scrolled or a filter
    // looked at every row: paging stops at the rows read.
    std::function<void(const QString& message)> onFetchError;
    // Runs once the last page of a paged load has been read (also when the
    // first page was the last).
    std::function<void()> onAllRead;
    void clear();
    // Every selected column, in the order of a row's values.
    const QStringList& fields() const { return fields_; }
    // The shown columns.
    const QList<ColumnSpec>& columns() const { return columns_; }
    // Every row read, with all its selected columns, held compactly
    // (ColumnRows: each cell gives back the value read, of its type).
    const ColumnRows& allRows() const { return rows_; }
    // Replaces the rows with rows of the same fields, as a load does.
    void setRows(const QList<QVariantList>& rows);
    // Replaces the rows and their fields, as a load does.
    void setRows(const QStringList& fields, const QList<QVariantList>& rows);
    void setRows(const QStringList& fields, ColumnRows rows);

    // A value by field name (shown or not); invalid when unknown.
    QVariant value(int row, const QString& field) const;
    void setValue(int row, const QString& field, const QVariant& v);
    // Background colour per row (yellow rows and the like).
    std::function<QVariant(int row)> rowBackground;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Paging;
    void setFields(const QStringList& fields);
    // Reads up to limit more rows (all when < 0) and appends them; ends the
    // paging once no row is left.
    void appendPages(int limit);
    // Ends the paging once no row is left either way; whether it ended.
    bool endPagingWhenRead();

    QList<ColumnSpec> columns_;
    std::unique_ptr<Paging> paging_;
    QStringList fields_;          // every selected column
    QList<int> shown_;            // index into fields_ per shown column
    ColumnRows rows_;
};

// The rows of a RowBuffer, edited in place. Besides the buffer's fields, a
// column may show the row's place from 1 (line numbers) or its field as a
// check box (ticks). Made without a buffer, it shows no rows until one is set.
class RowBufferModel : public QAbstractTableModel {
public:
    RowBufferModel(RowBuffer& buffer, QList<ColumnSpec> columns, QObject* parent = nullptr);
    explicit RowBufferModel(QList<ColumnSpec> columns, QObject* parent = nullptr);

    RowBuffer& buffer() { return *buffer_; }
    // The rows shown from now on: another buffer's, or none (nullptr). The
    // buffer outlives its use here.
    void setBuffer(RowBuffer* buffer);
    // The column shows the row's place, from 1, rather than its field (the
    // buffer holds the lines in their order).
    void setLineNumbers(int column);
    // The column shows its field as a check box: ticked when the field is not
    // 0; a tick writes 1 or 0. The box's text is empty.
    void setTickColumn(int column);
    bool ticked(int row) const;
    void setTicked(int row, bool on);
    // Call after the buffer was loaded, reverted or changed behind the model.
    void refresh();
    int appendRow();
    void removeRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RowBuffer* buffer_ = nullptr;
    QList<ColumnSpec> columns_;
    int lineNumbers_ = -1;
    int tick_ = -1;
};

// Keeps a row when any of the given source columns contains the text
// (letter case ignored); an empty text shows every row. A text reads every
// row a paged RowsModel has not read yet, so that it matches them all,
// unless a window reads them meanwhile (setReader): then the text filters
// the rows read at once, and each page as it arrives.
class ContainsFilter : public QSortFilterProxyModel {
public:
    explicit ContainsFilter(QList<int> columns, QObject* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setSourceModel(QAbstractItemModel* model) override;
    // Reads the searched cells of up to `rows` more source rows ahead of the
    // next text (a window waiting for input); whether rows are left.
    bool prepare(int rows);
    // What reads the rest of the source's rows while the window waits for
    // input; while it reads, a text does not wait for them.
    void setReader(IdleReading* reader);
    // Reads every row of a paged RowsModel not read yet, so that the text
    // matches them all (a choice made before they arrived, with nothing
    // let through so far). A failure goes to the rows' onFetchError.
    void readRest();
    // While the reader reads, a view with a text brings no page of its own
    // (a few rows let through would have it read page after page at once).
    bool canFetchMore(const QModelIndex& parent) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // Reads the searched cells of the source rows up to `row`.
    void readKeys(int row) const;

    QList<int> columns_;
    QString text_;
    QString foldedText_;
    QPointer<IdleReading> reader_;
    // The searched cells of each source row looked at so far, case-folded
    // and joined: read from the model once, not at every keystroke; a
    // row's key goes when the row or one before it changes.
    mutable TextList keys_;
    QList<QMetaObject::Connection> watching_;
};

// A search box over a list: typing filters (an all-blank text switches the
// filter off and empties the box), Down and Up move the list's current row.
// Enter runs onEnter (a picker chooses its current row); without one, Enter
// applies the filter. Either way Enter never reaches the window's default
// button.
void bindSearchBox(QLineEdit* box, QTableView* view, ContainsFilter* filter, std::function<void()> onEnter = {});
// The same over a search of one's own (a list the database searches): it is
// given the trimmed text, or an empty one to switch the search off.
void bindSearchBox(QLineEdit* box, QTableView* view, std::function<void(const QString& text)> search,
                   std::function<void()> onEnter = {});

// A read-only list view: whole rows selected, one at a time.
void setupListView(QTableView* view);
// A new read-only list over a model.
QTableView* readOnlyList(QAbstractItemModel* model, QWidget* parent);
// Narrow widths for a list of the model's columns (a prescription's lines,
// a visit's charges), so that the amounts and counts at the end still show
// on a 1024-pixel screen: by field and kind, never narrower than the title.
void setCompactWidths(QTableView* view, const RowsModel& model);

} // namespace zorvel
