/*
 * Looks up refunds either by prescription number or by time. The constructor binds the list to the
 * model inside rules_, and queryClicked() lets rules_ refill that model, so the dialog holds no
 * rows itself. The toolbar, Enter in the number box and Enter at the end of the time boxes all
 * lead to queryClicked(), which reads the choice and the inputs afresh on each call.
 */
#include "TForm_TFCX.h"

#include "QueryForms.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {
// Gives the box its caption twice: as a label with the box as its buddy, and as the accessible
// name that a screen reader announces.
QLabel* captionOf(QWidget* box, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(box);
    box->setAccessibleName(caption);
    return label;
}
} // namespace

TForm_TFCX::TForm_TFCX(const LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_TFCX"));
    setWindowTitle(QStringLiteral("退费查询"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1000, 620);

    number_ = new QLineEdit(this);
    number_->setMinimumWidth(140);
    auto* types = new QGroupBox(QStringLiteral("查询类型"), this);
    byNumber_ = new QRadioButton(QStringLiteral("按处方号查询"), types);
    byTime_ = new QRadioButton(QStringLiteral("按时间查询"), types);
    auto* typeLayout = new QHBoxLayout(types);
    typeLayout->addWidget(byNumber_);
    typeLayout->addWidget(byTime_);
    // Both ends are taken from one reading of the clock, so the opening range is exactly seven
    // days.
    const QDateTime now = QDateTime::currentDateTime();
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);

    auto* top = new QHBoxLayout;
    top->addWidget(captionOf(number_, QStringLiteral("请输入处方号"), this));
    top->addWidget(number_);
    top->addSpacing(8);
    top->addWidget(types);
    top->addSpacing(8);
    top->addWidget(captionOf(from_, queryform::fromCaption(), this));
    top->addWidget(from_);
    top->addWidget(captionOf(to_, queryform::toCaption(), this));
    top->addWidget(to_);
    top->addStretch(1);

    lines_ = queryform::resultList(&rules_.lines(), QStringLiteral("退费项目"), this);
    rules_.lines().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    const queryform::LookupBar bar =
        queryform::lookupBar(this, lines_, [this](const QList<int>& columns) { return rules_.exportRows(columns); });
    actions_ = {bar.query, bar.exportLines, bar.exit};
    connect(bar.query, &QAction::triggered, this, &TForm_TFCX::queryClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar.bar);
    layout->addLayout(top);
    layout->addWidget(lines_, 1);

    connect(number_, &QLineEdit::returnPressed, this, &TForm_TFCX::queryClicked);
    form::enterChain({from_, to_}, [this] { queryClicked(); });

    // Opening: an empty number, the last seven days, by time.
    number_->clear();
    byTime_->setChecked(true);
    from_->setFocus(Qt::OtherFocusReason);
}

// Whatever is not PrescriptionNumber counts as time, matching the test in queryClicked().
QRadioButton* TForm_TFCX::choice(RefundQuery::By b) const
{
    return b == RefundQuery::By::PrescriptionNumber ? byNumber_ : byTime_;
}

QAction* TForm_TFCX::action(const QString& caption) const
{
    return queryform::actionByCaption(actions_, caption);
}

// runLookup() is told whether the time range applies, and calls back with the two ends as text.
// The callback refers to b on this function's stack, so it must not be kept after runLookup()
// returns. When the lookup reports false, the column widths and the current row stay as they were.
void TForm_TFCX::queryClicked()
{
    const RefundQuery::By b = byNumber_->isChecked() ? RefundQuery::By::PrescriptionNumber : RefundQuery::By::Time;
    if (!queryform::runLookup(this, b == RefundQuery::By::Time, from_, to_, number_,
                              [&](const QString& from, const QString& to) {
                                  return rules_.query(b, number_->text(), from, to);
                              }))
        return;
    lines_->resizeColumnsToContents();
    // The first row becomes current so that the keyboard can go on from there; an empty result has
    // no such row.
    if (rules_.lines().rowCount() > 0)
        lines_->setCurrentIndex(rules_.lines().index(0, 0));
}

} // namespace zorvel
