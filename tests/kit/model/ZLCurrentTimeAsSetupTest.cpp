/*
 * Checks that applyCurrentAnimationTimeAsSetup makes the pose at the playhead the element's setup
 * pose while the animations go on showing what they showed before. Two fixtures build a project
 * with one element and two or four animations, leave "A" selected and empty the undo stack; the
 * tests then place the playhead, record values, call the operation and compare. Shown values
 * combine the setup with the keyframes, so they are read before the call and again after it.
 * Stored values are compared across undo and redo. The first fixture keys six properties at 0 and
 * 1000 ms; the second keys one property, in some runs only later than 0 ms.
 */
#include "ModelTestSupport.h"

#include "kit/model/ZLAnimationsManager.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/layers/KeyframeAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace {

using AnimationPtr = std::shared_ptr<ZLAnimation>;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// The element's pose apart from the animations, with the rotation in radians. Keyframe values are
// offsets or factors on top of it, so the same keyframes show something else under another setup.
struct Setup {
    QPointF position;
    QPointF scale;
    double opacity;
    double rotation;
};

// Stored keyframe values at 0 ms and 1000 ms of one animation.
struct StoredPair {
    // Given relative to the setup, not as shown: in the first case x is stored as 0 and 60 over a
    // setup x of 100, so the canvas shows 100 and 160.
    double atStart;
    double atEnd;
};

// The brace lists below fill these members by position, so swapping two of them would compile and
// quietly swap their test data.
struct Keyframes {
    StoredPair x, y, scaleX, scaleY, opacity, rotation;
};

// The quarter points of the keyframed second, plus 1500 ms, which lies past the last keyframe. The
// inner times matter because a rewrite could get both ends right and still change the values
// between them.
const int32_t kSampleTimes[] = { 0, 250, 500, 750, 1000, 1500 };

// One element shown in animation "A" (selected) and also animated by "B".
struct SetupTimeFixture {
    // Members are initialized in the order they are declared, and the project is made from the
    // document, so the document has to stay first.
    std::shared_ptr<modeltest::DocumentWithTimeManager> document = std::make_shared<modeltest::DocumentWithTimeManager>();
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(document);
    std::shared_ptr<ZLElement> element = ZLElement::create();
    AnimationPtr first = std::make_shared<ZLAnimation>();
    AnimationPtr second = std::make_shared<ZLAnimation>();

    SetupTimeFixture(const Setup& setup, const Keyframes& inFirst, const Keyframes& inSecond)
    {
        document->m_project = project;
        // Undo steps must not depend on passes of an event loop; the tests count the steps that
        // the operation itself makes.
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
        // write() selects the animation it fills, so the order of these two calls decides the
        // selection. "A" has to come last, because the operation takes its pose from the selected
        // animation.
        write(second, inSecond);
        write(first, inFirst);
        // Building the fixture uses the same undo manager. Emptying it here means that whatever
        // canUndo() reports later comes from the tested call.
        undo().removeAllActions();
    }

    ZLAnimationsManager& manager() { return *project->animationsManager(); }
    platform::UndoManager& undo() { return *project->undoManager(); }

    // The animation is reached only through the selection, and it stays selected afterwards. A
    // failed ASSERT_TRUE leaves this method but not the constructor that called it, which carries
    // on with the next step.
    void write(const AnimationPtr& animation, const Keyframes& keyframes)
    {
        manager().setSelectedAnimation(animation);
        // Has to follow the selection: the element hands out its timelines for the selected
        // animation, so reading them earlier would put the values into the wrong one.
        const auto bundle = element->timelines();
        ASSERT_TRUE(bundle);
        const std::pair<TimelinePtr, StoredPair> rows[] = {
            { bundle->xPosition(), keyframes.x },   { bundle->yPosition(), keyframes.y },
            { bundle->xScale(), keyframes.scaleX }, { bundle->yScale(), keyframes.scaleY },
            { bundle->opacity(), keyframes.opacity }, { bundle->zRotation(), keyframes.rotation },
        };
        for (const auto& [timeline, pair] : rows) {
            // Writes the stored number as it stands, without relating it to the setup, so a factor
            // such as 20 over a setup scale of 0 arrives as 20.
            timeline->_setFloatPropertyValueAtTimeInMS(pair.atStart, 0);
            timeline->_setFloatPropertyValueAtTimeInMS(pair.atEnd, 1000);
        }
    }

    // An animation without timelines for the element gives an empty list, so callers can loop over
    // the result without a check.
    std::vector<TimelinePtr> timelinesOf(const AnimationPtr& animation) const
    {
        const auto bundle = animation->timelinesForElementIdentifier(element->identifier());
        return bundle ? bundle->allNonNilTimelines() : std::vector<TimelinePtr>();
    }

    // What the canvas shows of one property at a time: positions add the setup position.
    double shown(const ZLKeyedPropertyTimeline& timeline, int32_t timeInMS) const
    {
        // For scale, opacity and rotation this value already has the setup worked in; only
        // positions need it added. The element's current position is used, so a call after the
        // operation pairs the new setup with the rewritten keyframes: 100 + 60 before and 160 + 0
        // after both show 160.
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
        // Timelines without keyframes add no entries, so a property that gains its first keyframe
        // or loses its last one changes the size of the map, which expectSameCanvas() checks
        // first.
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
        // The six setup values come first, then the keyframes of "A" and then those of "B", each
        // timeline in time order. The tests compare the whole vector for equality, so an added or
        // lost keyframe shows up as a different length. Rounding to float hides differences that
        // exist only in double precision.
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
        // Equal sizes are required before the loop, because at() throws for a key that is not in
        // the map.
        ASSERT_EQ(after.size(), before.size()) << what;
        for (const auto& [key, value] : before) {
            // The tolerance grows with the value but not below 1e-4: a shown x of 160 may differ
            // by 0.016, an opacity of 0.5 by 0.0001.
            const double tolerance = 1e-4 * std::max(1.0, std::abs(value));
            EXPECT_NEAR(after.at(key), value, tolerance)
                << what << ": animation " << std::get<0>(key).toStdString() << ", property " << std::get<1>(key)
                << ", time " << std::get<2>(key);
        }
    }
};

// "B" is not selected, yet its keyframes have to be rewritten too, since it shares the setup. In
// the first case it shows x = 100 - 20 = 80 at 0 ms; once the setup x is 160, its stored value
// must be -80 for that to stay true.
const Keyframes kSecondAnimation = { { -20, 30 }, { 5, -5 }, { 1.5, 0.5 }, { 0.8, 1.2 }, { 0.9, 0.3 }, { 0.4, -0.7 } };

// The scales of the second row show why small setup values are raised to a threshold first: with a
// setup of 0 and stored factors of 20 and 40, 0.05 × 20 = 1 and 0.05 × 40 = 2 are shown, where a
// plain product would give 0 at both ends.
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
        // A new fixture for each row, because the operation changes the setup and the keyframes
        // for good.
        SetupTimeFixture fx(row.setup, row.selected, kSecondAnimation);
        fx.document->m_timeManager->setPlayheadPositionInMS(row.playhead);
        const auto before = fx.canvasValues();
        // Read before the call, since shown() depends on the setup that the call replaces. In the
        // first case at 1000 ms the pose is x = 100 + 60 = 160, y scale = 1 × 3 = 3 and opacity =
        // 1 × 0.5 = 0.5.
        const auto pose = std::make_tuple(fx.shown(*fx.element->timelines()->xPosition(), row.playhead),
                                          fx.shown(*fx.element->timelines()->yScale(), row.playhead),
                                          fx.shown(*fx.element->timelines()->opacity(), row.playhead));

        fx.project->applyCurrentAnimationTimeAsSetup();

        EXPECT_NEAR(fx.element->position().x(), std::get<0>(pose), 1e-4) << row.what;
        EXPECT_NEAR(fx.element->scale().y(), std::get<1>(pose), 1e-4) << row.what;
        EXPECT_NEAR(fx.element->opacity(), std::get<2>(pose), 1e-4) << row.what;
        fx.expectSameCanvas(before, row.what);
        // Guards the division behind the rewritten factors. In the last case the new setup opacity
        // is 1 × 0 = 0, and dividing the old shown values by it would store infinities or NaN.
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
    // The shown angle is 1 - (π/2 + 1) = -π/2, and one turn more makes it 3π/2, about 4.712389.
    // The angle -π/2 would look the same on the canvas but fails here.
    EXPECT_NEAR(fx.element->zRotation(), 4.71238898038469, 1e-6);
}

TEST(ZLCurrentTimeAsSetupTest, OneUndoRestoresSetupAndKeyframesAndRedoReappliesThem)
{
    for (const Case& row : kCases) {
        SetupTimeFixture fx(row.setup, row.selected, kSecondAnimation);
        fx.document->m_timeManager->setPlayheadPositionInMS(row.playhead);
        // Taken before the call as the state that undo has to bring back; the canvas values beside
        // it are what redo has to show again.
        const auto original = fx.storedState();
        const auto canvas = fx.canvasValues();

        fx.project->applyCurrentAnimationTimeAsSetup();
        const auto applied = fx.storedState();
        // Ends the test when the operation registered nothing, as the undo and redo checks below
        // would then tell nothing.
        ASSERT_TRUE(fx.undo().canUndo()) << row.what;

        fx.undo().undo();
        // Compared for equality, without a tolerance: undo must put the old numbers back rather
        // than compute them again from the new setup.
        EXPECT_EQ(fx.storedState(), original) << row.what;
        EXPECT_FALSE(fx.undo().canUndo()) << row.what << ": the operation is one undo step";

        fx.undo().redo();
        // Redo has to reach the same stored numbers as the first run. The canvas is held only to a
        // tolerance, since the rewritten keyframes arrive at the old shown values by arithmetic.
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
    // One entry for each animation, named after its identifier. The setup x goes from 100 to 160,
    // so the keyframes of both animations change and both entries must be gone afterwards.
    for (const AnimationPtr& animation : { fx.first, fx.second })
        directory->addRegularFile(QByteArray("{}"), animation->identifier() + QStringLiteral(".json"));
    // Belongs to neither animation. It has to survive, which shows that entries are removed by
    // name and the directory is not simply emptied.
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
    // Comes after the selection change, so that nothing registered by that change can be taken for
    // a step of the operation.
    fx.undo().removeAllActions();
    // With "A" selected, this playhead would move the setup x to 160, so the unchanged state below
    // is due to the missing selection and not to a pose that equals the setup.
    fx.document->m_timeManager->setPlayheadPositionInMS(1000);
    const auto before = fx.storedState();

    fx.project->applyCurrentAnimationTimeAsSetup();

    EXPECT_EQ(fx.storedState(), before);
    EXPECT_FALSE(fx.undo().canUndo());
}

// --- Timelines that read the setup value: empty, or easing from it to a first keyframe later than 0

// Where the element's property is keyframed in the selected animation "A" and in "B"; "C" is shown
// once and never keyframed; "D" was never shown, so it has no timelines for the element at all.
enum class Keying { AtZero, FirstLater, NoTimelineInTheOthers };

// The fixture's setup values for the four kinds are 100, 1, 1 and 0.2. None of the numbers listed
// for a kind equals its setup value, so keyframes and setup can be told apart in the results.
struct PropertyKind {
    const char* what;
    ZLKeyedPropertyType type;
    double values[3]; // shown at the first keyframe and at 2050 ms in "A", and at the one keyframe of "B"
};

const PropertyKind kKinds[] = {
    { "x position", ZLKeyedPropertyType::XPosition, { 238, -40, 90 } },
    { "x scale", ZLKeyedPropertyType::XScale, { 1.2, 1.5, 0.6 } },
    { "opacity", ZLKeyedPropertyType::Opacity, { 0.4, 0.9, 0.2 } },
    { "rotation", ZLKeyedPropertyType::Rotation, { 1.0, -0.5, 2.0 } },
};

// Set close around the places where a curve can bend: 700 ms is the first keyframe of "B" and 1050
// ms that of "A" when they start late, 1550 ms is the playhead and 2050 ms the last keyframe. The
// last two times lie past the end.
const int32_t kDenseTimes[] = { 0, 1, 100, 350, 699, 700, 701, 1000, 1049, 1050, 1300, 1550, 1551, 2000, 2050, 2600, 5000 };

struct LaterKeyframesFixture {
    std::shared_ptr<modeltest::DocumentWithTimeManager> document = std::make_shared<modeltest::DocumentWithTimeManager>();
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(document);
    std::shared_ptr<ZLElement> element = ZLElement::create();
    std::vector<AnimationPtr> animations;

    LaterKeyframesFixture(const PropertyKind& kind, Keying keying)
    {
        document->m_project = project;
        undo().setGroupsByEvent(false);
        element->setName(QStringLiteral("Group"));
        project->canvas()->insertSubelement(element, 0);
        element->setPosition({ 100, 100 });
        element->setScale({ 1, 1 });
        element->setOpacity(1.0);
        element->setZRotation(0.2);
        for (const char* name : { "A", "B", "C", "D" }) {
            animations.push_back(std::make_shared<ZLAnimation>());
            animations.back()->setName(QString::fromLatin1(name));
            project->animationsManager()->addAnimation(animations.back());
        }
        // With AtZero, "A" is keyed at 0 and 2050 ms and "B" at 0 ms. With FirstLater they are
        // keyed at 1050 and 2050 ms and at 700 ms. Without timelines in the others, "A" is keyed
        // as in FirstLater and "B" is not written.
        const int32_t firstTime = keying == Keying::AtZero ? 0 : 1050;
        if (keying != Keying::NoTimelineInTheOthers)
            write(animations[1], kind, { { firstTime == 0 ? 0 : 700, kind.values[2] } });
        // Selecting "C" is what makes it shown once. It has to happen before "A" is written,
        // because that write must leave "A" selected.
        project->animationsManager()->setSelectedAnimation(animations[2]);
        write(animations[0], kind, { { firstTime, kind.values[0] }, { 2050, kind.values[1] } });
        // Confirms the starting point for "D": it was not selected and holds nothing for the
        // element, so the operation itself has to create the timeline that keeps the old setup
        // value.
        EXPECT_FALSE(animations[3]->timelinesForElementIdentifier(element->identifier()));
        undo().removeAllActions();
    }

    platform::UndoManager& undo() { return *project->undoManager(); }

    void write(const AnimationPtr& animation, const PropertyKind& kind, std::vector<std::pair<int32_t, double>> keyframes)
    {
        project->animationsManager()->setSelectedAnimation(animation);
        // Looked up after the selection, which is when the animation has timelines for the
        // element; the assertion stops the write if it has none.
        const TimelinePtr timeline = timelineOf(animation, kind.type);
        ASSERT_TRUE(timeline);
        for (const auto& [time, value] : keyframes)
            ASSERT_TRUE(timeline->setFloatPropertyValueAtTimeInMS(value, time));
    }

    TimelinePtr timelineOf(const AnimationPtr& animation, ZLKeyedPropertyType type) const
    {
        const auto bundle = animation->timelinesForElementIdentifier(element->identifier());
        if (!bundle)
            return nullptr;
        for (const TimelinePtr& timeline : bundle->allNonNilTimelines())
            if (timeline->propertyType() == type)
                return timeline;
        return nullptr;
    }

    // The value an animation shows where it has no keyframes. Kinds other than positions are
    // narrowed to float before they are compared.
    double setupOf(ZLKeyedPropertyType type) const
    {
        switch (type) {
        case ZLKeyedPropertyType::XPosition: return element->position().x();
        case ZLKeyedPropertyType::YPosition: return element->position().y();
        default: return float(element->setupFloatValueForPropertyType(type));
        }
    }

    // What each animation presents of each transform property at a time, read the two ways the
    // application reads it: the timeline's value (inspector, canvas at the playhead) and the
    // layer engine's keyframe animation (playback, exports). Without keyframes the layer shows its
    // setup value; positions add the setup position to the translation.
    std::map<std::tuple<QString, int, int32_t, bool>, double> presented() const
    {
        // The last part of the key tells the two readings apart: false for the timeline's own
        // value, true for the played animation.
        std::map<std::tuple<QString, int, int32_t, bool>, double> values;
        for (const AnimationPtr& animation : animations) {
            for (const PropertyKind& kind : kKinds) {
                const TimelinePtr timeline = timelineOf(animation, kind.type);
                const bool keyed = timeline && !timeline->isEmpty();
                const std::shared_ptr<platform::KeyframeAnimation> played = keyed ? timeline->animation() : nullptr;
                // Testing for x alone is enough, because kKinds holds no y position. Adding one
                // there would need the y base here as well.
                const bool position = kind.type == ZLKeyedPropertyType::XPosition;
                const double base = position ? element->position().x() : 0.0;
                for (int32_t time : kDenseTimes) {
                    const double read = keyed ? base + timeline->floatValueAtTimeInMS(time) : setupOf(kind.type);
                    values[{ animation->name(), int(kind.type), time, false }] = read;
                    // Starts as the setup value and is replaced only if the animation yields a
                    // value at that time, which valueAt() takes in seconds.
                    double shown = setupOf(kind.type);
                    if (played)
                        if (const auto value = played->valueAt(time / 1000.0))
                            shown = base + std::get<double>(*value);
                    values[{ animation->name(), int(kind.type), time, true }] = shown;
                }
            }
        }
        return values;
    }

    // The setup values, which animations hold timelines for the element, and every keyframe
    // (time, stored value, easing) of every timeline.
    std::vector<double> storedState() const
    {
        // Unlike presented(), this sees how the values are kept. It records whether each animation
        // has timelines for the element at all, so undo also has to remove the ones created for
        // "D"; property types between the keyframes keep the timelines apart.
        std::vector<double> state = { element->position().x(), element->position().y(), element->scale().x(),
                                      element->scale().y(),    element->opacity(),      element->zRotation() };
        for (const AnimationPtr& animation : animations) {
            const auto bundle = animation->timelinesForElementIdentifier(element->identifier());
            state.push_back(bundle ? 1 : 0);
            if (!bundle)
                continue;
            for (const TimelinePtr& timeline : bundle->allNonNilTimelines()) {
                state.push_back(double(timeline->propertyType()));
                for (const auto& keyframe : timeline->keyframesSortedByTime())
                    state.insert(state.end(), { double(keyframe->timeInMS()), keyframe->floatPropertyValue(),
                                                double(keyframe->easingMode()) });
            }
        }
        return state;
    }

    int keyframesOf(const AnimationPtr& animation, ZLKeyedPropertyType type) const
    {
        const TimelinePtr timeline = timelineOf(animation, type);
        // No timeline counts as no keyframes, so "C" and "D" start from 0 and can be checked by
        // the same rule as the others.
        return timeline ? timeline->keyframesCount() : 0;
    }
    bool keyedAtZero(const AnimationPtr& animation, ZLKeyedPropertyType type) const
    {
        const TimelinePtr timeline = timelineOf(animation, type);
        return timeline && timeline->existingKeyframeAtTimeInMS(0);
    }
};

TEST(ZLCurrentTimeAsSetupTest, AnimationsThatShowTheSetupValueShowTheSameAtEveryTimeAndOneUndoRestoresThem)
{
    const std::pair<Keying, const char*> keyings[] = {
        { Keying::AtZero, "keyframe at 0 ms" },
        { Keying::FirstLater, "first keyframe later than 0 ms" },
        { Keying::NoTimelineInTheOthers, "no timeline in the other animations" },
    };
    for (const PropertyKind& kind : kKinds) {
        for (const auto& [keying, keyingName] : keyings) {
            const std::string what = std::string(kind.what) + ", " + keyingName;
            SCOPED_TRACE(what);
            LaterKeyframesFixture fx(kind, keying);
            // Has to be one of kDenseTimes, since the pose is looked up below under this time. It
            // lies midway between the keyframes at 1050 and 2050 ms, so the pose is an
            // interpolated value.
            fx.document->m_timeManager->setPlayheadPositionInMS(1550);
            const auto before = fx.presented();
            const auto original = fx.storedState();
            // For each animation, the number of keyframes and whether one sits at 0 ms, taken
            // before the call because the operation may add keyframes.
            std::map<std::pair<QString, int>, std::pair<int, bool>> keyframes;
            for (const AnimationPtr& animation : fx.animations)
                keyframes[{ animation->name(), int(kind.type) }] = { fx.keyframesOf(animation, kind.type),
                                                                     fx.keyedAtZero(animation, kind.type) };

            fx.project->applyCurrentAnimationTimeAsSetup();

            // The setup pose is the pose at the playhead (a rotation within one turn), and nothing
            // any animation shows moved.
            const double pose = before.at({ QStringLiteral("A"), int(kind.type), 1550, false });
            // remainder() takes out whole turns: 4.712 against -1.571 differs by 2π and gives 0. A
            // difference of less than half a turn comes through unchanged.
            EXPECT_NEAR(std::remainder(fx.setupOf(kind.type) - pose, 2 * std::numbers::pi), 0.0, 1e-4);
            const auto after = fx.presented();
            for (const auto& [key, value] : before) {
                EXPECT_NEAR(after.at(key), value, 1e-4 * std::max(1.0, std::abs(value)))
                    << std::get<0>(key).toStdString() << ", property " << std::get<1>(key) << ", " << std::get<2>(key)
                    << " ms, " << (std::get<3>(key) ? "played" : "read");
            }
            // One keyframe at 0 ms pins the old setup value where the animation read it; nothing
            // else is added, and the properties whose setup value stayed are untouched.
            for (const AnimationPtr& animation : fx.animations) {
                const auto [count, atZero] = keyframes.at({ animation->name(), int(kind.type) });
                // With the first keyframe at 1050 ms, "A" goes from 2 keyframes to 3; keyed at 0
                // ms it stays at 2. "C" and "D" go from 0 to 1.
                EXPECT_EQ(fx.keyframesOf(animation, kind.type), count + (atZero ? 0 : 1)) << animation->name().toStdString();
                for (const PropertyKind& other : kKinds) {
                    if (other.type == kind.type)
                        continue;
                    EXPECT_EQ(fx.keyframesOf(animation, other.type), 0) << animation->name().toStdString();
                }
            }

            ASSERT_TRUE(fx.undo().canUndo());
            fx.undo().undo();
            // Covers times, values and easing as well as the timelines made for "D", all brought
            // back by a single undo.
            EXPECT_EQ(fx.storedState(), original);
            EXPECT_FALSE(fx.undo().canUndo()) << "the command is one undo step";
            fx.undo().redo();
            // Checked through the shown values, as for the first run, so the keyframes put in at 0
            // ms have to return together with the new setup.
            const auto redone = fx.presented();
            for (const auto& [key, value] : before)
                EXPECT_NEAR(redone.at(key), value, 1e-4 * std::max(1.0, std::abs(value)));
        }
    }
}

} // namespace
