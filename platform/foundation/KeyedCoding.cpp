/*
 * Stores each value as a QVariant whose type records which encode call made it, and lets the
 * decoders convert from that type. Encoding again under the same key replaces the earlier value.
 * Decoders answer nullopt both for a missing key and for an unsuitable kind; containsValueForKey
 * tells the two apart.
 */
#include "platform/foundation/KeyedCoding.h"

#include <QMetaType>
#include <cmath>

namespace platform {

namespace {

// Accepts the types the numeric encoders store. Strings are left out because QVariant would
// otherwise convert a text such as "12" to a number.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

void MemoryKeyedArchive::encodeBool(bool value, const QString& key) { m_values.insert(key, value); }

void MemoryKeyedArchive::encodeInt64(int64_t value, const QString& key)
{
    // The cast fixes the stored type to LongLong, which the decoders test for; int64_t is a
    // different type from qlonglong on some platforms.
    m_values.insert(key, QVariant::fromValue(qlonglong(value)));
}

void MemoryKeyedArchive::encodeDouble(double value, const QString& key) { m_values.insert(key, value); }

void MemoryKeyedArchive::encodeFloat(float value, const QString& key) { m_values.insert(key, QVariant::fromValue(value)); }

void MemoryKeyedArchive::encodeString(const std::optional<QString>& value, const QString& key)
{
    // An absent object stays present under its key as an invalid variant.
    m_values.insert(key, value ? QVariant(*value) : QVariant());
}

bool MemoryKeyedArchive::containsValueForKey(const QString& key) const { return m_values.contains(key); }

std::optional<bool> MemoryKeyedArchive::decodeBool(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Any nonzero number counts as true, so 0.5 gives true although decodeInt64 would truncate it
    // to 0.
    if (const std::optional<double> number = decodeDouble(key))
        return *number != 0.0;
    return std::nullopt;
}

std::optional<int64_t> MemoryKeyedArchive::decodeInt64(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::LongLong)
        return int64_t(value.toLongLong());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Truncates toward zero like a C conversion, but only where the result exists.
        const double number = std::trunc(value.toDouble());
        constexpr double limit = 9223372036854775808.0;   // 2^63
        // The lower bound is included and the upper one is not, since an int64 holds -2^63 but not
        // 2^63. For example, -3.9 gives -3 and 1e19 gives nullopt.
        if (std::isfinite(number) && number >= -limit && number < limit)
            return int64_t(number);
    }
    return std::nullopt;
}

std::optional<double> MemoryKeyedArchive::decodeDouble(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (!isNumber(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::LongLong)
        return double(value.toLongLong());
    if (value.typeId() == QMetaType::Float)
        return double(value.value<float>());
    return value.toDouble();
}

std::optional<QString> MemoryKeyedArchive::decodeString(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace platform
