// The main window's commands: what they open and with which shared values,
// the toolbar buttons, closing, and the about window.
#include "shell/ShellTestSupport.h"
#include "shell/TForm_About.h"
#include "shell/WindowRegistry.h"
#include "startup/LoginRules.h"
#include "startup/SharedValues.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Registers recording openers and removes them again.
class RecordingWindows {
public:
    // The strings are copies taken when the opener runs, so later changes to the shared values do
    // not touch them. The pointers are kept for comparison only and are not owned.
    struct Opened {
        QString command;
        QString doctorStationMode;
        QString queryMode;
        QString queryCaption;
        QWidget* parent;
        LoginContext* ctx;
    };

    explicit RecordingWindows(const QStringList& commands)
        : commands_(commands)
    {
        // Each opener holds this object's address, so the object must stay in place until the
        // destructor has replaced the openers.
        for (const QString& name : commands)
            WindowRegistry::registerWindow(name, [this, name](QWidget* parent, LoginContext& ctx) {
                // Read inside the opener, so the record shows what the command had set by the time
                // its window was to open.
                const SharedValues& v = sharedValues();
                opened.append({name, v.doctorStationMode, v.queryMode, v.queryCaption, parent, &ctx});
            });
    }
    // The registry outlives this object, so the openers that point to it must go first. An opener
    // registered earlier under the same name is not brought back.
    ~RecordingWindows()
    {
        for (const QString& name : commands_)
            WindowRegistry::registerWindow(name, {});
    }

    QList<Opened> opened;

private:
    QStringList commands_;
};

TEST(MainWindow, CombinedQueryCommandsSetModeAndCaption)
{
    struct Case {
        const char* command;
        const char* mode;
        const char* caption;
    };
    const Case cases[] = {
        {"NYPRKCX", "MZ_YPRK", "综合查询-药品入库"},
        {"NYPTHCX", "MZ_YPTH", "综合查询-药品退货"},
        {"NYFKCCX", "MZ_YF", "综合查询-药房库存查询"},
        {"NSFCX", "MZ_MXZ", "综合查询 - 收费查询"},
        {"NZH_TFCX", "MZ_MXZ_TF", "综合查询 - 退费查询"},
        {"NGHCX", "MZ_GH", "综合查询 - 挂号查询"},
        {"NTHCX", "MZ_GH_TH", "综合查询 - 退号查询"},
        {"NFYCX", "MZ_MXZ_FY", "综合查询 - 发药查询"},
        {"NTYCX", "MZ_MXZ_FY", "综合查询 - 退药查询"},
    };
    QStringList names;
    for (const Case& c : cases)
        names << QString::fromUtf8(c.command);
    RecordingWindows windows(names);
    LoginContext ctx;
    TForm_ZCK w(ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared before every command, so that one which sets nothing cannot pass on the values
        // of the one before. NFYCX and NTYCX share the mode MZ_MXZ_FY, where such a leftover would
        // go unnoticed.
        sharedValues().queryMode.clear();
        sharedValues().queryCaption.clear();
        w.command(QString::fromUtf8(c.command))->trigger();
        ASSERT_FALSE(windows.opened.isEmpty());
        EXPECT_EQ(windows.opened.last().command, QString::fromUtf8(c.command));
        EXPECT_EQ(windows.opened.last().queryMode, QString::fromUtf8(c.mode));
        EXPECT_EQ(windows.opened.last().queryCaption, QString::fromUtf8(c.caption));
    }
    // The loop looks only at the last record. The total, nine for nine commands, also rules out a
    // command that opens its window twice.
    EXPECT_EQ(windows.opened.size(), static_cast<qsizetype>(std::size(cases)));
}

TEST(MainWindow, ButtonsPerformTheirCommands)
{
    RecordingWindows windows({QStringLiteral("NMZXYCF"), QStringLiteral("NMZZYCF"), QStringLiteral("NTFCX"),
                              QStringLiteral("NYPRKTJBB")});
    MessageRecorder rec;
    LoginContext ctx;
    // The window is not shown here, so no rights are applied to its actions; an action disabled by
    // them would ignore trigger().
    TForm_ZCK w(ctx);
    struct Case {
        const char* action;
        const char* opens; // nullptr: nothing opens
        const char* mode;
    };
    const Case cases[] = {
        {"ADVXYCF", "NMZXYCF", "西医"},
        {"ADVZYCF", "NMZZYCF", "中医"},
        {"NMZXYCF", "NMZXYCF", "西医"},
        {"ADVTFCX", "NTFCX", nullptr},
        {"ADVMZSF", nullptr, nullptr},    // no window registered
        {"NYPRKTJBB", nullptr, nullptr},  // the statistics commands 3 to 5 do nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        windows.opened.clear();
        // Emptied for each case so that the mode found below comes from this action: ADVXYCF must
        // set 西医 and ADVZYCF 中医, whatever ran before. Where the table has no mode, it is not
        // compared.
        sharedValues().doctorStationMode.clear();
        w.command(QString::fromUtf8(c.action))->trigger();
        if (!c.opens) {
            EXPECT_TRUE(windows.opened.isEmpty());
            continue;
        }
        ASSERT_EQ(windows.opened.size(), 1);
        EXPECT_EQ(windows.opened[0].command, QString::fromUtf8(c.opens));
        // Addresses are compared: the opener must be handed this very window and the caller's own
        // context, not a copy of it.
        EXPECT_EQ(windows.opened[0].parent, &w);
        EXPECT_EQ(windows.opened[0].ctx, &ctx);
        if (c.mode) {
            EXPECT_EQ(windows.opened[0].doctorStationMode, QString::fromUtf8(c.mode));
        }
    }
}

TEST(MainWindow, ToolbarCommandsHaveKeysNamedInTheirTooltips)
{
    RecordingWindows windows({QStringLiteral("NGHDJ"), QStringLiteral("NMZZYCF")});
    MessageRecorder rec;
    LoginContext ctx;
    TForm_ZCK w(ctx);
    w.show();
    w.activateWindow();
    // Qt delivers shortcuts only to the active window, so the key presses at the end need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QStringList keys;
    std::vector<std::pair<const char*, const char*>> all(std::begin(zorvel::test::kFollowingButtons),
                                                         std::end(zorvel::test::kFollowingButtons));
    // These two pairs are missing from the shared list, which holds only buttons that follow a
    // right-bound command. With them, thirteen keys are compared with one another.
    all.insert(all.end(), {{"ADVTB99", "N3"}, {"ADVXGMM", "NXGMM"}});
    for (const auto& [buttonName, commandName] : all) {
        const QAction* button = w.command(QString::fromUtf8(buttonName));
        const QAction* command = w.command(QString::fromUtf8(commandName));
        ASSERT_TRUE(button && command) << buttonName;
        const QString key = command->shortcut().toString();
        EXPECT_FALSE(key.isEmpty()) << buttonName;
        // The button carries the key of its command in its tip: the key of NGHDJ is Ctrl+1, so the
        // tip of ADVGHDJ must end in "(Ctrl+1)".
        EXPECT_TRUE(button->toolTip().endsWith(QStringLiteral("(%1)").arg(key))) << button->toolTip().toStdString();
        // Two enabled actions with the same key make it ambiguous in Qt, and then neither is
        // triggered.
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys << key;
    }
    // The keys reach the commands (rights switched on as for the administrator).
    for (QAction* a : w.findChildren<QAction*>())
        a->setEnabled(true);
    // Ctrl+1 belongs to NGHDJ and Ctrl+3 to NMZZYCF, the two commands with a recording opener. The
    // count of two and the order of the records show that each key reached its own command.
    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(windows.opened.size(), 2);
    EXPECT_EQ(windows.opened[0].command, QStringLiteral("NGHDJ"));
    EXPECT_EQ(windows.opened[1].command, QStringLiteral("NMZZYCF"));
}

TEST(MainWindow, CommandWithoutItsWindowSaysSo)
{
    // Just one command gets an opener; the others in the table below are meant to find none.
    RecordingWindows windows({QStringLiteral("NMZXYCF")});
    MessageRecorder rec;
    LoginContext ctx;
    TForm_ZCK w(ctx);
    struct Case {
        const char* action;
        const char* notice; // nullptr: no message
    };
    const Case cases[] = {
        {"NGHDJ", "该功能尚未开通：挂号登记"},
        {"ADVMZSF", "该功能尚未开通：门诊收费"}, // by its toolbar button
        {"NMZZYCF", "该功能尚未开通：中医处方"},
        {"NGHCX", "该功能尚未开通：挂号查询"},
        {"NJBXXWH", "该功能尚未开通：基本信息维护"},
        {"NMZXYCF", nullptr},   // registered: it opens
        {"NYPRKTJBB", nullptr}, // the statistics commands 3 to 5 do nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        rec->clear();
        // Emptied first, so that the checks at the end of the loop show what this command left
        // behind and not what an earlier one did. NMZZYCF would set the doctor station mode and
        // NGHCX the query mode if their windows opened.
        sharedValues().doctorStationMode.clear();
        sharedValues().queryMode.clear();
        const qsizetype openedBefore = windows.opened.size();
        w.command(QString::fromUtf8(c.action))->trigger();
        if (!c.notice) {
            // Only the silence is checked here. Whether a window opened is settled by the total
            // after the loop.
            EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(rec->entries.size(), 1);
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        EXPECT_EQ(rec->entries[0].text, QString::fromUtf8(c.notice));
        EXPECT_EQ(windows.opened.size(), openedBefore);
        // Nothing is left set for a window that did not open.
        EXPECT_TRUE(sharedValues().doctorStationMode.isEmpty());
        EXPECT_TRUE(sharedValues().queryMode.isEmpty());
    }
    // One record for the whole table: NMZXYCF opened once, and NYPRKTJBB, which also gives no
    // message, opened nothing.
    EXPECT_EQ(windows.opened.size(), 1);
}

class MainWindowStatusBar : public DbTest {};

TEST_P(MainWindowStatusBar, ShowsTheStockModeChosenAtLogin)
{
    // The choice travels from the login call into the context and from there to the first panel.
    // Both values are tried, so a fixed text could not pass.
    for (bool stock : {true, false}) {
        SCOPED_TRACE(stock ? "on" : "off");
        LoginContext ctx;
        ASSERT_EQ(LoginRules(db()).login(QStringLiteral("收费室"), QStringLiteral("刘思琪"), QStringLiteral("123"), stock,
                                         ctx),
                  LoginRules::Outcome::Ok);
        TForm_ZCK w(ctx);
        w.show();
        EXPECT_EQ(w.statusPanel(0)->text(),
                  stock ? QStringLiteral("药品库存管理：启用") : QStringLiteral("药品库存管理：不启用"));
        // Department and operator are joined without a space or other separator, and the
        // comparison is exact.
        EXPECT_EQ(w.statusPanel(2)->text(), QStringLiteral("科室：收费室操作员：刘思琪"));
    }
}

ZORVEL_BOTH_BACKENDS(MainWindowStatusBar);

class MainWindowClosing : public DbTest {
protected:
    // Kept in the fixture so that it outlives the window, which is built on a reference to it and
    // hands its address on to the windows it opens.
    LoginContext ctx_;
};

TEST_P(MainWindowClosing, ExitCommandButtonAndCloseBoxEndTheRunEscapeDoesNot)
{
    for (const char* way : {"N3", "ADVTB99", "close box"}) {
        SCOPED_TRACE(way);
        // Each way of closing needs a fresh window. The one before is destroyed at the end of its
        // pass, before ctx_ is assigned again.
        auto w = showMainWindow(ctx_, db(), QStringLiteral("内科"), QStringLiteral("周明远"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Counts how often the dialog ends. Visibility alone would not show whether finished was
        // emitted, or emitted twice.
        QSignalSpy finished(w.get(), &QDialog::finished);
        // A plain QDialog answers Escape by rejecting itself, which hides it and emits finished.
        // This window must ignore the key, so the same window is still there for the real way out
        // below.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(finished.count(), 0);
        if (QString::fromUtf8(way) == QStringLiteral("close box"))
            w->close();
        else
            w->command(QString::fromUtf8(way))->trigger();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(finished.count(), 1);
    }
}

ZORVEL_BOTH_BACKENDS(MainWindowClosing);

TEST(AboutWindow, ButtonOrAClickAnywhereCloses)
{
    // The window is gone after a click, so each way gets its own. The first click lands in the
    // middle of the button, the second on the window itself.
    for (bool onButton : {true, false}) {
        TForm_About w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (onButton)
            QTest::mouseClick(w.closeButton(), Qt::LeftButton);
        else
            QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(40, 40));
        EXPECT_FALSE(w.isVisible()) << (onButton ? "button" : "window");
    }
}

// Catches the pages the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by the name given here, so open must remain a slot with
    // that spelling. Only file URLs are caught; other schemes would still go to the desktop.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler must be removed before the object dies, or the next file URL would be sent to a
    // destroyed receiver.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

class MainMenuByKeyboard : public DbTest {
protected:
    // Declared in the fixture so that the context lives longer than the window made in the test
    // body.
    LoginContext ctx_;
};

// Every command of the menu bar, reached and run by keys alone: Alt+letter
// opens its menu (or F10 the first menu and Right the next ones), Down goes
// to the command and Enter runs it. The administrator has every command.
TEST_P(MainMenuByKeyboard, EveryCommandIsReachedAndRunByKeys)
{
    auto w = showMainWindow(ctx_, db(), QStringLiteral("信息科"), QStringLiteral("Admin"));
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QList<QAction*> menus = w->mainMenu()->actions();
    ASSERT_EQ(menus.size(), 8);

    // Commands that open no window through the registry. They get no recording opener and are
    // judged by their own effects after Enter.
    const QStringList special = {QStringLiteral("N3"), QStringLiteral("NXGMM"), QStringLiteral("N9"),
                                 QStringLiteral("NSYSC")};
    // The names are read from the menus instead of a fixed list, so a command added to a menu is
    // recorded and tested without a change here.
    QStringList windowCommands;
    for (QAction* m : menus)
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator() && !special.contains(a->objectName()))
                windowCommands << a->objectName();
    RecordingWindows windows(windowCommands);
    MessageRecorder rec;
    OpenedUrls urls;
    // 修改密码 and 关于 are modal: closed as soon as they show.
    QStringList modals;
    QTimer closer;
    closer.setInterval(20);
    // A modal window runs its own event loop, and the key press that opened it does not return
    // until it closes. The timer keeps firing inside that loop, notes the class name and closes
    // the window; without it the test would hang.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            modals << m->metaObject()->className();
            m->close();
        }
    });
    closer.start();

    // Commands that must never need a mouse.
    for (const char* name : {"NGHJKBB", "NSFJKBB", "NSRTJBB", "NYPRKCX", "NYPTHCX", "NYFKCCX", "NSFCX", "NZH_TFCX",
                             "NGHCX", "NTHCX", "NFYCX", "NTYCX"})
        EXPECT_TRUE(w->command(QString::fromUtf8(name))->isEnabled()) << name;

    // Null when no popup is open or the open one is not a menu, so comparing it with the expected
    // menu also catches a menu that failed to open.
    auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    for (const bool byF10 : {false, true}) {
        for (qsizetype m = 0; m < menus.size(); ++m) {
            QMenu* menu = menus[m]->menu();
            for (QAction* a : menu->actions()) {
                // Disabled commands are passed over silently. That is why the list above first
                // insists that its commands are enabled.
                if (a->isSeparator() || !a->isEnabled())
                    continue;
                SCOPED_TRACE((QString::fromLatin1(byF10 ? "F10 " : "Alt ") + a->objectName()).toStdString());
                if (!w->isVisible()) // 退出 ended the run: start again
                    w->show();
                // Menu keys go to the active window, and a modal window closed by the timer, or N3
                // in the pass before, may have taken the activation away.
                if (!w->isActiveWindow()) { // back from a closed dialog
                    QApplication::setActiveWindow(w.get());
                    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
                }
                if (byF10) {
                    QTest::keyClick(w.get(), Qt::Key_F10);
                    ASSERT_EQ(popup(), menus[0]->menu());
                    // F10 opens the first menu, so menu m needs m presses of Right: none for the
                    // first, two for the third. The popup is looked up again for each press
                    // because every step opens a different menu.
                    for (qsizetype i = 0; i < m; ++i)
                        QTest::keyClick(popup(), Qt::Key_Right);
                } else {
                    // Taken from the caption itself: a caption with "&F" in it gives Alt+F. A menu
                    // without a marked letter gives an empty sequence and fails here.
                    const QKeySequence mnemonic = QKeySequence::mnemonic(menus[m]->text());
                    ASSERT_FALSE(mnemonic.isEmpty()) << menus[m]->text().toStdString();
                    QTest::keySequence(w.get(), mnemonic);
                }
                ASSERT_EQ(popup(), menu);
                // Allows one press more than the menu has entries, separators included. A command
                // that Down cannot reach then ends in the assertion below and not in an endless
                // loop.
                for (int i = 0; i <= menu->actions().size() && menu->activeAction() != a; ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                ASSERT_EQ(menu->activeAction(), a);

                QSignalSpy triggered(a, &QAction::triggered);
                const qsizetype opened = windows.opened.size();
                // One sum for messages, pages and modal windows, taken before Enter. A special
                // command must raise it by one, whichever of the three it causes.
                const qsizetype notes = rec->entries.size() + urls.urls.size() + modals.size();
                QTest::keyClick(menu, Qt::Key_Return);
                // Waits with the event loop running, since the action may fire only after the key
                // press has returned.
                QTRY_COMPARE(triggered.count(), 1);
                EXPECT_FALSE(menu->isVisible());
                // What must follow depends on the command: N3 hides the window, the other special
                // ones raise the sum by one, and the three statistics commands need only have been
                // triggered. The rest must open exactly one window, recorded under their own name.
                if (a->objectName() == QStringLiteral("N3"))
                    EXPECT_FALSE(w->isVisible());
                else if (special.contains(a->objectName()))
                    QTRY_COMPARE(rec->entries.size() + urls.urls.size() + modals.size(), notes + 1);
                else if (a->objectName() != QStringLiteral("NYPRKTJBB") && a->objectName() != QStringLiteral("NYFFYTJBB")
                         && a->objectName() != QStringLiteral("NYFKCTJBB")) {
                    ASSERT_EQ(windows.opened.size(), opened + 1);
                    EXPECT_EQ(windows.opened.last().command, a->objectName());
                }
            }
        }
    }
    // The names carry the namespace because the meta-object reports the qualified class name.
    // These checks make sure that it was these two windows the timer closed.
    EXPECT_TRUE(modals.contains(QStringLiteral("zorvel::TForm_Xgmm")));
    EXPECT_TRUE(modals.contains(QStringLiteral("zorvel::TForm_About")));
}

// The menus show each command's key in its tip, and a key the shared map
// does not know leaves a command without key and its tip as the caption.
TEST_P(MainMenuByKeyboard, MenuTipsNameTheKeys)
{
    auto w = showMainWindow(ctx_, db(), QStringLiteral("信息科"), QStringLiteral("Admin"));
    // QMenu does not show the tips of its actions unless this property is set, so correct tip
    // texts alone would not be enough.
    for (QAction* m : w->mainMenu()->actions())
        EXPECT_TRUE(m->menu()->toolTipsVisible()) << m->text().toStdString();
    const std::pair<const char*, const char*> cases[] = {
        {"NGHDJ", "挂号登记 (Ctrl+1)"}, {"NMZZYCF", "中医处方 (Ctrl+3)"}, {"NXGMM", "修改密码 (Ctrl+Shift+P)"},
        {"NSYSC", "使用手册 (F1)"},     {"N3", "退出 (Ctrl+Q)"},       {"NGHCX", "挂号查询"},
    };
    for (const auto& [name, tip] : cases)
        EXPECT_EQ(w->command(QString::fromUtf8(name))->toolTip(), QString::fromUtf8(tip)) << name;
    // The counterpart of the last case above, where the tip is the bare caption: no key named and
    // none assigned.
    EXPECT_TRUE(w->command(QStringLiteral("NGHCX"))->shortcut().isEmpty());
}

ZORVEL_BOTH_BACKENDS(MainMenuByKeyboard);

} // namespace

#include "test_main_window.moc"

namespace {

// At the login of an operator who may open 效期与库存预警 (the demo
// pharmacist), with stock managed, the main window says once how many lots
// have expired and how many expire within the settings' days, and opens the
// window when asked to; it says nothing to others, with stock unmanaged, or
// when no lot in stock is near its end.
class MainWindowExpiryNotice : public DbTest {
protected:
    // The expiry date is counted from today, negative for the past, so the test does not age. It
    // is stored as text with a midnight time. The quantity goes to CFHSL, where 0 means a lot that
    // is used up.
    void addLot(const char* lot, int days, double quantity)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, GG, PH, YXQ, CFHSL) VALUES ('效期片', '1g', ?, ?, ?)"),
                  {QString::fromLatin1(lot),
                   QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
                   quantity});
    }
};

TEST_P(MainWindowExpiryNotice, APharmacistHearsOnceOfLotsNearTheirEnd)
{
    // These lots give the numbers of the message below. E1 is expired with stock left and makes
    // the one; E0 has no stock and is not counted. S1, ending today, and S2, at exactly 90 days,
    // make the two; L1 at 91 days is just outside.
    addLot("E1", -2, 5);
    addLot("E0", -30, 0); // nothing left of it
    addLot("S1", 0, 3);
    addLot("S2", 90, 1);
    addLot("L1", 91, 8);
    // Stock without lot number or expiry date must not be counted, however much there is of it.
    db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, CFHSL) VALUES ('效期片', 40)"));
    const QString question = TForm_ZCK::expiryQuestion(QStringLiteral("有 1 个批号已过期，2 个批号将在 90 天内过期"));
    // The sentence passed in comes back with a full stop, an empty line and the question added.
    // The whole text is fixed here, since the loop below compares against the same function.
    EXPECT_EQ(question, QStringLiteral("有 1 个批号已过期，2 个批号将在 90 天内过期。\n\n要打开“效期与库存预警”查看吗？"));
    RecordingWindows windows({QStringLiteral("NXQKCYJ")});
    MessageRecorder rec;
    const struct {
        const char* office;
        const char* user;
        bool stock;
        bool answer;
        bool asked;
    } cases[] = {
        {"药房", "吴立群", true, true, true},   {"药房", "吴立群", true, false, true},
        {"药房", "吴立群", false, true, false}, {"内科", "周明远", true, true, false},
        {"收费室", "刘思琪", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << " stock " << c.stock << " answer " << c.answer);
        rec->clear();
        // The answer has to be in place before the window is shown, because the question is asked
        // then.
        rec->answers = {c.answer};
        windows.opened.clear();
        LoginContext ctx = LoginContext::forOperator(db(), QString::fromUtf8(c.office), QString::fromUtf8(c.user), c.stock);
        TForm_ZCK w(ctx);
        w.show();
        // Gives the event loop time for a question that comes only after show() has returned. The
        // cases that expect silence need it too, or they would pass by looking too early.
        QTest::qWait(20);
        if (c.asked) {
            ASSERT_EQ(rec->entries.size(), 1);
            EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
            EXPECT_EQ(rec->entries[0].text, question);
        } else {
            EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
        }
        // Only a question answered with yes opens the window: one record for the first case, none
        // for the second.
        EXPECT_EQ(windows.opened.size(), c.asked && c.answer ? 1 : 0);
        // Once per login: shown again, the window says nothing more.
        w.hide();
        w.show();
        QTest::qWait(20);
        // The recorder was not cleared in between, so a second question would make this two.
        EXPECT_EQ(rec->entries.size(), c.asked ? 1 : 0);
    }
    // Nothing near its end: nothing said.
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE PH IN ('E1', 'S1', 'S2')"));
    // What is left is E0 without stock, L1 at 91 days and the undated row, none of which counts.
    // The operator and stock setting are those of the first case, so the silence can only come
    // from the stock itself.
    rec->clear();
    LoginContext ctx = LoginContext::forOperator(db(), QStringLiteral("药房"), QStringLiteral("吴立群"), true);
    TForm_ZCK w(ctx);
    w.show();
    QTest::qWait(20);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
}

ZORVEL_BOTH_BACKENDS(MainWindowExpiryNotice);

} // namespace
