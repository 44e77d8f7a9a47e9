/*
 * Fills a picker with waiting prescriptions and passes the chosen one to the Dispensing object it
 * was given. The search text and the time range both refill pending_, which backs the list, and a
 * choice goes over as that model plus a row number. The caller gets the prescription through
 * target_, which the two windows share, not through the dialog's result.
 */
#include "TForm_HZXX_FY.h"

#include "Dispensing.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace zorvel {

TForm_HZXX_FY::TForm_HZXX_FY(const LoginContext& ctx, Dispensing& target, QWidget* parent)
    : PickerWindow({QStringLiteral("TForm_HZXX_FY"), QStringLiteral("患者信息-发药"), QSize(1000, 560),
                    QStringLiteral("确定"), QStringLiteral("检索：")},
                   parent)
    , target_(target)
    , pending_(ctx)
{
    appointment_ = form::readOnlyBox(this);
    // The mask takes ten characters, so chooseCurrent cuts the stamp to its date part: 2024-03-05
    // 14:20:00 shows as 2024-03-05.
    appointment_->setInputMask(QStringLiteral("9999-99-99"));
    appointment_->setMaximumWidth(110);
    topRow()->addSpacing(12);
    auto* appointmentLabel = new QLabel(QStringLiteral("挂号预约时间"), this);
    appointmentLabel->setBuddy(appointment_);
    topRow()->addWidget(appointmentLabel);
    topRow()->addWidget(appointment_);

    const QString hint = QStringLiteral("双击选择,黄色记录表示为没有发放的药品");
    QTableView* rows = addList(pending_, [this](const QString& text) { read([&] { pending_.search(text); }); });
    rows->setAlternatingRowColors(false); // the yellow rows must stand out
    rows->setToolTip(hint);
    setBody(rows, hint);

    open();
}

void TForm_HZXX_FY::queryClicked()
{
    // A read that fails leaves the list as it stood.
    QString from, to;
    // The query runs only after both times were read, and showRead() only after the query worked.
    if (readTimes(&from, &to) && read([&] { pending_.loadRange(from, to); }))
        showRead();
}

void TForm_HZXX_FY::choose(Gesture)
{
    chooseCurrent();
}

void TForm_HZXX_FY::chooseCurrent()
{
    const int row = currentRow();
    Dispensing::Choice choice = Dispensing::Choice::Rejected;
    try {
        // No current row is thrown as a DbError so that it ends in the handler below, like a
        // failed read: a notice, and the picker stays open.
        if (row < 0)
            throw DbError(QStringLiteral("没有选中的处方"));
        appointment_->setText(readStamp(pending_.rows().value(row, QStringLiteral("GHYYDate"))).left(10));
        choice = target_.take(pending_.rows(), row);
    } catch (const DbError& e) {
        Messages::instance().notice(this, QStringLiteral("调用患者信息失败！\n") + e.message());
        return;
    }
    if (choice == Dispensing::Choice::Rejected) {
        Messages::instance().notice(this, Dispensing::chooseFailedMessage());
        reject();
        return;
    }
    accept();
}

} // namespace zorvel
