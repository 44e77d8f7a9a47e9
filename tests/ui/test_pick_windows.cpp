// The pick windows of the doctor station, the till and the pharmacy, side by
// side: what they share behaves alike in each (the one key map, names and
// Tab for every control, a double-click chooses, Esc leaves choosing
// nothing, "查询" by its key refuses a malformed time, the list kept, and
// tells a database failure with the database's text, the window kept open).
#include "charging/TForm_DRCFH.h"
#include "charging/TillHeader.h"
#include "charging/TillLines.h"
#include "db/EmptyDate.h"
#include "pharmacy/Dispensing.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "registration/PrescriptionHeader.h"
#include "registration/TForm_HZXXCX.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "support/WindowChecks.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QDate>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Sets up one charged visit, then opens three pick windows in turn and puts each through the same
// steps. A Picker ties a window's maker to the place its choice lands in and to the table its
// query reads, so the tests need not know which window they hold. reset() must run before a window
// is made, because it creates the Dispensing that one maker dereferences and empties the headers
// that tell whether a choice was made.
class PickWindows : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        flow = std::make_unique<VisitFlow>(db());
        pharmacist = flow->till;
        // The pharmacist is the till's login copied, with only the office changed; flow->till
        // keeps its own.
        pharmacist.medOffice = QStringLiteral("药房");
        const Drug tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        addStock(db(), tablet, 100);
        // A charged prescription of a patient registered for today.
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("林小满"));
        flow->western(h, {{tablet, 6}});
        // Stock, prescription and charge depend on one another in that order. A fatal failure in
        // SetUp makes the test framework skip the test body.
        ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        visit = h.visitNumber;
        db().exec(QStringLiteral("UPDATE MZ_GH SET GHYYDate = ? WHERE MZID = ?"),
                  {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"), visit});
    }

    struct Picker {
        const char* name;
        std::function<std::unique_ptr<PickerWindow>()> make;
        std::function<QString()> chosenVisit; // what the choice handed over
        const char* rangeTable;               // the table "查询" reads
    };
    // The lambdas read the members when called, so a list made before reset() still sees the new
    // headers and the new Dispensing.
    std::vector<Picker> pickers()
    {
        return {
            {"患者信息", [&] { return std::make_unique<TForm_HZXXCX>(flow->doctor, patient); },
             [&] { return patient.visitNumber; }, "MZ_GH"},
            {"调入处方号", [&] { return std::make_unique<TForm_DRCFH>(flow->till, till, tillLines, drugDetail); },
             [&] { return till.visitNumber; }, "MZ_MXZ"},
            {"患者信息-发药", [&] { return std::make_unique<TForm_HZXX_FY>(pharmacist, *dispensing); },
             [&] { return dispensing->header().visitNumber; }, "MZ_MXZ"},
        };
    }
    // Forgets every earlier choice.
    void reset()
    {
        patient = PrescriptionHeader{};
        till = TillHeader{};
        // The old Dispensing is destroyed here, so a window made on it has to be gone first; the
        // tests end the window's scope before they call this again.
        dispensing = std::make_unique<Dispensing>(pharmacist);
    }
    // First row whose column 0 is exactly the visit number, or -1, which callers must rule out
    // before they use it as a row.
    static int rowOf(QTableView* list, const QString& visit)
    {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == visit)
                return r;
        return -1;
    }

    std::unique_ptr<VisitFlow> flow;
    LoginContext pharmacist;
    QString visit;
    PrescriptionHeader patient;
    TillHeader till;
    TillLines tillLines;
    RowsModel drugDetail{QList<ColumnSpec>{{"CFLR", "处方内容"}}};
    std::unique_ptr<Dispensing> dispensing;
};

TEST_P(PickWindows, KeysNamesAndTabAreThoseOfEveryWindow)
{
    reset();
    for (const Picker& p : pickers()) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<PickerWindow> w = p.make();
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_EQ(keyFaults(w.get()), QStringList());
        EXPECT_EQ(unnamed(w.get()), QStringList());
        EXPECT_EQ(tabTraps(w.get()), QStringList());
    }
}

TEST_P(PickWindows, DoubleClickChoosesAndEscLeavesChoosingNothing)
{
    for (const Picker& p : pickers()) {
        SCOPED_TRACE(p.name);
        // Once per window and again before Esc, so a choice left by an earlier window cannot pass
        // for this one's.
        reset();
        {
            std::unique_ptr<PickerWindow> w = p.make();
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            const int row = rowOf(w->list(), visit);
            ASSERT_GE(row, 0);
            // visualRect answers in viewport coordinates, which is why the clicks go to the
            // viewport and not to the list itself.
            const QRect cell = w->list()->visualRect(w->list()->model()->index(row, 0));
            QTest::mouseClick(w->list()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(w->list()->viewport(), Qt::LeftButton, {}, cell.center());
            // Hidden but not destroyed, so its result can still be read.
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->result(), QDialog::Accepted);
            EXPECT_EQ(p.chosenVisit(), visit);
        }
        reset();
        {
            std::unique_ptr<PickerWindow> w = p.make();
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            // The visit is there to be chosen, so the empty result below comes from Esc and not
            // from an empty list.
            ASSERT_GE(rowOf(w->list(), visit), 0);
            QTest::keyClick(w->searchBox(), Qt::Key_Escape);
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->result(), QDialog::Rejected);
            EXPECT_EQ(p.chosenVisit(), QString());
        }
    }
}

TEST_P(PickWindows, QueryByItsKeyRefusesABadTimeAndTellsAFailedRead)
{
    reset();
    MessageRecorder rec;
    for (const Picker& p : pickers()) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<PickerWindow> w = p.make();
        w->show();
        w->activateWindow(); // the key reaches the window's commands
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        const int rows = w->list()->model()->rowCount();
        ASSERT_GE(rowOf(w->list(), visit), 0);

        // The key clicks "查询" the way a button's key does: a moment later.
        auto query = [&] {
            // Clears first, so only a message of this query counts, and gives up after 2 seconds;
            // it suits only queries that are expected to say something.
            rec->clear();
            QTest::keyClick(w->searchBox(), Qt::Key_F5);
            return QTest::qWaitFor([&] { return !rec->entries.isEmpty(); }, 2000);
        };
        // The valid end time is kept, because the second query must get past the time check to
        // reach the database.
        const QString range = w->toBox()->text();
        w->toBox()->setText(QStringLiteral("2026-02-30 00:00:00"));
        ASSERT_TRUE(query());
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("终止时间不是正确的时间（yyyy-mm-dd hh:mm:ss）！")});
        EXPECT_EQ(w->list()->model()->rowCount(), rows);

        w->toBox()->setText(range);
        const QString table = QString::fromLatin1(p.rangeTable);
        // With its table renamed the read has to fail. The outcome waits in a plain bool until the
        // name is restored: an ASSERT before that would leave the table away, and two of the
        // pickers read the same one.
        db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_AWAY").arg(table));
        const bool told = query();
        db().exec(QStringLiteral("ALTER TABLE %1_AWAY RENAME TO %1").arg(table));
        ASSERT_TRUE(told);
        ASSERT_EQ(rec->entries.size(), 1);
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
        // The table's name in the message shows that the database's own words came through.
        EXPECT_TRUE(rec->last().contains(table, Qt::CaseInsensitive)) << rec->last().toStdString();
        EXPECT_TRUE(w->isVisible());
    }
}

ZORVEL_BOTH_BACKENDS(PickWindows);

} // namespace
