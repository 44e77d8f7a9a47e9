#pragma once
// The expressions of a template: the bracketed references inside an item's
// text ("姓名：[MZNAME]", "[SUM(JE):0.00]", "第[PAGE#]页") and the print-if
// conditions ("[FZBZ] <> ''", "[SL] > 0 and not [YFBZ]").
//
// A reference is a name (a field of the dataset or a variable of the window),
// SUM(field) over the report or the group, or one of the built-ins PAGE#,
// PAGES#, LINE#, COUNT# and DATE#; an optional ":format" follows it. A bracket
// whose content is no reference prints as it stands.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace zorvel::reports {

struct Ref {
    enum class Kind { Name, Sum, Count, Page, Pages, Line, Date };
    Kind kind = Kind::Name;
    QString name;   // Name and Sum: the field or variable
    QString format; // empty: the value's plain text
};

// Where references take their values while a report is prepared.
class ValueSource {
public:
    virtual ~ValueSource() = default;
    // The unformatted value; an invalid QVariant for a name nobody answers.
    virtual QVariant value(const Ref& ref) const = 0;
};

// Text with references, parsed once when the template loads.
class TextTemplate {
public:
    static TextTemplate parse(const QString& text);
    QString expand(const ValueSource& source) const;
    void collectNames(QStringList& names) const;
    bool uses(Ref::Kind kind) const;
    bool isEmpty() const { return segments_.empty(); }
    // The text as parsed.
    const QString& source() const { return source_; }

private:
    struct Segment {
        QString literal;
        bool isRef = false;
        Ref ref;
    };
    std::vector<Segment> segments_;
    QString source_;
};

// A print-if condition; the default condition is always true. parse() throws
// TemplateError for a condition it cannot read.
class Condition {
public:
    static Condition parse(const QString& text);
    bool always() const { return !root_; }
    bool evaluate(const ValueSource& source) const;
    void collectNames(QStringList& names) const;
    // The condition as parsed; empty for the default condition.
    const QString& source() const { return source_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    QString source_;
};

// Parses the inside of a bracket ("SUM(JE):0.00"); false when it is no reference.
bool parseRef(const QString& inside, Ref& out);

} // namespace zorvel::reports
