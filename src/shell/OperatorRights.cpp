/*
 * Keeps one operator's marks over the MZ_CDMC command list and exchanges them with MZ_CDMCUSER,
 * where a row stands for a right held. load() fills rows_ and stored_ together, the setters touch
 * only rows_, and changed() and save() compare the two to see what differs. followOperators()
 * works apart from that state: it moves or deletes rights rows when operators are renamed or
 * change department, inside a transaction its caller holds.
 */
#include "OperatorRights.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QSet>
#include <QUuid>

namespace zorvel {

OperatorRights::OperatorRights(Connection& c, QString operatorName, QString medOffice, audit::Actor who)
    : c_(c)
    , operatorName_(operatorName.trimmed())
    , medOffice_(medOffice.trimmed())
    , who_(std::move(who))
{
}

void OperatorRights::load()
{
    // Codes are trimmed here and again when compared below, so padding blanks in either table do
    // not hide a right.
    QSet<QString> held;
    QSqlQuery mine = c_.exec(QStringLiteral("SELECT CDMCEN FROM MZ_CDMCUSER WHERE CZYMC = ? AND CZYKS = ?"),
                             {operatorName_, medOffice_});
    while (mine.next())
        held.insert(mine.value(0).toString().trimmed());

    std::vector<Row> rows;
    QSqlQuery all = c_.exec(QStringLiteral("SELECT XH, CDMCEN, CDMCCN FROM MZ_CDMC ORDER BY XH"));
    while (all.next()) {
        // The MZ_CDMC values stay untrimmed in the row because save() copies them as they are into
        // MZ_CDMCUSER.
        Row r{all.value(0), all.value(1).toString(), all.value(2).toString(), false};
        r.marked = held.contains(r.cdmcen.trimmed());
        rows.push_back(std::move(r));
    }
    // Replaced only after both queries were read to the end, so a DbError above leaves rows_ and
    // stored_ matching.
    rows_ = std::move(rows);
    stored_.clear();
    for (const Row& r : rows_)
        stored_.push_back(r.marked);
}

bool OperatorRights::changed() const
{
    // Compares values, not edits: a mark set and then cleared again counts as unchanged.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (i >= stored_.size() || rows_[i].marked != stored_[i])
            return true;
    return false;
}

void OperatorRights::setMarked(int row, bool marked)
{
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
    // Removes every right under this name and department, also one whose command MZ_CDMC no longer
    // lists.
    c_.exec(dialect::deleteFrom(c_.dialect(), QStringLiteral("MZ_CDMCUSER"))
                + QStringLiteral(" WHERE CZYMC = ? AND CZYKS = ?"),
            {operatorName_, medOffice_});
    const QString insert =
        QStringLiteral("INSERT INTO MZ_CDMCUSER (XH, CDMCEN, CDMCCN, CZYMC, CZYKS) VALUES (?, ?, ?, ?, ?)");
    QStringList taken, given;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.marked)
            c_.exec(insert, {r.xh, r.cdmcen, r.cdmccn, operatorName_, medOffice_});
        // With stored marks 1,0,1 and current marks 1,1,0 the second row goes to given and the
        // third to taken; the first is inserted again but not logged.
        const bool held = i < stored_.size() && stored_[i];
        if (held != r.marked)
            (r.marked ? given : taken) << r.cdmccn.trimmed();
    }
    audit::log(c_, who_,
               {.action = audit::action::kRightsChange, .table = QStringLiteral("MZ_CDMCUSER"),
                .key = QStringLiteral("%1（%2）").arg(operatorName_, medOffice_),
                .before = taken.isEmpty() ? QString() : QStringLiteral("收回：") + taken.join(QStringLiteral("、")),
                .after = given.isEmpty() ? QString() : QStringLiteral("授予：") + given.join(QStringLiteral("、"))});
    t.commit();
    // Follows the commit, so after a failed save changed() still reports the marks as unsaved.
    stored_.clear();
    for (const Row& r : rows_)
        stored_.push_back(r.marked);
}

QStringList OperatorRights::followOperators(Connection& c, const std::vector<OperatorChange>& changes)
{
    const QString rightsOf = dialect::deleteFrom(c.dialect(), QStringLiteral("MZ_CDMCUSER"))
        + QStringLiteral(" WHERE CZYMC = ? AND CZYKS = ?");
    QStringList notices;
    std::vector<std::pair<const OperatorChange*, QString>> renamed; // with the name their rights wait under
    for (const OperatorChange& ch : changes) {
        // A new operator has no rights to carry over, but the clearing loop below still covers the
        // name and department he takes.
        const bool isNew = ch.oldName.isEmpty() && ch.oldOffice.isEmpty();
        if (isNew || (ch.name == ch.oldName && ch.office == ch.oldOffice))
            continue;
        // Tested before the rename, so an operator renamed and moved in one save loses the old
        // rights too.
        if (ch.office != ch.oldOffice) {
            const int dropped = c.execAffected(rightsOf, {ch.oldName, ch.oldOffice});
            notices << movedNotice(ch, dropped);
        } else {
            // Set aside first: another operator of this save may take the old name.
            const QString waiting = QStringLiteral("#改名#%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
            c.exec(QStringLiteral("UPDATE MZ_CDMCUSER SET CZYMC = ? WHERE CZYMC = ? AND CZYKS = ?"),
                   {waiting, ch.oldName, ch.oldOffice});
            renamed.emplace_back(&ch, waiting);
        }
    }
    // What was left under a name and department now taken belongs to nobody here.
    for (const OperatorChange& ch : changes)
        if (ch.name != ch.oldName || ch.office != ch.oldOffice)
            c.exec(rightsOf, {ch.name, ch.office});
    // Completes the rename. If A and B swap names, both sets already wait under different names,
    // the loop above has cleared A and B, and each set now lands under its new name. Waiting rows
    // still carry the old department, which equals ch->office for the entries in this list.
    for (const auto& [ch, waiting] : renamed)
        c.exec(QStringLiteral("UPDATE MZ_CDMCUSER SET CZYMC = ? WHERE CZYMC = ? AND CZYKS = ?"),
               {ch->name, waiting, ch->office});
    return notices;
}

QString OperatorRights::movedNotice(const OperatorChange& moved, int droppedRights)
{
    const QString what = droppedRights > 0
        ? QStringLiteral("在“%1”的%2项权限已取消").arg(moved.oldOffice).arg(droppedRights)
        : QStringLiteral("在“%1”没有权限").arg(moved.oldOffice);
    return QStringLiteral("操作员“%1”已从“%2”调到“%3”，%4。请选中该操作员后点击“用户权限”为其分配“%3”的权限。")
        .arg(moved.name, moved.oldOffice, moved.office, what);
}

} // namespace zorvel
