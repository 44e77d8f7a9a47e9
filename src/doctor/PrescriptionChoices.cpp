/*
 * Copies the pick lists from the database into memory, so that filling a list and matching typed
 * text need no statement. load() fills the members that names() and match() read. match() also
 * remembers, for usages and frequencies apart, the row last taken and falls back to it.
 */
#include "PrescriptionChoices.h"

#include "db/Connection.h"

#include <QSqlQuery>

namespace zorvel {

namespace {

// Code, pinyin and name: the name is the third column of these tables.
QList<QStringList> readTriples(Connection& c, const QString& sql)
{
    // The caller assigns this list only on return, so a statement that throws leaves the earlier
    // list in place.
    QList<QStringList> out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out << QStringList{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                           q.value(2).toString().trimmed()};
    return out;
}

} // namespace

void PrescriptionChoices::load(Connection& c, bool herbal)
{
    usages_ = readTriples(c, QStringLiteral("SELECT * FROM MZ_YYFS ORDER BY RID"));
    frequencies_ = readTriples(c, QStringLiteral("SELECT * FROM MZ_ZXPL ORDER BY RID"));
    if (!herbal)
        return;
    notes_.clear();
    QSqlQuery q = c.exec(QStringLiteral("SELECT YFBZ FROM MZ_YFBZ ORDER BY XH"));
    while (q.next())
        if (!notes_.contains(q.value(0).toString().trimmed()))
            notes_ << q.value(0).toString().trimmed();
    ways_.clear();
    QSqlQuery w = c.exec(QStringLiteral("SELECT YYFS FROM MZ_ZCYYYFS ORDER BY XH"));
    while (w.next())
        ways_ << w.value(0).toString().trimmed();
}

QStringList PrescriptionChoices::names(bool frequency) const
{
    QStringList out;
    for (const QStringList& r : frequency ? frequencies_ : usages_)
        if (!out.contains(r[2]))
            out << r[2];
    return out;
}

QString PrescriptionChoices::match(const QString& typed, bool frequency)
{
    const QList<QStringList>& rows = frequency ? frequencies_ : usages_;
    // load() does not reset this position, hence the bounds check before the fallback below.
    int& current = current_[frequency ? 1 : 0];
    const QString t = typed.trimmed();
    // Every string contains and starts with the empty one, so without the isEmpty() test a blank
    // cell would take the first row instead of the fallback.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i][2] == t || (!t.isEmpty()
                                && (rows[i][0].contains(t, Qt::CaseInsensitive) || rows[i][1].startsWith(t, Qt::CaseInsensitive)
                                    || rows[i][2].startsWith(t, Qt::CaseInsensitive)))) {
            current = i;
            return rows[i][2];
        }
    // Nothing matches: the row the list stands on.
    return current >= 0 && current < rows.size() ? rows[current][2] : QString();
}

} // namespace zorvel
