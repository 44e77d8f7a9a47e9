#include "TForm_HZXX_FY.h"

#include "Dispensing.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_HZXX_FY::TForm_HZXX_FY(const LoginContext& ctx, Dispensing& target, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , target_(target)
    , pending_(ctx)
{
    setObjectName(QStringLiteral("TForm_HZXX_FY"));
    setWindowTitle(QStringLiteral("患者信息-发药"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 560));

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    actions_ = {ok, quit};
    connect(ok, &QAction::triggered, this, &TForm_HZXX_FY::chooseCurrent);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    search_ = new QLineEdit(this);
    const QDateTime now = QDateTime::currentDateTime();
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    query->setAutoDefault(false);
    form::bindCommandKey(query);
    connect(query, &QPushButton::clicked, this, &TForm_HZXX_FY::queryClicked);
    appointment_ = form::readOnlyBox(this);
    appointment_->setInputMask(QStringLiteral("9999-99-99"));
    appointment_->setMaximumWidth(110);
    auto* top = new QHBoxLayout;
    for (auto [caption, box] : {std::pair{QStringLiteral("检索："), search_}, std::pair{QStringLiteral("起始时间"), from_},
                                std::pair{QStringLiteral("终止时间"), to_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        top->addWidget(label);
        top->addWidget(box, box == search_ ? 1 : 0);
    }
    top->addWidget(query);
    top->addSpacing(12);
    auto* appointmentLabel = new QLabel(QStringLiteral("挂号预约时间"), this);
    appointmentLabel->setBuddy(appointment_);
    top->addWidget(appointmentLabel);
    top->addWidget(appointment_);

    const QString hint = QStringLiteral("双击选择,黄色记录表示为没有发放的药品");
    list_ = readOnlyList(&pending_.rows(), this);
    list_->setAlternatingRowColors(false); // the yellow rows must stand out
    list_->setToolTip(hint);
    bindSearchBox(search_, list_, [this](const QString& text) { searched(text); }, [this] { chooseCurrent(); });
    connect(list_, &QTableView::doubleClicked, this, &TForm_HZXX_FY::chooseCurrent);
    pending_.rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(new QLabel(hint, this));
    layout->addWidget(list_, 1);

    search_->clear();
    try {
        pending_.loadOpening();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    afterLoad();
    search_->setFocus();
}

QAction* TForm_HZXX_FY::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_HZXX_FY::afterLoad()
{
    list_->resizeColumnsToContents();
    if (pending_.rows().rowCount() > 0)
        list_->setCurrentIndex(pending_.rows().index(0, 0));
}

void TForm_HZXX_FY::searched(const QString& text)
{
    try {
        pending_.search(text);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

void TForm_HZXX_FY::queryClicked()
{
    QString from, to;
    if (!form::readTimeRange(this, from_, to_, &from, &to))
        return;
    try {
        pending_.loadRange(from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    afterLoad();
}

void TForm_HZXX_FY::chooseCurrent()
{
    const QModelIndex i = list_->currentIndex();
    Dispensing::Choice choice = Dispensing::Choice::Rejected;
    try {
        if (!i.isValid())
            throw DbError(QStringLiteral("没有选中的处方"));
        const int row = i.row();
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
