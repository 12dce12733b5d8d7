#include "media/utilities/IntegerOnlyFormatter.h"

#include <QTextBoundaryFinder>

namespace {

int64_t characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int64_t count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// An optional sign, then one or more ASCII digits, within the signed 64-bit range.
bool isSigned64BitDecimal(const QString& text)
{
    qsizetype at = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        at = 1;
    if (at == text.size())
        return false;
    // Accumulate the magnitude as unsigned: the negative range is one larger than the positive.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c < u'0' || c > u'9')
            return false;
        const uint64_t digit = uint64_t(c - u'0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

bool IntegerOnlyFormatter::isPartialStringValid(const QString& partialString) const
{
    if (m_maxLength < 0 || characterCount(partialString) > m_maxLength)
        return false;
    return partialString.isEmpty() || isSigned64BitDecimal(partialString);
}
