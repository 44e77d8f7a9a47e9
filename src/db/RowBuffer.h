#pragma once
// The rows an editing window holds: loaded once, added to, changed and removed
// in memory, then written in one batch inside one transaction ("保存"), or
// thrown away ("取消"). Each row is identified by its key column.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

namespace zorvel {

class Connection;

class RowBuffer {
public:
    // table, columns and keyColumn are names the code spells; the key column is
    // assigned by the database on insert and never written.
    RowBuffer(QString table, QStringList columns, QString keyColumn = QStringLiteral("RID"));

    void load(Connection& c, const QString& where = {}, const QVariantList& binds = {}, const QString& orderBy = {});

    // The column's caption as its window shows it, for messages naming it
    // (the column's name otherwise).
    void setCaption(const QString& column, const QString& caption);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const QStringList& columns() const { return columns_; }
    int columnIndex(const QString& column) const; // -1 when unknown
    QVariant value(int row, const QString& column) const;
    QVariant value(int row, int column) const;
    void setValue(int row, const QString& column, const QVariant& v);
    void setValue(int row, int column, const QVariant& v);
    QVariant key(int row) const { return rows_[static_cast<size_t>(row)].key; }
    bool isNew(int row) const { return rows_[static_cast<size_t>(row)].inserted; }
    // New, or a loaded row with a value changed since it was loaded or written.
    bool isChanged(int row) const;
    // A value as last loaded or written (NULL for a new row).
    QVariant original(int row, const QString& column) const;

    int appendRow(const QVariantMap& values = {});
    void removeRow(int row);

    bool isDirty() const;
    const QString& table() const { return table_; }
    // What the next write stores, a line per row: "新增：列=值，…",
    // "修改 <key>：列：旧 → 新，…" (changed columns only), "删除 <key>：列=值，…"
    // (values trimmed, NULL shown as "（空）"). Columns named in hidden are left
    // out (a password).
    QStringList pendingChanges(const QStringList& hidden = {}) const;
    // Writes every pending change in one transaction of its own. On failure
    // nothing is written and the pending changes stay in the buffer. A text
    // that cannot be stored (a NUL character, a broken character) is refused
    // before anything is written, naming its column (DbError with
    // unstorableValueMessage).
    void submit(Connection& c);
    // The same inside a transaction the caller holds; call accepted() after the
    // caller commits.
    void write(Connection& c);
    void accepted();
    // Back to the rows as last loaded or written.
    void revert();

private:
    struct Row {
        QVariant key;
        QVariantList original;
        QVariantList current;
        bool inserted = false;
    };
    // Changed texts that cannot be stored; throws DbError naming the column.
    void refuseUnstorable() const;

    QString table_;
    QStringList columns_;
    QStringList captions_;
    QString keyColumn_;
    std::vector<Row> rows_;
    std::vector<Row> removed_;     // loaded rows removed since the last write
    std::vector<Row> snapshot_;    // rows as last loaded or written
    std::vector<QVariant> pendingKeys_; // keys of inserted rows, until accepted()
};

} // namespace zorvel
