/*
 * Shares one immutable rule set per named connection and database, so a caller holding a pointer
 * goes on with its rules unchanged while a newer set takes their place. readRules turns the tables
 * into rows, load pairs the rules built from them with the change counts, and store publishes both
 * under one mutex. rulesOf answers from memory when it can; refreshed compares the counts first.
 * When a load fails with DbError, the rules already kept or the supplied ones serve instead.
 */
#include "RuleStore.h"

#include "db/Connection.h"
#include "schema/SafetyRules.h"

#include <QHash>
#include <QSqlQuery>
#include <mutex>

namespace zorvel::safety {

namespace {

using Counts = QHash<QString, qint64>;

struct Kept {
    std::shared_ptr<const Rules> rules;
    Counts counts;
};

std::mutex lock;
// The caller holds lock while it uses the map or an iterator into it, and copies out what it needs
// before letting go, since another thread may replace or clear the entries.
QHash<QString, Kept>& kept()
{
    static QHash<QString, Kept> k;
    return k;
}

// The connection and the database it is on.
QString placeOf(Connection& c)
{
    const ConnectionSettings& s = c.settings();
    return c.database().connectionName() + QLatin1Char('|')
        + (c.isServer() ? QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(s.database) : s.file);
}

// The counts of the rule tables and of the dictionary, which holds the
// drugs' allergy classes; none when they cannot be read.
std::optional<Counts> readCounts(Connection& c)
{
    QVariantList tables;
    for (const char* t : schema::kRuleTables)
        tables << QString::fromLatin1(t);
    tables << QStringLiteral("MZ_YD");
    try {
        QSqlQuery q = c.exec(QStringLiteral("SELECT BM, BDCS FROM MZ_YPBD WHERE BM IN (%1)")
                                 .arg(QStringList(tables.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                             tables);
        Counts out;
        while (q.next())
            out.insert(q.value(0).toString().trimmed().toUpper(), q.value(1).toLongLong());
        return out;
    } catch (const DbError&) {
        return std::nullopt;
    }
}

std::shared_ptr<const Rules> shippedRules()
{
    static const std::shared_ptr<const Rules> rules = std::make_shared<const Rules>(Rules::shipped());
    return rules;
}

// The rules and the counts they hold every change up to (read first: a
// change committed meanwhile is read again next time); none when the rules
// cannot be read.
std::optional<Kept> load(Connection& c)
{
    Kept k;
    // Unreadable counts become an empty set, which differs from any non-empty one, so the next
    // refreshed() that reads some counts loads the rules again.
    k.counts = readCounts(c).value_or(Counts());
    try {
        k.rules = std::make_shared<const Rules>(readRules(c));
    } catch (const DbError&) {
        return std::nullopt;
    }
    return k;
}

std::shared_ptr<const Rules> store(Connection& c, Kept k)
{
    std::lock_guard<std::mutex> g(lock);
    kept().insert(placeOf(c), k);
    return k.rules;
}

} // namespace

RuleRows readRules(Connection& c)
{
    RuleRows rows;
    for (const schema::SuppliedRules& t : schema::suppliedSafetyRules()) {
        // The order by RID settles ties: of equally strict pregnancy rules for a herb, or equal
        // dose limits, Rules keeps the first row.
        QSqlQuery q = c.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY RID").arg(t.columns.join(QStringLiteral(", ")), t.table));
        std::vector<QVariantList> read;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < t.columns.size(); ++i)
                row << q.value(i);
            read.push_back(std::move(row));
        }
        rows.add(t.table, t.columns, read);
    }
    QSqlQuery q = c.exec(QStringLiteral("SELECT DM, %1 FROM MZ_YD WHERE %1 IS NOT NULL AND %1 <> ''")
                             .arg(QString::fromLatin1(schema::kDrugAllergyColumn)));
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        const QString cls = q.value(1).toString().trimmed();
        if (!code.isEmpty() && !cls.isEmpty())
            rows.drugClasses.insert(code, cls);
    }
    return rows;
}

std::shared_ptr<const Rules> loadAtLogin(Connection& c)
{
    // The supplied rules go in with empty counts, so they too give way once counts and tables can
    // be read.
    return store(c, load(c).value_or(Kept{shippedRules(), {}}));
}

std::shared_ptr<const Rules> rulesOf(Connection& c)
{
    {
        // The lock ends with this block because loadAtLogin takes it again in store, and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> g(lock);
        const auto it = kept().constFind(placeOf(c));
        if (it != kept().constEnd())
            return it->rules;
    }
    return loadAtLogin(c);
}

std::shared_ptr<const Rules> refreshed(Connection& c)
{
    Kept now;
    {
        std::lock_guard<std::mutex> g(lock);
        const auto it = kept().constFind(placeOf(c));
        if (it == kept().constEnd())
            now.rules = nullptr;
        else
            now = *it;
    }
    if (!now.rules)
        return loadAtLogin(c);
    // Asked without the lock, so a slow statement does not hold up rulesOf() in other threads.
    const std::optional<Counts> counts = readCounts(c);
    if (!counts || *counts == now.counts)
        return now.rules;
    const std::optional<Kept> read = load(c);
    // After a failed read the entry keeps its old counts, so the next call sees the difference and
    // tries again.
    return read ? store(c, *read) : now.rules;
}

void forgetAll()
{
    std::lock_guard<std::mutex> g(lock);
    kept().clear();
}

} // namespace zorvel::safety
