/*
 * Parses the small language of report templates and evaluates it against a ValueSource. parseRef()
 * reads the inside of one pair of brackets and serves both users of references: TextTemplate,
 * which mixes them with literal text, and Condition, which combines them with comparisons and
 * and/or/not. A condition passes from tokenize() through Parser into a tree of nodes, which eval()
 * walks for each evaluation. Parsing is done once; expanding and evaluating leave the parsed form
 * unchanged, so it can be used again for row after row.
 */
#include "Expression.h"

#include "TemplateError.h"
#include "ValueFormat.h"

namespace zorvel::reports {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isName(const QString& s)
{
    // Letters of other scripts pass too, so Chinese field names work; a leading digit is refused,
    // which leaves "[1]" in a text as plain text.
    if (s.isEmpty() || s.at(0).isDigit())
        return false;
    for (QChar c : s)
        if (!isNameChar(c))
            return false;
    return true;
}

// Conditions get their values from here as well, so a format in a reference changes what is
// compared, not just what is printed.
QString refText(const Ref& ref, const ValueSource& source)
{
    return formatValue(source.value(ref), ref.format);
}

} // namespace

bool parseRef(const QString& inside, Ref& out)
{
    QString body = inside;
    QString format;
    // Only the first colon separates, so the format may have its own: "DATE#:hh:mm" gives DATE#
    // with the format "hh:mm". The format is not trimmed.
    const qsizetype colon = inside.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        body = inside.left(colon);
        format = inside.mid(colon + 1);
    }
    body = body.trimmed();
    Ref r;
    r.format = format;
    static const struct {
        const char* name;
        Ref::Kind kind;
    } builtins[] = {{"PAGE#", Ref::Kind::Page},   {"PAGES#", Ref::Kind::Pages}, {"LINE#", Ref::Kind::Line},
                    {"COUNT#", Ref::Kind::Count}, {"DATE#", Ref::Kind::Date}};
    // Tried before isName(), which would refuse the '#'. The match is case-sensitive, and out is
    // written only on success.
    for (const auto& b : builtins)
        if (body == QLatin1String(b.name)) {
            r.kind = b.kind;
            out = r;
            return true;
        }
    if (body.startsWith(QLatin1String("SUM(")) && body.endsWith(QLatin1Char(')'))) {
        // "SUM(JE)" has 7 characters, so 2 are taken from position 4: "JE".
        const QString field = body.mid(4, body.size() - 5).trimmed();
        if (!isName(field))
            return false;
        r.kind = Ref::Kind::Sum;
        r.name = field;
        out = r;
        return true;
    }
    if (!isName(body))
        return false;
    r.kind = Ref::Kind::Name;
    r.name = body;
    out = r;
    return true;
}

// --- text ---------------------------------------------------------------

TextTemplate TextTemplate::parse(const QString& text)
{
    TextTemplate t;
    t.source_ = text;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            Ref ref;
            // A bracket that is no reference, or is not closed, is no error here. Only the '['
            // becomes literal and scanning goes on behind it, so "[a [b]" still finds the
            // reference b.
            if (close > i && parseRef(text.mid(i + 1, close - i - 1), ref)) {
                if (!literal.isEmpty())
                    t.segments_.push_back({literal, false, {}});
                literal.clear();
                t.segments_.push_back({QString(), true, ref});
                i = close + 1;
                continue;
            }
        }
        literal += c;
        ++i;
    }
    if (!literal.isEmpty())
        t.segments_.push_back({literal, false, {}});
    return t;
}

QString TextTemplate::expand(const ValueSource& source) const
{
    QString out;
    for (const Segment& s : segments_)
        out += s.isRef ? refText(s.ref, source) : s.literal;
    return out;
}

void TextTemplate::collectNames(QStringList& names) const
{
    // Sums add the name of their field; built-in references have an empty name and are left out.
    // Names already in the list are not added again, so several templates can collect into one
    // list.
    for (const Segment& s : segments_)
        if (s.isRef && !s.ref.name.isEmpty() && !names.contains(s.ref.name))
            names << s.ref.name;
}

bool TextTemplate::uses(Ref::Kind kind) const
{
    for (const Segment& s : segments_)
        if (s.isRef && s.ref.kind == kind)
            return true;
    return false;
}

// --- conditions -----------------------------------------------------------

struct Condition::Node {
    enum class Type { Or, And, Not, Compare, Ref, Literal };
    Type type = Type::Literal;
    QString op;                 // Compare: = <> < > <= >=
    Ref ref;                    // Ref
    QString literal;            // Literal
    // Not uses a alone, and Ref and Literal leave both empty. Children are const once linked, so
    // they can be shared.
    std::shared_ptr<const Node> a, b;
};

namespace {

using NodePtr = std::shared_ptr<const Condition::Node>;
using Node = Condition::Node;

struct Token {
    enum class Type { Ref, String, Number, Op, Word, Open, Close, End };
    Type type = Type::End;
    QString text;
    Ref ref;
};

// Marked noreturn so that parseValue() may end in a call to it without returning a value.
[[noreturn]] void fail(const QString& text, const QString& why)
{
    throw TemplateError(QStringLiteral("条件无法识别：%1（%2）").arg(text, why));
}

std::vector<Token> tokenize(const QString& text)
{
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            // Unlike in a text, a bracket that does not parse is an error here.
            if (close < 0 || !parseRef(text.mid(i + 1, close - i - 1), t.ref))
                fail(text, QStringLiteral("引用"));
            t.type = Token::Type::Ref;
            i = close + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Closed by the same kind of quote, with no escapes; a value containing ' has to be
            // written between ".
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                fail(text, QStringLiteral("引号"));
            t.type = Token::Type::String;
            t.text = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1).isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (text.at(j).isDigit() || text.at(j) == QLatin1Char('.')))
                ++j;
            t.type = Token::Type::Number;
            t.text = text.mid(i, j - i);
            bool ok = false;
            t.text.toDouble(&ok);
            if (!ok)
                fail(text, QStringLiteral("数字"));
            i = j;
        } else if (QStringLiteral("=<>!").contains(c)) {
            // Takes the longest run, so "<=" is one operator and "=>" fails in the list below
            // instead of being read as two.
            qsizetype j = i + 1;
            while (j < n && QStringLiteral("=<>").contains(text.at(j)))
                ++j;
            t.text = text.mid(i, j - i);
            if (t.text == QLatin1String("=="))
                t.text = QStringLiteral("=");
            if (t.text == QLatin1String("!="))
                t.text = QStringLiteral("<>");
            static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                            QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
            if (!ops.contains(t.text))
                fail(text, t.text);
            t.type = Token::Type::Op;
            i = j;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            t.type = c == QLatin1Char('(') ? Token::Type::Open : Token::Type::Close;
            ++i;
        } else if (c.isLetter()) {
            qsizetype j = i + 1;
            while (j < n && text.at(j).isLetter())
                ++j;
            t.text = text.mid(i, j - i).toLower();
            if (t.text != QLatin1String("and") && t.text != QLatin1String("or") && t.text != QLatin1String("not"))
                fail(text, text.mid(i, j - i));
            t.type = Token::Type::Word;
            i = j;
        } else {
            fail(text, QString(c));
        }
        out.push_back(t);
    }
    // The End token lets peek() look ahead without a bounds check: wherever take() consumes it,
    // fail() follows at once.
    out.push_back(Token{});
    return out;
}

// Recursive descent, one method per level, loosest first: or, and, not, comparison, value. "[a] or
// [b] and [c]" groups as [a] or ([b] and [c]), and "not [a] = 1" negates the whole comparison.
class Parser {
public:
    Parser(const QString& text, std::vector<Token> tokens)
        : text_(text)
        , tokens_(std::move(tokens))
    {
    }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        // "1 < 2 < 3" ends up here: a comparison takes one operator, and the second is left over.
        if (peek().type != Token::Type::End)
            fail(text_, QStringLiteral("多余的内容"));
        return n;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    const Token& take() { return tokens_[pos_++]; }
    bool word(const char* w) const
    {
        return peek().type == Token::Type::Word && peek().text == QLatin1String(w);
    }

    NodePtr binary(Node::Type type, NodePtr a, NodePtr b)
    {
        auto n = std::make_shared<Node>();
        n->type = type;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    NodePtr parseOr()
    {
        NodePtr n = parseAnd();
        while (word("or")) {
            take();
            n = binary(Node::Type::Or, n, parseAnd());
        }
        return n;
    }
    NodePtr parseAnd()
    {
        NodePtr n = parseNot();
        while (word("and")) {
            take();
            n = binary(Node::Type::And, n, parseNot());
        }
        return n;
    }
    NodePtr parseNot()
    {
        if (word("not")) {
            take();
            return binary(Node::Type::Not, parseNot(), nullptr);
        }
        return parseCompare();
    }
    NodePtr parseCompare()
    {
        NodePtr a = parseValue();
        if (peek().type != Token::Type::Op)
            return a;
        const QString op = take().text;
        auto n = std::make_shared<Node>();
        n->type = Node::Type::Compare;
        n->op = op;
        n->a = a;
        n->b = parseValue();
        return n;
    }
    NodePtr parseValue()
    {
        const Token& t = take();
        auto n = std::make_shared<Node>();
        switch (t.type) {
        case Token::Type::Ref:
            n->type = Node::Type::Ref;
            n->ref = t.ref;
            return n;
        case Token::Type::String:
        case Token::Type::Number:
            n->type = Node::Type::Literal;
            // The quotes are gone at this point, so '10' and 10 are the same to compare().
            n->literal = t.text;
            return n;
        case Token::Type::Open: {
            NodePtr inner = parseOr();
            if (take().type != Token::Type::Close)
                fail(text_, QStringLiteral("括号"));
            return inner;
        }
        default:
            fail(text_, QStringLiteral("缺少值"));
        }
    }

    QString text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

QString valueText(const Node& n, const ValueSource& source)
{
    if (n.type == Node::Type::Ref)
        return refText(n.ref, source);
    return n.literal;
}

// Decides a value that stands alone as a condition: a number is true unless zero, other text
// unless blank.
bool truthy(const QString& s)
{
    const auto d = numberOf(s);
    if (d)
        return *d != 0;
    return !s.trimmed().isEmpty();
}

bool compare(const QString& op, const QString& a, const QString& b)
{
    int c = 0;
    // Values count as numbers only when both sides are numeric: 10 is above 9, but as texts "10"
    // sorts below "9".
    const auto da = numberOf(a), db = numberOf(b);
    if (da && db)
        c = *da < *db ? -1 : (*da > *db ? 1 : 0);
    else
        c = QString::compare(a, b);
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    // Only >= is left, as tokenize() lets just six operators through.
    return c >= 0;
}

bool eval(const Node& n, const ValueSource& source)
{
    switch (n.type) {
    case Node::Type::Or:
        // When the left side decides, the right one is not evaluated and its values are not
        // requested.
        return eval(*n.a, source) || eval(*n.b, source);
    case Node::Type::And:
        return eval(*n.a, source) && eval(*n.b, source);
    case Node::Type::Not:
        return !eval(*n.a, source);
    case Node::Type::Compare:
        return compare(n.op, valueText(*n.a, source), valueText(*n.b, source));
    case Node::Type::Ref:
    case Node::Type::Literal:
        return truthy(valueText(n, source));
    }
    return false;
}

void collect(const Node* n, QStringList& names)
{
    if (!n)
        return;
    if (n->type == Node::Type::Ref && !n->ref.name.isEmpty() && !names.contains(n->ref.name))
        names << n->ref.name;
    collect(n->a.get(), names);
    collect(n->b.get(), names);
}

} // namespace

Condition Condition::parse(const QString& text)
{
    Condition c;
    // Blank text leaves the root empty, which evaluate() takes as true, so an item without a
    // condition is printed.
    if (text.trimmed().isEmpty())
        return c;
    Parser p(text, tokenize(text));
    c.root_ = p.parseAll();
    c.source_ = text;
    return c;
}

bool Condition::evaluate(const ValueSource& source) const
{
    return !root_ || eval(*root_, source);
}

void Condition::collectNames(QStringList& names) const
{
    collect(root_.get(), names);
}

} // namespace zorvel::reports
