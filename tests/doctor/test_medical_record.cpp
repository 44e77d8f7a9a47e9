// The medical record window: the example text, saving new records and the
// author's corrections, the patient's records first, and printing "门诊病历".
#include "doctor/DrugList.h"
#include "doctor/MedicalRecord.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/TForm_BL.h"
#include "doctor/TForm_CFLR.h"
#include "registration/PrescriptionHeader.h"
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/WindowChecks.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QSqlQuery>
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

// "本患者病历": the patient's records of every visit, the patient known by
// identity number, else by name and telephone; without either, only the
// header's visit and prescription.
TEST_P(MedicalRecords, TheHistoryListsThePatientsRecordsOfEveryVisit)
{
    auto visit = [&](const char* number, const char* name, const char* tel, const char* id) {
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZTEL, SFZH) VALUES (?, ?, ?, ?)"),
                  {QString::fromUtf8(number), QString::fromUtf8(name), QString::fromUtf8(tel), QString::fromUtf8(id)});
    };
    auto record = [&](const char* visitNumber, const char* number, const char* text) {
        db().exec(QStringLiteral("INSERT INTO MZ_BL (MZID, MZCFH, MZNAME, MainDoctor, BLText) VALUES (?, ?, '王小明', ?, ?)"),
                  {QString::fromUtf8(visitNumber), QString::fromUtf8(number), ctx.userName, QString::fromUtf8(text)});
    };
    const char* id = "110101198001011234";
    visit("101", "王小明", "13800000001", id);
    visit("102", "王小明", "13800000001", "");
    visit("103", "王小明", "13900000009", ""); // another 王小明
    visit("104", "李四", "13800000001", "");
    record("101", "240101080000", "一诊");
    record("102", "240201080000", "二诊");
    // Written for a walk-in before his prescription's save gave him visit 102.
    record("240202080000", "240202080000", "旧病历");
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME) VALUES ('102', '240202080000', '王小明')"));
    record("103", "240301080000", "别人的");
    record("104", "240401080000", "李四的");
    record("105", "240501080000", "今天的");

    const struct {
        const char* name;
        const char* tel;
        const char* id;
        const char* visit;
        QStringList texts;
    } cases[] = {
        {"王小明", "13800000001", id, "105", {"一诊", "今天的"}},
        {"王小明", "13800000001", "", "105", {"一诊", "二诊", "旧病历", "今天的"}},
        {"王小明", "13900000009", "", "", {"别人的"}},
        {"王小明", "", "", "105", {"今天的"}}, // a name alone is no patient
        {"李四", "13800000001", "", "104", {"李四的"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tel) + "/" + c.id);
        PrescriptionHeader h;
        h.name = QString::fromUtf8(c.name);
        h.tel = QString::fromUtf8(c.tel);
        h.idNumber = QString::fromUtf8(c.id);
        h.visitNumber = QString::fromUtf8(c.visit);
        h.prescriptionNumber = QStringLiteral("240601080000");
        TForm_BL w(ctx, h);
        QStringList texts;
        for (int r = 0; r < w.record().history().rowCount(); ++r)
            texts << w.record().text(r);
        EXPECT_EQ(texts, c.texts);
        w.everyoneChoice()->setChecked(true);
        EXPECT_EQ(w.historyList()->model()->rowCount(), 6);
    }
}

TEST_P(MedicalRecords, PrintsSavedRecordsOfTheVisit)
{
    // Nothing saved yet.
    {
        TForm_BL w(ctx, header);
        w.printClicked();
        EXPECT_EQ(rec->last(), QStringLiteral("\n请保存处方后再打印病历！\n"));
        EXPECT_TRUE(printed->entries.isEmpty());
    }
    saveNew(QStringLiteral("第一次记录"));
    saveNew(QStringLiteral("第二次记录"));
    {
        TForm_BL w(ctx, header);
        w.printClicked(); // both records of the prescription
        ASSERT_EQ(printed->entries.size(), 1) << rec->last().toStdString();
        EXPECT_TRUE(printed->entries[0].printDialog) << "the preview's 打印 asks with the print dialog";
        const QString pdf = zorvel::test::squeezed(zorvel::test::renderedText(printed->entries[0].report,
                                                                              QStringLiteral("门诊病历")));
        for (const char* expected : {"第一次记录", "第二次记录", "王小明", "240301100000", "周明远"})
            EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected << "\n" << pdf.toStdString();
    }

    // A record chosen on the history page prints as well.
    printed->entries.clear();
    TForm_BL w(ctx, header);
    pick(w, 0);
    w.printClicked();
    ASSERT_EQ(printed->entries.size(), 1);
    EXPECT_TRUE(printed->entries[0].printDialog);

    // A missing template: the download-failure message.
    db().exec(QStringLiteral("DELETE FROM MZ_SysFrxPath WHERE FrxName = ?"), {QStringLiteral("门诊病历")});
    w.printClicked();
    QStringList shown = rec->last().split(QLatin1Char('\n'));
    for (QString& line : shown)
        line = line.trimmed();
    shown.removeAll(QString());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("报表文件下载失败!"), QStringLiteral("错误代码：Download:010")}));
}

// A walk-in's record written before the prescription's save moves with that
// save to the visit it registers: printing the current record finds it, and
// the patient's next visit lists it.
TEST_P(MedicalRecords, AWalkInsRecordFollowsThePrescriptionToTheVisit)
{
    TForm_CFLR w(ctx, QStringLiteral("西医"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("王小明"));
    zorvel::test::type(w.headerBox(QStringLiteral("电话")), QStringLiteral("13800000001"));
    w.chooseDrugListRow();
    const QString filed = w.headerBox(QStringLiteral("处方号"))->text();
    zorvel::test::whenShown<TForm_BL>([&](TForm_BL* bl) {
        bl->currentEditor()->setPlainText(QStringLiteral("咳嗽三天"));
        bl->saveClicked();
        bl->reject();
    });
    w.action(QStringLiteral("病历"))->trigger();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ? AND MZCFH = ?"), {filed, filed}), 1);

    ASSERT_TRUE(w.save()) << rec->last().toStdString();
    const QString visit = w.headerBox(QStringLiteral("就诊号"))->text();
    const QString number = w.headerBox(QStringLiteral("处方号"))->text();
    ASSERT_FALSE(visit.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ? AND MZCFH = ? AND BLText = ?"),
                    {visit, number, QStringLiteral("咳嗽三天")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ?"), {filed}), 0);

    // "打印" on the current record of the saved prescription.
    rec->clear();
    zorvel::test::whenShown<TForm_BL>([&](TForm_BL* bl) {
        bl->printClicked();
        bl->reject();
    });
    w.action(QStringLiteral("病历"))->trigger();
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
    ASSERT_EQ(printed->entries.size(), 1);
    const QString pdf = zorvel::test::squeezed(zorvel::test::renderedText(printed->entries[0].report, QStringLiteral("门诊病历-就诊号")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("咳嗽三天"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(visit)) << pdf.toStdString();

    // The next visit, registered at the desk: the record is the patient's.
    PrescriptionHeader next;
    next.name = QStringLiteral("王小明");
    next.tel = QStringLiteral("13800000001");
    next.visitNumber = QStringLiteral("9001");
    next.prescriptionNumber = QStringLiteral("250101080000");
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZTEL) VALUES ('9001', '王小明', '13800000001')"));
    TForm_BL later(ctx, next);
    ASSERT_EQ(later.record().history().rowCount(), 1);
    EXPECT_EQ(later.record().text(0), QStringLiteral("咳嗽三天"));
}

// The move is part of the save: a save that fails stores no line and leaves
// the record where it was; the next attempt moves it.
TEST_P(MedicalRecords, AFailedSaveLeavesTheRecordWhereItWas)
{
    MedicalRecord(ctx, header).saveNew(QStringLiteral("咳嗽三天"));
    const QString number = header.prescriptionNumber;
    if (server()) {
        db().exec(QStringLiteral("CREATE FUNCTION bl_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN RAISE EXCEPTION '病历已锁定'; END $$"));
        db().exec(QStringLiteral("CREATE TRIGGER bl_refuse BEFORE UPDATE ON MZ_BL FOR EACH ROW EXECUTE FUNCTION bl_refuse()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER bl_refuse BEFORE UPDATE ON MZ_BL BEGIN SELECT RAISE(ABORT, '病历已锁定'); END"));
    }
    PrescriptionLines lines(PrescriptionLines::Mode::Western);
    lines.start(QString(), number);
    Drug drug;
    drug.ypmc = QStringLiteral("阿莫西林胶囊");
    drug.lsdj = 8;
    drug.cfhdj = 0.8;
    lines.takeDrug(0, drug);
    lines.nextWesternLine(0);
    try {
        PrescriptionSave(ctx, header, lines).save();
        ADD_FAILURE() << "saved";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("病历已锁定"))) << e.message().toStdString();
    }
    ASSERT_FALSE(header.visitNumber.isEmpty()); // registered before the save, kept for the next attempt
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZCFH = ?"), {number}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZCFH = ?"), {number}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ? AND MZCFH = ?"), {number, number}), 1);

    db().exec(QStringLiteral("DROP TRIGGER bl_refuse") + (server() ? QStringLiteral(" ON MZ_BL") : QString()));
    if (server())
        db().exec(QStringLiteral("DROP FUNCTION bl_refuse()"));
    const auto r = PrescriptionSave(ctx, header, lines).save();
    ASSERT_EQ(r.outcome, PrescriptionSave::Outcome::Saved) << r.message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZID = ? AND MZCFH = ?"),
                    {header.visitNumber, r.prescriptionNumber}),
              1);
}

// "版本" (its key, Ctrl+H) lists a corrected record's versions, the earliest
// first, each with its author and time, and shows the chosen one's text; Esc
// closes the list.
TEST_P(MedicalRecords, VersionsOfARecordAreListedWithTheirAuthorAndTime)
{
    saveNew(QStringLiteral("第一稿"));
    TForm_BL w(ctx, header);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    pick(w, 0);
    for (const char* text : {"第二稿", "第三稿"}) {
        w.historyEditor()->setPlainText(QString::fromUtf8(text));
        w.saveClicked();
    }
    EXPECT_TRUE(w.action(QStringLiteral("版本"))->toolTip().contains(QStringLiteral("Ctrl+H")));
    QStringList shown;
    int rows = 0;
    zorvel::test::whenShown<RecordVersions>([&](RecordVersions* d) {
        EXPECT_EQ(d, w.versionsWindow());
        auto* list = d->findChild<QTableWidget*>();
        auto* text = d->findChild<QPlainTextEdit*>();
        rows = list->rowCount();
        for (int r = 0; r < rows; ++r) {
            list->setCurrentCell(r, 0);
            shown << list->item(r, 1)->text() + QLatin1Char('|') + text->toPlainText();
        }
        EXPECT_FALSE(list->item(0, 2)->text().isEmpty()); // its time
        EXPECT_TRUE(list->item(0, 3)->text().contains(QStringLiteral("修改")));
        EXPECT_EQ(list->item(rows - 1, 3)->text(), QStringLiteral("现行"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keySequence(&w, QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("周明远|第一稿"), QStringLiteral("周明远|第二稿"),
                                  QStringLiteral("周明远|第三稿")}));
    EXPECT_EQ(w.versionsWindow(), nullptr);
}

// 全部病历 is read a page at a time in the order the records were written,
// each page after the last record read, and a record's text only for the
// record shown: the pages equal a whole read with records written between
// them, and the keyboard reaches the last record with its text.
TEST_P(MedicalRecords, EveryRecordIsReadAPageAtATimeAndItsTextAlone)
{
    int written = 0;
    auto write = [&](int n) {
        for (int end = written + n; written < end; ++written)
            db().exec(QStringLiteral("INSERT INTO MZ_BL (MZID, MZCFH, MZNAME, MainDoctor, CreateDate, BLText) "
                                     "VALUES (?, ?, ?, ?, '2024-03-01 10:00:00', ?)"),
                      {QString::number(1000 + written), QStringLiteral("2403011%1").arg(written, 5, 10, QLatin1Char('0')),
                       QStringLiteral("病人%1").arg(written), ctx.userName, QStringLiteral("病历%1").arg(written)});
    };
    const QString listed = QStringLiteral("SELECT RID, MZID, MZNAME, MZCFH, MainDoctor, CreateDate FROM MZ_BL ORDER BY RID");
    auto wholeRead = [&] {
        QSqlQuery q = db().exec(listed);
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 6; ++i)
                row << q.value(i);
            out << row;
        }
        return zorvel::test::rowLines(out);
    };
    write(5);
    MedicalRecord record(ctx, header, 2);
    record.list(true);
    RowsModel& rows = record.history();
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_FALSE(rows.fields().contains(QStringLiteral("BLText"), Qt::CaseInsensitive));
    rows.fetchMore({});
    write(2); // written by another doctor meanwhile
    while (rows.canFetchMore({}))
        rows.fetchMore({});
    EXPECT_EQ(zorvel::test::rowLines(rows.allRows()), wholeRead());
    ASSERT_EQ(rows.rowCount(), 7);
    // The text as stored when the record is shown.
    db().exec(QStringLiteral("UPDATE MZ_BL SET BLText = '改过' WHERE MZID = '1006'"));
    EXPECT_EQ(record.text(6), QStringLiteral("改过"));
    EXPECT_EQ(record.text(0), QStringLiteral("病历0"));

    // A record found by its key reads on only up to it.
    MedicalRecord again(ctx, header, 2);
    again.list(true);
    EXPECT_EQ(again.rowOf(record.key(4)), 4);
    EXPECT_EQ(again.history().rowCount(), 6);
    EXPECT_EQ(again.rowOf(QVariant(qint64(1) << 40)), -1);

    // Through the window by keys: Ctrl+End walks the pages to the last record.
    write(250 - written);
    TForm_BL w(ctx, header);
    w.resize(1024, 768);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.pages()->setCurrentIndex(1);
    w.everyoneChoice()->setChecked(true);
    QTableView* list = w.historyList();
    EXPECT_EQ(list->model()->rowCount(), MedicalRecord::kPageRows);
    list->setFocus();
    for (int i = 0; i < 10 && list->currentIndex().row() + 1 < 250; ++i)
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list->currentIndex().row(), 249);
    EXPECT_EQ(list->model()->rowCount(), 250);
    EXPECT_EQ(w.historyEditor()->toPlainText(), QStringLiteral("病历249"));
}

// Parameterized tests run only once instantiated; this gives each test above its backends.
ZORVEL_BOTH_BACKENDS(MedicalRecords);

} // namespace
