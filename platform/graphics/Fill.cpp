/*
 * Builds pattern fills, and tests, converts and compares fills by branching on their kind, so that
 * only the field belonging to that kind counts.
 */
#include "platform/graphics/Fill.h"

namespace platform {

Fill Fill::pattern(const QImage& tile)
{
    Fill fill;
    if (tile.isNull())
        return fill;
    fill.m_kind = Kind::Pattern;
    // A tile already in this format is shared as it is; others are converted, so patternImage
    // keeps one format.
    fill.m_pattern = tile.format() == QImage::Format_ARGB32_Premultiplied
        ? tile
        : tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return fill;
}

bool Fill::isVisible() const
{
    switch (m_kind) {
    case Kind::None:
        return false;
    case Kind::Solid:
        return m_color.alpha > 0.0; // NaN alpha reads as not visible
    case Kind::Pattern:
        return true;
    }
    return false;
}

QBrush Fill::toBrush() const
{
    switch (m_kind) {
    case Kind::None:
        return QBrush(Qt::NoBrush);
    case Kind::Solid:
        return QBrush(m_color.toQColor());
    case Kind::Pattern:
        return QBrush(m_pattern);
    }
    return QBrush(Qt::NoBrush);
}

bool operator==(const Fill& a, const Fill& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Fill::Kind::None:
        return true;
    case Fill::Kind::Solid:
        return a.m_color == b.m_color;
    case Fill::Kind::Pattern:
        // Equal cache keys mean shared pixel data and spare the pixel comparison; separately made
        // tiles with the same pixels still compare equal.
        return a.m_pattern.cacheKey() == b.m_pattern.cacheKey() || a.m_pattern == b.m_pattern;
    }
    return false;
}

} // namespace platform
