// The medical record window: the example text, saving new records and the
// author's corrections, the patient's records first, and printing "门诊病历".
#include "doctor/MedicalRecord.h"
#include "doctor/TForm_BL.h"
#include "registration/PrescriptionHeader.h"
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/WindowChecks.h"
#include "ui/Messages.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Drives the medical record window through its pages and buttons on either backend, then checks
// the MZ_BL rows, the recorded messages and the recorded reports. SetUp leaves the header without
// a visit number, so the default patient is a walk-in; tests that need a visit number put one in
// the header or a copy of it. saveNew stores a record through a short-lived window, and windows
// opened later list it. After pick, save, delete and print act on the chosen earlier record
// instead of a new one. Recorded messages pile up across windows within a test, and an answer must
// be queued before the action that asks.
class MedicalRecords : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = zorvel::test::doctorOn(db());
        header.name = QStringLiteral("王小明");
        header.prescriptionNumber = QStringLiteral("240301100000");
        header.appointment = QStringLiteral("1900-01-01");
    }

    int count(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds).toInt(); }

    // Writes a new record from the window's current page.
    void saveNew(const QString& text)
    {
        // The window opens on the page for a new record, so no page is chosen here. The success
        // message differs by one character from the one for a correction, so checking it also
        // shows that the save took the path for new records.
        TForm_BL w(ctx, header);
        w.currentEditor()->setPlainText(text);
        w.saveClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("病历保存历成功！"));
    }

    static void pick(TForm_BL& w, int row)
    {
        // The page comes first because saving, deleting and printing go by the page in front;
        // choosing a row alone would leave the new record's page active.
        w.pages()->setCurrentIndex(1);
        w.historyList()->setCurrentIndex(w.historyList()->model()->index(row, 0));
    }

    LoginContext ctx;
    PrescriptionHeader header;
    MessageRecorder rec;
    reports::ReportRecorder printed;
};

TEST_P(MedicalRecords, OpensOnTheExampleTextEveryTime)
{
    const QStringList lines = MedicalRecord::defaultText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("主    诉：现 病 史：2天前发热，体温达38，不咳嗽，无流鼻涕，精神食纳可，大小便正常。"));
    // The leading blanks belong to the text: 26 before this line and 36 before the next set the
    // layout.
    EXPECT_EQ(lines[4], QString(26, QLatin1Char(' ')) + QStringLiteral("初步诊断：上呼吸道感染"));
    EXPECT_EQ(lines[5], QString(36, QLatin1Char(' ')) + QStringLiteral("脓毒症"));
    EXPECT_EQ(lines[8], QStringLiteral("0.9%氯化钠注射液（直软） 基 150ml 每天一次  静脉点滴 "));
    EXPECT_EQ(lines[10], QStringLiteral("0.5%葡萄糖注射液 150ml(软袋)   每天一次  静脉点滴  "));

    // With a record already stored, the new window must still start from the example text. The
    // stored one only adds a row to the list, and its editor stays empty until that row is chosen.
    saveNew(QStringLiteral("咳嗽三天"));
    TForm_BL w(ctx, header);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("病历"));
    EXPECT_EQ(w.currentEditor()->toPlainText(), MedicalRecord::defaultText());
    EXPECT_EQ(w.currentEditor()->font().family(), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_TRUE(w.historyEditor()->toPlainText().isEmpty());
    EXPECT_EQ(w.historyList()->model()->rowCount(), 1);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(zorvel::test::keyFaults(&w).isEmpty()) << zorvel::test::keyFaults(&w).join('\n').toStdString();
    EXPECT_TRUE(zorvel::test::unnamed(&w).isEmpty()) << zorvel::test::unnamed(&w).join('\n').toStdString();
    // Measured after the window is exposed, because the frame's borders and title bar count only
    // once it is on screen.
    EXPECT_LE(w.frameGeometry().width(), 1024);
    EXPECT_LE(w.frameGeometry().height(), 768);
}

TEST_P(MedicalRecords, NewRecordsAddRowsAndOnlyTheirAuthorChangesThem)
{
    const QString text = QStringLiteral("主诉：咳嗽三天\n  既往史：无");
    saveNew(text);
    saveNew(QStringLiteral("复诊：好转"));
    // RID order returns the rows as they were saved, so the first row read is the one holding
    // text.
    QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, MZCFH, MZNAME, MainDoctor, BLText, GHYYDate, CreateDate "
                                           "FROM MZ_BL ORDER BY RID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), header.prescriptionNumber); // a walk-in: the prescription number
    EXPECT_EQ(q.value(1).toString(), header.prescriptionNumber);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("王小明"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("周明远"));
    EXPECT_EQ(q.value(4).toString(), text); // plain text, line breaks and blanks kept
    ASSERT_TRUE(q.next());                 // the second save is a row of its own
    EXPECT_FALSE(q.next());

    // Another doctor may read but not change or delete it.
    LoginContext other = zorvel::test::loggedIn(db(), QStringLiteral("何晓梅"), QStringLiteral("内科"));
    {
        TForm_BL w(other, header);
        pick(w, 0);
        EXPECT_EQ(w.historyEditor()->toPlainText(), text);
        w.historyEditor()->setPlainText(QStringLiteral("改过的"));
        w.saveClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("您无权保存此病历！"));
        w.deleteClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("您无权删除此病历！"));
        // One match shows that both refusals left the row alone: it is still there and its text is
        // unchanged.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE BLText = ?"), {text}), 1);
        rec->answers = {true};
        w.reject(); // the unsaved correction is dropped after asking
        EXPECT_EQ(rec->entries.last().kind, RecordingMessages::Kind::Confirm);
    }

    // Its author corrects it: the text and time change, the author stays.
    db().exec(QStringLiteral("UPDATE MZ_BL SET CreateDate = '2024-01-01 08:00:00'"));
    TForm_BL w(ctx, header);
    pick(w, 0);
    w.historyEditor()->setPlainText(QStringLiteral("改过的病历"));
    w.cancelClicked(); // "取消" brings back what is stored
    EXPECT_EQ(w.historyEditor()->toPlainText(), text);
    w.historyEditor()->setPlainText(QStringLiteral("改过的病历"));
    w.saveClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("病历保存成功！"));
    // Text, author and time are matched in one query, so a count of 1 means a single row carries
    // all three.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE BLText = ? AND MainDoctor = ? AND "
                                   "CreateDate > '2024-01-01 08:00:00'"),
                    {QStringLiteral("改过的病历"), QStringLiteral("周明远")}),
              1);
    EXPECT_EQ(w.historyList()->currentIndex().row(), 0); // the corrected record stays chosen

    // And deletes the second after confirming.
    pick(w, 1);
    // The correction is already saved, so the pick above asks nothing and this answer goes to the
    // delete question.
    rec->answers = {true};
    w.deleteClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("删除成功！"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL")), 1);
}

// Choosing another earlier record while a correction is unsaved asks first;
// declined, the correction and its record stay chosen.
TEST_P(MedicalRecords, ChoosingAnotherRecordAsksBeforeDroppingACorrection)
{
    saveNew(QStringLiteral("第一份"));
    saveNew(QStringLiteral("第二份"));
    TForm_BL w(ctx, header);
    pick(w, 0);
    // Read from the window rather than assumed, so the test doesn't depend on which of the two
    // records is listed first.
    const QString first = w.historyEditor()->toPlainText();
    pick(w, 1); // nothing changed: no question
    EXPECT_TRUE(rec->entries.isEmpty() || rec->entries.last().kind != RecordingMessages::Kind::Confirm);
    pick(w, 0);
    ASSERT_EQ(w.historyEditor()->toPlainText(), first);
    w.historyEditor()->setPlainText(QStringLiteral("改了一半"));
    // Drops the messages of the two saves, so the size check below counts only what the next pick
    // asks.
    rec->clear();
    rec->answers = {false};
    pick(w, 1);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    // pick had asked for row 1, so after a refusal the list must be back on row 0, in step with
    // the text still in the editor.
    EXPECT_EQ(w.historyList()->currentIndex().row(), 0);
    EXPECT_EQ(w.historyEditor()->toPlainText(), QStringLiteral("改了一半"));
    rec->answers = {true};
    pick(w, 1);
    EXPECT_EQ(w.historyList()->currentIndex().row(), 1);
    EXPECT_EQ(w.historyEditor()->toPlainText(), w.record().text(1));
    rec->clear();
    w.reject(); // nothing unsaved any more: closes without asking
    EXPECT_TRUE(rec->entries.isEmpty());
}

TEST_P(MedicalRecords, TheHistoryShowsThisPatientFirst)
{
    saveNew(QStringLiteral("本人的"));
    PrescriptionHeader someone = header;
    someone.name = QStringLiteral("李四");
    someone.prescriptionNumber = QStringLiteral("240301110000");
    someone.visitNumber = QStringLiteral("777");
    {
        // saveNew writes with the fixture's header, so the other patient's record needs a window
        // of its own.
        TForm_BL w(ctx, someone);
        w.currentEditor()->setPlainText(QStringLiteral("别人的"));
        w.saveClicked();
    }
    // The walk-in's next prescription: found by name; a registered patient by visit number.
    header.prescriptionNumber = QStringLiteral("240302090000");
    TForm_BL w(ctx, header);
    ASSERT_EQ(w.historyList()->model()->rowCount(), 1);
    EXPECT_EQ(w.record().text(0), QStringLiteral("本人的"));
    w.everyoneChoice()->setChecked(true);
    EXPECT_EQ(w.historyList()->model()->rowCount(), 2);
    // Again a number without records, so the one row found comes from the patient's details and
    // not from the prescription.
    someone.prescriptionNumber = QStringLiteral("240305090000");
    TForm_BL again(ctx, someone);
    ASSERT_EQ(again.historyList()->model()->rowCount(), 1);
    EXPECT_EQ(again.record().text(0), QStringLiteral("别人的"));
}

TEST_P(MedicalRecords, PrintsSavedRecordsOfTheVisit)
{
    // Nothing saved yet.
    {
        TForm_BL w(ctx, header);
        w.printClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("\n请保存处方后再打印病历！\n"));
        // The refusal must come before any report is produced.
        EXPECT_TRUE(printed->entries.isEmpty());
    }
    saveNew(QStringLiteral("第一次记录"));
    saveNew(QStringLiteral("第二次记录"));
    {
        TForm_BL w(ctx, header);
        w.printClicked(); // both records of the prescription
        // Two records but one entry: they are printed together in a single report, whose text is
        // searched below.
        ASSERT_EQ(printed->entries.size(), 1) << rec->last().toStdString();
        const QString pdf = zorvel::test::squeezed(zorvel::test::renderedText(printed->entries[0].report,
                                                                              QStringLiteral("门诊病历")));
        for (const char* expected : {"第一次记录", "第二次记录", "王小明", "240301100000", "周明远"})
            EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected << "\n" << pdf.toStdString();
    }

    // The prescription's save gave the walk-in a visit number: the records
    // stay under the prescription number, found from the history page only.
    printed->entries.clear();
    // The records were stored with MZID 240301100000. Looking them up by 20240005 from the new
    // record's page therefore finds nothing, while a row picked from the history prints without
    // that lookup.
    header.visitNumber = QStringLiteral("20240005");
    TForm_BL w(ctx, header);
    w.printClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("\n请保存处方后再打印病历！\n"));
    EXPECT_TRUE(printed->entries.isEmpty());
    pick(w, 0);
    w.printClicked();
    EXPECT_EQ(printed->entries.size(), 1);

    // A missing template: the download-failure message.
    db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName = ?"), {QStringLiteral("门诊病历")});
    // The row is still chosen, so printing gets past the check for saved records and fails at the
    // template. It printed a moment ago from this same window, so the template is looked up for
    // each print.
    w.printClicked();
    // Only the wording matters here: each line is trimmed and empty ones are removed, so padding
    // in the message can't fail the comparison.
    QStringList shown = rec->last().split(QLatin1Char('\n'));
    for (QString& line : shown)
        line = line.trimmed();
    shown.removeAll(QString());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("报表文件下载失败!"), QStringLiteral("错误代码：Download:010")}));
}

// Parameterized tests run only once instantiated; this gives each test above its backends.
ZORVEL_BOTH_BACKENDS(MedicalRecords);

} // namespace
