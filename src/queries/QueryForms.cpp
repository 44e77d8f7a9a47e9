/*
 * Builds the controls that look-up windows have in common and runs their query step. lookupBar
 * connects the exit and both export actions itself but leaves the query action for the window to
 * connect. Either export action ends in exportList, which takes the caption through ReportReading,
 * so a note added to the window's title stays out of the export.
 */
#include "QueryForms.h"

#include "ReportReading.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>

namespace zorvel::queryform {

void addField(QGridLayout* grid, int row, const QString& caption, QWidget* box)
{
    form::addRow(grid, row, caption, box);
    box->setAccessibleName(caption);
}

QTableView* resultList(QAbstractItemModel* model, const QString& name, QWidget* parent)
{
    QTableView* v = readOnlyList(model, parent);
    v->setAccessibleName(name);
    v->horizontalHeader()->setDefaultSectionSize(96);
    v->setTabKeyNavigation(false); // Tab leaves the list for the next control
    return v;
}

void exportList(QWidget* window, const QTableView* list, const gridexport::SourceMaker& rows)
{
    gridexport::exportView(window, list, ReportReading::plainCaption(window),
                           {gridexport::Format::Xlsx, gridexport::Format::Xls, gridexport::Format::Html}, rows);
}

QString fromCaption()
{
    return QStringLiteral("起始时间");
}

QString toCaption()
{
    return QStringLiteral("终止时间");
}

LookupBar lookupBar(QDialog* window, QTableView* list, const gridexport::SourceMaker& rows)
{
    LookupBar b;
    b.bar = form::toolBar(window);
    b.query = form::addTool(b.bar, QStringLiteral("查询"));
    b.exportLines = form::addTool(b.bar, QStringLiteral("导出"));
    b.bar->addSeparator();
    b.exit = form::addTool(b.bar, QStringLiteral("退出"));
    QObject::connect(b.exit, &QAction::triggered, window, &QDialog::reject);
    auto* exportFromMenu = new QAction(QStringLiteral("导出"), list);
    list->addAction(exportFromMenu);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The lambda keeps its own copy of rows, since the caller's reference may be gone by the time
    // an action fires. list is held as a bare pointer: it must live as long as the window, whose
    // destruction ends these connections.
    for (QAction* a : {b.exportLines, exportFromMenu})
        QObject::connect(a, &QAction::triggered, window, [window, list, rows] { exportList(window, list, rows); });
    return b;
}

QAction* actionByCaption(const QList<QAction*>& actions, const QString& caption)
{
    // Captions are compared exactly, and the first match wins when two are equal.
    for (QAction* a : actions)
        if (a->text() == caption)
            return a;
    return nullptr;
}

bool runLookup(QWidget* window, bool byTime, QLineEdit* from, QLineEdit* to, QLineEdit* number,
               const std::function<QString(const QString& from, const QString& to)>& run)
{
    QString start, end;
    // Without byTime the boxes are not read at all, so run gets two empty strings.
    if (byTime && !form::readTimeRange(window, from, to, &start, &end, fromCaption(), toCaption()))
        return false;
    try {
        // An empty answer means the query ran. Only a DbError is caught here; anything else run
        // throws reaches the caller.
        const QString refused = run(start, end);
        if (!refused.isEmpty()) {
            Messages::instance().notice(window, refused);
            number->setFocus(Qt::OtherFocusReason);
            return false;
        }
    } catch (const DbError& e) {
        Messages::instance().plain(window, e.message());
        return false;
    }
    return true;
}

} // namespace zorvel::queryform
