// Pushing report templates and program files into the database, saving a
// stored template back to disk, and the clinic's name.
#include "db/Base64.h"
#include "maintenance/FilePushWindow.h"
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_RegYYMC.h"
#include "reports/FetchReportTemplate.h"
#include "reports/Report.h"
#include "reports/TemplateError.h"
#include "reports/designer/DesignCanvas.h"
#include "reports/designer/ReportDesigner.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Drives the push windows, the report designer, the push target dialog and the clinic name window
// against a test database, then compares the tables with the bytes or text put in. PushTest
// supplies the login, the message recorder and a temporary directory that the tests share.
// Templates and programs are stored as Base64 text, so stored content is decoded before it is
// compared with file bytes. A save needs both a file and a current row. Designer tests register
// their steps with whenShown before calling designClicked, because the steps run while that call
// is still showing the designer.
const QString kReceipt = QStringLiteral("门诊收费单");

// Reads the built-in template from the Qt resources. It checks with EXPECT because GoogleTest's
// ASSERT macros need a void function; if the open fails, the result is empty and the caller
// carries on.
QByteArray defaultTemplate(const QString& name)
{
    QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

class PushTest : public DbTest {
protected:
    // The base SetUp comes first, since the administrator login is made from db().
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
    }
    // Writes the bytes unchanged under the temporary directory and returns the full path. The file
    // is flushed and closed when f goes out of scope, so a window can read it as soon as this
    // returns. Reusing a name replaces the earlier content.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Gives the Base64 text as it stands in the table. Before-and-after comparisons can use it
    // directly, but a comparison with template bytes has to go through base64::decode.
    QString storedFrx(const QString& name)
    {
        return db().scalar(QStringLiteral("SELECT Frx FROM MZ_SysFrxPath WHERE FrxName = ?"), {name}).toString();
    }
    // Makes the row with this title current, which is how the window learns what to replace. A
    // missing title fails the test, but the ASSERT leaves only this helper and the calling test
    // goes on.
    static void chooseRow(FilePushWindow& w, const QString& title)
    {
        const int row = rowWith(w.grid(), QStringLiteral("文件名称"), title);
        ASSERT_GE(row, 0) << title.toStdString();
        w.grid()->setCurrentIndex(w.grid()->model()->index(row, 1));
    }

    LoginContext admin;
    // Records messages in order. Tests queue replies in answers; a question with no reply queued
    // counts as accepted, which the successful pushes below depend on.
    MessageRecorder rec;
    QTemporaryDir dir;
};

TEST_P(PushTest, ListsFlaggedRowsAndKeepsSaveHiddenUntilThePathCaptionIsDoubleClicked)
{
    // Unflagged before the window is built, so that its list is loaded without this row.
    db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Flag = '0' WHERE FrxName = ?"), {QStringLiteral("门诊病历")});
    TForm_UpdateFrx w(admin);
    w.show();
    EXPECT_EQ(columnTexts(w.grid(), QStringLiteral("文件名称")),
              column(db(), QStringLiteral("SELECT FrxName FROM MZ_SysFrxPath WHERE Flag = '1' ORDER BY XH")));
    EXPECT_FALSE(columnTexts(w.grid(), QStringLiteral("文件名称")).contains(QStringLiteral("门诊病历")));
    EXPECT_FALSE(w.action(QStringLiteral("保存"))->isVisible());
    QTest::mouseDClick(w.pathLabel(), Qt::LeftButton);
    EXPECT_TRUE(w.action(QStringLiteral("保存"))->isVisible());

    chooseRow(w, kReceipt);
    EXPECT_EQ(w.chosenLabel()->text(), kReceipt);

    // The program window differs from the template window: its save action is visible from the
    // start and it has no design action.
    TForm_UpdateExe exe(admin);
    exe.show();
    EXPECT_TRUE(exe.action(QStringLiteral("保存"))->isVisible());
    EXPECT_EQ(exe.action(QStringLiteral("设计")), nullptr);
    EXPECT_TRUE(rec->entries.isEmpty());
}

// The keyboard reveals "保存" too: Tab from the path box reaches its caption,
// and Space or Enter there acts as the double click.
TEST_P(PushTest, KeyboardOnThePathCaptionRevealsSave)
{
    // Each key gets a new window, because a revealed save action would make the second pass
    // meaningless.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        TForm_UpdateFrx w(admin);
        w.show();
        w.activateWindow();
        // Qt reports a focus widget only for an active window, so the focus checks below have to
        // wait for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_EQ(QApplication::focusWidget(), w.pathBox());
        QTest::keyClick(w.pathBox(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w.pathLabel());
        // Reaching the caption with Tab must not reveal anything by itself; only the key press
        // does.
        EXPECT_FALSE(w.action(QStringLiteral("保存"))->isVisible());
        QTest::keyClick(w.pathLabel(), key);
        EXPECT_TRUE(w.action(QStringLiteral("保存"))->isVisible());
    }
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(PushTest, PushThenSaveLocallyGivesTheSameBytes)
{
    // A changed receipt: every workstation prints it from its next print on.
    QByteArray changed = defaultTemplate(kReceipt);
    // An XML comment before the closing tag changes the bytes but leaves the template loadable.
    // Its Chinese text also shows that non-ASCII bytes survive the trip.
    changed.replace("</report>", "<!-- 新的收费单 -->\n</report>");
    // If the closing tag were not found, replace would do nothing and the later comparisons would
    // pass without a real change.
    ASSERT_NE(changed, defaultTemplate(kReceipt));
    const QString path = file(QStringLiteral("收费单.rmf"), changed);

    TForm_UpdateFrx w(admin);
    w.show();
    w.revealSave();
    // The three attempts fix the order of the checks: file first, then row, then the question. The
    // first two stop after one message each, while the declined question is followed by the
    // failure message, giving four in all.
    w.saveClicked(); // no file yet
    w.setFile(path);
    EXPECT_EQ(w.pathBox()->text(), path);
    w.saveClicked(); // no row yet
    chooseRow(w, kReceipt);
    rec->answers = {false};
    w.saveClicked(); // declined
    const QString question = QStringLiteral("确定要更新吗\n\n    文件名称:门诊收费单\n\n");
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("请点击“打开”选择程序!\n\n\n"), QStringLiteral("请点击需要更新的程序!\n\n\n"),
                                         question, QStringLiteral("门诊收费单更新失败!\n\n\n")}));
    EXPECT_EQ(base64::decode(storedFrx(kReceipt)), defaultTemplate(kReceipt));

    rec->clear();
    // Sets all dates back to a known old value, so that the later query for newer dates shows that
    // the receipt's row alone was stamped.
    db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET UpdateDate = '2001-01-01 00:00:00'"));
    chooseRow(w, kReceipt);
    w.saveClicked();
    EXPECT_EQ(rec->texts(), (QStringList{question, QStringLiteral("门诊收费单更新成功!\n\n\n")}));
    // The Base64 text is broken with CRLF into lines of at most 76 characters. A full line carries
    // 57 bytes, since 57 / 3 * 4 = 76; the last line may be shorter, so only the first is checked
    // for the exact length.
    const QString stored = storedFrx(kReceipt);
    EXPECT_EQ(base64::decode(stored), changed);
    for (const QString& line : stored.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(stored.split(QStringLiteral("\r\n")).first().size(), 76);
    EXPECT_EQ(column(db(), QStringLiteral("SELECT FrxName FROM MZ_SysFrxPath WHERE UpdateDate > '2001-01-01 00:00:00'")),
              QStringList{kReceipt});
    // Loads the stored text through fetchReportTemplate, proving that it is usable as a report as
    // well as equal in bytes.
    reports::Report fetched;
    reports::fetchReportTemplate(db(), kReceipt, fetched);
    EXPECT_TRUE(fetched.isLoaded());

    // 本地保存 of that row: ".RMF" appended, the pushed bytes exactly.
    rec->clear();
    chooseRow(w, kReceipt);
    const QString written = w.saveLocalTo(dir.filePath(QStringLiteral("备份")));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("备份.RMF")));
    QFile back(written);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), changed);
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("保存成功！")});
    // A name that already ends in .rmf, even in lower case, is kept as it is and gets no second
    // extension.
    EXPECT_EQ(w.saveLocalTo(dir.filePath(QStringLiteral("again.rmf"))), dir.filePath(QStringLiteral("again.rmf")));
}

TEST_P(PushTest, AFileThatIsNotATemplateOrCannotBeReadIsRefusedAndTheStoredOneKept)
{
    const QString before = storedFrx(kReceipt);
    // The first two files are written while the array is built: one is plain text, the other a
    // real template cut after 300 bytes. The third path is never created, so it exercises the read
    // failure.
    struct Case {
        QString path;
        const char* says; // part of the message
    } const cases[] = {
        {file(QStringLiteral("notes.rmf"), "这不是报表文件"), "不能作为报表载入"},
        {file(QStringLiteral("half.rmf"), defaultTemplate(kReceipt).left(300)), "不能作为报表载入"},
        {dir.filePath(QStringLiteral("missing.rmf")), "无法读取文件"},
    };
    TForm_UpdateFrx w(admin);
    w.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        rec->clear();
        w.setFile(c.path);
        chooseRow(w, kReceipt);
        w.saveClicked();
        // Exactly two messages are expected, and the last one carries both the reason and the
        // failure line.
        ASSERT_EQ(rec->entries.size(), 2);
        EXPECT_TRUE(rec->last().contains(QString::fromUtf8(c.says))) << rec->last().toStdString();
        EXPECT_TRUE(rec->last().contains(QStringLiteral("门诊收费单更新失败!"))) << rec->last().toStdString();
        EXPECT_EQ(storedFrx(kReceipt), before);
    }
    // The engine's own reason is shown.
    reports::Report r;
    // Loads the same bytes directly to obtain the engine's message, then expects the window to
    // show it. No row is chosen again because the receipt row is still current from the loop.
    try {
        r.load("这不是报表文件");
        FAIL() << "loaded";
    } catch (const reports::TemplateError& e) {
        w.setFile(cases[0].path);
        rec->clear();
        w.saveClicked();
        EXPECT_TRUE(rec->last().contains(e.message())) << rec->last().toStdString();
    }
}

// The designer's "推送" asks which template the design replaces: for a new
// report nothing is proposed (not the row chosen in the push window), and
// the question names the template chosen; Esc pushes nothing.
TEST_P(PushTest, TheDesignersPushAsksWhichTemplateItReplaces)
{
    // Deliberately not the row chosen in the push window, so a push to the wrong template would
    // show up in the comparisons at the end.
    const QString prescription = QStringLiteral("门诊中西药处方");
    const QString receiptBefore = storedFrx(kReceipt);
    const QString prescriptionBefore = storedFrx(prescription);
    TForm_UpdateFrx w(admin);
    w.show();
    chooseRow(w, kReceipt);
    QByteArray pushed;
    // The starting values are the opposite of what is expected, or a marker such as "?", so the
    // checks at the end fail if the dialog steps never ran.
    QString firstProposal = QStringLiteral("?"), secondProposal;
    bool okAtFirst = true, stillAsking = false;
    QStringList offered;
    // When this variable names a directory, screenshots of the windows are saved there; when it is
    // unset, the test takes none.
    const QString keep = qEnvironmentVariable("ZORVEL_KEEP_REPORTS");
    whenShown<reports::designer::ReportDesigner>([&](reports::designer::ReportDesigner* d) {
        d->canvas()->selectBand(0);
        d->insertText();
        // Taken before the push, to be compared later with what the database holds.
        pushed = d->document()->save();
        // Registered before push() is called, since push() does not return until the dialog has
        // been answered.
        whenShown<PushTargetDialog>([&](PushTargetDialog* ask) {
            ask->activateWindow();
            firstProposal = ask->names()->currentText();
            okAtFirst = ask->okButton()->isEnabled();
            for (int i = 0; i < ask->names()->count(); ++i)
                offered << ask->names()->itemText(i);
            if (!keep.isEmpty()) {
                ask->grab().save(QDir(keep).filePath(QStringLiteral("push-target.png")));
                d->resize(1024, 768);
                d->grab().save(QDir(keep).filePath(QStringLiteral("push-designer.png")));
            }
            QTest::keyClick(ask->names(), Qt::Key_Return); // nothing chosen: stays
            stillAsking = ask->isVisible();
            // With nothing selected the box stands before its first entry, so reaching index n
            // takes n + 1 presses of Down: index 0 needs one, index 2 needs three.
            const int at = static_cast<int>(offered.indexOf(prescription));
            for (int i = 0; i <= at; ++i)
                QTest::keyClick(ask->names(), Qt::Key_Down);
            QTest::keyClick(ask->names(), Qt::Key_Return);
        });
        EXPECT_TRUE(d->push());
        // Pushed again, the template it replaced is proposed; Esc stores nothing.
        whenShown<PushTargetDialog>([&](PushTargetDialog* ask) {
            secondProposal = ask->names()->currentText();
            QTest::keyClick(ask->names(), Qt::Key_Escape);
        });
        EXPECT_FALSE(d->push());
        // Closes the designer so that designClicked can return.
        d->done(0);
    });
    w.designClicked();
    if (!keep.isEmpty())
        w.grab().save(QDir(keep).filePath(QStringLiteral("push-window.png")));
    EXPECT_EQ(firstProposal, QString());
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(stillAsking);
    EXPECT_EQ(offered, column(db(), QStringLiteral("SELECT FrxName FROM MZ_SysFrxPath WHERE Flag = '1' ORDER BY XH")));
    EXPECT_EQ(secondProposal, prescription);
    // Both messages belong to the first push; the second, ended with Esc, adds none.
    ASSERT_EQ(rec->entries.size(), 2);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    // The question is preset to Cancel, so an unthinking Enter does not replace a template.
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_EQ(rec->entries[0].text, QStringLiteral("确定要用设计的报表替换“门诊中西药处方”吗？\n\n    文件名称:门诊中西药处方\n\n"));
    EXPECT_EQ(rec->entries[1].text, QStringLiteral("门诊中西药处方更新成功!\n\n\n"));
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_EQ(base64::decode(storedFrx(prescription)), pushed);
    EXPECT_NE(storedFrx(prescription), prescriptionBefore);
    EXPECT_EQ(storedFrx(kReceipt), receiptBefore) << "the push window's chosen row is not replaced";
}

// Declining the question that names the template stores nothing.
TEST_P(PushTest, DecliningTheDesignersPushKeepsTheTemplate)
{
    const QString before = storedFrx(kReceipt);
    TForm_UpdateFrx w(admin);
    w.show();
    rec->answers = {false};
    whenShown<reports::designer::ReportDesigner>([&](reports::designer::ReportDesigner* d) {
        // Opening a stored template makes it the proposed target, which is why a single Enter is
        // enough in the dialog below.
        ASSERT_TRUE(d->openStored(kReceipt));
        d->insertText();
        whenShown<PushTargetDialog>([&](PushTargetDialog* ask) { QTest::keyClick(ask->names(), Qt::Key_Return); });
        EXPECT_FALSE(d->push());
        // Clears the changed state left by insertText before closing; the message list below must
        // hold just the two from the push.
        d->document()->markSaved();
        d->done(0);
    });
    w.designClicked();
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("确定要用设计的报表替换“门诊收费单”吗？\n\n    文件名称:门诊收费单\n\n"),
                                         QStringLiteral("门诊收费单更新失败!\n\n\n")}));
    EXPECT_EQ(storedFrx(kReceipt), before);
}

// The stored templates listed beside "打开" are reached from the keyboard too:
// "打开模板" shows the list, and Enter opens the template chosen in it.
TEST_P(PushTest, TheDesignerOpensAStoredTemplateFromTheKeyboard)
{
    TForm_UpdateFrx w(admin);
    w.show();
    QStringList listed;
    QByteArray opened;
    whenShown<reports::designer::ReportDesigner>([&](reports::designer::ReportDesigner* d) {
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        ASSERT_NE(d->storedMenu(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        // The menu opens through the event loop, so the test waits up to two seconds for it before
        // sending keys to it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->storedMenu()->isVisible(); }, 2000));
        for (const QAction* a : d->storedMenu()->actions())
            listed << a->text();
        QTest::keyClick(d->storedMenu(), Qt::Key_Down);
        QTest::keyClick(d->storedMenu(), Qt::Key_Return);
        // Saving straight after opening must reproduce the stored bytes, so loading and saving an
        // untouched template loses nothing.
        opened = d->document()->save();
        d->done(0);
    });
    w.designClicked();
    // Unlike the push window and the target dialog, this menu lists rows whatever their Flag.
    EXPECT_EQ(listed, column(db(), QStringLiteral("SELECT FrxName FROM MZ_SysFrxPath ORDER BY XH")));
    // Down picked the first entry, so the comparison with the receipt holds only if the receipt is
    // listed first.
    ASSERT_EQ(listed.value(0), kReceipt);
    EXPECT_EQ(opened, base64::decode(storedFrx(kReceipt)));
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(PushTest, UpdateFlagsChangeEveryRowAndProgramFilesAreStoredAsTheyAre)
{
    TForm_UpdateFrx w(admin);
    w.show();
    chooseRow(w, kReceipt);
    // Switching on and then off means the second pass has to change what the first one set.
    // DISTINCT yields a single value only if the whole table was changed, and the grid must show
    // it without being reopened.
    for (const bool on : {true, false}) {
        w.updateAll(on);
        EXPECT_EQ(column(db(), QStringLiteral("SELECT DISTINCT UpdateFlag FROM MZ_SysFrxPath")),
                  QStringList{on ? QStringLiteral("是") : QStringLiteral("否")});
        EXPECT_EQ(columnTexts(w.grid(), QStringLiteral("全院更新")).filter(on ? QStringLiteral("是") : QStringLiteral("否")).size(),
                  w.grid()->model()->rowCount());
    }

    db().exec(QStringLiteral("INSERT INTO MZ_SysExePath (XH, ExeName, Note, Flag, UpdateFlag) VALUES "
                             "(1, 'ZORVEL.EXE', '门诊主程序', '1', '否'), (2, 'Setup.EXE', '安装程序', '1', '否'), "
                             "(3, 'Old.EXE', '旧程序', '0', '否')"));
    // Fills the program with arbitrary binary data. As 7919 is odd, any 256 consecutive bytes
    // include every value once, zero and line-end bytes among them; the sequence starts 0, 239,
    // 222.
    QByteArray program(5000, '\0');
    for (int i = 0; i < program.size(); ++i)
        program[i] = static_cast<char>((i * 7919) % 256);
    TForm_UpdateExe exe(admin);
    exe.show();
    // The grid shows Note as the file name and leaves out the row with Flag 0, while the messages
    // below use ExeName.
    EXPECT_EQ(columnTexts(exe.grid(), QStringLiteral("文件名称")), (QStringList{"门诊主程序", "安装程序"}));
    exe.setFile(file(QStringLiteral("ZORVEL.EXE"), program));
    chooseRow(exe, QStringLiteral("门诊主程序"));
    EXPECT_EQ(exe.chosenLabel()->text(), QStringLiteral("门诊主程序"));
    rec->clear();
    exe.saveClicked();
    EXPECT_EQ(rec->texts(), (QStringList{QStringLiteral("确定要更新吗\n\n    文件名称:ZORVEL.EXE\n\n"),
                                         QStringLiteral("ZORVEL.EXE更新成功!\n\n\n")}));
    EXPECT_EQ(base64::decode(db().scalar(QStringLiteral("SELECT Exe FROM MZ_SysExePath WHERE XH = 1")).toString()), program);
    // The other listed program stays NULL, so the save touched only the chosen row.
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT Exe FROM MZ_SysExePath WHERE XH = 2")).isNull());
}

TEST_P(PushTest, AnUnreadableTableSaysToSetUpTheConnection)
{
    // Dropped before the window is shown, so loading the list fails and the window must give one
    // message and disable both actions.
    db().exec(QStringLiteral("DROP TABLE MZ_SysExePath"));
    TForm_UpdateExe w(admin);
    w.show();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请先点击数据库连接配置进行设置！")});
    EXPECT_FALSE(w.action(QStringLiteral("打开"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("保存"))->isEnabled());
}

TEST_P(PushTest, ClinicNameIsReadTrimmedAndStored)
{
    // Stored with surrounding blanks to show that trimming happens on reading; the name typed
    // below has blanks too, and is trimmed on saving.
    db().exec(QStringLiteral("UPDATE MZ_Register SET HisName = '  青石镇卫生院  '"));
    TForm_RegYYMC w(admin);
    w.show();
    EXPECT_EQ(w.nameBox()->text(), QStringLiteral("青石镇卫生院"));
    w.nameBox()->setText(QStringLiteral(" 柳河乡中西医结合门诊部 "));
    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("医院名称注册成功！")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(column(db(), QStringLiteral("SELECT HisName FROM MZ_Register")), QStringList{QStringLiteral("柳河乡中西医结合门诊部")});
    // The window also updates the login context it was given, so the new name applies without
    // another login.
    EXPECT_EQ(admin.clinicName, QStringLiteral("柳河乡中西医结合门诊部"));

    rec->clear();
    // A name of blanks alone counts as empty: it is refused and the stored name stays.
    w.nameBox()->setText(QStringLiteral("   "));
    w.saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("请输入医院名称！")});
    EXPECT_EQ(column(db(), QStringLiteral("SELECT HisName FROM MZ_Register")), QStringList{QStringLiteral("柳河乡中西医结合门诊部")});
}

// TEST_P bodies run only once their suite is instantiated with parameters, so a new parameterised
// fixture needs a line like this as well.
ZORVEL_BOTH_BACKENDS(PushTest);

} // namespace
