#include "app/shell/export/ExportFrameRate.h"

#include <algorithm>

std::optional<int> ExportFrameRate::fromText(const QString& text)
{
    const QString digits = text.trimmed();
    // More than three digits is out of range whatever they are; this also keeps the number small.
    if (digits.isEmpty() || digits.size() > 3
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int rate = digits.toInt();
    if (rate < kMinimum || rate > kMaximum)
        return std::nullopt;
    return rate;
}

QString ExportFrameRate::refusalMessage()
{
    return QStringLiteral("The frame rate must be a whole number from %1 to %2.").arg(kMinimum).arg(kMaximum);
}
