/*
 * Draws filled and edged boxes by copying small pictures of them, rendered on first need and kept
 * per thread. Drawing first checks that the painter and transform allow a plain copy, then finds
 * or renders the picture for the box's sub-pixel offset and puts it on whole device pixels. When
 * the check fails, nothing is drawn and false tells the caller so. The pictures themselves are
 * painted with the same fill and edge methods that callers can use directly.
 */
#include "platform/layers/BoxSprites.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace platform {

namespace {

// Sub-pixel placements are rounded to a quarter of a pixel: a box moves by at most an eighth of a
// pixel (an aliased edge may move by one pixel), which nothing on screen shows, and each look needs
// at most 16 pictures.
constexpr double kPlacementSteps = 4.0;
constexpr int kMostPictures = 512;

// Whatever changes a pixel of a picture must be part of this key. The box's origin is left out
// because drawPicture shifts it away.
struct SpriteKey {
    double width, height, scaleX, scaleY, radius, edgeWidth;
    QRgba64 fill, edge;
    int fractionX, fractionY;
    bool antialiasing;
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};

size_t qHash(const SpriteKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.scaleX, key.scaleY, key.radius, key.edgeWidth, quint64(key.fill),
                      quint64(key.edge), key.fractionX, key.fractionY, key.antialiasing);
}

QHash<SpriteKey, QImage>& keptPictures()
{
    thread_local QHash<SpriteKey, QImage> kept;
    return kept;
}

// A picture is copied pixel for pixel, so turns, mirroring, partial opacity, other blend modes and
// a view transform rule it out. The finite checks keep the floor and rounding in placedPicture
// meaningful.
bool qualifies(const QPainter& painter, const QTransform& world, const QRectF& device)
{
    return world.type() <= QTransform::TxScale && world.m11() > 0.0 && world.m22() > 0.0
        && device.width() <= BoxSprites::kLargestSide && device.height() <= BoxSprites::kLargestSide
        && std::isfinite(device.left()) && std::isfinite(device.top()) && painter.opacity() >= 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && !painter.viewTransformEnabled();
}

QImage drawPicture(const BoxLook& box, const QTransform& world, double offsetX, double offsetY, bool antialiasing)
{
    const QRectF device = world.mapRect(box.bounds);
    // A side 10 pixels long at offset 0.25 gives ceil(10.25) + 2 = 13 pixels.
    QImage picture(int(std::ceil(offsetX + device.width())) + 2, int(std::ceil(offsetY + device.height())) + 2,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // One pixel of room on every side for the anti-aliased edge.
    painter.setWorldTransform(QTransform(world.m11(), 0.0, 0.0, world.m22(), 1.0 + offsetX - device.left() + world.dx(),
                                         1.0 + offsetY - device.top() + world.dy()));
    if (box.fill.alpha > 0.0)
        BoxSprites::fillBox(painter, box.bounds, box.radius, QBrush(box.fill.toQColor()), antialiasing);
    if (box.edgeWidth > 0.0)
        BoxSprites::strokeEdge(painter, box.bounds, box.radius, box.edge, box.edgeWidth, antialiasing);
    return picture;
}

} // namespace

void BoxSprites::fillBox(QPainter& painter, const QRectF& bounds, double radius, const QBrush& brush, bool antialiasing)
{
    painter.setRenderHint(QPainter::Antialiasing, antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(bounds, radius, radius);
}

void BoxSprites::strokeEdge(QPainter& painter, const QRectF& bounds, double radius, const Color& edge, double edgeWidth,
                            bool antialiasing)
{
    // The edge is held to half the shorter side: for a 10 by 4 box an edge of 3 becomes 2, and its
    // stroke along a line inset by 1 just fills the box.
    const double width = std::min(edgeWidth, std::min(bounds.width(), bounds.height()) / 2.0);
    QPen pen(edge.toQColor(), width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inset = bounds.adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
    // The pen follows the middle of the edge, so radius 5 with width 2 gives 4.
    const double innerRadius = std::max(0.0, radius - width / 2.0);
    if (innerRadius > 0.0) {
        painter.setRenderHint(QPainter::Antialiasing, antialiasing);
        painter.drawRoundedRect(inset, innerRadius, innerRadius);
    } else {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawRect(inset);
    }
}

namespace {

// The kept picture of `box` whose device rectangle is `device` under a world of `world`'s scale,
// and where its top-left pixel goes.
struct Placed {
    const QImage* picture;
    QPointF at;
};

Placed placedPicture(const BoxLook& box, const QTransform& world, const QRectF& device, QRgba64 fill, QRgba64 edge, bool antialiasing)
{
    const double left = std::floor(device.left());
    const double top = std::floor(device.top());
    // Left 12.3 gives fraction 1, an offset of 0.25. Left 12.9 rounds up to 4, an offset of a
    // whole pixel, so the box then starts at 13.
    const int fractionX = int(std::lround((device.left() - left) * kPlacementSteps));
    const int fractionY = int(std::lround((device.top() - top) * kPlacementSteps));
    const SpriteKey key{box.bounds.width(), box.bounds.height(), world.m11(), world.m22(), box.radius, box.edgeWidth,
                        fill, edge, fractionX, fractionY, antialiasing};
    QHash<SpriteKey, QImage>& kept = keptPictures();
    auto found = kept.constFind(key);
    if (found == kept.constEnd()) {
        // Clearing frees the earlier pictures, and inserting may move them, so a Placed is good
        // only until the next call on this thread.
        if (kept.size() >= kMostPictures)
            kept.clear();
        found = kept.insert(key, drawPicture(box, world, fractionX / kPlacementSteps, fractionY / kPlacementSteps, antialiasing));
    }
    // The step back by one cancels the pixel of room inside the picture.
    return {&*found, QPointF(left - 1.0, top - 1.0)};
}

} // namespace

bool BoxSprites::draw(QPainter& painter, const QTransform& world, const BoxLook& box, bool antialiasing)
{
    const QRectF device = world.mapRect(box.bounds);
    if (!qualifies(painter, world, device))
        return false;
    const Placed placed = placedPicture(box, world, device, box.fill.toQColor().rgba64(), box.edge.toQColor().rgba64(), antialiasing);
    // The picture already holds the scale, so it is drawn under the identity transform. Afterwards
    // the painter carries world, whatever it had before.
    painter.setWorldTransform(QTransform());
    painter.drawImage(placed.at, *placed.picture);
    painter.setWorldTransform(world);
    return true;
}

bool BoxSprites::drawEach(QPainter& painter, double scaleX, double scaleY, const BoxLook& box, std::span<const QPointF> origins,
                          bool antialiasing)
{
    const QTransform scale = QTransform::fromScale(scaleX, scaleY);
    const QRectF scaled = scale.mapRect(box.bounds);
    // All origins are checked before the first box is drawn, so a false return never leaves part
    // of them painted.
    for (const QPointF& origin : origins) {
        if (!qualifies(painter, scale, scaled.translated(origin)))
            return false;
    }
    const QTransform world = painter.worldTransform();
    const QRgba64 fill = box.fill.toQColor().rgba64();
    const QRgba64 edge = box.edge.toQColor().rgba64();
    painter.setWorldTransform(QTransform());
    for (const QPointF& origin : origins) {
        // Origins are device positions: the painter's own world transform is put back at the end
        // but does not move the boxes.
        const QTransform placedWorld(scaleX, 0.0, 0.0, scaleY, origin.x(), origin.y());
        const Placed placed = placedPicture(box, placedWorld, scaled.translated(origin), fill, edge, antialiasing);
        painter.drawImage(placed.at, *placed.picture);
    }
    painter.setWorldTransform(world);
    return true;
}

std::size_t BoxSprites::keptCount() { return std::size_t(keptPictures().size()); }

} // namespace platform
