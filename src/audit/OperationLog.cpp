#include "OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QSysInfo>

#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace zorvel::audit {

Actor::Actor(QString dept, QString op, QString host)
    : department(std::move(dept))
    , operatorName(std::move(op))
    , workstation(std::move(host))
{
}

QString workstationName()
{
    static const QString name = QSysInfo::machineHostName();
    return name;
}

namespace {

QString cut(const QString& text)
{
    return text.size() > kTextLimit ? text.left(kTextLimit - 1) + QStringLiteral("…") : text;
}

// Every value as its length in UTF-8 bytes, a colon, the bytes and a line
// end; an unset number as "-": no two different rows serialise alike.
void addText(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

void addNumber(QByteArray& out, const std::optional<double>& v)
{
    if (!v)
        out += "-\n";
    else
        addText(out, QString::number(*v, 'g', 17));
}

QVariant numberValue(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

QString rowHash(const Row& r)
{
    QByteArray data("ZORVEL-CZRZ-1\n");
    addText(data, QString::number(r.chain));
    addText(data, QString::number(r.place));
    for (const QString* t : {&r.time, &r.workstation, &r.department, &r.operatorName, &r.action, &r.visit,
                             &r.prescription, &r.document, &r.table, &r.key})
        addText(data, *t);
    addNumber(data, r.amount);
    addNumber(data, r.quantity);
    addText(data, r.before);
    addText(data, r.after);
    addText(data, r.previousHash);
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString changeText(const QString& column, const QVariant& before, const QVariant& after)
{
    const auto shown = [](const QVariant& v) {
        return v.isNull() ? QStringLiteral("（空）") : v.toString().trimmed();
    };
    return QStringLiteral("%1: %2 → %3").arg(column, shown(before), shown(after));
}

namespace {

const QString kColumns = QStringLiteral(
    "LH, LXH, CZSJ, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, SL, XGQ, XGH, QHash, Hash");

// Raises the chain's end by n and returns the place and hash it held: on the
// server the end row stays locked to the commit. The first row of a log
// makes every chain's end (noting the log's start); an end removed by hand
// is made again from its chain's last row.
std::pair<qint64, QString> takePlaces(Connection& c, int chain, int n)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlQuery q = c.exec(QStringLiteral("UPDATE MZ_CZRZWZ SET XH = XH + ? WHERE ID = ? RETURNING XH, Hash"), {n, chain});
        if (q.next())
            return {q.value(0).toLongLong() - n, q.value(1).toString()};
        q.finish();
        // The stock ledger's last row then (a database older than the
        // ledger has none yet).
        const bool ledger = c.scalar(c.isServer() ? QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = "
                                                                   "current_schema() AND tablename = 'mz_kcls'")
                                                  : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                                                   "'table' AND name = 'MZ_KCLS' COLLATE NOCASE"))
                                .toInt()
            > 0;
        const QString ledgerEnd = ledger ? QStringLiteral("(SELECT COALESCE(MAX(XH), 0) FROM MZ_KCLS)") : QStringLiteral("0");
        c.exec(QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
                              "INSERT INTO MZ_CZRZWZ (ID, XH, Hash, KSSJ, KCXH) SELECT n, 0, '', ?, %2 FROM k "
                              "WHERE NOT EXISTS (SELECT 1 FROM MZ_CZRZWZ) AND NOT EXISTS (SELECT 1 FROM MZ_CZRZ WHERE LH = n) "
                              "ON CONFLICT (ID) DO NOTHING")
                   .arg(kChains)
                   .arg(ledgerEnd),
               {nowStamp()});
        c.exec(QStringLiteral("INSERT INTO MZ_CZRZWZ (ID, XH, Hash, KSSJ, KCXH) SELECT ?, COALESCE(MAX(LXH), 0), "
                              "COALESCE((SELECT Hash FROM MZ_CZRZ WHERE LH = ? ORDER BY LXH DESC LIMIT 1), ''), ?, "
                              "%1 FROM MZ_CZRZ WHERE LH = ? ON CONFLICT (ID) DO NOTHING")
                   .arg(ledgerEnd),
               {chain, chain, nowStamp(), chain});
    }
    throw DbError(QStringLiteral("操作日志的末尾记录无法建立"));
}

} // namespace

namespace {

// What a connection last wrote to its chain: the end as it should be now.
// A connection mostly has its chain to itself, so the next row can be
// appended on the strength of it in one statement that only goes through
// while the end still is so; otherwise (another connection on the chain, a
// rolled-back transaction, another database) the end is read afresh.
struct KnownEnd {
    QString database;
    qint64 place = -1;
    QString hash;
};
std::mutex knownMutex;
std::unordered_map<const Connection*, KnownEnd>& knownEnds()
{
    static std::unordered_map<const Connection*, KnownEnd> ends;
    return ends;
}

QString databaseOf(const Connection& c)
{
    const ConnectionSettings& s = c.settings();
    return c.isServer() ? QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(s.database) : s.file;
}

std::optional<KnownEnd> knownEnd(const Connection& c)
{
    std::lock_guard<std::mutex> l(knownMutex);
    const auto it = knownEnds().find(&c);
    if (it == knownEnds().end() || it->second.database != databaseOf(c))
        return std::nullopt;
    return it->second;
}

void remember(const Connection& c, qint64 place, const QString& hash)
{
    std::lock_guard<std::mutex> l(knownMutex);
    knownEnds()[&c] = KnownEnd{databaseOf(c), place, hash};
}

} // namespace

int chainOf(const Connection& c)
{
    // The same for a connection's whole life. A process gives its
    // connections chains one after another from a start of its own (mixed
    // from its host name and process id), so that its connections never
    // share one and other workstations' seldom do.
    static std::mutex m;
    static std::unordered_map<const Connection*, int> chains;
    static quint64 next = [] {
        quint64 x = (quint64(qHash(workstationName())) << 32) ^ quint64(QCoreApplication::applicationPid());
        x += 0x9e3779b97f4a7c15ULL; // splitmix64's finish
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }();
    std::lock_guard<std::mutex> l(m);
    const auto [it, added] = chains.try_emplace(&c, 0);
    if (added)
        it->second = static_cast<int>(next++ % static_cast<quint64>(kChains)) + 1;
    return it->second;
}

void log(Connection& c, const Actor& who, const Entry& entry)
{
    log(c, who, std::vector<Entry>{entry});
}

void log(Connection& c, const Actor& who, const std::vector<Entry>& entries)
{
    if (!c.inTransaction())
        throw std::logic_error("audit::log runs inside the action's transaction");
    if (entries.empty())
        return;
    const QString now = nowStamp();
    const QString host = who.workstation.isEmpty() ? workstationName() : who.workstation;
    const int chain = chainOf(c);
    const auto rowsAfter = [&](qint64 last, QString previous, QStringList& marks, QVariantList& binds) {
        for (const Entry& e : entries) {
            Row r;
            r.chain = chain;
            r.place = ++last;
            r.time = e.time.isEmpty() ? now : e.time;
            r.workstation = host;
            r.department = who.department.trimmed();
            r.operatorName = who.operatorName.trimmed();
            r.action = e.action;
            r.visit = e.visit.trimmed();
            r.prescription = e.prescription.trimmed();
            r.document = e.document.trimmed();
            r.table = e.table;
            r.key = cut(e.key);
            r.amount = e.amount;
            r.quantity = e.quantity;
            r.before = cut(e.before);
            r.after = cut(e.after);
            r.previousHash = previous;
            r.hash = rowHash(r);
            previous = r.hash;
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            binds << r.chain << r.place << r.time << r.workstation << r.department << r.operatorName << r.action
                  << r.visit << r.prescription << r.document << r.table << r.key << numberValue(r.amount)
                  << numberValue(r.quantity) << r.before << r.after << r.previousHash << r.hash;
        }
        return previous;
    };
    const qint64 n = static_cast<qint64>(entries.size());

    // One row on the end this connection left: one statement (a request on
    // the server) that stores it only while the end still is as known.
    if (const auto known = knownEnd(c); known && entries.size() == 1) {
        QStringList marks;
        QVariantList binds;
        const QString hash = rowsAfter(known->place, known->hash, marks, binds);
        const QVariantList end{hash, chain, known->place, known->hash};
        const QString moveEnd =
            QStringLiteral("UPDATE MZ_CZRZWZ SET XH = XH + 1, Hash = ? WHERE ID = ? AND XH = ? AND Hash = ?");
        bool stored = false;
        if (c.isServer()) {
            QString values = marks.first();
            values = values.mid(1, values.size() - 2); // the one row's values, without parentheses
            stored = c.execAffected(QStringLiteral("WITH e AS (%1 RETURNING 1) INSERT INTO MZ_CZRZ (%2) SELECT %3 "
                                                   "WHERE EXISTS (SELECT 1 FROM e)")
                                        .arg(moveEnd, kColumns, values),
                                    end + binds)
                == 1;
        } else if (c.execAffected(moveEnd, end) == 1) {
            c.exec(QStringLiteral("INSERT INTO MZ_CZRZ (%1) VALUES %2").arg(kColumns, marks.first()), binds);
            stored = true;
        }
        if (stored) {
            remember(c, known->place + 1, hash);
            return;
        }
    }

    // The end read (and on the server locked to the commit), then the rows
    // and the new end written.
    auto [last, previous] = takePlaces(c, chain, static_cast<int>(n));
    QStringList marks;
    QVariantList binds;
    const QString hash = rowsAfter(last, previous, marks, binds);
    const QString insert =
        QStringLiteral("INSERT INTO MZ_CZRZ (%1) VALUES %2").arg(kColumns, marks.join(QStringLiteral(", ")));
    if (c.isServer()) {
        c.exec(QStringLiteral("WITH e AS (UPDATE MZ_CZRZWZ SET Hash = ? WHERE ID = ?) ") + insert,
               QVariantList{hash, chain} + binds);
    } else {
        c.exec(QStringLiteral("UPDATE MZ_CZRZWZ SET Hash = ? WHERE ID = ?"), {hash, chain});
        c.exec(insert, binds);
    }
    remember(c, last + n, hash);
}

} // namespace zorvel::audit
