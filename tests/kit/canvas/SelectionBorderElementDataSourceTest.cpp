// An element as the data source of its selection border: corners and anchor point on the canvas
// in setup mode and at the visual time in animate mode, the selection flag and the zoom.
#include "kit/canvas/SelectionBorderElementDataSource.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

#include <string>

namespace {

using layertest::LayerFixture;

// Checks that a selection border's data source reports an element's corners, anchor point,
// selection and zoom as they are at the moment of the call. Simple placements are compared with
// literal coordinates, while nested and animated ones are compared with the element's own canvas
// conversion. Each geometry check reads the source twice, through its single getters and through
// its combined read, so the two ways cannot drift apart. Later tests take away the document, the
// project and finally the element to pin the fallbacks.
struct Corners {
    QPointF topLeft, topRight, bottomLeft, bottomRight, anchor;
};

Corners cornersOf(const SelectionBorderDataSource& source)
{
    // Filled by position, so the order here must match the fields of the struct.
    return {source.topLeft(), source.topRight(), source.bottomLeft(), source.bottomRight(), source.anchorPointPts()};
}

void expectCorners(const Corners& actual, const Corners& expected, const std::string& what)
{
    // The index in a failure message follows this order: 0 to 3 are top left, top right, bottom
    // left and bottom right, 4 is the anchor point.
    const std::array<std::pair<QPointF, QPointF>, 5> pairs{{{actual.topLeft, expected.topLeft},
                                                            {actual.topRight, expected.topRight},
                                                            {actual.bottomLeft, expected.bottomLeft},
                                                            {actual.bottomRight, expected.bottomRight},
                                                            {actual.anchor, expected.anchor}}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // A small tolerance, as rotated and scaled points carry floating-point error.
        EXPECT_NEAR(pairs[i].first.x(), pairs[i].second.x(), 1e-9) << what << " point " << i;
        EXPECT_NEAR(pairs[i].first.y(), pairs[i].second.y(), 1e-9) << what << " point " << i;
    }
}

// The source read point by point, and all points at once (as the border places itself): both
// give `expected`.
void expectSource(const SelectionBorderDataSource& source, const Corners& expected, const std::string& what)
{
    expectCorners(cornersOf(source), expected, what);
    const SelectionBorderDataSource::Points together = source.points();
    expectCorners({together.topLeft, together.topRight, together.bottomLeft, together.bottomRight, together.anchorPoint}, expected,
                  what + " (read together)");
}

// What the model's conversion gives for the five relative locations, at a time or in setup.
Corners modelCorners(const ZLElement& e, std::optional<int32_t> timeInMS)
{
    const QSizeF s = e.size();
    // Picks the overload: with a time the conversion uses the animated state, without one the
    // setup state.
    auto at = [&](const QPointF& p) { return timeInMS ? e.convertToCanvas(p, *timeInMS) : e.convertToCanvas(p); };
    return {at(QPointF(0, 0)), at(QPointF(s.width(), 0)), at(QPointF(0, s.height())), at(QPointF(s.width(), s.height())),
            at(e.anchorPointInPts())};
}

TEST(SelectionBorderElementDataSourceTest, SetupGeometryOfPlacedElements)
{
    struct Case {
        const char* name;
        QPointF scale;
        Corners expected;
    };
    // The anchor point stays at (100, 50) and the scale works around it: a 40 wide element reaches
    // 20 to each side, at scale 2 it reaches 40. Mirrored, the top left lands at x = 120, because
    // corners keep their identity in the element instead of being sorted by canvas position.
    const std::vector<Case> cases{
        {"natural", {1, 1}, {{80, 40}, {120, 40}, {80, 60}, {120, 60}, {100, 50}}},
        {"twice as wide", {2, 1}, {{60, 40}, {140, 40}, {60, 60}, {140, 60}, {100, 50}}},
        {"mirrored", {-1, 1}, {{120, 40}, {80, 40}, {120, 60}, {80, 60}, {100, 50}}},
    };
    for (const Case& c : cases) {
        LayerFixture fx;
        auto e = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(100, 50), QSizeF(40, 20));
        e->setScale(c.scale);
        SelectionBorderElementDataSource source(e);
        expectSource(source, c.expected, c.name);
    }
}

TEST(SelectionBorderElementDataSourceTest, NestedRotatedElementsFollowTheModelConversion)
{
    LayerFixture fx;
    auto group = fx.addPlaced(ZLGroupElement::create(), QStringLiteral("G"), QPointF(300, 200), QSizeF(100, 80));
    group->setZRotation(0.5);
    // Unequal scales on the parent skew the rotated child, so its corners need not form a
    // rectangle on the canvas.
    group->setScale(QPointF(1.5, 0.5));
    auto child = fx.addPlaced(ZLElement::create(), QStringLiteral("C"), QPointF(20, 30), QSizeF(16, 8), group);
    // Off centre on both axes, so confusing the anchor point with the centre would show.
    child->setAnchorPoint(QPointF(0.2, 0.9));
    child->setZRotation(1.1);
    SelectionBorderElementDataSource source(child);
    expectSource(source, modelCorners(*child, std::nullopt), "setup");
}

TEST(SelectionBorderElementDataSourceTest, AnimateModeReadsTheVisualTimeOnEveryCall)
{
    LayerFixture fx;
    auto e = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(100, 50), QSizeF(40, 20));
    fx.selectAnimation();
    ZLElementKeyframes::setXTranslationAtTimeInMS(*e, 60, 1000, false);
    ZLElementKeyframes::setZRotationAtTimeInMS(*e, 0.8, 1000, false);
    ZLElementKeyframes::setXScaleAtTimeInMS(*e, 2, 1000, false);
    // One source serves all the reads below; a value kept from an earlier call would fail at the
    // next time or mode.
    SelectionBorderElementDataSource source(e);

    // The time 400 falls before the keyframes at 1000, so in-between values are covered as well as
    // the keyed ones.
    for (const int32_t visual : {0, 400, 1000}) {
        fx.document->m_visualTime = visual; // the skim position or the playhead, as the document says
        expectSource(source, modelCorners(*e, visual), "at " + std::to_string(visual));
    }
    fx.selectSetupMode();
    expectSource(source, modelCorners(*e, std::nullopt), "back in setup mode");

    // Animate mode is chosen again so that the lost document, and not setup mode, is what leads to
    // the setup geometry.
    fx.selectAnimation();
    // Holds the project alive on its own once the fixture lets go of the document.
    const std::shared_ptr<ZLProject> project = fx.project;
    fx.document.reset(); // the project keeps only a weak reference
    ASSERT_EQ(project->document(), nullptr);
    expectSource(source, modelCorners(*e, std::nullopt), "without a document");
}

TEST(SelectionBorderElementDataSourceTest, SelectionAndZoomComeFromTheLayerAndThePreferences)
{
    LayerFixture fx;
    auto e = fx.add(ZLElement::create(), QStringLiteral("E"));
    SelectionBorderElementDataSource source(e);
    EXPECT_FALSE(source.selected());
    // The flag is set on the element's view layer after the source was made, and the source must
    // still see it.
    e->viewLayer()->setSelected(true);
    EXPECT_TRUE(source.selected());
    EXPECT_EQ(source.canvasZoom(), 1.0);
    fx.setZoom(2.5);
    EXPECT_EQ(source.canvasZoom(), 2.5);

    // Never added to a project: the zoom falls back to 1, while the geometry still comes from the
    // element.
    auto loose = ZLElement::create();
    loose->setSize(QSizeF(10, 10));
    loose->setPosition(QPointF(5, 5));
    SelectionBorderElementDataSource looseSource(loose);
    EXPECT_EQ(looseSource.canvasZoom(), 1.0) << "no project";
    expectSource(looseSource, modelCorners(*loose, std::nullopt), "no project");

    std::weak_ptr<ZLElement> gone;
    {
        auto temporary = ZLElement::create();
        // The weak pointer outlives its element, which is destroyed at the end of this block.
        gone = temporary;
    }
    SelectionBorderElementDataSource orphan(gone);
    EXPECT_FALSE(orphan.selected());
    EXPECT_EQ(orphan.topLeft(), QPointF());
    // With the element gone, each point is the origin, in the combined read as well.
    expectSource(orphan, Corners{}, "gone");
    EXPECT_EQ(orphan.canvasZoom(), 1.0);
}

TEST(SelectionBorderElementDataSourceTest, AZeroSizeElementHasFourEqualCorners)
{
    LayerFixture fx;
    auto e = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(30, 40), QSizeF(0, 0));
    SelectionBorderElementDataSource source(e);
    const Corners c = cornersOf(source);
    // With no width or height the anchor offset is zero too, so the corners fall exactly on the
    // position and can be compared without a tolerance.
    EXPECT_EQ(c.topLeft, QPointF(30, 40));
    EXPECT_EQ(c.topRight, c.topLeft);
    EXPECT_EQ(c.bottomLeft, c.topLeft);
    EXPECT_EQ(c.bottomRight, c.topLeft);
}

} // namespace
