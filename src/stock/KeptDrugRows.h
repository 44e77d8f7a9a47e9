#pragma once
// The drug pick lists' rows kept beyond the list that read them, for the
// whole process: per connection, database and table, the few read last. A
// list opened later starts from them and reads only the rows changed since.

#include "ui/ColumnRows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace zorvel::keptdrugrows {

struct Rows {
    QStringList fields;
    ColumnRows rows;          // every row of the table, as a whole read orders them
    qint64 count = 0;         // the table's change count they hold every change up to
};

// The rows kept under the place (and they become the most recent).
std::optional<Rows> find(const QString& place);
// Keeps rows under the place, unless rows of a later count are kept there
// or they are too many to keep; the least recent places go when too many
// places or bytes of rows are kept.
void keep(const QString& place, Rows rows);
void drop(const QString& place);
// Forgets every place. The number it returns grows with each call: rows read
// before it are not to be kept again.
quint64 forgetAll();
quint64 generation();

} // namespace zorvel::keptdrugrows
