/*
 * Moves the clinic's embedded file to a server from a dialog. startClicked checks the boxes, has
 * the day's backup let go of the file and hands the copy to a worker; copyFinished shows how it
 * ended, and only a committed copy goes on to pointAtServer, which lets the operator confirm the
 * connection and marks the login for a restart. The settings in target_ are fixed at the start,
 * and report_ is filled on the worker and read once the copy has ended. runServerMove opens the
 * dialog and closes the main window if the workstation now points at the server.
 */
#include "TForm_QYDFWQ.h"

#include "db/DataSourceRegistry.h"
#include "db/ProgramHome.h"
#include "db/ZorvelIni.h"
#include "startup/LoginContext.h"
#include "startup/TForm_SJKLJPZ.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_QYDFWQ::TForm_QYDFWQ(LoginContext& ctx, QWidget* parent, QString iniPath, schema::BackupPace pace)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(*ctx.connection)
    , iniPath_(iniPath.isEmpty() ? home::iniPath() : std::move(iniPath))
    , pace_(std::move(pace))
{
    setObjectName(QStringLiteral("TForm_QYDFWQ"));
    setWindowTitle(QStringLiteral("迁移到服务器"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* tools = form::toolBar(this);
    start_ = form::addTool(tools, QStringLiteral("开始"));
    QAction* quit = form::addTool(tools, QStringLiteral("退出"));
    connect(start_, &QAction::triggered, this, &TForm_QYDFWQ::startClicked);
    // Connected to this class's reject, not QDialog's, so that "退出" during a copy asks about
    // cancelling just as Esc does.
    connect(quit, &QAction::triggered, this, &TForm_QYDFWQ::reject);

    auto* intro = new QLabel(ServerMove::introduction(rules_.file()), this);
    intro->setWordWrap(true);

    server_ = new QLineEdit(this);
    server_->setToolTip(QStringLiteral("主机名，或“主机名,端口”"));
    database_ = new QLineEdit(this);
    database_->setToolTip(QStringLiteral("服务器上为诊所建立的空数据库"));
    login_ = new QLineEdit(this);
    login_->setPlaceholderText(QStringLiteral("服务器上的登录名"));
    password_ = form::passwordBox(this);
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 280);
    form::addRow(grid, 0, QStringLiteral("服务器名"), server_);
    form::addRow(grid, 1, QStringLiteral("数据库名"), database_);
    form::addRow(grid, 2, QStringLiteral("登录ID"), login_);
    form::addRow(grid, 3, QStringLiteral("密码"), password_);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setAccessibleName(QStringLiteral("迁移进度"));
    phase_ = new QLabel(this);
    phase_->setWordWrap(true);
    auto* proofCaption = new QLabel(QStringLiteral("核对结果（文件 = 服务器）："), this);
    proof_ = new QPlainTextEdit(this);
    proof_->setReadOnly(true);
    proof_->setAccessibleName(QStringLiteral("核对结果"));
    proofCaption->setBuddy(proof_);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(tools);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(bar_);
    layout->addWidget(phase_);
    layout->addWidget(proofCaption);
    layout->addWidget(proof_, 1);

    // The server the configuration names, if any.
    ZorvelIni ini;
    // The file only fills the boxes in advance; the check and the copy take whatever text stands
    // in them when "开始" is chosen.
    ini.read(iniPath_);
    server_->setText(ini.serverName);
    database_->setText(ini.dataBase);
    login_->setText(ini.userName);
    password_->setText(ini.password());

    form::enterChain({server_, database_, login_, password_}, [this] { startClicked(); });
    // With this window as the context object the lambda runs in the window's thread, even for a
    // signal emitted on the worker, so it may touch the widgets.
    connect(&runner_, &BackgroundBackup::progressed, this, [this](int percent, const QString& phase) {
        bar_->setValue(percent);
        phase_->setText(phase);
    });
    connect(&runner_, &BackgroundBackup::finished, this, &TForm_QYDFWQ::copyFinished);
    form::fitToScreen(this, QSize(720, 560));
}

// The boxes are locked so that they keep showing the target being copied to. "退出" stays enabled
// because it is the way to cancel.
void TForm_QYDFWQ::setCopying(bool on)
{
    start_->setEnabled(!on);
    for (QLineEdit* box : {server_, database_, login_, password_})
        box->setReadOnly(on);
}

void TForm_QYDFWQ::startClicked()
{
    // Enter in the password box calls this directly and so gets past the disabled "开始"; without
    // this test it could start a second copy.
    if (runner_.isRunning())
        return;
    const ServerMove::Target target{server_->text(), database_->text(), login_->text(), password_->text()};
    // An empty message means the target passed. A check that names none of the three boxes leaves
    // the focus where it is.
    if (const ServerMove::Check c = rules_.check(target); !c.message.isEmpty()) {
        Messages::instance().notice(this, c.message);
        QLineEdit* box = c.field == ServerMove::Field::Server ? server_
            : c.field == ServerMove::Field::Database         ? database_
            : c.field == ServerMove::Field::Login            ? login_
                                                             : nullptr;
        if (box)
            box->setFocus();
        return;
    }
    // The day's backup has the file open: it stops first (the next login
    // backs up again), so that the lock tells of other workstations only.
    if (parentWidget())
        DailyBackupNote::stopIn(parentWidget()->window());
    const schema::FileUse use = rules_.lookAtFile();
    // A file in use elsewhere is no bar to the copy: the operator may go on, but Cancel is the
    // default answer.
    if (use.open
        && !Messages::instance().confirm(this, ServerMove::inUseQuestion(rules_.file(), use), Messages::Default::Cancel))
        return;
    // Everything left from an earlier attempt is cleared before the worker starts, so that an old
    // proof or committed flag cannot be taken for this run's.
    target_ = rules_.settings(target);
    report_ = {};
    proof_->clear();
    bar_->setValue(0);
    phase_->setText(QStringLiteral("正在连接服务器 …"));
    setCopying(true);
    // The worker gets its own copies of the path and the settings and does not read rules_ or
    // target_ across threads. The one member it writes is report_, which this thread leaves alone
    // until copyFinished.
    const QString file = rules_.file();
    const ConnectionSettings settings = target_;
    runner_.start([this, file, settings](const schema::BackupPace& p) { report_ = ServerMove::copy(file, settings, p); },
                  pace_);
}

// The order of the tests matters: a cancelled copy is reported as cancelled even if it also brings
// an error text, and report_ is looked at only when there was neither.
void TForm_QYDFWQ::copyFinished(bool cancelled, const QString& error)
{
    setCopying(false);
    if (cancelled) {
        phase_->setText(ServerMove::cancelledMessage());
        bar_->setValue(0);
        Messages::instance().notice(this, ServerMove::cancelledMessage());
    } else if (!error.isEmpty()) {
        phase_->setText(QStringLiteral("迁移没有完成，服务器上没有留下任何数据。"));
        bar_->setValue(0);
        Messages::instance().plain(this, QStringLiteral("迁移没有完成，服务器上没有留下任何数据：\n") + error);
    } else {
        // The proof is shown before committed is tested, so the operator can also see the figures
        // when the two sides differ.
        proof_->setPlainText(report_.lines().join(QLatin1Char('\n')));
        // A copy can run to its end without an error and still not be committed. The workstation
        // then stays on its file, and the operator may start again from the idle window.
        if (!report_.committed) {
            phase_->setText(ServerMove::differsMessage());
            Messages::instance().plain(this, ServerMove::differsMessage());
        } else {
            bar_->setValue(100);
            phase_->setText(QStringLiteral("迁移完成，核对全部相符。"));
            Messages::instance().notice(this, ServerMove::doneMessage(report_));
            pointAtServer();
        }
    }
    // Comes last, after the connection window has closed, so a listener already finds the final
    // value in pointed().
    emit copyEnded();
}

void TForm_QYDFWQ::pointAtServer()
{
    DataSourceRegistry registry;
    TForm_SJKLJPZ connection(registry, iniPath_, this);
    // Proposes the settings the copy was made with, as held in target_, rather than reading the
    // boxes again.
    connection.propose(target_);
    // Declining returns before ctx_ is touched: the workstation goes on with its file, this window
    // stays open, and the committed copy remains on the server.
    if (connection.exec() != QDialog::Accepted) {
        Messages::instance().notice(this, ServerMove::stillOnFileMessage());
        return;
    }
    // Takes what was accepted in the connection window, which need not equal target_. All of ctx_
    // and pointed_ is set before accept(), since exec() then returns and runServerMove reads
    // pointed() next.
    ctx_.connection->configure(connection.acceptedSettings());
    ctx_.dialect = SqlDialect::SqlServer;
    ctx_.restartLogin = true;
    pointed_ = true;
    Messages::instance().notice(this, ServerMove::pointedMessage());
    accept();
}

void TForm_QYDFWQ::reject()
{
    // A yes only asks the worker to stop. The window stays open until copyFinished has reported
    // the end, and closing it then takes a second call, which finds the runner idle.
    if (runner_.isRunning()) {
        if (Messages::instance().confirm(this, ServerMove::cancelQuestion(), Messages::Default::Cancel)) {
            phase_->setText(QStringLiteral("正在取消 …"));
            runner_.cancel();
        }
        return;
    }
    QDialog::reject();
}

void runServerMove(QWidget* parent, LoginContext& ctx)
{
    // The flag is carried out of the inner block so that the dialog, and the runner inside it, are
    // destroyed before the main window is closed. Without a parent nothing is closed here, though
    // ctx.restartLogin is still set.
    bool pointed = false;
    {
        TForm_QYDFWQ w(ctx, parent);
        w.exec();
        pointed = w.pointed();
    }
    if (pointed && parent)
        parent->window()->close();
}

} // namespace zorvel
