#pragma once
// Saves the rows of a list or grid to a file, in one of three forms:
// - an XLSX workbook: one sheet, the column titles as a bold first row that
//   stays in view, numbers and amounts as number cells (amounts with two
//   decimals), date-times as date cells, everything else as text, each column
//   as wide as its longest text;
// - tab-separated text with the extension ".xls" (UTF-16 with its byte-order
//   mark, the form spreadsheet programs read as Unicode text);
// - an HTML page holding one table.
// Cell types come from the models' kTypedValueRole and kColumnKindRole
// (TableModels.h); a model without them is written from its display texts.

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace zorvel::gridexport {

enum class Format { Xlsx, TabText, Html };

// "xlsx", "xls", "html".
QString extension(Format f);
// The save dialog's choice for the format: "Excel 工作簿 (*.xlsx)" …
QString filterText(Format f);
// The path with "." and the format's extension appended, unless it already
// ends in it (letter case ignored).
QString withExtension(const QString& path, Format f);

// A file that could not be written; what() is the reason in UTF-8.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& reason);
    QString reason() const { return reason_; }

private:
    QString reason_;
};

struct Options {
    QList<int> columns; // the model's columns to write, in this order; empty: all of them
    QString title;      // the sheet's name and the page's title; empty: "Sheet1" / none
};

// Writes every row of the model (its rows are asked for in order, so a model
// that loads its rows on demand is read through once). Throws ExportError.
void write(const QAbstractItemModel& model, const QString& path, Format f, const Options& options = {});

// The width of a text in spreadsheet character units: wide (CJK, full-width)
// characters count two, others one.
int textUnits(const QString& text);

// The columns a view shows, in the order it shows them.
QList<int> shownColumns(const QTableView* view);

// The folder the save dialog starts in: "Export" in the program's folder,
// created when missing.
QString exportFolder();
// "导出文件-20240301日期": the name the save dialog suggests.
QString suggestedName();

// The save dialog of every export: starts in exportFolder() with
// suggestedName(), offers the filters; the chosen extension is appended
// unless the name has it, and an existing file is replaced only when the user
// agrees ("系统提示", Cancel preset). Returns the path and sets *chosen to the
// chosen filter's index; empty when the user cancelled.
QString chooseFile(QWidget* parent, const QStringList& filters, const QStringList& extensions, int* chosen);

// "导出": asks for a file with the save dialog (the formats as its choices),
// writes the view's shown columns and rows and tells the user where they went
// or why they did not. Returns the path written; empty when the user cancelled
// or the file could not be written.
QString exportView(QWidget* parent, const QTableView* view, const QString& title = {},
                   const QList<Format>& formats = {Format::Xlsx, Format::TabText, Format::Html});

// "已导出到：" and the path; "导出失败：" and the reason.
QString doneMessage(const QString& path);
QString failureMessage(const QString& reason);

} // namespace zorvel::gridexport
