#pragma once
// An exported workbook read back by an independent reader (openpyxl); an
// exported XML spreadsheet (".xls") read back cell by cell.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <ostream>

namespace zorvel::test {

// The sheet's title, its frozen cell, the rows as [type, value, number
// format, bold] lists and the column widths; empty (and the test failed)
// when the file cannot be read.
QJsonObject readWorkbook(const QString& path);

// A cell of an XML spreadsheet: its style, its data type and text (all
// empty for an empty cell).
struct SheetCell {
    QString style, type, text;
    bool operator==(const SheetCell&) const = default;
};
void PrintTo(const SheetCell& c, std::ostream* os);

// The rows of the sheet and, when asked, its name; empty (and the test
// failed) when the file is not well-formed.
QList<QList<SheetCell>> readXmlSheet(const QString& path, QString* sheetName = nullptr);

} // namespace zorvel::test
