#pragma once
// The login window: the application's main window for the whole run. It
// prepares the shared connection, lets the operator log in and then hands
// over to the main window.

#include "LoginContext.h"
#include "db/Connection.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zorvel {

class ClickableLabel;
class DataSourceRegistry;

class TForm_LongIn : public QWidget {
    Q_OBJECT
public:
    // Called with the filled context after a successful login; the login
    // window is hidden by then. When it returns the application ends.
    using MainWindowOpener = std::function<void(LoginContext&)>;

    // iniPath / homeFolder / registry / settingsPath (the workstation
    // settings file): empty or null for the workstation's own.
    explicit TForm_LongIn(MainWindowOpener opener, QString iniPath = {}, QString homeFolder = {},
                          DataSourceRegistry* registry = nullptr, QString settingsPath = {});
    ~TForm_LongIn() override;

    // The program's start: on a workstation without a database the
    // first-run window comes first, on its own, and the login window shows
    // only once it has closed; otherwise the login window shows at once.
    void start();

    const LoginContext& context() const { return ctx_; }
    Connection& connection() { return connection_; }

    QComboBox* departmentBox() const { return department_; }
    QComboBox* operatorBox() const { return operator_; }
    QLineEdit* passwordBox() const { return password_; }
    QRadioButton* stockOffButton() const { return stockOff_; }
    QRadioButton* stockOnButton() const { return stockOn_; }
    ClickableLabel* dialectLabel() const { return dialectLabel_; }
    ClickableLabel* versionLabel() const { return versionLabel_; }

    void confirmClicked();          // "确定"
    void refreshDepartments();      // on showing
    void fillOperators();           // on leaving the department box

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // True when the connection window was accepted (the server is in use).
    bool openConnectionWindow();
    // The first-start window; true when a clinic was created or a server
    // connected, false when it was left (the window then stays as it was).
    // Run while the login window is hidden: its windows have no parent.
    bool offerFirstRun();
    // After the main window closed on a replaced database: every session
    // closed, the login window shown again on the new database.
    void restartLogin();
    void openTimeFormatWindow();
    // The replica the reports read from, as the configuration names it.
    void useReportServer(const QString& hosts);
    void rememberStockMode();
    // Plans the day's backup of the embedded database into backups/ of the
    // program home, which the main window starts once it is shown; too
    // little disk space is said here and the login goes on.
    void backUpToday();

    MainWindowOpener opener_;
    QString iniPath_;
    QString home_;
    QString settingsPath_;
    std::unique_ptr<DataSourceRegistry> ownRegistry_;
    DataSourceRegistry* registry_;
    Connection connection_;
    LoginContext ctx_;
    QStringList startupMessages_;
    bool shownOnce_ = false;
    bool firstRunSettled_ = false; // start() set the fields up from a first run
    bool noDatabase_ = false;
    QPoint dragOffset_;

    QComboBox* department_;
    QComboBox* operator_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QRadioButton* stockOff_;
    QRadioButton* stockOn_;
    ClickableLabel* dialectLabel_;
    ClickableLabel* versionLabel_;
};

} // namespace zorvel
