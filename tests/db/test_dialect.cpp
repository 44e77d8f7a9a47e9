// Each dialect rule run against real rows on both back ends.
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "support/TestDb.h"

#include <QDate>
#include <QSet>
#include <QSqlQuery>

#include <cmath>
#include <random>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Fixture for the rules run against stored rows. SetUp fills MZ_MXZ with six rows placed on the
// edges the rules must get right, and ids() turns a condition into the set of row names it
// selects, so a test compares sets of letters. Where the two back ends differ by design, a test
// picks its expected set with server().
class Dialect : public DbTest {
protected:
    // The base SetUp has to come first, since the inserts below already use db().
    void SetUp() override
    {
        DbTest::SetUp();
        // Y is the last second of yesterday and T, below, the first second of today, so the two
        // stand on either side of midnight. They are worked out at run time because the condition
        // they test depends on the current day.
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) + " 23:59:59";
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:01";
        // Dates are given as text and bound as such. A charged value of 1900-01-01 stands for an
        // empty date.
        struct Row {
            const char* id;
            QString created;
            QString charged;
            double price;
        };
        // A, B and D lie around the day 2018-03-05: one second before it, at its first instant,
        // and at the midnight that ends it. B's charged date has the empty day but a time of
        // 08:30, which separates a day-only test from an exact one. A and C share the price 12.5,
        // so a price match must find both.
        const Row rows[] = {
            {"A", "2018-03-04 23:59:59", "1900-01-01 00:00:00", 12.5},
            {"B", "2018-03-05 00:00:00", "1900-01-01 08:30:00", 3.0},
            {"C", "2018-03-05 10:15:00", "2018-03-05 10:15:00", 12.5},
            {"D", "2018-03-06 00:00:00", "2018-03-06 00:00:00", 0.1 + 0.2},
            {"Y", yesterday, "1900-01-01 00:00:00", 1.0},
            {"T", today, "1900-01-01 00:00:00", 1.0},
        };
        // The name is the same in all six rows, so a name comparison that ignores letter case must
        // count 6.
        for (const Row& r : rows)
            db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZNAME, CreateDate, SFDate, DJ) VALUES (?, ?, ?, ?, ?)"),
                      {QString::fromLatin1(r.id), QStringLiteral("Zhang 张"), r.created, r.charged, r.price});
    }

    // The condition is pasted after WHERE as it stands, and binds fill its question marks in
    // order. The set drops row order and duplicates, so a test that depends on order has to run
    // its own query.
    QSet<QString> ids(const QString& condition, const QVariantList& binds = {})
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT MZID FROM MZ_MXZ WHERE ") + condition, binds);
        QSet<QString> out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Takes the text and its bound values from one SqlCond, so they cannot be paired wrongly.
    QSet<QString> ids(const SqlCond& c) { return ids(c.sql, c.binds); }
    static QSet<QString> set(std::initializer_list<const char*> l)
    {
        QSet<QString> s;
        for (const char* x : l)
            s << QString::fromLatin1(x);
        return s;
    }
};

TEST_P(Dialect, RangesAndInstants)
{
    const SqlDialect d = db().dialect();
    // Both ends belong to the range: B equals the lower bound and C the upper one. A, one second
    // earlier, and D, on the next day, stay out.
    EXPECT_EQ(ids(dialect::dateTimeRange(d, "CreateDate", "2018-03-05 00:00:00", "2018-03-05 10:15:00")),
              set({"B", "C"}));
    // Equal bounds still select the row at that very second.
    EXPECT_EQ(ids(dialect::dateTimeRange(d, "CreateDate", "2018-03-04 23:59:59", "2018-03-04 23:59:59")), set({"A"}));
    // The end day: included whole on the embedded back end, its midnight on the server.
    EXPECT_EQ(ids(dialect::dayRange(d, "CreateDate", "2018-03-05", "2018-03-05")),
              server() ? set({"B"}) : set({"B", "C"}));
    // D is stored at exactly midnight of the end day, so here the two readings of the end day
    // agree.
    EXPECT_EQ(ids(dialect::dayRange(d, "CreateDate", "2018-03-04", "2018-03-06")), set({"A", "B", "C", "D"}));
    EXPECT_EQ(ids(dialect::exactInstant(d, "SFDate", "2018-03-05 10:15:00")), set({"C"}));
    // T, one second into today, is in; Y, two seconds earlier, is out.
    EXPECT_EQ(ids(dialect::onOrAfterToday(d, "CreateDate")), set({"T"}));
}

// Today's rows newest first by row key: the same rows in the same order, and
// on the embedded back end found through the date's index, not by walking
// the whole table in key order.
TEST_P(Dialect, TodaysRowsInKeyOrderUseTheDateIndex)
{
    const SqlDialect d = db().dialect();
    // T2 is inserted after T but has the earlier time, exactly midnight. Descending key order
    // gives T2, T, whereas descending date order would give T, T2, so the result shows which order
    // was used. It also shows that midnight itself counts as today.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, CreateDate) VALUES ('T2', ?)"),
              {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00"});
    // The statement is kept in a variable so that the plan examined below is the plan of the very
    // query whose rows were checked.
    const QString sql = QStringLiteral("SELECT MZID FROM MZ_MXZ WHERE ") + dialect::onOrAfterToday(d, "CreateDate") +
                        QStringLiteral(" ORDER BY ") + dialect::keyOrder(d, "XH") + QStringLiteral(" DESC");
    QSqlQuery q = db().exec(sql);
    QStringList order;
    while (q.next())
        order << q.value(0).toString();
    EXPECT_EQ(order, QStringList({"T2", "T"}));
    // EXPLAIN QUERY PLAN is SQLite's own statement, so the server run stops at the row order.
    if (!server()) {
        QSqlQuery plan = db().exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList steps;
        // The fourth column of SQLite's plan holds the readable step; the ones before it are
        // numbers.
        while (plan.next())
            steps << plan.value(3).toString();
        // A walk of the table in key order would be listed without these words. A separate sorting
        // step may also appear in the plan and is accepted.
        EXPECT_TRUE(steps.join('\n').contains(QStringLiteral("USING INDEX"))) << steps.join('\n').toStdString();
    }
}

TEST_P(Dialect, EmptyDateInSqlAndOnTheWorkstation)
{
    const SqlDialect d = db().dialect();
    // 1900-01-01 with a time of day passes the day-only test of the embedded form.
    EXPECT_EQ(ids(dialect::isEmptyDate(d, "SFDate")), server() ? set({"A", "Y", "T"}) : set({"A", "B", "Y", "T"}));
    // The exact complement of the set above on each back end: B, with its time of day, changes
    // sides along with the rule.
    EXPECT_EQ(ids(dialect::isNotEmptyDate(d, "SFDate")), server() ? set({"B", "C", "D"}) : set({"C", "D"}));

    // The same column is now judged by the C++ functions, from the values as the driver returns
    // them. Here B is not empty on either back end, unlike in the embedded SQL form.
    QSqlQuery q = db().exec(QStringLiteral("SELECT MZID, SFDate FROM MZ_MXZ ORDER BY MZID"));
    QMap<QString, QVariant> stored;
    while (q.next())
        stored[q.value(0).toString()] = q.value(1);
    EXPECT_TRUE(isEmptyDate(stored["A"]));
    EXPECT_FALSE(isEmptyDate(stored["B"]));
    EXPECT_FALSE(isEmptyDate(stored["C"]));
    // The stamp must come out as the same text whichever back end stored it.
    EXPECT_EQ(readStamp(stored["B"]), QStringLiteral("1900-01-01 08:30:00"));
    EXPECT_EQ(readStamp(stored["C"]), QStringLiteral("2018-03-05 10:15:00"));
}

TEST_P(Dialect, NumbersHeldAsTextTextCaseAndDeletes)
{
    const SqlDialect d = db().dialect();
    // The text is compared as a number: "12.50" equals the stored 12.5 although the characters
    // differ.
    EXPECT_EQ(ids(dialect::numberEqualsText(d, "DJ", "12.50")), set({"A", "C"}));
    // The blank in front and the unit behind are passed over, and the number between them counts.
    EXPECT_EQ(ids(dialect::numberEqualsText(d, "DJ", " 12.5元")), set({"A", "C"}));
    EXPECT_EQ(ids(dialect::numberEqualsText(d, "DJ", "abc")), QSet<QString>());

    // A double round-trips unchanged.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT DJ FROM MZ_MXZ WHERE MZID = 'D'")).toDouble(), 0.1 + 0.2);

    // Text comparison ignores letter case on both back ends.
    EXPECT_EQ(ids(QStringLiteral("MZNAME = ?"), {QStringLiteral("ZHANG 张")}).size(), 6);
    EXPECT_EQ(ids(QStringLiteral("MZNAME LIKE ?"), {QStringLiteral("%hAnG%")}).size(), 6);
    EXPECT_EQ(ids(QStringLiteral("MZID = ?"), {QStringLiteral("a")}), set({"A"}));

    // The lower-case "b" must delete row B, so the letter-case rule holds for deletes as well; the
    // affected count of 1 agrees with the fall from six rows to five.
    EXPECT_EQ(db().execAffected(dialect::deleteFrom(d, "MZ_MXZ") + QStringLiteral(" WHERE MZID = ?"), {"b"}), 1);
    EXPECT_EQ(ids(QStringLiteral("1 = 1")).size(), 5);
    db().exec(dialect::emptyTable(d, "MZ_MXZ"));
    EXPECT_EQ(ids(QStringLiteral("1 = 1")).size(), 0);
}

// The cents of an amount in SQL are the cents the till shows, row by row
// and summed: true halves, doubles just below a written half (2.675), the
// noise of sums on both sides of what a 12-digit reading absorbs, prices
// times quantities, negative amounts and NULL.
TEST_P(Dialect, AmountsRoundToTheCentAsTheTillRoundsThem)
{
    // Expected cents are not written out here: they come from money::cents, so the test demands
    // that SQL and C++ agree on each amount. A new awkward amount needs only to be added to this
    // list.
    std::vector<double> amounts = {0.125, 2.675, 1.005, 0.285, 36.8248, 20 - 19.9, 0.1 + 0.2, 36.825 - 1e-13,
                                   0.004, 0.005, 9.995, 99.999, 0, -0.0, -0.004, -2.675, -0.5, 19.9 - 20, 12.3408,
                                   50.519, 341.425, 1e-20, 123456789.995, 123456789.994, 999999999.994,
                                   999999999.995};
    // c runs from 0 to 2999, and each half adds seven amounts: itself, its negative and five close
    // neighbours.
    for (int c = 0; c < 3000; ++c) {
        const double half = (c + 0.5) / 100; // 0.005, 0.015 … 29.995 as their nearest doubles
        amounts.push_back(half);
        amounts.push_back(-half);
        amounts.push_back(std::nextafter(half, 0.0));
        amounts.push_back(std::nextafter(half, 1.0));
        // either side of the noise a 12-digit reading absorbs
        amounts.push_back(half * (1 - 4e-13));
        // At twelve digits 9.995 has eleven decimals, so a shift below 0.000000000005 disappears.
        // The factor 4e-13 moves it by about 4e-12 and it still reads 9.995; 6e-13 moves it by
        // about 6e-12 and it reads 9.99499999999. With a smaller leading digit, as in 1.005, both
        // shifts disappear.
        amounts.push_back(half * (1 - 6e-13));
        amounts.push_back(half * (1 + 6e-13));
    }
    // The fixed seed repeats the same amounts from run to run, so a failure can be reproduced.
    std::mt19937 random(20240305);
    std::uniform_int_distribution<int> price(1, 999999); // 0.0001 … 99.9999
    std::uniform_int_distribution<int> quantity(1, 60);
    // Four-decimal prices times whole quantities give sums such as 1.2345 * 7 = 8.6415, with the
    // binary noise real multiplication leaves.
    for (int i = 0; i < 3000; ++i)
        amounts.push_back(price(random) / 10000.0 * quantity(random));

    std::vector<QVariantList> rows;
    // Each amount is rounded first and whole cents are then added, which is exact. The order
    // matters: three amounts of 0.004 make 0 cents this way, but 1 cent if 0.012 were rounded at
    // the end.
    qint64 expectedSum = 0;
    for (size_t i = 0; i < amounts.size(); ++i) {
        // The name carries the index, M0, M1 and so on, so a row can be matched to its amount in
        // whatever order the query returns it.
        rows.push_back({QStringLiteral("M%1").arg(i), amounts[i]});
        expectedSum += money::cents(amounts[i]);
    }
    // A typed null, and nothing is added to expectedSum for it, so the SQL sum has to pass over
    // it.
    rows.push_back({QStringLiteral("NULL"), QVariant(QMetaType(QMetaType::Double))});
    db().insertRows(QStringLiteral("MZ_MXZ"), {QStringLiteral("MZNAME"), QStringLiteral("SUMJE")}, rows);

    const SqlDialect d = db().dialect();
    // The name filter keeps out the six rows from SetUp, whose amounts are not in expectedSum.
    QSqlQuery q = db().exec(QStringLiteral("SELECT MZNAME, SUMJE, %1 FROM MZ_MXZ WHERE MZNAME LIKE 'M%' OR MZNAME = 'NULL'")
                                .arg(dialect::centsOf(d, QStringLiteral("SUMJE"))));
    int seen = 0;
    while (q.next()) {
        ++seen;
        // This row must be taken out before the index is read from the name. Its cents stay NULL:
        // an unknown amount must not turn into 0.
        if (q.value(0).toString() == QLatin1String("NULL")) {
            EXPECT_TRUE(q.value(2).isNull());
            continue;
        }
        const double amount = amounts[q.value(0).toString().mid(1).toULongLong()];
        // If storing had changed the double, the cents below would be those of another number, so
        // the test stops here.
        ASSERT_EQ(q.value(1).toDouble(), amount) << "stored as given";
        // Seventeen digits identify a double exactly, so the message can tell a half from its
        // nearest neighbour.
        EXPECT_EQ(q.value(2).toLongLong(), money::cents(amount)) << qPrintable(QString::number(amount, 'g', 17));
    }
    // Without this count, a query that returned too few rows would pass unnoticed.
    EXPECT_EQ(seen, static_cast<int>(rows.size()));
    const QVariant sum =
        db().scalar(QStringLiteral("SELECT %1 FROM MZ_MXZ WHERE MZNAME LIKE 'M%' OR MZNAME = 'NULL'")
                        .arg(dialect::moneySum(d, QStringLiteral("SUMJE"))));
    // moneySum returns an amount and not cents, and it must be the very double that fromCents
    // gives. The next check turns it back into cents to show that nothing is lost on the way.
    EXPECT_EQ(sum.toDouble(), money::fromCents(expectedSum));
    EXPECT_EQ(money::cents(sum.toDouble()), expectedSum);
}

// The TEST_P bodies above run only through this instantiation, once for each back end.
ZORVEL_BOTH_BACKENDS(Dialect);

TEST(DialectText, NamesAndIdentifierGuard)
{
    EXPECT_EQ(dialectText(SqlDialect::Access), QStringLiteral("ACCESS"));
    EXPECT_EQ(dialectText(SqlDialect::SqlServer), QStringLiteral("SQLDB"));
    EXPECT_EQ(dialectFromDataType(QStringLiteral("SQLDB")), SqlDialect::SqlServer);
    // Only the exact spelling SQLDB selects the server; near misses such as "SQL" or lower-case
    // "sqldb" fall back to the embedded dialect without an error.
    for (const char* other : {"SQL", "", "sqldb", "ACCESS"})
        EXPECT_EQ(dialectFromDataType(QString::fromLatin1(other)), SqlDialect::Access) << other;

    // One qualifying dot and Chinese letters are allowed in a name.
    EXPECT_NO_THROW(dialect::isEmptyDate(SqlDialect::Access, QStringLiteral("m.SFDate")));
    EXPECT_NO_THROW(dialect::deleteFrom(SqlDialect::Access, QStringLiteral("MZ_CDMCUSER")));
    EXPECT_NO_THROW(dialect::emptyTable(SqlDialect::Access, QStringLiteral("收费代码")));
    // Names become part of the statement's text and cannot be bound like values, so the guard
    // throws on anything but a plain name: blanks, quotes, a semicolon, a leading digit, an empty
    // name or a second dot.
    for (const char* bad : {"SFDate; DROP TABLE MZ_GH", "a b", "x'", "", "1abc", "a.b.c"})
        EXPECT_THROW(dialect::isEmptyDate(SqlDialect::SqlServer, QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

TEST(DateText, NormalisingAndReading)
{
    // A day alone gains midnight, outer blanks go, and a T separator and fractional seconds are
    // reduced to the stored form. An impossible day such as 30 February gives an empty string; it
    // is not moved into March.
    EXPECT_EQ(normaliseStamp(QStringLiteral("2018-03-05")), QStringLiteral("2018-03-05 00:00:00"));
    EXPECT_EQ(normaliseStamp(QStringLiteral(" 2018-03-05 07:08:09 ")), QStringLiteral("2018-03-05 07:08:09"));
    EXPECT_EQ(normaliseStamp(QStringLiteral("2018-02-30")), QString());
    EXPECT_EQ(normaliseStamp(QStringLiteral("2018-03-05T07:08:09.000")), QStringLiteral("2018-03-05 07:08:09"));
    // ISO's 24:00 is the next day's midnight; typed, it is no time at all.
    for (const char* bad : {"2018-03-05 24:00:00", "2018-03-05T24:00:00"})
        EXPECT_EQ(normaliseStamp(QString::fromLatin1(bad)), QString()) << bad;
    EXPECT_EQ(normaliseStamp(QStringLiteral("yesterday")), QString());
    EXPECT_TRUE(isEmptyDate(QStringLiteral("1900-01-01")));
    EXPECT_TRUE(isEmptyDate(QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0)))));
    // One second past midnight is already a real time, and a null value, checked next, is not the
    // empty date either.
    EXPECT_FALSE(isEmptyDate(QStringLiteral("1900-01-01 00:00:01")));
    EXPECT_FALSE(isEmptyDate(QVariant()));
    // valOf skips leading blanks, reads the longest number and stops at the first character that
    // does not fit: -3.5e1 is -35 and the x is dropped. Nothing to read gives 0.
    EXPECT_EQ(valOf(QStringLiteral("  -3.5e1x")), -35.0);
    EXPECT_EQ(valOf(QStringLiteral(".5")), 0.5);
    EXPECT_EQ(valOf(QString()), 0.0);
}

// Lists read a stored stamp by position; every value reads as the date-time
// reading gives it, and what that cannot read is not read either.
TEST(DateText, DayAndTimeAsTheDateTimeReadingGivesThem)
{
    // Well-formed stamps stand beside ones that break a reading by position: a missing time,
    // single-digit fields, full-width digits, minute 60, and values that are already dates or
    // date-times, one of them in UTC.
    const QVariant values[] = {
        QStringLiteral("2018-03-05 07:08:09"), QStringLiteral(" 2018-03-05 07:08:09 "), QStringLiteral("1900-01-01 00:00:00"),
        QStringLiteral("2018-03-05"),          QStringLiteral("2018-03-05T07:08:09"),   QStringLiteral("2018-02-30 07:08:09"),
        QStringLiteral("2018-03-05 24:00:00"), QStringLiteral("2018-03-05 07:60:09"),   QStringLiteral("2018-3-5 7:8:9"),
        QStringLiteral("2018-03-05 07:08:0x"), QStringLiteral("２０１８-03-05 07:08:09"), QStringLiteral("0000-01-01 00:00:00"),
        QStringLiteral("yesterday"),           QString(),                               QVariant(),
        QVariant(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59))), QVariant(QDate(2026, 12, 15)),
        QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0))), QVariant(QDateTime()),
        QVariant(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0), Qt::UTC)),
    };
    for (const QVariant& v : values) {
        // The value is attached to any failure below, which the loop would otherwise leave
        // unnamed.
        SCOPED_TRACE(v.toString().toStdString());
        const QDateTime expected = readDateTime(v);
        QDate day;
        QTime time;
        // The two readers must first agree on whether there is a value at all; day and time are
        // compared only when there is one.
        ASSERT_EQ(readDayAndTime(v, &day, &time), expected.isValid());
        if (expected.isValid()) {
            EXPECT_EQ(day, expected.date());
            EXPECT_EQ(time, expected.time());
        }
    }
}

} // namespace
