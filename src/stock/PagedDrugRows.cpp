#include "PagedDrugRows.h"

#include "DrugChanges.h"
#include "KeptDrugRows.h"
#include "Ledger.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace zorvel {

namespace {

// Changed rows read again by key up to this many; more read the list whole.
constexpr int kMostChangedRows = 2000;
// Keys bound per statement when reading changed rows.
constexpr qsizetype kKeysPerRead = 500;

int fieldIndex(const QStringList& fields, const QString& name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// "SELECT columns FROM table WHERE (where) AND " (or "… WHERE " without a
// condition), with the condition's values.
QString selectWhere(const DrugRowsQuery& q)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(q.columns, dialect::checkedIdentifier(q.table));
    if (!q.where.isEmpty())
        sql += QStringLiteral("(%1) AND ").arg(q.where);
    return sql;
}

// The query's rows as "SELECT … ORDER BY DM, key" lists them, a page at a
// time: those without a code first on the embedded file and last on the
// server, as each back end sorts NULL. Each page continues after the last
// code and key read, compared by the back end as it sorts them. A row that
// a change moved further on after it was read is not listed twice (the
// change is read again by the next load anyway).
class CodeOrderPages : public RowPages {
public:
    CodeOrderPages(Connection& c, const DrugRowsQuery& q, qint64& rowsRead)
        : connection_(c)
        , query_(q)
        , key_(dialect::checkedIdentifier(q.key))
        , parts_(c.isServer() ? QList<bool>{true, false} : QList<bool>{false, true})
        , rowsRead_(rowsRead)
    {
    }

    QList<QVariantList> next(int limit) override
    {
        QList<QVariantList> out;
        while (part_ < parts_.size() && (limit < 0 || out.size() < limit)) {
            const bool coded = parts_[part_];
            QString sql = selectWhere(query_) + QStringLiteral("DM IS %1NULL").arg(coded ? QStringLiteral("NOT ") : QString());
            QVariantList binds = query_.binds;
            if (started_ && coded) {
                sql += QStringLiteral(" AND DM >= ? AND (DM > ? OR %1 > ?)").arg(key_);
                binds << lastCode_ << lastCode_ << lastKey_;
            } else if (started_) {
                sql += QStringLiteral(" AND %1 > ?").arg(key_);
                binds << lastKey_;
            }
            sql += coded ? QStringLiteral(" ORDER BY DM, %1").arg(key_) : QStringLiteral(" ORDER BY %1").arg(key_);
            const int want = limit < 0 ? -1 : limit - static_cast<int>(out.size());
            if (want >= 0)
                sql += QStringLiteral(" LIMIT ") + QString::number(want);
            QSqlQuery q = connection_.exec(sql, binds);
            if (fields_.isEmpty()) {
                const QSqlRecord record = q.record();
                for (int i = 0; i < record.count(); ++i)
                    fields_ << record.fieldName(i);
                codeAt_ = fieldIndex(fields_, QStringLiteral("DM"));
                keyAt_ = fieldIndex(fields_, key_);
                if (codeAt_ < 0 || keyAt_ < 0)
                    throw DbError(QStringLiteral("%1 without DM or %2").arg(query_.table, key_));
            }
            const int columns = static_cast<int>(fields_.size());
            int got = 0;
            QVariantList last;
            while ((want < 0 || got < want) && q.next()) {
                ++got;
                QVariantList row;
                row.reserve(columns);
                for (int i = 0; i < columns; ++i)
                    row << q.value(i);
                last = row;
                if (!seen_.contains(row[keyAt_].toLongLong())) {
                    seen_.insert(row[keyAt_].toLongLong());
                    out << row;
                }
            }
            rowsRead_ += got;
            if (got == 0 || (want >= 0 && got < want)) {
                ++part_;
                started_ = false;
            } else {
                started_ = true;
                lastCode_ = last[codeAt_];
                lastKey_ = last[keyAt_];
            }
        }
        return out;
    }

    bool done() const override { return part_ >= parts_.size(); }
    QStringList fields() const override { return fields_; }

private:
    Connection& connection_;
    const DrugRowsQuery query_;
    const QString key_;
    // The rows with a code (true) and those without, in the order the back
    // end sorts them; the part being read and the last row read of it.
    const QList<bool> parts_;
    int part_ = 0;
    bool started_ = false;
    QVariant lastCode_, lastKey_;
    QStringList fields_;
    int codeAt_ = -1, keyAt_ = -1;
    QSet<qint64> seen_;
    qint64& rowsRead_;
};

// The kept rows with the query's rows changed after their count up to count
// `to` read again and put in place (a changed row the query no longer
// selects leaves); nothing when they cannot be told or read so.
std::optional<ColumnRows> withChanges(Connection& c, const DrugRowsQuery& query, const keptdrugrows::Rows& kept,
                                      qint64 to, qint64& rowsRead)
{
    const std::optional<QSet<qint64>> changed =
        drugchanges::changedRows(c, query.table, kept.count, to, kMostChangedRows);
    if (!changed)
        return std::nullopt;
    const int code = fieldIndex(kept.fields, QStringLiteral("DM"));
    const int key = fieldIndex(kept.fields, query.key);
    if (code < 0 || key < 0)
        return std::nullopt;

    // The changed rows the query still selects, in the list's order.
    const QList<qint64> keys(changed->cbegin(), changed->cend());
    QList<QVariantList> fresh;
    for (qsizetype at = 0; at < keys.size(); at += kKeysPerRead) {
        const QList<qint64> part = keys.mid(at, kKeysPerRead);
        QVariantList binds = query.binds;
        for (const qint64 k : part)
            binds << k;
        QSqlQuery q = c.exec(selectWhere(query)
                                 + QStringLiteral("%1 IN (%2) ORDER BY DM, %1")
                                       .arg(dialect::checkedIdentifier(query.key),
                                            QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                             binds);
        if (q.record().count() != kept.fields.size())
            return std::nullopt;
        while (q.next()) {
            QVariantList row;
            row.reserve(kept.fields.size());
            for (int i = 0; i < kept.fields.size(); ++i)
                row << q.value(i);
            fresh << row;
        }
    }
    rowsRead += fresh.size();
    // Code order, letter case aside as the column compares, then key order;
    // rows without a code first on the embedded file, last on the server.
    const bool nullsLast = c.isServer();
    const auto before = [&](const QVariant& aCode, const QVariant& aKey, const QVariant& bCode, const QVariant& bKey) {
        const bool aNull = aCode.isNull();
        const bool bNull = bCode.isNull();
        if (aNull != bNull)
            return nullsLast ? bNull : aNull;
        const int byCode = aNull ? 0 : aCode.toString().compare(bCode.toString(), Qt::CaseInsensitive);
        return byCode != 0 ? byCode < 0 : aKey.toLongLong() < bKey.toLongLong();
    };
    std::stable_sort(fresh.begin(), fresh.end(), [&](const QVariantList& a, const QVariantList& b) {
        return before(a[code], a[key], b[code], b[key]);
    });

    // The unchanged rows as they were, each fresh one before the first it sorts before.
    ColumnRows rows;
    rows.reserve(kept.rows.size() + fresh.size());
    auto next = fresh.cbegin();
    for (qsizetype r = 0; r < kept.rows.size(); ++r) {
        const QVariant rowKey = kept.rows.value(r, key);
        if (changed->contains(rowKey.toLongLong()))
            continue;
        const QVariant rowCode = kept.rows.value(r, code);
        while (next != fresh.cend() && before((*next)[code], (*next)[key], rowCode, rowKey))
            rows << *next++;
        rows.appendRow(kept.rows, r);
    }
    for (; next != fresh.cend(); ++next)
        rows << *next;
    rows.squeeze();
    return rows;
}

QString placeOf(Connection& c, const DrugRowsQuery& q)
{
    QStringList values;
    for (const QVariant& v : q.binds)
        values << v.toString();
    return QStringList{stock::databaseKey(c), q.table.toUpper(), q.key.toUpper(), q.columns, q.where,
                       values.join(QChar(0x1F))}
        .join(QLatin1Char('|'));
}

const char* const kLookup[] = {"YPMC", "DM", "PYM", "ZDYM", "YPBM"};

} // namespace

QList<ColumnSpec> withDrugLookup(QList<ColumnSpec> shown)
{
    for (const char* field : kLookup) {
        const QString f = QString::fromLatin1(field);
        if (std::none_of(shown.cbegin(), shown.cend(), [&](const ColumnSpec& c) { return c.field == f; }))
            shown << ColumnSpec{f, f};
    }
    return shown;
}

QList<int> drugLookupColumns(const QList<ColumnSpec>& columns)
{
    QList<int> out;
    for (int i = 0; i < columns.size(); ++i)
        for (const char* field : kLookup)
            if (columns[i].field == QLatin1String(field))
                out << i;
    return out;
}

PagedDrugRows::PagedDrugRows(RowsModel& rows)
    : rows_(rows)
{
    rows_.onAllRead = [this] { allRead(); };
}

PagedDrugRows::~PagedDrugRows()
{
    rows_.onAllRead = nullptr;
}

bool PagedDrugRows::load(Connection& c, const DrugRowsQuery& q)
{
    // The count is read before the rows: a change committed in between is
    // read again next time rather than missed.
    const bool noted = q.key.compare(drugchanges::keyColumn(q.table), Qt::CaseInsensitive) == 0;
    const std::optional<qint64> count = noted ? drugchanges::count(c, q.table) : std::nullopt;
    if (!count) {
        kept_.reset();
        anew_ = false;
        rows_.load(c,
                   QStringLiteral("SELECT %1 FROM %2%3 ORDER BY DM, %4")
                       .arg(q.columns, dialect::checkedIdentifier(q.table),
                            q.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + q.where,
                            dialect::checkedIdentifier(q.key)),
                   q.binds);
        rowsRead_ += rows_.rowCount();
        whole_ = true;
        return true;
    }
    const QString place = placeOf(c, q);
    const quint64 generation = keptdrugrows::generation();
    const bool mine = !anew_ && kept_ && kept_->place == place && kept_->generation == generation;
    // Nothing changed since this list began reading: it reads on.
    if (mine && !kept_->whole && kept_->count == *count && rows_.canFetchMore({}))
        return false;

    // The rows kept for the place, else this list's own when it read them all.
    keptdrugrows::Rows base;
    bool kept = false;
    if (anew_) {
        kept = false;
    } else if (std::optional<keptdrugrows::Rows> found = keptdrugrows::find(place)) {
        base = std::move(*found);
        kept = true;
    } else if (mine && kept_->whole) {
        base = {rows_.fields(), rows_.allRows(), kept_->count};
        kept = true;
    }
    // A count below the one kept (a database put back from a backup) reads it all.
    kept = kept && base.count <= *count;
    bool read = false;
    if (kept && base.count < *count) {
        std::optional<ColumnRows> rows = withChanges(c, q, base, *count, rowsRead_);
        kept = rows.has_value();
        if (kept) {
            base.rows = std::move(*rows);
            base.count = *count;
            read = true;
        }
    }
    if (kept) {
        kept_ = Kept{place, *count, generation, true};
        whole_ = true;
        keptdrugrows::keep(place, base);
        if (!rows_.allRows().isSharedWith(base.rows))
            rows_.setRows(base.fields, std::move(base.rows));
        return read;
    }

    keptdrugrows::drop(place);
    anew_ = false;
    whole_ = false;
    kept_ = Kept{place, *count, generation, false};
    try {
        rows_.loadPaged(std::make_unique<CodeOrderPages>(c, q, rowsRead_), kFirstRows, kPageRows);
    } catch (...) {
        kept_.reset();
        throw;
    }
    return true;
}

void PagedDrugRows::forget()
{
    kept_.reset();
    anew_ = true;
}

void PagedDrugRows::allRead()
{
    whole_ = true;
    if (!kept_ || kept_->whole || kept_->generation != keptdrugrows::generation())
        return;
    kept_->whole = true;
    keptdrugrows::keep(kept_->place, {rows_.fields(), rows_.allRows(), kept_->count});
}

} // namespace zorvel
