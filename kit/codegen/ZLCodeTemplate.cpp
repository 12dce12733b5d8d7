/*
 * Turns printf-style templates and typed arguments into source text. The fill overloads all end in
 * fillArgs, which walks the template once and appends either template characters or a formatted
 * argument; the dialect overloads first have each Code written out as a plain Arg. Inserted text
 * is not scanned again, so a percent sign inside an argument stays as it is. Doubles printed by %@
 * or %f go through numberText, which keeps them within the float range.
 */
#include "kit/codegen/ZLCodeTemplate.h"

#include "kit/codegen/ZLCodeDialect.h"
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

QString textOf(const ZLCodeTemplate::Argument& argument)
{
    // Null and empty differ here: an empty string prints nothing, so a caller that wants no text
    // must pass an empty string and not a null one.
    if (const QString* text = std::get_if<QString>(&argument))
        return text->isNull() ? QStringLiteral("(null)") : *text;
    if (const int64_t* number = std::get_if<int64_t>(&argument))
        return QString::number(*number);
    return zlcode::numberText(std::get<double>(argument));
}

int64_t integerOf(const ZLCodeTemplate::Argument& argument)
{
    if (const int64_t* number = std::get_if<int64_t>(&argument))
        return *number;
    // Drops the fraction toward zero, so 3.9 gives 3. A string argument ends at the 0 below.
    if (const double* number = std::get_if<double>(&argument))
        return int64_t(*number);
    return 0;
}

double doubleOf(const ZLCodeTemplate::Argument& argument)
{
    if (const double* number = std::get_if<double>(&argument))
        return *number;
    if (const int64_t* number = std::get_if<int64_t>(&argument))
        return double(*number);
    return 0.0;
}

} // namespace

QString ZLCodeTemplate::fill(const char* templateText, std::initializer_list<Arg> arguments)
{
    return fill(QString::fromUtf8(templateText), arguments);
}

QString ZLCodeTemplate::fill(const QString& templateText, std::initializer_list<Arg> arguments)
{
    return fillArgs(templateText, std::vector<Arg>(arguments));
}

ZLCodeTemplate::Arg ZLCodeTemplate::Code::written(const ZLCodeDialect& dialect) const
{
    switch (m_kind) {
    case Kind::Identifier:
        // A name that is already a valid identifier is kept unchanged, so code that refers to it
        // elsewhere still matches; other names are converted.
        return dialect.isIdentifier(m_text) ? m_text : dialect.identifierFromName(m_text);
    case Kind::Type:
        return dialect.typeIdentifierFromName(m_text);
    case Kind::Literal:
        return dialect.stringLiteral(m_text);
    case Kind::Comment:
        return dialect.commentText(m_text);
    case Kind::Code:
        // Null code means no text, so it becomes an empty string here; left null, textOf would
        // print it as "(null)".
        return m_text.isNull() ? QStringLiteral("") : m_text;
    case Kind::Number:
        break;
    }
    if (const int64_t* number = std::get_if<int64_t>(&m_number))
        return *number;
    return std::get<double>(m_number);
}

QString ZLCodeTemplate::fill(const ZLCodeDialect& dialect, const char* templateText, std::initializer_list<Code> arguments)
{
    return fill(dialect, templateText, std::vector<Code>(arguments));
}

QString ZLCodeTemplate::fill(const ZLCodeDialect& dialect, const char* templateText, const std::vector<Code>& arguments)
{
    // The dialect is applied to every argument before filling, so fillArgs needs to know nothing
    // about languages.
    std::vector<Arg> args;
    args.reserve(arguments.size());
    for (const Code& argument : arguments)
        args.push_back(argument.written(dialect));
    return fillArgs(QString::fromUtf8(templateText), args);
}

QString ZLCodeTemplate::fillArgs(const QString& templateText, const std::vector<Arg>& args)
{
    size_t next = 0;
    QString result;
    result.reserve(templateText.size() + 32);
    const qsizetype length = templateText.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = templateText.at(i);
        // A percent sign at the very end of the template has no conversion after it and is copied
        // as an ordinary character.
        if (c != QLatin1Char('%') || i + 1 >= length) {
            result.append(c);
            continue;
        }
        if (templateText.at(i + 1) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        // The conversion: flags, width and precision up to the first letter or '@'.
        qsizetype end = i + 1;
        // For "%0.2f" this skips the 0, the point and the 2 and stops at f. In "%2$@" it stops at
        // the @.
        while (end < length && !templateText.at(end).isLetter() && templateText.at(end) != QLatin1Char('@'))
            ++end;
        if (end < length && templateText.at(end) == QLatin1Char('l'))
            ++end;   // %lu
        // A position ("%2$@") picks the argument; otherwise the next one is taken.
        QString conversionText = templateText.mid(i, end - i + 1);
        size_t index = next;
        if (const qsizetype dollar = conversionText.indexOf(QLatin1Char('$')); dollar > 1) {
            // In "%2$@" the dollar is at 2, so the digits "2" give index 1, and removing two
            // characters leaves "%@". Position 0 wraps to a huge index and is treated as a missing
            // argument. A positioned placeholder does not advance next.
            index = conversionText.mid(1, dollar - 1).toULongLong() - 1;
            conversionText.remove(1, dollar);
        } else {
            ++next;
        }
        if (end >= length || index >= args.size()) {
            result.append(templateText.mid(i, end - i + 1));
            i = end;
            continue;
        }
        const Argument& argument = args[index].value;
        const QChar conversion = templateText.at(end);
        if (conversion == QLatin1Char('@')) {
            result.append(textOf(argument));
        } else if (conversion == QLatin1Char('f')) {
            // The placeholder itself, with any position already removed, serves as the printf
            // format.
            result.append(zlcode::numberText(doubleOf(argument), conversionText.toLatin1().constData()));
        } else if (conversion == QLatin1Char('u')) {
            // An Arg built from uint64_t is stored as int64_t; casting back restores values above
            // the signed range.
            result.append(QString::number(uint64_t(integerOf(argument))));
        } else {
            result.append(QString::number(integerOf(argument)));
        }
        i = end;
    }
    return result;
}

namespace {

// The value within the float range: every number of generated code lands in a Float or CGFloat.
double clampedToFloatRange(double value)
{
    // Comparisons with NaN are false, so the clamp below could not catch it.
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, -double(FLT_MAX), double(FLT_MAX));
}

} // namespace

QString zlcode::numberText(double value, const char* printfFormat)
{
    const double inRange = clampedToFloatRange(value);
    QString text = printfFormat ? platform::strings::format(printfFormat, inRange) : platform::strings::describeNumber(inRange);
    // The largest float itself is where a value narrowed by floatInRange arrives.
    const bool clamped = std::isnan(value) || std::fabs(inRange) >= double(FLT_MAX);
    // For example 1e39 is written as the largest float plus this comment, and NaN as zero plus
    // this comment.
    return clamped ? text + QStringLiteral(" /* clamped to the float range */") : text;
}

float zlcode::floatInRange(double value)
{
    // Clamping comes before the cast because narrowing a double beyond the float range would not
    // give a finite float.
    return float(clampedToFloatRange(value));
}
