#pragma once
// Saves the rows of a list or grid to a file, in one of three forms:
// - an XLSX workbook: one sheet, the column titles as a bold first row that
//   stays in view, numbers and amounts as number cells (amounts with two
//   decimals), date-times as date cells, everything else as text, each column
//   as wide as its longest text;
// - the same sheet as an XML spreadsheet (the 2003 form) with the extension
//   ".xls", which Excel and LibreOffice Calc open as a sheet;
// - an HTML page holding one table, its cells marked with the same types
//   for a spreadsheet that opens it.
// A date-time that has not happened (EmptyDate) is left blank in each.
// Cell types come from the models' kTypedValueRole and kColumnKindRole
// (TableModels.h); a model without them is written from its display texts.
//
// The window's "导出" writes on a worker thread while a progress window
// counts the rows and offers 取消 (Esc asks first): the window keeps
// painting and its timers run. The file is written beside the target under
// a temporary name and takes the target's name only when whole; a 取消 or a
// failure leaves neither.

#include "TableModels.h"
#include "db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace zorvel::gridexport {

enum class Format { Xlsx, Xls, Html };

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
// that loads its rows on demand is read through once), on the calling
// thread. Throws ExportError.
void write(const QAbstractItemModel& model, const QString& path, Format f, const Options& options = {});

// The rows of an export as the worker reads them: per row the values of the
// exported columns, in order, as the database gives them (a date-time as
// its stored text "yyyy-MM-dd hh:mm:ss" or as the server's date-time). Made
// on the window's thread; everything else is called on the worker, which
// also deletes it, so a source that reads the database opens a connection
// of its own there.
class SourceRows {
public:
    virtual ~SourceRows() = default;
    // The rows it gives, for the progress bar.
    virtual int rowCount() const = 0;
    // The next row's values; false after the last row. Throws DbError or
    // ExportError.
    virtual bool next(QVariantList& values) = 0;
};

// The exported columns (their titles and kinds: a cell is typed as a list
// of that kind shows it) and their rows.
struct Source {
    QList<ColumnSpec> columns;
    std::unique_ptr<SourceRows> rows;
};

// The rows of a view's model, copied on the window's thread for the worker:
// the stored values of a RowsModel (through any proxies over it), the typed
// cells of any other model.
Source sourceOf(const QAbstractItemModel& model, const QList<int>& columns);

// The rows of a list that reads its pages from the database (a paged
// RowsModel), read again on the worker a batch at a time, on a connection of
// its own opened with settings: pages makes the list's pages anew over that
// connection. rows is how many the list holds, counted beforehand for the
// progress. columns are the model's, typed and titled as it shows them.
using PagesMaker = std::function<std::unique_ptr<RowPages>(Connection& c)>;
Source pagedSource(const RowsModel& model, const QList<int>& columns, const ConnectionSettings& settings,
                   PagesMaker pages, int rows);

// How a background export ended.
struct Outcome {
    enum class Kind { Written, Cancelled, Failed };
    Kind kind = Kind::Failed;
    QString reason; // Failed: why, for failureMessage()
};

// Writes the source on a worker thread while a modal progress window
// (object name "ExportProgress") shows the rows written and offers 取消;
// Esc and closing the window ask first. Returns when the worker is done.
// The file appears only when written whole.
Outcome writeInBackground(QWidget* parent, Source source, const QString& path, Format f, const Options& options = {});

// The shown texts of the source's rows (a printout's), read on a worker
// thread behind the same progress window; *texts is set only when every row
// was read (kind Written).
Outcome textsInBackground(QWidget* parent, Source source, QList<QStringList>* texts);

// "要取消导出吗？已写出的部分不会保留。"
QString cancelQuestion();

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

// A list's own way to give its rows to an export (a list that reads its
// pages from the database reads them again on the worker): the source of the
// given model columns.
using SourceMaker = std::function<Source(const QList<int>& columns)>;

// "导出": asks for a file with the save dialog (the formats as its choices),
// writes the view's shown columns and rows in the background
// (writeInBackground; the rows from sourceOf the view's model unless rows
// is given) and tells the user where they went or why they did not.
// Returns the path written; empty when the user cancelled or the file could
// not be written.
QString exportView(QWidget* parent, const QTableView* view, const QString& title = {},
                   const QList<Format>& formats = {Format::Xlsx, Format::Xls, Format::Html},
                   const SourceMaker& rows = {});

// "已导出到：" and the path; "导出失败：" and the reason.
QString doneMessage(const QString& path);
QString failureMessage(const QString& reason);

} // namespace zorvel::gridexport
