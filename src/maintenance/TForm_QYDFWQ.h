#pragma once
// 迁移到服务器: copies the clinic of this workstation's embedded file into an
// empty PostgreSQL database on a worker, with a progress bar and 取消 (Esc
// asks), shows the proof (rows and sums on both sides), and then opens the
// connection window to point this workstation at the server.

#include "ServerMove.h"
#include "schema/Backup.h"
#include "startup/BackgroundBackup.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace zorvel {

struct LoginContext;

class TForm_QYDFWQ : public QDialog {
    Q_OBJECT
public:
    // iniPath: the workstation's ZORVEL.ini (default: the program home's);
    // pace: the copy's progress passes through it on the worker (tests).
    explicit TForm_QYDFWQ(LoginContext& ctx, QWidget* parent = nullptr, QString iniPath = {},
                          schema::BackupPace pace = {});

    QLineEdit* serverBox() const { return server_; }
    QLineEdit* databaseBox() const { return database_; }
    QLineEdit* loginBox() const { return login_; }
    QLineEdit* passwordBox() const { return password_; }
    QProgressBar* progressBar() const { return bar_; }
    QPlainTextEdit* proofBox() const { return proof_; }
    bool isCopying() const { return runner_.isRunning(); }
    // Whether the workstation was pointed at the server (the login then
    // opens again on it).
    bool pointed() const { return pointed_; }

    void startClicked(); // "开始"
    void reject() override;

signals:
    // The copy ended: the window is idle again.
    void copyEnded();

private:
    void setCopying(bool on);
    void copyFinished(bool cancelled, const QString& error);
    void pointAtServer();

    LoginContext& ctx_;
    ServerMove rules_;
    QString iniPath_;
    schema::BackupPace pace_;
    ConnectionSettings target_;
    schema::CopyReport report_;
    bool pointed_ = false;
    QAction* start_;
    QLineEdit* server_;
    QLineEdit* database_;
    QLineEdit* login_;
    QLineEdit* password_;
    QProgressBar* bar_;
    QLabel* phase_;
    QPlainTextEdit* proof_;
    // Last: its end waits for a copy still running, which writes report_.
    BackgroundBackup runner_;
};

// The main window's command: the window, and after the workstation was
// pointed at the server the main window (parent's window) closed with
// ctx.restartLogin set, so that the login window opens again on the server.
void runServerMove(QWidget* parent, LoginContext& ctx);

} // namespace zorvel
