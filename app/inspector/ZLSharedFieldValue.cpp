#include "app/inspector/ZLSharedFieldValue.h"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The most decimals a number below 0.0001 is written with: a millionth shows, and what is nearer
// zero than half of one (the remains of binary fractions) reads 0.
constexpr int kMostDecimals = 6;
// A number that must not read 0 shows this many significant digits, with at most this many
// decimals (the smallest double needs 329).
constexpr int kSignificantDigits = 6;
constexpr int kMostSignificantDecimals = 330;

// `text` without the zeros that end its decimals, nor a point left last; "-0" reads "0".
QString withoutTrailingZeros(QString text)
{
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace

namespace {

// `number` rounded to the decimals a float field shows (half away from zero); -0 gives 0.
double roundedToShown(double number)
{
    constexpr double scale = 1000.0;
    static_assert(ZLSharedFieldValue::kShownDecimals == 3);
    const double rounded = std::round(number * scale) / scale;
    return rounded == 0.0 ? 0.0 : rounded;
}

// Past this magnitude a number is written with an exponent: its digits in full would not fit a field.
constexpr double kLargestInFull = 1e15;

} // namespace

QString ZLSharedFieldValue::textOf(double number, Format format)
{
    if (format == Format::nonZeroFloatNumber) {
        const QString text = textOf(number, Format::floatNumber);
        if (number == 0.0 || !std::isfinite(number) || text != QStringLiteral("0"))
            return text;
        // Down to the smallest double (about 5e-324): 329 decimals.
        const int decimals = kSignificantDigits - 1 - int(std::floor(std::log10(std::abs(number))));
        return withoutTrailingZeros(QString::number(number, 'f', std::min(decimals, kMostSignificantDecimals)));
    }
    if (!std::isfinite(number))
        return QString();
    if (std::abs(number) >= kLargestInFull)
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    const double shown = roundedToShown(number);
    if (shown == 0.0 && number != 0.0)
        return withoutTrailingZeros(QString::number(number, 'f', kMostDecimals));
    return withoutTrailingZeros(QString::number(shown, 'f', kShownDecimals));
}

namespace {

// The number a field's text reads as (in either format), where that text is 0 for 0 or the number rounded to
// the shown decimals (not 0, within the bound): then the rounded number is the text's own number,
// and two numbers that round alike show the same text. None where the text must be made to tell.
std::optional<double> shownWithoutText(double number)
{
    if (!(std::abs(number) <= ZLSharedFieldValue::kLargestTaken))
        return std::nullopt;
    if (number == 0.0)
        return 0.0; // -0 too
    const double shown = roundedToShown(number);
    return shown == 0.0 ? std::nullopt : std::optional<double>(shown);
}

} // namespace

double ZLSharedFieldValue::takenNumber(double number, Format format)
{
    if (!std::isfinite(number))
        return number;
    // A large selection asks this of every element's number: most need no text.
    if (const std::optional<double> shown = shownWithoutText(number))
        return *shown;
    // The number of the text itself: shown again, it gives the same text.
    const QString text = textOf(std::clamp(number, -kLargestTaken, kLargestTaken), format);
    return QLocale::c().toDouble(text);
}

void ZLSharedFieldValue::add(double number)
{
    if (!m_any) {
        m_any = true;
        m_first = m_last = number;
        m_firstText = textOf(number, m_format);
        return;
    }
    // Equal numbers show equal texts; only a different number needs its text (two numbers can
    // still read the same). A large selection mostly compares numbers.
    if (!m_shared || number == m_last)
        return;
    m_last = number;
    const std::optional<double> shown = shownWithoutText(number);
    if (shown && shown == shownWithoutText(m_first))
        return;
    m_shared = textOf(number, m_format) == m_firstText;
}

bool ZLSharedFieldValue::shows(double number) const
{
    return m_any && m_shared && std::isfinite(number) && textOf(takenNumber(number, m_format), m_format) == m_firstText;
}

void ZLSharedFieldValue::showIn(QLineEdit& field) const
{
    if (!m_shared) {
        showMixedIn(field);
        return;
    }
    field.setText(m_any ? m_firstText : textOf(0.0, m_format));
    field.setPlaceholderText(QString());
}

void ZLSharedFieldValue::showMixedIn(QLineEdit& field)
{
    field.setText(QString());
    field.setPlaceholderText(mixedValueMark());
}
