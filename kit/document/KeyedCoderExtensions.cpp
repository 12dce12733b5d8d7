/*
 * Stores and reads values on keyed coders under names the caller supplies, keeping no state of its
 * own. Plain values go straight to the coder, while a colour is split into four doubles that pass
 * through the cgFloat functions. Reads with a default return it both for an absent key and for a
 * value that decodes to nothing, so a caller cannot tell the two apart.
 */
#include "kit/document/KeyedCoderExtensions.h"

namespace {

// No separator is added: "fill" and "_redComponent" give "fill_redComponent".
QString componentKey(const QString& key, const char* component)
{
    return key + QLatin1String(component);
}

// The index ties a suffix to its component in both writing and reading, so the order must stay
// red, green, blue, alpha; changing it would swap channels in existing archives.
const char* const kComponentSuffixes[] = {"_redComponent", "_greenComponent", "_blueComponent", "_alphaComponent"};

} // namespace

void encodeWithString(platform::KeyedEncoder& coder, const std::optional<QString>& string, const QString& key)
{
    coder.encodeString(string, key);
}

std::optional<QString> stringForKey(const platform::KeyedDecoder& coder, const QString& key)
{
    return coder.decodeString(key);
}

QString stringForKey(const platform::KeyedDecoder& coder, const QString& key, const QString& defaultValue)
{
    return coder.decodeString(key).value_or(defaultValue);
}

void encodeWithCgFloat(platform::KeyedEncoder& coder, double value, const QString& key)
{
    coder.encodeDouble(value, key);
}

double cgFloatForKey(const platform::KeyedDecoder& coder, const QString& key, double defaultValue)
{
    if (!coder.containsValueForKey(key))
        return defaultValue;
    return coder.decodeDouble(key).value_or(defaultValue);
}

void encodeWithBool(platform::KeyedEncoder& coder, bool value, const QString& key)
{
    coder.encodeBool(value, key);
}

bool boolForKey(const platform::KeyedDecoder& coder, const QString& key, bool defaultValue)
{
    if (!coder.containsValueForKey(key))
        return defaultValue;
    return coder.decodeBool(key).value_or(defaultValue);
}

QPointF cgPointForKey(const platform::KeyedUnarchiver& coder, const QString& key, const QPointF& defaultValue)
{
    if (!coder.containsValueForKey(key))
        return defaultValue;
    return coder.decodePoint(key).value_or(defaultValue);
}

QSizeF cgSizeForKey(const platform::KeyedUnarchiver& coder, const QString& key, const QSizeF& defaultValue)
{
    if (!coder.containsValueForKey(key))
        return defaultValue;
    return coder.decodeSize(key).value_or(defaultValue);
}

void encodeWithCgColor(platform::KeyedEncoder& coder, const platform::Color& color, const QString& key)
{
    const double components[] = {color.red, color.green, color.blue, color.alpha};
    for (int i = 0; i < 4; ++i)
        encodeWithCgFloat(coder, components[i], componentKey(key, kComponentSuffixes[i]));
}

std::optional<platform::Color> cgColorForKey(const platform::KeyedDecoder& coder, const QString& key)
{
    // All four keys are checked before any is read, so an archive lacking alpha gives no colour at
    // all instead of an invisible one with alpha 0.
    for (const char* suffix : kComponentSuffixes) {
        if (!coder.containsValueForKey(componentKey(key, suffix)))
            return std::nullopt;
    }
    double components[4] = {};
    // With 0.2, 0.4, a string and 1 under the four keys, the third falls back to 0.0 and the
    // colour is {0.2, 0.4, 0, 1}.
    for (int i = 0; i < 4; ++i)
        components[i] = cgFloatForKey(coder, componentKey(key, kComponentSuffixes[i]), 0.0);
    return platform::Color{components[0], components[1], components[2], components[3]};
}

platform::Color cgColorForKey(const platform::KeyedDecoder& coder, const QString& key, const platform::Color& defaultValue)
{
    return cgColorForKey(coder, key).value_or(defaultValue);
}
