#include "QueryForms.h"

#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/TableModels.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableView>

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

void exportList(QWidget* window, const QTableView* list)
{
    gridexport::exportView(window, list, window->windowTitle());
}

} // namespace zorvel::queryform
