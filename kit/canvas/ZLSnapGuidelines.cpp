/*
 * Finds where a dragged box lines up with the canvas and moves the matching guide there. Each
 * rectangle is reduced to three whole numbers per axis, the first shared one is picked, and a
 * guide is placed before it is shown. The axes are handled independently, so both guides, one or
 * neither may appear.
 */
#include "kit/canvas/ZLSnapGuidelines.h"

#include "platform/graphics/CGGeometry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Truncates towards zero into the 32-bit range; a value that is not a number matches nothing.
std::optional<int32_t> truncated(double value)
{
    // Converting NaN or an out-of-range double to int32_t is undefined behaviour, hence the checks
    // before the cast. Truncation makes 400.2 and 400.9 match, and also -0.9 and 0.9, which both
    // become 0.
    if (std::isnan(value))
        return std::nullopt;
    constexpr double lowest = double(std::numeric_limits<int32_t>::min());
    constexpr double highest = double(std::numeric_limits<int32_t>::max());
    if (value <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

using Line = std::optional<int32_t>;

// The first canvas value, in order, that equals one of the box's values; none when nothing matches.
std::optional<int32_t> firstMatch(const std::array<Line, 3>& canvasValues, const std::array<Line, 3>& boxValues)
{
    // The canvas is the outer loop, so its order sets the priority: canvas {0, 400, 800} against
    // box {400, 600, 800} gives 400, although 800 matches too.
    for (const Line& c : canvasValues) {
        for (const Line& v : boxValues) {
            if (c && v && *c == *v)
                return *v;
        }
    }
    return std::nullopt;
}

std::array<Line, 3> xValues(const QRectF& r)
{
    return {truncated(platform::cg::minX(r)), truncated(platform::cg::midX(r)), truncated(platform::cg::maxX(r))};
}

std::array<Line, 3> yValues(const QRectF& r)
{
    return {truncated(platform::cg::minY(r)), truncated(platform::cg::midY(r)), truncated(platform::cg::maxY(r))};
}

} // namespace

ZLSnapGuidelines::ZLSnapGuidelines()
    : m_vertical(ZLGuideLayer::verticalGuideAtPoint(0.0))
    , m_horizontal(ZLGuideLayer::horizontalGuideAtPoint(0.0))
{
    hideGuides();
}

void ZLSnapGuidelines::layoutGuidesForBoundingBox(const QRectF& box, const QRectF& canvasBounds)
{
    // Starting from hidden guides means an axis without a match this time does not keep showing
    // its previous line.
    hideGuides();
    if (const auto x = firstMatch(xValues(canvasBounds), xValues(box))) {
        m_vertical->setXPosition(*x);
        m_vertical->show();
    }
    if (const auto y = firstMatch(yValues(canvasBounds), yValues(box))) {
        m_horizontal->setYPosition(*y);
        m_horizontal->show();
    }
}

void ZLSnapGuidelines::hideGuides()
{
    m_vertical->hide();
    m_horizontal->hide();
}
