/*
 * Builds the message texts of failed tree operations; std::runtime_error keeps them as UTF-8, so
 * what() returns UTF-8 bytes.
 */
#include "kit/model/ZLModelError.h"

ZLModelError::ZLModelError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

ZLModelError ZLModelError::indexOutOfRange(const char* operation, uint64_t index, uint64_t count)
{
    // For example "insert: index 5 is outside the 3 children".
    return ZLModelError(QStringLiteral("%1: index %2 is outside the %3 children")
                            .arg(QLatin1String(operation))
                            .arg(index)
                            .arg(count));
}

ZLModelError ZLModelError::invalidChild(const char* operation, const QString& reason)
{
    return ZLModelError(QStringLiteral("%1: %2").arg(QLatin1String(operation), reason));
}
