#pragma once
// src/queries owns looking back: the prescription and refund queries, the shift settlement and income reports with
// their charts, and the combined query.
//
// The combined query's rules, without widgets: per mode the table, the fields
// a condition may use and the result columns; the condition list; and the
// statement built from it. SQL text comes only from the mode's field table,
// the fixed operator list and fixed fragments; every value is a bound
// parameter.
//
// Conditions combine left to right with their logic words, "并且" binding
// tighter than "或者" (as AND and OR do in SQL). A mode that lists only rows
// whose step has happened (refunded, withdrawn, dispensed, returned) keeps
// that rule whatever the conditions say: their whole expression is put in
// parentheses before the rule is added.
//
// Values: "包含" matches the value as a substring, the user's own "%" and
// "_" taken literally. A date field compares with a date and time
// "yyyy-MM-dd hh:mm:ss" as an instant, and with a bare day "yyyy-MM-dd" as
// that whole day on both back ends ("=" the day, "<" before it, ">" after it
// …). A value a date field cannot be compared with is refused with a message
// naming the condition.

#include "db/SqlDialect.h"
#include "ui/TableModels.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zorvel::combined {

struct Field {
    QString caption;
    QString column;
    bool date = false;
};

// Which rows a mode lists beside its conditions.
enum class Step { Any, Refunded, Withdrawn, Dispensed, Returned };

struct Mode {
    QString name;          // "MZ_YPRK", "MZ_MXZ_TF", …
    QString table;         // the table queried
    QString key;           // its row number column: the order of last resort
    Step step = Step::Any;
    QList<Field> fields;   // offered in "名称"
    QList<ColumnSpec> columns; // the result's columns and titles, in order
    QString amount;        // the amount column the footer totals (a result column); empty: none

    const Field* field(const QString& caption) const;
    int columnIndex(const QString& column) const; // -1 when not a result column
};

// The mode the main window sets with its caption. "MZ_MXZ_FY" serves both
// "发药查询" (dispensed rows) and "退药查询" (returned rows): the caption says
// which. Nothing for an unknown mode.
std::optional<Mode> mode(const QString& name, const QString& caption = {});

// "=", ">", "<", "<>", ">=", "<=", "包含".
const QStringList& operators();
QString containsOperator(); // "包含"
// "并且", "或者".
QString andWord();
QString orWord();

struct Condition {
    QString logic;  // "并且" / "或者"; ignored for the first condition
    QString field;  // a caption of the mode's fields
    QString op;
    QString value;  // trimmed
};

// The list line of a condition: the logic word (from the second on), the
// caption, the operator and the value in single quotes ("%" framing it for
// "包含").
QString lineText(const Condition& c, bool first);

class ConditionList {
public:
    // "添加": appends the condition with the value trimmed. Returns the
    // message when the value is empty (nothing is added), else empty.
    QString add(const QString& field, const QString& op, const QString& value, const QString& logic);
    // "删除".
    void remove(int index);
    void clear() { conditions_.clear(); }
    const QList<Condition>& conditions() const { return conditions_; }
    int size() const { return static_cast<int>(conditions_.size()); }
    bool isEmpty() const { return conditions_.isEmpty(); }
    QStringList lines() const;

    static QString emptyValueMessage(); // "请在值中输入内容后再按“添加”键!"
    static QString noConditionMessage(); // "请添加查询条件!"

private:
    QList<Condition> conditions_;
};

// The WHERE part of the mode's query (without "WHERE"), or the message
// naming the first condition whose field, operator or value cannot be used.
struct Where {
    QString sql;
    QVariantList binds;
    QString refused;
};
Where where(SqlDialect d, const Mode& m, const QList<Condition>& conditions);

// The pattern "包含" binds: the value framed by "%", its own "\", "%" and
// "_" escaped with "\" (the statement says ESCAPE '\').
QString containsPattern(const QString& value);

} // namespace zorvel::combined
