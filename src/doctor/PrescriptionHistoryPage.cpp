/*
 * Lets the doctor search earlier prescriptions, look at their lines and act on one through a
 * right-click menu. The searching and reading is done by PrescriptionHistory, whose two models the
 * tables show; this class turns its DbErrors into messages. Moving the current row loads the lines
 * and tells the window through the chosen callback. Deleting and reprinting start from the list's
 * current row, and a deletion ends with a new search.
 */
#include "PrescriptionHistoryPage.h"

#include "PrescriptionHistory.h"
#include "PrescriptionSave.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// Rows of the history list its columns are fitted to.
constexpr int kHistorySizedRows = 50;

} // namespace

PrescriptionHistoryPage::PrescriptionHistoryPage(LoginContext& ctx, bool western, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
{
    auto* top = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    for (const char* caption : {"姓名", "处方号", "按日期查询"}) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), this);
        group->addButton(r);
        // The position in choices_ is the meaning: browse() takes 0 as name, 1 as number and
        // anything else as time.
        choices_ << r;
        top->addWidget(r);
    }
    choices_[2]->setChecked(true);
    search_ = new QLineEdit(this);
    search_->setAccessibleName(QStringLiteral("查询内容"));
    from_ = form::timeBox(this, QDateTime::currentDateTime().addDays(-7));
    to_ = form::timeBox(this, QDateTime::currentDateTime().addDays(1));
    top->addWidget(search_, 1);
    for (auto [caption, box] : {std::pair{QStringLiteral("起始"), from_}, std::pair{QStringLiteral("终止"), to_}}) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(box);
        top->addWidget(l);
        top->addWidget(box);
    }
    auto* browseButton = new QPushButton(QStringLiteral("浏览"), this);
    connect(browseButton, &QPushButton::clicked, this, &PrescriptionHistoryPage::browse);
    top->addWidget(browseButton);

    rules_ = std::make_unique<PrescriptionHistory>(ctx_, !western);
    // Further pages are read while the list scrolls, outside the try block of browse(), so their
    // errors need a way of their own to the user.
    rules_->rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    list_ = new QTableView(this);
    list_->setModel(&rules_->rows());
    setupListView(list_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A week lists thousands of rows: the columns fit the rows on screen and
    // those next to them, not every row.
    list_->horizontalHeader()->setResizeContentsPrecision(kHistorySizedRows);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    // With no current row the index is invalid and row() is -1, which empties the lines.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showLines(current.row()); });

    linesView_ = new QTableView(this);
    linesView_->setModel(&rules_->lines());
    setupListView(linesView_);
    linesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto menuAt = [this](QTableView* view) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QTableView::customContextMenuRequested, this, [this, view](const QPoint& at) {
            QMenu menu(this);
            QAction* del = menu.addAction(QStringLiteral("删除此条记录"));
            QAction* w = menu.addAction(QStringLiteral("重新打印-中西医处方-历史"));
            QAction* h = menu.addAction(QStringLiteral("重新打印-中草药处方-历史"));
            QAction* exam = menu.addAction(QStringLiteral("重新打印-检查治疗单"));
            menu.addSeparator();
            menu.addAction(QStringLiteral("复制"))->setEnabled(false);
            // Gives null when the menu is closed without a choice; that equals none of the
            // actions, so nothing happens.
            QAction* picked = menu.exec(view->viewport()->mapToGlobal(at));
            if (picked == del)
                deleteCurrentRow();
            else if ((picked == w || picked == h) && reprint)
                reprint(picked == w ? QStringLiteral("3") : QStringLiteral("4"));
            else if (picked == exam && reprintSheet)
                reprintSheet();
        });
    };
    menuAt(list_);
    // The menu over the lines still acts on the prescription chosen in the list, not on the line
    // clicked.
    if (western)
        menuAt(linesView_);

    auto* hint = new QLabel(QStringLiteral("黄色表示为没有收费的处方，单击右键进行相应的操作。"), this);
    hint->setStyleSheet(QStringLiteral("color: #b24a40;"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list_);
    split->addWidget(linesView_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(split, 1);
}

// Defined here because the header only declares PrescriptionHistory, and unique_ptr needs the
// whole type to delete it.
PrescriptionHistoryPage::~PrescriptionHistoryPage() = default;

// The bounds are set anew at each opening, as those from the constructor grow old while the
// station runs. Opened on 10 March at 09:00, the range goes from 3 March 09:00 to 11 March 09:00.
void PrescriptionHistoryPage::opened()
{
    const QDateTime now = QDateTime::currentDateTime();
    from_->setText(stampText(now.addDays(-7)));
    to_->setText(stampText(now.addDays(1)));
    browse();
}

void PrescriptionHistoryPage::browse()
{
    using By = PrescriptionHistory::SearchBy;
    const By by = choices_[0]->isChecked()   ? By::Name
                  : choices_[1]->isChecked() ? By::PrescriptionNumber
                                             : By::Time;
    QString from, to;
    // An unreadable range ends the search here, with the list and the lines still as they were.
    if (by == By::Time && !form::readTimeRange(this, from_, to_, &from, &to))
        return;
    // A failed search leaves the list empty, and the code goes on so that the lines are emptied as
    // well.
    try {
        rules_->browse(by, search_->text().trimmed(), from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    list_->resizeColumnsToContents();
    // These lines belong to a row of the earlier list; they stay empty until a row is chosen
    // again.
    rules_->lines().clear();
}

void PrescriptionHistoryPage::showLines(int row)
{
    // The window hears of the choice before the lines are read, so it has the numbers even when
    // that read fails. Row -1 is not reported but still goes on to showLines(), which empties the
    // lines.
    if (row >= 0 && row < rules_->rows().rowCount() && chosen)
        chosen(rules_->prescriptionNumber(row), rules_->visitNumber(row));
    try {
        rules_->showLines(row);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

int PrescriptionHistoryPage::currentRow() const
{
    return list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
}

void PrescriptionHistoryPage::deleteCurrentRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Taken before the question is asked, so that the prescription deleted is the one named in it,
    // wherever the current row is by then.
    const QString number = rules_->prescriptionNumber(row);
    const QString visit = rules_->visitNumber(row);
    // Judged by the doctor and charge date in the list, before asking, so nobody confirms a
    // deletion that is then refused.
    if (HistoryDelete::check(ctx_, rules_->rows().value(row, QStringLiteral("MainDoctor")).toString(),
                             rules_->rows().value(row, QStringLiteral("SFDate")))
        == HistoryDelete::Outcome::Refused) {
        Messages::instance().notice(this, QStringLiteral("您不能删除此条记录！"));
        return;
    }
    if (!Messages::instance().confirm(this, HistoryDelete::confirmation(number, visit)))
        return;
    try {
        // On failure the list is left alone; only a deletion that went through is followed by the
        // notice and a new search.
        HistoryDelete::remove(ctx_, number, visit);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    Messages::instance().notice(this, QStringLiteral("删除成功！"));
    browse();
}

} // namespace zorvel
