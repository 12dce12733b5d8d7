// The selection border: its styled layers, its geometry for a zoom, and the answers of its point
// tests (location codes and containment) for handles, the outline and the band around it.
#include "kit/canvas/NullActions.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "platform/layers/ShapeLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <string>

namespace {

using Location = SelectionBorderLayer::SelectionBorderLocation;
using Pattern = SelectionBorderLayer::BorderPattern;
using Mode = SelectionBorderLayer::BorderMode;

// An element's geometry given directly: a rectangle rotated by `rotation` about its centre.
class FakeSource : public SelectionBorderDataSource {
public:
    FakeSource(const QRectF& rect, double rotation = 0.0, double zoom = 1.0)
        : m_zoom(zoom)
    {
        const QPointF c = rect.center();
        const QTransform t = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotateRadians(rotation)
                             * QTransform::fromTranslate(c.x(), c.y());
        m_corners = {t.map(rect.topLeft()), t.map(rect.topRight()), t.map(rect.bottomLeft()), t.map(rect.bottomRight())};
        m_anchor = c;
    }
    QPointF topLeft() const override { return m_corners[0]; }
    QPointF topRight() const override { return m_corners[1]; }
    QPointF bottomLeft() const override { return m_corners[2]; }
    QPointF bottomRight() const override { return m_corners[3]; }
    QPointF anchorPointPts() const override { return m_anchor; }
    bool selected() const override { return m_selected; }
    double canvasZoom() const override { return m_zoom; }

    std::array<QPointF, 4> m_corners;
    QPointF m_anchor;
    bool m_selected = true;
    double m_zoom;
};

std::shared_ptr<SelectionBorderLayer> syncedBorder(const std::shared_ptr<FakeSource>& source, Pattern pattern = Pattern::solid)
{
    auto border = std::make_shared<SelectionBorderLayer>(source, pattern, Mode::setup);
    border->syncWithBorderedLayer(source->canvasZoom());
    return border;
}

TEST(SelectionBorderLayerTest, ANewBorderIsStyledButHasNoStrokeUntilItsModeIsAssigned)
{
    for (const Mode mode : {Mode::setup, Mode::animate}) {
        auto source = std::make_shared<FakeSource>(QRectF(0, 0, 10, 10));
        SelectionBorderLayer border(source, Pattern::dashed, mode);
        EXPECT_EQ(border.borderMode(), mode);
        EXPECT_EQ(border.zPosition(), 10000.0);
        EXPECT_EQ(border.bounds(), QRectF());
        EXPECT_EQ(border.actions(), nullLayerActions());
        EXPECT_FALSE(border.strokeColor().has_value()) << "no stroke whatever the mode it was made with";
        EXPECT_EQ(border.lineDashPattern(), (std::vector<double>{10, 5}));
        EXPECT_EQ(border.sublayerCount(), 0u) << "one node per selected element";
    }
    SelectionBorderLayer solid(std::make_shared<FakeSource>(QRectF()), Pattern::solid, Mode::setup);
    EXPECT_TRUE(solid.lineDashPattern().empty());
}

TEST(SelectionBorderLayerTest, EveryModeAssignmentRecoloursTheStroke)
{
    const platform::Color blue{0.0, 0.6, 0.96, 1.0};
    const platform::Color red{0.84, 0.08, 0.08, 1.0};
    SelectionBorderLayer border(std::make_shared<FakeSource>(QRectF()), Pattern::solid, Mode::animate);
    border.setBorderMode(Mode::animate);
    EXPECT_EQ(border.strokeColor(), red) << "assigning the mode it was made with still colours";
    border.setBorderMode(Mode::setup);
    EXPECT_EQ(border.strokeColor(), blue);
    EXPECT_EQ(SelectionBorderLayer::strokeColorForMode(Mode(7)), blue) << "any other value is setup's colour";
}

TEST(SelectionBorderLayerTest, SyncPlacesCounterScaledHandlesAndTheOutline)
{
    struct Case {
        double zoom;
        double rotation;
    };
    for (const Case& c : {Case{1.0, 0.0}, Case{2.0, 0.0}, Case{0.5, 0.0}, Case{2.0, 0.6}}) {
        auto source = std::make_shared<FakeSource>(QRectF(100, 100, 100, 50), c.rotation, c.zoom);
        const auto border = syncedBorder(source);
        const std::string what = "zoom " + std::to_string(c.zoom) + " rotation " + std::to_string(c.rotation);
        const auto mid = [](QPointF a, QPointF b) { return (a + b) * 0.5; };
        const std::array<QPointF, 8> centres{source->topLeft(),
                                             mid(source->topLeft(), source->topRight()),
                                             source->topRight(),
                                             mid(source->bottomLeft(), source->topLeft()),
                                             mid(source->bottomRight(), source->topRight()),
                                             source->bottomLeft(),
                                             mid(source->bottomLeft(), source->bottomRight()),
                                             source->bottomRight()};
        EXPECT_EQ(border->handleCentres(), centres) << what;
        EXPECT_EQ(border->anchorHandleCentre(), source->anchorPointPts()) << what;
        EXPECT_DOUBLE_EQ(border->outlineWidth(), 2.0 / c.zoom) << what;

        const QPainterPath path = border->outline();
        ASSERT_EQ(path.elementCount(), 5) << what;
        const std::array<QPointF, 5> order{source->topLeft(), source->topRight(), source->bottomRight(), source->bottomLeft(),
                                           source->topLeft()};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(QPointF(path.elementAt(i)), order[std::size_t(i)]) << what << " element " << i;
            EXPECT_EQ(path.elementAt(i).type, i == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement);
        }
        // A handle covers 8 screen points: 8 / zoom canvas points around its centre, whatever the
        // element's rotation; the anchor handle 10.
        const QRectF onCanvas = border->handleFrame(0);
        EXPECT_NEAR(onCanvas.width(), 8.0 / c.zoom, 1e-12) << what;
        EXPECT_NEAR(onCanvas.height(), 8.0 / c.zoom, 1e-12) << what;
        EXPECT_NEAR(onCanvas.center().x(), source->topLeft().x(), 1e-12) << what;
        EXPECT_NEAR(border->anchorHandleFrame().width(), 10.0 / c.zoom, 1e-12) << what;
    }
}

TEST(SelectionBorderLayerTest, LocationsOfPointsAroundAnUprightElement)
{
    struct Case {
        double zoom;
        QPointF point;
        Location location;
        bool contained;
    };
    // The element spans (100, 100) to (200, 150); its anchor is the centre (150, 125).
    const std::vector<Case> cases{
        {1.0, {100, 100}, Location::topLeft, true},
        {1.0, {103.9, 96.1}, Location::topLeft, true},
        {1.0, {104.1, 101}, Location::inside, true}, // the right edge of the handle is outside it
        {1.0, {150, 100}, Location::topCenter, true},
        {1.0, {200, 100}, Location::topRight, true},
        {1.0, {100, 125}, Location::centerLeft, true},
        {1.0, {200, 125}, Location::centerRight, true},
        {1.0, {100, 150}, Location::bottomLeft, true},
        {1.0, {150, 150}, Location::bottomCenter, true},
        {1.0, {200, 150}, Location::bottomRight, true},
        {1.0, {120, 110}, Location::inside, true},
        {1.0, {150, 125}, Location::none, true}, // the anchor handle leaves it to the editor
        {1.0, {154, 129}, Location::none, true},
        {1.0, {156, 125}, Location::inside, true},
        {1.0, {150, 85}, Location::rotation, true},
        {1.0, {150, 81}, Location::rotation, true},
        {1.0, {150, 79}, Location::none, false},
        {2.0, {150, 91}, Location::rotation, true},
        {2.0, {150, 85}, Location::none, true}, // beyond the band at zoom 2, still within 20 points
        {2.0, {101.9, 101.9}, Location::topLeft, true},
        {2.0, {103, 103}, Location::inside, true}, // handles are 4 canvas points at zoom 2
        {0.5, {150, 70}, Location::rotation, false}, // the band is 40 points wide at zoom 0.5
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeSource>(QRectF(100, 100, 100, 50), 0.0, c.zoom);
        const auto border = syncedBorder(source);
        const std::string what = std::to_string(c.point.x()) + "," + std::to_string(c.point.y()) + " zoom " + std::to_string(c.zoom);
        EXPECT_EQ(border->eventlocationForPoint(c.point), c.location) << what;
        EXPECT_EQ(border->contains(c.point), c.contained) << what;
    }
}

TEST(SelectionBorderLayerTest, ARotatedOutlineIsTheRotatedQuadrilateral)
{
    auto source = std::make_shared<FakeSource>(QRectF(100, 100, 100, 100), M_PI / 4);
    const auto border = syncedBorder(source);
    // Rotated by 45°, the square's corners sit on the axes through its centre (150, 150).
    EXPECT_EQ(border->eventlocationForPoint(QPointF(150, 150 - 100 / std::sqrt(2.0))), Location::topLeft);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(150, 85)), Location::inside);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(105, 105)), Location::rotation) << "a corner of the upright square is outside";
    EXPECT_EQ(border->eventlocationForPoint(QPointF(110, 110)), Location::rotation);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(90, 90)), Location::none);
}

TEST(SelectionBorderLayerTest, OverlappingHandlesAnswerInFieldOrder)
{
    // 2 x 2: every handle covers the centre.
    auto source = std::make_shared<FakeSource>(QRectF(10, 10, 2, 2));
    const auto border = syncedBorder(source);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(11, 11)), Location::topLeft);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(15.5, 11)), Location::topRight);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(11, 15.5)), Location::bottomLeft);
}

TEST(SelectionBorderLayerTest, AZeroSizeElementHasNoInsideButABand)
{
    auto source = std::make_shared<FakeSource>(QRectF(50, 50, 0, 0));
    source->m_anchor = QPointF(500, 500); // keep the anchor handle out of the way
    const auto border = syncedBorder(source);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(50, 50)), Location::topLeft);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(50, 60)), Location::rotation);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(50, 71)), Location::none);
    EXPECT_TRUE(border->contains(QPointF(65, 50)));
}

// A zoom that is no finite positive number (a damaged preference) places handles that hold
// nothing: far from the element no handle answers.
TEST(SelectionBorderLayerTest, AZoomThatIsNoNumberPlacesNoHandleEverywhere)
{
    for (const double zoom : {0.0, std::nan(""), double(INFINITY), -1.0}) {
        auto source = std::make_shared<FakeSource>(QRectF(100, 100, 100, 50), 0.0, zoom);
        const auto border = syncedBorder(source);
        for (const QPointF point : {QPointF(5000, 5000), QPointF(-300, 20), QPointF(100, 100)}) {
            const auto location = int64_t(border->eventlocationForPoint(point));
            EXPECT_FALSE(location >= int64_t(Location::topLeft) && location <= int64_t(Location::bottomRight))
                << "zoom " << zoom << " at " << point.x() << "," << point.y();
        }
    }
}

// The border as eleven layers would draw it: a stroked path for the outline and eight rounded
// boxes scaled around the handles' centres (the anchor handle has no picture and draws nothing).
std::shared_ptr<platform::Layer> borderOfLayers(const SelectionBorderLayer& border)
{
    auto assembly = std::make_shared<platform::Layer>();
    auto outline = std::make_shared<platform::ShapeLayer>();
    outline->setPath(border.outline());
    outline->setFillColor(platform::Color::clear());
    outline->setStrokeColor(border.strokeColor());
    outline->setLineWidth(border.outlineWidth());
    outline->setLineDashPattern(border.lineDashPattern());
    outline->setZPosition(1);
    assembly->addSublayer(outline);
    // The handle a press takes first is drawn last, on top.
    const auto& centres = border.handleCentres();
    for (auto it = centres.rbegin(); it != centres.rend(); ++it) {
        const QPointF& centre = *it;
        auto handle = std::make_shared<platform::Layer>();
        handle->setBounds(QRectF(0, 0, 8, 8));
        handle->setPosition(centre);
        handle->setTransform(QTransform::fromScale(border.handleFrame(0).width() / 8, border.handleFrame(0).width() / 8));
        handle->setZPosition(2);
        handle->setBackgroundColor(platform::Color::white());
        handle->setBorderColor(platform::Color::black());
        handle->setBorderWidth(1);
        handle->setCornerRadius(2);
        assembly->addSublayer(handle);
    }
    return assembly;
}

QImage drawnOnCanvas(const std::shared_ptr<platform::Layer>& border, bool antialiased)
{
    auto root = std::make_shared<platform::Layer>();
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(0, 0, 320, 260));
    root->addSublayer(border);
    QImage image(320, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    root->render(painter, platform::LayerTime::model());
    painter.end();
    border->removeFromSuperlayer();
    return image;
}

// The bounding box of what is drawn.
QRect paintedArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// A border that tells where it claims to paint.
class ClaimingBorder : public SelectionBorderLayer {
public:
    using SelectionBorderLayer::SelectionBorderLayer;
    QRectF claimed() const { return contentPaintBounds(QRectF()); }
};

TEST(SelectionBorderLayerTest, ItDrawsAsItsOutlineAndHandlesAsLayersWouldWithinTheAreaItClaims)
{
    struct Case {
        double zoom;
        double rotation;
        QPointF anchor; // relative to the element's centre
        Pattern pattern;
        QSizeF size = QSizeF(100, 50);
        QPointF mirror = QPointF(1, 1); // -1: the element turned over along that axis
    };
    const Case cases[] = {
        {1.0, 0.0, {0, 0}, Pattern::solid},
        {0.4, 0.0, {0, 0}, Pattern::solid},
        {3.0, 0.6, {0, 0}, Pattern::dashed},
        {1.0, 2.2, {90, -70}, Pattern::solid}, // the anchor point far outside the element
        {1.0, 0.0, {0, 0}, Pattern::solid, QSizeF(30, 20)},
        {2.0, 0.0, {0, 0}, Pattern::dashed, QSizeF(25, 10)},
        {1.0, 0.0, {0, 0}, Pattern::solid, QSizeF(4, 3)}, // handles over one another
        // Turned over: the same box with its corners in another order.
        {1.0, 0.0, {0, 0}, Pattern::solid, QSizeF(30, 20), QPointF(-1, 1)},
        {2.0, 0.0, {0, 0}, Pattern::dashed, QSizeF(25, 10), QPointF(1, -1)},
        {1.0, 0.0, {0, 0}, Pattern::dashed, QSizeF(30, 20), QPointF(-1, -1)},
        {0.4, 0.0, {0, 0}, Pattern::solid, QSizeF(50, 40), QPointF(-1, 1)},
        {1.0, 0.0, {0, 0}, Pattern::solid, QSizeF(4, 3), QPointF(-1, -1)},
        // Small and turned: drawn from pictures too.
        {1.0, 0.6, {0, 0}, Pattern::solid, QSizeF(30, 20)},
        {0.4, 2.2, {0, 0}, Pattern::solid, QSizeF(50, 40)},
        {2.0, 0.3, {0, 0}, Pattern::dashed, QSizeF(25, 10)},
        {1.0, -0.9, {0, 0}, Pattern::dashed, QSizeF(30, 20), QPointF(-1, 1)},
        {1.0, 0.6, {0, 0}, Pattern::solid, QSizeF(4, 3)},
    };
    for (const Case& c : cases) {
        for (const bool antialiased : {false, true}) {
            const std::string what = "zoom " + std::to_string(c.zoom) + " rotation " + std::to_string(c.rotation) + " mirror "
                                   + std::to_string(c.mirror.x()) + "," + std::to_string(c.mirror.y()) + (antialiased ? " antialiased" : "");
            auto source = std::make_shared<FakeSource>(QRectF(QPointF(110, 100), c.size), c.rotation, c.zoom);
            for (QPointF& corner : source->m_corners) {
                const QPointF fromCentre = corner - source->m_anchor;
                corner = source->m_anchor + QPointF(fromCentre.x() * c.mirror.x(), fromCentre.y() * c.mirror.y());
            }
            // A border's picture is placed to a quarter of a pixel by its first corner: that corner
            // on a pixel, the picture and a drawing in place agree to the pixel.
            const QPointF offPixel = source->m_corners[0] - QPointF(std::round(source->m_corners[0].x()), std::round(source->m_corners[0].y()));
            for (QPointF& corner : source->m_corners)
                corner -= offPixel;
            source->m_anchor -= offPixel;
            source->m_anchor += c.anchor;
            auto border = std::make_shared<ClaimingBorder>(source, c.pattern, Mode::animate);
            border->setBorderMode(Mode::animate);
            border->syncWithBorderedLayer(c.zoom);
            const QImage drawn = drawnOnCanvas(border, antialiased);
            EXPECT_EQ(drawn, drawnOnCanvas(borderOfLayers(*border), antialiased)) << what;
            // A small border's look is kept as a picture once it is asked for again.
            for (int again = 0; again < 2; ++again) {
                EXPECT_EQ(drawnOnCanvas(border, antialiased), drawn) << what << ", drawn again";
            }
            const QRect painted = paintedArea(drawn);
            ASSERT_FALSE(painted.isEmpty()) << what;
            EXPECT_TRUE(border->claimed().contains(QRectF(painted))) << what << ": renderers cull by the claim";
        }
    }

    auto source = std::make_shared<FakeSource>(QRectF(110, 100, 100, 50));
    auto unplaced = std::make_shared<SelectionBorderLayer>(source, Pattern::solid, Mode::setup);
    unplaced->setBorderMode(Mode::setup);
    EXPECT_TRUE(paintedArea(drawnOnCanvas(unplaced, true)).isEmpty()) << "nothing placed, nothing drawn";
}

// A border placed at one zoom that follows another is, and draws, what a border placed at the
// other zoom is and draws; one never placed is placed from its source.
TEST(SelectionBorderLayerTest, ABorderThatFollowsAZoomIsTheBorderPlacedAtThatZoom)
{
    struct Case {
        double from;
        double to;
        double rotation;
        QPointF anchor; // relative to the element's centre
    };
    const Case cases[] = {
        {1.0, 0.4, 0.0, {0, 0}},
        {0.4, 3.0, 0.6, {0, 0}},
        {3.0, 1.0, 2.2, {90, -70}},
        {0.0, 1.0, 0.0, {0, 0}}, // never placed
    };
    for (const Case& c : cases) {
        const std::string what = "from " + std::to_string(c.from) + " to " + std::to_string(c.to);
        auto source = std::make_shared<FakeSource>(QRectF(110, 100, 100, 50), c.rotation, c.to);
        source->m_anchor += c.anchor;
        auto following = std::make_shared<ClaimingBorder>(source, Pattern::solid, Mode::setup);
        following->setBorderMode(Mode::setup);
        if (c.from > 0.0)
            following->syncWithBorderedLayer(c.from);
        following->followZoom(c.to);
        auto placed = std::make_shared<ClaimingBorder>(source, Pattern::solid, Mode::setup);
        placed->setBorderMode(Mode::setup);
        placed->syncWithBorderedLayer(c.to);
        EXPECT_EQ(following->outline(), placed->outline()) << what;
        EXPECT_EQ(following->outlineWidth(), placed->outlineWidth()) << what;
        EXPECT_EQ(following->claimed(), placed->claimed()) << what;
        EXPECT_EQ(following->anchorHandleFrame(), placed->anchorHandleFrame()) << what;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(following->handleFrame(i), placed->handleFrame(i)) << what << " handle " << i;
        }
        EXPECT_EQ(drawnOnCanvas(following, true), drawnOnCanvas(placed, true)) << what;
    }
}

// On an element so small that its handles overlap, what shows at a point is the handle a press
// there takes: its black edge lies over the white faces of the handles it covers.
TEST(SelectionBorderLayerTest, WhereHandlesOverlapTheOneAPressTakesIsDrawnOnTop)
{
    // 6 x 6 at zoom 1: the handles (8 wide) of each row and column overlap.
    auto source = std::make_shared<FakeSource>(QRectF(100, 100, 6, 6));
    const auto border = syncedBorder(source);
    struct Case {
        QPoint pixel;
        Location takes;
    };
    // Each pixel lies on an edge of the handle that takes it and inside the faces of later ones.
    const Case cases[] = {
        {{103, 100}, Location::topLeft},     // the top-left's right edge, over the top-centre and top-right
        {{100, 103}, Location::topLeft},     // its bottom edge, over the centre-left
        {{106, 102}, Location::topCenter},   // the top-centre's right edge, over the top-right
        {{102, 106}, Location::centerLeft},  // the centre-left's bottom edge, over the bottom-left
    };
    const QImage drawn = drawnOnCanvas(border, false);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.pixel.x()) + "," + std::to_string(c.pixel.y());
        EXPECT_EQ(border->eventlocationForPoint(QPointF(c.pixel) + QPointF(0.5, 0.5)), c.takes) << what;
        EXPECT_LT(qRed(drawn.pixel(c.pixel)), 64) << what << ": the edge of the handle the press takes shows";
        EXPECT_EQ(qAlpha(drawn.pixel(c.pixel)), 255) << what;
    }
}

TEST(SelectionBorderLayerTest, WithoutDataSourceSelectionOrSyncNothingAnswers)
{
    auto source = std::make_shared<FakeSource>(QRectF(0, 0, 100, 100));
    auto border = std::make_shared<SelectionBorderLayer>(source, Pattern::solid, Mode::setup);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(50, 50)), Location::none) << "no outline before the first sync";
    EXPECT_FALSE(border->contains(QPointF(50, 50)));
    EXPECT_TRUE(border->outline().isEmpty());

    border->syncWithBorderedLayer(1.0);
    EXPECT_EQ(border->eventlocationForPoint(QPointF(30, 30)), Location::inside);
    const auto copy = std::dynamic_pointer_cast<SelectionBorderLayer>(border->presentation(platform::LayerTime::now()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dataSource(), nullptr);
    EXPECT_EQ(copy->borderMode(), Mode::setup);
    EXPECT_EQ(copy->eventlocationForPoint(QPointF(30, 30)), Location::none);
    EXPECT_FALSE(copy->contains(QPointF(30, 30)));

    source->m_selected = false;
    EXPECT_EQ(border->eventlocationForPoint(QPointF(0, 0)), Location::none);
    EXPECT_FALSE(border->contains(QPointF(50, 50)));

    source->m_selected = true;
    source.reset();
    EXPECT_EQ(border->eventlocationForPoint(QPointF(30, 30)), Location::none) << "the source is held weakly";
    border->syncWithBorderedLayer(3.0);
    EXPECT_EQ(border->outlineWidth(), 2.0) << "a sync without source changes nothing";
}

TEST(SelectionBorderLayerTest, RawValuesConvertOnlyWithinTheirEnumerations)
{
    for (int64_t raw = -1; raw <= 12; ++raw) {
        const auto location = SelectionBorderLayer::locationFromRawValue(raw);
        EXPECT_EQ(location.has_value(), raw >= 0 && raw <= 11) << raw;
        if (location) {
            EXPECT_EQ(int64_t(*location), raw);
        }
        EXPECT_EQ(SelectionBorderLayer::patternFromRawValue(raw).has_value(), raw == 0 || raw == 1) << raw;
        EXPECT_EQ(SelectionBorderLayer::modeFromRawValue(raw).has_value(), raw == 0 || raw == 1) << raw;
    }
}

} // namespace
