#pragma once
// Printouts that have no template of their own in the database: a picture
// (the income charts) and a grid (the combined query's result). The program
// writes their template itself and shows it in the report engine's preview,
// from which it prints or is saved as PDF.

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

class QTableView;

namespace zorvel {
struct LoginContext;
class PagedRowsModel;
}

namespace zorvel::pageprint {

// A landscape A4 page: the clinic's name [YYMC], the title [BT] and the line
// [FBT] above, the picture filling the rest. Its dataset is pictureData().
QByteArray pictureTemplate(const QImage& picture);
reports::ReportData pictureData();
// The picture's size in pixels for the page, at print resolution.
QSize picturePixels();

// A grid as it is shown: an empty page header in 14-point type, the column
// titles on every page, a row per row with its texts wrapping in their cells,
// and the page footer "第 [PAGE#] 页  共 [PAGES#] 页          [DATE#:yyyy-MM-dd]"
// with a line of two blanks under it. The columns share the page in
// proportion to their longest texts (a very long one, as an address, wraps)
// in the largest type up to 9 points: portrait when it fits in 8 points,
// else landscape. When even landscape would need type under 7 points, each
// row prints as two or more lines of cells, its columns in their order, the
// titles above arranged as the cells are, and a heavier rule over each row;
// so no column is cut and a value as an ID number or a date and time stays on
// one line. The grid is given as its column titles, which columns are
// numbers (right-aligned) and each row's shown texts.
struct Grid {
    QStringList titles;
    QList<bool> numeric;
    QList<QStringList> rows;
};
// The template and the dataset it prints.
struct GridPrint {
    QByteArray rmf;
    reports::ReportData data;
    int linesPerRow = 1;
};
// A heading, when given, fills the page header.
GridPrint gridPrint(const Grid& grid, const QString& name, const QString& heading = {});

// Loads the template, binds the rows and the answers (YYMC as the print
// sequence gives it), prepares and previews. A template that does not load
// gives the print sequence's download-failure message. True when previewed.
bool preview(LoginContext& ctx, QWidget* parent, const QByteArray& rmf, const reports::ReportData& data,
             reports::VariableAnswers answers);

// A paged list's rows as its view shows them, printed as a grid (above)
// under the title: every row counted first; none, or more than maxRows,
// are refused with a notice; the rows are read again on a worker behind
// the export's progress window. True when previewed.
bool previewList(LoginContext& ctx, QWidget* parent, PagedRowsModel& rows, const QTableView* view,
                 const QString& title, int maxRows);

} // namespace zorvel::pageprint
