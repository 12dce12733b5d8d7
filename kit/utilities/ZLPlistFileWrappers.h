#pragma once
// Property-list dictionaries in package files. Values map to Qt types: dictionaries to
// QVariantMap, arrays to QVariantList, strings, booleans, integers (qint64), reals (double),
// data (QByteArray) and dates (QDateTime, UTC).
#include "platform/foundation/FileWrapper.h"

#include <QByteArray>
#include <QVariantMap>
#include <optional>

// The dictionary that the wrapper's regular-file contents hold as an XML (or binary) property
// list; nothing when the wrapper has no readable contents, they do not parse, the top level
// is not a dictionary, or they nest deeper than 256 levels.
std::optional<QVariantMap> dictionaryWithPlistFileWrapper(const platform::FileWrapper& wrapper);

// The dictionary as an XML property list (version 1.0); nothing when a value has no property
// list form (or dictionaries and arrays nest deeper than 256 levels).
std::optional<QByteArray> plistData(const QVariantMap& dictionary);
