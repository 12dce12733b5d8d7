#pragma once
// The number a user typed into a field, when there is one to commit: the field's text was
// edited and reads as a finite number (white space around it allowed). An untouched field, an
// emptied one and text such as "abc" or "12abc" give nothing, so a bad entry changes nothing.
#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;

class ZLEditedNumber {
public:
    ZLEditedNumber() = delete;

    static std::optional<double> parse(const QString& text);
    // The edited field's number, or nothing when the field was not edited or does not parse.
    static std::optional<double> valueOf(const QLineEdit& field);
    // The same, truncated toward zero and held within what a 32-bit integer can show.
    static std::optional<int64_t> integerValueOf(const QLineEdit& field);
    // A field edited into a text that is no number ("abc", "-", "1e999", "0,5", nothing) shows the
    // value again at once, with a beep; answers whether it was refused. Nothing happens to a field
    // that was not edited or reads as a number.
    static bool refuseIfNoNumber(QLineEdit& field);
};
