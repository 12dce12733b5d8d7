#pragma once
class ZLCodeDialect;

// Fills the printf-style templates of generated source: %@ takes a string (a null string is
// written "(null)", the text of a missing object), %d a 32-bit integer, %lu an unsigned
// integer, %0.1f / %0.2f / %0.3f (any "%.Nf") a double, %% a percent sign. Numbers are written
// without a locale: the decimal separator is always a point. Every number lands in a Float or
// CGFloat, so one beyond the float range (or not finite) is written as the nearest float, with a
// comment after it.
#include <QString>
#include <cstdint>
#include <vector>
#include <initializer_list>
#include <variant>

class ZLCodeTemplate {
public:
    using Argument = std::variant<QString, int64_t, double>;

    struct Arg {
        Argument value;
        Arg(const QString& text) : value(text) {}
        Arg(const char* text) : value(QString::fromUtf8(text)) {}
        Arg(QLatin1String text) : value(QString(text)) {}
        Arg(int number) : value(int64_t(number)) {}
        Arg(int64_t number) : value(number) {}
        Arg(uint64_t number) : value(int64_t(number)) {}
        Arg(double number) : value(number) {}
        Arg(float number) : value(double(number)) {}
    };

    // The template with its placeholders filled in order ("%2$@" takes the second argument). Placeholders without an argument are
    // left as they are.
    static QString fill(const char* templateText, std::initializer_list<Arg> arguments = {});
    static QString fill(const QString& templateText, std::initializer_list<Arg> arguments = {});

    // A typed argument of a template filled for a dialect: an identifier, a string literal, a
    // comment or code made by another template (or a number). There is deliberately no way to
    // pass plain text, so every name or text is escaped by the dialect on its way in.
    class Code {
    public:
        enum class Kind { Code, Identifier, Type, Literal, Comment, Number };
        static Code code(const QString& text) { return Code(Kind::Code, text); }
        static Code identifier(const QString& name) { return Code(Kind::Identifier, name); }
        static Code type(const QString& name) { return Code(Kind::Type, name); }
        static Code literal(const QString& text) { return Code(Kind::Literal, text); }
        static Code comment(const QString& text) { return Code(Kind::Comment, text); }
        Code(int number) : m_kind(Kind::Number), m_number(int64_t(number)) {}
        Code(int64_t number) : m_kind(Kind::Number), m_number(number) {}
        Code(double number) : m_kind(Kind::Number), m_number(number) {}
        Code(float number) : m_kind(Kind::Number), m_number(double(number)) {}
        // The argument as the dialect writes it.
        Arg written(const ZLCodeDialect& dialect) const;

    private:
        Code(Kind kind, const QString& text) : m_kind(kind), m_text(text) {}
        Kind m_kind;
        QString m_text;
        Argument m_number;
    };

    static QString fill(const ZLCodeDialect& dialect, const char* templateText, std::initializer_list<Code> arguments = {});
    static QString fill(const ZLCodeDialect& dialect, const char* templateText, const std::vector<Code>& arguments);

private:
    static QString fillArgs(const QString& templateText, const std::vector<Arg>& arguments);
};

// Short names for the typed arguments: an identifier, a string literal, generated code.
namespace zlcode {
inline ZLCodeTemplate::Code id(const QString& name) { return ZLCodeTemplate::Code::identifier(name); }
inline ZLCodeTemplate::Code lit(const QString& text) { return ZLCodeTemplate::Code::literal(text); }
inline ZLCodeTemplate::Code raw(const QString& text) { return ZLCodeTemplate::Code::code(text); }
// A model value narrowed to the float of a generated statement: beyond the float range it
// becomes the largest float of its sign instead of an infinity.
float floatInRange(double value);
// A number as generated code writes it: printed with `printfFormat` ("%0.2f"), or as "%@" prints
// a number when there is none; a value beyond the float range is written as the nearest float
// and followed by a comment saying so.
QString numberText(double value, const char* printfFormat = nullptr);
} // namespace zlcode
