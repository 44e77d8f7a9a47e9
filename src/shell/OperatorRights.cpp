/*
 * Keeps one operator's rights as marks over the whole command list. load() fills the rows and
 * remembers their marks, the setters change only the marks in memory, and changed() compares the
 * two. save() writes the marked rows and makes them the new point of comparison.
 */
#include "OperatorRights.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QSet>

namespace zorvel {

OperatorRights::OperatorRights(Connection& c, QString operatorName, QString medOffice)
    : c_(c)
    , operatorName_(operatorName.trimmed())
    , medOffice_(medOffice.trimmed())
{
}

void OperatorRights::load()
{
    // Names are trimmed here and again at the lookup, so padding in either table does not hide a
    // held right.
    QSet<QString> held;
    QSqlQuery mine = c_.exec(QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ?"),
                             {operatorName_, medOffice_});
    while (mine.next())
        held.insert(mine.value(0).toString().trimmed());

    std::vector<Row> rows;
    QSqlQuery all = c_.exec(QStringLiteral("SELECT XH, CDMCEN, CDMCCN FROM MZ_CDMC ORDER BY XH"));
    while (all.next()) {
        Row r{all.value(0), all.value(1).toString(), all.value(2).toString(), false};
        r.marked = held.contains(r.cdmcen.trimmed());
        rows.push_back(std::move(r));
    }
    // Replaced only after both queries have been read, so an exception above leaves the earlier
    // rows and marks.
    rows_ = std::move(rows);
    stored_.clear();
    for (const Row& r : rows_)
        stored_.push_back(r.marked);
}

bool OperatorRights::changed() const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (i >= stored_.size() || rows_[i].marked != stored_[i])
            return true;
    return false;
}

void OperatorRights::setMarked(int row, bool marked)
{
    // at() throws for a row out of range; a negative one turns into a huge index and throws too.
    rows_.at(static_cast<size_t>(row)).marked = marked;
}

void OperatorRights::markAll(bool marked)
{
    for (Row& r : rows_)
        r.marked = marked;
}

void OperatorRights::save()
{
    Transaction t(c_);
    // Old rights go first, so unmarked commands vanish and marked ones are not doubled. An
    // exception leaves before commit().
    c_.exec(dialect::deleteFrom(c_.dialect(), QStringLiteral("MZ_CDMCUSER"))
                + QStringLiteral(" WHERE CZYMC = ? AND CZYKS = ?"),
            {operatorName_, medOffice_});
    const QString insert =
        QStringLiteral("INSERT INTO MZ_CDMCUSER (XH, CDMCEN, CDMCCN, CZYMC, CZYKS) VALUES (?, ?, ?, ?, ?)");
    for (const Row& r : rows_)
        if (r.marked)
            c_.exec(insert, {r.xh, r.cdmcen, r.cdmccn, operatorName_, medOffice_});
    t.commit();
    // Comes after the commit: when saving fails, changed() still reports the marks as unsaved.
    stored_.clear();
    for (const Row& r : rows_)
        stored_.push_back(r.marked);
}

} // namespace zorvel
