// The till window on both back ends: taking over a visit, money received,
// charging with the receipt, cancelling added items, and reprints.
#include "charging/TForm_DRCFH.h"
#include "charging/TForm_JCZLMZSH.h"
#include "doctor/ItemLinesPanel.h"
#include "charging/TForm_MZSF.h"
#include "charging/TillLines.h"
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "registration/PrescriptionHeader.h"
#include "registration/RegistrationDesk.h"
#include "reports/PrintSequence.h"
#include "reports/ReportOutput.h"
#include "startup/LoginContext.h"
#include "support/Operators.h"
#include "reports/ReportTestSupport.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <functional>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Operates the till window and its dialogs the way a cashier would, and checks the fields on
// screen, the recorded messages and reports, and the charge marks in the database. SetUp saves one
// prescription worth 10.00 for a new visit. takeOver then starts a charge and lets the picker fill
// the window's own header, lines and drug detail, after which tookOver has to be called so that
// the window shows them. Confirming stores the charge first and deals with the receipt afterwards.
// Message and report recorders take the place of message boxes and printer, so tests can set the
// answers and failures in advance.
class Till : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        doctor = zorvel::test::doctorOn(db());
        till = zorvel::test::cashierOn(db());
        walkIn(QStringLiteral("吴八"));
    }
    // A new walk-in in header, with one saved prescription of 4 at 2.5.
    void walkIn(const QString& name)
    {
        // Starting from an empty header drops the previous visit number, so the save opens a new
        // visit instead of adding to the old one.
        header = PrescriptionHeader{};
        header.name = name;
        header.appointment = QString::fromLatin1(kEmptyDateText);
        header.prescriptionNumber = MakeTimeCode();
        Drug d;
        d.ypmc = QStringLiteral("收费片");
        // With the quantity of 4 entered below, the line comes to 4 * 2.5 = 10.00, the total the
        // tests expect.
        d.cfhdj = 2.5;
        d.lsdj = 25;
        d.cfl = 10;
        d.ypfl = QStringLiteral("西药");
        PrescriptionLines lines(PrescriptionLines::Mode::Western);
        lines.start(QString(), header.prescriptionNumber);
        lines.takeDrug(0, d);
        lines.setData(lines.index(0, lines.column(PrescriptionLines::Field::SL)), QStringLiteral("4"), Qt::EditRole);
        lines.nextWesternLine(0);
        ASSERT_EQ(PrescriptionSave(doctor, header, lines).save().outcome, PrescriptionSave::Outcome::Saved);
    }
    // Takes the visit over as the picker's "调入" does.
    void takeOver(TForm_MZSF& w)
    {
        w.startClicked();
        // The picker works directly on the window's header and models, so what it takes over is in
        // the window without being copied back.
        TForm_DRCFH picker(till, w.header(), *w.lines(), *w.drugDetail());
        const int rows = picker.visits()->model()->rowCount();
        for (int r = 0; r < rows; ++r)
            if (picker.visits()->model()->index(r, 0).data().toString() == header.visitNumber)
                picker.visits()->setCurrentIndex(picker.visits()->model()->index(r, 0));
        ASSERT_TRUE(picker.takeOver(false));
        w.tookOver();
    }
    int charged()
    {
        // Counts over the whole table, not per visit, so a test that charges several visits sees
        // the number grow.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE ")
                           + dialect::isNotEmptyDate(db().dialect(), QStringLiteral("SFDate")))
            .toInt();
    }
    LoginContext doctor, till;
    PrescriptionHeader header;
};

TEST_P(Till, MoneyReceivedAndTheCharge)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    TForm_MZSF w(till);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.confirmEnabled());
    takeOver(w);
    EXPECT_EQ(w.nameBox()->text(), QStringLiteral("吴八"));
    EXPECT_EQ(w.totalBox()->text(), QStringLiteral("10.00"));
    EXPECT_EQ(w.drugDetail()->rowCount(), 1);

    struct Case {
        const char* received;
        const char* change;
        const char* message;
    } const cases[] = {
        {"10", "0.00", nullptr},
        {"9.99", "", "收款金额不足！"},
        {"0", "", "收款金额不足！"},
        {"abc", "", "收款金额必须是数字！"},
        {"50", "40.00", nullptr},
    };
    for (const Case& c : cases) {
        rec->clear();
        w.changeBox()->clear();
        w.receivedBox()->setText(QString::fromLatin1(c.received));
        w.receivedLeft();
        EXPECT_EQ(w.changeBox()->text(), QString::fromLatin1(c.change)) << c.received;
        EXPECT_EQ(rec->last(), c.message ? QString::fromUtf8(c.message) : QString()) << c.received;
    }

    // An examination item at the till makes a second fee type on the receipt;
    // its half cent rounds up on screen and on the receipt alike.
    w.lines()->addLine({{"MZID", header.visitNumber}, {"SFXM", "心电图"}, {"FYLX", "检查费"}, {"DJ", 20.325}, {"SL", 1.0},
                        {"SUMJE", 20.325}, {"CreateDate", nowStamp()}, {"TFDate", stampText(emptyDate())},
                        {"FYDate", stampText(emptyDate())}, {"MZNAME", "吴八"}});
    EXPECT_EQ(w.totalBox()->text(), QStringLiteral("30.33"));
    w.receivedBox()->setText(QStringLiteral("50"));
    rec->clear();
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
    EXPECT_EQ(rec->last(), QStringLiteral("收 费 成 功！"));
    EXPECT_EQ(charged(), 2);
    ASSERT_EQ(out->entries.size(), 1);
    EXPECT_FALSE(out->entries[0].printed); // 预览 by default
    const QString receipt = out->entries[0].report.texts(0).join('\n');
    EXPECT_TRUE(receipt.contains(QStringLiteral("中西药费"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("检查费")));
    EXPECT_TRUE(receipt.contains(QStringLiteral("吴八")));
    EXPECT_TRUE(receipt.contains(QStringLiteral("¥30.33")));
    EXPECT_TRUE(receipt.contains(QStringLiteral("叁拾元叁角叁分")));
    EXPECT_EQ(w.totalBox()->text(), QStringLiteral("30.33")); // kept after the charge
    EXPECT_FALSE(w.confirmEnabled());
    EXPECT_EQ(w.lines()->count(), 0);

    // Nothing left to charge.
    takeOver(w);
    rec->clear();
    EXPECT_FALSE(w.confirmClicked());
    EXPECT_EQ(rec->last(), QStringLiteral("无 收 费 项 目！"));

    // Reprint of the charge, also after a refund; an uncharged line refuses.
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET TFDate = ?, TFOperator = '刘思琪' WHERE SFXM = '心电图'"), {nowStamp()});
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZNAME, SFXM, SUMJE, CreateDate, SFDate, TFDate) VALUES (?, '吴八', "
                             "'未收费项', 1, ?, ?, ?)"),
              {header.visitNumber, nowStamp(), stampText(emptyDate()), stampText(emptyDate())});
    w.pages()->setCurrentIndex(1);
    ASSERT_EQ(w.reprintModel()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        rec->clear();
        w.reprintList()->setCurrentIndex(w.reprintModel()->index(r, 0));
        w.reprintCurrent();
        const bool open = w.reprintModel()->value(r, QStringLiteral("SFXM")).toString() == QStringLiteral("未收费项");
        EXPECT_EQ(rec->last(), open ? QStringLiteral("\n未收费，没有需要打印的收费项目！\n")
                                    : QStringLiteral("发 票 重 打 成 功！"))
            << r;
    }
    ASSERT_EQ(out->entries.size(), 3);
    // The reprint marks the refunded line and says how much was paid back;
    // the receipt of the charge itself marks nothing.
    const QString first = zorvel::test::squeezed(zorvel::test::renderedText(out->entries[0].report, QStringLiteral("收费单")));
    EXPECT_FALSE(first.contains(QStringLiteral("已退费"))) << first.toStdString();
    const QString again = zorvel::test::squeezed(zorvel::test::renderedText(out->entries[2].report, QStringLiteral("收费单-重打")));
    EXPECT_TRUE(again.contains(QStringLiteral("检查费已退费20.33"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("中西药费10.00"))) << again.toStdString();
    EXPECT_FALSE(again.contains(QStringLiteral("中西药费已退费")));
    EXPECT_TRUE(again.contains(QStringLiteral("合计¥30.33"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("已退费：¥20.33"))) << again.toStdString();
}

TEST_P(Till, ChargeByKeysAndEscAsksFirst)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    TForm_MZSF w(till);
    w.show();
    w.activateWindow();
    // Key shortcuts only reach an active window, so being visible is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.action(QStringLiteral("收费"))->toolTip().contains(QStringLiteral("F3")));

    // F3 starts a charge; with nothing taken over or typed Esc would not ask.
    QTest::keyClick(&w, Qt::Key_F3);
    ASSERT_TRUE(w.confirmEnabled());
    EXPECT_FALSE(w.hasUnsavedWork());
    takeOver(w);
    w.receivedBox()->setFocus();
    zorvel::test::type(w.receivedBox(), QStringLiteral("10"));

    // The prepared answer declines the question, so the window must stay open with the charge
    // still pending.
    rec->answers = {false};
    QTest::keyClick(w.receivedBox(), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w.isVisible());

    // F8 is "确定" (the button's click is animated): the charge, once.
    rec->clear();
    QTest::keyClick(w.receivedBox(), Qt::Key_F8);
    // The click takes effect a little later, so the test waits for the button to be disabled,
    // which happens once the charge is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.confirmEnabled(); }, 2000));
    EXPECT_EQ(charged(), 1) << rec->texts().join('|').toStdString();
    EXPECT_EQ(w.changeBox()->text(), QStringLiteral("0.00")); // worked out though 收款 was never left
    EXPECT_TRUE(rec->texts().contains(QStringLiteral("收 费 成 功！")));
    EXPECT_FALSE(w.confirmEnabled());

    rec->clear();
    // After the charge there is no unsaved work left, so Esc closes the window without a question.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
    EXPECT_FALSE(w.isVisible());
}

// The search box filters as it is typed; Enter in it takes over the visit
// shown first, as the doctor's patient picker chooses by Enter.
TEST_P(Till, EnterInTheVisitSearchChoosesTheVisit)
{
    MessageRecorder rec;
    // A second charge row: 查询 (rows of MZ_MXZ) then lists the visit twice,
    // the opening list (registrations) once.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZNAME, SFXM, SUMJE, CreateDate, SFDate, TFDate) "
                             "VALUES (?, '吴八', '二号项', 1, ?, ?, ?)"),
              {header.visitNumber, nowStamp(), stampText(emptyDate()), stampText(emptyDate())});
    TForm_MZSF w(till);
    TForm_DRCFH picker(till, w.header(), *w.lines(), *w.drugDetail());
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    ASSERT_EQ(picker.visits()->model()->rowCount(), 1);

    // Nothing matches: Enter chooses nothing and the picker stays.
    zorvel::test::type(picker.searchBox(), QStringLiteral("无此人"));
    ASSERT_EQ(picker.visits()->model()->rowCount(), 0);
    QTest::keyClick(picker.searchBox(), Qt::Key_Return);
    EXPECT_TRUE(picker.isVisible());
    picker.searchBox()->clear();

    zorvel::test::type(picker.searchBox(), header.visitNumber);
    EXPECT_EQ(picker.visits()->model()->rowCount(), 1);
    // 查询 has its own key.
    QTest::keyClick(picker.searchBox(), Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.visits()->model()->rowCount() == 2; }, 2000));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();

    QTest::keyClick(picker.searchBox(), Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(w.header().visitNumber, header.visitNumber);
    EXPECT_EQ(w.header().name, header.name);
}

TEST_P(Till, AddedItemsThenCancelAndPrinting)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    TForm_MZSF w(till);
    takeOver(w);
    w.lines()->addLine({{"MZID", header.visitNumber}, {"SFXM", "B超"}, {"FYLX", "检查费"}, {"SUMJE", 80.0}});
    w.cancelClicked();
    EXPECT_EQ(w.lines()->count(), 0);
    // An added item lives only in the window's list until the charge, so cancelling leaves no
    // trace in the database.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE SFXM = 'B超'")).toInt(), 0);
    // The prescription is still uncharged after the cancel, which is why it can be taken over
    // again below.
    EXPECT_EQ(charged(), 0);

    // 打印 sends the receipt straight to the printer.
    takeOver(w);
    w.printChoice()->setChecked(true);
    ASSERT_TRUE(w.confirmClicked());
    ASSERT_EQ(out->entries.size(), 1);
    EXPECT_TRUE(out->entries[0].printed);
    EXPECT_EQ(charged(), 1);
}

// 收费单打印方式 decides where the receipt goes, read as the till opens.
TEST_P(Till, TheReceiptGoesWhereTheSystemSettingsSay)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    for (const char* way : {"打印", "预览"}) {
        db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = ?"),
                  {QString::fromUtf8(way), QStringLiteral("收费单打印方式")});
        if (out->entries.size() == 1)
            walkIn(QStringLiteral("郑九"));
        TForm_MZSF w(till);
        takeOver(w);
        ASSERT_TRUE(w.confirmClicked()) << way;
    }
    ASSERT_EQ(out->entries.size(), 2);
    EXPECT_TRUE(out->entries[0].printed);
    EXPECT_FALSE(out->entries[1].printed);
}

// The charge is stored before the receipt: a receipt that cannot be
// fetched or printed says why, and the charge is still reported done.
TEST_P(Till, ChargeSucceedsWhenItsReceiptFails)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    TForm_MZSF w(till);
    // Kept so that the second case can put back the template the first one overwrites.
    const QVariant receipt
        = db().scalar(QStringLiteral("SELECT Frx FROM MZ_SysFrxPath WHERE FrxName = '门诊收费单'"));
    const struct {
        const char* what;
        std::function<void()> spoil;
        QString failure;
    } cases[] = {
        {"broken template",
         [&] {
             db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = '报表!!' WHERE FrxName = '门诊收费单'"));
         },
         reports::downloadFailureMessage(reports::PrintMessages::Charging)},
        {"printer fails",
         [&] {
             // The template has to be valid again, otherwise the receipt would fail before it ever
             // reached the printer.
             db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = ? WHERE FrxName = '门诊收费单'"), {receipt});
             // Printing must be chosen, because the default preview does not send anything to the
             // printer.
             w.printChoice()->setChecked(true);
             out->failPrinting = true;
         },
         QStringLiteral("打印失败：没有可用的打印机")},
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case uses the visit from SetUp. That one is charged afterwards, so the next
        // case needs a new visit.
        if (expected > 0)
            walkIn(QStringLiteral("郑九"));
        takeOver(w);
        // Done after the takeover, so the failure can only show up while confirming.
        c.spoil();
        rec->clear();
        ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
        // The order counts: the receipt's failure is reported first, and the success message still
        // follows.
        EXPECT_EQ(rec->texts(), (QStringList{c.failure, QStringLiteral("收 费 成 功！")}));
        // The counter is raised inside the check, which evaluates it once, so the totals are 1
        // after the first case and 2 after the second.
        EXPECT_EQ(charged(), ++expected);
        EXPECT_TRUE(out->entries.isEmpty());
        EXPECT_FALSE(w.confirmEnabled());
        EXPECT_EQ(w.lines()->count(), 0);
    }
}

TEST_P(Till, ItemsAddedAtTheTillGoToItsListOnly)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    TForm_MZSF w(till);
    takeOver(w);
    TForm_JCZLMZSH items(till, w.header(), *w.lines());
    items.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&items));
    rec->clear();
    // Confirming with no item added is refused with a message.
    items.confirmClicked();
    EXPECT_EQ(rec->last(), QStringLiteral("保 存 失 败！"));

    // Enter in the search takes the first match without department or doctor;
    // a double-click takes the visit's.
    zorvel::test::type(items.panel()->searchBox(), QStringLiteral("心电"));
    zorvel::test::enter(items.panel()->searchBox());
    // A negative result would mean that no row was added.
    ASSERT_GE(items.panel()->addCurrentItem(ItemLinesPanel::AddedBy::DoubleClick), 0);
    items.confirmClicked();
    EXPECT_EQ(items.result(), QDialog::Accepted);
    // The prescription line in row 0, the item added by Enter in row 1 and the one added by
    // double-click in row 2.
    ASSERT_EQ(w.lines()->count(), 3);
    for (int r : {1, 2}) {
        EXPECT_EQ(w.lines()->value(r, QStringLiteral("SFXM")).toString(), QStringLiteral("心电图"));
        EXPECT_EQ(w.lines()->value(r, QStringLiteral("MZID")).toString(), header.visitNumber);
        EXPECT_EQ(w.lines()->value(r, QStringLiteral("MZNAME")).toString(), QStringLiteral("吴八"));
        // No XH yet, which tells the charge to insert these lines rather than look for stored rows
        // to mark.
        EXPECT_FALSE(w.lines()->value(r, QStringLiteral("XH")).isValid());
    }
    EXPECT_TRUE(w.lines()->value(1, QStringLiteral("MainDoctor")).toString().isEmpty());
    EXPECT_EQ(w.lines()->value(2, QStringLiteral("MainDoctor")).toString(), QStringLiteral("周明远"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE SFXM = '心电图'")).toInt(), 0);

    // Charged together with the prescription: stored already charged.
    ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
    // One marked prescription line plus two inserted items.
    EXPECT_EQ(charged(), 3);
}

// A withdrawn registration is marked in the picker's visits (its opening
// list and 查询) and in the till's header, and its lines are refused at the
// charge: withdrawn before the picker opened, or at another workstation's
// desk after the till had taken the lines over.
TEST_P(Till, WithdrawnVisitIsMarkedAndItsLinesAreRefused)
{
    MessageRecorder rec;
    reports::ReportRecorder out;
    auto other = database().connect();
    LoginContext desk = zorvel::test::loggedIn(*other, QStringLiteral("陈小燕"), QStringLiteral("挂号室"));
    auto withdraw = [&](const QString& visit) {
        const QVariant xh = other->scalar(QStringLiteral("SELECT XH FROM MZ_GH WHERE MZID = ?"), {visit});
        ASSERT_EQ(RegistrationDesk(desk).withdraw(xh), RegistrationDesk::WithdrawOutcome::Withdrawn);
    };
    // The mark and background of a visit in the picker's list; "?" when not listed.
    auto listed = [&](TForm_DRCFH& picker, const QString& visit) {
        const QAbstractItemModel* m = picker.visits()->model();
        int mark = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("退号"))
                mark = c;
        QStringList seen;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == visit) {
                const bool tinted = m->index(r, 1).data(Qt::BackgroundRole).value<QColor>() == look::kWithdrawn;
                seen << (mark < 0 ? QStringLiteral("no column") : m->index(r, mark).data().toString())
                        + (tinted ? QStringLiteral("+tinted") : QString());
            }
        seen.removeDuplicates();
        return seen.isEmpty() ? QStringLiteral("?") : seen.join(QLatin1Char('|'));
    };
    const struct {
        const char* when;
        bool beforePicker;
    } cases[] = {{"withdrawn before the picker", true}, {"withdrawn after the take-over", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        walkIn(QStringLiteral("王退号"));
        const QString withdrawnVisit = header.visitNumber;
        walkIn(QStringLiteral("李照常")); // stands, listed beside it
        const QString standing = header.visitNumber;
        const int before = charged();
        const auto receipts = out->entries.size();
        if (c.beforePicker) {
            withdraw(withdrawnVisit);
            TForm_MZSF w(till);
            TForm_DRCFH picker(till, w.header(), *w.lines(), *w.drugDetail());
            EXPECT_EQ(listed(picker, withdrawnVisit), QStringLiteral("已退号+tinted"));
            EXPECT_EQ(listed(picker, standing), QString());
            picker.queryClicked(); // the charge lines of the last 7 days
            EXPECT_EQ(listed(picker, withdrawnVisit), QStringLiteral("已退号+tinted"));
            EXPECT_EQ(listed(picker, standing), QString());
        }
        header.visitNumber = withdrawnVisit;
        TForm_MZSF w(till);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        takeOver(w);
        ASSERT_EQ(w.lines()->count(), 1);
        EXPECT_EQ(w.withdrawnMark()->isVisible(), c.beforePicker);
        if (c.beforePicker)
            EXPECT_TRUE(w.withdrawnMark()->text().startsWith(QStringLiteral("已退号（")))
                << w.withdrawnMark()->text().toStdString();
        else
            withdraw(withdrawnVisit);
        rec->clear();
        EXPECT_FALSE(w.confirmClicked());
        ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        EXPECT_TRUE(rec->last().startsWith(QStringLiteral("该患者已经退号，不能收费！"))) << rec->last().toStdString();
        EXPECT_TRUE(rec->last().contains(withdrawnVisit));
        EXPECT_EQ(charged(), before);
        EXPECT_EQ(out->entries.size(), receipts);
        EXPECT_TRUE(w.confirmEnabled()); // still charging: the cashier may cancel

        // The visit that stands beside it is charged as ever, with no mark.
        header.visitNumber = standing;
        takeOver(w);
        EXPECT_FALSE(w.withdrawnMark()->isVisible());
        ASSERT_TRUE(w.confirmClicked()) << rec->texts().join('|').toStdString();
        EXPECT_EQ(charged(), before + 1);
    }
}

ZORVEL_BOTH_BACKENDS(Till);

} // namespace
