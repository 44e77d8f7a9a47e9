// The stock windows' pick lists (dictionary and stock) read again: only the
// rows changed since the last read, put in place, giving the rows and order
// of a whole read, on both back ends.
#include "pharmacy/DrugPickList.h"
#include "support/TestDb.h"

#include <QStringList>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class DrugPickLists : public DbTest {
protected:
    // Every row of the list as text, every selected column, in order.
    static QStringList texts(DrugPickList& list)
    {
        QStringList out;
        for (const QVariantList& row : list.rows().allRows()) {
            QStringList values;
            for (const QVariant& v : row)
                values << v.toString();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // A row of the table with its code and name; its key.
    static qint64 add(Connection& c, const QString& table, const QString& key, const QString& code, const QString& name)
    {
        c.exec(QStringLiteral("INSERT INTO %1 (DM, PYM, ZDYM, YPMC, GG, GRDW, LSDW, GRDJ, LSDJ, CFL, CFHDJ, YPFL) "
                              "VALUES (?, ?, ?, ?, '10mg*12', '盒', '片', 12, 24, 12, 2, '西药')")
                   .arg(table),
               {code, code, code, name});
        return c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong();
    }
};

// Another workstation renames a drug, deletes one and adds two (one between
// codes of another letter case, one more of a code already listed): the list
// read again reads those rows alone and then holds what a whole read holds,
// with its filter still applied; with nothing changed it reads nothing.
TEST_P(DrugPickLists, AReadAgainReadsTheChangedRowsAndMatchesAWholeRead)
{
    const struct {
        const char* table;
        const char* key;
    } lists[] = {{"MZ_YF", "RID"}, {"MZ_YD", "BH"}};
    for (const auto& l : lists) {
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
        DrugPickList fresh({{"YPMC", "药品名称"}, {"GG", "规格"}});
        fresh.load(db(), table, key);
        EXPECT_EQ(texts(kept), texts(fresh));
        EXPECT_EQ(kept.count(), 5);
        EXPECT_EQ(kept.value(0, QStringLiteral("YPMC")).toString(), QStringLiteral("甲片改"));
        EXPECT_EQ(kept.value(1, QStringLiteral("DM")).toString(), QStringLiteral("pk-b01"));

        const qint64 before = kept.rowsRead();
        kept.load(db(), table, key);
        EXPECT_EQ(kept.rowsRead(), before);
        EXPECT_EQ(texts(kept), texts(fresh));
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
}

ZORVEL_BOTH_BACKENDS(DrugPickLists);

} // namespace
