#pragma once
// The rules of the rights window, without widgets: one operator's marks over
// the list of commands that rights are given for, and saving them.

#include "audit/OperationLog.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace zorvel {

class Connection;

class OperatorRights {
public:
    struct Row {
        QVariant xh;    // MZ_CDMC values, copied into the operator's rights
        QString cdmcen;
        QString cdmccn;
        bool marked = false;
    };

    // who: the operator granting the rights, for the operation log.
    OperatorRights(Connection& c, QString operatorName, QString medOffice, audit::Actor who = {});

    const QString& operatorName() const { return operatorName_; }
    const QString& medOffice() const { return medOffice_; }

    // Every MZ_CDMC row in XH order, marked where the operator holds the right.
    // Throws DbError; the rows stay as they were.
    void load();
    const std::vector<Row>& rows() const { return rows_; }
    void setMarked(int row, bool marked);
    void markAll(bool marked);
    // Marks differ from those last loaded or saved.
    bool changed() const;

    // Replaces the operator's rights by the marked rows, in row order, in one
    // transaction with its operation-log row (the rights taken and given).
    // Throws DbError; the stored rights are then unchanged.
    void save();

    // An operator row as saved in the basic information: name and department
    // before (both empty for a new operator) and after.
    struct OperatorChange {
        QString oldName, oldOffice;
        QString name, office;
    };
    // Rights follow the person, not the desk: a renamed operator keeps all
    // his rights under the new name (also when names are swapped or passed
    // on in one save); one moved to another department loses those of the
    // old one, so that the new department's are granted deliberately; and
    // nobody inherits rights left behind under the name and department he
    // takes. Runs inside the caller's transaction. Returns a notice for
    // every operator moved, naming him and the rights dropped. Throws DbError.
    static QStringList followOperators(Connection& c, const std::vector<OperatorChange>& changes);
    static QString movedNotice(const OperatorChange& moved, int droppedRights);

private:
    Connection& c_;
    QString operatorName_;
    QString medOffice_;
    audit::Actor who_;
    std::vector<Row> rows_;
    std::vector<bool> stored_; // the marks as last loaded or saved
};

} // namespace zorvel
