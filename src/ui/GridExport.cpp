#include "GridExport.h"

#include "Messages.h"
#include "TableModels.h"
#include "db/Money.h"
#include "db/ProgramHome.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

namespace zorvel::gridexport {

namespace {

// Excel's limits: rows of a sheet (the title row included), characters of a
// cell and of a sheet name.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxCellText = 32767;
constexpr int kMaxSheetName = 31;
// Column widths are measured over the titles and this many rows.
constexpr int kWidthSampleRows = 2000;

struct Cell {
    enum class Type { Empty, Text, Number, DateTime };
    Type type = Type::Empty;
    QString text;     // what the list shows
    double number = 0;
    QDateTime time;
    bool money = false;
};

Cell cellAt(const QAbstractItemModel& model, int row, int column)
{
    const QModelIndex i = model.index(row, column);
    Cell c;
    const QVariant shown = i.data(Qt::DisplayRole);
    c.text = shown.toString();
    QVariant v = i.data(kTypedValueRole);
    const QVariant kind = i.data(kColumnKindRole);
    if (!v.isValid() && !kind.isValid())
        v = shown; // a model of its own: the display value's own type decides
    if (!kind.isValid() || kind.toInt() != static_cast<int>(ColumnSpec::Kind::Text)) {
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            c.type = Cell::Type::Number;
            c.money = kind.isValid() && kind.toInt() == static_cast<int>(ColumnSpec::Kind::Money);
            // An amount goes out as the list shows it, to the cent, so that a
            // sum over the sheet gives the reports' totals.
            c.number = c.money ? money::fromCents(money::cents(v.toDouble())) : v.toDouble();
            return c;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            c.time = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
            if (c.time.isValid()) {
                c.type = Cell::Type::DateTime;
                return c;
            }
            break;
        default:
            break;
        }
    }
    c.type = c.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
    return c;
}

QList<int> columnsOf(const QAbstractItemModel& model, const Options& options)
{
    if (!options.columns.isEmpty())
        return options.columns;
    QList<int> all;
    for (int c = 0; c < model.columnCount(); ++c)
        all << c;
    return all;
}

QString titleOf(const QAbstractItemModel& model, int column)
{
    return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

int textUnits(const QString& text)
{
    int units = 0;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3)
            || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60)
            || (u >= 0xffe0 && u <= 0xffe6);
        units += wide ? 2 : 1;
    }
    return units;
}

namespace {

QString sheetName(const QString& title)
{
    QString name = title;
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        name.remove(bad);
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    name = name.left(kMaxSheetName);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

QString openFailure(const QString& path, const QString& why)
{
    return QStringLiteral("无法写入文件 %1（%2）").arg(QDir::toNativeSeparators(path), why);
}

// --- XLSX ------------------------------------------------------------------

struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

void writeXlsx(const QAbstractItemModel& model, const QString& path, const Options& options)
{
    const QList<int> columns = columnsOf(model, options);
    const int rows = model.rowCount();
    if (rows + 1 > kMaxSheetRows)
        throw ExportError(QStringLiteral("XLSX 工作表最多容纳 %1 行，本结果有 %2 行，请缩小查询范围或导出为其他格式")
                              .arg(kMaxSheetRows - 1)
                              .arg(rows));

    // The workbook is built beside the target and moved over it when whole,
    // so a failure never leaves half a file under the chosen name.
    const QString part = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE; // rows go to disk as they are written
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(partName.constData(), &opts));
    if (!wb)
        throw ExportError(openFailure(path, QStringLiteral("内存不足")));
    const QByteArray name = sheetName(options.title).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), name.constData());
    if (!ws)
        throw ExportError(openFailure(path, QStringLiteral("工作表名称无效")));

    lxw_format* head = workbook_add_format(wb.get());
    format_set_bold(head);
    format_set_bg_color(head, 0xE6EBF1);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_align(head, LXW_ALIGN_CENTER);
    lxw_format* money = workbook_add_format(wb.get());
    format_set_num_format(money, "0.00");
    lxw_format* stamp = workbook_add_format(wb.get());
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format* day = workbook_add_format(wb.get());
    format_set_num_format(day, "yyyy-mm-dd");

    // Widths first: the streamed sheet writes its columns before its rows.
    QList<int> widths;
    for (int c : columns)
        widths << textUnits(titleOf(model, c));
    for (int r = 0; r < std::min(rows, kWidthSampleRows); ++r)
        for (int k = 0; k < columns.size(); ++k)
            widths[k] = std::max(widths[k], textUnits(model.index(r, columns[k]).data().toString()));
    for (int k = 0; k < columns.size(); ++k) {
        const auto col = static_cast<lxw_col_t>(k);
        worksheet_set_column(ws, col, col, std::clamp(widths[k] + 2, 6, 60), nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);

    for (int k = 0; k < columns.size(); ++k) {
        const QByteArray t = titleOf(model, columns[k]).toUtf8();
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(k), t.constData(), head);
    }
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int k = 0; k < columns.size(); ++k) {
            const auto col = static_cast<lxw_col_t>(k);
            const Cell c = cellAt(model, r, columns[k]);
            switch (c.type) {
            case Cell::Type::Empty:
                break;
            case Cell::Type::Number:
                worksheet_write_number(ws, row, col, c.number, c.money ? money : nullptr);
                break;
            case Cell::Type::DateTime: {
                const QDate d = c.time.date();
                const QTime t = c.time.time();
                lxw_datetime dt{d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
                worksheet_write_datetime(ws, row, col, &dt, t == QTime(0, 0) ? day : stamp);
                break;
            }
            case Cell::Type::Text: {
                const QByteArray t = c.text.left(kMaxCellText).toUtf8();
                worksheet_write_string(ws, row, col, t.constData(), nullptr);
                break;
            }
            }
        }
    }

    const lxw_error err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR) {
        QFile::remove(part);
        throw ExportError(openFailure(path, QString::fromUtf8(lxw_strerror(err))));
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(part);
        throw ExportError(openFailure(path, QStringLiteral("原文件无法替换")));
    }
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw ExportError(openFailure(path, QStringLiteral("无法改名")));
    }
}

// --- text forms ----------------------------------------------------------------

void commit(QSaveFile& file, const QString& path)
{
    if (!file.commit())
        throw ExportError(openFailure(path, file.errorString()));
}

void openForWriting(QSaveFile& file, const QString& path)
{
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(openFailure(path, file.errorString()));
}

// A cell of a tab-separated line: its tabs and line breaks become blanks.
QString tabCell(QString text)
{
    for (QChar& ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            ch = QLatin1Char(' ');
    return text;
}

void writeTabText(const QAbstractItemModel& model, const QString& path, const Options& options)
{
    const QList<int> columns = columnsOf(model, options);
    QSaveFile file(path);
    openForWriting(file, path);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf16LE);
    out.setGenerateByteOrderMark(true);
    QStringList line;
    for (int c : columns)
        line << tabCell(titleOf(model, c));
    out << line.join(QLatin1Char('\t')) << "\r\n";
    for (int r = 0; r < model.rowCount(); ++r) {
        line.clear();
        for (int c : columns)
            line << tabCell(model.index(r, c).data().toString());
        out << line.join(QLatin1Char('\t')) << "\r\n";
    }
    out.flush();
    commit(file, path);
}

void writeHtml(const QAbstractItemModel& model, const QString& path, const Options& options)
{
    const QList<int> columns = columnsOf(model, options);
    QSaveFile file(path);
    openForWriting(file, path);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << options.title.toHtmlEscaped()
        << "</title>\n<style>\ntable { border-collapse: collapse; font-family: 'Noto Sans CJK SC', sans-serif; "
           "font-size: 10pt; }\nth, td { border: 1px solid #a0a8b4; padding: 2px 6px; white-space: nowrap; }\n"
           "th { background: #e6ebf1; }\ntd.n { text-align: right; }\n</style>\n</head>\n<body>\n";
    if (!options.title.isEmpty())
        out << "<h3>" << options.title.toHtmlEscaped() << "</h3>\n";
    out << "<table>\n<thead>\n<tr>";
    for (int c : columns)
        out << "<th>" << titleOf(model, c).toHtmlEscaped() << "</th>";
    out << "</tr>\n</thead>\n<tbody>\n";
    for (int r = 0; r < model.rowCount(); ++r) {
        out << "<tr>";
        for (int c : columns) {
            const Cell cell = cellAt(model, r, c);
            out << (cell.type == Cell::Type::Number ? "<td class=\"n\">" : "<td>") << cell.text.toHtmlEscaped()
                << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n</body>\n</html>\n";
    out.flush();
    commit(file, path);
}

// A file in a folder that is missing fails before anything is written.
void checkFolder(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw ExportError(openFailure(path, QStringLiteral("文件夹不存在")));
}

} // namespace

ExportError::ExportError(const QString& reason)
    : std::runtime_error(reason.toStdString())
    , reason_(reason)
{
}

QString extension(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::TabText:
        return QStringLiteral("xls");
    case Format::Html:
        return QStringLiteral("html");
    }
    return {};
}

QString filterText(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("Excel 工作簿 (*.xlsx)");
    case Format::TabText:
        return QStringLiteral("制表符分隔文本 (*.xls)");
    case Format::Html:
        return QStringLiteral("网页 (*.html)");
    }
    return {};
}

QString withExtension(const QString& path, Format f)
{
    const QString ext = QLatin1Char('.') + extension(f);
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

void write(const QAbstractItemModel& model, const QString& path, Format f, const Options& options)
{
    checkFolder(path);
    switch (f) {
    case Format::Xlsx:
        writeXlsx(model, path, options);
        return;
    case Format::TabText:
        writeTabText(model, path, options);
        return;
    case Format::Html:
        writeHtml(model, path, options);
        return;
    }
}

QList<int> shownColumns(const QTableView* view)
{
    QList<int> out;
    const QHeaderView* h = view->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            out << logical;
    }
    return out;
}

QString exportFolder()
{
    QDir home(home::folder());
    home.mkpath(QStringLiteral("Export"));
    return home.filePath(QStringLiteral("Export"));
}

QString suggestedName()
{
    return QStringLiteral("导出文件-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("日期");
}

QString doneMessage(const QString& path)
{
    return QStringLiteral("已导出到：") + QDir::toNativeSeparators(path);
}

QString failureMessage(const QString& reason)
{
    return QStringLiteral("导出失败：") + reason;
}

QString chooseFile(QWidget* parent, const QStringList& filters, const QStringList& extensions, int* chosen)
{
    QFileDialog dialog(parent, QStringLiteral("导出"), QDir(exportFolder()).filePath(suggestedName()));
    dialog.setObjectName(QStringLiteral("GridExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, whose overwrite question goes through Messages below,
    // after the extension has been settled.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const int at = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    const QString ext = QLatin1Char('.') + extensions.value(at);
    QString path = dialog.selectedFiles().constFirst();
    if (!path.endsWith(ext, Qt::CaseInsensitive))
        path += ext;
    if (QFileInfo::exists(path)
        && !Messages::instance().confirm(parent, QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QFileInfo(path).fileName()),
                                         Messages::Default::Cancel))
        return {};
    if (chosen)
        *chosen = at;
    return path;
}

QString exportView(QWidget* parent, const QTableView* view, const QString& title, const QList<Format>& formats)
{
    if (!view->model() || formats.isEmpty())
        return {};
    QStringList filters, extensions;
    for (Format f : formats) {
        filters << filterText(f);
        extensions << extension(f);
    }
    int chosen = 0;
    const QString path = chooseFile(parent, filters, extensions, &chosen);
    if (path.isEmpty())
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        write(*view->model(), path, formats.value(chosen), {shownColumns(view), title});
    } catch (const ExportError& e) {
        QApplication::restoreOverrideCursor();
        Messages::instance().notice(parent, failureMessage(e.reason()));
        return {};
    }
    QApplication::restoreOverrideCursor();
    Messages::instance().notice(parent, doneMessage(path));
    return path;
}

} // namespace zorvel::gridexport
