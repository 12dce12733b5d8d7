/*
 * Parses template source into a tree of nodes and renders that tree with a context map.
 * Template::parse() normalizes line breaks, then Lexer cuts the whole source into texts and
 * tokenized tags, and Parser nests them into statement nodes, using ExpressionParser for the
 * expressions inside tags. Template::render() walks the tree, with each node appending to one
 * output string and each expression reading variables through a Scope. The tree is not changed by
 * rendering; what changes lives in the Scope. Errors found at either stage go through fail(),
 * which attaches a line and column.
 */
#include "platform/text/Template.h"

#include "platform/text/TemplateEscapes.h"
#include "platform/foundation/Cancellation.h"

#include <QHash>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace platform::text {

namespace {

// ---------------------------------------------------------------------------------------------
// Source positions

class Positions {
public:
    explicit Positions(const QString& source)
    {
        m_lineStarts.push_back(0);
        for (qsizetype i = 0; i < source.size(); ++i) {
            if (source.at(i) == QLatin1Char('\n'))
                m_lineStarts.push_back(i + 1);
        }
    }
    std::pair<int, int> at(qsizetype offset) const
    {
        const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
        const qsizetype line = it - m_lineStarts.begin();
        return {int(line), int(offset - m_lineStarts[size_t(line - 1)] + 1)};
    }

private:
    std::vector<qsizetype> m_lineStarts;
};

// A 1-based position in the normalized source, kept by tokens, pieces, expressions and nodes so
// that errors during rendering can still point into the template.
struct Where {
    int line = 1;
    int column = 1;
};

// Does not return, which lets functions with a result end in a call to it without a return
// statement.
[[noreturn]] void fail(const Where& where, const QString& message)
{
    throw TemplateError(message, where.line, where.column);
}

// ---------------------------------------------------------------------------------------------
// Tokens of the text inside tags

enum class Tok { Name, String, Integer, Float, Operator, End };

// For a String token, text holds the content with the quotes removed and the escapes resolved. For
// an End token it is empty, and where points at the tag's closer.
struct Token {
    Tok kind = Tok::End;
    QString text;
    Where where;
};

// The template split into literal texts and tags, each tag already split into tokens.
struct Piece {
    // A Comment piece carries neither text nor tokens; it keeps its place only so that the parser
    // can step over it.
    enum Kind { Text, Output, Block, Comment } kind = Text;
    QString text;              // Text
    std::vector<Token> tokens; // Output and Block, ending with an End token
    Where where;
};

class Lexer {
public:
    explicit Lexer(const QString& source) : m_source(source), m_positions(source) {}

    // Each round adds the text up to the next opener, even when it is empty, and then the tag.
    // "a{{ x }}b" gives Text "a", Output with x and End, then Text "b". The loop also runs with
    // pos equal to the size, so a source that ends in a tag still gets its last, empty text and
    // leaves through the break.
    std::vector<Piece> pieces()
    {
        std::vector<Piece> out;
        bool trimNextText = false;
        qsizetype pos = 0;
        while (pos <= m_source.size()) {
            const qsizetype open = findOpener(pos);
            Piece text;
            text.kind = Piece::Text;
            text.where = where(pos);
            text.text = m_source.mid(pos, (open < 0 ? m_source.size() : open) - pos);
            // The flag was set by the closing "-" of the previous tag. It is cleared right after
            // use, so it affects one text only.
            if (trimNextText)
                text.text = trimmedLeft(text.text);
            trimNextText = false;
            if (open < 0) {
                out.push_back(text);
                break;
            }
            const QChar kind = m_source.at(open + 1);
            qsizetype inner = open + 2;
            // A "-" directly after the opener strips the whitespace before the tag, and a "+" is
            // skipped without effect. The sign belongs to the tag here, so "{{-5}}" prints 5,
            // while "{{ -5 }}" negates.
            if (inner < m_source.size() && m_source.at(inner) == QLatin1Char('-')) {
                text.text = trimmedRight(text.text);
                ++inner;
            } else if (inner < m_source.size() && m_source.at(inner) == QLatin1Char('+')) {
                ++inner;
            }
            out.push_back(text);
            Piece tag;
            tag.where = where(open);
            if (kind == QLatin1Char('#')) {
                // The content of a comment is not split into tokens, so quotes and braces in it
                // mean nothing. The first "#}" ends it, so comments do not nest.
                const qsizetype close = m_source.indexOf(QStringLiteral("#}"), inner);
                if (close < 0)
                    fail(tag.where, QStringLiteral("comment is not closed"));
                tag.kind = Piece::Comment;
                // Requiring close > inner keeps a single dash from counting twice: in "{#-#}" it
                // was already taken as the opening mark, so the text after the comment is not
                // trimmed.
                trimNextText = close > inner && m_source.at(close - 1) == QLatin1Char('-');
                pos = close + 2;
            } else {
                tag.kind = kind == QLatin1Char('{') ? Piece::Output : Piece::Block;
                const QString closer = kind == QLatin1Char('{') ? QStringLiteral("}}") : QStringLiteral("%}");
                pos = lexTag(inner, closer, tag, trimNextText);
            }
            out.push_back(tag);
        }
        return out;
    }

private:
    Where where(qsizetype offset) const
    {
        const auto [line, column] = m_positions.at(offset);
        return {line, column};
    }

    // Finds the leftmost opener at or after from, or -1. A "{" followed by anything else stays
    // text, and the loop bound guarantees that the character after the opener exists, which
    // pieces() relies on.
    qsizetype findOpener(qsizetype from) const
    {
        for (qsizetype i = from; i + 1 < m_source.size(); ++i) {
            if (m_source.at(i) != QLatin1Char('{'))
                continue;
            const QChar next = m_source.at(i + 1);
            if (next == QLatin1Char('{') || next == QLatin1Char('%') || next == QLatin1Char('#'))
                return i;
        }
        return -1;
    }

    // Line breaks count as space here and in trimmedRight(), so a "-" mark can pull text from
    // several lines together.
    static QString trimmedLeft(const QString& text)
    {
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        return text.mid(i);
    }
    static QString trimmedRight(const QString& text)
    {
        qsizetype i = text.size();
        while (i > 0 && text.at(i - 1).isSpace())
            --i;
        return text.left(i);
    }

    // Reads the tokens of one tag up to its closer; answers the offset after the closer.
    qsizetype lexTag(qsizetype pos, const QString& closer, Piece& tag, bool& trimNextText)
    {
        const qsizetype size = m_source.size();
        while (true) {
            while (pos < size && m_source.at(pos).isSpace())
                ++pos;
            if (pos >= size)
                fail(tag.where, QStringLiteral("tag is not closed; expected '%1'").arg(closer));
            // The closer is tested before any token is read; otherwise the "-" of "-}}" would
            // become a minus and the "%" of "%}" a remainder operator. A closer inside a quoted
            // string is not seen here, because lexToken() takes the string as a whole.
            if (m_source.mid(pos, 2) == closer || (m_source.at(pos) == QLatin1Char('-') && m_source.mid(pos + 1, 2) == closer)) {
                trimNextText = m_source.at(pos) == QLatin1Char('-');
                // The End token stands at the closer, so an error about something missing at the
                // end of a tag points there. It also makes sure that a tag's token list is not
                // empty.
                Token end;
                end.kind = Tok::End;
                end.where = where(pos);
                tag.tokens.push_back(end);
                return pos + (trimNextText ? 3 : 2);
            }
            // Steps over the "+" only; the next round then finds the closer itself.
            if (m_source.at(pos) == QLatin1Char('+') && m_source.mid(pos + 1, 2) == closer) {
                ++pos;
                continue;
            }
            tag.tokens.push_back(lexToken(pos));
        }
    }

    // Reads one token and moves pos past it. The caller has already skipped spaces and checked
    // that pos lies inside the source.
    Token lexToken(qsizetype& pos)
    {
        Token token;
        token.where = where(pos);
        const QChar c = m_source.at(pos);
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = pos;
            while (pos < m_source.size() && (m_source.at(pos).isLetterOrNumber() || m_source.at(pos) == QLatin1Char('_')))
                ++pos;
            token.kind = Tok::Name;
            token.text = m_source.mid(start, pos - start);
            return token;
        }
        if (c.isDigit()) {
            const qsizetype start = pos;
            while (pos < m_source.size() && m_source.at(pos).isDigit())
                ++pos;
            token.kind = Tok::Integer;
            // The point joins the number only when a digit follows it. "1.5" becomes one Float,
            // while in "1.x" the Integer 1 ends before the point, which becomes an operator.
            if (pos + 1 < m_source.size() && m_source.at(pos) == QLatin1Char('.') && m_source.at(pos + 1).isDigit()) {
                ++pos;
                while (pos < m_source.size() && m_source.at(pos).isDigit())
                    ++pos;
                token.kind = Tok::Float;
            }
            token.text = m_source.mid(start, pos - start);
            return token;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            token.kind = Tok::String;
            token.text = lexString(pos, token.where);
            return token;
        }
        // The first match wins, so two-character operators must stand before their one-character
        // beginnings. With "<" ahead of "<=", the text "<=" would split into "<" and "=".
        static const QStringList operators = {
            QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<="), QStringLiteral(">="),
            QStringLiteral("//"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("="),
            QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("/"),
            QStringLiteral("%"), QStringLiteral("~"), QStringLiteral("|"), QStringLiteral("."),
            QStringLiteral(","), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["),
            QStringLiteral("]"), QStringLiteral(":"),
        };
        for (const QString& op : operators) {
            if (m_source.mid(pos, op.size()) == op) {
                token.kind = Tok::Operator;
                token.text = op;
                pos += op.size();
                return token;
            }
        }
        fail(token.where, QStringLiteral("unexpected character '%1'").arg(c));
    }

    // Enters with pos at the opening quote and leaves it after the closing one. The other kind of
    // quote is ordinary text inside. start is the position of the opening quote, so an unclosed
    // string is reported where it began.
    QString lexString(qsizetype& pos, const Where& start)
    {
        const QChar quote = m_source.at(pos++);
        QString out;
        while (pos < m_source.size()) {
            const QChar c = m_source.at(pos++);
            if (c == quote)
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A backslash as the very last character leaves the loop and ends in the same error as
            // a missing quote.
            if (pos >= m_source.size())
                break;
            const QChar e = m_source.at(pos++);
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '\'': out += QLatin1Char('\''); break;
            case '"': out += QLatin1Char('"'); break;
            // An unknown escape keeps its backslash, so "\d" stays two characters.
            default: out += QLatin1Char('\\'); out += e;
            }
        }
        fail(start, QStringLiteral("string is not closed"));
    }

    // Held by reference, so the string must outlive the Lexer; Template::parse() keeps it in a
    // local variable for that reason.
    const QString& m_source;
    Positions m_positions;
};

// ---------------------------------------------------------------------------------------------
// Expressions

class Scope;

// A node of an expression tree. eval() is const and takes its variables from the Scope, so one
// tree can be evaluated repeatedly, as loop bodies need. where is used for errors that show up
// only during evaluation.
struct Expr {
    Where where;
    virtual ~Expr() = default;
    virtual Value eval(Scope& scope) const = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

// The variables visible during one render: a stack of frames on top of the caller's context, which
// is only read. The constructor adds the bottom frame, so set() has a frame to write to as long as
// each pop() matches an earlier push(). The context is held by reference and must outlive the
// Scope.
class Scope {
public:
    explicit Scope(const Map& context) : m_context(context) { m_frames.emplace_back(); }
    Value lookup(const QString& name) const
    {
        // Searches from the innermost frame outwards and the context last, so a loop variable or a
        // set value hides a context entry of the same name.
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
            const auto found = it->find(name);
            if (found != it->end())
                return found.value();
        }
        for (const auto& [key, value] : m_context) {
            if (key == name)
                return value;
        }
        // A missing name is not an error here. The undefined value remembers the name, so it can
        // reach the default filter or be named in a later error.
        return Value::undefined(name);
    }
    // Writes to the innermost frame only; a variable of the same name further out is hidden, not
    // changed.
    void set(const QString& name, const Value& value) { m_frames.back().insert(name, value); }
    void push() { m_frames.emplace_back(); }
    void pop() { m_frames.pop_back(); }

private:
    const Map& m_context;
    std::vector<QHash<QString, Value>> m_frames;
};

// Words for error messages. The boolean test stands before the number test, so a boolean is not
// reported as a number whatever isNumber() answers for it.
QString describe(const Value& value)
{
    if (value.isUndefined())
        return QStringLiteral("an undefined value");
    if (value.isNone())
        return QStringLiteral("none");
    if (value.isBool())
        return QStringLiteral("a boolean");
    if (value.isNumber())
        return QStringLiteral("a number");
    if (value.isText())
        return QStringLiteral("a text");
    if (value.isList())
        return QStringLiteral("a list");
    if (value.isMap())
        return QStringLiteral("a map");
    return QStringLiteral("an object");
}

// An undefined value may be printed or tested, but nothing may be read from it.
void requireDefined(const Value& value, const Where& where)
{
    // Values from lookup() or itemOf() carry a name, but some have none, such as the result of the
    // first filter on an empty list.
    if (value.isUndefined())
        fail(where, value.undefinedName().isEmpty() ? QStringLiteral("value is undefined")
                                                     : QStringLiteral("'%1' is undefined").arg(value.undefinedName()));
}

struct Literal : Expr {
    Value value;
    Value eval(Scope&) const override { return value; }
};

struct ListLiteral : Expr {
    std::vector<ExprPtr> items;
    Value eval(Scope& scope) const override
    {
        List list;
        for (const auto& item : items)
            list.push_back(item->eval(scope));
        return list;
    }
};

struct Variable : Expr {
    QString name;
    Value eval(Scope& scope) const override { return scope.lookup(name); }
};

// Shared by Attribute and Subscript, so a.b and a['b'] read the same entry. A missing key, an
// index out of range or a key of the wrong kind gives an undefined value named keyText; only
// reading from an undefined container fails. With no address in user, user.address is merely
// undefined, but user.address.city fails with "'address' is undefined".
Value itemOf(const Value& container, const Value& key, const Where& where, const QString& keyText)
{
    requireDefined(container, where);
    if (container.isMap() && key.isText())
        return container.entry(key.text()).value_or(Value::undefined(keyText));
    if (container.isObject() && key.isText())
        return container.object().attribute(key.text()).value_or(Value::undefined(keyText));
    // Booleans are shut out explicitly, so items[true] does not read the item at index 1.
    if ((container.isList() || container.isText()) && key.isInt() && !key.isBool()) {
        const int64_t size = container.isList() ? int64_t(container.list().size()) : int64_t(container.text().size());
        int64_t index = key.toInt();
        // A negative index counts from the end. With size 3, -1 becomes 2, while -4 becomes -1 and
        // is still out of range.
        if (index < 0)
            index += size;
        if (index < 0 || index >= size)
            return Value::undefined(keyText);
        if (container.isList())
            return container.list()[size_t(index)];
        // Yields a text of one UTF-16 code unit, so a character outside the basic plane comes out
        // as half of a pair.
        return QString(container.text().at(index));
    }
    return Value::undefined(keyText);
}

struct Attribute : Expr {
    ExprPtr target;
    QString name;
    Value eval(Scope& scope) const override { return itemOf(target->eval(scope), Value(name), where, name); }
};

struct Subscript : Expr {
    ExprPtr target;
    ExprPtr key;
    // The key is evaluated before the target, which decides the error reported when both would
    // fail. Its printed form names the value if the entry is missing.
    Value eval(Scope& scope) const override
    {
        const Value k = key->eval(scope);
        return itemOf(target->eval(scope), k, where, k.printed());
    }
};

struct Not : Expr {
    ExprPtr operand;
    Value eval(Scope& scope) const override { return !operand->eval(scope).truthy(); }
};

struct Negate : Expr {
    ExprPtr operand;
    Value eval(Scope& scope) const override
    {
        const Value v = operand->eval(scope);
        if (v.isInt())
            return -v.toInt();
        if (v.isDouble())
            return -v.toNumber();
        fail(where, QStringLiteral("cannot negate %1").arg(describe(v)));
    }
};

struct Logic : Expr {
    bool isAnd = false;
    ExprPtr left, right;
    // Like the scripting languages: the operand that decided is the result.
    Value eval(Scope& scope) const override
    {
        const Value l = left->eval(scope);
        // The right operand is evaluated only if the left one does not decide. "name or 'Guest'"
        // therefore gives name itself when it is truthy and 'Guest' otherwise, not true or false.
        if (isAnd ? !l.truthy() : l.truthy())
            return l;
        return right->eval(scope);
    }
};

// Implements "in" for Compare: a substring search in a text, an equality search in a list, a key
// lookup in a map. With a map, an item that is not a text is simply absent, while with a text
// container it is an error.
bool contains(const Value& container, const Value& item, const Where& where)
{
    requireDefined(container, where);
    if (container.isText()) {
        if (!item.isText())
            fail(where, QStringLiteral("'in <text>' needs a text on the left, not %1").arg(describe(item)));
        return container.text().contains(item.text());
    }
    if (container.isList())
        return std::find(container.list().begin(), container.list().end(), item) != container.list().end();
    if (container.isMap())
        return item.isText() && container.entry(item.text()).has_value();
    fail(where, QStringLiteral("cannot test membership in %1").arg(describe(container)));
}

// Only two numbers or two texts have an order; a mixed pair is an error, not false. Texts compare
// by UTF-16 code units, not by the rules of a language.
bool lessThan(const Value& a, const Value& b, const Where& where)
{
    if (a.isNumber() && b.isNumber())
        return a.toNumber() < b.toNumber();
    if (a.isText() && b.isText())
        return a.text() < b.text();
    fail(where, QStringLiteral("cannot compare %1 with %2").arg(describe(a), describe(b)));
}

// A chain of comparisons that holds only if each link holds. "1 < x < 10" is stored as first = 1
// and rest = (<, x), (<, 10). With x = 12, the first link holds and the second, 12 < 10, gives
// false. Evaluation stops at the first link that fails, so later operands are not evaluated.
struct Compare : Expr {
    ExprPtr first;
    std::vector<std::pair<QString, ExprPtr>> rest;
    Value eval(Scope& scope) const override
    {
        Value left = first->eval(scope);
        for (const auto& [op, expr] : rest) {
            const Value right = expr->eval(scope);
            bool ok = false;
            // The four order operators all come from lessThan(), by swapping the operands or
            // negating the result. The parser produces no other operators than those tested here
            // and "not in", which the last branch handles.
            if (op == QLatin1String("=="))
                ok = left == right;
            else if (op == QLatin1String("!="))
                ok = !(left == right);
            else if (op == QLatin1String("<"))
                ok = lessThan(left, right, where);
            else if (op == QLatin1String(">"))
                ok = lessThan(right, left, where);
            else if (op == QLatin1String("<="))
                ok = !lessThan(right, left, where);
            else if (op == QLatin1String(">="))
                ok = !lessThan(left, right, where);
            else if (op == QLatin1String("in"))
                ok = contains(right, left, where);
            else
                ok = !contains(right, left, where);
            if (!ok)
                return false;
            // The right operand becomes the left one of the next link, so a middle operand is
            // evaluated once.
            left = right;
        }
        return true;
    }
};

struct Arithmetic : Expr {
    QString op;
    ExprPtr left, right;
    Value eval(Scope& scope) const override
    {
        const Value l = left->eval(scope);
        const Value r = right->eval(scope);
        // Comes before the type checks because "~" joins the printed forms of values of any kind.
        // "+" joins two texts or two lists, but a text and a number together fail below.
        if (op == QLatin1String("~"))
            return l.printed() + r.printed();
        if (op == QLatin1String("+") && l.isText() && r.isText())
            return l.text() + r.text();
        if (op == QLatin1String("+") && l.isList() && r.isList()) {
            List joined = l.list();
            joined.insert(joined.end(), r.list().begin(), r.list().end());
            return joined;
        }
        if (!l.isNumber() || !r.isNumber())
            fail(where, QStringLiteral("cannot apply '%1' to %2 and %3").arg(op, describe(l), describe(r)));
        // The result stays an integer unless one side is a double. Booleans take part as 0 and 1.
        const bool whole = !l.isDouble() && !r.isDouble();
        const double a = l.toNumber(), b = r.toNumber();
        // Tested on the double values before the paths split, so integer and floating-point
        // division by zero give the same template error.
        if ((op == QLatin1String("/") || op == QLatin1String("//") || op == QLatin1String("%")) && b == 0.0)
            fail(where, QStringLiteral("division by zero"));
        // Division gives a double even for two integers: 7 / 2 is 3.5. "//" is the operator that
        // keeps integers whole.
        if (op == QLatin1String("/"))
            return a / b;
        if (whole) {
            const int64_t x = l.isBool() ? int64_t(l.toBool()) : l.toInt();
            const int64_t y = r.isBool() ? int64_t(r.toBool()) : r.toInt();
            if (op == QLatin1String("+")) return x + y;
            if (op == QLatin1String("-")) return x - y;
            if (op == QLatin1String("*")) return x * y;
            // C++ cuts the quotient towards zero, while "//" rounds down, so one is subtracted
            // when there is a remainder and the signs differ. For -7 // 2 the quotient is -3 with
            // remainder -1, which gives -4, and the "%" below yields -7 - (-4 * 2) = 1. The
            // remainder thus takes the sign of the divisor.
            const int64_t q = x / y - ((x % y != 0 && ((x < 0) != (y < 0))) ? 1 : 0);
            if (op == QLatin1String("//")) return q;
            return x - q * y;
        }
        if (op == QLatin1String("+")) return a + b;
        if (op == QLatin1String("-")) return a - b;
        if (op == QLatin1String("*")) return a * b;
        // The same rounding for doubles: -7.5 // 2 gives -4, and -7.5 % 2 gives -7.5 + 8 = 0.5.
        const double q = std::floor(a / b);
        if (op == QLatin1String("//")) return q;
        return a - q * b;
    }
};

// ---------------------------------------------------------------------------------------------
// Filters

using Arguments = std::vector<Value>;
using FilterFunction = std::function<Value(const Value&, const Arguments&, const Where&)>;

Value argumentOr(const Arguments& arguments, size_t index, const Value& fallback)
{
    return index < arguments.size() ? arguments[index] : fallback;
}

// Hands back the value it was given so that the check can stand inside an expression. An undefined
// value is refused with the same message as a value of another kind.
const Value& requireText(const Value& value, const Where& where, const char* filter)
{
    if (!value.isText())
        fail(where, QStringLiteral("filter '%1' needs a text, not %2").arg(QLatin1String(filter), describe(value)));
    return value;
}

// The items seen by "for" and by the join, first and last filters: a list's elements, a map's keys
// without their values, or a text's single UTF-16 units. The result is a separate list.
List itemsOf(const Value& value, const Where& where)
{
    requireDefined(value, where);
    if (value.isList())
        return value.list();
    if (value.isMap()) {
        List keys;
        for (const auto& entry : value.map())
            keys.push_back(entry.first);
        return keys;
    }
    if (value.isText()) {
        List characters;
        for (const QChar c : value.text())
            characters.push_back(QString(c));
        return characters;
    }
    fail(where, QStringLiteral("%1 cannot be iterated").arg(describe(value)));
}

// Built once, on first use, and not changed afterwards. The parser looks names up here, so an
// unknown filter is an error of parsing, not of rendering.
const QHash<QString, FilterFunction>& filters()
{
    static const QHash<QString, FilterFunction> table = [] {
        QHash<QString, FilterFunction> t;
        const FilterFunction length = [](const Value& v, const Arguments&, const Where& w) -> Value {
            requireDefined(v, w);
            if (v.isText())
                return int64_t(v.text().size());
            if (v.isList())
                return int64_t(v.list().size());
            if (v.isMap())
                return int64_t(v.map().size());
            fail(w, QStringLiteral("%1 has no length").arg(describe(v)));
        };
        t.insert(QStringLiteral("length"), length);
        t.insert(QStringLiteral("count"), length);
        t.insert(QStringLiteral("upper"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            return requireText(v, w, "upper").text().toUpper();
        });
        t.insert(QStringLiteral("lower"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            return requireText(v, w, "lower").text().toLower();
        });
        t.insert(QStringLiteral("trim"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            return requireText(v, w, "trim").text().trimmed();
        });
        // Replaces undefined values and, if the second argument is truthy, values that are not
        // truthy as well. Without a first argument the replacement is an empty text. It does not
        // call requireDefined(), since undefined input is what it is for.
        const FilterFunction fallback = [](const Value& v, const Arguments& a, const Where&) -> Value {
            const bool whenFalse = argumentOr(a, 1, false).truthy();
            if (v.isUndefined() || (whenFalse && !v.truthy()))
                return argumentOr(a, 0, QString());
            return v;
        };
        t.insert(QStringLiteral("default"), fallback);
        t.insert(QStringLiteral("d"), fallback);
        t.insert(QStringLiteral("join"), [](const Value& v, const Arguments& a, const Where& w) -> Value {
            QStringList parts;
            for (const Value& item : itemsOf(v, w))
                parts.append(item.printed());
            return parts.join(argumentOr(a, 0, QString()).printed());
        });
        // An empty input gives an undefined value without a name instead of an error, so a default
        // filter can follow. The last filter does the same.
        t.insert(QStringLiteral("first"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            const List items = itemsOf(v, w);
            return items.empty() ? Value::undefined() : items.front();
        });
        t.insert(QStringLiteral("last"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            const List items = itemsOf(v, w);
            return items.empty() ? Value::undefined() : items.back();
        });
        // A value already marked as safe text passes unchanged, and the result is marked in turn,
        // so applying the filter twice does not escape twice.
        const FilterFunction escape = [](const Value& v, const Arguments&, const Where&) -> Value {
            if (v.isSafeText())
                return v;
            return Value::safeText(escapeHtml(v.printed()));
        };
        t.insert(QStringLiteral("escape"), escape);
        t.insert(QStringLiteral("e"), escape);
        // The converter's exception carries no template position, so it is turned into a template
        // error at the filter's name.
        t.insert(QStringLiteral("tojson"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            try {
                return Value::safeText(htmlSafeJson(v));
            } catch (const std::invalid_argument& error) {
                fail(w, QString::fromUtf8(error.what()));
            }
        });
        t.insert(QStringLiteral("string"), [](const Value& v, const Arguments&, const Where&) -> Value {
            return v.isText() ? v : Value(v.printed());
        });
        // QString::replace() changes its object, so it works on a copy and the variable keeps its
        // text. Both arguments are used in printed form, so they need not be texts.
        t.insert(QStringLiteral("replace"), [](const Value& v, const Arguments& a, const Where& w) -> Value {
            if (a.size() < 2)
                fail(w, QStringLiteral("filter 'replace' needs two arguments"));
            return QString(requireText(v, w, "replace").text()).replace(a[0].printed(), a[1].printed());
        });
        t.insert(QStringLiteral("abs"), [](const Value& v, const Arguments&, const Where& w) -> Value {
            if (v.isInt())
                return v.toInt() < 0 ? -v.toInt() : v.toInt();
            if (v.isDouble())
                return std::fabs(v.toNumber());
            fail(w, QStringLiteral("filter 'abs' needs a number, not %1").arg(describe(v)));
        });
        return t;
    }();
    return table;
}

// The arguments are evaluated before the target. An undefined variable as target still reaches the
// function, but in "a.b | default('x')" an undefined a fails in itemOf() before the filter runs.
struct Filter : Expr {
    ExprPtr target;
    QString name;
    FilterFunction function;
    std::vector<ExprPtr> arguments;
    Value eval(Scope& scope) const override
    {
        Arguments values;
        for (const auto& argument : arguments)
            values.push_back(argument->eval(scope));
        return function(target->eval(scope), values, where);
    }
};

// ---------------------------------------------------------------------------------------------
// Statements

} // namespace

// A node of the statement tree. render() appends to out and leaves what is already there, so the
// order of calls is the order of the output. Unlike the node types derived from it below, it
// stands outside the unnamed namespace.
struct TemplateNode {
    Where where;
    virtual ~TemplateNode() = default;
    virtual void render(Scope& scope, QString& out) const = 0;
};

namespace {

using NodePtr = std::unique_ptr<TemplateNode>;
using Body = std::vector<NodePtr>;

// Opens no frame of its own; a caller that wants its variables to vanish afterwards must push and
// pop one, as ForNode does.
void renderBody(const Body& body, Scope& scope, QString& out)
{
    for (const auto& node : body)
        node->render(scope, out);
}

struct TextNode : TemplateNode {
    QString text;
    void render(Scope&, QString& out) const override { out += text; }
};

// Writes the printed form and applies no escaping itself; a template asks for that with the escape
// filter.
struct OutputNode : TemplateNode {
    ExprPtr expression;
    void render(Scope& scope, QString& out) const override { out += expression->eval(scope).printed(); }
};

// A plain sequence of nodes, used by Template::parse() as the root of the tree.
struct BodyNode : TemplateNode {
    Body body;
    void render(Scope& scope, QString& out) const override { renderBody(body, scope, out); }
};

// The branches hold the "if" and its "elif" parts in source order. The first true condition wins
// and the later ones are not evaluated. No frame is pushed, so a variable set inside a branch is
// still there after the block.
struct IfNode : TemplateNode {
    std::vector<std::pair<ExprPtr, Body>> branches;
    Body otherwise;
    void render(Scope& scope, QString& out) const override
    {
        for (const auto& [condition, body] : branches) {
            if (condition->eval(scope).truthy()) {
                renderBody(body, scope, out);
                return;
            }
        }
        renderBody(otherwise, scope, out);
    }
};

struct ForNode : TemplateNode {
    QStringList targets;
    ExprPtr sequence;
    Body body;
    Body otherwise;
    void render(Scope& scope, QString& out) const override
    {
        const Value value = sequence->eval(scope);
        // An undefined sequence counts as empty and renders the else part. It has to be caught
        // here because itemsOf() rejects undefined values; other values that cannot be iterated
        // still fail there.
        const List items = value.isUndefined() ? List() : itemsOf(value, sequence->where);
        if (items.empty()) {
            renderBody(otherwise, scope, out);
            return;
        }
        const int64_t count = int64_t(items.size());
        for (int64_t i = 0; i < count; ++i) {
            // A page of many elements renders for a while: a cancelled job stops here.
            platform::throwIfCancelled();
            // Each round gets its own frame, so the targets, loop and anything set in the body are
            // gone in the next round. "{% set n = n + 1 %}" in a loop reads the outer n each time
            // and leaves it unchanged, so it does not count up.
            scope.push();
            assign(scope, items[size_t(i)]);
            // Set after the targets, so it replaces a target that is itself called loop. With
            // three items, the first round has index 1, index0 0, revindex 3, revindex0 2 and last
            // false.
            scope.set(QStringLiteral("loop"), Map{
                {QStringLiteral("index"), i + 1},
                {QStringLiteral("index0"), i},
                {QStringLiteral("revindex"), count - i},
                {QStringLiteral("revindex0"), count - i - 1},
                {QStringLiteral("first"), i == 0},
                {QStringLiteral("last"), i == count - 1},
                {QStringLiteral("length"), count},
            });
            renderBody(body, scope, out);
            // Skipped when the body throws, which leaves no trace because the Scope lives only as
            // long as the render() call.
            scope.pop();
        }
    }
    // A single target takes the whole item, even a list. Several targets need a list of exactly
    // that length: "k, v" accepts ['a', 1]. Looping over a map with two names fails, because its
    // items are keys and not pairs.
    void assign(Scope& scope, const Value& item) const
    {
        if (targets.size() == 1) {
            scope.set(targets.front(), item);
            return;
        }
        if (!item.isList() || item.list().size() != size_t(targets.size()))
            fail(where, QStringLiteral("cannot unpack %1 into %2 names").arg(describe(item)).arg(targets.size()));
        for (qsizetype i = 0; i < targets.size(); ++i)
            scope.set(targets[i], item.list()[size_t(i)]);
    }
};

// The value is evaluated before the name is written, so "{% set x = x + 1 %}" reads the earlier x.
struct SetNode : TemplateNode {
    QString name;
    ExprPtr value;
    void render(Scope& scope, QString&) const override { scope.set(name, value->eval(scope)); }
};

// ---------------------------------------------------------------------------------------------
// Parser

class TokenStream {
public:
    explicit TokenStream(const std::vector<Token>& tokens) : m_tokens(tokens) {}
    // Reading past the end gives the last token again, which is the End token, so lookahead needs
    // no bounds check. The token list must not be empty.
    const Token& peek(size_t ahead = 0) const { return m_tokens[std::min(m_index + ahead, m_tokens.size() - 1)]; }
    // Returns a copy and may be called at the end as well: the index runs on, but the result stays
    // the End token.
    Token next() { return m_tokens[std::min(m_index++, m_tokens.size() - 1)]; }
    bool isOperator(const char* op, size_t ahead = 0) const
    {
        return peek(ahead).kind == Tok::Operator && peek(ahead).text == QLatin1String(op);
    }
    // Keywords are ordinary Name tokens. Testing the kind along with the text keeps the quoted
    // string 'in' from being taken for the operator.
    bool isName(const char* name, size_t ahead = 0) const
    {
        return peek(ahead).kind == Tok::Name && peek(ahead).text == QLatin1String(name);
    }
    void expectOperator(const char* op)
    {
        if (!isOperator(op))
            fail(peek().where, QStringLiteral("expected '%1', found %2").arg(QLatin1String(op), shown(peek())));
        next();
    }
    QString expectName()
    {
        if (peek().kind != Tok::Name)
            fail(peek().where, QStringLiteral("expected a name, found %1").arg(shown(peek())));
        return next().text;
    }
    // Checks without consuming. It catches what the expression parser left over, such as the b in
    // "{{ a b }}".
    void expectEnd()
    {
        if (peek().kind != Tok::End)
            fail(peek().where, QStringLiteral("expected the end of the tag, found %1").arg(shown(peek())));
    }
    static QString shown(const Token& token)
    {
        return token.kind == Tok::End ? QStringLiteral("the end of the tag") : QStringLiteral("'%1'").arg(token.text);
    }

private:
    // Refers to tokens stored in a Piece, which must stay in place while the stream is in use.
    const std::vector<Token>& m_tokens;
    size_t m_index = 0;
};

// Creates an expression or statement node and stamps its position, so that no node is left at the
// default 1:1 by oversight.
template <class T>
std::unique_ptr<T> node(const Where& where)
{
    auto made = std::make_unique<T>();
    made->where = where;
    return made;
}

// A recursive-descent parser with one method per level of precedence, from loosest to tightest:
// or, and, not, comparisons, "~", sums, products, signs, then access and filters. Each method
// stops at the first token it cannot use and leaves it in the shared stream, where the caller
// decides whether it may stand there. To add an operator, place it in the method of its level.
class ExpressionParser {
public:
    explicit ExpressionParser(TokenStream& tokens) : t(tokens) {}

    ExprPtr expression() { return orExpr(); }

private:
    // Each further "or" wraps what was read so far as its left operand, so "a or b or c" groups as
    // (a or b) or c. andExpr() works the same way one level tighter.
    ExprPtr orExpr()
    {
        ExprPtr left = andExpr();
        while (t.isName("or")) {
            auto logic = node<Logic>(t.next().where);
            logic->left = std::move(left);
            logic->right = andExpr();
            left = std::move(logic);
        }
        return left;
    }
    ExprPtr andExpr()
    {
        ExprPtr left = notExpr();
        while (t.isName("and")) {
            auto logic = node<Logic>(t.next().where);
            logic->isAnd = true;
            logic->left = std::move(left);
            logic->right = notExpr();
            left = std::move(logic);
        }
        return left;
    }
    // The operand reaches down to a whole comparison, so "not a in b" means not (a in b).
    ExprPtr notExpr()
    {
        if (t.isName("not")) {
            auto negation = node<Not>(t.next().where);
            negation->operand = notExpr();
            return negation;
        }
        return comparison();
    }
    ExprPtr comparison()
    {
        const Where where = t.peek().where;
        ExprPtr first = concatenation();
        std::vector<std::pair<QString, ExprPtr>> rest;
        while (true) {
            QString op;
            if (t.peek().kind == Tok::Operator
                && QStringList({"==", "!=", "<", ">", "<=", ">="}).contains(t.peek().text)) {
                op = t.next().text;
            } else if (t.isName("in")) {
                t.next();
                op = QStringLiteral("in");
            } else if (t.isName("not") && t.isName("in", 1)) {
                // Two tokens form one operator, so both are consumed. The lookahead in the
                // condition matters: a "not" without "in" after it must stay in the stream and end
                // the comparison.
                t.next();
                t.next();
                op = QStringLiteral("not in");
            } else {
                break;
            }
            rest.emplace_back(op, concatenation());
        }
        // A lone operand is returned bare. Wrapped in a Compare without links it would evaluate to
        // true instead of its own value.
        if (rest.empty())
            return first;
        auto compare = node<Compare>(where);
        compare->first = std::move(first);
        compare->rest = std::move(rest);
        return compare;
    }
    // Binds more loosely than "+", so "'a' ~ 1 + 2" joins 'a' with 3.
    ExprPtr concatenation()
    {
        ExprPtr left = sum();
        while (t.isOperator("~"))
            left = binary(std::move(left), [this] { return sum(); });
        return left;
    }
    ExprPtr sum()
    {
        ExprPtr left = product();
        while (t.isOperator("+") || t.isOperator("-"))
            left = binary(std::move(left), [this] { return product(); });
        return left;
    }
    ExprPtr product()
    {
        ExprPtr left = unary();
        while (t.isOperator("*") || t.isOperator("/") || t.isOperator("//") || t.isOperator("%"))
            left = binary(std::move(left), [this] { return unary(); });
        return left;
    }
    // Builds one node for the operator at the front of the stream. The right operand is read by
    // next, which parses the tighter level, so operators of equal rank group to the left: 10 - 4 -
    // 3 is (10 - 4) - 3 = 3.
    template <class Next>
    ExprPtr binary(ExprPtr left, Next next)
    {
        const Token op = t.next();
        auto arithmetic = node<Arithmetic>(op.where);
        arithmetic->op = op.text;
        arithmetic->left = std::move(left);
        arithmetic->right = next();
        return arithmetic;
    }
    // Signs are applied after filters, so "-x|abs" negates the result of abs. A plus sign is
    // dropped without making a node, so it does not check that its operand is a number.
    ExprPtr unary()
    {
        if (t.isOperator("-")) {
            auto negate = node<Negate>(t.next().where);
            negate->operand = unary();
            return negate;
        }
        if (t.isOperator("+")) {
            t.next();
            return unary();
        }
        return filtered(postfix(primary()));
    }
    ExprPtr primary()
    {
        const Token token = t.next();
        if (token.kind == Tok::Name) {
            // Looked up before variables, so a context entry called "true" or "none" cannot be
            // reached by its bare name.
            static const QHash<QString, Value> constants = {
                {QStringLiteral("true"), true}, {QStringLiteral("True"), true},
                {QStringLiteral("false"), false}, {QStringLiteral("False"), false},
                {QStringLiteral("none"), Value::none()}, {QStringLiteral("None"), Value::none()},
            };
            if (constants.contains(token.text))
                return literal(token.where, constants.value(token.text));
            auto variable = node<Variable>(token.where);
            variable->name = token.text;
            return variable;
        }
        if (token.kind == Tok::String)
            return literal(token.where, token.text);
        if (token.kind == Tok::Integer) {
            // The largest literal is 9223372036854775807. A minus is a separate token, so the
            // digits must fit without it.
            bool ok = false;
            const qlonglong number = token.text.toLongLong(&ok);
            if (!ok)
                fail(token.where, QStringLiteral("number '%1' is too large").arg(token.text));
            return literal(token.where, int64_t(number));
        }
        if (token.kind == Tok::Float)
            return literal(token.where, token.text.toDouble());
        if (token.kind == Tok::Operator && token.text == QLatin1String("(")) {
            ExprPtr inner = expression();
            t.expectOperator(")");
            return inner;
        }
        if (token.kind == Tok::Operator && token.text == QLatin1String("[")) {
            auto list = node<ListLiteral>(token.where);
            // The closing bracket is tested again after each comma, so "[]" and a trailing comma
            // as in "[1, 2,]" are both accepted. Filter arguments are read in the same way.
            while (!t.isOperator("]")) {
                list->items.push_back(expression());
                if (!t.isOperator(","))
                    break;
                t.next();
            }
            t.expectOperator("]");
            return list;
        }
        fail(token.where, QStringLiteral("expected a value, found %1").arg(TokenStream::shown(token)));
    }
    // Each round wraps the target once more, so "a.b[0]" becomes a Subscript around an Attribute
    // around the variable a.
    ExprPtr postfix(ExprPtr target)
    {
        while (true) {
            if (t.isOperator(".")) {
                const Where where = t.next().where;
                auto attribute = node<Attribute>(where);
                attribute->target = std::move(target);
                // A number after the point is an index, so "items.0" means items[0]. The target
                // has already been moved into the attribute node and is taken back out of it.
                if (t.peek().kind == Tok::Integer) {
                    auto subscript = node<Subscript>(where);
                    subscript->target = std::move(attribute->target);
                    subscript->key = literal(where, int64_t(t.next().text.toLongLong()));
                    target = std::move(subscript);
                    continue;
                }
                attribute->name = t.expectName();
                target = std::move(attribute);
            } else if (t.isOperator("[")) {
                auto subscript = node<Subscript>(t.next().where);
                subscript->target = std::move(target);
                subscript->key = expression();
                t.expectOperator("]");
                target = std::move(subscript);
            } else if (t.isOperator("(")) {
                // Refused here to give a clear message instead of one about leftover tokens. The
                // parentheses of a filter do not get this far, since filtered() consumes them.
                fail(t.peek().where, QStringLiteral("calls are not supported"));
            } else {
                return target;
            }
        }
    }
    // Filters apply from left to right: "a|trim|upper" trims first. Access is parsed before
    // filters and not after them, so reading from a filter's result needs parentheses, as in
    // "(items|first).name".
    ExprPtr filtered(ExprPtr target)
    {
        while (t.isOperator("|")) {
            t.next();
            const Where where = t.peek().where;
            const QString name = t.expectName();
            const auto found = filters().find(name);
            if (found == filters().end())
                fail(where, QStringLiteral("no filter named '%1'").arg(name));
            auto filter = node<Filter>(where);
            filter->target = std::move(target);
            filter->name = name;
            filter->function = found.value();
            if (t.isOperator("(")) {
                t.next();
                while (!t.isOperator(")")) {
                    filter->arguments.push_back(expression());
                    if (!t.isOperator(","))
                        break;
                    t.next();
                }
                t.expectOperator(")");
            }
            target = std::move(filter);
        }
        return target;
    }
    static ExprPtr literal(const Where& where, Value value)
    {
        auto made = node<Literal>(where);
        made->value = std::move(value);
        return made;
    }

    TokenStream& t;
};

// Nests the flat list of pieces into statement nodes. parseBody() and the block methods call each
// other, one level per open block, and all of them advance the same m_index, so each must leave it
// at the piece that its caller expects.
class Parser {
public:
    explicit Parser(std::vector<Piece> pieces) : m_pieces(std::move(pieces)) {}

    Body parseAll()
    {
        // Without stop words the body runs to the last piece, and a stray "endif" is rejected by
        // parseBlock(). The dummy position is not reported, because the error about a missing end
        // tag needs stop words.
        Body body = parseBody({}, Where());
        if (m_index < m_pieces.size()) {
            const Piece& piece = m_pieces[m_index];
            fail(piece.where, QStringLiteral("unexpected '%1'").arg(piece.tokens.front().text));
        }
        return body;
    }

private:
    // Parses pieces up to (not including) a block tag whose keyword is one of `stops`.
    Body parseBody(const QStringList& stops, const Where& openWhere)
    {
        Body body;
        while (m_index < m_pieces.size()) {
            const Piece& piece = m_pieces[m_index];
            if (piece.kind == Piece::Text) {
                // Texts can be empty, for instance between two adjacent tags; they would add
                // nothing to the output and get no node.
                if (!piece.text.isEmpty()) {
                    auto text = node<TextNode>(piece.where);
                    text->text = piece.text;
                    body.push_back(std::move(text));
                }
                ++m_index;
            } else if (piece.kind == Piece::Comment) {
                ++m_index;
            } else if (piece.kind == Piece::Output) {
                TokenStream tokens(piece.tokens);
                auto output = node<OutputNode>(piece.where);
                if (tokens.peek().kind == Tok::End)
                    fail(piece.where, QStringLiteral("empty expression"));
                output->expression = ExpressionParser(tokens).expression();
                tokens.expectEnd();
                body.push_back(std::move(output));
                ++m_index;
            } else {
                const Token& keyword = piece.tokens.front();
                if (keyword.kind != Tok::Name)
                    fail(keyword.where, QStringLiteral("expected a tag name, found %1").arg(TokenStream::shown(keyword)));
                // The stopping tag is not consumed: m_index still points at it, and closeTag()
                // reads it next.
                if (stops.contains(keyword.text))
                    return body;
                body.push_back(parseBlock(piece));
            }
        }
        // The source ended inside a block. The message names the last stop word and points at the
        // opening tag, so callers must list the end tag last.
        if (!stops.isEmpty())
            fail(openWhere, QStringLiteral("missing '%1' for this block").arg(stops.last()));
        return body;
    }

    // Expects a tag whose first token is a name, as parseBody() has checked. The keyword and the
    // tag itself are consumed before the dispatch, so a nested body starts at the next piece.
    NodePtr parseBlock(const Piece& piece)
    {
        const QString keyword = piece.tokens.front().text;
        TokenStream tokens(piece.tokens);
        tokens.next();
        ++m_index;
        if (keyword == QLatin1String("if"))
            return parseIf(piece, tokens);
        if (keyword == QLatin1String("for"))
            return parseFor(piece, tokens);
        if (keyword == QLatin1String("set")) {
            auto set = node<SetNode>(piece.where);
            set->name = tokens.expectName();
            tokens.expectOperator("=");
            set->value = ExpressionParser(tokens).expression();
            tokens.expectEnd();
            return set;
        }
        // A closing word arrives here only if the enclosing body does not stop at it, such as an
        // "endfor" directly inside an "if". It gets its own message so that it is not called an
        // unknown tag.
        if (QStringList({"elif", "else", "endif", "endfor"}).contains(keyword)) {
            fail(piece.where, QStringLiteral("'%1' without an open block").arg(keyword));
        }
        fail(piece.where, QStringLiteral("unknown tag '%1'").arg(keyword));
    }

    // The keyword of the block tag that ended a body, consumed; its tokens are left in `tokens`.
    QString closeTag(std::optional<TokenStream>& tokens)
    {
        // Safe to read without a check, because parseBody() either stops at a matching tag or
        // throws. The optional is filled in place, since a TokenStream has no default constructor.
        const Piece& piece = m_pieces[m_index++];
        tokens.emplace(piece.tokens);
        return tokens->next().text;
    }

    // Each round pairs the pending condition with the body after it, and the tag that ended the
    // body decides what follows: "elif" supplies the next condition, "else" reads one more body,
    // "endif" finishes. After "else" only "endif" stops the body, so a further "elif" is an error.
    NodePtr parseIf(const Piece& piece, TokenStream& tokens)
    {
        auto block = node<IfNode>(piece.where);
        ExprPtr condition = ExpressionParser(tokens).expression();
        tokens.expectEnd();
        const QStringList stops = {QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("endif")};
        while (true) {
            Body body = parseBody(stops, piece.where);
            block->branches.emplace_back(std::move(condition), std::move(body));
            std::optional<TokenStream> tag;
            const QString keyword = closeTag(tag);
            if (keyword == QLatin1String("elif")) {
                condition = ExpressionParser(*tag).expression();
                tag->expectEnd();
                continue;
            }
            tag->expectEnd();
            if (keyword == QLatin1String("else")) {
                block->otherwise = parseBody({QStringLiteral("endif")}, piece.where);
                std::optional<TokenStream> end;
                closeTag(end);
                end->expectEnd();
            }
            return block;
        }
    }

    // The targets are read as bare names, not as expressions; otherwise "x in items" would be
    // taken for a membership test. As with "if", the optional else part may end only at its own
    // end tag.
    NodePtr parseFor(const Piece& piece, TokenStream& tokens)
    {
        auto loop = node<ForNode>(piece.where);
        loop->targets.append(tokens.expectName());
        while (tokens.isOperator(",")) {
            tokens.next();
            loop->targets.append(tokens.expectName());
        }
        if (!tokens.isName("in"))
            fail(tokens.peek().where, QStringLiteral("expected 'in', found %1").arg(TokenStream::shown(tokens.peek())));
        tokens.next();
        loop->sequence = ExpressionParser(tokens).expression();
        tokens.expectEnd();
        loop->body = parseBody({QStringLiteral("else"), QStringLiteral("endfor")}, piece.where);
        std::optional<TokenStream> tag;
        const QString keyword = closeTag(tag);
        tag->expectEnd();
        if (keyword == QLatin1String("else")) {
            loop->otherwise = parseBody({QStringLiteral("endfor")}, piece.where);
            std::optional<TokenStream> end;
            closeTag(end);
            end->expectEnd();
        }
        return loop;
    }

    // Must not grow or shrink during parsing, because Piece references and token streams point
    // into it across nested calls.
    std::vector<Piece> m_pieces;
    size_t m_index = 0;
};

// Line breaks become "\n", and one line break at the very end is dropped, as the common
// template languages do.
QString normalizedSource(const QString& source)
{
    QString text = source;
    // Pairs must go first; replacing the single "\r" before them would turn each "\r\n" into two
    // line breaks and shift the line numbers.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

Template Template::parse(const QString& source)
{
    // Kept in a variable because the Lexer refers to it. The finished nodes hold their own
    // strings, so nothing refers to it after the function returns. The whole source is split into
    // tokens before parsing begins, so an unclosed tag near the end is reported ahead of a syntax
    // error near the start.
    const QString text = normalizedSource(source);
    Lexer lexer(text);
    auto root = std::make_shared<BodyNode>();
    root->body = Parser(lexer.pieces()).parseAll();
    Template result;
    result.m_root = std::move(root);
    return result;
}

// Each call starts with a fresh Scope, so variables set in one render are not seen by the next,
// and the context is needed only during the call. If a node throws, the output gathered so far is
// dropped and the caller gets the exception.
QString Template::render(const Map& context) const
{
    Scope scope(context);
    QString out;
    m_root->render(scope, out);
    return out;
}

} // namespace platform::text
