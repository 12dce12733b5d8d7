#include "kit/canvas/SelectionBorderLayer.h"

#include "kit/canvas/LayerPathHelpers.h"
#include "kit/canvas/NullActions.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <limits>

namespace {

// Colours and sizes of the border.
const platform::Color kSetupStrokeColor{0.0, 0.6, 0.96, 1.0};
const platform::Color kAnimateStrokeColor{0.84, 0.08, 0.08, 1.0};
const platform::Color kHandleColor{1.0, 1.0, 1.0, 1.0};
const platform::Color kHandleEdgeColor{0.0, 0.0, 0.0, 1.0};
constexpr double kHandleSide = 8.0;
constexpr double kAnchorHandleSide = 10.0;
constexpr double kBorderZPosition = 10000.0;
constexpr double kOutlineZPosition = 1.0;
constexpr double kHandleZPosition = 2.0;
constexpr double kAnchorHandleZPosition = 3.0;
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

std::array<std::shared_ptr<TransformHandleLayer>, 8> makeHandles()
{
    std::array<std::shared_ptr<TransformHandleLayer>, 8> handles;
    for (std::shared_ptr<TransformHandleLayer>& handle : handles)
        handle = makePooledShared<TransformHandleLayer>();
    return handles;
}

} // namespace

// ---- TransformHandleLayer -----------------------------------------------------------------------

TransformHandleLayer::TransformHandleLayer() { commonInit(); }

void TransformHandleLayer::commonInit()
{
    setActions(nullLayerActions());
    setBounds(QRectF(0.0, 0.0, kHandleSide, kHandleSide));
    setZPosition(kHandleZPosition);
    setBackgroundColor(kHandleColor);
    setBorderColor(kHandleEdgeColor);
    setBorderWidth(1.0);
    setCornerRadius(2.0);
}

std::shared_ptr<platform::Layer> TransformHandleLayer::makeCopy() const
{
    return std::shared_ptr<platform::Layer>(new TransformHandleLayer(*this));
}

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
    , m_handles(makeHandles())
    , m_anchorPointHandle(makePooledShared<platform::Layer>())
    , m_borderLayer(makePooledShared<platform::ShapeLayer>())
    , m_dataSource(dataSource)
{
    if (pattern == BorderPattern::dashed)
        m_borderLayer->setLineDashPattern(dashedPattern());
    commonInit();
}

SelectionBorderLayer::SelectionBorderLayer(const SelectionBorderLayer& other)
    : platform::Layer(other)
    , m_handles(makeHandles())
    , m_anchorPointHandle(makePooledShared<platform::Layer>())
    , m_borderLayer(makePooledShared<platform::ShapeLayer>())
    , m_paintArea(other.m_paintArea) // the copied parts are placed as the originals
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

    // No image of the anchor's axes ships with the application: the handle stays without
    // contents and is still hit-tested as its square.
    m_anchorPointHandle->setActions(nullLayerActions());
    m_anchorPointHandle->setBounds(QRectF(0.0, 0.0, kAnchorHandleSide, kAnchorHandleSide));
    m_anchorPointHandle->setZPosition(kAnchorHandleZPosition);
    m_anchorPointHandle->setContentsGravity(platform::ContentsGravity::Resize);
    addSublayer(m_anchorPointHandle);

    m_borderLayer->setZPosition(kOutlineZPosition);
    m_borderLayer->setActions(nullLayerActions());
    m_borderLayer->setFillColor(ZaltroStyle::clearColor());
    m_borderLayer->setStrokeColor(std::nullopt);
    addSublayer(m_borderLayer);

    if (m_showsTransformHandles) {
        for (const std::shared_ptr<TransformHandleLayer>& handle : m_handles)
            addSublayer(handle);
    }
}

void SelectionBorderLayer::setBorderMode(BorderMode mode)
{
    m_borderMode = mode;
    m_borderLayer->setStrokeColor(strokeColorForMode(mode));
}

// ---- SelectionBorderLayer: geometry -----------------------------------------------------------------

void SelectionBorderLayer::syncWithBorderedLayer(double zoomScale)
{
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source)
        return;
    const QTransform counterScale = QTransform::fromScale(1.0 / zoomScale, 1.0 / zoomScale);
    m_anchorPointHandle->setTransform(counterScale);
    if (m_showsTransformHandles) {
        for (const std::shared_ptr<TransformHandleLayer>& handle : m_handles)
            handle->setTransform(counterScale);
    }
    const SelectionBorderDataSource::Points points = source->points();
    m_anchorPointHandle->setPosition(points.anchorPoint);

    topLeftHandle()->setPosition(points.topLeft);
    topRightHandle()->setPosition(points.topRight);
    bottomLeftHandle()->setPosition(points.bottomLeft);
    bottomRightHandle()->setPosition(points.bottomRight);
    const QPointF topLeft = topLeftHandle()->position();
    const QPointF topRight = topRightHandle()->position();
    const QPointF bottomLeft = bottomLeftHandle()->position();
    const QPointF bottomRight = bottomRightHandle()->position();
    if (m_showsTransformHandles) {
        topCenterHandle()->setPosition(midpoint(topLeft, topRight));
        bottomCenterHandle()->setPosition(midpoint(bottomLeft, bottomRight));
        centerLeftHandle()->setPosition(midpoint(bottomLeft, topLeft));
        centerRightHandle()->setPosition(midpoint(bottomRight, topRight));
    }

    // An open polyline back to its start: the outline through the corners in drawing order. The
    // border tests points against its own copy, so that hit tests never touch the data of the
    // path that renderers draw.
    const auto outline = [&] {
        QPainterPath path;
        moveTo(path, topLeft.x(), topLeft.y());
        addLineTo(path, topRight.x(), topRight.y());
        addLineTo(path, bottomRight.x(), bottomRight.y());
        addLineTo(path, bottomLeft.x(), bottomLeft.y());
        addLineTo(path, topLeft.x(), topLeft.y());
        path.setFillRule(Qt::WindingFill);
        return path;
    };
    m_borderLayer->setPath(outline());
    m_outline = outline();
    m_hasOutline = true;
    m_borderLayer->setLineWidth(kOutlineWidthOnScreen / zoomScale);
    m_paintArea = paintAreaAround({topLeft, topRight, bottomLeft, bottomRight, m_anchorPointHandle->position()}, zoomScale);
}

bool SelectionBorderLayer::sublayerContains(const platform::Layer& sublayer, const QPointF& pointInBorder)
{
    bool invertible = false;
    const QTransform toSublayer = sublayer.modelValues().toSuperlayer().inverted(&invertible);
    if (!invertible)
        return false;
    const QPointF local = toSublayer.map(pointInBorder);
    return platform::cg::isFinite(local) && sublayer.contains(local);
}

Location SelectionBorderLayer::eventlocationForPoint(const QPointF& point) const
{
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source || !source->selected())
        return Location::none;
    const double zoom = source->canvasZoom();
    if (m_showsTransformHandles) {
        for (std::size_t i = 0; i < m_handles.size(); ++i) {
            if (sublayerContains(*m_handles[i], point))
                return kHandleLocations[i];
        }
    }
    if (sublayerContains(*m_anchorPointHandle, point))
        return Location::none;
    if (!m_hasOutline)
        return Location::none;
    if (m_outline.contains(point))
        return Location::inside;
    if (pathPointIsWithinDistance(m_outline, point, kRotationBandOnScreen / zoom))
        return Location::rotation;
    return Location::none;
}

bool SelectionBorderLayer::contains(const QPointF& point) const
{
    const std::shared_ptr<SelectionBorderDataSource> source = m_dataSource.lock();
    if (!source || !source->selected())
        return false;
    if (!m_hasOutline)
        return false;
    if (m_outline.contains(point))
        return true;
    return pathPointIsWithinDistance(m_outline, point, kContainsDistance);
}
