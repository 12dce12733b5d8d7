// Ghosts of the selected elements: what a ghost is made of, how it follows (or keeps) its element's
// position, rotation and scale, and how removal gives the selection back.
#include "kit/canvas/GhostLayerManager.h"

#include "kit/canvas/NullActions.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/graphics/CGGeometry.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using EK = ZLElementKeyframes;

// Drives a ghost manager through a test document that supplies a real selection and a real
// playhead. Tests put elements on the canvas, select them and create ghosts, then change the
// elements or the playhead and call syncGhostLayers before comparing. Positions are compared in
// canvas coordinates, with the element's own conversion as the reference. The manager reaches the
// project through the document, which it holds only weakly, so the document and its project must
// be in place before ghosts are created.
class GhostDocument : public modeltest::TestDocument {
public:
    std::shared_ptr<ZLElementSelectionManager> selectionManager() const override { return m_selection; }
    std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return m_time; }
    int32_t visualTimeInMS() const override { return m_time->visualTimeInMS(); }

    // Null until the fixture's SetUp fills it, because a selection manager can only be created
    // from a project.
    std::shared_ptr<ZLElementSelectionManager> m_selection;
    std::shared_ptr<ZLProjectTimeManager> m_time = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
};

struct GhostLayerManagerTest : ::testing::Test {
    // Declared before the manager, and so destroyed after it.
    std::shared_ptr<GhostDocument> document = std::make_shared<GhostDocument>();
    std::shared_ptr<ZLProject> project;
    std::unique_ptr<GhostLayerManager> manager;

    // The order matters: the project is created for the document and then stored in it, the
    // selection manager is created from the project, and the ghost manager comes last, when the
    // document can answer for all of them.
    void SetUp() override
    {
        project = ZLProject::newProjectForDocument(document);
        document->m_project = project;
        project->undoManager()->setGroupsByEvent(false);
        project->canvas()->setSize(QSizeF(300, 300));
        document->m_selection = ZLElementSelectionManager::create(project);
        manager = std::make_unique<GhostLayerManager>(document);
    }

    // Adds an opaque red 40 by 20 element as the last child of the parent, or of the canvas when
    // no parent is given. The position is in the parent's space, so inside a group it is not a
    // canvas position.
    std::shared_ptr<ZLElement> box(const QString& name, const QPointF& position,
                                   const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        auto element = ZLElement::create();
        element->setName(name);
        element->setSize(QSizeF(40, 20));
        element->setPosition(position);
        element->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
        const std::shared_ptr<ZLElement> into = parent ? parent : std::static_pointer_cast<ZLElement>(project->canvas());
        into->insertSubelement(element, into->subelements().size());
        return element;
    }

    // Keyframe calls name no animation, so one has to be selected before a test writes any. Tests
    // that skip this work on the elements' plain model values.
    void showAnimation()
    {
        auto animation = ZLAnimation::create();
        animation->setName(QStringLiteral("Walk"));
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
    }

    void select(const std::vector<std::shared_ptr<ZLElement>>& elements) { document->m_selection->selectElements(elements); }
    const std::vector<std::shared_ptr<ZLElement>>& selected() const { return document->m_selection->selectedElements(); }
    std::shared_ptr<ZLLayer> canvasLayer() const { return project->canvas()->viewLayer(); }

    // Where the ghost puts a point of its element's own space, in the canvas layer.
    static QPointF ghostMaps(const GhostLayerManager::GhostLayer& ghost, const QPointF& local)
    {
        // Ghosts are direct sublayers of the canvas layer, so their superlayer space is the canvas
        // space and the result can be compared with convertToCanvas.
        return ghost.modelValues().toSuperlayer().map(local);
    }
};

// The tight default suits plain model values; comparisons that go through keyframes pass a wider
// tolerance.
void expectNear(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

TEST_F(GhostLayerManagerTest, GhostIsAHalfTransparentSnapshotInTheCanvasLayer)
{
    const auto element = box(QStringLiteral("E"), QPointF(100, 100));
    // An anchor away from the centre, so a ghost that merely kept the default anchor would not
    // pass.
    element->setAnchorPoint(QPointF(0.25, 0.75));
    element->viewLayer()->syncWithModel(); // as the next display-link tick does
    select({element});
    // The border must exist beforehand, or its absence after ghosting would prove nothing.
    ASSERT_TRUE(element->viewLayer()->borderLayer());

    manager->createGhostLayersFrom(selected());
    ASSERT_EQ(manager->ghostLayers().size(), 1u);
    const auto ghost = manager->ghostLayers().front();
    const auto& contents = element->viewLayer()->contentsLayer();
    EXPECT_EQ(ghost->element(), element);
    EXPECT_EQ(ghost->bounds(), QRectF(0, 0, 40, 20));
    EXPECT_EQ(ghost->opacity(), 0.5f);
    EXPECT_EQ(ghost->anchorPoint(), contents->anchorPoint());
    EXPECT_EQ(ghost->contentsScale(), contents->contentsScale());
    EXPECT_EQ(ghost->actions(), nullLayerActions());
    // The last sublayer is drawn on top, so the ghost covers the other canvas contents.
    EXPECT_EQ(canvasLayer()->sublayers().back(), ghost);
    const QImage expected = contents->renderToImage(1.0, platform::LayerTime::model());
    ASSERT_FALSE(ghost->contents().isNull());
    // Both images are brought to one format because QImage equality also compares the formats.
    EXPECT_EQ(ghost->contents().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // (20, 10) is the middle of the 40 by 20 picture, well inside the red fill.
    EXPECT_EQ(qRed(ghost->contents().pixel(20, 10)), 255);

    // The element stays selected, but its live layer shows no border while ghosted.
    EXPECT_EQ(selected(), std::vector<std::shared_ptr<ZLElement>>{element});
    EXPECT_FALSE(element->viewLayer()->selected());
    EXPECT_EQ(element->viewLayer()->borderLayer(), nullptr);

    // Presentation copies carry no element.
    const auto copy = std::dynamic_pointer_cast<GhostLayerManager::GhostLayer>(ghost->presentation(platform::LayerTime::model()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->element(), nullptr);
    EXPECT_EQ(copy->initialRotation(), 0.0);
}

TEST_F(GhostLayerManagerTest, LifecycleFromCreationToRemovalGivesTheSelectionBack)
{
    const auto first = box(QStringLiteral("First"), QPointF(60, 60));
    const auto second = box(QStringLiteral("Second"), QPointF(200, 60));
    EXPECT_FALSE(manager->hasGhostLayers());
    const std::size_t plainSublayers = canvasLayer()->sublayerCount();

    manager->createGhostLayersFrom({});
    EXPECT_FALSE(manager->hasGhostLayers());
    EXPECT_EQ(canvasLayer()->sublayerCount(), plainSublayers);

    select({second, first});
    // Counted again after selecting, so that whatever the selection adds is included. This, not
    // the plain count, is what removal has to return to.
    const std::size_t withBorders = canvasLayer()->sublayerCount();
    // The flags stand for position, rotation and scale, in that order. A second creation adds to
    // the first: two elements ghosted twice give four ghosts, in selection order within each call.
    manager->createGhostLayersFrom(selected(), true, false, false);
    manager->createGhostLayersFrom(selected(), false, false, true);
    ASSERT_TRUE(manager->hasGhostLayers());
    ASSERT_EQ(manager->ghostLayers().size(), 4u);
    const std::vector<std::shared_ptr<ZLElement>> order {second, first, second, first};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(manager->ghostLayers()[i]->element(), order[i]) << i;
    }
    // A copy of the list, since removal empties the manager's own and the ghosts are still
    // examined afterwards.
    const auto ghosts = manager->ghostLayers();

    // Cleared here so that a dirty layer further down can only be the result of the removal.
    for (const auto& element : {first, second})
        element->viewLayer()->setDirty(false);
    manager->removeGhostLayers();
    EXPECT_FALSE(manager->hasGhostLayers());
    for (const auto& ghost : ghosts) {
        EXPECT_EQ(ghost->superlayer(), nullptr);
        const auto sublayers = canvasLayer()->sublayers();
        EXPECT_EQ(std::find(sublayers.begin(), sublayers.end(), ghost), sublayers.end());
    }
    EXPECT_EQ(selected(), (std::vector<std::shared_ptr<ZLElement>> {second, first}));
    for (const auto& element : {first, second}) {
        EXPECT_TRUE(element->viewLayer()->selected());
        EXPECT_TRUE(element->viewLayer()->borderLayer());
        EXPECT_TRUE(element->viewLayer()->dirty());
    }
    EXPECT_EQ(canvasLayer()->sublayerCount(), withBorders);
    // The flags of the last creation stay.
    EXPECT_FALSE(manager->keepOriginalPosition());
    // The getters return the flags as passed. The second call gave false for position and true for
    // scale, where true means that the ghost follows the element.
    EXPECT_TRUE(manager->keepOriginalScale());

    // Removal with nothing ghosted still re-selects.
    manager->removeGhostLayers();
    EXPECT_EQ(selected(), (std::vector<std::shared_ptr<ZLElement>> {second, first}));
}

TEST_F(GhostLayerManagerTest, FollowsOnlyTheFlaggedPropertiesInAnimateMode)
{
    showAnimation();
    // Half-way to the keyframes at 1000 ms, so the ghosts start from values that lie between keys.
    document->m_time->setPlayheadPositionInMS(500);
    const struct {
        const char* what;
        bool position, rotation, scale;
    } cases[] = {
        {"position only", true, false, false},
        {"rotation only", false, true, false},
        {"scale only", false, false, true},
        {"nothing", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh element. Those of earlier cases stay on the canvas but are no
        // longer selected, so they get no ghost.
        const auto element = box(QString::fromLatin1(c.what), QPointF(100, 120));
        EK::setZRotationAtTimeInMS(*element, 0.6, 1000, false);
        EK::setXScaleAtTimeInMS(*element, 1.5, 1000, false);
        select({element});

        manager->createGhostLayersFrom(selected(), c.position, c.rotation, c.scale);
        ASSERT_EQ(manager->ghostLayers().size(), 1u);
        const auto ghost = manager->ghostLayers().front();
        const QPointF startPosition = ghost->position();
        // A ghost's position is its element's anchor point, converted to the canvas at the
        // playhead time.
        expectNear(startPosition, element->convertToCanvas(element->anchorPointInPts(), 500));
        EXPECT_NEAR(ghost->initialRotation(), EK::zRotationAtTimeInMS(*element, 500), 1e-6);
        EXPECT_NEAR(ghost->initialScale().width(), EK::scaleAtTimeInMS(*element, 500).x(), 1e-6);

        // The gesture moves the element by 50 in x, turns it further and scales it at the playhead.
        const QPointF translation = EK::translationAtTimeInMS(*element, 500);
        // Read before the setters below run, because these write keys at the same 500 ms and would
        // change the answers.
        const double rotation = EK::zRotationAtTimeInMS(*element, 500);
        const QPointF scale = EK::scaleAtTimeInMS(*element, 500);
        ASSERT_TRUE(EK::setXTranslationAtTimeInMS(*element, translation.x() + 50, 500, true));
        ASSERT_TRUE(EK::setZRotationAtTimeInMS(*element, rotation + 0.25, 500, true));
        ASSERT_TRUE(EK::setXScaleAtTimeInMS(*element, scale.x() * 2, 500, true));
        manager->syncGhostLayers();

        // For "position only" the ghost has to move by (50, 0) and keep its initial rotation and
        // scale. For "nothing" all three stay as they were at creation.
        const QPointF expectedPosition = startPosition + (c.position ? QPointF(50, 0) : QPointF());
        const double expectedRotation = c.rotation ? rotation + 0.25 : ghost->initialRotation();
        const QSizeF expectedScale = c.scale ? QSizeF(scale.x() * 2, scale.y()) : ghost->initialScale();
        expectNear(ghost->position(), expectedPosition, 1e-4);
        // In a QTransform product the left factor is applied first, so this scales and then turns.
        // Only x is doubled, which makes the order matter.
        const QTransform expectedTransform = QTransform::fromScale(expectedScale.width(), expectedScale.height())
                                           * platform::cg::makeRotation(expectedRotation);
        // A point off both axes, so that the turn and both scale factors show in the result.
        const QPointF probe(10, 7);
        expectNear(ghost->transform().map(probe), expectedTransform.map(probe), 1e-4);
        // Without this the next case would find two ghosts where it expects one.
        manager->removeGhostLayers();
    }
}

// With every flag set, the ghost lies exactly on its element (here inside a turned, scaled group)
// at every playhead position.
TEST_F(GhostLayerManagerTest, FullyFollowingGhostCoincidesWithItsElementOnEveryTick)
{
    const auto group = ZLGroupElement::create();
    group->setSize(QSizeF(100, 80));
    group->setPosition(QPointF(150, 150));
    group->setZRotation(0.4);
    // The same factor on both axes. Unequal ones would shear the turned element inside, and a
    // ghost made of one rotation and one scale could not lie on it.
    group->setScale(QPointF(1.5, 1.5));
    project->canvas()->insertSubelement(group, 0);
    const auto element = box(QStringLiteral("E"), QPointF(30, 20), group);
    element->setAnchorPoint(QPointF(0.2, 0.6));
    element->setScale(QPointF(0.5, 1.25));
    showAnimation();
    EK::setZRotationAtTimeInMS(*element, -0.9, 800, false);
    EK::setYTranslationAtTimeInMS(*element, 25, 800, false);
    EK::setZRotationAtTimeInMS(*group, 1.1, 800, false);
    EK::setXTranslationAtTimeInMS(*group, -40, 800, false);
    select({element});

    // With the flags left out, the ghost follows position, rotation and scale.
    manager->createGhostLayersFrom(selected());
    const auto ghost = manager->ghostLayers().front();
    // The times cover the start, two points on the way, the keyframes at 800 ms themselves and a
    // moment after the last key.
    for (const int32_t playhead : {0, 200, 450, 800, 1200}) {
        SCOPED_TRACE(playhead);
        document->m_time->setPlayheadPositionInMS(playhead);
        manager->syncGhostLayers();
        // The four corners of the 40 by 20 element and one inner point. Three corners would
        // already fix the whole mapping, so a match here means that the ghost coincides
        // everywhere.
        for (const QPointF& local : {QPointF(0, 0), QPointF(40, 0), QPointF(40, 20), QPointF(0, 20), QPointF(13, 5)})
            expectNear(ghostMaps(*ghost, local), element->convertToCanvas(local, playhead), 1e-6);
    }
}

TEST_F(GhostLayerManagerTest, SetupValuesSumRotationsAndMultiplyScalesThroughGroups)
{
    const auto group = ZLGroupElement::create();
    group->setSize(QSizeF(100, 80));
    group->setPosition(QPointF(150, 150));
    group->setZRotation(0.5);
    group->setScale(QPointF(2.0, 2.0));
    project->canvas()->insertSubelement(group, 0);
    const auto element = box(QStringLiteral("E"), QPointF(30, 20), group);
    element->setZRotation(0.3);
    element->setScale(QPointF(0.5, 0.75));
    select({element});

    manager->createGhostLayersFrom(selected(), false, false, false);
    const auto ghost = manager->ghostLayers().front();
    // The group's 0.5 and the element's 0.3 add up to 0.8.
    EXPECT_NEAR(ghost->initialRotation(), 0.8, 1e-12);
    // Scales multiply per axis: 2.0 times 0.5 is 1.0 in x, and 2.0 times 0.75 is 1.5 in y.
    EXPECT_EQ(ghost->initialScale(), QSizeF(1.0, 1.5));
    expectNear(ghost->initialPosition(), element->convertToCanvas(element->anchorPointInPts()));
    for (const QPointF& local : {QPointF(0, 0), QPointF(40, 20), QPointF(5, 17)})
        expectNear(ghostMaps(*ghost, local), element->convertToCanvas(local));

    // Without the flags the ghost stays put when the element moves.
    element->setPosition(QPointF(60, 60));
    element->setZRotation(1.0);
    manager->syncGhostLayers();
    // The element and its group now turn by 0.5 + 1.0 = 1.5 together, yet the ghost holds on to
    // the 0.8 of its creation.
    EXPECT_NEAR(ghost->initialRotation(), 0.8, 1e-12);
    expectNear(ghost->position(), ghost->initialPosition());
}

TEST_F(GhostLayerManagerTest, WithoutAProjectNothingIsGhostedAndValuesAreZero)
{
    const auto element = box(QStringLiteral("E"), QPointF(100, 100));
    // A real position and rotation, so the zeros below can only come from the missing project.
    element->setZRotation(0.5);
    select({element});
    // Only the document lets go. The fixture still owns the project, which keeps the element and
    // the selection usable while the manager can no longer reach the project.
    document->m_project.reset();

    manager->createGhostLayersFrom(selected());
    EXPECT_FALSE(manager->hasGhostLayers());
    EXPECT_EQ(manager->positionFor(*element), QPointF(0, 0));
    EXPECT_EQ(manager->rotationFor(*element), 0.0);
    // The scale falls back to zero as well, not to one, so it is no neutral factor to draw with.
    EXPECT_EQ(manager->scaleFor(*element), QSizeF(0, 0));

    // The manager does not keep its document alive.
    std::weak_ptr<GhostDocument> weak = document;
    // The fixture held the last owning reference, so neither the manager nor the project, both
    // still alive, owns the document.
    document.reset();
    EXPECT_EQ(manager->document(), nullptr);
    EXPECT_TRUE(weak.expired());
}

} // namespace
