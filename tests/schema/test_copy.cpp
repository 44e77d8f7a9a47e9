// An embedded clinic copied into an empty PostgreSQL database: every value
// of every table as it was, the counters and change counts with it, proven
// by counts and sums; refused targets, cut-off copies and values the server
// cannot hold leave the server as it was, and the file is never written.
#include "schema/SafetyRules.h"
#include "schema/ServerCopy.h"
#include "schema/Setup.h"
#include "schema/Tables.h"
#include "support/TestDb.h"

#include <QFile>
#include <QSqlQuery>

#include <cmath>
#include <sys/stat.h>

using namespace zorvel;
using zorvel::test::Backend;
using zorvel::test::TestDatabase;

namespace {

void serverAdmin(const QString& sql)
{
    Connection admin(zorvel::test::uniqueName(QStringLiteral("admin")));
    admin.configure(zorvel::test::serverSettings());
    admin.exec(sql);
}

// Every row of every table of the description, a line each in the order of
// its key, each value as text (stamps as "yyyy-MM-dd hh:mm:ss" on both
// sides, numbers in their shortest exact form).
QStringList everyRow(Connection& c)
{
    QStringList out;
    for (const schema::Table& t : schema::tables()) {
        QStringList columns;
        QString key;
        for (const schema::Column& col : t.columns) {
            const QString name = QString::fromUtf8(col.name);
            columns << (c.isServer() && col.kind == schema::Kind::DateTime ? QStringLiteral("CAST(%1 AS text)").arg(name)
                                                                           : name);
            if (col.kind == schema::Kind::Counter)
                key = name;
        }
        QSqlQuery q = c.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(columns.join(QStringLiteral(", ")), QString::fromUtf8(t.name), key));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(i);
                values << (v.isNull() ? QStringLiteral("<null>")
                           : v.typeId() == QMetaType::Double
                               ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                               : v.toString());
            }
            out << QString::fromUtf8(t.name) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return out;
}

QStringList serverTables(const TestDatabase& d)
{
    auto c = d.connect();
    return schema::existingTables(*c);
}

int serverExtensions(const TestDatabase& d)
{
    auto c = d.connect();
    return c->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension")).toInt();
}

// What stat() says of the database file and of its log (it opens neither):
// a reader for reading only leaves an empty log where there was none.
std::string stamp(const QString& file)
{
    struct stat s {};
    if (::stat(QFile::encodeName(file).constData(), &s) != 0)
        return "missing";
    struct stat log {};
    const bool logged = ::stat(QFile::encodeName(file + QStringLiteral("-wal")).constData(), &log) == 0;
    return std::to_string(s.st_size) + " " + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec)
        + " log " + std::to_string(logged ? log.st_size : 0);
}

const schema::CopiedTable& tableOf(const schema::CopyReport& r, const char* name)
{
    for (const schema::CopiedTable& t : r.tables)
        if (t.name == QLatin1String(name))
            return t;
    throw std::runtime_error(name);
}

// The file carries what a clinic's years put there: texts with tabs, line
// ends, backslashes, quotes and characters beyond the first plane, prices
// at full precision, a record of many lines, the ledger's last rows deleted
// (their keys are not given again), drug changes counted. Every value of
// every table comes out the same on the server; the counters go on past
// the file's highest keys, the change counts are the file's and count on.
TEST(CopyToServer, EveryValueOfEveryTableWithCountersAndChangeCounts)
{
    TestDatabase source(Backend::Sqlite);
    TestDatabase target(Backend::Postgres, false);
    auto s = source.connect();
    const QString awkward = QStringLiteral("王\t小\\明\n“乙”'s \r😀");
    s->exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZADDRESS, JE, GHCreateDate, GHYYDate, THDate) "
                           "VALUES (?, ?, ?, ?, ?, ?, NULL)"),
            {QStringLiteral("260301080001"), awkward, QString(), 0.1 + 0.2, QStringLiteral("2026-03-01 08:00:01"),
             QStringLiteral("2026-03-01 00:00:00")});
    s->exec(QStringLiteral("INSERT INTO MZ_BL (MZID, MZCFH, MZNAME, BLText) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("260301080001"), QStringLiteral("1"), awkward,
             QStringLiteral("主诉：头痛三天\\n\n").repeated(400)});
    const double prices[] = {1.0 / 3.0, 123456789.123456789, 1e-300, -0.0, 2.675};
    const QVariantList drugs = [&] {
        QVariantList out;
        QSqlQuery q = s->exec(QStringLiteral("SELECT BH FROM MZ_YD ORDER BY BH"));
        while (q.next() && out.size() < 5)
            out << q.value(0);
        return out;
    }();
    ASSERT_EQ(drugs.size(), 5);
    for (int i = 0; i < 5; ++i)
        s->exec(QStringLiteral("UPDATE MZ_YD SET GRDJ = ? WHERE BH = ?"), {prices[i], drugs[i]});
    for (int i = 0; i < 3; ++i)
        s->exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, LX, SL, CreateDate) VALUES (1, '药', '入库', ?, ?)"),
                {i + 0.5, QStringLiteral("2026-03-01 08:00:02")});
    const qint64 ledgerSeq = s->scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'MZ_KCLS'")).toLongLong();
    s->exec(QStringLiteral("DELETE FROM MZ_KCLS WHERE XH > ?"), {ledgerSeq - 2});
    s->exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = 4711"));
    const int counted = s->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = 'MZ_YD'")).toInt();
    ASSERT_GE(counted, 5);
    const QStringList before = everyRow(*s);
    const std::string stamps = stamp(source.settings().file);

    QList<schema::CopyProgress> seen;
    schema::CopyOptions options;
    options.progress = [&](const schema::CopyProgress& p) {
        seen << p;
        return true;
    };
    // The workstation's own connection stays open on the file meanwhile.
    const schema::CopyReport r = schema::copyToServer(source.settings().file, target.settings(), options);
    ASSERT_TRUE(r.committed) << r.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.equal());
    EXPECT_TRUE(r.leftOut.isEmpty()) << r.leftOut.join(QLatin1Char(' ')).toStdString();

    auto t = target.connect();
    EXPECT_EQ(everyRow(*t), before);
    EXPECT_EQ(stamp(source.settings().file), stamps);
    EXPECT_EQ(everyRow(*s), before);

    // The proof's figures are the tables' own, summed on each side.
    const schema::CopiedTable& yd = tableOf(r, "MZ_YD");
    EXPECT_EQ(yd.sourceRows, s->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toLongLong());
    EXPECT_EQ(yd.serverRows, t->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD")).toLongLong());
    const auto grdj = std::find_if(yd.sums.begin(), yd.sums.end(), [](const schema::CopiedSum& x) { return x.column == QLatin1String("GRDJ"); });
    ASSERT_NE(grdj, yd.sums.end());
    EXPECT_NEAR(grdj->server, t->scalar(QStringLiteral("SELECT SUM(GRDJ) FROM MZ_YD")).toDouble(), 1e-6);
    EXPECT_NEAR(grdj->source, s->scalar(QStringLiteral("SELECT TOTAL(GRDJ) FROM MZ_YD")).toDouble(), 1e-6);
    EXPECT_EQ(tableOf(r, "MZ_GHBH").sums.at(0).server, 4711);
    EXPECT_TRUE(r.lines().filter(QStringLiteral("MZ_GHBH")).value(0).contains(QStringLiteral("GHBH 4711 = 4711")))
        << r.lines().join(QLatin1Char('\n')).toStdString();

    // Keys go on past the highest the file ever gave, deleted rows included.
    EXPECT_EQ(t->scalar(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, LX, SL) VALUES (1, '入库', 1) RETURNING XH")).toLongLong(),
              ledgerSeq + 1);
    const qint64 lastVisit = s->scalar(QStringLiteral("SELECT MAX(XH) FROM MZ_GH")).toLongLong();
    EXPECT_EQ(t->scalar(QStringLiteral("INSERT INTO MZ_GH (MZID) VALUES ('x') RETURNING XH")).toLongLong(), lastVisit + 1);
    // The change counts were copied, not counted again, and count on.
    t->exec(QStringLiteral("UPDATE MZ_YD SET GRDJ = 2 WHERE BH = ?"), {drugs[0]});
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = 'MZ_YD'")).toInt(), counted + 1);

    // The progress goes forward through the rows, the indexes and the proof.
    ASSERT_FALSE(seen.isEmpty());
    int last = 0;
    for (const schema::CopyProgress& p : seen) {
        EXPECT_GE(p.percent(), last) << p.text().toStdString();
        last = p.percent();
    }
    EXPECT_EQ(seen.last().percent(), 100);
    EXPECT_EQ(seen.last().phase, schema::CopyProgress::Phase::Proof);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const schema::CopyProgress& p) {
        return p.phase == schema::CopyProgress::Phase::Rows && p.table == QLatin1String("MZ_SysFrxPath");
    }));
}

// A server database that already holds a clinic, or any of its tables, and a
// server whose encoding cannot hold the clinic's text are refused before
// anything is written: the target keeps its tables, rows and extensions.
TEST(CopyToServer, RefusesATargetThatCannotTakeTheClinic)
{
    TestDatabase source(Backend::Sqlite);
    struct Case {
        const char* what;
        std::function<ConnectionSettings()> make;
        const char* says;
    };
    TestDatabase clinic(Backend::Postgres, true);
    TestDatabase oneTable(Backend::Postgres, false);
    oneTable.connect()->exec(QStringLiteral("CREATE TABLE MZ_Register (HisName text)"));
    const QString latin1 = zorvel::test::uniqueName(QStringLiteral("zt_latin1"));
    const QString ascii = zorvel::test::uniqueName(QStringLiteral("zt_ascii"));
    serverAdmin(QStringLiteral("CREATE DATABASE %1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0").arg(latin1));
    serverAdmin(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0").arg(ascii));
    const Case cases[] = {
        {"a clinic", [&] { return clinic.settings(); }, "已经有门诊系统的表"},
        {"one of its tables", [&] { return oneTable.settings(); }, "已经有门诊系统的表"},
        {"LATIN1", [&] { return zorvel::test::serverSettings(latin1); }, "字符集是 LATIN1"},
        {"SQL_ASCII", [&] { return zorvel::test::serverSettings(ascii); }, "字符集是 SQL_ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectionSettings settings = c.make();
        Connection probe(zorvel::test::uniqueName(QStringLiteral("probe")));
        probe.configure(settings);
        const QStringList tablesBefore = schema::existingTables(probe);
        const int extensionsBefore = probe.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension")).toInt();
        const QStringList rowsBefore = tablesBefore.size() > 1 ? everyRow(probe) : QStringList();
        probe.close();
        try {
            schema::copyToServer(source.settings().file, settings);
            ADD_FAILURE() << "copied";
        } catch (const schema::SetupError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("没有复制任何数据"))) << e.message().toStdString();
        }
        EXPECT_EQ(schema::existingTables(probe), tablesBefore);
        EXPECT_EQ(probe.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension")).toInt(), extensionsBefore);
        if (!rowsBefore.isEmpty()) {
            EXPECT_EQ(everyRow(probe), rowsBefore);
        }
    }
    for (const QString& name : {latin1, ascii})
        serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));

    // A server older than the clinic's tables need is refused the same way.
    struct Server {
        int number;
        const char* version;
        const char* encoding;
        bool refused;
    };
    const Server servers[] = {
        {100023, "10.23", "UTF8", true}, {110000, "11.0", "UTF8", false}, {150018, "15.18", "utf8", false},
        {150018, "15.18", "EUC_CN", true}};
    for (const Server& v : servers) {
        SCOPED_TRACE(v.version);
        const QString why = schema::serverRefusal(v.number, QString::fromLatin1(v.version), QString::fromLatin1(v.encoding));
        EXPECT_EQ(!why.isEmpty(), v.refused) << why.toStdString();
        if (v.refused) {
            EXPECT_TRUE(why.contains(QString::fromLatin1(v.number < schema::kMinimumServerVersion ? v.version : v.encoding)))
                << why.toStdString();
        }
    }
}

// Stopped by the user, or its session killed on the server, in the middle
// of the rows (the ledger's turn, after the visits and the drugs): the
// server holds nothing of it, not even the extensions it made, and a copy
// started again goes through.
TEST(CopyToServer, AnInterruptedCopyLeavesTheTargetEmpty)
{
    TestDatabase source(Backend::Sqlite);
    enum class Cut { Cancelled, SessionKilled };
    for (const Cut cut : {Cut::Cancelled, Cut::SessionKilled}) {
        SCOPED_TRACE(cut == Cut::Cancelled ? "cancelled" : "session killed");
        TestDatabase target(Backend::Postgres, false);
        const int extensions = serverExtensions(target);
        QStringList copied;
        schema::CopyOptions options;
        options.progress = [&](const schema::CopyProgress& p) {
            if (p.phase != schema::CopyProgress::Phase::Rows || p.table != QLatin1String("MZ_KCLS")) {
                if (!p.table.isEmpty() && !copied.contains(p.table))
                    copied << p.table;
                return true;
            }
            if (cut == Cut::Cancelled)
                return false;
            serverAdmin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                            .arg(target.settings().database));
            return true;
        };
        bool stopped = false;
        try {
            schema::copyToServer(source.settings().file, target.settings(), options);
        } catch (const schema::CopyCancelled&) {
            stopped = cut == Cut::Cancelled;
        } catch (const DbError&) {
            stopped = cut == Cut::SessionKilled;
        }
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(copied.contains(QStringLiteral("MZ_YF"))) << copied.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(serverTables(target), QStringList());
        EXPECT_EQ(serverExtensions(target), extensions);

        const schema::CopyReport again = schema::copyToServer(source.settings().file, target.settings());
        EXPECT_TRUE(again.committed);
    }
}

// A file made before the prescription-safety rules (a clinic moved with
// zorvel-setup before its first login on this version) lacks their tables:
// the server's start with the rows a new clinic's have, as the upgrade at
// login gives such a file, instead of staying empty and checking nothing.
TEST(CopyToServer, AFileMadeBeforeTheSafetyRulesGetsTheRulesANewClinicStartsWith)
{
    TestDatabase source(Backend::Sqlite);
    TestDatabase target(Backend::Postgres, false);
    {
        auto s = source.connect();
        for (const char* table : schema::kRuleTables) {
            s->exec(QStringLiteral("DROP TABLE ") + QString::fromLatin1(table));
            s->exec(QStringLiteral("DELETE FROM MZ_YPBD WHERE BM = ?"), {QString::fromLatin1(table)});
        }
        s->exec(QStringLiteral("DROP TABLE ") + QString::fromLatin1(schema::kAllergyTable));
    }
    const schema::CopyReport r = schema::copyToServer(source.settings().file, target.settings());
    ASSERT_TRUE(r.committed) << r.lines().join(QLatin1Char('\n')).toStdString();

    auto t = target.connect();
    for (const schema::SuppliedRules& rules : schema::suppliedSafetyRules()) {
        SCOPED_TRACE(rules.table.toStdString());
        EXPECT_FALSE(tableOf(r, rules.table.toLatin1().constData()).inSource);
        EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + rules.table).toInt(), static_cast<int>(rules.rows.size()));
        EXPECT_EQ(tableOf(r, rules.table.toLatin1().constData()).serverRows, static_cast<qint64>(rules.rows.size()));
    }
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_JLSX WHERE YCMC = '细辛' AND ZDJL = 3")).toInt(), 1);
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(schema::kAllergyTable)).toInt(), 0);
    // The first login on the server counts the rule tables' changes from then on.
    schema::upgradeSchema(*t);
    const int counted = t->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = 'MZ_JLSX'")).toInt();
    t->exec(QStringLiteral("UPDATE MZ_JLSX SET ZDJL = 4 WHERE YCMC = '细辛'"));
    EXPECT_GT(t->scalar(QStringLiteral("SELECT BDCS FROM MZ_YPBD WHERE BM = 'MZ_JLSX'")).toInt(), counted);
}

// A value the server cannot hold stops the copy naming its table, column and
// row, and the server keeps nothing; the file is not changed.
TEST(CopyToServer, ValuesTheServerCannotHoldAreNamedAndNothingIsKept)
{
    struct Case {
        const char* what;
        const char* plant; // on the file, by SQLite itself
        const char* table;
        const char* column;
        const char* says;
    };
    const Case cases[] = {
        {"not UTF-8", "UPDATE MZ_User SET Headship = CAST(X'C328' AS TEXT) WHERE UserName = 'Admin'", "MZ_User",
         "Headship", "不是 UTF-8"},
        {"NUL", "UPDATE MZ_User SET Headship = CAST(X'41004200' AS TEXT) WHERE UserName = 'Admin'", "MZ_User", "Headship",
         "空字符"},
        {"text for a price", "UPDATE MZ_SFXM SET 单价 = 'abc' WHERE RID = (SELECT MIN(RID) FROM MZ_SFXM)", "MZ_SFXM",
         "单价", "不是数字"},
        {"beyond an integer", "UPDATE MZ_GHBH SET GHBH = 3000000000", "MZ_GHBH", "GHBH", "超出服务器整数的范围"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase source(Backend::Sqlite);
        TestDatabase target(Backend::Postgres, false);
        {
            auto s = source.connect();
            s->exec(QString::fromUtf8(c.plant));
        }
        const std::string stamps = stamp(source.settings().file);
        try {
            schema::copyToServer(source.settings().file, target.settings());
            ADD_FAILURE() << "copied";
        } catch (const schema::SetupError& e) {
            for (const char* part : {c.table, c.column, c.says, "没有复制任何数据"})
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(part))) << part << ": " << e.message().toStdString();
        }
        EXPECT_EQ(serverTables(target), QStringList());
        EXPECT_EQ(stamp(source.settings().file), stamps);
    }
}

} // namespace
