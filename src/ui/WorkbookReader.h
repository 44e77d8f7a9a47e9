#pragma once
// Reads the first sheet of an XLSX workbook back: the sheet's name and its
// cells as the file holds them, for a sheet that was exported, filled in by
// hand in a spreadsheet program and brought back. Only what such a sheet
// needs is read: the zip container (stored or deflated entries), the shared
// strings, inline strings, numbers, booleans and formulas' cached values.

#include <QList>
#include <QString>
#include <stdexcept>

namespace zorvel::workbook {

struct Cell {
    enum class Type { Empty, Number, Text, Boolean, Error };
    Type type = Type::Empty;
    QString text;      // as stored: the number's text for a number cell
    double number = 0; // a number cell's value
    bool isEmpty() const { return type == Type::Empty || (type == Type::Text && text.trimmed().isEmpty()); }
};

struct Sheet {
    QString name;
    // Row by row from the sheet's first row (row 1 at index 0), each row's
    // cells from column A; rows and cells the file leaves out are empty.
    QList<QList<Cell>> rows;
    // The cell at a 0-based row and column; an empty cell beyond the rows.
    Cell cell(int row, int column) const;
};

// The file is no workbook this reader can read; what() is the reason in UTF-8.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString& reason);
    QString reason() const { return reason_; }

private:
    QString reason_;
};

// The first sheet of the workbook at path. Throws ReadError.
Sheet readFirstSheet(const QString& path);

// "A", "B" … "Z", "AA" …: the letters of a 0-based column.
QString columnLetters(int column);

} // namespace zorvel::workbook
