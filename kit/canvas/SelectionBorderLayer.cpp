#include "kit/canvas/SelectionBorderLayer.h"

#include "kit/canvas/LayerPathHelpers.h"
#include "kit/canvas/NullActions.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/layers/BoxSprites.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Colours and sizes of the border.
const platform::Color kSetupStrokeColor{0.0, 0.6, 0.96, 1.0};
const platform::Color kAnimateStrokeColor{0.84, 0.08, 0.08, 1.0};
const platform::Color kHandleColor{1.0, 1.0, 1.0, 1.0};
const platform::Color kHandleEdgeColor{0.0, 0.0, 0.0, 1.0};
constexpr double kHandleSide = 8.0;
constexpr double kHandleCornerRadius = 2.0;
constexpr double kHandleEdgeWidth = 1.0;
constexpr double kAnchorHandleSide = 10.0;
constexpr double kBorderZPosition = 10000.0;
constexpr double kOutlineWidthOnScreen = 2.0;
// The band around the outline in which the editor rotates, in screen points.
constexpr double kRotationBandOnScreen = 20.0;
// How far around the outline the border counts as hit, in canvas points.
constexpr double kContainsDistance = 20.0;

using Location = SelectionBorderLayer::SelectionBorderLocation;

// The handle locations in the order in which handles are tested.
constexpr std::array<Location, 8> kHandleLocations{Location::topLeft,    Location::topCenter,   Location::topRight,
                                                   Location::centerLeft, Location::centerRight, Location::bottomLeft,
                                                   Location::bottomCenter, Location::bottomRight};

QPointF midpoint(const QPointF& a, const QPointF& b)
{
    return QPointF((a.x() + b.x()) * 0.5, (a.y() + b.y()) * 0.5);
}

// Where a border placed at these corners and anchor point paints, in its coordinates: every part
// lies within the outline's corners and the anchor point, widened by the largest reach of a part
// beyond its point (a handle's half side and edge, the anchor handle's half side, the outline's
// mitred stroke), all of which stay constant on screen.
QRectF paintAreaAround(std::initializer_list<QPointF> points, double zoomScale)
{
    double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    const double reach = std::max({kHandleSide / 2.0 + 1.0, kAnchorHandleSide / 2.0, kOutlineWidthOnScreen * 5.0}) / zoomScale + 1.0;
    const QRectF area(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach));
    return platform::cg::isFinite(area) ? area : QRectF();
}

// A square of `side` screen points around `centre`, for the zoom whose canvas points per screen
// point are `scale`.
QRectF squareAround(const QPointF& centre, double side, double scale)
{
    const double half = side / 2.0 * scale;
    return QRectF(centre.x() - half, centre.y() - half, side * scale, side * scale);
}

// Whether that square holds `point`: left and top edges in, right and bottom edges out. No
// square holds anything at a zoom that is no finite positive number.
bool squareHolds(const QPointF& centre, double side, double scale, const QPointF& point)
{
    if (!(std::isfinite(scale) && scale > 0.0))
        return false;
    // As the square's own space sees it: (point - centre) / scale + side / 2 in [0, side).
    const double x = (point.x() - centre.x()) / scale + side / 2.0;
    const double y = (point.y() - centre.y()) / scale + side / 2.0;
    return x >= 0.0 && x < side && y >= 0.0 && y < side;
}

// The outline's pen: flat caps, mitred joins, the dash lengths (canvas points) in line widths.
QPen outlinePen(const platform::Color& color, double width, const std::vector<double>& dashes)
{
    QPen pen(color.toQColor(), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    if (!dashes.empty()) {
        QList<qreal> inWidths;
        for (double length : dashes)
            inWidths.append(length / width);
        pen.setDashPattern(inWidths);
    }
    return pen;
}

// Pictures of whole borders: at most this many device pixels on a side, placed to a quarter of a
// pixel (as the handles' pictures are).
constexpr double kLargestBorderPicture = 96.0;
constexpr double kPicturePlacementSteps = 4.0;
// Corners in a picture's key, in steps of a 256th of a device pixel: borders whose shapes differ
// only by rounding (every border of a selection scaled or turned together, each through its own
// transform) share one picture.
constexpr double kPictureSizeSteps = 256.0;

double keptSize(double pixels)
{
    return std::round(pixels * kPictureSizeSteps) / kPictureSizeSteps;
}

constexpr int kMostBorderPictures = 128;

struct BorderPictureKey {
    // The outline's second, third and fourth corners from its first, in device pixels: a border
    // turned, scaled or turned over has its corners elsewhere, and every border of a selection
    // turned or scaled together has them at the same places.
    std::array<double, 6> corners;
    double scaleX, scaleY, outlineWidth, handleScale;
    QRgba64 stroke;
    bool dashed, handles, antialiasing;
    int fractionX, fractionY;
    friend bool operator==(const BorderPictureKey&, const BorderPictureKey&) = default;
};

size_t qHash(const BorderPictureKey& key, size_t seed = 0)
{
    const auto& c = key.corners;
    return qHashMulti(seed, c[0], c[1], c[2], c[3], c[4], c[5], key.scaleX, key.scaleY, key.outlineWidth, key.handleScale,
                      quint64(key.stroke), key.dashed, key.handles, key.antialiasing, key.fractionX, key.fractionY);
}

// The smallest rectangle of `picture` that holds every pixel that is not fully transparent (an
// empty one when there is none).
QRect paintedPart(const QImage& picture)
{
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A border's kept picture: the part of the drawn picture that is not fully transparent, and where
// that part lies in the whole picture. Thousands of borders are drawn from it on every frame, and
// the transparent rows and columns around the handles would only be blended for nothing.
struct BorderPicture {
    QImage image;
    QPoint offset;
};

// The picture of a border's look, kept per drawing thread: made the second time that look is
// asked for, so that borders of a thousand different sizes draw as they would without pictures.
// The picture answered is the one kept (no copy of it per border drawn): it stays valid until the
// thread asks for the next one.
const BorderPicture* borderPicture(const BorderPictureKey& key, const std::function<void(QPainter&)>& draw, QSize size)
{
    struct Kept {
        QHash<BorderPictureKey, BorderPicture> pictures;
        QSet<BorderPictureKey> asked;
    };
    thread_local Kept kept;
    if (const auto found = kept.pictures.constFind(key); found != kept.pictures.constEnd())
        return &*found;
    if (!kept.asked.contains(key)) {
        if (kept.asked.size() >= kMostBorderPictures)
            kept.asked.clear();
        kept.asked.insert(key);
        return nullptr;
    }
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, key.antialiasing);
        draw(painter);
    }
    const QRect painted = paintedPart(picture);
    if (kept.pictures.size() >= kMostBorderPictures)
        kept.pictures.clear();
    return &*kept.pictures.insert(key, BorderPicture{painted.isEmpty() ? QImage() : picture.copy(painted), painted.topLeft()});
}

} // namespace

// ---- SelectionBorderLayer: values -----------------------------------------------------------------

std::optional<Location> SelectionBorderLayer::locationFromRawValue(int64_t rawValue)
{
    if (rawValue < 0 || rawValue > 11)
        return std::nullopt;
    return Location(rawValue);
}

std::optional<SelectionBorderLayer::BorderPattern> SelectionBorderLayer::patternFromRawValue(int64_t rawValue)
{
    if (rawValue != 0 && rawValue != 1)
        return std::nullopt;
    return BorderPattern(rawValue);
}

std::optional<SelectionBorderLayer::BorderMode> SelectionBorderLayer::modeFromRawValue(int64_t rawValue)
{
    if (rawValue != 0 && rawValue != 1)
        return std::nullopt;
    return BorderMode(rawValue);
}

platform::Color SelectionBorderLayer::strokeColorForMode(BorderMode mode)
{
    return mode == BorderMode::animate ? kAnimateStrokeColor : kSetupStrokeColor;
}

const std::vector<double>& SelectionBorderLayer::dashedPattern()
{
    static const std::vector<double> pattern{10.0, 5.0};
    return pattern;
}

// ---- SelectionBorderLayer: construction -----------------------------------------------------------

SelectionBorderLayer::SelectionBorderLayer(const std::weak_ptr<SelectionBorderDataSource>& dataSource,
                                           BorderPattern pattern, BorderMode mode)
    : m_borderMode(mode)
    , m_pattern(pattern)
    , m_dataSource(dataSource)
{
    commonInit();
}

SelectionBorderLayer::SelectionBorderLayer(const SelectionBorderLayer& other)
    : platform::Layer(other)
    , m_pattern(other.m_pattern)
    , m_showsTransformHandles(other.m_showsTransformHandles)
    , m_strokeColor(other.m_strokeColor)
    , m_outlineCorners(other.m_outlineCorners)
    , m_hasOutline(other.m_hasOutline)
    , m_outlineWidth(other.m_outlineWidth)
    , m_handleCentres(other.m_handleCentres)
    , m_anchorHandleCentre(other.m_anchorHandleCentre)
    , m_handleScale(other.m_handleScale)
    , m_paintArea(other.m_paintArea)
{
}

std::shared_ptr<platform::Layer> SelectionBorderLayer::makeCopy() const
{
    return std::shared_ptr<platform::Layer>(new SelectionBorderLayer(*this));
}

void SelectionBorderLayer::commonInit()
{
    setActions(nullLayerActions());
    setZPosition(kBorderZPosition);
}

void SelectionBorderLayer::setBorderMode(BorderMode mode)
{
    m_borderMode = mode;
    assignChanged(m_strokeColor, std::optional<platform::Color>(strokeColorForMode(mode)));
}

const std::vector<double>& SelectionBorderLayer::lineDashPattern() const
{
    static const std::vector<double> solid;
    return m_pattern == BorderPattern::dashed ? dashedPattern() : solid;
}

// ---- SelectionBorderLayer: geometry -----------------------------------------------------------------

void SelectionBorderLayer::syncWithBorderedLayer(double zoomScale)
{
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source)
        return;
    placeAt(source->points(), zoomScale);
}

void SelectionBorderLayer::placeAt(const SelectionBorderDataSource::Points& points, double zoomScale)
{
    const std::array<QPointF, 4> corners{points.topLeft, points.topRight, points.bottomRight, points.bottomLeft};
    const std::array<QPointF, 8> centres{points.topLeft,
                                         midpoint(points.topLeft, points.topRight),
                                         points.topRight,
                                         midpoint(points.bottomLeft, points.topLeft),
                                         midpoint(points.bottomRight, points.topRight),
                                         points.bottomLeft,
                                         midpoint(points.bottomLeft, points.bottomRight),
                                         points.bottomRight};
    const double scale = 1.0 / zoomScale;
    const double width = kOutlineWidthOnScreen / zoomScale;
    if (m_hasOutline && corners == m_outlineCorners && centres == m_handleCentres && points.anchorPoint == m_anchorHandleCentre
        && scale == m_handleScale && width == m_outlineWidth)
        return; // placed so already: no change to count, nothing to draw again
    m_outlineCorners = corners;
    m_handleCentres = centres;
    m_anchorHandleCentre = points.anchorPoint;
    m_handleScale = scale;
    m_outlineWidth = width;
    m_hasOutline = true;
    m_paintArea = paintAreaAround({points.topLeft, points.topRight, points.bottomLeft, points.bottomRight, points.anchorPoint}, zoomScale);
    noteChange();
}

void SelectionBorderLayer::followZoom(double zoomScale)
{
    if (!m_hasOutline) {
        syncWithBorderedLayer(zoomScale);
        return;
    }
    const double scale = 1.0 / zoomScale;
    const double width = kOutlineWidthOnScreen / zoomScale;
    if (scale == m_handleScale && width == m_outlineWidth)
        return;
    m_handleScale = scale;
    m_outlineWidth = width;
    const std::array<QPointF, 4>& corners = m_outlineCorners;
    m_paintArea = paintAreaAround({corners[0], corners[1], corners[2], corners[3], m_anchorHandleCentre}, zoomScale);
    noteChange();
}

QPainterPath SelectionBorderLayer::outlinePath() const
{
    // An open polyline back to its start. Built afresh for each use: a path keeps lazily built
    // caches in its shared data, and render threads must not share them.
    QPainterPath path;
    moveTo(path, m_outlineCorners[0].x(), m_outlineCorners[0].y());
    for (std::size_t i = 1; i <= m_outlineCorners.size(); ++i) {
        const QPointF& corner = m_outlineCorners[i % m_outlineCorners.size()];
        addLineTo(path, corner.x(), corner.y());
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

QRectF SelectionBorderLayer::handleFrame(std::size_t index) const
{
    return index < m_handleCentres.size() ? squareAround(m_handleCentres[index], kHandleSide, m_handleScale) : QRectF();
}

QRectF SelectionBorderLayer::anchorHandleFrame() const
{
    return squareAround(m_anchorHandleCentre, kAnchorHandleSide, m_handleScale);
}

Location SelectionBorderLayer::eventlocationForPoint(const QPointF& point, AnchorHandle anchor) const
{
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source || !source->selected() || !platform::cg::isFinite(point))
        return Location::none;
    const double zoom = source->canvasZoom();
    if (m_hasOutline && beyondReach(point, zoom))
        return Location::none;
    if (m_showsTransformHandles) {
        for (std::size_t i = 0; i < m_handleCentres.size(); ++i) {
            if (squareHolds(m_handleCentres[i], kHandleSide, m_handleScale, point))
                return kHandleLocations[i];
        }
    }
    if (anchor == AnchorHandle::answersNone && squareHolds(m_anchorHandleCentre, kAnchorHandleSide, m_handleScale, point))
        return Location::none;
    if (!m_hasOutline)
        return Location::none;
    const QPainterPath outline = outlinePath();
    if (outline.contains(point))
        return Location::inside;
    if (pathPointIsWithinDistance(outline, point, kRotationBandOnScreen / zoom))
        return Location::rotation;
    return Location::none;
}

bool SelectionBorderLayer::beyondReach(const QPointF& point, double zoom) const
{
    // Every answer but none lies within the corners' box widened by the larger of a handle's half
    // side and the band: a press tests every selected element's border, and most of them are far
    // away. Without a usable reach the full test decides (and reports an unusable band).
    const double reach = std::max(kHandleSide / 2.0 * m_handleScale, kRotationBandOnScreen / zoom) * 1.001;
    if (!(std::isfinite(reach) && reach > 0.0))
        return false;
    return fartherFromCornersThan(point, reach);
}

bool SelectionBorderLayer::fartherFromCornersThan(const QPointF& point, double reach) const
{
    double left = m_outlineCorners[0].x(), right = left, top = m_outlineCorners[0].y(), bottom = top;
    for (const QPointF& corner : m_outlineCorners) {
        left = std::min(left, corner.x());
        right = std::max(right, corner.x());
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y());
    }
    return point.x() < left - reach || point.x() > right + reach || point.y() < top - reach || point.y() > bottom + reach;
}

bool SelectionBorderLayer::contains(const QPointF& point) const
{
    // A hit test of the tree asks every selected element's border: most are far from the point,
    // and only the box around the corners, widened by the distance, can answer.
    if (!m_hasOutline || fartherFromCornersThan(point, kContainsDistance * 1.001))
        return false;
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source || !source->selected())
        return false;
    const QPainterPath outline = outlinePath();
    if (outline.contains(point))
        return true;
    return pathPointIsWithinDistance(outline, point, kContainsDistance);
}

// ---- SelectionBorderLayer: drawing --------------------------------------------------------------------

int SelectionBorderLayer::contentPrimitiveCount() const
{
    if (!m_hasOutline)
        return 0;
    return (m_strokeColor ? 1 : 0) + (m_showsTransformHandles ? 1 : 0);
}

void SelectionBorderLayer::drawContent(QPainter& painter, const QRectF&) const
{
    if (!m_hasOutline || drawFromPicture(painter))
        return;
    drawParts(painter);
}

bool SelectionBorderLayer::drawFromPicture(QPainter& painter) const
{
    // A small border (thousands of them when all is selected) is one picture of its outline and
    // handles, drawn once per shape and look and copied wherever such a border shows: upright,
    // turned over, or turned as the elements of a selection are turned together.
    const QTransform world = painter.worldTransform();
    if (world.type() > QTransform::TxScale || !(world.m11() > 0.0) || !(world.m22() > 0.0) || painter.opacity() < 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.viewTransformEnabled())
        return false;
    // The outline's corners on the device, from its first: the outline starts, and its dashes
    // run, from that corner, so the picture is placed by it.
    const QPointF first = world.map(m_outlineCorners[0]);
    std::array<QPointF, 3> others;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (std::size_t i = 0; i < others.size(); ++i) {
        others[i] = world.map(m_outlineCorners[i + 1]) - first;
        minX = std::min(minX, others[i].x());
        maxX = std::max(maxX, others[i].x());
        minY = std::min(minY, others[i].y());
        maxY = std::max(maxY, others[i].y());
    }
    const double scale = std::max(world.m11(), world.m22());
    const double reach = std::max(kHandleSide / 2.0 * m_handleScale * scale + 1.0, m_outlineWidth * scale) + 2.0;
    if (!(std::isfinite(reach) && platform::cg::isFinite(first) && std::isfinite(maxX - minX) && std::isfinite(maxY - minY))
        || maxX - minX + 2.0 * reach > kLargestBorderPicture || maxY - minY + 2.0 * reach > kLargestBorderPicture)
        return false;
    const double margin = std::ceil(reach);
    const double left = std::floor(first.x());
    const double top = std::floor(first.y());
    const BorderPictureKey key{{keptSize(others[0].x()), keptSize(others[0].y()), keptSize(others[1].x()), keptSize(others[1].y()),
                                keptSize(others[2].x()), keptSize(others[2].y())},
                               world.m11(),
                               world.m22(),
                               m_outlineWidth,
                               m_handleScale,
                               m_strokeColor ? m_strokeColor->toQColor().rgba64() : QRgba64(),
                               m_pattern == BorderPattern::dashed,
                               m_showsTransformHandles,
                               painter.testRenderHint(QPainter::Antialiasing),
                               int(std::lround((first.x() - left) * kPicturePlacementSteps)),
                               int(std::lround((first.y() - top) * kPicturePlacementSteps))};
    // Where the first corner's pixel lies in the picture: room for the reach on every side of
    // the corners' box.
    const QPointF firstInPicture(margin - std::floor(minX), margin - std::floor(minY));
    const BorderPicture* picture = borderPicture(key, [&](QPainter& picturePainter) {
        const QPointF at = firstInPicture + QPointF(key.fractionX, key.fractionY) / kPicturePlacementSteps;
        picturePainter.setWorldTransform(QTransform(world.m11(), 0.0, 0.0, world.m22(),
                                                    at.x() - m_outlineCorners[0].x() * world.m11(),
                                                    at.y() - m_outlineCorners[0].y() * world.m22()));
        drawParts(picturePainter);
    }, QSize(int(firstInPicture.x() + std::ceil(maxX) + margin) + 1, int(firstInPicture.y() + std::ceil(maxY) + margin) + 1));
    if (!picture)
        return false;
    if (picture->image.isNull())
        return true; // nothing of it shows
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(left - firstInPicture.x() + picture->offset.x(), top - firstInPicture.y() + picture->offset.y()),
                      picture->image);
    painter.setWorldTransform(world);
    return true;
}

void SelectionBorderLayer::drawParts(QPainter& painter) const
{
    if (m_strokeColor && m_strokeColor->alpha > 0.0 && std::isfinite(m_outlineWidth) && m_outlineWidth > 0.0) {
        painter.setPen(outlinePen(*m_strokeColor, m_outlineWidth, lineDashPattern()));
        painter.setBrush(Qt::NoBrush);
        drawOutline(painter);
    }
    if (m_showsTransformHandles)
        drawHandles(painter);
}

void SelectionBorderLayer::drawOutline(QPainter& painter) const
{
    // The same polyline as the outline's path, without building a path per border and frame;
    // a path drops a line to the point it is at, so corners that coincide draw as the path.
    const std::array<QPointF, 5> polyline{m_outlineCorners[0], m_outlineCorners[1], m_outlineCorners[2], m_outlineCorners[3],
                                          m_outlineCorners[0]};
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        if (polyline[i] == polyline[i - 1]) {
            painter.drawPath(outlinePath());
            return;
        }
    }
    painter.drawPolyline(polyline.data(), int(polyline.size()));
}

void SelectionBorderLayer::drawHandles(QPainter& painter) const
{
    // Each handle as a layer of its own would draw it: a box of 8 x 8 in its own space, scaled to
    // the zoom around its centre, from a kept picture where the painter allows it.
    const QTransform world = painter.worldTransform();
    const bool antialiasing = painter.testRenderHint(QPainter::Antialiasing);
    platform::BoxLook box;
    box.bounds = QRectF(0.0, 0.0, kHandleSide, kHandleSide);
    box.radius = kHandleCornerRadius;
    box.fill = kHandleColor;
    box.edge = kHandleEdgeColor;
    box.edgeWidth = kHandleEdgeWidth;
    const double half = kHandleSide / 2.0;
    // Where handles overlap (a small element, a small zoom) the one a press takes is the first in
    // the test order, so that one is drawn last, on top.
    if (world.type() <= QTransform::TxScale) {
        // Unrotated on screen: each handle is the same picture at its own place, the painter's
        // transform set once for all eight.
        const double scaleX = world.m11() * m_handleScale;
        const double scaleY = world.m22() * m_handleScale;
        std::array<QPointF, 8> origins;
        std::transform(m_handleCentres.rbegin(), m_handleCentres.rend(), origins.begin(), [&](const QPointF& centre) {
            return world.map(QPointF(centre.x() - half * m_handleScale, centre.y() - half * m_handleScale));
        });
        if (platform::BoxSprites::drawEach(painter, scaleX, scaleY, box, origins, antialiasing))
            return;
    }
    for (auto it = m_handleCentres.rbegin(); it != m_handleCentres.rend(); ++it) {
        const QPointF& centre = *it;
        const QTransform handleWorld = QTransform::fromTranslate(-half, -half) * QTransform::fromScale(m_handleScale, m_handleScale)
                                     * QTransform::fromTranslate(centre.x(), centre.y()) * world;
        if (!platform::cg::isFinite(handleWorld))
            continue;
        painter.setWorldTransform(handleWorld);
        if (platform::BoxSprites::draw(painter, handleWorld, box, antialiasing))
            continue;
        platform::BoxSprites::fillBox(painter, box.bounds, box.radius, QBrush(box.fill.toQColor()), antialiasing);
        platform::BoxSprites::strokeEdge(painter, box.bounds, box.radius, box.edge, box.edgeWidth, antialiasing);
    }
    painter.setWorldTransform(world);
}
