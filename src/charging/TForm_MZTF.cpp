/*
 * Lets a cashier refund one prescription of a visit. A query by visit number loads the
 * prescription list through desk_; making a row current loads its details, and desk_ decides
 * whether charge lines or drug rows are on show. The refund works on the current row, so query and
 * selection must come first. Database errors from these steps are shown as messages and leave the
 * dialog open; only a completed refund closes it.
 */
#include "TForm_MZTF.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// Sets the default width before callers widen single columns with setColumnWidth, which then
// overrides it for those columns.
QTableView* listOf(RowsModel& model, QWidget* parent)
{
    QTableView* v = readOnlyList(&model, parent);
    v->horizontalHeader()->setDefaultSectionSize(96);
    return v;
}

} // namespace

TForm_MZTF::TForm_MZTF(const LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , desk_(ctx)
{
    setObjectName(QStringLiteral("TForm_MZTF"));
    setWindowTitle(QStringLiteral("门诊退费"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1060, 640));

    QToolBar* bar = form::toolBar(this);
    QAction* refund = form::addTool(bar, QStringLiteral("退费"));
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    // action() searches this list by caption, so a new tool button has to be added here to be
    // found.
    actions_ = {refund, exit};
    connect(refund, &QAction::triggered, this, &TForm_MZTF::refundClicked);
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    visit_ = new QLineEdit(this);
    visit_->setMaximumWidth(160);
    auto* caption = new QLabel(QStringLiteral("请输入就诊号:"), this);
    caption->setBuddy(visit_);
    query_ = new QPushButton(QStringLiteral("查询"), this);
    // Enter in the visit box already queries through returnPressed. A dialog's auto-default button
    // would be clicked by the same key and run the query a second time.
    query_->setAutoDefault(false);
    connect(query_, &QPushButton::clicked, this, &TForm_MZTF::queryClicked);
    connect(visit_, &QLineEdit::returnPressed, this, &TForm_MZTF::queryClicked);
    auto* hint = new QLabel(QStringLiteral("输入就诊号后请点击【查询】键，然后再点击需要退费的项目，按【退费】键进行退费操作。"),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #2050a0;"));
    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(visit_);
    top->addWidget(query_);
    top->addSpacing(16);
    top->addWidget(hint, 1);

    prescriptions_ = listOf(desk_.prescriptions(), this);
    prescriptions_->setColumnWidth(1, 120);
    prescriptions_->setColumnWidth(6, 160);
    chargeLines_ = listOf(desk_.chargeLines(), this);
    drugRows_ = listOf(desk_.drugRows(), this);
    drugRows_->setColumnWidth(0, 160);
    details_ = new QStackedWidget(this);
    details_->addWidget(chargeLines_);
    details_->addWidget(drugRows_);
    // Both signals are needed: currentRowChanged covers the keyboard and selection from code,
    // while clicked reloads the details of a row that is already current.
    connect(prescriptions_, &QTableView::clicked, this, &TForm_MZTF::showDetails);
    connect(prescriptions_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDetails(current); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(prescriptions_, 2);
    layout->addWidget(details_, 3);

    details_->setCurrentWidget(chargeLines_);
    visit_->setFocus();
}

// The stack holds nothing but the two table views, so the cast fits whichever page is current.
QTableView* TForm_MZTF::shownDetails() const
{
    return qobject_cast<QTableView*>(details_->currentWidget());
}

// The caption must match the button text exactly; an unknown one gives nullptr, which callers have
// to check.
QAction* TForm_MZTF::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_MZTF::queryClicked()
{
    try {
        if (!desk_.query(visit_->text())) {
            Messages::instance().notice(this, RefundDesk::queryFirstMessage());
            return;
        }
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Goes back to the charge lines first, so that a visit without prescriptions does not leave
    // the drug page of an earlier one in front.
    details_->setCurrentWidget(chargeLines_);
    // Replaces the fixed column widths set in the constructor with widths that fit the loaded
    // rows.
    prescriptions_->resizeColumnsToContents();
    if (desk_.prescriptions().rowCount() > 0)
        prescriptions_->setCurrentIndex(desk_.prescriptions().index(0, 0));
}

void TForm_MZTF::showDetails(const QModelIndex& index)
{
    // The selection model reports an invalid index when no row is current any more.
    if (!index.isValid())
        return;
    try {
        desk_.showDetails(index.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Switches pages only after the load succeeded; after an error the former page stays in front.
    details_->setCurrentWidget(desk_.detail() == RefundDesk::Detail::DrugRows ? drugRows_ : chargeLines_);
}

void TForm_MZTF::refundClicked()
{
    const QModelIndex current = prescriptions_->currentIndex();
    if (visit_->text().trimmed().isEmpty() || !desk_.queried() || !current.isValid()) {
        Messages::instance().notice(this, RefundDesk::queryFirstMessage());
        return;
    }
    // An empty question means there is nothing to confirm, and the refund call follows at once.
    const QString question = desk_.confirmation(current.row());
    if (!question.isEmpty() && !Messages::instance().confirm(this, question))
        return;
    Refund::Result r;
    try {
        r = desk_.refund(current.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    if (r.outcome == Refund::Outcome::Refunded) {
        Messages::instance().notice(this, RefundDesk::doneMessage());
        accept();
        return;
    }
    Messages::instance().notice(this, r.message);
    showDetails(current); // the refund columns as they stand now
}

} // namespace zorvel
