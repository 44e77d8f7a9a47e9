#pragma once
// An exported workbook read back by an independent reader (openpyxl).

#include <QJsonObject>
#include <QString>

namespace zorvel::test {

// The sheet's title, its frozen cell, the rows as [type, value, number
// format, bold] lists and the column widths; empty (and the test failed)
// when the file cannot be read.
QJsonObject readWorkbook(const QString& path);

} // namespace zorvel::test
