#pragma once
// Typed reads and writes on keyed coders, used by the element archives and by the readers of
// legacy package archives. Reads that take a default answer it unchanged when the archive
// holds no value under the key. A colour under the key K is four doubles under K followed by
// "_redComponent", "_greenComponent", "_blueComponent" and "_alphaComponent", and no entry
// named K itself.
#include "platform/foundation/KeyedCoding.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Color.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Encodes the string as an object under `key`; no string encodes an absent object.
void encodeWithString(platform::KeyedEncoder& coder, const std::optional<QString>& string, const QString& key);

// The object decoded under `key` when it is a string, otherwise none.
std::optional<QString> stringForKey(const platform::KeyedDecoder& coder, const QString& key);

// The string decoded under `key` when the archive holds a string there, otherwise `defaultValue`.
QString stringForKey(const platform::KeyedDecoder& coder, const QString& key, const QString& defaultValue);

// Encodes the value as a double under `key`.
void encodeWithCgFloat(platform::KeyedEncoder& coder, double value, const QString& key);

// The double decoded under `key` when the archive holds a number for it, otherwise `defaultValue`.
double cgFloatForKey(const platform::KeyedDecoder& coder, const QString& key, double defaultValue);

// Encodes the value as a boolean under `key`.
void encodeWithBool(platform::KeyedEncoder& coder, bool value, const QString& key);

// The boolean under `key` (numbers count, non-zero is true); `defaultValue` when the key is
// absent or holds another kind of value.
bool boolForKey(const platform::KeyedDecoder& coder, const QString& key, bool defaultValue);

// The point or size stored under `key` ("{a, b}"); `defaultValue` when the key is absent. A
// value that is not a well-formed point or size throws platform::KeyedArchiveError, as the
// unarchiver does for a malformed entry.
QPointF cgPointForKey(const platform::KeyedUnarchiver& coder, const QString& key, const QPointF& defaultValue);
QSizeF cgSizeForKey(const platform::KeyedUnarchiver& coder, const QString& key, const QSizeF& defaultValue);

// Encodes the four components as doubles under the four component keys of `key`.
void encodeWithCgColor(platform::KeyedEncoder& coder, const platform::Color& color, const QString& key);

// The colour of the four component keys of `key`: none unless all four are present (tested in
// the order red, green, blue, alpha); a present component that is not a number reads as 0.
std::optional<platform::Color> cgColorForKey(const platform::KeyedDecoder& coder, const QString& key);

// cgColorForKey, or `defaultValue` when it gives no colour.
platform::Color cgColorForKey(const platform::KeyedDecoder& coder, const QString& key, const platform::Color& defaultValue);

// The objects of the array stored under `key` when every one is a T; otherwise (the key is
// absent, holds the absent object, a string, a number, or an array with an object of another
// type) the whole `defaultValue`. Records of a class outside `allowedClassNames`, and every
// structural fault of the archive, throw platform::KeyedArchiveError. Records that decode to
// nothing are left out.
template <typename T>
std::vector<std::shared_ptr<T>> arrayForKey(platform::KeyedUnarchiver& coder, const QString& key,
                                            const QStringList& allowedClassNames,
                                            const std::vector<std::shared_ptr<T>>& defaultValue)
{
    if (!coder.containsValueForKey(key) || coder.decodeString(key) || coder.decodeDouble(key))
        return defaultValue;
    std::vector<std::shared_ptr<T>> typed;
    for (const std::shared_ptr<platform::KeyedCodable>& object : coder.decodeObjects(key, allowedClassNames)) {
        std::shared_ptr<T> item = std::dynamic_pointer_cast<T>(object);
        if (!item)
            return defaultValue;
        typed.push_back(std::move(item));
    }
    return typed;
}
