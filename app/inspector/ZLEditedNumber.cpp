/*
 * Turns the text of an edited line edit into a number to commit, or into nothing. The field calls
 * look first at QLineEdit's modified flag, which typing sets and setText clears, and then all go
 * through one parser, so they agree on what counts as a number.
 */
#include "app/inspector/ZLEditedNumber.h"

#include "app/ui/support/ZLDFieldEdits.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

std::optional<double> ZLEditedNumber::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> ZLEditedNumber::valueOf(const QLineEdit& field)
{
    if (!field.isModified())
        return std::nullopt;
    return parse(field.text());
}

std::optional<int64_t> ZLEditedNumber::integerValueOf(const QLineEdit& field)
{
    const std::optional<double> value = valueOf(field);
    if (!value)
        return std::nullopt;
    constexpr double limit = double(std::numeric_limits<int32_t>::max());
    // Clamps while the value is still a double, because converting an out-of-range double to an
    // integer is undefined: 3e9 gives 2147483647, and -2.7 gives -2.
    return int64_t(std::clamp(std::trunc(*value), -limit, limit));
}

bool ZLEditedNumber::refuseIfNoNumber(QLineEdit& field)
{
    if (!field.isModified() || parse(field.text()))
        return false;
    // The document keeps its value; the field shows it, not a text that is saved as nothing.
    ZLDFieldEdits::revertTypedValue(field);
    QApplication::beep();
    return true;
}
