#pragma once
// An outline cut down to a rectangle, for filling: inside the rectangle it fills exactly the pixels
// the whole outline fills, and none of its points lies outside it. Filling it costs what the
// rectangle's area costs, however far the outline reaches (the raster engine walks every row an
// outline spans, even rows it is clipped away from).
#include <QPainterPath>
#include <QRectF>

namespace platform {

// `outline` and `rect` in the same coordinates; the outline is filled with the winding rule. Empty
// for a rectangle whose numbers are not all finite.
QPainterPath clippedOutline(const QPainterPath& outline, const QRectF& rect);

} // namespace platform
