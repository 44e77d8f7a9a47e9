#pragma once
// Rows copied from a spreadsheet (tab-separated text on the clipboard)
// pasted into an editable grid as new rows: the cells are matched to the
// grid's columns, by the names of a header row or else in the grid's order,
// and checked as if typed, and one bad cell refuses the whole paste.

#include <QList>
#include <QString>
#include <QStringList>

namespace zorvel {
class RowBufferModel;
}

namespace zorvel::paste {

struct Column {
    enum class Kind { Text, Number, Integer };
    QString title;       // the grid's caption
    QString field;       // the stored column's name; a header may name it instead
    Kind kind = Kind::Text;
    QStringList choices; // a pick list: the cell must be one of them, or empty
    bool required = false; // a header row must name it
};

struct Result {
    QList<QStringList> rows; // one cell per column in the grid's order, trimmed
    QString error;           // names the row and column of the first bad cell
    bool ok() const { return error.isEmpty(); }
};

// Splits the text into rows and cells as spreadsheets write them (tabs and
// line ends, quoted cells that hold either) and drops blank rows.
//
// A first row that names columns (any of its cells a column's caption, or
// at least half of them field names in any letter case) is a header and is
// never taken as data: the cells below are placed by the names, in
// whatever order the sheet has them. A header naming a column the grid
// does not have, naming one twice, or leaving out a required column
// refuses the paste, naming them; so does a filled cell under a header
// cell left blank. Without a header the cells are taken in the grid's
// order.
//
// Every cell is checked: numbers with digits and at most one decimal point
// (the number cells' editor), whole numbers with digits only, pick-list
// cells one of their choices, and no text with a NUL character. Messages
// count rows as the pasted sheet does, its header being row 1.
Result parse(const QString& text, const QList<Column>& columns);

// Appends the rows to the model through setData, column by column (as typed,
// so pinyin is proposed), skipping empty cells; returns the model row of the
// first one appended.
int append(RowBufferModel* model, const QList<QStringList>& rows);

} // namespace zorvel::paste
