// Bound values: stored and matched exactly whatever they hold, placeholders
// inside quotes left alone, a count that does not match refused; on the
// server one request per statement and nothing left prepared.
#include "support/TestDb.h"

#include <QDateTime>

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
                               QStringLiteral("张三\t李四")};
    const QString when = QStringLiteral("2026-12-15 10:11:12"); // as the program binds times
    int n = 0;
    for (const QString& t : texts)
        db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE, GHCreateDate) VALUES (?, ?, ?, ?)"),
                  {++n, t, 12.345678901234, when});
    // A text never set is stored as an empty text.
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, JE) VALUES (?, ?, ?)"), {++n, QString(), 0});

    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZNAME, JE, GHCreateDate FROM MZ_GH WHERE MZNAME = ?"), {t});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), t);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 12.345678901234);
        EXPECT_EQ(q.value(2).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), when);
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?"), {QString()}).toInt(), 1);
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

// The server cannot keep a NUL character in a text, the embedded file would:
// both refuse it before the statement is sent, in words of their own that
// show the value, never the statement.
TEST_P(BindingTest, TextWithANulCharacterIsRefusedBeforeItIsSent)
{
    const QString nul = QStringLiteral("张") + QChar(0) + QStringLiteral("三");
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (?, ?)"), {1, QStringLiteral("李四")});
    const QString statements[] = {
        QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME) VALUES (2, ?)"),
        QStringLiteral("UPDATE MZ_GH SET MZNAME = ? WHERE MZID = '1'"),
        QStringLiteral("SELECT COUNT(*) FROM MZ_GH WHERE MZNAME = ?"),
    };
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        try {
            db().exec(sql, {nul});
            ADD_FAILURE() << "a text with a NUL character was sent";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("“张[空字符]三”含有空字符（U+0000），不能保存，本次操作没有完成！"));
            EXPECT_FALSE(e.message().contains(QStringLiteral("MZ_GH"), Qt::CaseInsensitive));
            EXPECT_FALSE(e.connectionLost());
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

ZORVEL_BOTH_BACKENDS(BindingTest);

} // namespace
