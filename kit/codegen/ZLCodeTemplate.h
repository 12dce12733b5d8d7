#pragma once
// Fills the printf-style templates of generated source: %@ takes a string (a null string is
// written "(null)", the text of a missing object), %d a 32-bit integer, %lu an unsigned
// integer, %0.1f / %0.2f / %0.3f (any "%.Nf") a double, %% a percent sign. Numbers are written
// without a locale: the decimal separator is always a point.
#include <QString>
#include <cstdint>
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

    // The template with its placeholders filled in order. Placeholders without an argument are
    // left as they are.
    static QString fill(const char* templateText, std::initializer_list<Arg> arguments = {});
    static QString fill(const QString& templateText, std::initializer_list<Arg> arguments = {});
};
