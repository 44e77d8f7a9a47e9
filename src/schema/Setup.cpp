#include "Setup.h"

#include "DemoData.h"
#include "MenuCommands.h"
#include "SafetyRules.h"
#include "SqliteFile.h"
#include "Tables.h"
#include "db/Base64.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Password.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSet>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvel::schema {

namespace {

const QString kDefaultClinicName = QStringLiteral("××××××");
const QString kDemoClinicName = QStringLiteral("仁和中西医结合门诊部");

struct SystemParameter {
    const char* type;
    const char* value;
    const char* notes;
};

const SystemParameter kSystemParameters[] = {
    {"默认挂号费", "0", "挂号登记时挂号费的默认值"},
    {"默认性别", "女", "挂号登记时性别的默认值"},
    {"处方打印份数", "1", "医生站保存处方后打印的份数"},
    {"收费单打印方式", "预览", "收费后收费单的输出方式：预览或打印"},
    {"库存下限提醒", "10", "药房库存低于此数量（零售单位）时提醒"},
    {"备份保留天数", "7", "每日备份保留最近几天的副本"},
    {"备份保留周数", "4", "另保留最近几周各自的第一份每日备份"},
    {"备份保留月数", "12", "另保留最近几个月各自的第一份每日备份"},
    {"备份磁盘余量", "2048", "备份后磁盘至少留出的空间（MB），不够时不备份"},
    {"效期预警天数", "90", "有效期在此天数以内的药品批号在效期与库存预警中列出，并在药房人员登录时提醒"},
    {"登录失败次数上限", "5", "同一操作员在统计时段内输错密码达此次数后，再登录须等待"},
    {"登录失败统计分钟数", "10", "统计输错密码次数的时段（分钟）"},
    {"登录等待秒数", "30", "达到上限后再登录须等待的秒数，此后每输错一次加倍"},
    {"登录最长等待秒数", "900", "加倍后的等待最长不超过此秒数"},
};

void insertSupplied(Connection& c, const SetupOptions& options)
{
    const QString now = nowStamp();
    c.exec(QStringLiteral("INSERT INTO MZ_GHBH (GHBH) VALUES (1)"));
    c.exec(QStringLiteral("INSERT INTO MZ_HMB (项目, 编号) VALUES (?, 1), (?, 1)"),
           {QStringLiteral("药品入库"), QStringLiteral("药品退货")});

    int xh = 0;
    for (const MenuCommand& m : rightsCommands())
        c.exec(QStringLiteral("INSERT INTO MZ_CDMC (XH, CDMCEN, CDMCCN, FLAG) VALUES (?, ?, ?, 0)"),
               {++xh, QString::fromUtf8(m.name), QString::fromUtf8(m.caption)});

    c.exec(QStringLiteral("INSERT INTO MZ_MedOffice (DM, PYM, ZDYM, MedOffice, UseFlag) VALUES (?, ?, ?, ?, ?)"),
           {QStringLiteral("00"), QStringLiteral("XXK"), QStringLiteral("00"), QStringLiteral("信息科"),
            QStringLiteral("启用")});
    c.exec(QStringLiteral("INSERT INTO MZ_User (UserId, UserName, MedOffice, UseFlag, PassWord, DocNurseType, "
                          "Headship, Distinction) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("0000"), QStringLiteral("Admin"), QStringLiteral("信息科"), QStringLiteral("启用"),
            password::hash(options.adminPassword), QString(), QStringLiteral("系统管理员"), QString()});

    // The charge items' categories every clinic starts from.
    const char* const categories[][2] = {{"01", "检查费"}, {"02", "化验费"}, {"03", "治疗费"}, {"04", "材料费"}};
    for (const auto& cat : categories)
        c.exec(QStringLiteral("INSERT INTO MZ_XMDL (代码, 项目大类) VALUES (?, ?)"),
               {QString::fromUtf8(cat[0]), QString::fromUtf8(cat[1])});

    QString clinic = options.clinicName.trimmed();
    if (clinic.isEmpty())
        clinic = options.demo ? kDemoClinicName : kDefaultClinicName;
    c.exec(QStringLiteral("INSERT INTO MZ_Register (HisName) VALUES (?)"), {clinic});

    xh = 0;
    for (const SystemParameter& p : kSystemParameters)
        c.exec(QStringLiteral("INSERT INTO MZ_System (xh, Type, Parameter, Notes) VALUES (?, ?, ?, ?)"),
               {++xh, QString::fromUtf8(p.type), QString::fromUtf8(p.value), QString::fromUtf8(p.notes)});

    xh = 0;
    for (const QString& name : reportTemplateNames()) {
        // The default templates are compiled into the program.
        QString frx;
        QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
        if (f.open(QIODevice::ReadOnly))
            frx = base64::encode(f.readAll());
        c.exec(QStringLiteral("INSERT INTO MZ_SysFrxPath (XH, FrxName, Frx, Flag, UpdateFlag, UpdateDate) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {++xh, name, frx, QStringLiteral("1"), QStringLiteral("否"), now});
    }
    insertSafetyRules(c);
}

} // namespace

const QStringList& reportTemplateNames()
{
    static const QStringList names = {
        QStringLiteral("门诊收费单"),   QStringLiteral("门诊中西药处方"), QStringLiteral("门诊中草药处方"),
        QStringLiteral("门诊病历"),     QStringLiteral("检查治疗单"),     QStringLiteral("药品入库单"),
        QStringLiteral("药品退货单"),   QStringLiteral("挂号交款报表"),   QStringLiteral("收费交款报表"),
        QStringLiteral("药品收入统计报表"),
    };
    return names;
}

QStringList existingTables(Connection& c)
{
    // The underscore is escaped because LIKE would otherwise take it for any character and also
    // hide a table called "sqlitedata". SQLite's own tables, such as sqlite_sequence, are left
    // out, so they do not make an empty database look used.
    QSqlQuery q = c.exec(c.isServer() ? QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                       "WHERE table_schema = current_schema() ORDER BY table_name")
                                      : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                       "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool hasClinicTables(Connection& c)
{
    // Letter case is ignored because PostgreSQL folds unquoted names: MZ_GH is listed there as
    // mz_gh.
    const QStringList existing = existingTables(c);
    for (const QString& name : tableNames())
        if (existing.contains(name, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {

// A charge's demand, as Charge reads it: per prescription and drug of the
// drug lines still open, the drug's describing values as the stock compares
// them (texts trimmed as the program trims them, none read as empty or 0),
// and the quantity. Sorted by its first three columns as the program takes
// them.
#define ZORVEL_CHARGE_DEMAND                                                                                             \
    "SELECT c.CFLR AS cflr, c.GG AS cgg, c.MZCFH AS mzcfh, "                                                            \
    "CAST(btrim(COALESCE(c.CFLR, ''), E' \\t\\n\\r\\f\\v\\u00a0\\u3000') AS citext) AS ypmc, "                          \
    "CAST(btrim(COALESCE(c.GG, ''), E' \\t\\n\\r\\f\\v\\u00a0\\u3000') AS citext) AS gg, "                              \
    "CAST(btrim(COALESCE(c.GRDW, ''), E' \\t\\n\\r\\f\\v\\u00a0\\u3000') AS citext) AS grdw, "                          \
    "CAST(btrim(COALESCE(c.LSDW, ''), E' \\t\\n\\r\\f\\v\\u00a0\\u3000') AS citext) AS lsdw, "                          \
    "COALESCE(c.CFL, 0) AS cfl, COALESCE(c.GRDJ, 0) AS grdj, COALESCE(c.GRDJCFH, 0) AS grdjcfh, "                       \
    "COALESCE(c.LSDJ, 0) AS lsdj, COALESCE(c.CFHDJ, 0) AS cfhdj, COALESCE(SUM(c.SL), 0) AS sl "                         \
    "FROM MZ_MXZ m JOIN MZ_CFXX c ON c.MZID = m.MZID AND c.MZCFH = m.MZCFH "                                           \
    "WHERE m.XH = ANY (drugs) AND m.SFDate = '1900-01-01' AND m.TFDate = '1900-01-01' "                                 \
    "GROUP BY c.MZCFH, c.CFLR, c.GG, c.GRDW, c.LSDJ, c.LSDW, c.CFL, c.GRDJ, c.GRDJCFH, c.CFHDJ"
// A batch y of the demand row d, compared as stock::matchOf() compares it.
#define ZORVEL_CHARGE_BATCH(d)                                                                                           \
    "y.YPMC = " d ".ypmc AND CAST(TRIM(y.GG) AS citext) = " d ".gg AND CAST(TRIM(y.GRDW) AS citext) = " d ".grdw "     \
    "AND CAST(TRIM(y.LSDW) AS citext) = " d ".lsdw AND y.CFL = " d ".cfl AND y.GRDJ = " d ".grdj "                     \
    "AND y.GRDJCFH = " d ".grdjcfh AND y.LSDJ = " d ".lsdj AND y.CFHDJ = " d ".cfhdj"

// The server's own functions, which actions call to be one round trip.
// zorvel_claim_prescription(visit, number): waits for the visit's other
// prescription saves (its registration's row lock, to the end of the
// transaction), then returns number when the visit has nothing under it yet
// and refuses the statement ("zorvel-number-taken") when it has. Each of its
// statements sees what was committed before it ran.
const char* const kServerFunctions[][2] = {
    {"zorvel_claim_prescription",
     "CREATE OR REPLACE FUNCTION zorvel_claim_prescription(visit citext, number citext) RETURNS text "
     "LANGUAGE plpgsql VOLATILE AS $zorvel$ BEGIN "
     "PERFORM 1 FROM MZ_GH WHERE MZID = visit FOR UPDATE; "
     "IF EXISTS (SELECT 1 FROM MZ_MXZ WHERE MZID = visit AND MZCFH = number) "
     "OR EXISTS (SELECT 1 FROM MZ_CFXX WHERE MZID = visit AND MZCFH = number) THEN "
     "RAISE EXCEPTION 'zorvel-number-taken'; END IF; RETURN number; END $zorvel$"},
    // zorvel_charge(visit, drug lines, lines, amounts, stock managed, day,
    // time, operator, ledger kind): a charge as one statement. Refuses the
    // statement ("zorvel-charge-stepwise", nothing written) when the visit is
    // withdrawn, a drug is short or a line is no longer open as read: the
    // caller then charges step by step, which says why. Otherwise the drug
    // lines' demand per prescription and drug, every matching batch locked
    // in the order of name, strength and RID, each demand taken from its
    // unexpired batches first-expiring first (not registered last) with a
    // ledger row per batch taken, and every line marked only while still
    // open with the amount read.
    {"zorvel_charge",
     "CREATE OR REPLACE FUNCTION zorvel_charge(visit citext, drugs bigint[], lines bigint[], amounts double precision[], "
     "managed boolean, day timestamp, at timestamp, op citext, lx citext) RETURNS integer "
     "LANGUAGE plpgsql VOLATILE AS $zorvel$ DECLARE d record; b record; wanted double precision; "
     "nothing double precision; part double precision; n integer; BEGIN "
     "PERFORM 1 FROM MZ_GH WHERE MZID = visit AND THOperator IS NOT NULL AND TRIM(THOperator) <> '' FOR UPDATE; "
     "IF FOUND THEN RAISE EXCEPTION 'zorvel-charge-stepwise'; END IF; "
     "IF managed AND cardinality(drugs) > 0 THEN "
     "PERFORM 1 FROM MZ_YF y JOIN (" ZORVEL_CHARGE_DEMAND ") dm ON " ZORVEL_CHARGE_BATCH("dm")
     " ORDER BY y.YPMC, y.GG, y.RID FOR UPDATE OF y; "
     "FOR d IN " ZORVEL_CHARGE_DEMAND " ORDER BY 1, 2, 3 LOOP "
     "wanted := d.sl; nothing := 1e-9 * greatest(1.0, abs(d.sl)); "
     "FOR b IN SELECT y.RID, COALESCE(y.CFHSL, 0) AS q FROM MZ_YF y WHERE " ZORVEL_CHARGE_BATCH("d")
     " AND (y.YXQ IS NULL OR y.YXQ >= day) ORDER BY (y.YXQ IS NULL), date_trunc('day', y.YXQ), y.RID LOOP "
     "EXIT WHEN wanted <= nothing; CONTINUE WHEN b.q <= nothing; part := least(b.q, wanted); "
     "WITH t AS (UPDATE MZ_YF SET CFHSL = CFHSL - part WHERE RID = b.RID AND CFHSL >= part RETURNING RID, YPMC, GG) "
     "INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, MZID, MZCFH, DJH, Operator, CreateDate) "
     "SELECT RID, YPMC, GG, lx, -part, NULLIF(visit, ''), NULLIF(d.mzcfh, ''), NULL, op, at FROM t; "
     "GET DIAGNOSTICS n = ROW_COUNT; IF n <> 1 THEN RAISE EXCEPTION 'zorvel-charge-stepwise'; END IF; "
     "wanted := wanted - part; END LOOP; "
     "IF wanted > nothing THEN RAISE EXCEPTION 'zorvel-charge-stepwise'; END IF; END LOOP; END IF; "
     "FOR i IN 1 .. COALESCE(cardinality(lines), 0) LOOP "
     "UPDATE MZ_MXZ SET SFDate = at, SFOperator = op WHERE XH = lines[i] AND SUMJE = amounts[i] "
     "AND SFDate = '1900-01-01' AND TFDate = '1900-01-01'; "
     "GET DIAGNOSTICS n = ROW_COUNT; IF n <> 1 THEN RAISE EXCEPTION 'zorvel-charge-stepwise'; END IF; END LOOP; "
     "RETURN 1; END $zorvel$"},
};

QStringList missingServerFunctions(Connection& c)
{
    QStringList out;
    if (!c.isServer())
        return out;
    for (const auto& [name, sql] : kServerFunctions)
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = ? AND pronamespace = "
                                    "(SELECT oid FROM pg_namespace WHERE nspname = current_schema())"), {QString::fromLatin1(name)}).toInt()
            == 0)
            out << QString::fromLatin1(sql);
    return out;
}

} // namespace

void createSchema(Connection& c)
{
    for (const QString& sql : createStatements(c.dialect()))
        c.exec(sql);
    for (const QString& sql : missingServerFunctions(c))
        c.exec(sql);
}

namespace {

// The columns of every table, by the table's name in lower case.
QHash<QString, QStringList> existingColumns(Connection& c)
{
    QSqlQuery q = c.exec(c.isServer() ? QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                       "WHERE table_schema = current_schema()")
                                      : QStringLiteral("SELECT m.name, p.name FROM sqlite_master m "
                                                       "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    QHash<QString, QStringList> out;
    while (q.next())
        out[q.value(0).toString().toLower()] << q.value(1).toString();
    return out;
}

// What the prescription-safety checks add: the columns of the tables that
// have them, the rule tables (their supplied rows follow once they are made,
// newRuleTables names them), the patients' allergies and the rule tables'
// change counts.
QStringList missingSafetySteps(Connection& c, const QStringList& tables, QStringList* newRuleTables)
{
    QStringList out;
    const QHash<QString, QStringList> columns = existingColumns(c);
    for (const QString& table : tables)
        if (tableNames().contains(table, Qt::CaseInsensitive))
            out << addColumnStatements(c.dialect(), table, columns.value(table.toLower()));
    bool counted = tables.contains(QStringLiteral("MZ_YPBD"), Qt::CaseInsensitive);
    for (const char* table : kRuleTables) {
        const QString t = QString::fromLatin1(table);
        if (tables.contains(t, Qt::CaseInsensitive))
            continue;
        out << createTableStatements(c.dialect(), t);
        if (newRuleTables)
            *newRuleTables << t;
        counted = false;
    }
    if (!tables.contains(QString::fromLatin1(kAllergyTable), Qt::CaseInsensitive))
        out << createTableStatements(c.dialect(), QString::fromLatin1(kAllergyTable));
    const QStringList triggers = ruleChangeTriggers(c.isServer());
    if (counted) {
        QStringList marks(triggers.size(), QStringLiteral("lower(?)"));
        QVariantList binds;
        for (const QString& t : triggers)
            binds << t;
        const QString in = marks.join(QStringLiteral(", "));
        counted = c.scalar((c.isServer() ? QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE lower(tgname) IN (%1)")
                                         : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                                          "AND lower(name) IN (%1)"))
                               .arg(in),
                           binds)
                          .toInt()
                == triggers.size();
        QVariantList tableBinds;
        for (const char* table : kRuleTables)
            tableBinds << QString::fromLatin1(table);
        counted = counted
            && c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPBD WHERE BM IN (%1)")
                            .arg(QStringList(tableBinds.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                        tableBinds)
                       .toInt()
                == tableBinds.size();
    }
    if (!counted)
        out << ruleChangeStatements(c.isServer());
    return out;
}

QSet<QString> existingIndexes(Connection& c)
{
    QSqlQuery q = c.exec(c.isServer()
                             ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
                             : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    QSet<QString> out;
    while (q.next())
        out.insert(q.value(0).toString().toLower());
    return out;
}

} // namespace

void upgradeSchema(Connection& c, const std::function<void()>& starting)
{
    const QString counts = QStringLiteral("MZ_YPBD");
    auto missingSteps = [&](QStringList* newRuleTables) {
        QStringList out;
        const QStringList tables = existingTables(c);
        const QString changedRows = QString::fromLatin1(kChangedRowsTable);
        if (!tables.contains(counts, Qt::CaseInsensitive))
            out << createTableStatements(c.dialect(), counts);
        if (!tables.contains(changedRows, Qt::CaseInsensitive))
            out << createTableStatements(c.dialect(), changedRows) << drugChangeStatements(c.dialect());
        else if (c.isServer()) {
            // Counted before a TRUNCATE was: the count statements made anew.
            for (const char* table : kChangeCountedTables)
                if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE lower(tgname) = lower(?)"),
                             {emptiedTrigger(QString::fromLatin1(table))})
                        .toInt()
                    == 0) {
                    out << drugChangeStatements(c.dialect());
                    break;
                }
        }
        // Tables added since, each with its indexes.
        for (const char* added : kAddedTables)
            if (!tables.contains(QString::fromLatin1(added), Qt::CaseInsensitive))
                out << createTableStatements(c.dialect(), QString::fromLatin1(added));
        if (!c.isServer() && !tables.contains(QString::fromLatin1(kPharmacySearchTable), Qt::CaseInsensitive))
            out << pharmacySearchStatements(c.dialect());
        out << missingSafetySteps(c, tables, newRuleTables);
        // The server's index of pieces only where its extension is there or
        // may be installed by this user: without it the search walks.
        bool trigram = true;
        if (c.isServer() && c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension WHERE extname = 'pg_trgm'")).toInt() == 0) {
            trigram = c.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_available_extensions WHERE name = 'pg_trgm') "
                                              "AND has_database_privilege(current_database(), 'CREATE') "
                                              "AND (current_setting('server_version_num')::int >= 130000 "
                                              "OR (SELECT rolsuper FROM pg_roles WHERE rolname = current_user))"))
                          .toBool();
            if (trigram)
                out << QString::fromLatin1(kTrigramExtension);
        }
        const QSet<QString> existing = existingIndexes(c);
        for (const IndexStatement& ix : indexStatements(c.dialect()))
            if (!existing.contains(ix.name.toLower()) && !out.contains(ix.sql) && (trigram || !ix.trigram)) {
                out << ix.sql;
                // The embedded file's planner weighs indexes by their
                // statistics once it has any: a new index gets its own. The
                // server keeps statistics of an index's expressions, taken
                // with its table's.
                if (!c.isServer()
                    && c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"))
                               .toInt()
                        > 0)
                    out << QStringLiteral("ANALYZE ") + ix.name;
                else if (c.isServer() && ix.sql.contains(QStringLiteral("CAST("))
                         && !out.contains(QStringLiteral("ANALYZE ") + ix.table))
                    out << QStringLiteral("ANALYZE ") + ix.table;
            }
        out << missingServerFunctions(c);
        return out;
    };
    if (missingSteps(nullptr).isEmpty())
        return;
    if (starting)
        starting();
    Transaction t(c);
    if (c.isServer())
        // Another workstation may be upgrading: wait for it, then look again.
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(3870217520)"));
    QStringList newRuleTables;
    for (const QString& sql : missingSteps(&newRuleTables))
        c.exec(sql);
    // A rule table starts with the rows a new clinic's has.
    for (const QString& table : newRuleTables)
        insertSafetyRules(c, table);
    t.commit();
}

QStringList addMissingSettings(Connection& c)
{
    const auto missing = [&c] {
        QSet<QString> present;
        QSqlQuery q = c.exec(QStringLiteral("SELECT Type FROM MZ_System"));
        while (q.next())
            present.insert(q.value(0).toString().trimmed());
        QList<const SystemParameter*> out;
        for (const SystemParameter& p : kSystemParameters)
            if (!present.contains(QString::fromUtf8(p.type)))
                out << &p;
        return out;
    };
    // Every login asks; only a database that lacks rows is written to.
    if (missing().isEmpty())
        return {};
    Transaction t(c);
    if (c.isServer())
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(3870217520)"));
    int xh = c.scalar(QStringLiteral("SELECT COALESCE(MAX(xh), 0) FROM MZ_System")).toInt();
    QStringList added;
    for (const SystemParameter* p : missing()) {
        c.exec(QStringLiteral("INSERT INTO MZ_System (xh, Type, Parameter, Notes) VALUES (?, ?, ?, ?)"),
               {++xh, QString::fromUtf8(p->type), QString::fromUtf8(p->value), QString::fromUtf8(p->notes)});
        added << QString::fromUtf8(p->type);
    }
    t.commit();
    return added;
}

void insertSuppliedRows(Connection& c, const SetupOptions& options)
{
    insertSupplied(c, options);
    // The demo rows build on the supplied ones. Passing the hash function in gives passwords
    // hashed through it the same form as Admin's.
    if (options.demo)
        insertDemoData(c, [](const QString& pw) { return password::hash(pw); });
}

Inspection inspectEmbedded(const QString& path, const std::function<bool()>& keepGoing)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return {Existing::NotADatabase, {}};
    // A database whose changes still sit in its write-ahead log is not empty.
    if (info.size() == 0 && QFileInfo(path + QStringLiteral("-wal")).size() == 0)
        return {Existing::EmptyFile, {}};
    // Only SQLite opens the file (a program may have it open): its first read
    // checks the header. Closing, it writes the log back and removes the log
    // and index files only when no other connection has the file open.
    SqliteFile file(info.absoluteFilePath());
    if (!file.isOpen())
        return {Existing::Damaged, file.error()};
    if (keepGoing)
        sqlite3_progress_handler(
            file.handle(), 100000,
            [](void* ask) { return (*static_cast<const std::function<bool()>*>(ask))() ? 0 : 1; },
            const_cast<std::function<bool()>*>(&keepGoing));
    QStringList verdict;
    if (!file.column("PRAGMA quick_check", verdict))
        return file.notADatabase() ? Inspection{Existing::NotADatabase, {}} : Inspection{Existing::Damaged, file.error()};
    if (verdict.value(0) != QLatin1String("ok"))
        return {Existing::Damaged, verdict.value(0, QStringLiteral("no answer"))};
    QStringList tables;
    if (!file.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                     "ORDER BY name",
                     tables))
        return {Existing::Damaged, file.error()};
    if (tables.isEmpty())
        return {Existing::EmptyDatabase, {}};
    for (const QString& name : tableNames())
        if (tables.contains(name, Qt::CaseInsensitive))
            return {Existing::Clinic, {}};
    return {Existing::OtherDatabase,
            tables.mid(0, 5).join(QStringLiteral(", ")) + (tables.size() > 5 ? QStringLiteral(" …") : QString())};
}

FileUse embeddedFileUse(const QString& path)
{
    FileUse use;
    if (!QFileInfo(path).isFile())
        return use;
    // Every connection to a database in WAL mode (the clinic's file is made
    // so, and its backups are copies of it) holds SQLite's shared lock on the
    // file from its first read until it closes, idle or not: SQLite counts on
    // it too, removing the log only when the connection that closes gets the
    // exclusive lock. So the exclusive lock is free exactly when nobody has
    // the file open, on any computer whose file system carries the locks that
    // sharing the file needs anyway, and whatever program it is. (A lock file
    // of this program's own would miss every other program using SQLite.)
    SqliteFile file(path);
    if (!file.isOpen() || file.lockExclusively())
        return use;
    use.open = true;
    use.localHolders = SqliteFile::localLockHolders(path);
    return use;
}

void requireUnused(const QString& path)
{
    const FileUse use = embeddedFileUse(path);
    if (!use.open)
        return;
    const QStringList& holders = use.localHolders;
    throw SetupError(QStringLiteral("数据库 %1 正在被另一个程序使用：有连接持有它的 SQLite 共享锁%2。\n"
                                    "请先在每一台工作站上退出 ZORVEL（以及其他打开这个文件的程序），再试一次。\n"
                                    "%1 is in use by another program: a connection holds SQLite's shared lock on it%3. "
                                    "Close ZORVEL on every workstation first, then try again.")
                         .arg(path,
                              holders.isEmpty() ? QString() : QStringLiteral("（本机进程 %1）").arg(holders.join(QStringLiteral("、"))),
                              holders.isEmpty() ? QString() : QStringLiteral(" (local process %1)").arg(holders.join(QStringLiteral(", ")))));
}

namespace {

const QString kTempSuffix = QStringLiteral(".new");

// Hidden build files: ".<name>.<pid>-<id>.new" and their journals.
QString tempPrefix(const QFileInfo& target)
{
    return QStringLiteral(".") + target.fileName() + QLatin1Char('.');
}

// Removes the hidden build files of runs that are no longer alive.
void removeLeftovers(const QFileInfo& target)
{
    const QDir dir = target.absoluteDir();
    const QString prefix = tempPrefix(target);
    // The last wildcard also catches the journals, such as ".new-wal". Hidden is needed because
    // the names begin with a dot.
    const QStringList names = dir.entryList({prefix + QStringLiteral("*") + kTempSuffix + QStringLiteral("*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        bool ok = false;
        // For the target clinic.db, ".clinic.db.4711-ab.new" loses its prefix and leaves
        // "4711-ab.new", so the number is 4711. Signal 0 only asks whether that process exists,
        // and EPERM means it does but belongs to another user. A name without a readable number
        // counts as left over.
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // A number taken over by this very run is left over from an earlier one.
        const bool alive = ok && pid > 0 && pid != QCoreApplication::applicationPid()
            && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (!alive)
            QFile::remove(dir.filePath(name));
    }
}

// Keeps from beside to: the same file under a second name when the file
// system allows it, else a copy.
bool keep(const QString& from, const QString& to)
{
    // A second name is enough because setupEmbedded replaces the target by renaming another file
    // over it, which leaves the old content untouched under the backup name.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return QFile::copy(from, to);
}

// The "-shm" file is not kept, as SQLite can rebuild it from the log.
const char* const kJournals[] = {"-wal", "-journal"};

// Gives a text for the four findings that setupEmbedded refuses without force, and an empty string
// for the others. The two-value arg fills both places in one pass, so a "%2" within a path stays
// as it is.
QString refusal(const QString& path, const Inspection& i)
{
    const QString keepNote = QStringLiteral("确认要换成新的门诊数据库请加 --force（原文件会保留为 %1.bak-<时间>）。\n"
                                            "Use --force to replace it; the old file is kept as %1.bak-<time>.")
                                 .arg(path);
    switch (i.found) {
    case Existing::Clinic:
        return QStringLiteral("数据库 %1 已存在，未做任何修改。\n%1 already holds a clinic database; nothing was changed.\n")
                   .arg(path)
            + keepNote;
    case Existing::OtherDatabase:
        return QStringLiteral("%1 是其他程序的数据库（其中有表 %2），未做任何修改。\n%1 is a database of another program "
                              "(tables %2); nothing was changed.\n")
                   .arg(path, i.detail)
            + keepNote;
    case Existing::Damaged:
        return QStringLiteral("%1 是损坏的数据库（%2），未做任何修改。\n%1 is a damaged database (%2); nothing was changed.\n")
                   .arg(path, i.detail)
            + keepNote;
    case Existing::NotADatabase:
        return QStringLiteral("%1 不是数据库文件（没有 SQLite 文件头），未做任何修改。\n%1 is not a database file (no SQLite "
                              "header); nothing was changed.\n")
                   .arg(path)
            + keepNote;
    default:
        return {};
    }
}

} // namespace

void createPrivateFile(const QString& file, const QString& folder)
{
    struct stat info {};
    // A folder that cannot be examined counts as not shared, which gives the narrower mode.
    const bool shared = ::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & S_ISGID) != 0;
    // With a umask of 022, open would turn 0660 into 0640; fchmod below restores it.
    const mode_t mode = shared ? 0660 : 0600;
    // O_EXCL makes the call fail when the name exists, even as a symbolic link, so no other file
    // is ever opened here.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw SetupError(QStringLiteral("无法在 %1 中创建文件：%2 / cannot create a file there")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    const bool ok = ::fchmod(fd, mode) == 0; // the umask may have taken group rights away
    ::close(fd);
    // The file stays behind in this case; setupEmbedded removes it in its catch block.
    if (!ok)
        throw SetupError(QStringLiteral("无法设置 %1 的权限 / cannot set permissions").arg(file));
}

QString keepAside(const QString& path, const QString& label)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString base = file + QLatin1Char('.') + label + QLatin1Char('-')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString backup = base;
    // A taken name gets "-2", then "-3" and so on. The log's name is tested too, so that a log
    // left without its main file is not joined to this backup.
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo::exists(backup + QStringLiteral("-wal")); ++n)
        backup = base + QStringLiteral("-%1").arg(n);
    // The journals first: a backup is never without the changes they hold.
    for (const char* j : kJournals) {
        const QString journal = file + QLatin1String(j);
        if (QFileInfo::exists(journal) && !keep(journal, backup + QLatin1String(j)))
            throw SetupError(QStringLiteral("无法保留 %1 / cannot keep the journal").arg(journal));
    }
    if (!keep(file, backup))
        throw SetupError(QStringLiteral("无法把 %1 保留为 %2，未做任何修改 / cannot keep a backup, nothing changed")
                             .arg(file, backup));
    return backup;
}

EmbeddedResult setupEmbedded(const QString& path, const SetupOptions& options)
{
    const QFileInfo target(QFileInfo(path).absoluteFilePath());
    if (!QDir().mkpath(target.absolutePath()))
        throw SetupError(QStringLiteral("无法创建目录 %1").arg(target.absolutePath()));
    if (target.exists() && !target.isFile())
        throw SetupError(QStringLiteral("%1 不是文件 / is not a file").arg(path));
    removeLeftovers(target);

    const Inspection found = inspectEmbedded(target.absoluteFilePath());
    const bool replaces = found.found != Existing::Nothing && found.found != Existing::EmptyFile
        && found.found != Existing::EmptyDatabase;
    if (replaces && !options.force)
        throw SetupError(refusal(path, found));

    const QString temp = target.absolutePath() + QLatin1Char('/') + tempPrefix(target)
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128) + kTempSuffix;
    auto removeTemp = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    EmbeddedResult result;
    try {
        createPrivateFile(temp, target.absolutePath());
        {
            Connection c(QStringLiteral("zorvel-setup-embedded-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
            c.configure(ConnectionSettings::embedded(temp, true));
            c.ensureOpen();
            c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            Transaction t(c);
            createSchema(c);
            insertSuppliedRows(c, options);
            t.commit();
            c.close();
        }
        if (replaces) {
            // A program that still has the file open would go on writing
            // into the file kept aside.
            requireUnused(target.absoluteFilePath());
            result.backup = keepAside(target.absoluteFilePath(), QStringLiteral("bak"));
        }
        const QString file = target.absoluteFilePath();
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
            throw SetupError(QStringLiteral("无法写入 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        removeTemp();
        throw;
    }
    removeTemp();
    return result;
}

void setupServer(const ConnectionSettings& settings, const SetupOptions& options)
{
    Connection c(QStringLiteral("zorvel-setup-server"));
    c.configure(settings);
    c.ensureOpen();
    // The look, the drops and the new tables share one transaction. PostgreSQL also undoes table
    // changes, so a failure before the commit leaves the old tables in place.
    Transaction t(c);
    if (hasClinicTables(c)) {
        if (!options.force)
            throw SetupError(QStringLiteral("数据库 %1 中已有门诊系统的表，未做任何修改（需要重建请加 --force）")
                                 .arg(settings.database));
        // Only tables on the clinic's own list are dropped; others in the schema stay. No backup
        // is made here, unlike in setupEmbedded.
        for (const QString& sql : dropStatements(c.dialect()))
            c.exec(sql);
    }
    createSchema(c);
    insertSuppliedRows(c, options);
    t.commit();
}

} // namespace zorvel::schema
