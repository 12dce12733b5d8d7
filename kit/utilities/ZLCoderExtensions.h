#pragma once
// Points, sizes and rectangles in keyed archives, through the archive's own "{x, y}",
// "{w, h}" and "{{x, y}, {w, h}}" strings.
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

inline void zl_encodePoint(platform::KeyedArchiver& coder, const QPointF& point, const QString& key)
{
    coder.encodePoint(point, key);
}

inline void zl_encodeSize(platform::KeyedArchiver& coder, const QSizeF& size, const QString& key)
{
    coder.encodeSize(size, key);
}

inline void zl_encodeRect(platform::KeyedArchiver& coder, const QRectF& rect, const QString& key)
{
    coder.encodeRect(rect, key);
}

// Zero when the key is absent; a value that is not a well-formed string throws KeyedArchiveError.
inline QPointF zl_decodePointForKey(const platform::KeyedUnarchiver& coder, const QString& key)
{
    return coder.decodePoint(key).value_or(QPointF());
}

inline QSizeF zl_decodeSizeForKey(const platform::KeyedUnarchiver& coder, const QString& key)
{
    return coder.decodeSize(key).value_or(QSizeF(0, 0));
}

inline QRectF zl_decodeRectForKey(const platform::KeyedUnarchiver& coder, const QString& key)
{
    return coder.decodeRect(key).value_or(QRectF());
}
