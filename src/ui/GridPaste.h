#pragma once
// Rows copied from a spreadsheet (tab-separated text on the clipboard)
// pasted into an editable grid as new rows: the cells are matched to the
// grid's columns in order and checked as if typed, and one bad cell refuses
// the whole paste.

#include <QList>
#include <QString>
#include <QStringList>

namespace zorvel {
class RowBufferModel;
}

namespace zorvel::paste {

struct Column {
    enum class Kind { Text, Number, Integer };
    QString title;
    Kind kind = Kind::Text;
    QStringList choices; // a pick list: the cell must be one of them, or empty
};

struct Result {
    QList<QStringList> rows; // one cell per column, trimmed
    QString error;           // names the row and column of the first bad cell
    bool ok() const { return error.isEmpty(); }
};

// Splits the text into rows and cells as spreadsheets write them (tabs and
// line ends, quoted cells that hold either), drops a first row that repeats
// the column titles and blank rows, and checks every cell: numbers with
// digits and at most one decimal point (the number cells' editor), whole
// numbers with digits only, pick-list cells one of their choices.
Result parse(const QString& text, const QList<Column>& columns);

// Appends the rows to the model through setData, column by column (as typed,
// so pinyin is proposed), skipping empty cells; returns the model row of the
// first one appended.
int append(RowBufferModel* model, const QList<QStringList>& rows);

} // namespace zorvel::paste
