/*
 * Shows a patient list, that patient's prescriptions and their drug lines in nested splitters,
 * each fed by a model of the DrugReturn rules. Control runs through the current rows: choosing a
 * patient makes its first prescription current, and that row change makes the rules choose the
 * prescription. The return command works on the prescription that is current, asks the question
 * the rules word for it, and acts only after a yes. Each handler that calls the database shows a
 * DbError as a message and leaves the window open.
 */
#include "TForm_YFTY.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

QTableView* listOf(RowsModel& model, QWidget* parent)
{
    QTableView* v = readOnlyList(&model, parent);
    v->horizontalHeader()->setDefaultSectionSize(84);
    return v;
}

// Adding content to the box's layout makes the box its parent, so the splitter a list was created
// in gives it up and holds the box instead.
QGroupBox* boxed(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return box;
}

} // namespace

TForm_YFTY::TForm_YFTY(const LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_YFTY"));
    setWindowTitle(QStringLiteral("药房退药"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1100, 640));

    QToolBar* bar = form::toolBar(this);
    QAction* giveBack = form::addTool(bar, QStringLiteral("退药"));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    actions_ = {giveBack, exit};
    connect(giveBack, &QAction::triggered, this, &TForm_YFTY::returnClicked);
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    auto* split = new QSplitter(Qt::Horizontal, this);
    patients_ = listOf(rules_.patients(), split);
    patients_->setColumnWidth(0, 90);
    split->addWidget(boxed(QStringLiteral("患者列表"), patients_, split));
    auto* right = new QSplitter(Qt::Vertical, split);
    prescriptions_ = listOf(rules_.prescriptions(), right);
    prescriptions_->setColumnWidth(1, 120);
    prescriptions_->setColumnWidth(8, 160);
    right->addWidget(boxed(QStringLiteral("已发药处方"), prescriptions_, right));
    lines_ = listOf(rules_.lines(), right);
    lines_->setColumnWidth(0, 50);
    lines_->setColumnWidth(1, 50);
    lines_->setColumnWidth(2, 180);
    right->addWidget(boxed(QStringLiteral("处方药品信息"), lines_, right));
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    // 240 and 860 share out the 1100 asked for above; on a smaller window the splitter scales
    // them.
    split->setSizes({240, 860});

    // A click on another row reaches patientChosen twice, at the press through currentRowChanged
    // and at the release through clicked, so that handler has to bear repeats.
    connect(patients_, &QTableView::clicked, this, &TForm_YFTY::patientChosen);
    connect(patients_, &QTableView::doubleClicked, this, &TForm_YFTY::patientChosen);
    // The arrows choose as a click does (a click on the current patient reads
    // the list anew); Enter moves on to the next list.
    connect(patients_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm_YFTY::patientChosen);
    // No click handler is needed here: a prescription is chosen when its row becomes current, by
    // mouse, by keys or by patientChosen.
    connect(prescriptions_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm_YFTY::prescriptionChosen);
    connect(patients_, &QTableView::activated, prescriptions_, qOverload<>(&QWidget::setFocus));
    connect(prescriptions_, &QTableView::activated, lines_, qOverload<>(&QWidget::setFocus));

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(split);

    // Caught here so that a failed read still leaves a window that opens.
    try {
        rules_.loadPatients();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

QAction* TForm_YFTY::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_YFTY::patientChosen(const QModelIndex& index)
{
    // The selection model reports an invalid index when no row is current any more.
    if (!index.isValid())
        return;
    try {
        rules_.choosePatient(index.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // This row change leads to prescriptionChosen, so no second click is needed. After a failed
    // read the return above keeps it from running.
    if (rules_.prescriptions().rowCount() > 0)
        prescriptions_->setCurrentIndex(rules_.prescriptions().index(0, 0));
}

void TForm_YFTY::prescriptionChosen(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    try {
        rules_.choosePrescription(index.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

void TForm_YFTY::returnClicked()
{
    const QModelIndex current = prescriptions_->currentIndex();
    // Row -1 tells the rules that no prescription is current. An empty question ends the command
    // without a message.
    const QString question = rules_.confirmation(current.isValid() ? current.row() : -1);
    if (question.isEmpty())
        return;
    if (!Messages::instance().confirm(this, question))
        return;
    DrugReturn::Outcome outcome = DrugReturn::Outcome::NoPrescription;
    try {
        // The same row the question was worded for, so what is returned is what the user agreed
        // to.
        outcome = rules_.returnDrugs(current.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Any outcome other than Returned gets the not-dispensed message.
    Messages::instance().notice(this, outcome == DrugReturn::Outcome::Returned ? DrugReturn::returnedMessage()
                                                                               : DrugReturn::notDispensedMessage());
}

} // namespace zorvel
