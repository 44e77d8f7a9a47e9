/*
 * Builds a dialog with three exclusive choices and acts on the one confirmed. For a clinic,
 * confirmClicked() runs the creation through rules_ while the dialog is still open, so a refusal
 * or failure can be shown and tried again. The dialog is accepted only after a clinic was created
 * or the server was chosen, and the caller then reads choice() to learn which. For the server
 * nothing is done here beyond recording the choice.
 */
#include "TForm_FirstRun.h"

#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zorvel {

TForm_FirstRun::TForm_FirstRun(const QString& databaseFile, QWidget* parent)
    : QDialog(parent)
    , rules_(databaseFile)
{
    setObjectName(QStringLiteral("TForm_FirstRun"));
    setWindowTitle(QStringLiteral("首次使用"));
    setAccessibleName(windowTitle());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("本机的程序目录中还没有门诊数据库，也没有配置数据库服务器。\n"
                                            "请选择如何开始："),
                             this);
    intro->setWordWrap(true);

    empty_ = new QRadioButton(QStringLiteral("创建空白门诊"), this);
    empty_->setObjectName(QStringLiteral("Radio_Empty"));
    demo_ = new QRadioButton(QStringLiteral("创建演示门诊（演示科室、人员和药品）"), this);
    demo_->setObjectName(QStringLiteral("Radio_Demo"));
    server_ = new QRadioButton(QStringLiteral("连接数据库服务器（多台电脑共用）"), this);
    server_->setObjectName(QStringLiteral("Radio_Server"));
    auto* group = new QButtonGroup(this);
    // The shared group gives one buttonToggled signal for the three buttons, so a single
    // connection below follows each change of choice.
    for (QRadioButton* r : {empty_, demo_, server_}) {
        group->addButton(r);
        r->setAccessibleName(r->text());
    }
    // Checked before the signal is connected, so this does not reach choiceChanged(); the
    // constructor calls that itself at its end.
    empty_->setChecked(true);

    clinicName_ = new QLineEdit(this);
    clinicName_->setObjectName(QStringLiteral("Edit_MZMC"));
    clinicName_->setMaxLength(50);
    password_ = form::passwordBox(this);
    password_->setObjectName(QStringLiteral("Edit_MM"));
    repeat_ = form::passwordBox(this);
    repeat_->setObjectName(QStringLiteral("Edit_MM2"));
    auto* fields = new QGridLayout;
    fields->setContentsMargins(28, 0, 0, 0);
    fields->setColumnMinimumWidth(1, 260);
    form::addRow(fields, 0, QStringLiteral("门诊名称"), clinicName_);
    form::addRow(fields, 1, QStringLiteral("管理员密码"), password_);
    form::addRow(fields, 2, QStringLiteral("再次输入密码"), repeat_);
    auto* who = new QLabel(QStringLiteral("管理员是“信息科”的“Admin”，由他增加科室、操作员和权限。"), this);
    who->setWordWrap(true);
    fields->addWidget(who, 3, 0, 1, 2);

    auto* demoNote = new QLabel(QStringLiteral("演示人员的密码都是 123，“信息科”的“Admin”的密码是 admin。"), this);
    demoNote->setWordWrap(true);
    demoNote->setContentsMargins(28, 0, 0, 0);
    auto* serverNote = new QLabel(QStringLiteral("在“数据库连接配置”窗口中填写服务器上已建好的数据库。"), this);
    serverNote->setWordWrap(true);
    serverNote->setContentsMargins(28, 0, 0, 0);
    // absolutePath() drops the file name: for /a/KORAData.db the label shows /a.
    auto* home = new QLabel(QStringLiteral("程序目录：%1")
                                .arg(QDir::toNativeSeparators(QFileInfo(databaseFile).absolutePath())),
                            this);
    home->setWordWrap(true);
    home->setTextInteractionFlags(Qt::TextSelectableByMouse);
    home->setStyleSheet(QStringLiteral("color: #555;"));

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("Button_OK"));
    quit_ = new QPushButton(QStringLiteral("退出"), this);
    quit_->setObjectName(QStringLiteral("Button_Exit"));
    form::bindCommandKey(ok_);
    form::bindCommandKey(quit_);
    for (QPushButton* b : {ok_, quit_}) {
        b->setAccessibleName(b->text());
        // Push buttons in a QDialog are auto-default, which lets Enter press one of them from
        // another field. Enter is left to the chains set up below.
        b->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(quit_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(6);
    layout->addWidget(empty_);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addWidget(demo_);
    layout->addWidget(demoNote);
    layout->addSpacing(6);
    layout->addWidget(server_);
    layout->addWidget(serverNote);
    layout->addStretch();
    layout->addWidget(home);
    layout->addLayout(buttons);

    setTabOrder(empty_, clinicName_);
    setTabOrder(clinicName_, password_);
    setTabOrder(password_, repeat_);
    setTabOrder(repeat_, ok_);
    setTabOrder(ok_, quit_);

    // Enter walks the fields and then creates; on a choice it confirms it.
    form::enterChain({clinicName_, password_, repeat_}, [this] { confirmClicked(); });
    form::enterChain({demo_}, [this] { confirmClicked(); });
    form::enterChain({server_}, [this] { confirmClicked(); });
    // The empty clinic still needs its three fields, so Enter on this choice leads to the first of
    // them instead of confirming.
    form::enterChain({empty_}, [this] { clinicName_->setFocus(); });
    // A change of choice arrives twice, for the button switched off and for the one switched on.
    // choiceChanged() only looks at the present state, so the repetition does no harm.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { choiceChanged(); });
    connect(ok_, &QPushButton::clicked, this, &TForm_FirstRun::confirmClicked);
    connect(quit_, &QPushButton::clicked, this, &QDialog::reject);

    choiceChanged();
    resize(560, 440);
    clinicName_->setFocus();
}

// The fields count only for the empty clinic. Disabling them keeps their text, so it is there
// again when the user returns to that choice.
void TForm_FirstRun::choiceChanged()
{
    for (QLineEdit* e : {clinicName_, password_, repeat_})
        e->setEnabled(empty_->isChecked());
}

void TForm_FirstRun::confirmClicked()
{
    if (server_->isChecked()) {
        choice_ = Choice::Server;
        accept();
        return;
    }
    // For the demo clinic the three fields are not read, whatever was typed into them before.
    const bool demo = demo_->isChecked();
    const FirstRun::Outcome o = demo ? rules_.createDemo()
                                     : rules_.createEmpty(clinicName_->text(), password_->text(), repeat_->text());
    switch (o) {
    case FirstRun::Outcome::Ok:
        Messages::instance().notice(
            this, rules_.message(o) + QLatin1Char('\n')
                      + (demo ? QStringLiteral("请选择科室和操作员登录；演示人员的密码都是 123，“信息科”的“Admin”的密码是 admin。")
                              : QStringLiteral("请以“信息科”的“Admin”登录，在“基本信息维护”中增加科室和操作员。")));
        // Set before accept(), since the caller reads choice() as soon as exec() returns. If the
        // dialog is left by the exit button, it stays None.
        choice_ = demo ? Choice::DemoClinic : Choice::EmptyClinic;
        accept();
        return;
    case FirstRun::Outcome::NoClinicName:
        Messages::instance().notice(this, rules_.message(o));
        clinicName_->setFocus();
        return;
    case FirstRun::Outcome::NoPassword:
    case FirstRun::Outcome::ShortPassword:
    case FirstRun::Outcome::PasswordsDiffer:
        Messages::instance().notice(this, rules_.message(o));
        // Both boxes are emptied, so the password and its repetition are typed again as a pair;
        // the clinic's name stays.
        password_->clear();
        repeat_->clear();
        password_->setFocus();
        return;
    // The dialog stays open with its entries as they were, so the same creation can be tried again
    // or another choice made.
    case FirstRun::Outcome::Failed:
        Messages::instance().notice(this, rules_.message(o));
        return;
    }
}

} // namespace zorvel
