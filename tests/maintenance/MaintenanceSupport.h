#pragma once
// Helpers of the maintenance tests: the administrator, and cells of a grid
// found by their column titles.

#include "shell/ShellTestSupport.h"
#include "support/Operators.h"

#include <QAbstractItemModel>
#include <QTableView>

namespace zorvel::test {

inline LoginContext administratorOn(Connection& c)
{
    return loggedIn(c, QStringLiteral("Admin"), QStringLiteral("信息科"));
}

inline int columnTitled(const QAbstractItemModel* m, const QString& title)
{
    for (int col = 0; col < m->columnCount(); ++col)
        if (m->headerData(col, Qt::Horizontal).toString() == title)
            return col;
    return -1;
}

// The shown texts of one column, top to bottom.
inline QStringList columnTexts(const QTableView* grid, const QString& title)
{
    const QAbstractItemModel* m = grid->model();
    const int col = columnTitled(m, title);
    QStringList out;
    for (int row = 0; row < m->rowCount(); ++row)
        out << m->index(row, col).data().toString();
    return out;
}

// Types into a cell as the grid's editor hands it over.
inline bool setCell(QTableView* grid, int row, const QString& title, const QString& text)
{
    QAbstractItemModel* m = grid->model();
    return m->setData(m->index(row, columnTitled(m, title)), text, Qt::EditRole);
}

inline int rowWith(const QTableView* grid, const QString& title, const QString& text)
{
    return static_cast<int>(columnTexts(grid, title).indexOf(text));
}

} // namespace zorvel::test
