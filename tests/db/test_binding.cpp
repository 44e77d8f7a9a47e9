// Bound values: stored and matched exactly whatever they hold, placeholders
// inside quotes left alone, a count that does not match refused; on the
// server one request per statement and nothing left prepared.
#include "support/TestDb.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <cmath>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

class BindingTest : public DbTest {};

TEST_P(BindingTest, ValuesAreStoredAndMatchedAsTheyAre)
{
    const QStringList texts = {QStringLiteral("O'Brien"),
                               QStringLiteral("a\\b\\'"),
                               QStringLiteral("?"),
                               QStringLiteral("x' OR '1'='1"),
                               QStringLiteral("'; DELETE FROM MZ_GH; --"),
                               QStringLiteral("$$ ? $$"),
                               QStringLiteral("\"quoted\" ?"),
                               QStringLiteral("张三\t李四"),
                               QStringLiteral("𠮷野家")}; // a character of two UTF-16 units
    const QString when = QStringLiteral("2026-12-15 10:11:12"); // as the program binds times
    int n = 0;
    for (const QString& t : texts)
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE, GHCreateDate) VALUES (?, ?, ?, ?)"),
                  {++n, t, 12.345678901234, when});
    // A text never set is stored as an empty text, and so is the NULL of a
    // text column read back and written again.
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE) VALUES (?, ?, ?)"), {++n, QString(), 0});
    const QVariant readNull = db().scalar(QStringLiteral("SELECT THOperator FROM MZ_GH WHERE MZID = '1'"));
    ASSERT_TRUE(readNull.isNull());
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE) VALUES (?, ?, ?)"), {++n, readNull, 0});

    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZNAME, JE, GHCreateDate FROM MZ_GH WHERE MZNAME = ?"), {t});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), t);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 12.345678901234);
        EXPECT_EQ(q.value(2).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), when);
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?"), {QString()}).toInt(), 2);
    // A number bound where a text is compared, as callers do with visit numbers.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MZNAME FROM MZ_GH WHERE MZID = ?"), {3}).toString(),
              QStringLiteral("?"));
    // Quotes and placeholders in the statement's own text are not values.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME IN ('?', ?) AND JE > ?"),
                          {QStringLiteral("O'Brien"), 1})
                  .toInt(),
              2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), n);
}

TEST_P(BindingTest, PlaceholderCountNotMatchingTheValuesIsAnError)
{
    EXPECT_THROW(db().exec(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZID = ? AND MZNAME = ?"), {1}), DbError);
    EXPECT_THROW(db().exec(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZID = ?"), {1, 2}), DbError);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZID = ?"), {1}).toInt(), 0);
}

// The server cannot keep a NUL character in a text, the embedded file would;
// half of a UTF-16 surrogate pair (a text cut inside a character) has no
// UTF-8 form, so the server would get a "?" and the embedded file a text
// joined with the character after it. Both back ends refuse them before the
// statement is sent, in words of their own that show the value, never the
// statement.
TEST_P(BindingTest, TextThatCannotBeStoredIsRefusedBeforeItIsSent)
{
    const QChar high(0xD842), low(0xDFB7); // the halves of 𠮷
    const struct {
        QString value;
        const char* message;
    } cases[] = {
        {QStringLiteral("张") + QChar(0) + QStringLiteral("三"),
         "“张[空字符]三”含有空字符（U+0000），不能保存，本次操作没有完成！"},
        {QStringLiteral("张") + high + QStringLiteral("三"),
         "“张[无效字符]三”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！"},
        {QStringLiteral("张三") + high, "“张三[无效字符]”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！"},
        {low + QStringLiteral("野") + high + low + QChar(0),
         "“[无效字符]野𠮷[空字符]”含有无效字符（不完整的字符编码），不能保存，本次操作没有完成！"},
    };
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (?, ?)"), {1, QStringLiteral("李四")});
    const QString statements[] = {
        QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (2, ?)"),
        QStringLiteral("UPDATE MZ_GH SET MZNAME = ? WHERE MZID = '1'"),
        QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?"),
    };
    for (const auto& c : cases) {
        for (const QString& sql : statements) {
            SCOPED_TRACE(std::string(c.message) + " in " + sql.toStdString());
            try {
                db().exec(sql, {c.value});
                ADD_FAILURE() << "a text that cannot be stored was sent";
            } catch (const DbError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
                EXPECT_FALSE(e.message().contains(QStringLiteral("MZ_GH"), Qt::CaseInsensitive));
                EXPECT_FALSE(e.connectionLost());
            }
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MZNAME FROM MZ_GH")).toString(), QStringLiteral("李四"));
}

// A pooler may hand the session to another client after each statement: a
// bound statement is one request and leaves nothing prepared behind.
TEST_P(BindingTest, ServerStatementIsOneRequestAndLeavesNothingPrepared)
{
    if (!db().isServer())
        GTEST_SKIP() << "the server's requests";
    const qint64 before = db().traffic().requests;
    QSqlQuery open = db().exec(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZID = ? OR MZNAME = ?"),
                               {1, QStringLiteral("a")});
    EXPECT_EQ(db().traffic().requests - before, 1);
    ASSERT_TRUE(open.next());
    EXPECT_EQ(open.value(0).toInt(), 0);
    // Asked while the bound statement's result is still held.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt(), 0);
}

// A COPY is not a statement the program runs: it is refused in words and
// the session goes on.
TEST_P(BindingTest, ServerCopyIsRefusedAndTheSessionGoesOn)
{
    if (!db().isServer())
        GTEST_SKIP() << "the server's COPY";
    for (const char* copy : {"COPY MZ_GH (MZID) FROM STDIN", "COPY MZ_GH (MZID) TO STDOUT"}) {
        SCOPED_TRACE(copy);
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID) VALUES (?)"), {QStringLiteral("1")});
        try {
            db().exec(QString::fromLatin1(copy));
            ADD_FAILURE() << "a COPY ran as a statement";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("COPY 不能作为一条语句执行"));
            EXPECT_FALSE(e.connectionLost());
        }
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZID = ?"), {QStringLiteral("1")}).toInt(),
                  1);
        db().exec(QStringLiteral("DELETE FROM MZ_GH"));
    }
}

// The values reach the server apart from the statement: the text the server
// runs, as another session sees it, holds "$1" where the program wrote "?".
TEST_P(BindingTest, ServerRunsTheStatementWithItsValuesApart)
{
    if (!db().isServer())
        GTEST_SKIP() << "the server's view of a session";
    const QVariant pid = db().scalar(QStringLiteral("SELECT pg_backend_pid()"));
    const auto other = database().connect();
    const QString hostile = QStringLiteral("x' OR '1'='1");
    const struct {
        QString sql;
        QVariantList binds;
        QString seen;
    } cases[] = {
        {QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE) VALUES (?, ?, ?)"),
         {QStringLiteral("77"), hostile, 12.5},
         QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE) VALUES ($1, $2, $3)")},
        {QStringLiteral("UPDATE MZ_GH SET MZNAME = ? WHERE MZID = ? AND MZNAME <> '?'"),
         {hostile + hostile, 77},
         QStringLiteral("UPDATE MZ_GH SET MZNAME = $1 WHERE MZID = $2 AND MZNAME <> '?'")},
        {QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?"),
         {hostile + hostile},
         QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = $1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        db().exec(c.sql, c.binds);
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = ?"), {pid}).toString(),
                  c.seen);
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MZNAME FROM MZ_GH WHERE MZID = '77'")).toString(), hostile + hostile);
}

// The server's answers read as the Qt driver reads them: the same type and
// value for each kind of column, NULLs of the column's type, every digit of
// an amount.
TEST_P(BindingTest, ServerResultsReadAsTheDriverReadsThem)
{
    if (!db().isServer())
        GTEST_SKIP() << "the server's results";
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE, GHCreateDate) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("1"), QStringLiteral("张三 O'Brien"), 1234567.891234567, QStringLiteral("2026-12-15 10:11:12")});
    const char* const columns[] = {
        "MZNAME", "JE", "GHCreateDate", "XH", "THDate", "THOperator", "MZID = '1'", "COUNT(*) OVER ()",
        "CAST(-5 AS bigint)", "CAST(5 AS smallint)", "JE * 3", "SUM(JE) OVER ()", "CAST(JE AS numeric) / 7",
        "CAST('12.3456789012345678901' AS numeric)", "CAST('NaN' AS double precision)",
        "CAST('-Infinity' AS double precision)", "CAST(1.5 AS real)", "CAST(GHCreateDate AS date)",
        "CAST(GHCreateDate AS time)", "CAST('2026-12-15 10:11:12+08' AS timestamptz)", "decode('00ff41275c', 'hex')",
        "CAST(MZNAME AS text)", "CAST('{1,2}' AS integer[])", "CAST(NULL AS double precision)",
        "CAST(NULL AS integer)", "CAST(NULL AS bigint)", "CAST(NULL AS boolean)", "CAST(NULL AS bytea)",
        "CAST(NULL AS date)"};
    for (const char* column : columns) {
        const QString sql = QStringLiteral("SELECT %1 AS v FROM MZ_GH WHERE MZID = '1'").arg(QLatin1String(column));
        SCOPED_TRACE(sql.toStdString());
        QSqlQuery driver(db().database());
        driver.setForwardOnly(true);
        ASSERT_TRUE(driver.exec(sql)) << driver.lastError().text().toStdString();
        ASSERT_TRUE(driver.next());
        const QVariant expected = driver.value(0);
        const QMetaType expectedField = driver.record().field(0).metaType();
        driver.finish();

        QSqlQuery q = db().exec(sql);
        EXPECT_EQ(q.record().field(0).metaType(), expectedField) << q.record().field(0).metaType().name();
        EXPECT_EQ(q.record().fieldName(0), QStringLiteral("v"));
        ASSERT_TRUE(q.next());
        const QVariant v = q.value(0);
        EXPECT_EQ(v.metaType(), expected.metaType()) << v.typeName() << " instead of " << expected.typeName();
        EXPECT_EQ(v.isNull(), expected.isNull());
        if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble())) {
            EXPECT_TRUE(std::isnan(v.toDouble()));
        } else if (expected.typeId() == QMetaType::Double) {
            EXPECT_EQ(v.toDouble(), expected.toDouble());
        } else {
            EXPECT_EQ(v, expected) << v.toString().toStdString() << " instead of " << expected.toString().toStdString();
        }
        if (expected.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(v.toDateTime().timeSpec(), expected.toDateTime().timeSpec());
        }
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT JE FROM MZ_GH")).toDouble(), 1234567.891234567);
}

ZORVEL_BOTH_BACKENDS(BindingTest);

} // namespace
