/*
 * Builds the two kinds of reader error and words them in a technical and a readable form. The
 * constructor is private, so an error starts at one of the static factories; outOfRange and
 * notWholeNumber then derive a copy that also carries a reason. That reason changes
 * localizedDescription but leaves the kind, what() and description() as they were.
 */
#include "kit/document/SerializationError.h"

#include "platform/foundation/JsonWriter.h"

namespace {

// The value as compact one-line JSON text; a value that cannot be written is described.
QString describe(const platform::JsonValue& value)
{
    try {
        // simplified() also shrinks runs of whitespace inside string values, so this text is for
        // reading, not for parsing back.
        return QString::fromUtf8(platform::JsonWriter::write(value)).simplified();
    } catch (const platform::JsonError&) {
        return QStringLiteral("<unwritable value>");
    }
}

QString whatText(SerializationError::Kind kind, const QString& key, const QString& message)
{
    if (kind == SerializationError::Kind::missing)
        return QStringLiteral("missing key \"%1\"").arg(key);
    return QStringLiteral("invalid: %1").arg(message);
}

} // namespace

// The base class is initialised before the members, so whatText reads key and message before they
// are moved from.
SerializationError::SerializationError(Kind kind, QString key, QString message, platform::JsonValue value)
    : std::runtime_error(whatText(kind, key, message).toStdString())
    , m_kind(kind)
    , m_key(std::move(key))
    , m_message(std::move(message))
    , m_value(std::move(value))
{
}

SerializationError SerializationError::missing(const QString& key)
{
    return SerializationError(Kind::missing, key, QString(), platform::JsonValue());
}

SerializationError SerializationError::invalid(const QString& message, platform::JsonValue value)
{
    return SerializationError(Kind::invalid, QString(), message, std::move(value));
}

QString SerializationError::description() const
{
    if (m_kind == Kind::missing)
        return QStringLiteral("missing(key: \"%1\")").arg(m_key);
    // Both texts go in with one arg call, so a "%2" inside the message stays as it is.
    return QStringLiteral("invalid(message: \"%1\", value: %2)").arg(m_message, describe(m_value));
}

SerializationError SerializationError::withNumberReason(const QString& key, const platform::JsonValue& number,
                                                       const char* what) const
{
    SerializationError error = *this;
    const QString text = number.isRawNumber() ? *number.rawNumberText() : describe(number);
    error.m_reason = QStringLiteral("the number %1 of the key \"%2\" %3").arg(text, key, QLatin1String(what));
    return error;
}

SerializationError SerializationError::outOfRange(const QString& key, const platform::JsonValue& number) const
{
    return withNumberReason(key, number, "is out of range");
}

SerializationError SerializationError::notWholeNumber(const QString& key, const platform::JsonValue& number) const
{
    return withNumberReason(key, number, "is not a whole number");
}

QString SerializationError::localizedDescription() const
{
    // Tested before the kind, so a reason wins over both standard texts.
    if (!m_reason.isEmpty())
        return m_reason.left(1).toUpper() + m_reason.mid(1) + QLatin1Char('.');
    if (m_kind == Kind::missing)
        return QStringLiteral("The key \"%1\" is missing or has the wrong type.").arg(m_key);
    return m_message;
}
