// The address and patient pickers on both back ends.
#include "db/EmptyDate.h"
#include "registration/PrescriptionHeader.h"
#include "registration/TForm_Address_GH.h"
#include "registration/TForm_HZXXCX.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QTableView>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

class Pickers : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = LoginContext::forOperator(db(), {}, {});
    }
    // Appointments are set relative to today at midnight, because the picker compares them with
    // the current date and fixed dates would go stale. THDate gets the empty stamp, so the
    // registration counts as not withdrawn. The address is stored with blanks around it on
    // purpose; the header test expects them gone.
    void registration(const char* mzid, const char* name, const char* sex, const char* tel, int appointmentInDays)
    {
        const QString day = QDate::currentDate().addDays(appointmentInDays).toString(QStringLiteral("yyyy-MM-dd"));
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZSEX, MZTEL, MZAGEONE, MZAGETWO, MZADDRESS, SFZH, "
                                 "GHYYDate, GHCreateDate, THDate, THOperator) VALUES (?, ?, ?, ?, '30', '', ' 东街 ', "
                                 "'X1', ?, ?, ?, '')"),
                  {QString::fromUtf8(mzid), QString::fromUtf8(name), QString::fromUtf8(sex), QString::fromUtf8(tel),
                   day + " 00:00:00", nowStamp(), stampText(emptyDate())});
    }
    // Returns the displayed texts in row order, so comparing them checks the sorting along with
    // the content.
    static QStringList column(QTableView* v, int col)
    {
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, col).data().toString();
        return out;
    }
    LoginContext ctx;
};

// Each block opens a new window on the same database, so what a later block finds or misses shows
// what the earlier one really stored.
TEST_P(Pickers, AddressPickerFiltersChoosesAndHoldsEdits)
{
    MessageRecorder rec;
    {
        TForm_Address_GH w(db());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const int all = w.list()->model()->rowCount();
        ASSERT_GE(all, 8);
        zorvel::test::type(w.searchBox(), QStringLiteral("bsz")); // pinyin, any letter case
        EXPECT_EQ(column(w.list(), 2), QStringList({"白沙镇白沙村", "白沙镇新民村"}));
        // The keys go to the search box but move the list's current row. The first match is
        // already current, so one Down leads to row 1.
        QTest::keyClick(w.searchBox(), Qt::Key_Down);
        EXPECT_EQ(w.list()->currentIndex().row(), 1);
        QTest::keyClick(w.searchBox(), Qt::Key_Up);
        EXPECT_EQ(w.list()->currentIndex().row(), 0);
        // Selected first so that the blank replaces "bsz" instead of being added to it.
        w.searchBox()->selectAll();
        zorvel::test::type(w.searchBox(), QStringLiteral(" "));
        EXPECT_EQ(w.list()->model()->rowCount(), all); // blank: filter off
        EXPECT_TRUE(w.searchBox()->text().isEmpty());

        zorvel::test::type(w.searchBox(), QStringLiteral("新民"));
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.chosenAddress(), QStringLiteral("白沙镇新民村"));
    }
    {
        // An unsaved edit: Esc asks before it is dropped.
        TForm_Address_GH w(db());
        w.show();
        const int all = w.list()->model()->rowCount();
        w.addRow();
        w.list()->model()->setData(w.list()->currentIndex().siblingAtColumn(2), QStringLiteral("未保存的地址"));
        EXPECT_EQ(w.list()->model()->rowCount(), all + 1);
        rec->clear();
        // The scripted reply to the coming question: yes, drop the edit.
        rec->answers = {true};
        QTest::keyClick(w.searchBox(), Qt::Key_Escape);
        ASSERT_EQ(rec->entries.size(), 1);
        // Cancel is preset, so pressing Enter without reading keeps the unsaved row.
        EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
        EXPECT_FALSE(w.isVisible());
    }
    {
        TForm_Address_GH w(db());
        EXPECT_FALSE(column(w.list(), 2).contains(QStringLiteral("未保存的地址")));
        w.addRow();
        const QModelIndex added = w.list()->currentIndex();
        w.list()->model()->setData(added.siblingAtColumn(0), QStringLiteral("99"));
        w.list()->model()->setData(added.siblingAtColumn(1), QStringLiteral("XDZ"));
        w.list()->model()->setData(added.siblingAtColumn(2), QStringLiteral("新地址"));
        // Moves off the added row, so that the deletion hits a stored address. One save then has
        // to carry both the new row and the deletion.
        w.list()->setCurrentIndex(w.list()->model()->index(0, 0));
        w.deleteCurrent();
        w.saveChanges();
        EXPECT_EQ(rec->last(), QStringLiteral("保存成功!"));
    }
    // Asked of the table directly, not through the window's own model, to prove that both changes
    // reached the database.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_DZDM WHERE DZ = '新地址' AND PYM = 'XDZ'")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_DZDM WHERE DZ = '青石镇东街'")).toInt(), 0);

    db().exec(QStringLiteral("DELETE FROM MZ_DZDM"));
    TForm_Address_GH empty(db());
    empty.deleteCurrent();
    EXPECT_EQ(rec->last(), QStringLiteral("无记录可删除！"));
}

TEST_P(Pickers, PatientPickerListsSearchesAndFillsTheHeader)
{
    // Each row has its own use: 101 is found by telephone, 102 has no sex, 103 lies in the past
    // and 1138 has no telephone.
    registration("101", "赵一", "男", "13812345678", 0);
    registration("102", "钱二", "", "0551-6666", 7);
    registration("103", "孙三", "女", "0551-7777", -1); // appointment yesterday
    registration("1138", "李四", "男", "", 1);
    MessageRecorder rec;
    PrescriptionHeader header;
    // The picker fills the header it is given, so the choice is read from there afterwards.
    TForm_HZXXCX w(ctx, header);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(column(w.list(), 0), QStringList({"1138", "102", "101"})); // highest first, yesterday's left out

    zorvel::test::type(w.searchBox(), QStringLiteral("138"));
    // "138" is part of visit number 1138 and of telephone 13812345678, which belongs to 101;
    // neither field of 102 contains it.
    EXPECT_EQ(column(w.list(), 0), QStringList({"1138", "101"})); // visit number or telephone
    w.searchBox()->clear();
    zorvel::test::type(w.searchBox(), QStringLiteral("钱"));
    ASSERT_EQ(column(w.list(), 0), QStringList({"102"}));
    QTest::keyClick(w.searchBox(), Qt::Key_Return); // Enter in the search chooses
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(header.name, QStringLiteral("钱二"));
    EXPECT_TRUE(header.nameLocked);
    EXPECT_EQ(header.sexIndex, -1); // empty sex selects nothing
    EXPECT_EQ(header.visitNumber, QStringLiteral("102"));
    // Stored as " 东街 " and trimmed on the way into the header.
    EXPECT_EQ(header.address, QStringLiteral("东街"));
    EXPECT_EQ(header.ageYears, QStringLiteral("30"));
    EXPECT_EQ(header.westernHistorySearch, QStringLiteral("钱二"));
    EXPECT_TRUE(header.showPrescriptionPage);

    // "查询" by appointment range: yesterday's registration is found.
    TForm_HZXXCX q(ctx, header);
    // From midnight two days ago to midnight today. 101 has its appointment exactly at the end and
    // is still listed; 102 and 1138 lie ahead and drop out.
    q.fromBox()->setText(QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00");
    q.toBox()->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00");
    q.queryClicked();
    EXPECT_EQ(column(q.list(), 0), QStringList({"103", "101"}));
    // Row 1 is 101. Choosing it writes over the header left by 102, whose sex was not selected, so
    // the check below sees a real change.
    q.list()->setCurrentIndex(q.list()->model()->index(1, 0));
    ASSERT_TRUE(q.chooseCurrent());
    EXPECT_EQ(header.sex(), QStringLiteral("男"));

    // A malformed time is refused with a message; the list stays.
    TForm_HZXXCX bad(ctx, header);
    bad.fromBox()->setText(QStringLiteral("2026-13-45 00:00:00"));
    bad.queryClicked();
    EXPECT_TRUE(rec->last().contains(QStringLiteral("时间")));
    // The three rows of the opening list, 1138, 102 and 101: the refused query did not touch them.
    EXPECT_EQ(bad.list()->model()->rowCount(), 3);
    // With no current row there is nothing to take over, so choosing returns false and gives a
    // message.
    bad.list()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(bad.chooseCurrent());
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("调用患者信息失败！\n")));
}

ZORVEL_BOTH_BACKENDS(Pickers);

} // namespace
