#include "OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QStringList>
#include <QSysInfo>

#include <stdexcept>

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
    addText(data, QString::number(r.xh));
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
    "XH, CZSJ, GZZ, KS, CZY, CZ, MZID, MZCFH, DJH, BM, JZ, JE, SL, XGQ, XGH, QHash, Hash");

// Raises the end's place by n and returns the place and hash it held: on the
// server the end row stays locked to the commit. A missing end row (a log
// made before, or one removed by hand) is made again from the last row.
std::pair<qint64, QString> takePlaces(Connection& c, int n)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlQuery q = c.exec(QStringLiteral("UPDATE MZ_CZRZWZ SET XH = XH + ? WHERE ID = 1 RETURNING XH, Hash"), {n});
        if (q.next())
            return {q.value(0).toLongLong() - n, q.value(1).toString()};
        q.finish();
        c.exec(QStringLiteral("INSERT INTO MZ_CZRZWZ (ID, XH, Hash) SELECT 1, COALESCE(MAX(XH), 0), "
                              "COALESCE((SELECT Hash FROM MZ_CZRZ ORDER BY XH DESC LIMIT 1), '') FROM MZ_CZRZ "
                              "WHERE 1 = 1 ON CONFLICT (ID) DO NOTHING"));
    }
    throw DbError(QStringLiteral("操作日志的末尾记录无法建立"));
}

} // namespace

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
    auto [last, previous] = takePlaces(c, static_cast<int>(entries.size()));
    QStringList marks;
    QVariantList binds;
    for (const Entry& e : entries) {
        Row r;
        r.xh = ++last;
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
        marks << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        binds << r.xh << r.time << r.workstation << r.department << r.operatorName << r.action << r.visit
              << r.prescription << r.document << r.table << r.key << numberValue(r.amount)
              << numberValue(r.quantity) << r.before << r.after << r.previousHash << r.hash;
    }
    const QString insert =
        QStringLiteral("INSERT INTO MZ_CZRZ (%1) VALUES %2").arg(kColumns, marks.join(QStringLiteral(", ")));
    if (c.isServer()) {
        // The new end and the rows in one request.
        c.exec(QStringLiteral("WITH e AS (UPDATE MZ_CZRZWZ SET Hash = ? WHERE ID = 1) ") + insert,
               QVariantList{previous} + binds);
        return;
    }
    c.exec(QStringLiteral("UPDATE MZ_CZRZWZ SET Hash = ? WHERE ID = 1"), {previous});
    c.exec(insert, binds);
}

} // namespace zorvel::audit
