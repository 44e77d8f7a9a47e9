/*
 * Turns clipboard text into checked rows, then writes them to a model, in two separate steps.
 * parse splits the text, drops titles and blank rows and returns either complete rows or an error
 * with no rows, without touching a model. append does no checking of its own, so it should get
 * only rows from a result that is ok().
 */
#include "GridPaste.h"

#include "TableModels.h"

#include <QRegularExpression>

namespace zorvel::paste {

namespace {

// Rows of cells, reading quoted cells ("a""b", cells holding tabs or line ends).
QList<QStringList> split(const QString& text)
{
    // One pass with two flags: quoted, where tabs and line ends are plain text, and atCellStart,
    // the only place a quote can open a quoted cell. So "a""b" gives a"b, while 5"x keeps its
    // quote.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool atCellStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && atCellStart) {
            quoted = true;
            atCellStart = false;
        } else if (c == QLatin1Char('\t')) {
            row << cell;
            cell.clear();
            atCellStart = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR LF is one line end; taken as two it would add an empty row and shift the row
            // numbers in error messages.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            atCellStart = true;
        } else {
            cell += c;
            atCellStart = false;
        }
    }
    // Takes in a last row without a line end. Text that does end in one leaves both empty, so no
    // extra row appears.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

bool blank(const QStringList& row)
{
    for (const QString& c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

Result parse(const QString& text, const QList<Column>& columns)
{
    // Neither pattern allows a sign. The number pattern takes "5." and ".5" but also a lone ".",
    // which is refused separately below; nine digits keep an integer within 32 bits.
    static const QRegularExpression number(QStringLiteral("^\\d{0,12}(\\.\\d{0,6})?$"));
    static const QRegularExpression integer(QStringLiteral("^\\d{1,9}$"));
    Result out;
    QList<QStringList> rows = split(text);
    // A first row of column titles, as copied with the sheet's header.
    if (!rows.isEmpty()) {
        // Titles are compared by position and empty cells are let through, but a single other text
        // makes the row data. An entirely blank row is not taken for titles.
        bool titles = !blank(rows.first());
        for (qsizetype i = 0; titles && i < rows.first().size(); ++i) {
            const QString c = rows.first().at(i).trimmed();
            titles = c.isEmpty() || (i < columns.size() && c == columns.at(i).title);
        }
        if (titles)
            rows.removeFirst();
    }
    int line = 0;
    for (const QStringList& raw : rows) {
        // Counted before blank rows are skipped, so messages give the row's place in the pasted
        // text, not counting a removed title row.
        ++line;
        if (blank(raw))
            continue;
        QStringList cells;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QString cell = raw.at(i).trimmed();
            if (i >= columns.size()) {
                // Empty cells beyond the last column are dropped; one with text refuses the paste.
                if (!cell.isEmpty()) {
                    out.error = QStringLiteral("第%1行第%2列“%3”：表格只有%4列，粘贴未进行！")
                                    .arg(line)
                                    .arg(i + 1)
                                    .arg(cell)
                                    .arg(columns.size());
                    return {{}, out.error};
                }
                continue;
            }
            const Column& col = columns.at(i);
            const auto bad = [&](const QString& why) {
                // The three texts go in with one arg call, so a "%1" inside a pasted cell is not
                // replaced in turn.
                return QStringLiteral("第%1行“%2”列：“%3”%4，粘贴未进行！").arg(line).arg(col.title, cell, why);
            };
            if (!cell.isEmpty()) {
                if (col.kind == Column::Kind::Number && (!number.match(cell).hasMatch() || cell == QLatin1String(".")))
                    return {{}, bad(QStringLiteral("不是数字"))};
                if (col.kind == Column::Kind::Integer && !integer.match(cell).hasMatch())
                    return {{}, bad(QStringLiteral("不是整数"))};
                if (!col.choices.isEmpty() && !col.choices.contains(cell))
                    return {{}, bad(QStringLiteral("不在可选项（%1）之中").arg(col.choices.join(QStringLiteral("、"))))};
            }
            cells << cell;
        }
        // Short rows are filled up, giving every returned row exactly one cell per column.
        while (cells.size() < columns.size())
            cells << QString();
        out.rows << cells;
    }
    if (out.rows.isEmpty())
        out.error = QStringLiteral("剪贴板中没有可以粘贴的数据！");
    return out;
}

int append(RowBufferModel* model, const QList<QStringList>& rows)
{
    // Taken before anything is appended; with no rows to add, it is an index one past the last
    // row.
    const int first = model->rowCount();
    for (const QStringList& cells : rows) {
        const int row = model->appendRow();
        for (int col = 0; col < cells.size() && col < model->columnCount(); ++col)
            if (!cells.at(col).isEmpty())
                model->setData(model->index(row, col), cells.at(col), Qt::EditRole);
    }
    return first;
}

} // namespace zorvel::paste
