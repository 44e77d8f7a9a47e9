// The doctor station's drug list on a stock larger than a screen: the first
// rows read at once, the rest a page at a time (or at once before a filter);
// a list read whole kept for the lists and windows opened after it. Whatever
// the way, the rows and their order are those of a whole read, on both back
// ends. Its lots: expired ones left out or holding nothing, a drug near its
// end on yellow.
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/TForm_CFLR.h"
#include "stock/KeptDrugRows.h"
#include "stock/Stock.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using zorvel::test::DbTest;
using C = DrugList::Choice;

namespace {

// The list's rows as a whole read selects them.
const QString kColumns =
    QStringLiteral("DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, LSDW, YPFL, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, CFHSL, RID, YXQ");
const QString kWesternInStock = QStringLiteral("YPFL = '西药' AND CFHSL > 0");


class DrugLists : public DbTest {
protected:
    // 253 stock batches named "翻页药…", beside the demo clinic's: three
    // without a code (first on the embedded file, last on the server), then
    // codes AA-000 on, 60 of them of one code in both letter cases where the
    // first page ends on either back end; every tenth from the fifth a herb,
    // every tenth from the seventh out of stock.
    void addManyBatches()
    {
        std::vector<QVariantList> rows;
        auto batch = [&](const QVariant& code, const QString& name, const QString& kind, double quantity) {
            rows.push_back({code, code, code, name, QStringLiteral("10mg*12"), QStringLiteral("盒"), QStringLiteral("片"),
                            12, 24, 12, 2, kind, quantity});
        };
        for (int i = 0; i < 3; ++i)
            batch(QVariant(), QStringLiteral("翻页无码%1").arg(i), QStringLiteral("西药"), 5);
        for (int i = 0; i < 250; ++i) {
            const int code = i >= 80 && i < 140 ? 80 : i;
            const QString prefix = i % 2 ? QStringLiteral("aa-") : QStringLiteral("AA-");
            batch(prefix + QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')), QStringLiteral("翻页药%1").arg(i),
                  i % 10 == 5 ? QStringLiteral("中草药") : QStringLiteral("西药"), i % 10 == 7 ? 0 : 10);
        }
        db().insertRows(QStringLiteral("MZ_YF"),
                        {"DM", "PYM", "ZDYM", "YPMC", "GG", "GRDW", "LSDW", "GRDJ", "LSDJ", "CFL", "CFHDJ", "YPFL", "CFHSL"},
                        rows);
    }
    void addBatch(Connection& c, const QString& code, const QString& name)
    {
        c.exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, GG, YPFL, CFHSL, CFHDJ) VALUES (?, ?, '0.5g', '西药', 3, 1.5)"),
               {code, name});
    }

    QStringList wholeRead(const QString& where = kWesternInStock)
    {
        RowsModel whole(QList<ColumnSpec>{});
        whole.load(db(), QStringLiteral("SELECT %1 FROM MZ_YF WHERE %2 ORDER BY DM, RID").arg(kColumns, where));
        return test::rowLines(whole.allRows());
    }
    // The key of the batch at a place of the whole read.
    QVariant keyAt(int at)
    {
        return db().scalar(
            QStringLiteral("SELECT RID FROM MZ_YF WHERE %1 ORDER BY DM, RID LIMIT 1 OFFSET %2").arg(kWesternInStock).arg(at));
    }
    static QStringList texts(DrugList& list) { return test::rowLines(list.rows().allRows()); }
    static void readAll(DrugList& list)
    {
        for (int pages = 0; list.readMore(); ++pages)
            ASSERT_LT(pages, 1000);
    }
};

// The first screen at once; with nothing changed a load reads on. Another
// workstation changes batches between the pages: a batch read moves past
// the rest, one read runs out, one not read yet goes, two are added (among
// the rows read and among the rest). The rest read, no batch is listed
// twice; the next load reads those batches alone and holds what a whole
// read holds. A list loaded again before its rest after a change starts
// over and reaches the same rows.
TEST_P(DrugLists, PagesMatchAWholeReadWithChangesBetweenThem)
{
    addManyBatches();
    DrugList list({DrugList::Column::DM, DrugList::Column::YPMC});
    ASSERT_TRUE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(list.rowsRead(), 100);
    EXPECT_EQ(list.rowCount(), 100);
    EXPECT_FALSE(list.complete());
    const QStringList before = wholeRead();
    EXPECT_EQ(texts(list), before.mid(0, 100));
    EXPECT_FALSE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(list.rowsRead(), 100);

    const auto other = database().connect();
    other->exec(QStringLiteral("UPDATE MZ_YF SET DM = 'ZZ-999' WHERE RID = ?"), {keyAt(10)});
    other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 0 WHERE RID = ?"), {keyAt(20)});
    other->exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {keyAt(150)});
    addBatch(*other, QStringLiteral("AA-000a"), QStringLiteral("翻页新增甲"));
    addBatch(*other, QStringLiteral("aA-200a"), QStringLiteral("翻页新增乙"));
    readAll(list);
    ASSERT_TRUE(list.complete());
    QSet<QString> keys;
    int keyColumn = -1;
    for (int i = 0; i < list.rows().fields().size(); ++i)
        if (list.rows().fields()[i].compare(QStringLiteral("RID"), Qt::CaseInsensitive) == 0)
            keyColumn = i;
    ASSERT_GE(keyColumn, 0);
    for (const QVariantList& row : list.rows().allRows())
        keys.insert(row.value(keyColumn).toString());
    EXPECT_EQ(keys.size(), list.loadedCount()) << "a batch listed twice";

    const qint64 read = list.rowsRead();
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(list.rowsRead(), read + 3) << "the moved batch and the two added";
    EXPECT_EQ(texts(list), wholeRead());

    // Read anew in part, then changed before the rest.
    list.invalidate();
    ASSERT_TRUE(list.load(db(), true, C::Western, true));
    ASSERT_FALSE(list.complete());
    other->exec(QStringLiteral("UPDATE MZ_YF SET YPMC = '翻页改名' WHERE RID = ?"), {keyAt(5)});
    const qint64 part = list.rowsRead();
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(list.rowsRead(), part + 100);
    readAll(list);
    EXPECT_EQ(texts(list), wholeRead());
}

// A filter set before the rest was read finds the batches of the rest: the
// rest is read first, and the list is whole.
TEST_P(DrugLists, AFilterBeforeTheRestFindsItsRows)
{
    addManyBatches();
    DrugList list({DrugList::Column::YPMC});
    list.load(db(), true, C::Western, true);
    ASSERT_FALSE(list.complete());
    list.setFilter(QStringLiteral("翻页药249"));
    EXPECT_TRUE(list.complete());
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.drug(0).ypmc, QStringLiteral("翻页药249"));
    EXPECT_EQ(list.drug(0).dm, QStringLiteral("aa-249"));
    list.setFilter(QStringLiteral("Aa-08"));
    EXPECT_EQ(list.rowCount(), 48); // the 60 of code AA-080 less herbs and empty batches
    list.setFilter(QString());
    EXPECT_EQ(texts(list), wholeRead());
}

// A page that cannot be read: its message, paging stopped with the list
// incomplete; the next load reads anew.
TEST_P(DrugLists, APageThatCannotBeReadLeavesTheListIncomplete)
{
    addManyBatches();
    DrugList list({DrugList::Column::YPMC});
    QStringList messages;
    list.rows().onFetchError = [&](const QString& message) { messages << message; };
    list.load(db(), true, C::Western, true);
    const auto other = database().connect();
    other->exec(QStringLiteral("ALTER TABLE MZ_YF RENAME TO MZ_YF_AWAY"));
    EXPECT_FALSE(list.readMore());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(list.complete());
    EXPECT_EQ(list.loadedCount(), 100);

    other->exec(QStringLiteral("ALTER TABLE MZ_YF_AWAY RENAME TO MZ_YF"));
    const qint64 read = list.rowsRead();
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(list.rowsRead(), read + 100);
    readAll(list);
    EXPECT_TRUE(list.complete());
    EXPECT_EQ(texts(list), wholeRead());
}

// A list read whole is kept for the lists after it: another workstation's
// change read alone, in its order. A list of another choice, a list read
// anew by hand and a list after the kept rows were forgotten (a restore)
// read their first page.
TEST_P(DrugLists, ALaterListStartsFromTheRowsKept)
{
    addManyBatches();
    {
        DrugList first({DrugList::Column::YPMC});
        first.load(db(), true, C::Western, true);
        readAll(first);
    }
    const auto other = database().connect();
    addBatch(*other, QStringLiteral("AA-100b"), QStringLiteral("翻页新增丙"));

    DrugList second({DrugList::Column::DM, DrugList::Column::CFHSL});
    EXPECT_TRUE(second.load(db(), true, C::Western, true));
    EXPECT_EQ(second.rowsRead(), 1);
    EXPECT_TRUE(second.complete());
    EXPECT_EQ(texts(second), wholeRead());

    DrugList all({DrugList::Column::YPMC});
    all.load(db(), true, C::All, true);
    EXPECT_EQ(all.rowsRead(), 100);

    second.invalidate();
    second.load(db(), true, C::Western, true);
    EXPECT_EQ(second.rowsRead(), 1 + 100);

    readAll(second);
    keptdrugrows::forgetAll();
    DrugList afterRestore({DrugList::Column::YPMC});
    afterRestore.load(db(), true, C::Western, true);
    EXPECT_EQ(afterRestore.rowsRead(), 100);
}

// The Western station opens on the first screen of its list; while it waits
// for input the rest arrives and the count shows the whole list. A second
// window starts whole from the rows kept. After switching the choice, a
// name typed in the grid before the rest arrived shows at once the matching
// rows read so far, and, once the rest has arrived, those a whole read's
// filter shows; Enter takes one of the rest.
TEST_P(DrugLists, TheStationShowsTheFirstScreenThenTheWholeList)
{
    addManyBatches();
    MessageRecorder rec;
    LoginContext ctx = zorvel::test::doctorOn(db());
    ctx.stockMode = QStringLiteral("1");
    const QString allInStock = QStringLiteral("YPFL IN ('西药', '中成药') AND CFHSL > 0");

    TForm_CFLR w(ctx, QStringLiteral("西医"));
    EXPECT_EQ(w.drugView()->model()->rowCount(), 100);
    EXPECT_FALSE(w.drugs()->complete());
    EXPECT_EQ(w.drugCount()->text(), QString());
    EXPECT_EQ(texts(*w.drugs()), wholeRead(allInStock).mid(0, 100));

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.drugs()->complete(); }, 10000));
    const QStringList whole = wholeRead(allInStock);
    EXPECT_EQ(texts(*w.drugs()), whole);
    EXPECT_EQ(w.drugView()->model()->rowCount(), whole.size());
    EXPECT_EQ(w.drugCount()->text(), QStringLiteral("共计%1个药品").arg(whole.size()));

    {
        TForm_CFLR again(ctx, QStringLiteral("西医"));
        EXPECT_TRUE(again.drugs()->complete());
        EXPECT_EQ(again.drugCount()->text(), QStringLiteral("共计%1个药品").arg(whole.size()));
    }

    zorvel::test::type(w.headerBox(QStringLiteral("姓名")), QStringLiteral("王五"));
    w.setDrugChoice(1); // only Western drugs, out of stock too
    ASSERT_FALSE(w.drugs()->complete());
    EXPECT_EQ(w.drugs()->rowCount(), 100);
    EXPECT_EQ(w.drugCount()->text(), QString());
    // The names a whole read's filter shows for a text.
    const auto wholeFiltered = [&](const QString& text) {
        DrugList whole({DrugList::Column::YPMC});
        whole.load(db(), true, C::Western, false);
        whole.setFilter(text);
        QStringList names;
        for (int r = 0; r < whole.rowCount(); ++r)
            names << whole.drug(r).ypmc;
        return names;
    };
    const auto shownNames = [&] {
        QStringList names;
        for (int r = 0; r < w.drugs()->rowCount(); ++r)
            names << w.drugs()->drug(r).ypmc;
        return names;
    };
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_A); // opens the name editor
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClick(editor, Qt::Key_Backspace);
    // "翻页药24" and "翻页药240" to "翻页药249" (but the herb): one in the
    // first screen, the others in the rest.
    zorvel::test::type(editor, QStringLiteral("药24"));
    ASSERT_FALSE(w.drugs()->complete());
    EXPECT_EQ(w.drugs()->loadedCount(), 100);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("翻页药24")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.drugs()->complete(); }, 10000));
    const QStringList matching = wholeFiltered(QStringLiteral("药24"));
    EXPECT_EQ(matching.size(), 10);
    EXPECT_EQ(shownNames(), matching);
    EXPECT_EQ(w.drugCount()->text(),
              QStringLiteral("共计%1个药品").arg(wholeRead(QStringLiteral("YPFL = '西药'")).size()));
    zorvel::test::type(editor, QStringLiteral("7"));
    ASSERT_EQ(w.drugs()->rowCount(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.lines()->line(0).cflr, QStringLiteral("翻页药247")); // out of stock: offered all the same
    EXPECT_EQ(w.drugs()->rowCount(), w.drugs()->loadedCount()); // filter cleared

    // Enter at once on a name only the rest matches: the rest read first.
    TForm_CFLR fresh(ctx, QStringLiteral("西医"));
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    zorvel::test::type(fresh.headerBox(QStringLiteral("姓名")), QStringLiteral("赵六"));
    keptdrugrows::forgetAll();
    fresh.drugs()->invalidate();
    fresh.setDrugChoice(0); // its first screen read anew
    fresh.grid()->setFocus();
    QTest::keyClick(fresh.grid(), Qt::Key_A);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    zorvel::test::type(QApplication::focusWidget(), QStringLiteral("翻页药246"));
    ASSERT_FALSE(fresh.drugs()->complete());
    EXPECT_EQ(fresh.drugs()->rowCount(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fresh.lines()->line(0).cflr, QStringLiteral("翻页药246"));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->last().toStdString();
}

// Lots in the doctor's list: the in-stock list leaves out a lot that has
// expired, the whole list shows it with nothing to take; a drug whose every
// unexpired lot in stock expires within 30 days shows on yellow (a lot that
// lasts longer, or one never registered, spares it); a template's line takes
// an unexpired batch although an expired one holds more.
TEST_P(DrugLists, LotsInTheDoctorsList)
{
    stock::emptyStock(db());
    auto lot = [&](const char* name, const char* number, int days, double quantity, double cfhdj = 1.5) {
        db().exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, GG, LSDW, CFL, YPFL, CFHSL, CFHDJ, PH, YXQ) "
                                 "VALUES ('LT', ?, '0.5g', '片', 10, '西药', ?, ?, ?, ?)"),
                  {QString::fromUtf8(name), quantity, cfhdj, QString::fromLatin1(number),
                   days == 0 ? QVariant()
                             : QVariant(QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"))
                                        + QStringLiteral(" 00:00:00"))});
    };
    lot("近效甲", "J1", 20, 8);       // its only stock: yellow
    lot("近效甲", "J0", -3, 50);      // expired: not counted, listed with 0
    lot("近效乙", "Y1", 25, 4);       // and a lot lasting: not yellow
    lot("近效乙", "Y2", 200, 6);
    lot("近效丙", "B1", 10, 5);       // and one never registered: not yellow
    lot("近效丙", "", 0, 9);
    lot("近效丁", "D1", 31, 5);       // beyond the 30 days: not yellow
    lot("近效戊", "W1", 30, 0);       // empty: nothing to warn of

    auto rows = [&](DrugList& list) {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r) {
            const bool yellow = list.index(r, 0).data(Qt::BackgroundRole) == QVariant(look::kYellow);
            out << QStringLiteral("%1 %2%3").arg(list.drug(r).ypmc, list.index(r, 1).data().toString(),
                                                  yellow ? QStringLiteral(" 黄") : QString());
        }
        return out;
    };
    DrugList inStock({DrugList::Column::YPMC, DrugList::Column::CFHSL});
    inStock.load(db(), true, C::Western, true);
    inStock.readAll();
    EXPECT_EQ(rows(inStock), QStringList({"近效甲 8 黄", "近效乙 4", "近效乙 6", "近效丙 5", "近效丙 9", "近效丁 5"}));
    EXPECT_TRUE(inStock.index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("30天内过期")));

    DrugList all({DrugList::Column::YPMC, DrugList::Column::CFHSL});
    all.load(db(), true, C::Western, false);
    all.readAll();
    EXPECT_EQ(rows(all), QStringList({"近效甲 8 黄", "近效甲 0", "近效乙 4", "近效乙 6", "近效丙 5", "近效丙 9", "近效丁 5",
                                      "近效戊 0"}));
    EXPECT_EQ(all.drug(1).cfhsl, 0) << "an expired lot holds nothing to take";
    EXPECT_TRUE(all.index(1, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("过期")));

    const std::optional<Drug> taken =
        currentDrug(db(), true, {QStringLiteral("近效甲"), QStringLiteral("0.5g"), QString(), QStringLiteral("片"), 10});
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->cfhsl, 8) << "the unexpired batch, not the expired one holding 50";
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 0 WHERE PH = 'J1'"));
    EXPECT_FALSE(currentDrug(db(), true, {QStringLiteral("近效甲"), QStringLiteral("0.5g"), QString(), QStringLiteral("片"), 10})
                     .has_value())
        << "only an expired batch is left";
}

ZORVEL_BOTH_BACKENDS(DrugLists);

} // namespace
