#pragma once
// The rules of the till's examination and treatment items (检查治疗-门诊收费),
// without widgets: the grid's columns, the doctors of its pick list and the
// hand-over of the lines to the till's list. TForm_JCZLMZSH binds them.

#include "doctor/ItemLines.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zorvel {

struct LoginContext;
struct TillHeader;
class Connection;
class TillLines;

class TillItems {
public:
    enum Column { Item, Price, Quantity, Department, Doctor, ExecutingDepartment, Amount };
    static QList<ColumnSpec> gridColumns();

    enum class Outcome { HandedOver, NothingToSave };
    // Completes the lines from the till's header and appends the complete
    // ones to the till's list; incomplete lines are dropped. Marked rows left
    // in the database by earlier saves are cleared (an error there is
    // returned in cleanupError and does not stop the hand-over).
    static Outcome handOver(const LoginContext& ctx, const TillHeader& header, const ItemLines& lines,
                            TillLines& till, QString* cleanupError = nullptr);
    // Doctors for the pick list: enabled users of kind "医生". Throws DbError.
    static QStringList doctors(Connection& c);
};

} // namespace zorvel
