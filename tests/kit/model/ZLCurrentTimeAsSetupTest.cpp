#include "ModelTestSupport.h"

#include "kit/model/ZLAnimationsManager.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/FileWrapper.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>
#include <vector>

namespace {

using AnimationPtr = std::shared_ptr<ZLAnimation>;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

struct Setup {
    QPointF position;
    QPointF scale;
    double opacity;
    double rotation;
};

// Stored keyframe values at 0 ms and 1000 ms of one animation.
struct StoredPair {
    double atStart;
    double atEnd;
};

struct Keyframes {
    StoredPair x, y, scaleX, scaleY, opacity, rotation;
};

const int32_t kSampleTimes[] = { 0, 250, 500, 750, 1000, 1500 };

// One element shown in animation "A" (selected) and also animated by "B".
struct SetupTimeFixture {
    std::shared_ptr<modeltest::DocumentWithTimeManager> document = std::make_shared<modeltest::DocumentWithTimeManager>();
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(document);
    std::shared_ptr<ZLElement> element = ZLElement::create();
    AnimationPtr first = std::make_shared<ZLAnimation>();
    AnimationPtr second = std::make_shared<ZLAnimation>();

    SetupTimeFixture(const Setup& setup, const Keyframes& inFirst, const Keyframes& inSecond)
    {
        document->m_project = project;
        undo().setGroupsByEvent(false);
        element->setName(QStringLiteral("Box"));
        project->canvas()->insertSubelement(element, 0);
        element->setPosition(setup.position);
        element->setScale(setup.scale);
        element->setOpacity(setup.opacity);
        element->setZRotation(setup.rotation);
        first->setName(QStringLiteral("A"));
        second->setName(QStringLiteral("B"));
        manager().addAnimation(first);
        manager().addAnimation(second);
        write(second, inSecond);
        write(first, inFirst);
        undo().removeAllActions();
    }

    ZLAnimationsManager& manager() { return *project->animationsManager(); }
    platform::UndoManager& undo() { return *project->undoManager(); }

    void write(const AnimationPtr& animation, const Keyframes& keyframes)
    {
        manager().setSelectedAnimation(animation);
        const auto bundle = element->timelines();
        ASSERT_TRUE(bundle);
        const std::pair<TimelinePtr, StoredPair> rows[] = {
            { bundle->xPosition(), keyframes.x },   { bundle->yPosition(), keyframes.y },
            { bundle->xScale(), keyframes.scaleX }, { bundle->yScale(), keyframes.scaleY },
            { bundle->opacity(), keyframes.opacity }, { bundle->zRotation(), keyframes.rotation },
        };
        for (const auto& [timeline, pair] : rows) {
            timeline->_setFloatPropertyValueAtTimeInMS(pair.atStart, 0);
            timeline->_setFloatPropertyValueAtTimeInMS(pair.atEnd, 1000);
        }
    }

    std::vector<TimelinePtr> timelinesOf(const AnimationPtr& animation) const
    {
        const auto bundle = animation->timelinesForElementIdentifier(element->identifier());
        return bundle ? bundle->allNonNilTimelines() : std::vector<TimelinePtr>();
    }

    // What the canvas shows of one property at a time: positions add the setup position.
    double shown(const ZLKeyedPropertyTimeline& timeline, int32_t timeInMS) const
    {
        const double value = timeline.floatValueAtTimeInMS(timeInMS);
        switch (timeline.propertyType()) {
        case ZLKeyedPropertyType::XPosition: return element->position().x() + value;
        case ZLKeyedPropertyType::YPosition: return element->position().y() + value;
        default: return value;
        }
    }

    // Every shown value of every animation at the sample times, by animation, property, time.
    std::map<std::tuple<QString, int, int32_t>, double> canvasValues() const
    {
        std::map<std::tuple<QString, int, int32_t>, double> values;
        for (const AnimationPtr& animation : { first, second })
            for (const TimelinePtr& timeline : timelinesOf(animation))
                if (!timeline->isEmpty())
                    for (int32_t time : kSampleTimes)
                        values[{ animation->name(), int(timeline->propertyType()), time }] = shown(*timeline, time);
        return values;
    }

    // The setup values and every stored keyframe value, at single precision.
    std::vector<float> storedState() const
    {
        std::vector<float> state = { float(element->position().x()), float(element->position().y()),
                                     float(element->scale().x()), float(element->scale().y()),
                                     float(element->opacity()), float(element->zRotation()) };
        for (const AnimationPtr& animation : { first, second })
            for (const TimelinePtr& timeline : timelinesOf(animation))
                for (const auto& keyframe : timeline->keyframesSortedByTime())
                    state.push_back(float(keyframe->floatPropertyValue()));
        return state;
    }

    void expectSameCanvas(const std::map<std::tuple<QString, int, int32_t>, double>& before, const std::string& what) const
    {
        const auto after = canvasValues();
        ASSERT_EQ(after.size(), before.size()) << what;
        for (const auto& [key, value] : before) {
            const double tolerance = 1e-4 * std::max(1.0, std::abs(value));
            EXPECT_NEAR(after.at(key), value, tolerance)
                << what << ": animation " << std::get<0>(key).toStdString() << ", property " << std::get<1>(key)
                << ", time " << std::get<2>(key);
        }
    }
};

const Keyframes kSecondAnimation = { { -20, 30 }, { 5, -5 }, { 1.5, 0.5 }, { 0.8, 1.2 }, { 0.9, 0.3 }, { 0.4, -0.7 } };

struct Case {
    const char* what;
    Setup setup;
    Keyframes selected;
    int32_t playhead;
};

// Shown values: scale and opacity are threshold(setup) × stored, rotation is threshold(setup) +
// stored, positions are the setup position + stored.
const Case kCases[] = {
    { "ordinary setup, pose at the end",
      { { 100, 50 }, { 1, 1 }, 1.0, 0.0 },
      { { 0, 60 }, { 0, 0 }, { 1, 2 }, { 1, 3 }, { 1, 0.5 }, { 0, -std::numbers::pi / 2 } },
      1000 },
    { "setup scales of 0 (shown through 0.05)",
      { { 0, 0 }, { 0, 0 }, 0.5, 1.0 },
      { { 10, 20 }, { -3, 4 }, { 20, 40 }, { 10, 30 }, { 1, 2 }, { 0.5, 1 } },
      500 },
    { "setup values inside the band, pose inside it too",
      { { 10, 10 }, { 0.03, -0.02 }, 0.02, 0.01 },
      { { 1, 2 }, { 3, 4 }, { 1, 0.4 }, { 1, 0.5 }, { 1, 0.3 }, { 0, -0.03 } },
      1000 },
    { "negative rotation inside the band, pose between keyframes",
      { { -40, 7 }, { 2, 0.5 }, 0.7, -0.02 },
      { { 5, -15 }, { 2, 8 }, { 0.5, 1.5 }, { 2, 1 }, { 1.2, 0.2 }, { 0.3, 2.5 } },
      250 },
    { "new setup opacity of exactly 0",
      { { 0, 0 }, { 1, 1 }, 1.0, 0.0 },
      { { 0, 0 }, { 0, 0 }, { 1, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } },
      1000 },
};

TEST(ZLCurrentTimeAsSetupTest, EveryAnimationKeepsShowingTheSameValues)
{
    for (const Case& row : kCases) {
        SetupTimeFixture fx(row.setup, row.selected, kSecondAnimation);
        fx.document->m_timeManager->setPlayheadPositionInMS(row.playhead);
        const auto before = fx.canvasValues();
        const auto pose = std::make_tuple(fx.shown(*fx.element->timelines()->xPosition(), row.playhead),
                                          fx.shown(*fx.element->timelines()->yScale(), row.playhead),
                                          fx.shown(*fx.element->timelines()->opacity(), row.playhead));

        fx.project->applyCurrentAnimationTimeAsSetup();

        EXPECT_NEAR(fx.element->position().x(), std::get<0>(pose), 1e-4) << row.what;
        EXPECT_NEAR(fx.element->scale().y(), std::get<1>(pose), 1e-4) << row.what;
        EXPECT_NEAR(fx.element->opacity(), std::get<2>(pose), 1e-4) << row.what;
        fx.expectSameCanvas(before, row.what);
        for (const AnimationPtr& animation : { fx.first, fx.second })
            for (const TimelinePtr& timeline : fx.timelinesOf(animation))
                for (const auto& keyframe : timeline->keyframesSortedByTime())
                    EXPECT_TRUE(std::isfinite(keyframe->floatPropertyValue())) << row.what;
    }
}

TEST(ZLCurrentTimeAsSetupTest, RotationAtThePlayheadIsBroughtIntoOneTurn)
{
    // Setup rotation 1 rad: a stored −(π/2 + 1) shows −90 degrees.
    SetupTimeFixture fx({ { 0, 0 }, { 1, 1 }, 1.0, 1.0 },
               { { 0, 0 }, { 0, 0 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 0, -std::numbers::pi / 2 - 1.0 } }, kSecondAnimation);
    fx.document->m_timeManager->setPlayheadPositionInMS(1000);
    fx.project->applyCurrentAnimationTimeAsSetup();
    EXPECT_NEAR(fx.element->zRotation(), 4.71238898038469, 1e-6);
}

TEST(ZLCurrentTimeAsSetupTest, OneUndoRestoresSetupAndKeyframesAndRedoReappliesThem)
{
    for (const Case& row : kCases) {
        SetupTimeFixture fx(row.setup, row.selected, kSecondAnimation);
        fx.document->m_timeManager->setPlayheadPositionInMS(row.playhead);
        const auto original = fx.storedState();
        const auto canvas = fx.canvasValues();

        fx.project->applyCurrentAnimationTimeAsSetup();
        const auto applied = fx.storedState();
        ASSERT_TRUE(fx.undo().canUndo()) << row.what;

        fx.undo().undo();
        EXPECT_EQ(fx.storedState(), original) << row.what;
        EXPECT_FALSE(fx.undo().canUndo()) << row.what << ": the operation is one undo step";

        fx.undo().redo();
        EXPECT_EQ(fx.storedState(), applied) << row.what;
        fx.expectSameCanvas(canvas, row.what);
    }
}

TEST(ZLCurrentTimeAsSetupTest, RewrittenAnimationsLoseTheirPackageFilesAndAreAnnounced)
{
    SetupTimeFixture fx({ { 100, 50 }, { 1, 1 }, 1.0, 0.0 },
               { { 0, 60 }, { 0, 0 }, { 1, 2 }, { 1, 1 }, { 1, 1 }, { 0, 0 } }, kSecondAnimation);
    auto listener = std::make_shared<modeltest::RecordingListener>();
    fx.project->addChangeListener(listener);
    auto directory = platform::FileWrapper::makeDirectory();
    directory->setPreferredFilename(QStringLiteral("animations"));
    fx.project->fileWrapper()->addFileWrapper(directory);
    for (const AnimationPtr& animation : { fx.first, fx.second })
        directory->addRegularFile(QByteArray("{}"), animation->identifier() + QStringLiteral(".json"));
    directory->addRegularFile(QByteArray("{}"), QStringLiteral("other.json"));
    fx.document->m_timeManager->setPlayheadPositionInMS(1000);

    fx.project->applyCurrentAnimationTimeAsSetup();

    const auto remaining = fx.project->fileWrapper()->child(QStringLiteral("animations"));
    ASSERT_TRUE(remaining);
    EXPECT_EQ(remaining->fileWrappers().size(), 1u);
    EXPECT_TRUE(remaining->child(QStringLiteral("other.json")));
    EXPECT_TRUE(listener->events.contains(QStringLiteral("changedKeyframe timeline")));
}

TEST(ZLCurrentTimeAsSetupTest, WithoutASelectedAnimationNothingChanges)
{
    SetupTimeFixture fx({ { 100, 50 }, { 1, 1 }, 1.0, 0.0 },
               { { 0, 60 }, { 0, 0 }, { 1, 2 }, { 1, 1 }, { 1, 0.5 }, { 0, 1 } }, kSecondAnimation);
    fx.manager().setSelectedAnimation(nullptr);
    fx.undo().removeAllActions();
    fx.document->m_timeManager->setPlayheadPositionInMS(1000);
    const auto before = fx.storedState();

    fx.project->applyCurrentAnimationTimeAsSetup();

    EXPECT_EQ(fx.storedState(), before);
    EXPECT_FALSE(fx.undo().canUndo());
}

} // namespace
