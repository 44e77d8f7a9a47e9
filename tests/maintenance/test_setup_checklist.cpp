// A new clinic's first login as Admin: the set-up checklist opens by itself,
// leads through the steps in order by keyboard, and counts what was entered;
// what is added starts in use, an operator's 人员类型 is asked, and 设置密码
// saves an operator not saved yet.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_NewXtwh.h"
#include "maintenance/TForm_SZMM.h"
#include "maintenance/TForm_XZSZ.h"
#include "schema/Setup.h"
#include "shell/WindowRegistry.h"
#include "startup/LoginRules.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Walks a freshly set-up clinic through the checklist by keyboard, on SQLite and on PostgreSQL.
// The checklist and the windows it opens are modal, so a handler is armed with whenShown before
// the key or call that opens a window; it works inside that window, closes it and leaves its
// results in local variables. The test then compares those with the tables, the recorded messages
// and the checklist's own labels and focus. The steps build on each other: the department saved
// first is the one the operator is given and logs in with.
class SetUpChecklist : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // Made without the clinic's tables; the program's own set-up creates them below, so the
        // test starts from what a new clinic gets.
        database_ = std::make_unique<TestDatabase>(GetParam(), false);
        schema::SetupOptions options;
        options.adminPassword = QStringLiteral("admin-pw");
        // The embedded set-up takes a file, the server one takes connection settings. Either must
        // finish before the connection is made.
        if (GetParam() == Backend::Sqlite)
            schema::setupEmbedded(database_->settings().file, options);
        else
            schema::setupServer(database_->settings(), options);
        conn_ = database_->connect();
        // Lets the main window's command open the real checklist. exec() returns only when the
        // dialog closes, so each test that triggers it needs a handler that closes it.
        WindowRegistry::registerWindow(QStringLiteral("NXZSZ"), [](QWidget* parent, LoginContext& ctx) {
            TForm_XZSZ w(ctx, parent);
            w.exec();
        });
    }
    // The registry is reached through static calls and outlives the fixture, so the entry is
    // replaced with an empty one.
    void TearDown() override { WindowRegistry::registerWindow(QStringLiteral("NXZSZ"), {}); }

    Connection& c() { return *conn_; }
    QString cell(const QTableView* grid, int row, const char* title)
    {
        return grid->model()->index(row, columnTitled(grid->model(), QString::fromUtf8(title))).data().toString();
    }
    // Waits for a modal action (run inside the window's own loop) to have run.
    static bool waitFor(const bool& flag)
    {
        // Gives up after 500 waits of 10 ms, about five seconds. qWait keeps events running,
        // without which the handler could never set the flag; the flag is taken by reference so
        // that the change is seen.
        for (int i = 0; i < 500 && !flag; ++i)
            QTest::qWait(10);
        return flag;
    }

    MessageRecorder rec;
    // Declared before the connection because members are destroyed in reverse order: the
    // connection goes first, then the database it is on.
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Connection> conn_;
};

TEST_P(SetUpChecklist, FirstLoginOfAnUnsetClinicLeadsThroughTheStepsInOrder)
{
    // The charge items' categories come with the clinic.
    EXPECT_EQ(column(c(), QStringLiteral("SELECT 项目大类 FROM MZ_XMDL ORDER BY 代码")),
              (QStringList{"检查费", "化验费", "治疗费", "材料费"}));

    // Kept for the checklist opened directly further down; the main window logs in with a context
    // of its own.
    LoginContext admin;
    ASSERT_EQ(LoginRules(c()).login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin-pw"), false,
                                    admin),
              LoginRules::Outcome::Ok);

    // The main window opens the checklist by itself, every step still to do.
    bool offered = false;
    QStringList states;
    QString focused;
    // Armed before the main window is shown. The states and the focus are copied out as text
    // because the dialog is gone by the time they are compared.
    whenShown<TForm_XZSZ>([&](TForm_XZSZ* d) {
        offered = true;
        for (int i = 0; i < d->stepCount(); ++i)
            states << d->stateLabel(i)->text();
        // A dialog can have no focus widget, and the name then stays empty and fails the
        // comparison below instead of crashing.
        focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        d->accept();
    });
    LoginContext shell;
    auto main = showMainWindow(shell, c(), QStringLiteral("信息科"), QStringLiteral("Admin"));
    ASSERT_TRUE(waitFor(offered));
    // All six steps must read as not yet entered; had the handler not run, the list would be empty
    // and fail too.
    EXPECT_EQ(states, QStringList(6, QStringLiteral("尚未录入")));
    EXPECT_EQ(focused, QStringLiteral("step1"));
    // And it stays in 系统维护, with its own key and right.
    QAction* again = main->command(QStringLiteral("NXZSZ"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(again->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    EXPECT_TRUE(again->toolTip().contains(QStringLiteral("Ctrl+Shift+N")));
    // Checked first because first() on an empty list is not allowed; the cast after it gives null
    // if the object is not a menu.
    ASSERT_FALSE(again->associatedObjects().isEmpty());
    auto* menu = qobject_cast<QMenu*>(again->associatedObjects().first());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("系统维护(&X)"));
    EXPECT_EQ(column(c(), QStringLiteral("SELECT CDMCCN FROM MZ_CDMC WHERE CDMCEN = 'NXZSZ'")),
              QStringList{"新诊所设置"});
    // The main window goes away before the checklist is opened on its own, leaving one window to
    // receive the keys.
    main.reset();

    // Shown, not run with exec(), so the test can press keys in it and read its labels between
    // steps.
    TForm_XZSZ list(admin);
    list.resize(1024, 768);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(list.stepCount(), 6);
    ASSERT_EQ(list.focusWidget(), list.stepButton(0));

    // 1. Enter opens 基本信息维护 at 科室; a new department starts as 启用.
    bool ran = false;
    QString chosen, flag;
    whenShown<TForm_NewXtwh>([&](TForm_NewXtwh* w) {
        chosen = w->chosenLabel()->text();
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        // Read before anything is typed, so it is the value the new row starts with.
        flag = cell(w->grid(), row, "使用标志");
        setCell(w->grid(), row, QStringLiteral("代码"), QStringLiteral("01"));
        setCell(w->grid(), row, QStringLiteral("科室"), QStringLiteral("内科"));
        w->saveClicked();
        w->reject();
        ran = true;
    });
    // The key press returns only after the window it opens has been closed, so the flag can be
    // asserted at once with no waiting.
    QTest::keyClick(list.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(chosen.contains(QStringLiteral("科室"))) << chosen.toStdString();
    EXPECT_EQ(flag, QStringLiteral("启用"));
    EXPECT_EQ(column(c(), QStringLiteral("SELECT UseFlag FROM MZ_MedOffice WHERE MedOffice = '内科'")), QStringList{"启用"})
        << rec->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(list.stateLabel(0)->text(), QStringLiteral("✔ 已录入 1 条"));
    // Coming back recounts the step and moves the focus on to the next one.
    EXPECT_EQ(list.focusWidget(), list.stepButton(1));

    // 2. An operator: 人员类型 asked; 设置密码 before 保存 saves him first.
    ran = false;
    QString staff;
    // Cleared so that the texts indexed below begin with this step's first question.
    rec->clear();
    whenShown<TForm_NewXtwh>([&](TForm_NewXtwh* w) {
        // Answers the question asked on adding, whether the new operator is a doctor; yes gives
        // the 医生 read below.
        rec->answers = {true};
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        staff = cell(w->grid(), row, "人员类型");
        flag = cell(w->grid(), row, "使用标志");
        setCell(w->grid(), row, QStringLiteral("编号"), QStringLiteral("1001"));
        setCell(w->grid(), row, QStringLiteral("用户名称"), QStringLiteral("钱立新"));
        setCell(w->grid(), row, QStringLiteral("科室"), QStringLiteral("内科"));
        // The password goes to the operator on the current row, so the new row has to be made
        // current.
        w->grid()->setCurrentIndex(w->grid()->model()->index(row, 0));
        // A second yes, for the offer to save the operator before setting the password.
        rec->answers = {true};
        // Nested because the password dialog opens from within setPasswordClicked(), which does
        // not return until it is closed.
        whenShown<TForm_SZMM>([](TForm_SZMM* d) {
            d->passwordBox()->setText(QStringLiteral("qian-2024"));
            d->confirmationBox()->setText(QStringLiteral("qian-2024"));
            d->confirmClicked();
        });
        w->setPasswordClicked();
        w->reject();
        ran = true;
    });
    QTest::keyClick(list.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(ran);
    EXPECT_EQ(staff, QStringLiteral("医生"));
    EXPECT_EQ(flag, QStringLiteral("启用"));
    // Asserted since the first two texts are taken by index.
    ASSERT_GE(rec->texts().size(), 3);
    EXPECT_TRUE(rec->texts()[0].startsWith(QStringLiteral("新增操作员的人员类型：是医生吗？")));
    EXPECT_EQ(rec->texts()[1], QStringLiteral("操作员“钱立新”还没有保存。先保存，再设置密码吗？"));
    EXPECT_TRUE(rec->texts().contains(QStringLiteral("密码设置成功！"))) << rec->texts().join('|').toStdString();
    LoginContext doctor;
    // A login with the new name, department and password shows that both the operator and the
    // password reached the database.
    EXPECT_EQ(LoginRules(c()).login(QStringLiteral("内科"), QStringLiteral("钱立新"), QStringLiteral("qian-2024"), false,
                                    doctor),
              LoginRules::Outcome::Ok);
    EXPECT_EQ(list.stateLabel(1)->text(), QStringLiteral("✔ 已录入 1 条"));
    EXPECT_EQ(list.focusWidget(), list.stepButton(2));

    // 4. Charge items: 使用标志 is chosen from 启用 / 停用 and kept as 1 / 0.
    ran = false;
    QStringList choices;
    whenShown<TForm_NewXtwh>([&](TForm_NewXtwh* w) {
        chosen = w->chosenLabel()->text();
        w->addClicked();
        const int row = w->grid()->model()->rowCount() - 1;
        flag = cell(w->grid(), row, "使用标志");
        choices = w->rules().choices(columnTitled(w->grid()->model(), QStringLiteral("使用标志")));
        for (auto [title, text] : {std::pair{"收费代码", "001"}, {"项目大类", "检查费"}, {"收费项目", "心电图"},
                                   {"单位", "次"}, {"单价", "25"}})
            setCell(w->grid(), row, QString::fromUtf8(title), QString::fromUtf8(text));
        // The second item is added under the first, at row + 1, and both are held until the one
        // save below.
        w->addClicked();
        setCell(w->grid(), row + 1, QStringLiteral("收费代码"), QStringLiteral("002"));
        setCell(w->grid(), row + 1, QStringLiteral("收费项目"), QStringLiteral("红外线理疗"));
        setCell(w->grid(), row + 1, QStringLiteral("使用标志"), QStringLiteral("停用"));
        w->saveClicked();
        w->reject();
        ran = true;
    });
    // Past the drugs, which are still to do, to the charge items by Alt+4
    // (a mnemonic clicks after its short animation).
    list.activateWindow();
    // Qt delivers a mnemonic only to the active window, so the list must be active before Alt+4 is
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QTest::keyClick(&list, Qt::Key_4, Qt::AltModifier);
    ASSERT_TRUE(waitFor(ran));
    EXPECT_TRUE(chosen.contains(QStringLiteral("收费项目"))) << chosen.toStdString();
    EXPECT_EQ(flag, QStringLiteral("启用"));
    EXPECT_EQ(choices, (QStringList{"启用", "停用"}));
    // The grid shows words and the table keeps digits: 启用 is stored as 1 and 停用 as 0.
    EXPECT_EQ(column(c(), QStringLiteral("SELECT 收费项目 || ':' || 使用标志 FROM MZ_SFXM ORDER BY 收费代码")),
              (QStringList{"心电图:1", "红外线理疗:0"}));
    EXPECT_EQ(list.stateLabel(3)->text(), QStringLiteral("✔ 已录入 2 条"));
    EXPECT_EQ(list.stateLabel(2)->text(), QStringLiteral("尚未录入"));
    // The first step still to do has the focus.
    EXPECT_EQ(list.focusWidget(), list.stepButton(2));

    // A clinic with a department and an operator is not offered the list again.
    bool offeredAgain = false;
    auto timer = whenShown<TForm_XZSZ>([&](TForm_XZSZ* d) {
        // The first list still exists, so only a different checklist window counts as a new offer.
        offeredAgain = d != &list;
        d->accept();
    });
    list.hide();
    auto later = showMainWindow(shell, c(), QStringLiteral("信息科"), QStringLiteral("Admin"));
    // That nothing opens can only be seen by letting events run for a while.
    QTest::qWait(200);
    EXPECT_FALSE(offeredAgain);
    // The handler refers to local variables, so it must not fire after the test has ended; the
    // timer is tested for null before it is stopped.
    if (timer)
        timer->stop();
}

// The empty first argument leaves the suite without a name prefix, and backendName labels each run
// by its backend.
INSTANTIATE_TEST_SUITE_P(, SetUpChecklist, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

} // namespace
