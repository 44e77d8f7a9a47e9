/*
 * Holds rows of one table in memory for editing and writes the differences back. Each row keeps
 * its loaded values beside the current ones, and comparing the two yields the pending changes, the
 * dirty state and the UPDATE statements. Removed rows wait in a list of their own until they are
 * deleted. Saving has two steps: write sends the statements, and accepted, called after the
 * commit, makes the current state the new base that revert returns to.
 */
#include "RowBuffer.h"

#include "Connection.h"
#include "StorableText.h"
#include "Transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace zorvel {

namespace {
// NULL equals NULL whatever the variants' types, but differs from an empty text, so clearing a
// field to NULL counts as a change.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    return a.isNull() || a == b;
}
} // namespace

// captions_ copies the member columns_, as the parameter has been moved from by then; columns_
// must therefore be declared before captions_. The names are checked once here because they are
// later joined into SQL text, where no placeholder can stand.
RowBuffer::RowBuffer(QString table, QStringList columns, QString keyColumn)
    : table_(std::move(table))
    , columns_(std::move(columns))
    , captions_(columns_)
    , keyColumn_(std::move(keyColumn))
{
    dialect::checkedIdentifier(table_);
    dialect::checkedIdentifier(keyColumn_);
    for (const QString& c : columns_)
        dialect::checkedIdentifier(c);
}

// where and orderBy go into the SQL as given, so values belong in binds. Edits not yet written are
// discarded.
void RowBuffer::load(Connection& c, const QString& where, const QVariantList& binds, const QString& orderBy)
{
    QString sql = QStringLiteral("SELECT ") + keyColumn_;
    for (const QString& col : columns_)
        sql += QStringLiteral(", ") + col;
    sql += QStringLiteral(" FROM ") + table_;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + (orderBy.isEmpty() ? keyColumn_ : orderBy);
    QSqlQuery q = c.exec(sql, binds);
    // Collected apart from rows_, so that a query that throws leaves the buffer as it was.
    std::vector<Row> rows;
    while (q.next()) {
        Row r;
        r.key = q.value(0);
        // The key is result column 0, which shifts the buffer's columns by one.
        for (int i = 0; i < columns_.size(); ++i)
            r.original << q.value(i + 1);
        r.current = r.original;
        rows.push_back(std::move(r));
    }
    rows_ = rows;
    snapshot_ = std::move(rows);
    removed_.clear();
    pendingKeys_.clear();
}

// An unknown column or an empty caption is ignored here, whereas value and setValue throw for an
// unknown column.
void RowBuffer::setCaption(const QString& column, const QString& caption)
{
    const int i = columnIndex(column);
    if (i >= 0 && !caption.isEmpty())
        captions_[i] = caption;
}

int RowBuffer::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RowBuffer::value(int row, const QString& column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw std::invalid_argument("unknown column " + column.toStdString());
    return value(row, i);
}

QVariant RowBuffer::value(int row, int column) const
{
    // at() throws std::out_of_range for a bad row, a negative one included, since the cast makes
    // it huge. The column must be a valid index, as columnIndex gives it.
    return rows_.at(static_cast<size_t>(row)).current.at(column);
}

void RowBuffer::setValue(int row, const QString& column, const QVariant& v)
{
    const int i = columnIndex(column);
    if (i < 0)
        throw std::invalid_argument("unknown column " + column.toStdString());
    setValue(row, i, v);
}

void RowBuffer::setValue(int row, int column, const QVariant& v)
{
    rows_.at(static_cast<size_t>(row)).current[column] = v;
}

int RowBuffer::appendRow(const QVariantMap& values)
{
    Row r;
    r.inserted = true;
    r.current.resize(columns_.size());
    // All NULL, as there is nothing stored to compare with.
    r.original = r.current;
    rows_.push_back(std::move(r));
    const int row = rowCount() - 1;
    for (auto it = values.begin(); it != values.end(); ++it)
        setValue(row, it.key(), it.value());
    return row;
}

// The row must exist, as it is not checked. Later rows move up by one, so row numbers held by a
// caller change.
void RowBuffer::removeRow(int row)
{
    auto it = rows_.begin() + row;
    // A loaded row is kept for its key, which the DELETE needs; an inserted one was never stored
    // and simply disappears.
    if (!it->inserted)
        removed_.push_back(*it);
    rows_.erase(it);
}

QVariant RowBuffer::original(int row, const QString& column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw std::invalid_argument("unknown column " + column.toStdString());
    return rows_.at(static_cast<size_t>(row)).original.at(i);
}

// An inserted row counts as changed even when empty; a loaded one set back to its old values does
// not.
bool RowBuffer::isChanged(int row) const
{
    const Row& r = rows_.at(static_cast<size_t>(row));
    if (r.inserted)
        return true;
    for (int i = 0; i < columns_.size(); ++i)
        if (!sameValue(r.original[i], r.current[i]))
            return true;
    return false;
}

bool RowBuffer::isDirty() const
{
    if (!removed_.empty())
        return true;
    for (int row = 0; row < rowCount(); ++row)
        if (isChanged(row))
            return true;
    return false;
}

// Lists removed rows first, then new and changed ones in row order. With key 17 and caption "单价",
// a change from 1.5 to 1.8 reads "修改 17：单价：1.5 → 1.8".
QStringList RowBuffer::pendingChanges(const QStringList& hidden) const
{
    const auto shown = [](const QVariant& v) {
        return v.isNull() ? QStringLiteral("（空）") : v.toString().trimmed();
    };
    const auto visible = [&](int i) { return !hidden.contains(columns_[i], Qt::CaseInsensitive); };
    const auto values = [&](const QVariantList& row) {
        QStringList out;
        for (int i = 0; i < columns_.size(); ++i)
            if (visible(i) && !row[i].isNull() && !row[i].toString().trimmed().isEmpty())
                out << QStringLiteral("%1=%2").arg(captions_[i], shown(row[i]));
        return out.join(QStringLiteral("，"));
    };
    QStringList out;
    for (const Row& r : removed_)
        out << QStringLiteral("删除 %1：%2").arg(r.key.toString(), values(r.original));
    for (const Row& r : rows_) {
        if (r.inserted) {
            out << QStringLiteral("新增：") + values(r.current);
            continue;
        }
        QStringList changed;
        for (int i = 0; i < columns_.size(); ++i)
            if (visible(i) && !sameValue(r.original[i], r.current[i]))
                changed << QStringLiteral("%1：%2 → %3").arg(captions_[i], shown(r.original[i]), shown(r.current[i]));
        // A row changed in hidden columns alone gets no line, so the list can be empty while
        // isDirty is true.
        if (!changed.isEmpty())
            out << QStringLiteral("修改 %1：%2").arg(r.key.toString(), changed.join(QStringLiteral("，")));
    }
    return out;
}

void RowBuffer::refuseUnstorable() const
{
    for (const Row& r : rows_)
        for (int i = 0; i < columns_.size(); ++i) {
            // An unchanged value is not written, so one already in the table does not block edits
            // to the rest of its row.
            if (!r.inserted && sameValue(r.original[i], r.current[i]))
                continue;
            const QString refused = unstorableValueMessage(QStringLiteral("“%1”中的").arg(captions_[i]), r.current[i]);
            if (!refused.isEmpty())
                throw DbError(refused);
        }
}

// Must run inside the caller's transaction, with accepted to follow after the commit; the rows'
// own state is left alone here. All values are checked before the first statement. Deletes go
// first, so that a changed or new row may take over a unique value from a removed one.
void RowBuffer::write(Connection& c)
{
    refuseUnstorable();
    pendingKeys_.clear();
    for (const Row& r : removed_)
        c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table_, keyColumn_), {r.key});
    for (const Row& r : rows_) {
        if (r.inserted)
            continue;
        QStringList sets;
        QVariantList binds;
        // Setting just the changed columns leaves alone what others have meanwhile stored in the
        // remaining ones.
        for (int i = 0; i < columns_.size(); ++i)
            if (!sameValue(r.original[i], r.current[i])) {
                sets << columns_[i] + QStringLiteral(" = ?");
                binds << r.current[i];
            }
        if (sets.isEmpty())
            continue;
        // Last, because the key's placeholder follows those of SET: two changed columns give "SET
        // a = ?, b = ? WHERE id = ?" with the values of a, b and the key.
        binds << r.key;
        c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table_, sets.join(QStringLiteral(", ")), keyColumn_),
               binds);
    }
    for (const Row& r : rows_) {
        if (!r.inserted)
            continue;
        QStringList cols;
        QStringList marks;
        QVariantList binds;
        // NULL columns are left out, so that the table's defaults apply to them.
        for (int i = 0; i < columns_.size(); ++i)
            if (!r.current[i].isNull()) {
                cols << columns_[i];
                marks << QStringLiteral("?");
                binds << r.current[i];
            }
        // An empty column list is not valid SQL, hence the DEFAULT VALUES form.
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(table_, keyColumn_)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(table_, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), keyColumn_);
        QSqlQuery q = c.exec(sql, binds);
        // One entry for each inserted row, even without a returned key, because accepted pairs
        // them by position.
        pendingKeys_.push_back(q.next() ? q.value(0) : QVariant());
    }
}

// Gives the n-th inserted row the n-th key from write, so no row may be added, removed or
// reordered between the two calls.
void RowBuffer::accepted()
{
    size_t k = 0;
    for (Row& r : rows_) {
        if (r.inserted) {
            r.key = k < pendingKeys_.size() ? pendingKeys_[k] : QVariant();
            ++k;
            r.inserted = false;
        }
        r.original = r.current;
    }
    removed_.clear();
    pendingKeys_.clear();
    snapshot_ = rows_;
}

// accepted is reached only after the commit; when write or commit throws, the edits stay pending
// and can be submitted again.
void RowBuffer::submit(Connection& c)
{
    if (!isDirty())
        return;
    Transaction t(c);
    write(c);
    t.commit();
    accepted();
}

// Goes back to the last load or accepted save: added rows vanish and removed ones return to their
// places.
void RowBuffer::revert()
{
    rows_ = snapshot_;
    removed_.clear();
    pendingKeys_.clear();
}

} // namespace zorvel
