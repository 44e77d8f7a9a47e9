// The stock windows' pick lists (dictionary and stock): the first rows read
// at once and the rest a page at a time; read again, only the rows changed
// since the last read, put in place; a list read whole kept for the lists
// opened after it on the same connection and database. Whatever the way,
// the rows and their order are those of a whole read, on both back ends.
#include "StockTestSupport.h"
#include "pharmacy/DrugPickList.h"
#include "stock/KeptDrugRows.h"

#include <QSet>
#include <QStringList>

using namespace zorvel;
using namespace zorvel::test;

namespace {

struct DrugTable {
    const char* table;
    const char* key;
};
const DrugTable kTables[] = {{"MZ_YF", "RID"}, {"MZ_YD", "BH"}};

class DrugPickLists : public DbTest {
protected:
    static std::string texts(DrugPickList& list) { return rowTexts(list.rows().allRows()); }

    static QList<QVariantList> drugRows(const QList<std::pair<QVariant, QString>>& codesAndNames)
    {
        QList<QVariantList> rows;
        for (const auto& [code, name] : codesAndNames)
            rows << QVariantList{code, code, code, name, QStringLiteral("10mg*12"), QStringLiteral("盒"),
                                 QStringLiteral("片"), 12, 24, 12, 2, QStringLiteral("西药")};
        return rows;
    }

    // Rows of the table with their codes and names; the key of the last.
    static qint64 add(Connection& c, const QString& table, const QString& key,
                      const QList<std::pair<QVariant, QString>>& codesAndNames)
    {
        const QList<QVariantList> rows = drugRows(codesAndNames);
        c.insertRows(table,
                     {"DM", "PYM", "ZDYM", "YPMC", "GG", "GRDW", "LSDW", "GRDJ", "LSDJ", "CFL", "CFHDJ", "YPFL"},
                     std::vector<QVariantList>(rows.cbegin(), rows.cend()));
        return c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong();
    }
    static qint64 add(Connection& c, const QString& table, const QString& key, const QString& code, const QString& name)
    {
        return add(c, table, key, {{code, name}});
    }

    // 253 rows named "翻页…", which sort before the demo clinic's: three
    // without a code (first on the embedded file, last on the server), then
    // codes AA-000 on, 30 of them of one code in both letter cases where the
    // first page ends on either back end.
    static void addManyRows(Connection& c, const QString& table, const QString& key)
    {
        QList<std::pair<QVariant, QString>> rows;
        for (int i = 0; i < 3; ++i)
            rows << std::pair{QVariant(), QStringLiteral("翻页无码%1").arg(i)};
        for (int i = 0; i < 250; ++i) {
            const int code = i >= 90 && i < 120 ? 90 : i;
            const QString prefix = i % 2 ? QStringLiteral("aa-") : QStringLiteral("AA-");
            rows << std::pair{QVariant(prefix + QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'))),
                              QStringLiteral("翻页药%1").arg(i)};
        }
        add(c, table, key, rows);
    }

    // The key of the row at a place of the whole read.
    static qint64 keyAt(Connection& c, const QString& table, const QString& key, int at)
    {
        return c.scalar(QStringLiteral("SELECT %1 FROM %2 ORDER BY DM, %1 LIMIT 1 OFFSET %3").arg(key, table).arg(at))
            .toLongLong();
    }

    static void readAll(DrugPickList& list)
    {
        for (int pages = 0; list.readMore(); ++pages)
            ASSERT_LT(pages, 1000);
    }
};

// Another workstation renames a drug, deletes one and adds two (one between
// codes of another letter case, one more of a code already listed): the list
// read again reads those rows alone and then holds what a whole read holds,
// with its filter still applied; with nothing changed it reads nothing.
TEST_P(DrugPickLists, AReadAgainReadsTheChangedRowsAndMatchesAWholeRead)
{
    for (const auto& l : kTables) {
        const QString table = QString::fromLatin1(l.table);
        const QString key = QString::fromLatin1(l.key);
        SCOPED_TRACE(l.table);
        const qint64 first = add(db(), table, key, QStringLiteral("PK-a01"), QStringLiteral("甲片"));
        add(db(), table, key, QStringLiteral("PK-B02"), QStringLiteral("乙片"));
        const qint64 third = add(db(), table, key, QStringLiteral("PK-B02"), QStringLiteral("乙片"));
        add(db(), table, key, QStringLiteral("PK-c03"), QStringLiteral("丙片"));

        DrugPickList kept({{"YPMC", "药品名称"}, {"GG", "规格"}});
        kept.load(db(), table, key);
        const qint64 whole = kept.rowsRead();
        ASSERT_GE(whole, 4);
        kept.setFilter(QStringLiteral("pk-"));
        ASSERT_EQ(kept.count(), 4);

        const auto other = database().connect();
        other->exec(QStringLiteral("UPDATE %1 SET YPMC = ? WHERE %2 = ?").arg(table, key), {QStringLiteral("甲片改"), first});
        other->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {third});
        add(*other, table, key, QStringLiteral("pk-b01"), QStringLiteral("丁片"));
        add(*other, table, key, QStringLiteral("PK-B02"), QStringLiteral("乙片"));

        kept.load(db(), table, key);
        EXPECT_EQ(kept.rowsRead(), whole + 3);
        EXPECT_EQ(texts(kept), wholeRead(db(), table, key));
        EXPECT_EQ(kept.count(), 5);
        EXPECT_EQ(kept.value(0, QStringLiteral("YPMC")).toString(), QStringLiteral("甲片改"));
        EXPECT_EQ(kept.value(1, QStringLiteral("DM")).toString(), QStringLiteral("pk-b01"));

        const qint64 before = kept.rowsRead();
        kept.load(db(), table, key);
        EXPECT_EQ(kept.rowsRead(), before);
        EXPECT_EQ(texts(kept), wholeRead(db(), table, key));
    }
}

// A list keyed otherwise than the changes are noted, and a list whose table
// now counts less than when it was read (a database put back from a backup),
// read whole.
TEST_P(DrugPickLists, OtherKeysAndCountsThatWentBackReadWhole)
{
    add(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID"), QStringLiteral("PK-a01"), QStringLiteral("甲片"));
    DrugPickList byName(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    byName.load(db(), QStringLiteral("MZ_YF"), QStringLiteral("YPMC"));
    const qint64 whole = byName.rowsRead();
    byName.load(db(), QStringLiteral("MZ_YF"), QStringLiteral("YPMC"));
    EXPECT_EQ(byName.rowsRead(), 2 * whole);

    DrugPickList kept(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    kept.load(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID"));
    ASSERT_EQ(kept.rowsRead(), whole);
    db().exec(QStringLiteral("UPDATE MZ_YPBD SET BDCS = 0 WHERE BM = 'MZ_YF'"));
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE DM = 'PK-a01'"));
    kept.load(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID"));
    EXPECT_EQ(kept.rowsRead(), 2 * whole - 1);
    kept.setFilter(QStringLiteral("pk-"));
    EXPECT_EQ(kept.count(), 0);

    // Another list on the same connection does not take the rows kept before
    // the count went back either.
    db().exec(QStringLiteral("UPDATE MZ_YPBD SET BDCS = -5 WHERE BM = 'MZ_YF'"));
    db().exec(QStringLiteral("UPDATE MZ_YF SET YPMC = '回退后改名' WHERE RID = (SELECT MIN(RID) FROM MZ_YF)"));
    DrugPickList next(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    next.load(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID"));
    EXPECT_EQ(next.rowsRead(), whole - 1);
    EXPECT_EQ(texts(next), wholeRead(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID")));
}

// A large table: the first screen is read at once, the rest as pages, the
// filter reading every row before it filters. Rows moved by another
// workstation meanwhile are listed once; the next load of this list or of
// another one holds what a whole read holds.
TEST_P(DrugPickLists, TheFirstRowsAtOnceTheRestAsPagesOrBeforeTheFilter)
{
    for (const auto& l : kTables) {
        const QString table = QString::fromLatin1(l.table);
        const QString key = QString::fromLatin1(l.key);
        SCOPED_TRACE(l.table);
        addManyRows(db(), table, key);
        RowsModel whole(QList<ColumnSpec>{});
        whole.load(db(), QStringLiteral("SELECT * FROM %1 ORDER BY DM, %2").arg(table, key));

        DrugPickList list(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        list.load(db(), table, key);
        EXPECT_EQ(list.rowsRead(), 100);
        EXPECT_EQ(list.count(), 100);
        EXPECT_EQ(texts(list), rowTexts(whole.allRows().mid(0, 100)));
        EXPECT_TRUE(list.rows().canFetchMore({}));
        EXPECT_FALSE(list.readMore()) << "the rest in one page";
        EXPECT_EQ(texts(list), rowTexts(whole.allRows()));
        EXPECT_EQ(list.rowsRead(), whole.rowCount());

        // Read in part again (kept rows forgotten), then another workstation
        // moves a row read to the end and deletes one not read yet.
        keptdrugrows::forgetAll();
        DrugPickList part(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        part.load(db(), table, key);
        ASSERT_EQ(part.count(), 100);
        const auto other = database().connect();
        const qint64 moved = keyAt(db(), table, key, 10);
        other->exec(QStringLiteral("UPDATE %1 SET DM = 'ZZ-999' WHERE %2 = ?").arg(table, key), {moved});
        other->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {keyAt(db(), table, key, 150)});
        part.setFilter(QStringLiteral("翻页"));
        EXPECT_FALSE(part.rows().canFetchMore({}));
        EXPECT_EQ(part.count(), 252);
        QSet<qint64> keys;
        for (int row = 0; row < part.rows().rowCount(); ++row)
            keys.insert(part.rows().value(row, key).toLongLong());
        EXPECT_EQ(keys.size(), part.rows().rowCount()) << "a row listed twice";

        DrugPickList later(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        later.load(db(), table, key);
        EXPECT_EQ(later.rowsRead(), 1) << "the moved row alone";
        EXPECT_EQ(texts(later), wholeRead(db(), table, key));
        part.load(db(), table, key);
        EXPECT_EQ(texts(part), wholeRead(db(), table, key));
        EXPECT_EQ(part.count(), 252);
    }
}

// A window's list read whole, the window closed; another workstation
// renames a drug, deletes one and adds two. The next window's list reads
// those rows alone and holds what a whole read holds, filter included.
TEST_P(DrugPickLists, AListOpenedLaterStartsFromTheRowsKept)
{
    for (const auto& l : kTables) {
        const QString table = QString::fromLatin1(l.table);
        const QString key = QString::fromLatin1(l.key);
        SCOPED_TRACE(l.table);
        addManyRows(db(), table, key);
        {
            DrugPickList first(QList<ColumnSpec>{{"YPMC", "药品名称"}, {"GG", "规格"}});
            first.load(db(), table, key);
            readAll(first);
        }
        const auto other = database().connect();
        other->exec(QStringLiteral("UPDATE %1 SET YPMC = '翻页改名' WHERE %2 = ?").arg(table, key),
                    {keyAt(db(), table, key, 120)});
        other->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {keyAt(db(), table, key, 20)});
        add(*other, table, key, {{QStringLiteral("aA-090"), QStringLiteral("翻页新增甲")}, {QStringLiteral("AA-000a"), QStringLiteral("翻页新增乙")}});

        DrugPickList second({{"YPMC", "药品名称"}, {"GG", "规格"}});
        second.load(db(), table, key);
        EXPECT_EQ(second.rowsRead(), 3);
        EXPECT_EQ(texts(second), wholeRead(db(), table, key));
        second.setFilter(QStringLiteral("翻页新增"));
        EXPECT_EQ(second.count(), 2);
        second.setFilter(QStringLiteral("翻页"));
        EXPECT_EQ(second.count(), 254);
    }
}

// The rows kept belong to their connection's database: pointed at another
// database (whose counts are the same), the connection's next list reads
// that database; kept rows forgotten (a restore), a list reads anew.
TEST_P(DrugPickLists, KeptRowsStayWithTheirDatabase)
{
    const QString table = QStringLiteral("MZ_YF");
    const QString key = QStringLiteral("RID");
    DrugPickList first(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    first.load(db(), table, key);
    ASSERT_FALSE(first.rows().canFetchMore({}));
    const qint64 whole = first.rowsRead();

    TestDatabase otherDatabase(GetParam());
    {
        Connection c(uniqueName(QStringLiteral("o")));
        c.configure(otherDatabase.settings());
        c.exec(QStringLiteral("UPDATE MZ_YF SET YPMC = '别处的药' WHERE RID = (SELECT MIN(RID) FROM MZ_YF)"));
    }
    db().exec(QStringLiteral("UPDATE MZ_YF SET GG = '此处规格' WHERE RID = (SELECT MAX(RID) FROM MZ_YF)"));
    const ConnectionSettings here = db().settings();
    db().configure(otherDatabase.settings());
    DrugPickList there(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    there.load(db(), table, key);
    EXPECT_EQ(texts(there), wholeRead(db(), table, key));
    EXPECT_EQ(there.rowsRead(), whole);

    db().configure(here);
    DrugPickList back(QList<ColumnSpec>{{"YPMC", "药品名称"}});
    back.load(db(), table, key);
    EXPECT_EQ(texts(back), wholeRead(db(), table, key));

    keptdrugrows::forgetAll();
    const qint64 before = first.rowsRead();
    first.load(db(), table, key);
    EXPECT_EQ(first.rowsRead(), before + whole);
    EXPECT_EQ(texts(first), wholeRead(db(), table, key));
}

ZORVEL_BOTH_BACKENDS(DrugPickLists);

} // namespace
