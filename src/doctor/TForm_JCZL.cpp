/*
 * Orders examinations and treatments for the patient in the caller's header. panel_ edits the
 * lines inside order_ directly, so there is no second copy to keep in step. Saving runs in a fixed
 * order: finish open edits, store, print the sheet, drop the lines, close. Any outcome other than
 * Saved leaves the window open with its message shown. The context is kept by reference and must
 * outlive the window.
 */
#include "TForm_JCZL.h"

#include "ItemLinesPanel.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridDelegates.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_JCZL::TForm_JCZL(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , order_(ctx, header)
{
    setObjectName(QStringLiteral("TForm_JCZL"));
    setWindowTitle(QStringLiteral("检查治疗"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(960, 640));

    QToolBar* bar = form::toolBar(this);
    QAction* remove = form::addTool(bar, QStringLiteral("删除"));
    QAction* cancel = form::addTool(bar, QStringLiteral("取消"));
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    bar->addSeparator();
    QAction* save = form::addTool(bar, QStringLiteral("保存"));
    actions_ = {remove, cancel, exit, save};

    panel_ = new ItemLinesPanel(order_.lines(), QStringLiteral("收费明细"), this);
    // A new line gets the same added values however it was added, so the argument is ignored.
    panel_->addedValues = [this](ItemLinesPanel::AddedBy) { return order_.addedValues(); };
    QTableView* grid = panel_->lineGrid();
    grid->setColumnHidden(ExaminationOrder::Hidden, true);
    auto* numbers = new NumberDelegate(grid);
    grid->setItemDelegateForColumn(ExaminationOrder::Price, numbers);
    grid->setItemDelegateForColumn(ExaminationOrder::Quantity, numbers);
    // Created without choices; they are set at the end of the constructor, once the departments
    // have been read.
    departments_ = new PickListDelegate(grid);
    grid->setItemDelegateForColumn(ExaminationOrder::ExecutingDepartment, departments_);
    grid->setColumnWidth(ExaminationOrder::Item, 220);
    for (int c : {ExaminationOrder::Price, ExaminationOrder::Quantity, ExaminationOrder::Amount})
        grid->setColumnWidth(c, 90);
    for (int c : {ExaminationOrder::Department, ExaminationOrder::ExecutingDepartment})
        grid->setColumnWidth(c, 120);
    panel_->setTotalColumns(ExaminationOrder::Price, ExaminationOrder::Amount);

    connect(remove, &QAction::triggered, panel_, &ItemLinesPanel::deleteCurrentLine);
    connect(cancel, &QAction::triggered, panel_, &ItemLinesPanel::dropLines);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    connect(save, &QAction::triggered, this, &TForm_JCZL::saveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(panel_);

    // Opening: the item list, empty lines, the pick list, an empty search.
    try {
        // A DbError here is shown and the window still opens. If open() throws, the department
        // choices are not set either, as both share this try block.
        panel_->open();
        departments_->setChoices(order_.lines().executionDepartments());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    panel_->searchBox()->setFocus();
}

bool TForm_JCZL::hasUnsavedWork() const
{
    return order_.lines().hasLines();
}

void TForm_JCZL::reject()
{
    // An edit still open in the grid has to be finished first, so that hasUnsavedWork judges the
    // lines as the user sees them.
    panel_->finishEditing();
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

QAction* TForm_JCZL::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_JCZL::saveClicked()
{
    panel_->finishEditing();
    const ExaminationOrder::SaveResult result = order_.save();
    // Nothing to save and no visit are ordinary notices, while a failure shows its text through
    // plain(). All three return before printing and closing, so the user can correct the order and
    // save again.
    switch (result.outcome) {
    case ExaminationOrder::Outcome::Saved:
        break;
    case ExaminationOrder::Outcome::NothingToSave:
    case ExaminationOrder::Outcome::NoVisit:
        Messages::instance().notice(this, result.message);
        return;
    case ExaminationOrder::Outcome::Failed:
        Messages::instance().plain(this, result.message);
        return;
    }
    // The lines are stored: the window closes whatever becomes of the sheet,
    // so that they cannot be stored a second time.
    printSheet(result.prescriptionNumber);
    panel_->dropLines();
    // accept() goes round reject(), so no question about unsaved work appears after a successful
    // save.
    accept();
}

// Catches the DbError itself, so a sheet that cannot be read or printed does not keep saveClicked
// from dropping the stored lines and closing.
void TForm_JCZL::printSheet(const QString& prescriptionNumber)
{
    try {
        const reports::PrintJob job = order_.sheet(prescriptionNumber);
        // The print sequence reads the clinic's name into the context it is
        // given; this window holds the login's context read-only.
        LoginContext printing = ctx_;
        // The copy lives only for this call, so what the report sets in its members is gone
        // afterwards and ctx_ stays as it was.
        reports::printReport(printing, this, job);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

} // namespace zorvel
