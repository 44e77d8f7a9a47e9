#pragma once
// The main window: menu, toolbar and status bar from which every working
// window is opened. Closing it ends the run.

#include <QDialog>
#include <QHash>

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QToolBar;

namespace zorvel {

struct LoginContext;
struct MainCommand;

class TForm_ZCK : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ZCK(LoginContext& ctx, QWidget* parent = nullptr);
    ~TForm_ZCK() override;

    // A menu command (NGHDJ …) or toolbar button (ADVGHDJ …) by name; nullptr when unknown.
    QAction* command(const QString& name) const;
    // The status bar's panels 0 to 2.
    QLabel* statusPanel(int index) const;
    // While the shared connection waits for a restarting server, its message
    // covers the panels.
    QStatusBar* statusLine() const { return status_; }
    QMenuBar* mainMenu() const { return menu_; }
    // What an operator who may open 效期与库存预警 is asked once at login
    // when lots have expired or expire soon (stock::expiryNotice).
    static QString expiryQuestion(const QString& notice);
    QToolBar* toolBar() const { return tools_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildMenu();
    void buildToolBar();
    void run(const MainCommand& c);
    void offerSetUp(); // opens 新诊所设置 on an unset clinic
    void offerExpiryWarnings();
    // Says how long the connection has waited for the server; waited < 0: no more.
    void showWaiting(int waited, int limit);

    LoginContext& ctx_;
    QMenuBar* menu_;
    QToolBar* tools_;
    QLabel* panels_[3];
    QStatusBar* status_;
    QHash<QString, QAction*> commands_;
    QHash<QString, QAction*> buttons_;
    bool rightsApplied_ = false;
};

} // namespace zorvel
