// One command-key map across the working windows, and closing a window that
// holds unsaved lines: Esc asks first (Cancel preset), a clean window closes.
#include "charging/TForm_JCZLMZSH.h"
#include "charging/TForm_MZSF.h"
#include "charging/TillHeader.h"
#include "charging/TillLines.h"
#include "doctor/ItemLinesPanel.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/TForm_BL.h"
#include "doctor/TForm_CFLR.h"
#include "doctor/TForm_CFMB.h"
#include "doctor/TForm_CFMBSAVE.h"
#include "doctor/TForm_JCZL.h"
#include "pharmacy/TForm_XQKCYJ.h"
#include "pharmacy/TForm_YFFY.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "queries/TForm_CFCX.h"
#include "queries/TForm_GHJKBB.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_SRTJBB.h"
#include "queries/TForm_CZRZ.h"
#include "queries/TForm_TFCX.h"
#include "queries/TForm_ZHCX.h"
#include "registration/PrescriptionHeader.h"
#include "registration/TForm_MZGH.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/WindowChecks.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QTabWidget>
#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>

using namespace zorvel;
using zorvel::test::DbTest;
using zorvel::test::keyFaults;
using zorvel::test::tabTraps;
using zorvel::test::unnamed;

namespace {

// Builds working windows from one list of makers and puts each through the same checks of command
// keys, control names and Tab, on every page where it has tabs. The last test makes its own two
// examination windows, adds a line to each and follows the question asked on closing. SetUp fills
// the logins and headers that the windows are made from, so a maker may run only while its fixture
// lives. Questions go to the shared recorder, which holds the reply set beforehand and what was
// asked.
class Keyboard : public DbTest {
protected:
    void SetUp() override
    {
        // The base set-up stays first, since the logins below are made on db().
        DbTest::SetUp();
        doctor = zorvel::test::doctorOn(db());
        cashier = zorvel::test::cashierOn(db());
        // Only the names are set, in memory; this set-up writes no visit to the database for them.
        patient.name = QStringLiteral("张三");
        till.name = QStringLiteral("张三");
    }
    LoginContext doctor, cashier;
    PrescriptionHeader patient;
    TillHeader till;
    TillLines tillLines;
    PrescriptionLines westernLines{PrescriptionLines::Mode::Western};
    MessageRecorder rec;

    using Maker = std::function<std::unique_ptr<QWidget>()>;
    // The working windows these checks walk, by a short name.
    std::vector<std::pair<const char*, Maker>> workingWindows()
    {
        // Makers, not windows: a window is built when its turn comes and destroyed before the
        // next. The lambdas reach the members through this and use no local, so they outlive this
        // call but not the fixture.
        return {
            {"西医", [&] { return std::make_unique<TForm_CFLR>(doctor, QStringLiteral("西医")); }},
            {"中医", [&] { return std::make_unique<TForm_CFLR>(doctor, QStringLiteral("中医")); }},
            {"收费", [&] { return std::make_unique<TForm_MZSF>(cashier); }},
            {"挂号", [&] { return std::make_unique<TForm_MZGH>(cashier); }},
            {"检查治疗", [&] { return std::make_unique<TForm_JCZL>(doctor, patient); }},
            {"收费检查", [&] { return std::make_unique<TForm_JCZLMZSH>(cashier, till, tillLines); }},
            {"发药", [&] { return std::make_unique<TForm_YFFY>(cashier); }},
            {"药品入库", [&] { return std::make_unique<TForm_YPRK>(cashier); }},
            {"药品退货", [&] { return std::make_unique<TForm_YPTH>(cashier); }},
            {"效期与库存预警", [&] { return std::make_unique<TForm_XQKCYJ>(cashier); }},
            {"存为模板", [&] { return std::make_unique<TForm_CFMBSAVE>(doctor, westernLines, QList<int>{}); }},
            {"调用模板", [&] { return std::make_unique<TForm_CFMB>(doctor, westernLines, 0); }},
            {"病历", [&] { return std::make_unique<TForm_BL>(doctor, patient); }},
            {"处方查询", [&] { return std::make_unique<TForm_CFCX>(cashier); }},
            {"退费查询", [&] { return std::make_unique<TForm_TFCX>(cashier); }},
            {"操作日志", [&] { return std::make_unique<TForm_CZRZ>(cashier); }},
            {"挂号交款报表", [&] { return std::make_unique<TForm_GHJKBB>(cashier); }},
            {"收费交款报表", [&] { return std::make_unique<TForm_SFJKBB>(cashier); }},
            {"收入统计报表", [&] { return std::make_unique<TForm_SRTJBB>(cashier); }},
            {"综合查询", [&] {
                 return std::make_unique<TForm_ZHCX>(cashier, QStringLiteral("MZ_MXZ"), QStringLiteral("综合查询 - 收费查询"));
             }},
        };
    }
};

TEST_P(Keyboard, EveryWindowUsesTheOneKeyMap)
{
    const auto windows = workingWindows();
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> w = make();
        // Faults of one window are joined into one failure, and as an EXPECT it lets the remaining
        // windows be looked at too.
        const QStringList faults = keyFaults(w.get());
        EXPECT_TRUE(faults.isEmpty()) << name << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }
    // Fixed answers of the map itself, apart from any window. Two captions may share a key, as 保存
    // and 保存打印 share Ctrl+S.
    EXPECT_EQ(form::commandKey(QStringLiteral("保存")), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(form::commandKey(QStringLiteral("保存打印")), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(form::commandKey(QStringLiteral("查询")), QStringLiteral("F5"));
    EXPECT_EQ(form::commandKey(QStringLiteral("确定")), QStringLiteral("F8"));
}

TEST_P(Keyboard, EveryControlHasAName)
{
    const auto windows = workingWindows();
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> w = make();
        w->show();
        // An ASSERT: a window that never appears ends the whole test, and those after it in the
        // list are not visited.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        if (auto* tabs = w->findChild<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) { // every page's controls
                // Controls of a page behind another are hidden, so each page is brought to the
                // front before its names are collected.
                tabs->setCurrentIndex(i);
                const QStringList missing = unnamed(w.get());
                EXPECT_TRUE(missing.isEmpty()) << name << " page " << i << ": "
                                               << missing.join(QStringLiteral(", ")).toStdString();
            }
        // Needed for windows without tabs, which skip the loop above; with tabs it looks once more
        // at the last page.
        const QStringList missing = unnamed(w.get());
        EXPECT_TRUE(missing.isEmpty()) << name << ": " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

// Tab in a list goes on to the next control on every page of every window.
TEST_P(Keyboard, TabLeavesEveryList)
{
    const auto windows = workingWindows();
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> w = make();
        w->show();
        // Keyboard focus moves only in an active window, hence the wait for active instead of
        // merely exposed.
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get())) << name;
        auto* tabs = w->findChild<QTabWidget*>();
        // A window without tabs still gets one pass, reported as page 0.
        for (int i = 0; i < (tabs ? tabs->count() : 1); ++i) {
            if (tabs)
                tabs->setCurrentIndex(i);
            const QStringList traps = tabTraps(w.get());
            EXPECT_TRUE(traps.isEmpty()) << name << " page " << i << ": " << traps.join(QStringLiteral(", ")).toStdString();
        }
    }
}

// The examination windows hold their lines in memory until 保存 / 确定.
TEST_P(Keyboard, ExaminationWindowsAskBeforeDroppingLines)
{
    TForm_JCZL order(doctor, patient);
    TForm_JCZLMZSH atTill(cashier, till, tillLines);
    // Held by their common base with the panel beside it, so one body drives both windows.
    const std::vector<std::pair<QDialog*, ItemLinesPanel*>> windows = {{&order, order.panel()},
                                                                        {&atTill, atTill.panel()}};
    for (auto [w, panel] : windows) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // With an empty item list there would be no row 0 to add, and the window would have
        // nothing to ask about.
        ASSERT_GT(panel->itemList()->model()->rowCount(), 0);
        // Drops earlier messages, so the counts of 1 and 2 below are questions of this window
        // alone.
        rec->clear();
        panel->itemList()->setCurrentIndex(panel->itemList()->model()->index(0, 0));
        panel->addCurrentItem(ItemLinesPanel::AddedBy::DoubleClick);

        // The reply is set before the key: false declines, and the window with its line must stay.
        rec->answers = {false};
        QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
        ASSERT_EQ(rec->entries.size(), 1);
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
        EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
        EXPECT_TRUE(w->isVisible());

        // The second attempt goes through close() instead of Esc, so both ways out are seen to
        // ask; one question before and one now make 2.
        rec->answers = {true};
        w->close();
        EXPECT_EQ(rec->entries.size(), 2);
        EXPECT_FALSE(w->isVisible());
    }

    // Nothing entered: no question.
    TForm_JCZL empty(doctor, patient);
    // A new window, because the two above have had lines added.
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    rec->clear();
    QTest::keyClick(empty.panel()->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_FALSE(empty.isVisible());
}

// A TEST_P body runs only for an instantiated suite; without this line none of the tests above
// would run.
ZORVEL_BOTH_BACKENDS(Keyboard);

} // namespace
