/*
 * Dialog for editing the server settings this workstation connects with. The constructor builds
 * the boxes and fills them from the configuration file; propose can then overwrite some of them
 * with another server's settings. Nothing typed takes effect until confirmClicked hands all the
 * values to ServerSetup, whose outcome decides whether the window closes or stays open for
 * correction. The encryption box stores no kind of its own: its index plus the value of Off is the
 * kind, so loading, confirming and the enabling of the certificate row all depend on the order of
 * its entries.
 */
#include "TForm_SJKLJPZ.h"

#include "ConnectionSetup.h"
#include "db/ServerAddress.h"
#include "db/ZorvelIni.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

// The registry is kept by reference and used again on each confirmation, so it must outlive the
// dialog.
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
    // Without this filter the double-click on the server box would never reach eventFilter below.
    server_->installEventFilter(this);
    encryption_ = new QComboBox(this);
    // In the order of ConnectionSettings::Encryption's kinds after AsGiven.
    encryption_->addItems({QStringLiteral("不加密"), QStringLiteral("要求加密"), QStringLiteral("验证服务器证书")});
    encryption_->setToolTip(QStringLiteral("要求加密：连接必须加密，服务器不能加密时拒绝连接；"
                                           "验证服务器证书：还要核对服务器的证书是根证书签发的、证书上的名字是“服务器名”"));
    rootCertificate_ = new QLineEdit(this);
    rootCertificate_->setToolTip(QStringLiteral("服务器证书的根证书（CA 证书，PEM 格式），由服务器的管理员提供"));
    pickCertificate_ = form::pickButton(this, QStringLiteral("选择根证书文件"));
    connect(pickCertificate_, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择根证书文件"), rootCertificate_->text(),
                                                          QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
        // A cancelled file dialog returns an empty string; the path already in the box is then
        // kept.
        if (!file.isEmpty())
            rootCertificate_->setText(QDir::toNativeSeparators(file));
    });
    auto* certificateRow = new QWidget(this);
    auto* certificateLayout = new QHBoxLayout(certificateRow);
    certificateLayout->setContentsMargins(0, 0, 0, 0);
    certificateLayout->addWidget(rootCertificate_, 1);
    certificateLayout->addWidget(pickCertificate_);
    reportServer_ = new QLineEdit(this);
    reportServer_->setPlaceholderText(QStringLiteral("可不填：报表从主服务器读"));
    reportServer_->setToolTip(QStringLiteral("报表和查询可从这台备用服务器（只读副本）读，连接不上时从主服务器读；写法同“服务器名”"));
    server_->setToolTip(QStringLiteral("主机名，或“主机名:端口”；几台服务器（主服务器和备用服务器）用逗号分开，"
                                       "如 db1:5432,db2:5432；双击填入本机名称"));
    externalMenu_ = new QComboBox(this);
    yz_ = new QComboBox(this);
    // These two boxes are in no layout and are hidden explicitly, since child widgets would
    // otherwise appear with the dialog. They only carry their two settings from the configuration
    // file to confirmClicked.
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
    form::addRow(grid, 4, QStringLiteral("加密连接"), encryption_);
    // The box with its "..." button, under the caption that names the box.
    auto* certificateCaption = new QLabel(QStringLiteral("根证书文件"), this);
    certificateCaption->setBuddy(rootCertificate_);
    certificateCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(certificateCaption, 5, 0);
    grid->addWidget(certificateRow, 5, 1);
    form::addRow(grid, 6, QStringLiteral("报表服务器"), reportServer_);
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
    // The kind is turned into an index by subtracting Off: Off selects entry 0, and VerifyServer,
    // two kinds further on, selects entry 2. confirmClicked adds Off back, so a new kind must be
    // put at the same place in both the enumeration and the list.
    encryption_->setCurrentIndex(static_cast<int>(encryptionFromIni(ini.encryption))
                                 - static_cast<int>(ConnectionSettings::Encryption::Off));
    rootCertificate_->setText(ini.rootCertificate);
    reportServer_->setText(ini.reportServer);
    connect(encryption_, &QComboBox::currentIndexChanged, this, &TForm_SJKLJPZ::encryptionChanged);
    // Called by hand because the index was set before the signal was connected, so the certificate
    // row would otherwise not yet match the loaded kind.
    encryptionChanged();
    // The two flags are spelled differently in the file, "1" here and "yes" below; any other text,
    // including an empty one, counts as 否.
    externalMenu_->setCurrentText(ini.useExternalMenu == QLatin1String("1") ? QStringLiteral("是") : QStringLiteral("否"));
    yz_->setCurrentText(ini.yz == QLatin1String("yes") ? QStringLiteral("是") : QStringLiteral("否"));
}

// Collects the boxes, lets ServerSetup apply them and shows its message for every outcome, success
// included. Only Ok closes the window; after any other outcome it stays open with the entries as
// typed, so that the user can correct them and confirm again.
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
    in.encryption = static_cast<ConnectionSettings::Encryption>(
        encryption_->currentIndex() + static_cast<int>(ConnectionSettings::Encryption::Off));
    // Passed on even when the box is disabled, so a path entered earlier is still handed over with
    // a kind that doesn't verify the server.
    in.rootCertificate = rootCertificate_->text();
    in.reportServer = reportServer_->text();
    const ServerSetup::Outcome outcome = setup.apply(in);
    Messages::instance().notice(this, setup.messageText(outcome));
    if (outcome == ServerSetup::Outcome::NoDatabaseName) {
        database_->setFocus();
        return;
    }
    // The same setup object that refused the input also knows which field was at fault, and the
    // focus goes there; with None it stays where it was.
    if (outcome == ServerSetup::Outcome::BadInput) {
        switch (setup.badField()) {
        case ServerSetup::Field::Server:
            server_->setFocus();
            break;
        case ServerSetup::Field::ReportServer:
            reportServer_->setFocus();
            break;
        case ServerSetup::Field::RootCertificate:
            rootCertificate_->setFocus();
            break;
        case ServerSetup::Field::None:
            break;
        }
        return;
    }
    if (outcome == ServerSetup::Outcome::Ok) {
        // Stored before accept(), so that whoever reacts to the dialog closing already finds the
        // settings in acceptedSettings().
        accepted_ = setup.settings();
        accept();
    }
}

// Disabling leaves the text in place, so switching to another kind and back to 验证服务器证书 brings the
// same path back.
void TForm_SJKLJPZ::encryptionChanged()
{
    const bool verify = encryption_->currentIndex() + static_cast<int>(ConnectionSettings::Encryption::Off)
        == static_cast<int>(ConnectionSettings::Encryption::VerifyServer);
    rootCertificate_->setEnabled(verify);
    pickCertificate_->setEnabled(verify);
}

// Replaces only the database, login, password and server; encryption, root certificate, report
// server and the two hidden flags keep what the constructor loaded. Host and ports are joined into
// the single text that the server box holds.
void TForm_SJKLJPZ::propose(const ConnectionSettings& s)
{
    database_->setText(s.database);
    login_->setText(s.user);
    password_->setText(s.password);
    server_->setText(address::serverField(s.host, s.ports, s.port));
}

// A double-click replaces the whole server text, a list of several servers included, with this
// machine's host name. Returning true keeps the event from the line edit, which would otherwise
// select a word; everything else goes on to QDialog.
bool TForm_SJKLJPZ::eventFilter(QObject* o, QEvent* e)
{
    if (o == server_ && e->type() == QEvent::MouseButtonDblClick) {
        server_->setText(QSysInfo::machineHostName());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
