/*
 * Runs the main window: menu, toolbar and status line are built from two constant tables, and the
 * operator's choices are carried out from there. Commands of kMenu become actions in commands_,
 * and a toolbar button only triggers the command it names, so both ways end in run(). The first
 * showEvent() applies the menu rights and hands over the day's backup; the set-up or expiry offer
 * comes later from the event loop and relies on the rights being applied. ctx_ is shared with the
 * backdrop and the windows opened from here, and its connection reports waits to showWaiting() for
 * as long as this window lives.
 */
#include "TForm_ZCK.h"

#include "Manual.h"
#include "MenuRights.h"
#include "TForm_About.h"
#include "WindowRegistry.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SystemSettings.h"
#include "schema/ClinicSetUp.h"
#include "schema/ServerCopy.h"
#include "startup/BackgroundBackup.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "startup/TForm_Xgmm.h"
#include "stock/Lots.h"
#include "ui/Artwork.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

// One line of the main menu: a menu title, a separator or a command with what
// it does.
struct MainCommand {
    // buildMenu() uses up Menu and the two separators; the other kinds become actions and are told
    // apart in run().
    enum class Kind {
        Menu,              // starts a menu titled caption
        Separator,
        DisabledSeparator,
        Window,            // opens the window registered for the command
        DoctorStation,     // the same, after setting the doctor station's mode
        CombinedQuery,     // the same, after setting the query's mode and caption
        Exit,
        ChangePassword,
        About,
        Manual,            // opens the user manual
        // The entry appears in the menu, but run() returns without doing anything for it.
        Nothing,
    };
    Kind kind;
    // Object name of the action and its key in commands_; for the kinds that open a window it is
    // also the name looked up in WindowRegistry. Null for menus and separators.
    const char* name = nullptr;
    const char* caption = nullptr;
    // Handed to the window through sharedValues(): as doctorStationMode for DoctorStation, as
    // queryMode for CombinedQuery.
    const char* mode = nullptr;
    const char* queryCaption = nullptr;
};

namespace {

using K = MainCommand::Kind;

// Read from top to bottom, each command joining the last Menu before it, so the table must begin
// with a Menu. Names must be unique, because a second entry of the same name would replace the
// first in commands_. The array must also outlive the window: the actions keep references to its
// entries.
const MainCommand kMenu[] = {
    {K::Menu, nullptr, "挂号系统(&G)"},
    {K::Window, "NGHDJ", "挂号登记"},
    {K::Separator},
    {K::Exit, "N3", "退出"},

    {K::Menu, nullptr, "医生站(&Y)"},
    {K::DoctorStation, "NMZXYCF", "西医处方", "西医"},
    {K::DoctorStation, "NMZZYCF", "中医处方", "中医"},

    {K::Menu, nullptr, "门诊收费(&M)"},
    {K::Window, "NMZSF", "门诊收费"},
    {K::Window, "NMZTF", "门诊退费"},
    {K::Separator},
    {K::Window, "NCFCX", "处方查询"},
    {K::Window, "NTFCX", "退费查询"},

    {K::Menu, nullptr, "药房(&F)"},
    {K::Window, "NYFFY", "药房发药"},
    {K::Window, "NYFTY", "药房退药"},
    {K::Separator},
    {K::Window, "NYPRK", "药品入库"},
    {K::Window, "NYPTH", "药品退货"},
    {K::Separator},
    {K::Window, "NXQKCYJ", "效期与库存预警"},
    {K::Window, "NYPPD", "药品盘点"},
    {K::Window, "NYPTJ", "药品调价"},

    {K::Menu, nullptr, "统计报表(&T)"},
    {K::Window, "NGHJKBB", "1、挂号交款报表"},
    {K::Window, "NSFJKBB", "2、收费交款报表"},
    {K::DisabledSeparator},
    {K::Nothing, "NYPRKTJBB", "3、药品入库统计报表"},
    {K::Nothing, "NYFFYTJBB", "4、药房发药统计报表"},
    {K::Nothing, "NYFKCTJBB", "5、药房库存统计报表"},
    {K::Separator},
    {K::Window, "NSRTJBB", "6、收入统计报表"},

    {K::Menu, nullptr, "综合查询(&Z)"},
    {K::CombinedQuery, "NYPRKCX", "入库查询", "MZ_YPRK", "综合查询-药品入库"},
    {K::CombinedQuery, "NYPTHCX", "退货查询", "MZ_YPTH", "综合查询-药品退货"},
    {K::CombinedQuery, "NYFKCCX", "药房库存查询", "MZ_YF", "综合查询-药房库存查询"},
    {K::DisabledSeparator},
    {K::CombinedQuery, "NSFCX", "收费查询", "MZ_MXZ", "综合查询 - 收费查询"},
    {K::CombinedQuery, "NZH_TFCX", "退费查询", "MZ_MXZ_TF", "综合查询 - 退费查询"},
    {K::DisabledSeparator},
    {K::CombinedQuery, "NGHCX", "挂号查询", "MZ_GH", "综合查询 - 挂号查询"},
    {K::CombinedQuery, "NTHCX", "退号查询", "MZ_GH_TH", "综合查询 - 退号查询"},
    {K::Separator},
    {K::CombinedQuery, "NFYCX", "发药查询", "MZ_MXZ_FY", "综合查询 - 发药查询"},
    {K::CombinedQuery, "NTYCX", "退药查询", "MZ_MXZ_FY", "综合查询 - 退药查询"},

    {K::Menu, nullptr, "系统维护(&X)"},
    {K::Window, "NJBXXWH", "基本信息维护"},
    {K::Window, "NCYZZXXWH", "常用住址信息维护"},
    {K::Window, "NCYZDXXWH", "常用诊断信息维护"},
    {K::Separator},
    {K::Window, "NSJQL", "数据清理"},
    {K::Window, "NDYBBSJ", "推送报表"},
    {K::Window, "NTSCX", "推送程序"},
    {K::Separator},
    {K::Window, "NSJBF", "数据备份"},
    {K::Window, "NSJHF", "数据恢复"},
    {K::Window, "NQYDFWQ", "迁移到服务器"},
    {K::Window, "NCZRZ", "操作日志"},
    {K::Separator},
    {K::Window, "NZCYYMC", "注册医院名称"},
    {K::Window, "NXZSZ", "新诊所设置"},
    {K::ChangePassword, "NXGMM", "修改密码"},

    {K::Menu, nullptr, "帮助(&H)"},
    {K::Manual, "NSYSC", "使用手册"},
    {K::About, "N9", "关于"},
};

// A toolbar button performs its command; a null name is a separator.
struct ToolButton {
    const char* name = nullptr;
    const char* caption = nullptr;
    // The name of a kMenu entry. A button has no behaviour of its own, so a name not found there
    // leaves it with nothing to trigger.
    const char* command = nullptr;
    const char* glyph = nullptr;
    QRgb colour = 0;
    const char* key = nullptr; // bound to the command; the button names it
};

// For example, ADVXYCF shows 西医处方 and triggers NMZXYCF; its Ctrl+2 is set on that menu command,
// and the button only mentions the key in its tip. A key may stand in one row only, since two
// commands sharing it would make the shortcut ambiguous.
const ToolButton kToolBar[] = {
    {"ADVTB99", "退出", "N3", "出", 0xb0483e, "Ctrl+Q"},
    {"ADVXYCF", "西医处方", "NMZXYCF", "西", 0x2f6fb5, "Ctrl+2"},
    {"ADVMZSF", "门诊收费", "NMZSF", "收", 0x2e8b57, "Ctrl+4"},
    {"ADVMZTF", "门诊退费", "NMZTF", "退", 0xc0702a, "Ctrl+5"},
    {"ADVXGMM", "修改密码", "NXGMM", "密", 0x6b5fa8, "Ctrl+Shift+P"},
    {"ADVCFCX", "处方查询", "NCFCX", "查", 0x1f8a9a, "Ctrl+F"},
    {"ADVGHDJ", "挂号登记", "NGHDJ", "挂", 0x3a5ba0, "Ctrl+1"},
    {"ADVYFFY", "药房发药", "NYFFY", "发", 0x4e9a3a, "Ctrl+6"},
    {nullptr},
    {"ADVTFCX", "退费查询", "NTFCX", "询", 0x9a6a1f, "Ctrl+T"},
    {nullptr},
    {"ADVYPRK", "药品入库", "NYPRK", "入", 0x2a7f7f, "Ctrl+8"},
    {"ADVYFTY", "药房退药", "NYFTY", "返", 0xa84f7a, "Ctrl+7"},
    {nullptr},
    {"ADVYPTH", "药品退货", "NYPTH", "货", 0x7a6a50, "Ctrl+9"},
    {nullptr},
    {"ADVZYCF", "中医处方", "NMZZYCF", "中", 0x8c3b2e, "Ctrl+3"},
};

// The tables hold plain char literals with Chinese text, which must be read as UTF-8. A null
// pointer gives a null string.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The picture behind the working area: a soft sky with the clinic's name,
// as the login context holds it now (注册医院名称 changes it during the run).
class Backdrop : public QWidget {
public:
    // Keeps a reference, not a copy, so each repaint takes the clinic name of that moment. The
    // context must outlive this widget.
    Backdrop(const LoginContext& ctx, QWidget* parent)
        : QWidget(parent)
        , ctx_(ctx)
    {
        setObjectName(QStringLiteral("backdrop"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();

        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(246, 249, 252));
        sky.setColorAt(1, QColor(210, 226, 238));
        p.fillRect(r, sky);

        // Two pale discs for depth.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(38, 132, 150, 18));
        p.drawEllipse(QPointF(r.width() * 0.88, r.height() * 0.15), r.width() * 0.32, r.width() * 0.32);
        p.setBrush(QColor(52, 110, 190, 14));
        // The centre lies just below the lower edge, so only the upper part of this disc is seen.
        p.drawEllipse(QPointF(r.width() * 0.05, r.height() * 1.02), r.width() * 0.36, r.width() * 0.28);

        // One measure scales emblem and text with the window, limited by the height on wide
        // windows. An area of 1024 x 600 gives min(1024, 960) = 960: an emblem of 153.6, a name of
        // 43 pixels and a lower line of 21.
        const qreal unit = std::min(r.width(), r.height() * 1.6);
        const qreal emblem = unit * 0.16;
        const QPointF centre(r.center().x(), r.height() * 0.40);
        // The emblem stands on the centre line and the name starts 0.03 units below it, so the two
        // never overlap.
        art::drawEmblem(p, QRectF(centre.x() - emblem / 2, centre.y() - emblem, emblem, emblem),
                        QColor(38, 132, 150));

        QFont name = font();
        // The lower limit keeps the name readable when the window is made very small.
        name.setPixelSize(std::max(18, static_cast<int>(unit * 0.045)));
        name.setBold(true);
        name.setLetterSpacing(QFont::PercentageSpacing, 108);
        p.setFont(name);
        p.setPen(QColor(36, 84, 104));
        const qreal nameTop = centre.y() + unit * 0.03;
        const qreal nameHeight = name.pixelSize() * 1.6;
        p.drawText(QRectF(0, nameTop, r.width(), nameHeight), Qt::AlignCenter, ctx_.clinicName);

        // Starts again from the widget's font, so the bold face and wider spacing of the name do
        // not carry over.
        QFont brand = font();
        brand.setPixelSize(std::max(12, static_cast<int>(unit * 0.022)));
        brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(brand);
        p.setPen(QColor(86, 124, 142));
        p.drawText(QRectF(0, nameTop + nameHeight, r.width(), brand.pixelSize() * 2.0), Qt::AlignCenter,
                   QStringLiteral("ZORVEL · 门诊管理系统"));
    }

private:
    const LoginContext& ctx_;
};

} // namespace

TForm_ZCK::TForm_ZCK(LoginContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
    , ctx_(ctx)
{
    setWindowTitle(QStringLiteral("ZORVEL"));
    menu_ = new QMenuBar(this);
    tools_ = new QToolBar(this);
    // The menu must come first: buildToolBar() looks up its commands in commands_, which
    // buildMenu() fills.
    buildMenu();
    buildToolBar();

    auto* status = new QStatusBar(this);
    status_ = status;
    status->setSizeGripEnabled(false);
    // The first two panels keep to their own width and the third takes the rest. They show the
    // stock setting, the backup's progress, and the department with the operator.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(status);
        panels_[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panels_[i]->setMinimumWidth(i < 2 ? 160 : 320);
        status->addWidget(panels_[i], i < 2 ? 0 : 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu_);
    layout->addWidget(tools_);
    // The stretch of 1 gives the backdrop all the height that the toolbar and status line leave.
    layout->addWidget(new Backdrop(ctx_, this), 1);
    layout->addWidget(status);

    // F10 opens the first menu; the arrows go on from there.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
        // Hidden and disabled menus are passed over, so the key opens the first one that can be
        // used.
        for (QAction* a : menu_->actions())
            if (a->isVisible() && a->isEnabled()) {
                menu_->setFocus(Qt::ShortcutFocusReason);
                menu_->setActiveAction(a);
                return;
            }
    });

    // The size the window returns to when it is no longer maximised.
    resize(1024, 680);
    setWindowState(windowState() | Qt::WindowMaximized);

    // The observer captures this window, so it has to be removed before the window goes; the
    // destructor does that.
    if (ctx_.connection)
        ctx_.connection->setWaitObserver([this](int waited, int limit) { showWaiting(waited, limit); });
}

TForm_ZCK::~TForm_ZCK()
{
    // The connection belongs to the context and can outlive the window; a later wait would
    // otherwise call into a destroyed object.
    if (ctx_.connection)
        ctx_.connection->setWaitObserver({});
}

// A negative value ends the wait, 0 starts it and larger values report the seconds so far.
// Override cursors are stacked, so one is set at 0 only: the calls 0, 1, 2, -1 set it once and
// restore it once. Setting it at every call would leave the wait cursor on after the end.
void TForm_ZCK::showWaiting(int waited, int limit)
{
    if (waited < 0) {
        status_->clearMessage();
        QApplication::restoreOverrideCursor();
    } else {
        if (waited == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        status_->showMessage(QStringLiteral("数据库服务器没有应答（可能正在重新启动），正在等待它恢复……已等待 %1 秒，最多等 %2 秒")
                                 .arg(waited)
                                 .arg(limit));
    }
    // The wait holds the event loop: the line is painted at once.
    status_->repaint();
}

void TForm_ZCK::buildMenu()
{
    // Stays null until the first Menu entry, which is why the table has to begin with one.
    QMenu* current = nullptr;
    for (const MainCommand& c : kMenu) {
        switch (c.kind) {
        case K::Menu:
            current = menu_->addMenu(u(c.caption));
            current->setToolTipsVisible(true); // each command's key in its tip
            break;
        case K::Separator:
            current->addSeparator();
            break;
        case K::DisabledSeparator:
            current->addSeparator()->setEnabled(false);
            break;
        default: {
            QAction* a = current->addAction(u(c.caption));
            a->setObjectName(u(c.name));
            // Capturing c by reference is sound because it refers to an element of the constant
            // table, not to a loop copy.
            connect(a, &QAction::triggered, this, [this, &c] { run(c); });
            // The toolbar, the menu rights and the two offers made at the start find their
            // commands through this map.
            commands_.insert(a->objectName(), a);
            // A command with a key of its own in the shared map takes it here;
            // the toolbar's keys are given below.
            if (!form::commandKey(a->text()).isEmpty())
                form::bindCommandKey(a);
            break;
        }
        }
    }
}

void TForm_ZCK::buildToolBar()
{
    tools_->setMovable(false);
    tools_->setFloatable(false);
    tools_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools_->setIconSize(QSize(32, 32));
    for (const ToolButton& b : kToolBar) {
        // Tested first, since a separator row has no other field filled in.
        if (!b.name) {
            tools_->addSeparator();
            continue;
        }
        QAction* command = commands_.value(u(b.command));
        QAction* button = tools_->addAction(look::glyphIcon(u(b.glyph), QColor::fromRgb(b.colour)), u(b.caption));
        button->setObjectName(u(b.name));
        // The key belongs to the menu command (one owner, no ambiguity);
        // the button only names it.
        if (command && b.key) {
            const QString key = QString::fromLatin1(b.key);
            // Works only after buildMenu(), which created the command. Set on the menu action, the
            // key follows that action's state.
            command->setShortcut(QKeySequence(key));
            command->setToolTip(QStringLiteral("%1 (%2)").arg(command->text(), key));
            button->setToolTip(QStringLiteral("%1 (%2)").arg(u(b.caption), key));
        }
        // The click takes the same path as the menu entry, through the command's triggered signal
        // to run().
        connect(button, &QAction::triggered, command, &QAction::trigger);
        buttons_.insert(button->objectName(), button);
    }
}

// Looks among the menu commands first and then among the toolbar buttons; an unknown name gives
// null.
QAction* TForm_ZCK::command(const QString& name) const
{
    if (QAction* a = commands_.value(name))
        return a;
    return buttons_.value(name);
}

QLabel* TForm_ZCK::statusPanel(int index) const
{
    return index >= 0 && index < 3 ? panels_[index] : nullptr;
}

void TForm_ZCK::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A window is shown again after being hidden or minimised, but the work below belongs to the
    // first time only.
    if (rightsApplied_)
        return;
    // Set before the work starts, so that a show event arriving while a message box is open does
    // not begin it again. It also means that a failed reading of the rights is not repeated at the
    // next show.
    rightsApplied_ = true;
    panels_[0]->setText(ctx_.stockManaged() ? QStringLiteral("药品库存管理：启用")
                                            : QStringLiteral("药品库存管理：不启用"));
    panels_[2]->setText(QStringLiteral("科室：") + ctx_.medOffice + QStringLiteral("操作员：") + ctx_.userName);
    try {
        // Has to run before the offers below, which test whether their command is enabled.
        MenuRights::apply(ctx_, commands_, buttons_);
    } catch (const DbError& err) {
        // The window stays open after the message, in the state apply() leaves when it fails.
        Messages::instance().plain(this, err.message());
    }
    // The day's backup runs beside the work, its progress in the middle panel.
    if (ctx_.dailyBackup)
        new DailyBackupNote(std::exchange(ctx_.dailyBackup, {}), panels_[1], this);
    // An unset clinic's administrator starts with the set-up checklist.
    if (ctx_.isAdministrator())
        QTimer::singleShot(0, this, &TForm_ZCK::offerSetUp);
    else if (ctx_.stockManaged())
        QTimer::singleShot(0, this, &TForm_ZCK::offerExpiryWarnings);
}

QString TForm_ZCK::expiryQuestion(const QString& notice)
{
    return notice + QStringLiteral("。\n\n要打开“效期与库存预警”查看吗？");
}

void TForm_ZCK::offerExpiryWarnings()
{
    // Said once, to an operator who may open the warnings (the pharmacy's).
    QAction* warnings = commands_.value(QStringLiteral("NXQKCYJ"));
    // An enabled command stands for the right to use it. The window may have been closed before
    // the timer fired, hence the test for visibility.
    if (!warnings || !warnings->isEnabled() || !isVisible())
        return;
    try {
        // The same number of days goes into the count and into the wording, so the two agree.
        const int days = SystemSettings::read(*ctx_.connection).expiryWarningDays;
        const QString notice = stock::expiryNotice(stock::expiryCounts(*ctx_.connection, todayText(), days), days);
        // An empty notice means there is nothing to report, and then no question is asked. A yes
        // goes through the menu command, just as if the operator had picked it.
        if (!notice.isEmpty() && Messages::instance().confirm(this, expiryQuestion(notice)))
            warnings->trigger();
    } catch (const DbError& err) {
        Messages::instance().plain(this, err.message());
    }
}

void TForm_ZCK::offerSetUp()
{
    QAction* setUp = commands_.value(QString::fromLatin1(schema::kSetUpCommand));
    try {
        // The database is asked last, only when the command exists, is enabled and the window is
        // still visible.
        if (setUp && setUp->isEnabled() && isVisible() && schema::isUnsetClinic(*ctx_.connection))
            setUp->trigger();
    } catch (const DbError& err) {
        Messages::instance().plain(this, err.message());
    }
}

void TForm_ZCK::closeEvent(QCloseEvent* e)
{
    // Every way of closing ends the run: the caller quits once exec() returns.
    e->accept();
    // Ends exec() with Accepted however the window was closed. The base handler is not called,
    // because QDialog's own would go through reject().
    done(QDialog::Accepted);
}

void TForm_ZCK::keyPressEvent(QKeyEvent* e)
{
    // Escape must not end the program.
    if (e->key() == Qt::Key_Escape) {
        // QDialog answers Escape with reject(), which would end exec(); accepting the key here
        // keeps it from getting that far.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm_ZCK::run(const MainCommand& c)
{
    const QString name = u(c.name);
    switch (c.kind) {
    case K::Exit:
        // Goes through closeEvent(), so the menu, the toolbar button and the window's close button
        // end the run alike.
        close();
        return;
    case K::ChangePassword: {
        TForm_Xgmm w(ctx_, this);
        w.exec();
        return;
    }
    case K::About: {
        TForm_About w(this);
        w.exec();
        return;
    }
    case K::Manual:
        manual::open(this);
        return;
    // These three kinds share the path through WindowRegistry below and differ only in the values
    // set beforehand.
    case K::Window:
    case K::DoctorStation:
    case K::CombinedQuery:
        break;
    default:
        return;
    }

    // Stays false both when no window is registered under the name and when open() reports false;
    // the notice at the end serves both cases.
    bool opened = false;
    if (WindowRegistry::has(name)) {
        if (c.kind == K::DoctorStation) {
            // Set before open(), so that the value is in place while the window is being created.
            sharedValues().doctorStationMode = u(c.mode);
        } else if (c.kind == K::CombinedQuery) {
            // The mode alone does not identify the command: NFYCX and NTYCX both set MZ_MXZ_FY and
            // differ only in their caption, so both values must be set together.
            sharedValues().queryMode = u(c.mode);
            sharedValues().queryCaption = u(c.queryCaption);
        }
        try {
            opened = WindowRegistry::open(name, this, ctx_);
        } catch (const DbError& err) {
            Messages::instance().plain(this, err.message());
            // Leaves here because the error has been shown; going on would add the notice that the
            // function is not available.
            return;
        }
    }
    if (!opened)
        Messages::instance().notice(this, QStringLiteral("该功能尚未开通：") + u(c.caption));
}

} // namespace zorvel
