#include "TForm_SJKLJPZ.h"

#include "ConnectionSetup.h"
#include "db/ZorvelIni.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QSysInfo>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_SJKLJPZ::TForm_SJKLJPZ(DataSourceRegistry& registry, QString iniPath, QWidget* parent)
    : QDialog(parent)
    , registry_(registry)
    , iniPath_(std::move(iniPath))
{
    setObjectName(QStringLiteral("TForm_SJKLJPZ"));
    setWindowTitle(QStringLiteral("数据库连接配置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(ok, &QAction::triggered, this, &TForm_SJKLJPZ::confirmClicked);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    database_ = new QLineEdit(this);
    login_ = new QLineEdit(this);
    password_ = form::passwordBox(this);
    server_ = new QLineEdit(this);
    server_->setToolTip(QStringLiteral("主机名，或“主机名,端口”；双击填入本机名称"));
    server_->installEventFilter(this);
    externalMenu_ = new QComboBox(this);
    yz_ = new QComboBox(this);
    for (QComboBox* box : {externalMenu_, yz_}) {
        box->addItems({QStringLiteral("是"), QStringLiteral("否")});
        box->hide();
    }

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 240);
    form::addRow(grid, 0, QStringLiteral("数据库名"), database_);
    form::addRow(grid, 1, QStringLiteral("登录ID"), login_);
    form::addRow(grid, 2, QStringLiteral("密码"), password_);
    form::addRow(grid, 3, QStringLiteral("服务器名"), server_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    layout->addStretch();

    // Fill from the configuration file.
    ZorvelIni ini;
    ini.read(iniPath_);
    database_->setText(ini.dataBase);
    // No login is guessed: the server's administrator names the clinic's own.
    login_->setText(ini.userName);
    login_->setPlaceholderText(QStringLiteral("服务器上的登录名"));
    password_->setText(ini.password());
    server_->setText(ini.serverName);
    externalMenu_->setCurrentText(ini.useExternalMenu == QLatin1String("1") ? QStringLiteral("是") : QStringLiteral("否"));
    yz_->setCurrentText(ini.yz == QLatin1String("yes") ? QStringLiteral("是") : QStringLiteral("否"));
}

void TForm_SJKLJPZ::confirmClicked()
{
    ServerSetup setup(registry_, iniPath_);
    ServerSetup::Input in;
    in.database = database_->text();
    in.login = login_->text();
    in.password = password_->text();
    in.server = server_->text();
    in.externalMenu = externalMenu_->currentText() == QStringLiteral("是");
    in.yz = yz_->currentText() == QStringLiteral("是");
    const ServerSetup::Outcome outcome = setup.apply(in);
    Messages::instance().notice(this, setup.messageText(outcome));
    if (outcome == ServerSetup::Outcome::NoDatabaseName) {
        database_->setFocus();
        return;
    }
    if (outcome == ServerSetup::Outcome::Ok) {
        accepted_ = setup.settings();
        accept();
    }
}

void TForm_SJKLJPZ::propose(const ConnectionSettings& s)
{
    database_->setText(s.database);
    login_->setText(s.user);
    password_->setText(s.password);
    server_->setText(s.port == 5432 ? s.host : QStringLiteral("%1,%2").arg(s.host).arg(s.port));
}

bool TForm_SJKLJPZ::eventFilter(QObject* o, QEvent* e)
{
    if (o == server_ && e->type() == QEvent::MouseButtonDblClick) {
        server_->setText(QSysInfo::machineHostName());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
