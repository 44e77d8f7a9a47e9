// The row buffer of editing windows on both back ends.
#include "db/RowBuffer.h"
#include "support/TestDb.h"

#include <QSqlQuery>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Runs a RowBuffer against a real MZ_DZDM table that starts with three known rows, so a test can
// compare what the buffer holds with what the database holds. Edits, removals and new rows wait in
// the buffer until submit writes them together; revert drops them, and a failed submit leaves them
// pending. stored() reads the table with its own query, past the buffer, and so shows what was
// really written.
class RowBufferTest : public DbTest {
protected:
    // Sorted by DM so that the expected lists can be written out; a row reads as code=address,
    // such as 01=地址01.
    QStringList stored()
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT DM, DZ FROM MZ_DZDM ORDER BY DM"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }
    void SetUp() override
    {
        // The base set-up comes first because db() is used straight after it. The delete then
        // clears the table, so the row counts below are exact.
        DbTest::SetUp();
        db().exec(QStringLiteral("DELETE FROM MZ_DZDM"));
        for (const char* dm : {"01", "02", "03"})
            db().exec(QStringLiteral("INSERT INTO MZ_DZDM (DM, PYM, DZ) VALUES (?, ?, ?)"),
                      {QString::fromLatin1(dm), QStringLiteral("X"), QStringLiteral("地址") + QString::fromLatin1(dm)});
    }
};

TEST_P(RowBufferTest, HeldChangesAreWrittenInOneBatch)
{
    RowBuffer buf(QStringLiteral("MZ_DZDM"), {QStringLiteral("DM"), QStringLiteral("PYM"), QStringLiteral("DZ")});
    buf.load(db(), {}, {}, QStringLiteral("DM"));
    ASSERT_EQ(buf.rowCount(), 3);
    EXPECT_FALSE(buf.isDirty());

    buf.setValue(0, QStringLiteral("DZ"), QStringLiteral("东街"));
    buf.removeRow(1);
    // The index returned here is used again after submit, for isNew, key and setValue, so it has
    // to go on meaning the same row although row 1 was removed before it.
    const int added = buf.appendRow({{QStringLiteral("DM"), QStringLiteral("04")}, {QStringLiteral("DZ"), QStringLiteral("北村")}});
    EXPECT_TRUE(buf.isNew(added));
    EXPECT_TRUE(buf.isDirty());
    // Nothing reaches the database before the batch.
    EXPECT_EQ(stored(), QStringList({"01=地址01", "02=地址02", "03=地址03"}));

    buf.submit(db());
    EXPECT_EQ(stored(), QStringList({"01=东街", "03=地址03", "04=北村"}));
    EXPECT_FALSE(buf.isDirty());
    EXPECT_FALSE(buf.isNew(added));
    EXPECT_TRUE(buf.key(added).isValid());

    // The new row's key lets a later batch change it.
    buf.setValue(added, QStringLiteral("DZ"), QStringLiteral("南村"));
    buf.submit(db());
    EXPECT_EQ(stored(), QStringList({"01=东街", "03=地址03", "04=南村"}));
}

TEST_P(RowBufferTest, RevertDropsPendingChanges)
{
    RowBuffer buf(QStringLiteral("MZ_DZDM"), {QStringLiteral("DM"), QStringLiteral("DZ")});
    // The condition leaves 03 out: the buffer holds 01 and 02, and row 1 below is code 02.
    buf.load(db(), QStringLiteral("DM <> ?"), {QStringLiteral("03")}, QStringLiteral("DM"));
    ASSERT_EQ(buf.rowCount(), 2);
    // Column 1 is DZ, by its place in the list given to the constructor.
    buf.setValue(0, 1, QStringLiteral("改"));
    buf.removeRow(1);
    buf.appendRow();
    buf.revert();
    EXPECT_EQ(buf.rowCount(), 2);
    EXPECT_EQ(buf.value(0, QStringLiteral("DZ")).toString(), QStringLiteral("地址01"));
    EXPECT_FALSE(buf.isDirty());
    // Nothing is pending, so this submit must leave the table as it was, row 03 included, which
    // the buffer did not load.
    buf.submit(db());
    EXPECT_EQ(stored(), QStringList({"01=地址01", "02=地址02", "03=地址03"}));
}

TEST_P(RowBufferTest, FailedBatchWritesNothingAndKeepsThePendingRows)
{
    RowBuffer buf(QStringLiteral("MZ_GH"), {QStringLiteral("MZID"), QStringLiteral("MZNAME"), QStringLiteral("GHCreateDate")},
                  QStringLiteral("XH"));
    buf.load(db());
    buf.appendRow({{QStringLiteral("MZID"), QStringLiteral("9001")}, {QStringLiteral("MZNAME"), QStringLiteral("甲")},
                   {QStringLiteral("GHCreateDate"), QStringLiteral("2018-03-05 08:00:00")}});
    // The visit number is unique: the second row makes the whole batch fail.
    buf.appendRow({{QStringLiteral("MZID"), QStringLiteral("9001")}, {QStringLiteral("MZNAME"), QStringLiteral("乙")},
                   {QStringLiteral("GHCreateDate"), QStringLiteral("2018-03-05 08:00:01")}});
    EXPECT_THROW(buf.submit(db()), DbError);
    // Zero and not one: the first row would fit alone but has to go with the second.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), 0);
    EXPECT_EQ(buf.rowCount(), 2);
    EXPECT_TRUE(buf.isDirty());

    // Both rows are still pending, so changing the repeated number is enough for the retry to
    // insert the two of them.
    buf.setValue(1, QStringLiteral("MZID"), QStringLiteral("9002"));
    buf.submit(db());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), 2);
}

TEST_P(RowBufferTest, ATextThatCannotBeStoredIsRefusedNamingItsColumn)
{
    const QString nul = QStringLiteral("东") + QChar(0) + QStringLiteral("街");
    const QString broken = QStringLiteral("东") + QChar(0xD842) + QStringLiteral("街"); // half of 𠮷
    RowBuffer buf(QStringLiteral("MZ_DZDM"), {QStringLiteral("DM"), QStringLiteral("PYM"), QStringLiteral("DZ")});
    buf.setCaption(QStringLiteral("DZ"), QStringLiteral("地址"));
    buf.load(db(), {}, {}, QStringLiteral("DM"));
    buf.appendRow({{QStringLiteral("DM"), QStringLiteral("04")}, {QStringLiteral("DZ"), QStringLiteral("北村")}});
    struct Case {
        int row;
        const char* column;
        QString value;
        const char* message;
    } const cases[] = {
        {0, "DZ", nul, "“地址”中的“东[空字符]街”含有空字符（U+0000），不能保存，本次操作没有完成！"}, // changed
        {3, "DZ", nul, "“地址”中的“东[空字符]街”含有空字符（U+0000），不能保存，本次操作没有完成！"}, // new
        {3, "PYM", nul, "“PYM”中的“东[空字符]街”含有空字符（U+0000），不能保存，本次操作没有完成！"}, // no caption
        {0, "DZ", broken, "“地址”中的“东[无效字符]街”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！"},
        {3, "PYM", broken, "“PYM”中的“东[无效字符]街”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QString column = QString::fromLatin1(c.column);
        const QVariant was = buf.value(c.row, column);
        buf.setValue(c.row, column, c.value);
        try {
            buf.submit(db());
            ADD_FAILURE() << "a text that cannot be stored was written";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(stored(), QStringList({"01=地址01", "02=地址02", "03=地址03"}));
        EXPECT_TRUE(buf.isDirty());
        buf.setValue(c.row, column, was);
    }
    buf.submit(db());
    EXPECT_EQ(stored(), QStringList({"01=地址01", "02=地址02", "03=地址03", "04=北村"}));
}

TEST_P(RowBufferTest, MalformedDateTimeIsRefusedByBothBackEnds)
{
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, GHCreateDate) VALUES ('1', ?)"),
                           {QStringLiteral("05/03/2018")}),
                 DbError);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), 0);
}

ZORVEL_BOTH_BACKENDS(RowBufferTest);

TEST(RowBufferNames, OnlyPlainIdentifiers)
{
    // SQL cannot bind table and column names as parameters, so the constructor has to refuse such
    // text itself. It throws before a database is involved, hence a plain TEST without the
    // fixture.
    EXPECT_THROW(RowBuffer(QStringLiteral("MZ_GH; DROP TABLE MZ_GH"), {QStringLiteral("MZID")}), std::invalid_argument);
    EXPECT_THROW(RowBuffer(QStringLiteral("MZ_GH"), {QStringLiteral("MZID, (SELECT 1)")}), std::invalid_argument);
}

} // namespace
