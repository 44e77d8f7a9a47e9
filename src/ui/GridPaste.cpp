/*
 * Turns copied sheet text into checked rows in the grid's column order, then adds such rows to a
 * model. parse() splits the text, decides whether the first filled row is a header, maps the
 * sheet's columns to the grid's and checks cell by cell. The first failure returns a message and
 * no rows, and parse() never touches a model, so a refused text leaves the grid unchanged.
 * append() is a separate step for the rows of a successful parse().
 */
#include "GridPaste.h"

#include "TableModels.h"
#include "db/Connection.h"

#include <QRegularExpression>

namespace zorvel::paste {

namespace {

// Rows of cells, reading quoted cells ("a""b", cells holding tabs or line ends).
QList<QStringList> split(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // A quote opens a quoted cell only as its first character; later in an unquoted cell it is
    // kept as text, as in 5"6.
    bool atCellStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside a quoted cell stands for one quote, so "a""b" reads as
                // a"b. The second one is skipped, or it would close the cell.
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
            // CR LF is one line end. Counted as two it would add a blank row after each line and
            // put the row numbers in the messages out.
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
    // Keeps a last line that has no line end, while a text that does end in one gets no extra row.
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

// The grid column a header cell names, by caption or by field name; -1 for none.
int namedColumn(const QString& name, const QList<Column>& columns)
{
    // Captions must match exactly, field names in any letter case; the first matching column wins.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column& col = columns.at(i);
        if (name == col.title || (!col.field.isEmpty() && name.compare(col.field, Qt::CaseInsensitive) == 0))
            return static_cast<int>(i);
    }
    return -1;
}

// A header row: a cell is a column's caption, or at least half the filled
// cells are field names (a data row may hold one short code such as "GG").
bool namesColumns(const QStringList& row, const QList<Column>& columns)
{
    int filled = 0;
    int fields = 0;
    for (const QString& c : row) {
        const QString name = c.trimmed();
        if (name.isEmpty())
            continue;
        ++filled;
        const int at = namedColumn(name, columns);
        if (at >= 0 && name == columns.at(at).title)
            return true;
        if (at >= 0)
            ++fields;
    }
    // With three filled cells, two field names make a header (4 >= 3) and one does not (2 < 3).
    // The test for fields > 0 keeps a row without any name from passing as 0 >= 0.
    return fields > 0 && 2 * fields >= filled;
}

QString quoted(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << QStringLiteral("“%1”").arg(n);
    return out.join(QStringLiteral("、"));
}

// Where the cells of each sheet column go in the grid, read from its header
// row (-1 under a blank header cell); the message why when the names do not fit.
QString placeByHeader(const QStringList& header, int line, const QList<Column>& columns, QList<int>& place)
{
    QStringList unknown;
    QStringList twice;
    // Indexed by grid column, so a caption and the field name of the same column also count as
    // naming it twice.
    QList<bool> named(columns.size(), false);
    for (const QString& cell : header) {
        const QString name = cell.trimmed();
        const int at = name.isEmpty() ? -1 : namedColumn(name, columns);
        if (!name.isEmpty() && at < 0)
            unknown << shownNulText(name);
        else if (at >= 0 && named[at])
            twice << name;
        if (at >= 0)
            named[at] = true;
        // Blank header cells get an entry too, so that an index into place stays the sheet's
        // column index.
        place << at;
    }
    if (!unknown.isEmpty()) {
        QStringList titles;
        for (const Column& col : columns)
            titles << col.title;
        // The names go in with a single arg() call, so a "%1" inside a pasted name is not taken
        // for a placeholder.
        return QStringLiteral("第%1行的列名%2不是本表格的列（本表格的列：%3），粘贴未进行！")
            .arg(line)
            .arg(quoted(unknown), titles.join(QStringLiteral("、")));
    }
    if (!twice.isEmpty())
        return QStringLiteral("第%1行的列名%2重复，粘贴未进行！").arg(line).arg(quoted(twice));
    QStringList missing;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).required && !named.at(i))
            missing << columns.at(i).title;
    if (!missing.isEmpty())
        return QStringLiteral("第%1行的列名中缺少必需的列%2，粘贴未进行！").arg(line).arg(quoted(missing));
    return {};
}

} // namespace

Result parse(const QString& text, const QList<Column>& columns)
{
    // Either side of the point may be empty, so "5." and ".5" pass; a lone "." would pass too and
    // is refused separately below. Signs and thousands separators do not match.
    static const QRegularExpression number(QStringLiteral("^\\d{0,12}(\\.\\d{0,6})?$"));
    // Nine digits at most keep the value within a 32-bit int.
    static const QRegularExpression integer(QStringLiteral("^\\d{1,9}$"));
    Result out;
    const QList<QStringList> rows = split(text);
    qsizetype first = 0;
    // Leading blank rows are skipped but still counted: after two of them the header is row 3 in
    // the messages.
    while (first < rows.size() && blank(rows.at(first)))
        ++first;
    // A first row that names columns, as copied with the sheet's header.
    const bool header = first < rows.size() && namesColumns(rows.at(first), columns);
    QList<int> place;
    if (header) {
        const QString refused = placeByHeader(rows.at(first), static_cast<int>(first + 1), columns, place);
        if (!refused.isEmpty())
            return {{}, refused};
        ++first;
    }
    for (qsizetype r = first; r < rows.size(); ++r) {
        const QStringList& raw = rows.at(r);
        const int line = static_cast<int>(r + 1);
        if (blank(raw))
            continue;
        // Starts with one empty cell per grid column, so a short sheet row still gives a full row.
        QStringList cells(columns.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QString cell = raw.at(i).trimmed();
            // With a header whose place is {2, 0}, the sheet's first cell goes to grid column 2
            // and its second to column 0; cells beyond the header's end have no place. Without a
            // header, cell i goes to column i.
            const int at = header ? (i < place.size() ? place.at(i) : -1) : (i < columns.size() ? static_cast<int>(i) : -1);
            if (at < 0) {
                // Empty surplus cells, such as those from trailing tabs, lose nothing and are let
                // through.
                if (cell.isEmpty())
                    continue;
                const QString why = header ? QStringLiteral("这一列没有列名")
                                           : QStringLiteral("表格只有%1列").arg(columns.size());
                return {{}, QStringLiteral("第%1行第%2列“%3”：%4，粘贴未进行！").arg(line).arg(i + 1).arg(shownNulText(cell), why)};
            }
            const Column& col = columns.at(at);
            const auto bad = [&](const QString& why) {
                return QStringLiteral("第%1行“%2”列：“%3”%4，粘贴未进行！").arg(line).arg(col.title, shownNulText(cell), why);
            };
            // An empty cell passes every check, even in a required column or a pick list; append()
            // then does not set it.
            if (!cell.isEmpty()) {
                if (cell.contains(QChar(0)))
                    return {{}, bad(QStringLiteral("含有空字符（U+0000），不能保存"))};
                if (col.kind == Column::Kind::Number && (!number.match(cell).hasMatch() || cell == QLatin1String(".")))
                    return {{}, bad(QStringLiteral("不是数字"))};
                if (col.kind == Column::Kind::Integer && !integer.match(cell).hasMatch())
                    return {{}, bad(QStringLiteral("不是整数"))};
                if (!col.choices.isEmpty() && !col.choices.contains(cell))
                    return {{}, bad(QStringLiteral("不在可选项（%1）之中").arg(col.choices.join(QStringLiteral("、"))))};
            }
            cells[at] = cell;
        }
        out.rows << cells;
    }
    // Reached with no rows when the text was empty, blank or only a header.
    if (out.rows.isEmpty())
        out.error = QStringLiteral("剪贴板中没有可以粘贴的数据！");
    return out;
}

int append(RowBufferModel* model, const QList<QStringList>& rows)
{
    // Taken before anything is added, so it is the first new row; with no rows to append it is
    // simply the row count.
    const int first = model->rowCount();
    for (const QStringList& cells : rows) {
        const int row = model->appendRow();
        // Cells are matched to model columns by position, so the columns given to parse() must be
        // in the model's order. Cells beyond the model's last column are dropped.
        for (int col = 0; col < cells.size() && col < model->columnCount(); ++col)
            if (!cells.at(col).isEmpty())
                model->setData(model->index(row, col), cells.at(col), Qt::EditRole);
    }
    return first;
}

} // namespace zorvel::paste
