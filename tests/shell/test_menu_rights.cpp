// Menu rights applied when the main window is shown.
#include "shell/ShellTestSupport.h"
#include "schema/MenuCommands.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLabel>
#include <QSet>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Never bound to rights.
const char* const kAlwaysEnabled[] = {"N3", "NXGMM", "N9", "NSYSC", "ADVTB99", "ADVXGMM"};
// Decided by the back end and department as well (checked separately).
const QSet<QString> kAdministratorCommands = {QStringLiteral("NSJQL"), QStringLiteral("NDYBBSJ"),
                                              QStringLiteral("NTSCX"), QStringLiteral("NSJBF"),
                                              QStringLiteral("NSJHF"), QStringLiteral("NQYDFWQ")};

// Each test body runs against one back end at a time, and a typical step stores grants, opens a
// main window for one department and operator, then compares its actions with a table of
// expectations. Expectations that depend on the back end are computed with server() rather than
// stored in the tables.
class MenuRightsTest : public DbTest {
protected:
    // Reads the command names from the database on each call, so the result shrinks and grows when
    // a test deletes or restores MZ_CDMC rows.
    QStringList rightsCommands() { return column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMC ORDER BY XH")); }
    // googletest builds a new fixture for each test, so this starts default-made; within one test
    // the same context is handed to one window after another.
    LoginContext ctx_;
};

TEST_P(MenuRightsTest, CommandsAndButtonsFollowTheOperatorsRights)
{
    const QStringList all = rightsCommands();
    // The loops below run over this list, and the Admin case expects exactly it. An empty list
    // would let them pass without checking anything, so the count is pinned first.
    ASSERT_EQ(all.size(), 39);
    struct Case {
        QString office;
        QString user;
        QStringList grants;
        QStringList enabled; // of the right-bound commands
    };
    // The last two rows differ in the case of one letter: Admin holds everything without a grant,
    // admin holds nothing. The name is therefore compared case-sensitively.
    const Case cases[] = {
        {QStringLiteral("内科"), QStringLiteral("周明远"), {}, {}},
        // Names are trimmed; an unknown name is skipped.
        {QStringLiteral("内科"),
         QStringLiteral("周明远"),
         {QStringLiteral(" NGHDJ "), QStringLiteral("NMZSF"), QStringLiteral("NOSUCH")},
         {QStringLiteral("NGHDJ"), QStringLiteral("NMZSF")}},
        {QStringLiteral("信息科"), QStringLiteral("Admin"), {}, all},
        {QStringLiteral("信息科"), QStringLiteral("admin"), {}, {}},
    };
    // Rights of other operators and of the same name in another department.
    grant(db(), QStringLiteral("内科"), QStringLiteral("何晓梅"), {QStringLiteral("NYFFY")});
    // Neither grant may leak into the cases. The first case expects nothing enabled although its
    // department has a grant for someone else and its operator's name has one elsewhere, so the
    // lookup must match both columns.
    grant(db(), QStringLiteral("外科"), QStringLiteral("周明远"), {QStringLiteral("NYPTH")});

    for (const Case& c : cases) {
        SCOPED_TRACE((c.office + QLatin1Char('/') + c.user + QLatin1Char(' ') + c.grants.join(QLatin1Char(',')))
                         .toStdString());
        // The first two cases share one operator, so rows of the previous round must go. Matching
        // on department and name keeps the two foreign grants made above.
        db().exec(QStringLiteral("DELETE FROM MZ_CDMCUSER WHERE CZYKS = ? AND CZYMC = ?"), {c.office, c.user});
        grant(db(), c.office, c.user, c.grants);
        auto w = showMainWindow(ctx_, db(), c.office, c.user);

        for (const QString& name : all) {
            // Here a grant or the administrator's name is not enough. For Admin, `enabled` holds
            // the whole list, yet NSJQL is expected enabled on the server only, so the plain
            // comparison below would fail on the embedded file.
            if (kAdministratorCommands.contains(name))
                continue;
            ASSERT_NE(w->command(name), nullptr) << name.toStdString();
            EXPECT_EQ(w->command(name)->isEnabled(), c.enabled.contains(name)) << name.toStdString();
        }
        // These buttons are expected to copy the state of their paired command. In the second case
        // a button paired with NMZSF must be enabled, while one paired with an ungranted command
        // must not.
        for (const auto& [button, command] : kFollowingButtons) {
            const bool expected = c.enabled.contains(QString::fromUtf8(command));
            EXPECT_EQ(w->command(QString::fromUtf8(button))->isEnabled(), expected) << button;
        }
        for (const char* name : kAlwaysEnabled)
            EXPECT_TRUE(w->command(QString::fromUtf8(name))->isEnabled()) << name;
        // The two-argument arg() fills both places in one pass; the first case gives 科室：内科操作员：周明远,
        // with no separator.
        EXPECT_EQ(w->statusPanel(2)->text(), QStringLiteral("科室：%1操作员：%2").arg(c.office, c.user));
    }
}

// 推送报表 (and the designer behind it) on both back ends, 推送程序 and
// 数据清理 on the server only; all of them for the information department.
TEST_P(MenuRightsTest, AdministratorCommandsForTheInformationDepartment)
{
    const QStringList adminCommands(kAdministratorCommands.begin(), kAdministratorCommands.end());
    // The grants go to an operator outside the information department, to show that they do not
    // open these commands there.
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), adminCommands);
    struct Case {
        const char* office;
        const char* user;
        // Compared only when `offered` is true, so the value in the 内科 row is never looked at.
        bool pushProgramEnabled; // where offered: granted, or the administrator
    };
    const Case cases[] = {
        {"信息科", "Admin", true},
        {"信息科", "张一凡", false},
        {"内科", "周明远", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.office) + "/" + c.user);
        auto w = showMainWindow(ctx_, db(), QString::fromUtf8(c.office), QString::fromUtf8(c.user));
        const bool informationDepartment = QString::fromUtf8(c.office) == QStringLiteral("信息科");
        const bool offered = server() && informationDepartment;
        QAction* pushProgram = w->command(QStringLiteral("NTSCX"));
        QAction* pushReports = w->command(QStringLiteral("NDYBBSJ"));
        QAction* cleanup = w->command(QStringLiteral("NSJQL"));
        EXPECT_EQ(pushProgram->isVisible(), offered);
        EXPECT_EQ(pushReports->isVisible(), informationDepartment);
        // The second case has no grant at all and still expects this enabled: the department alone
        // decides, unlike the push program, which that same operator sees disabled.
        EXPECT_EQ(pushReports->isEnabled(), informationDepartment);
        // Cleanup is greyed out where it does not apply, while the push program is hidden.
        EXPECT_TRUE(cleanup->isVisible());
        EXPECT_EQ(cleanup->isEnabled(), offered);
        if (offered) {
            EXPECT_EQ(pushProgram->isEnabled(), c.pushProgramEnabled);
        }
    }
}

TEST_P(MenuRightsTest, BackupAndRestoreAreGrantedAndOnlyInTheInformationDepartment)
{
    // The order matters: addMissingCommands() must later return the names in this same order.
    const QStringList both = {QStringLiteral("NSJBF"), QStringLiteral("NSJHF")};
    grant(db(), QStringLiteral("信息科"), QStringLiteral("张一凡"), both);
    // Granting one of the pair shows that backup and restore are decided separately.
    grant(db(), QStringLiteral("信息科"), QStringLiteral("李二"), {QStringLiteral("NSJBF")});
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), both);
    struct Case {
        const char* office;
        const char* user;
        bool backup;
        bool restore;
    };
    // On a database made before the two commands (no MZ_CDMC rows yet) only
    // the administrator has them; once added, the rights decide.
    const Case beforeUpgrade[] = {
        {"信息科", "Admin", true, true}, {"信息科", "张一凡", false, false}, {"内科", "周明远", false, false}};
    const Case afterUpgrade[] = {
        {"信息科", "Admin", true, true},  {"信息科", "张一凡", true, true}, {"信息科", "李二", true, false},
        {"信息科", "王三", false, false}, {"内科", "周明远", false, false}, {"信息科", "admin", false, false}};
    // Opens a new window on each call, so that each check sees the rights and command rows as they
    // stand at that moment.
    auto check = [&](const Case& c) {
        SCOPED_TRACE(std::string(c.office) + "/" + c.user);
        auto w = showMainWindow(ctx_, db(), QString::fromUtf8(c.office), QString::fromUtf8(c.user));
        EXPECT_EQ(w->command(QStringLiteral("NSJBF"))->isEnabled(), c.backup);
        EXPECT_EQ(w->command(QStringLiteral("NSJHF"))->isEnabled(), c.restore);
        // Also checked while the MZ_CDMC rows are deleted, so the captions must not depend on
        // those rows.
        EXPECT_EQ(w->command(QStringLiteral("NSJBF"))->text(), QStringLiteral("数据备份"));
        EXPECT_EQ(w->command(QStringLiteral("NSJHF"))->text(), QStringLiteral("数据恢复"));
    };
    for (const Case& c : afterUpgrade)
        check(c);

    // Only the command rows go; the grants stay in their own table. That is why the same operator
    // is refused now and has both commands again after the upgrade without a new grant.
    db().exec(QStringLiteral("DELETE FROM MZ_CDMC WHERE CDMCEN IN ('NSJBF', 'NSJHF')"));
    // Read after the deletion, so that the rows added later are exactly those with a higher XH,
    // even if they take the deleted numbers again.
    const int lastXh = db().scalar(QStringLiteral("SELECT MAX(XH) FROM MZ_CDMC")).toInt();
    for (const Case& c : beforeUpgrade)
        check(c);

    // The upgrade adds the missing rows after the last one, once.
    EXPECT_EQ(schema::addMissingCommands(db()), both);
    EXPECT_TRUE(schema::addMissingCommands(db()).isEmpty());
    EXPECT_EQ(column(db(), QStringLiteral("SELECT CDMCCN FROM MZ_CDMC WHERE XH > ? ORDER BY XH"), {lastXh}),
              QStringList({QStringLiteral("数据备份"), QStringLiteral("数据恢复")}));
    // The left side counts the rows in the table, the right side the schema's own list; equal
    // sizes mean the upgrade left no gap and no duplicate.
    EXPECT_EQ(rightsCommands().size(), static_cast<qsizetype>(schema::rightsCommands().size()));
    for (const Case& c : afterUpgrade)
        check(c);
}

// 迁移到服务器: the information department's, granted or the
// administrator's, and only where the workstation is on the embedded file;
// its key in its tip.
TEST_P(MenuRightsTest, MovingToTheServerIsTheInformationDepartmentsOnTheEmbeddedFile)
{
    const QString move = QStringLiteral("NQYDFWQ");
    grant(db(), QStringLiteral("信息科"), QStringLiteral("张一凡"), {move});
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), {move});
    struct Case {
        const char* office;
        const char* user;
        // The expectation for the embedded file; on the server the test turns it into false, even
        // for Admin.
        bool mine;
    };
    const Case cases[] = {
        {"信息科", "Admin", true}, {"信息科", "张一凡", true}, {"信息科", "王三", false}, {"内科", "周明远", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.office) + "/" + c.user);
        auto w = showMainWindow(ctx_, db(), QString::fromUtf8(c.office), QString::fromUtf8(c.user));
        QAction* a = w->command(move);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QStringLiteral("迁移到服务器"));
        EXPECT_EQ(a->isEnabled(), c.mine && !server());
        // Checked in the disabled cases too: the key and its tip do not depend on the rights.
        EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
        EXPECT_TRUE(a->toolTip().contains(QStringLiteral("Ctrl+Shift+M"))) << a->toolTip().toStdString();
    }
}

// 操作日志 is given like backup and restore: to the administrator, and to
// whom it is granted in the information department only.
TEST_P(MenuRightsTest, TheOperationLogIsForTheInformationDepartment)
{
    grant(db(), QStringLiteral("信息科"), QStringLiteral("张一凡"), {QStringLiteral("NCZRZ")});
    grant(db(), QStringLiteral("内科"), QStringLiteral("周明远"), {QStringLiteral("NCZRZ")});
    const struct {
        const char* office;
        const char* user;
        // Compared without server(), so the same answer is required on both back ends.
        bool enabled;
    } cases[] = {{"信息科", "Admin", true}, {"信息科", "张一凡", true}, {"信息科", "王三", false}, {"内科", "周明远", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.office) + "/" + c.user);
        auto w = showMainWindow(ctx_, db(), QString::fromUtf8(c.office), QString::fromUtf8(c.user));
        QAction* log = w->command(QStringLiteral("NCZRZ"));
        ASSERT_TRUE(log);
        EXPECT_EQ(log->text(), QStringLiteral("操作日志"));
        EXPECT_EQ(log->isEnabled(), c.enabled);
    }
}

TEST_P(MenuRightsTest, UnreadableRightsLeaveTheRightBoundCommandsDisabled)
{
    // Removing the whole table makes the read itself fail, which differs from an operator without
    // rows. Admin is used because that login would otherwise have every command.
    db().exec(QStringLiteral("DROP TABLE MZ_CDMCUSER"));
    MessageRecorder rec;
    auto w = showMainWindow(ctx_, db(), QStringLiteral("信息科"), QStringLiteral("Admin"));
    // One message for the whole failure, not one per command; the check also guards the first()
    // below.
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries.first().kind, RecordingMessages::Kind::Plain);
    EXPECT_FALSE(rec->last().isEmpty());
    // No command is skipped here, since even those tied to department and back end must be off.
    for (const QString& name : rightsCommands())
        EXPECT_FALSE(w->command(name)->isEnabled()) << name.toStdString();
    for (const auto& [button, command] : kFollowingButtons)
        EXPECT_FALSE(w->command(QString::fromUtf8(button))->isEnabled()) << button;
    EXPECT_FALSE(w->command(QStringLiteral("NTSCX"))->isVisible());
    for (const char* name : kAlwaysEnabled)
        EXPECT_TRUE(w->command(QString::fromUtf8(name))->isEnabled()) << name;
}

// Without an instantiation googletest would run none of the TEST_P bodies above.
ZORVEL_BOTH_BACKENDS(MenuRightsTest);

} // namespace
