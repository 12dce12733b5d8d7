#pragma once
// Keyed-coder helpers the element archives use for optional strings, doubles and colours.
#include "platform/foundation/KeyedCoding.h"
#include "platform/graphics/Color.h"

#include <QString>
#include <optional>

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

// Encodes the four components as doubles under `key` followed by "_redComponent",
// "_greenComponent", "_blueComponent" and "_alphaComponent".
void encodeWithCgColor(platform::KeyedEncoder& coder, const platform::Color& color, const QString& key);

// The colour of the four component keys of `key` when the archive holds a number under each;
// otherwise `defaultValue`.
platform::Color cgColorForKey(const platform::KeyedDecoder& coder, const QString& key, const platform::Color& defaultValue);
