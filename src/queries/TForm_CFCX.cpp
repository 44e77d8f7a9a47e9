/*
 * Runs a lookup window for charge lines, found by prescription number, visit number or time span,
 * with the drugs of the current line listed beneath. The rules object holds both table models; the
 * window feeds it input and reacts to the views. A query fills the upper list and makes its first
 * row current, and that change of row, like a later move or click, loads the drugs through
 * showDrugs. The checked radio button is the only record of the query type, so by() is asked
 * afresh whenever the type matters.
 */
#include "TForm_CFCX.h"

#include "QueryForms.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_CFCX::TForm_CFCX(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_CFCX"));
    setWindowTitle(QStringLiteral("处方查询"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1000, 660);

    // Left: the query type and its fields.
    auto* types = new QGroupBox(QStringLiteral("查询类型"), this);
    byNumber_ = new QRadioButton(QStringLiteral("按处方号查询"), types);
    byTime_ = new QRadioButton(QStringLiteral("按时间查询"), types);
    byVisit_ = new QRadioButton(QStringLiteral("按就诊号查询"), types);
    auto* typeLayout = new QVBoxLayout(types);
    for (QRadioButton* r : {byNumber_, byTime_, byVisit_}) {
        typeLayout->addWidget(r);
        // Switching type fires toggled twice, once for the button going off and once for the one
        // going on. Acting only on the latter runs byChanged once per switch.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                byChanged();
        });
    }

    number_ = new QLineEdit(this);
    numberLabel_ = new QLabel(this);
    numberLabel_->setBuddy(number_);
    const QDateTime now = QDateTime::currentDateTime();
    // The span runs from the same clock time seven days ago up to now: opened at 15:00 on the
    // 10th, it starts at 15:00 on the 3rd.
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);
    fromLabel_ = new QLabel(queryform::fromCaption(), this);
    fromLabel_->setBuddy(from_);
    from_->setAccessibleName(queryform::fromCaption());
    toLabel_ = new QLabel(queryform::toCaption(), this);
    toLabel_->setBuddy(to_);
    to_->setAccessibleName(queryform::toCaption());
    auto* fields = new QGridLayout;
    fields->addWidget(numberLabel_, 0, 0, 1, 2);
    fields->addWidget(number_, 1, 0, 1, 2);
    fields->addWidget(fromLabel_, 2, 0);
    fields->addWidget(from_, 2, 1);
    fields->addWidget(toLabel_, 3, 0);
    fields->addWidget(to_, 3, 1);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(types);
    leftLayout->addLayout(fields);
    leftLayout->addStretch(1);
    // Measured while the number box and the time boxes all still count in the layout, before
    // byChanged hides one set. The fixed width keeps the lists from shifting when the type
    // changes.
    left->setFixedWidth(left->sizeHint().width() + 8);

    // Right: the lines above, the drugs of the clicked line below.
    lines_ = queryform::resultList(&rules_.lines(), QStringLiteral("收费项目"), this);
    drugs_ = queryform::resultList(&rules_.drugs(), QStringLiteral("处方药品信息"), this);
    // Who refunded and when, beside the amount: in view at 1024 pixels, the
    // other details after them.
    QHeaderView* titles = lines_->horizontalHeader();
    // Only the view's order changes; model column numbers stay as they are. Each move shifts other
    // sections, so the present place is looked up by visualIndex every time. With columns A, B, C
    // and the wanted order C, A: C goes from 2 to 0, A is then found at 1 and stays there. A title
    // without a column is skipped and leaves no gap, since the target advances only on a match.
    int at = 0;
    for (const char* title : {"就诊号", "处方号", "姓名", "收费项目", "金额", "退费操作员", "退费时间"})
        for (int c = 0; c < rules_.lines().columns().size(); ++c)
            if (rules_.lines().columns()[c].title == QString::fromUtf8(title))
                titles->moveSection(titles->visualIndex(c), at++);
    rules_.lines().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    const queryform::LookupBar bar =
        queryform::lookupBar(this, lines_, [this](const QList<int>& columns) { return rules_.exportRows(columns); });
    connect(bar.query, &QAction::triggered, this, &TForm_CFCX::queryClicked);
    auto* reprint = new QAction(QStringLiteral("发票重打"), lines_);
    // For a list without actions, value(0) gives null and insertAction then appends, so no check
    // is needed.
    lines_->insertAction(lines_->actions().value(0), reprint); // first in the list's menu
    auto* exportDrugs = new QAction(QStringLiteral("导出"), drugs_);
    drugs_->addAction(exportDrugs);
    drugs_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(reprint, &QAction::triggered, this, &TForm_CFCX::reprintCurrent);
    connect(exportDrugs, &QAction::triggered, this, [this] { queryform::exportList(this, drugs_); });
    // Covers a click on the row that is already current, for which currentRowChanged stays silent.
    connect(lines_, &QTableView::clicked, this, &TForm_CFCX::showDrugs);
    // Covers the keyboard and the row set by queryClicked. The selection model belongs to the
    // model the view has now; a later setModel would replace it and drop this connection.
    connect(lines_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDrugs(current); });
    auto* page = new QTabWidget(this);
    page->addTab(drugs_, QStringLiteral("处方药品信息"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(lines_);
    split->addWidget(page);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto* body = new QHBoxLayout;
    body->addWidget(left);
    body->addWidget(split, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar.bar);
    layout->addLayout(body);
    // action() searches just these four; the drug list's own "导出" is not among them.
    actions_ = {bar.query, bar.exportLines, bar.exit, reprint};

    connect(number_, &QLineEdit::returnPressed, this, &TForm_CFCX::queryClicked);
    form::enterChain({from_, to_}, [this] { queryClicked(); });

    // Opening: an empty number, the last seven days, by time.
    number_->clear();
    // At this point the window is not visible yet, so byChanged sets captions and visibility but
    // leaves the focus alone.
    byTime_->setChecked(true);
    byChanged();
}

QRadioButton* TForm_CFCX::choice(PrescriptionQuery::By b) const
{
    switch (b) {
    case PrescriptionQuery::By::PrescriptionNumber:
        return byNumber_;
    case PrescriptionQuery::By::Time:
        return byTime_;
    case PrescriptionQuery::By::VisitNumber:
        return byVisit_;
    }
    // Reached only by a value outside the enumeration. Without a default branch the compiler can
    // warn when a new query type has no button.
    return nullptr;
}

QAction* TForm_CFCX::action(const QString& caption) const
{
    return queryform::actionByCaption(actions_, caption);
}

PrescriptionQuery::By TForm_CFCX::by() const
{
    if (byNumber_->isChecked())
        return PrescriptionQuery::By::PrescriptionNumber;
    if (byVisit_->isChecked())
        return PrescriptionQuery::By::VisitNumber;
    // Time is also the answer when no button is checked.
    return PrescriptionQuery::By::Time;
}

void TForm_CFCX::byChanged()
{
    const PrescriptionQuery::By b = by();
    const bool time = b == PrescriptionQuery::By::Time;
    const QString caption = b == PrescriptionQuery::By::VisitNumber ? QStringLiteral("请输入就诊号")
                                                                    : QStringLiteral("请输入处方号");
    numberLabel_->setText(caption);
    number_->setAccessibleName(caption);
    // The element type is spelled out because labels and line edits are different pointer types,
    // from which a braced list cannot deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{numberLabel_, number_})
        w->setVisible(!time);
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel_, from_, toLabel_, to_})
        w->setVisible(time);
    if (isVisible())
        (time ? from_ : number_)->setFocus(Qt::OtherFocusReason);
}

void TForm_CFCX::queryClicked()
{
    const PrescriptionQuery::By b = by();
    // The lambda borrows locals by reference, so it is good only for the duration of this call.
    // When the lookup reports failure, columns, current row and focus stay as they were.
    if (!queryform::runLookup(this, b == PrescriptionQuery::By::Time, from_, to_, number_,
                              [&](const QString& from, const QString& to) {
                                  return rules_.query(b, number_->text(), from, to);
                              }))
        return;
    lines_->resizeColumnsToContents();
    drugs_->resizeColumnsToContents();
    if (rules_.lines().rowCount() > 0) {
        // Making the first row current also triggers showDrugs, so the lower list is filled
        // without a click.
        lines_->setCurrentIndex(rules_.lines().index(0, 0));
        lines_->setFocus(Qt::OtherFocusReason);
    }
}

void TForm_CFCX::showDrugs(const QModelIndex& index)
{
    // currentRowChanged also delivers an invalid index, when the list loses its current row.
    if (!index.isValid())
        return;
    // This runs as a slot, and an exception must not travel through Qt's event handling, so a
    // database error ends here as a message. The view shows the rules' own model, so the row
    // number can be passed on unchanged.
    try {
        rules_.showDrugs(index.row());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    drugs_->resizeColumnsToContents();
}

void TForm_CFCX::reprintCurrent()
{
    const QModelIndex current = lines_->currentIndex();
    if (!current.isValid()) {
        Messages::instance().notice(this, PrescriptionQuery::nothingToPrintMessage());
        return;
    }
    rules_.reprint(this, current.row());
}

} // namespace zorvel
