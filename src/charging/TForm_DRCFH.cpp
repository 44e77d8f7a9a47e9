/*
 * Lets the cashier pick a visit and copies it into the header, lines and drug detail of the
 * caller. A change of the current visit loads its open lines, a click on an open line loads drugs,
 * and both go by the current row of the visit list. The three targets are held by reference and
 * must outlive the dialog, whose accepted or rejected result tells the caller whether a visit was
 * taken over.
 */
#include "TForm_DRCFH.h"

#include "db/Connection.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>

namespace zorvel {

TForm_DRCFH::TForm_DRCFH(const LoginContext& ctx, TillHeader& header, TillLines& lines, RowsModel& drugDetail,
                         QWidget* parent)
    : PickerWindow({QStringLiteral("TForm_DRCFH"), QStringLiteral("调入处方号"), QSize(1000, 640), QStringLiteral("调入"),
                    QStringLiteral("请输入姓名或就诊号：")},
                   parent)
    , header_(header)
    , lines_(lines)
    , detail_(drugDetail)
    , visits_(ctx)
{
    QTableView* visitList = addList(visits_, TillVisits::searchedColumns());
    visitList->horizontalHeader()->setStretchLastSection(false); // its columns as wide as their texts
    auto* openView = readOnlyList(&visits_.openLines(), this);
    setCompactWidths(openView, visits_.openLines()); // 金额 in view beside the visits
    auto* drugView = readOnlyList(&visits_.drugs(), this);
    setCompactWidths(drugView, visits_.drugs());
    // The selection model belongs to the model now set on the view; setting another model later
    // would replace it and lose this connection.
    connect(visitList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { previewVisit(i.row()); });
    connect(openView, &QTableView::clicked, this, &TForm_DRCFH::previewLines);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QSplitter(this);
    upper->addWidget(visitList);
    upper->addWidget(openView);
    upper->setStretchFactor(1, 2);
    split->addWidget(upper);
    split->addWidget(drugView);
    setBody(split);

    open();
}

void TForm_DRCFH::columnsFitted()
{
    // Wide enough for every column, the withdrawal's mark included, within
    // half of a 1024-pixel screen.
    QTableView* v = list();
    const int whole = v->horizontalHeader()->length() + (v->verticalHeader()->isVisible() ? v->verticalHeader()->width() : 0)
        + 2 * v->frameWidth() + v->verticalScrollBar()->sizeHint().width();
    // A list needing 430 pixels gets 430, one needing 700 gets 480.
    v->setMinimumWidth(std::min(whole, 480));
}

void TForm_DRCFH::previewVisit(int)
{
    // The row passed in is not used; the list's own current row counts, and a negative one means
    // that none is chosen.
    const int row = currentRow();
    if (row >= 0)
        read([&] { visits_.showOpenLines(row); });
}

void TForm_DRCFH::previewLines()
{
    const int row = currentRow();
    if (row >= 0)
        read([&] { visits_.showDrugs(row); });
}

void TForm_DRCFH::choose(Gesture how)
{
    // Enter in the search box takes over the chosen visit, as a double click
    // does; with none chosen it does nothing.
    if (how == Gesture::Enter && currentRow() < 0)
        return;
    takeOver(how != Gesture::Command);
}

bool TForm_DRCFH::takeOver(bool fromDoubleClick)
{
    const int row = currentRow();
    if (row < 0) {
        // Without a chosen visit the command closes the window as cancelled.
        reject();
        return false;
    }
    try {
        visits_.takeOver(row, fromDoubleClick, header_, lines_, detail_);
    } catch (const DbError& e) {
        // The window stays open after a failure, so the cashier can try again or pick another
        // visit.
        Messages::instance().notice(this, QStringLiteral("调用患者信息失败！\n") + e.message());
        return false;
    }
    accept();
    return true;
}

} // namespace zorvel
