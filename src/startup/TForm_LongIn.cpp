/*
 * Runs a workstation's session from connection to exit. The constructor prepares the connection
 * and keeps any start-up messages for later; start() may offer the first-run dialog before the
 * window is shown. Choosing a department fills the operator list, and confirmClicked() checks the
 * login, hides the window and hands the context to opener_. When opener_ returns, the program logs
 * the operator out and quits, or shows the login again if the database was replaced. ctx_ carries
 * the dialect and report server from the connection set-up into the login.
 */
#include "TForm_LongIn.h"

#include "BackgroundBackup.h"
#include "ConnectionSetup.h"
#include "LoginRules.h"
#include "TForm_FirstRun.h"
#include "TForm_SJKLJPZ.h"
#include "TForm_SZSJGS.h"
#include "db/DataSourceRegistry.h"
#include "db/ProgramHome.h"
#include "db/ReportServer.h"
#include "db/WorkstationSettings.h"
#include "schema/MenuCommands.h"
#include "schema/Setup.h"
#include "ui/Artwork.h"
#include "ui/ClickableLabel.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <memory>

namespace zorvel {

namespace {

// The same colour as #1c465c in the style sheets: 28, 70 and 92 are hexadecimal 1c, 46 and 5c.
const QColor kInk(28, 70, 92);

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color: #1c465c; font-weight: bold;"));
    return l;
}

} // namespace

// Empty paths fall back to the program home's own, and a null registry to one made here. A
// registry passed in is only borrowed and must outlive the window.
TForm_LongIn::TForm_LongIn(MainWindowOpener opener, QString iniPath, QString homeFolder, DataSourceRegistry* registry,
                           QString settingsPath)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window)
    , opener_(std::move(opener))
    , iniPath_(iniPath.isEmpty() ? home::iniPath() : std::move(iniPath))
    , home_(homeFolder.isEmpty() ? home::folder() : std::move(homeFolder))
    , settingsPath_(std::move(settingsPath))
    , registry_(registry)
    , connection_(QStringLiteral("zorvel"))
{
    setObjectName(QStringLiteral("TForm_LongIn"));
    setWindowTitle(QStringLiteral("ZORVEL 登录"));
    setFixedSize(680, 420);
    if (!registry_) {
        ownRegistry_ = std::make_unique<DataSourceRegistry>();
        registry_ = ownRegistry_.get();
    }

    // Steps 1 to 3: configuration, dialect, connection.
    const StartupResult start = prepareConnection(connection_, *registry_, iniPath_, home_);
    connection_.setReconnectWait(WorkstationSettings::load(settingsPath_).reconnectWaitSeconds);
    // Nobody at work yet: the connection and its dialect only.
    ctx_ = LoginContext::forOperator(connection_, {}, {});
    // A report server is taken from the configuration only with the SQL Server dialect; otherwise
    // the empty string leaves ctx_.reportServer null.
    useReportServer(start.dialect == SqlDialect::SqlServer ? start.ini.reportServer : QString());
    startupMessages_ = start.messages;
    noDatabase_ = start.noDatabase;

    department_ = new QComboBox(this);
    department_->setObjectName(QStringLiteral("ComboBox_KS"));
    department_->setEditable(false);
    operator_ = new QComboBox(this);
    operator_->setObjectName(QStringLiteral("ComboBox_CZY"));
    operator_->setEditable(true);
    // A typed operator name is used for the login but not added to the list.
    operator_->setInsertPolicy(QComboBox::NoInsert);
    password_ = form::passwordBox(this);
    password_->setObjectName(QStringLiteral("Edit_MM"));
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    stockOff_ = new QRadioButton(QStringLiteral("不启用药品库存管理功能"), this);
    stockOn_ = new QRadioButton(QStringLiteral("启用药品库存管理功能"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(stockOff_);
    group->addButton(stockOn_);
    // The choice of the workstation's last successful login; off on a new one.
    (WorkstationSettings::load(settingsPath_).stockMode == QLatin1String("1") ? stockOn_ : stockOff_)
        ->setChecked(true);
    dialectLabel_ = new ClickableLabel(dialectText(ctx_.dialect), this);
    dialectLabel_->setObjectName(QStringLiteral("Label_SJK"));
    dialectLabel_->setToolTip(QStringLiteral("数据库连接配置"));
    versionLabel_ = new ClickableLabel(QStringLiteral("V2018031103"), this);
    versionLabel_->setObjectName(QStringLiteral("Label_BB"));
    versionLabel_->setToolTip(QStringLiteral("设置时间格式"));
    for (ClickableLabel* l : {dialectLabel_, versionLabel_})
        l->setStyleSheet(QStringLiteral("color: #1c465c; text-decoration: underline;"));

    // The form sits on the right half of the picture.
    const int labelX = 330, fieldX = 410, fieldW = 220, rowH = 30;
    // The rows start at y 150, 192 and 234; the loop leaves y at 276, which puts the two buttons
    // at 280.
    int y = 150;
    for (auto [text, field] : {std::pair<const char*, QWidget*>{"科　室", department_},
                               std::pair<const char*, QWidget*>{"操作员", operator_},
                               std::pair<const char*, QWidget*>{"密　码", password_}}) {
        caption(QString::fromUtf8(text), field, this)->setGeometry(labelX, y, 70, rowH);
        field->setGeometry(fieldX, y, fieldW, rowH);
        y += 42;
    }
    ok_->setGeometry(fieldX, y + 4, 100, 32);
    cancel_->setGeometry(fieldX + 120, y + 4, 100, 32);
    stockOff_->setGeometry(24, 380, 230, 26);
    stockOn_->setGeometry(260, 380, 210, 26);
    dialectLabel_->setGeometry(520, 382, 60, 22);
    versionLabel_->setGeometry(585, 382, 90, 22);
    for (QRadioButton* r : {stockOff_, stockOn_})
        r->setStyleSheet(QStringLiteral("color: #1c465c;"));

    setTabOrder(department_, operator_);
    setTabOrder(operator_, password_);
    setTabOrder(password_, ok_);
    setTabOrder(ok_, cancel_);
    ok_->setDefault(false);
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);

    // Needed for eventFilter() to see the department box lose the focus, which is when the
    // operators are loaded.
    department_->installEventFilter(this);
    form::enterChain({department_, operator_, password_}, [this] { confirmClicked(); });

    // Step 6: another department empties the operator box.
    connect(department_, &QComboBox::currentIndexChanged, this, [this] { operator_->setEditText(QString()); });
    connect(ok_, &QPushButton::clicked, this, &TForm_LongIn::confirmClicked);
    // Queued, so the application quits from the event loop after the click has been fully handled.
    connect(cancel_, &QPushButton::clicked, qApp, &QApplication::quit, Qt::QueuedConnection);
    dialectLabel_->onClick = [this] { openConnectionWindow(); };
    versionLabel_->onClick = [this] { openTimeFormatWindow(); };

    if (QScreen* s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Defined here, where DataSourceRegistry is a complete type, as ownRegistry_ needs in order to
// delete it.
TForm_LongIn::~TForm_LongIn() = default;

// The first-run dialog comes before the login window is visible. If it is turned down,
// firstRunSettled_ stays false and showEvent() gives the start-up messages as on any other start.
void TForm_LongIn::start()
{
    if (!shownOnce_ && noDatabase_)
        firstRunSettled_ = offerFirstRun();
    show();
}

// The first showing reports the start-up messages and loads the departments. Later showings do
// nothing more, which is why restartLogin() reloads the list itself.
void TForm_LongIn::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // offerFirstRun() has already filled the list and placed the focus; going on would clear the
    // department it selected.
    if (firstRunSettled_)
        return;
    for (const QString& m : std::as_const(startupMessages_))
        Messages::instance().plain(this, m);
    refreshDepartments();
    department_->setFocus();
}

// Returns true once a clinic was created or a server accepted, with the department list loaded and
// the focus set; false when the user leaves the dialog. Leaving the connection window leads back
// to the choices, in a new dialog with empty fields.
bool TForm_LongIn::offerFirstRun()
{
    for (;;) {
        TForm_FirstRun w(connection_.settings().file);
        if (w.exec() != QDialog::Accepted)
            return false;
        switch (w.choice()) {
        case TForm_FirstRun::Choice::EmptyClinic:
            // The one department and operator of a new clinic, ready for the password.
            refreshDepartments();
            // The order matters: changing the department empties the operator box, and so does
            // fillOperators(), so the name is set last. fillOperators() is called directly because
            // the department box has had no focus to lose.
            department_->setCurrentIndex(department_->findText(QStringLiteral("信息科")));
            fillOperators();
            operator_->setEditText(QStringLiteral("Admin"));
            password_->setFocus();
            return true;
        case TForm_FirstRun::Choice::DemoClinic:
            refreshDepartments();
            department_->setFocus();
            return true;
        case TForm_FirstRun::Choice::Server:
            if (openConnectionWindow()) {
                refreshDepartments();
                department_->setFocus();
                return true;
            }
            break; // the connection window was left: the choices again
        case TForm_FirstRun::Choice::None:
            return false;
        }
    }
}

// Signals are blocked while the list is rebuilt, because clearing and filling it changes the
// current index and would empty the operator box each time. After a DbError the message is shown
// and the list stays empty.
void TForm_LongIn::refreshDepartments()
{
    dialectLabel_->setText(dialectText(ctx_.dialect));
    department_->blockSignals(true);
    department_->clear();
    try {
        department_->addItems(LoginRules(connection_).departments());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Adding items to an empty combo box selects the first one; -1 undoes that, so the user has to
    // pick a department.
    department_->setCurrentIndex(-1);
    department_->blockSignals(false);
}

// Reads the operators afresh for the current department and leaves the box without a name,
// dropping whatever was typed there. With no department chosen the database is not asked.
void TForm_LongIn::fillOperators()
{
    operator_->clear();
    operator_->setEditText(QString());
    if (department_->currentText().trimmed().isEmpty())
        return;
    try {
        operator_->addItems(LoginRules(connection_).operators(department_->currentText()));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    operator_->setCurrentIndex(-1);
    operator_->setEditText(QString());
}

void TForm_LongIn::confirmClicked()
{
    // The attempt works on a copy, because login() can still throw while writing its last log row,
    // after it has rewritten the context. ctx_ is replaced only after Ok.
    LoginContext attempt = ctx_;
    LoginRules::Outcome outcome;
    // The first login after an update may build indexes over years of rows:
    // it says so instead of standing still without a word.
    std::unique_ptr<QProgressDialog> upgrading;
    LoginRules rules(connection_);
    rules.onUpgrade([this, &upgrading] {
        // The range 0 to 0 shows a busy bar without a percentage, and the null button text leaves
        // out the cancel button.
        upgrading = std::make_unique<QProgressDialog>(LoginRules::upgradingMessage(), QString(), 0, 0, this);
        upgrading->setObjectName(QStringLiteral("upgrading"));
        upgrading->setAccessibleName(QStringLiteral("数据库升级"));
        upgrading->setWindowTitle(windowTitle());
        upgrading->setWindowModality(Qt::WindowModal);
        // Without this QProgressDialog would wait some seconds before appearing, but the upgrade
        // is about to block this thread.
        upgrading->setMinimumDuration(0);
        upgrading->show();
        // login() runs on this thread and returns to the event loop only when finished, so the
        // dialog is painted now. User input is held back, so no second click on the button can
        // start another login meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    try {
        outcome = rules.login(department_->currentText(), operator_->currentText(), password_->text(),
                              stockOn_->isChecked(), attempt);
    } catch (const DbError& e) {
        // The progress dialog is taken down before the message appears; the normal path does the
        // same below.
        upgrading.reset();
        Messages::instance().plain(this, e.message());
        return;
    }
    upgrading.reset();
    switch (outcome) {
    case LoginRules::Outcome::WrongEntries:
        Messages::instance().notice(this, LoginRules::message(outcome));
        return;
    case LoginRules::Outcome::NoDepartment:
        Messages::instance().notice(this, LoginRules::message(outcome));
        department_->setFocus();
        return;
    case LoginRules::Outcome::WrongPassword:
        Messages::instance().notice(this, LoginRules::message(outcome));
        password_->clear();
        password_->setFocus();
        return;
    // The password was not checked, so the text gives the seconds left instead of calling it
    // wrong.
    case LoginRules::Outcome::Delayed:
        Messages::instance().notice(this, LoginRules::delayedMessage(rules.waitSeconds()));
        password_->clear();
        password_->setFocus();
        return;
    case LoginRules::Outcome::Ok:
        break;
    }
    ctx_ = attempt;
    rememberStockMode();
    try {
        // A database made by an earlier version gets the rows of newer
        // commands and settings.
        schema::addMissingCommands(connection_);
        schema::addMissingSettings(connection_);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Planned before opener_ is called, because the main window finds the job in the context it
    // receives.
    backUpToday();
    hide();
    // The log-out row and the look at restartLogin follow as soon as this returns, so opener_ has
    // to last as long as the session.
    if (opener_)
        opener_(ctx_);
    // A database replaced under the run (a restore) has its own log.
    if (!ctx_.restartLogin) {
        try {
            LoginRules::logout(ctx_);
        } catch (const DbError& e) {
            // A log-out that could not be recorded is reported, but the program still ends.
            Messages::instance().notice(this, QStringLiteral("退出没能记入操作日志：\n%1").arg(e.message()));
        }
    }
    if (ctx_.restartLogin) {
        restartLogin();
        return;
    }
    QApplication::quit();
}

// Brings the window back for a login on the replaced database. The old connection is closed before
// refreshDepartments() queries again, and the previous operator's name and password are cleared
// before the window is shown.
void TForm_LongIn::restartLogin()
{
    ctx_.restartLogin = false;
    connection_.close();
    operator_->clear();
    operator_->setEditText(QString());
    password_->clear();
    show();
    refreshDepartments();
    department_->setFocus();
    // Activated once the closing main window has let go of the focus; a
    // window manager ignores an activation asked for while it still has it.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

// A backup that cannot be planned does not stop the login: the user is told, and dailyBackup stays
// null as the new context left it.
void TForm_LongIn::backUpToday()
{
    try {
        ctx_.dailyBackup = planDailyBackup(connection_, home_, this);
    } catch (const DbError& e) {
        Messages::instance().notice(this, QStringLiteral("今日的数据备份没有进行：\n%1").arg(e.message()));
    }
}

void TForm_LongIn::rememberStockMode()
{
    // The whole settings are loaded and saved with one value changed, so the workstation's other
    // settings are kept. An unchanged choice writes nothing.
    WorkstationSettings s = WorkstationSettings::load(settingsPath_);
    if (s.stockMode == ctx_.stockMode)
        return;
    s.stockMode = ctx_.stockMode;
    // An unwritable settings file only costs the choice at the next start;
    // the login itself stands.
    s.save(settingsPath_);
}

// Returns true only when new settings were accepted and are in use; offerFirstRun() relies on this
// to decide whether to show its choices again. During the first run this window is still hidden,
// so the dialog gets no parent.
bool TForm_LongIn::openConnectionWindow()
{
    TForm_SJKLJPZ w(*registry_, iniPath_, isVisible() ? this : nullptr);
    if (w.exec() != QDialog::Accepted)
        return false;
    // The running program uses the new server at once.
    connection_.configure(w.acceptedSettings());
    ZorvelIni ini;
    ini.read(iniPath_);
    useReportServer(ini.reportServer);
    // The context holds its own copy of the dialect, which configuring the connection does not
    // change.
    ctx_.dialect = SqlDialect::SqlServer;
    dialectLabel_->setText(dialectText(ctx_.dialect));
    return true;
}

// Blank hosts give a null pointer, which means no replica is configured. Set in ctx_ before the
// login, the server is carried over into the operator's context by login().
void TForm_LongIn::useReportServer(const QString& hosts)
{
    ctx_.reportServer = hosts.trimmed().isEmpty() ? nullptr : std::make_shared<ReportServer>(hosts);
}

void TForm_LongIn::openTimeFormatWindow()
{
    TForm_SZSJGS w(this, settingsPath_);
    w.exec();
}

// Opening the department's drop-down list also takes the focus from the box. That case is left
// out, or each opening would query the operators and empty their box.
bool TForm_LongIn::eventFilter(QObject* o, QEvent* e)
{
    if (o == department_ && e->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
        fillOperators(); // step 7
    return QWidget::eventFilter(o, e);
}

// Painted from back to front with fixed coordinates that match the constructor's geometry: the
// band from y 370 to 420 lies behind the stock options placed at y 380. Moving a field there means
// moving its background here.
void TForm_LongIn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(222, 240, 238));
    g.setColorAt(0.55, QColor(246, 251, 250));
    g.setColorAt(1, QColor(214, 232, 243));
    p.fillRect(rect(), g);
    // A band along the bottom for the options, a frame around the form.
    p.fillRect(QRect(0, 370, width(), 50), QColor(28, 70, 92, 28));
    p.setPen(QPen(QColor(28, 70, 92, 60), 1));
    p.setBrush(QColor(255, 255, 255, 150));
    // The panel spans x 315 to 650 and y 130 to 350, enclosing the captions from x 330, the fields
    // up to 630 and the buttons down to 312.
    p.drawRoundedRect(QRectF(315, 130, 335, 220), 10, 10);
    art::drawEmblem(p, QRectF(40, 110, 220, 220), art::kProgramColour);

    p.setPen(kInk);
    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(315, 30, 340, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZORVEL"));
    title.setPixelSize(20);
    title.setBold(false);
    p.setFont(title);
    p.drawText(QRect(315, 78, 340, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("中西医结合门诊管理系统"));
    p.setPen(QPen(QColor(42, 140, 130), 3));
    p.drawLine(318, 116, 470, 116);
}

// A frameless window has no title bar to drag, so the picture serves as one. The offset is the
// pointer's place within the window: pressed at (150, 120) with the window at (100, 100), it is
// (50, 20).
void TForm_LongIn::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(e);
}

void TForm_LongIn::mouseMoveEvent(QMouseEvent* e)
{
    // A move event reports no single button, so the held ones are tested. With the offset (50,
    // 20), a pointer at (160, 125) puts the window at (110, 105).
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(e);
}

} // namespace zorvel
