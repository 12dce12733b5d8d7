#include "kit/document/KeyedCoderExtensions.h"

namespace {

QString componentKey(const QString& key, const char* component)
{
    return key + QLatin1String(component);
}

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

void encodeWithCgColor(platform::KeyedEncoder& coder, const platform::Color& color, const QString& key)
{
    coder.encodeDouble(color.red, componentKey(key, "_redComponent"));
    coder.encodeDouble(color.green, componentKey(key, "_greenComponent"));
    coder.encodeDouble(color.blue, componentKey(key, "_blueComponent"));
    coder.encodeDouble(color.alpha, componentKey(key, "_alphaComponent"));
}

platform::Color cgColorForKey(const platform::KeyedDecoder& coder, const QString& key, const platform::Color& defaultValue)
{
    const std::optional<double> red = coder.decodeDouble(componentKey(key, "_redComponent"));
    const std::optional<double> green = coder.decodeDouble(componentKey(key, "_greenComponent"));
    const std::optional<double> blue = coder.decodeDouble(componentKey(key, "_blueComponent"));
    const std::optional<double> alpha = coder.decodeDouble(componentKey(key, "_alphaComponent"));
    if (!red || !green || !blue || !alpha)
        return defaultValue;
    return platform::Color{*red, *green, *blue, *alpha};
}
