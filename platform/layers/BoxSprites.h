#pragma once
// Small rounded boxes (a solid fill and an edge, nothing inside them) drawn from pictures kept per
// thread. A selection shows eight such handles per element: rasterising each handle's rounded
// outline twice per frame cost far more than copying its few pixels once it has been drawn.
#include "platform/graphics/Color.h"

#include <QBrush>
#include <QRectF>
#include <QTransform>

#include <span>

class QPainter;

namespace platform {

// A box as layers draw it, in the layer's coordinates.
struct BoxLook {
    QRectF bounds;          // standardized, not empty
    double radius = 0.0;    // already limited to half the shorter side
    Color fill = Color::clear();
    Color edge = Color::clear();
    double edgeWidth = 0.0; // 0: no edge
};

class BoxSprites {
public:
    // The largest box, in device pixels, drawn from a picture.
    static constexpr double kLargestSide = 48.0;

    // Draws `box` under `world` (layer to device coordinates) from a picture. Returns
    // false, drawing nothing, when the box does not qualify: rotated or flipped, too large, or a
    // painter that is not fully opaque, blends otherwise than source-over or has a view transform.
    static bool draw(QPainter& painter, const QTransform& world, const BoxLook& box, bool antialiasing);
    // Draws `box` once at each of `origins`, the device points where the box's own (0, 0) lands,
    // scaled by `scaleX` and `scaleY` device pixels per box point: as `draw` would under those
    // translations, with the painter's transform set once for all of them. Returns false, drawing
    // nothing, when the box or the painter does not qualify.
    static bool drawEach(QPainter& painter, double scaleX, double scaleY, const BoxLook& box, std::span<const QPointF> origins,
                         bool antialiasing);

    // The box's fill and edge drawn with the painter, in its current world transform.
    static void fillBox(QPainter& painter, const QRectF& bounds, double radius, const QBrush& brush, bool antialiasing);
    static void strokeEdge(QPainter& painter, const QRectF& bounds, double radius, const Color& edge, double edgeWidth,
                           bool antialiasing);

    // Pictures kept on the calling thread (for tests).
    static std::size_t keptCount();
};

} // namespace platform
