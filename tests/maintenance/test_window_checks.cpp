// The maintenance windows on a 1024 × 768 screen: one key per command,
// named in its tooltip, a name on every control, and every caption whole.
#include "maintenance/FilePushWindow.h"
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_ADDRESS_WH.h"
#include "maintenance/TForm_DIAGNOSIS_WH.h"
#include "maintenance/TForm_NewXtwh.h"
#include "maintenance/TForm_QYDFWQ.h"
#include "maintenance/TForm_RegYYMC.h"
#include "maintenance/TForm_SJQL.h"
#include "maintenance/TForm_SZMM.h"
#include "shell/TForm_ZCK.h"
#include "support/TestDb.h"
#include "support/WindowChecks.h"
#include "ui/Messages.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <functional>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Captions shown shorter than their text.
QStringList clippedLabels(QWidget* window)
{
    QStringList out;
    // Labels on a hidden page are passed over, since isVisibleTo is false for them, and so are
    // wrapping labels, whose text may run over several lines. A caption 120 pixels long in a label
    // 100 wide is reported; in one exactly 120 wide it passes.
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && !l->wordWrap() && !l->text().isEmpty()
            && l->width() < l->fontMetrics().horizontalAdvance(l->text()))
            out << l->text();
    return out;
}

class MaintenanceWindows : public DbTest {
protected:
    // Each test gets a fresh fixture object, so the messages of one test never reach another.
    MessageRecorder rec;
};

TEST_P(MaintenanceWindows, KeysNamesAndSize)
{
    LoginContext admin = administratorOn(db());
    // The list holds factories, not windows: a window is built when the loop reaches it and
    // destroyed at the end of that pass, so no two are open together.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"基本信息维护", [&] {
             // Such windows are brought into the state to be checked before they are returned,
             // because clippedLabels sees only what that state shows.
             auto w = std::make_unique<TForm_NewXtwh>(admin);
             w->chooseNode(QStringLiteral("西药"));
             return w;
         }},
        {"操作员", [&] {
             auto w = std::make_unique<TForm_NewXtwh>(admin);
             w->chooseNode(QStringLiteral("操作员"));
             return w;
         }},
        {"设置密码", [&] { return std::make_unique<TForm_SZMM>(db(), QVariant(1), QStringLiteral("周明远"), QStringLiteral("内科")); }},
        {"常用住址-维护", [&] { return std::make_unique<TForm_ADDRESS_WH>(admin); }},
        {"常用诊断-维护", [&] { return std::make_unique<TForm_DIAGNOSIS_WH>(admin); }},
        {"数据清理", [&] {
             auto w = std::make_unique<TForm_SJQL>(admin);
             w->arm();
             return w;
         }},
        {"推送报表文件", [&] {
             auto w = std::make_unique<TForm_UpdateFrx>(admin);
             w->revealSave();
             return w;
         }},
        {"推送程序", [&] { return std::make_unique<TForm_UpdateExe>(admin); }},
        {"注册医院名称", [&] { return std::make_unique<TForm_RegYYMC>(admin); }},
        {"迁移到服务器", [&] { return std::make_unique<TForm_QYDFWQ>(admin); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> w = make();
        w->show();
        // A window that is never exposed ends the whole test here, while the EXPECT checks below
        // let the remaining windows run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_LE(w->width(), 1024);
        EXPECT_LE(w->height(), 768);
        const QStringList keys = keyFaults(w.get());
        EXPECT_TRUE(keys.isEmpty()) << keys.join(QStringLiteral("; ")).toStdString();
        const QStringList missing = unnamed(w.get());
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
        // The list is built before the first resize, so its first entry is the size the window
        // opened with and its second the full screen.
        for (const QSize size : {w->size(), QSize(1024, 768)}) {
            w->resize(size);
            // Running the event loop lets the layout settle; otherwise the label widths could
            // still belong to the previous size.
            QTest::qWait(10);
            const QStringList clipped = clippedLabels(w.get());
            EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
        }
    }
}

// The main window's picture shows the clinic's name as soon as it is
// registered, as a main window opened afterwards does.
TEST_P(MaintenanceWindows, TheMainWindowShowsANewClinicNameAtOnce)
{
    LoginContext admin = administratorOn(db());
    TForm_ZCK main(admin);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* picture = main.findChild<QWidget*>(QStringLiteral("backdrop"));
    ASSERT_TRUE(picture);
    // Taken before the name is saved, as the picture that must change.
    const QImage before = picture->grab().toImage();

    TForm_RegYYMC w(admin, &main);
    w.show();
    w.nameBox()->setText(QStringLiteral("青石镇中西医结合诊所"));
    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("医院名称注册成功！")});
    // grab() renders the widget itself, so no event loop has to run between saving and this
    // picture.
    const QImage after = picture->grab().toImage();
    EXPECT_NE(after, before);

    // A difference from the old picture proves only that something changed; a window opened after
    // saving supplies the picture to match.
    TForm_ZCK later(admin);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    auto* laterPicture = later.findChild<QWidget*>(QStringLiteral("backdrop"));
    ASSERT_TRUE(laterPicture);
    // Images of unequal size never compare equal, so a size mismatch is reported here rather than
    // as a wrong picture.
    ASSERT_EQ(laterPicture->size(), picture->size());
    EXPECT_EQ(after, laterPicture->grab().toImage());
}

ZORVEL_BOTH_BACKENDS(MaintenanceWindows);

} // namespace
