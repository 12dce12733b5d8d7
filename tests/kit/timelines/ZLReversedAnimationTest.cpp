// Reversal: the reversed timeline shows at t what the source shows at T - t, for every easing
// mode; jumps stay jumps, recorded runs swap their ends, and whole animations reverse into a
// new animation of the manager.
#include "TimelineFixture.h"

#include "kit/model/ZLAnimationsManager.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <optional>

namespace {

using namespace timelinetest;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// One row of a keyframe table, used both for sources and for expected results. An empty easing is
// written as Linear when the row is a source and is not compared when the row is an expectation.
struct Expected {
    int32_t time;
    double value;
    std::optional<Mode> easing;   // unchecked where the value does not depend on it
};

// Sampled easing curves are not exactly point-symmetric: mirrored values agree to within a
// fraction of a percent of the segment's change.
constexpr double kMirrorTolerance = 0.25;

class ZLReversedAnimationTest : public TimelineFixture {
protected:
    // The easing belongs to the keyframe and shapes the segment that ends there, so it can only be
    // set on the keyframe the value call hands back. The easing of the first keyframe therefore
    // concerns the stretch before it, not the way to the second.
    std::shared_ptr<ZLPropertyKeyframe> write(const TimelinePtr& timeline, int32_t time, double value, Mode easing)
    {
        auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(value, time);
        keyframe->setEasingMode(easing);
        return keyframe;
    }

    // The mirror is the T in T - t. It is passed apart from the source's own length, so a test can
    // reverse within a longer animation, at the largest duration, or around a negative time.
    TimelinePtr reverse(const TimelinePtr& source, int32_t mirror)
    {
        return ZLKeyedPropertyTimeline::timelineByReversingTimeline(*source, element, mirror, animation);
    }

    // Keyframe times, absolute values and easings, checked in order; easings only where given.
    void expectKeyframes(const TimelinePtr& timeline, const std::vector<Expected>& expected, bool checkEasing = true)
    {
        const auto keyframes = timeline->keyframesSortedByTime();
        // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only
        // this helper: the test that called it goes on with its next case.
        ASSERT_EQ(keyframes.size(), expected.size()) << timeline->debugDescription().toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(keyframes[i]->timeInMS(), expected[i].time);
            EXPECT_NEAR(timeline->valueOfKeyframe(*keyframes[i]).toDouble(), expected[i].value, 1e-4);
            if (checkEasing && expected[i].easing) {
                EXPECT_EQ(keyframes[i]->easingMode(), *expected[i].easing);
            }
        }
    }
};

TEST_F(ZLReversedAnimationTest, EveryEasingModePlaysBackwards)
{
    const Mode modes[] = { Mode::Instant, Mode::Linear, Mode::EaseIn, Mode::EaseOut, Mode::EaseInOut,
                           Mode::Anticipate, Mode::Overshoot, Mode::AnticOver };
    const int32_t T = 1000;
    for (Mode mode : modes) {
        SCOPED_TRACE(int(mode));
        // Each mode gets a new source, so no keyframe of the previous mode is left in the timeline
        // that is reversed.
        auto source = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::XPosition, animation);
        // A hold before the first keyframe, an eased segment of each mode, a hold to the end.
        write(source, 200, 10, Mode::Linear);
        // With T = 1000 the keyframes at 200, 600 and 700 mirror to 800, 400 and 300. The two
        // eased segments differ in length and direction: up by 70 over 400 ms, then down by 100
        // over 100 ms.
        write(source, 600, 80, mode);
        write(source, 700, -20, mode);
        const TimelinePtr reversed = reverse(source, T);
        double worst = 0;
        // Every millisecond is compared, so a jump that lands one step early or late shows up. For
        // Instant the source reads 10 at 599 and 80 at 600, so the reversal must still show 80 at
        // 400 and show 10 at 401.
        for (int32_t t = 0; t <= T; ++t) {
            const double difference = std::abs(reversed->floatValueAtTimeInMS(t) - source->floatValueAtTimeInMS(T - t));
            worst = std::max(worst, difference);
            if (difference > kMirrorTolerance) {
                ADD_FAILURE() << "at " << t << ": " << reversed->floatValueAtTimeInMS(t) << " vs "
                              << source->floatValueAtTimeInMS(T - t);
                // One report per mode is enough. The difference that led here is already in worst,
                // so the check after the loop fails as well.
                break;
            }
        }
        EXPECT_LT(worst, kMirrorTolerance);
    }
}

TEST_F(ZLReversedAnimationTest, KeyframesOfTheMirroredTimeline)
{
    struct Case {
        const char* name;
        ZLKeyedPropertyType type;
        std::vector<Expected> source;
        int32_t mirror;
        std::vector<Expected> expected;
    };
    // Read from the element, so the lone keyframe row does not depend on which scale the fixture
    // gives it. The source starts from this value at 0, and the reversal has to end on it at 1000.
    const double setupXScale = element->setupValueForPropertyType(ZLKeyedPropertyType::XScale).toDouble();
    // In the eased pair, 1000 mirrors to 0 and 0 to 1000; EaseIn sat on the later source keyframe
    // and comes out as EaseOut on the later reversed one. With mirror 1500 the source's hold from
    // 1000 to 1500 becomes a hold from 0 to 500, which needs a keyframe of its own at 0. The
    // instant jump at 300 still shows 1 at 299, so the reversal holds 3 through 700 and jumps at
    // 701.
    const std::vector<Case> cases = {
        { "eased pair", ZLKeyedPropertyType::XPosition, { { 0, 0, Mode::Linear }, { 1000, 100, Mode::EaseIn } }, 1000,
          { { 0, 100, {} }, { 1000, 0, Mode::EaseOut } } },
        { "longer animation", ZLKeyedPropertyType::XPosition, { { 0, 0, Mode::Linear }, { 1000, 100, Mode::EaseIn } }, 1500,
          { { 0, 100, {} }, { 500, 100, {} }, { 1500, 0, Mode::EaseOut } } },
        { "lone keyframe", ZLKeyedPropertyType::XScale, { { 400, 1.5, Mode::Anticipate } }, 1000,
          { { 0, 1.5, {} }, { 600, 1.5, {} }, { 1000, setupXScale, Mode::Overshoot } } },
        { "instant jump", ZLKeyedPropertyType::XPosition, { { 0, 1, Mode::Linear }, { 300, 3, Mode::Instant } }, 1000,
          { { 0, 3, {} }, { 700, 3, {} }, { 701, 1, Mode::Instant }, { 1000, 1, {} } } },
        { "instant jump at the largest duration", ZLKeyedPropertyType::XPosition,
          { { 0, 1, Mode::Linear }, { 300, 3, Mode::Instant } }, INT32_MAX,
          { { 0, 3, {} }, { INT32_MAX - 300, 3, {} }, { INT32_MAX - 299, 1, Mode::Instant }, { INT32_MAX, 1, {} } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is created for the row's property type, because the lone keyframe row runs on
        // XScale and the others on XPosition.
        auto source = ZLKeyedPropertyTimeline::create(element, c.type, animation);
        for (const Expected& k : c.source)
            write(source, k.time, k.value, k.easing.value_or(Mode::Linear));
        expectKeyframes(reverse(source, c.mirror), c.expected);
    }
}

TEST_F(ZLReversedAnimationTest, KeyframesAtTheEndsOfTheTimeRangeMirrorWithoutOverflow)
{
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    // The rows sit on both sides of the limits. For {lowest, highest, -1} the mirrored times are
    // 2147483647 and -2147483648, which both just fit. For {lowest, 0, 0} the first would be
    // 2147483648, one too many. For {lowest, -1, highest} neither fits, so that row only requires
    // the reversal to return.
    const struct {
        int32_t first, second, mirror;
    } cases[] = {{lowest, highest, highest}, {lowest, 0, 0}, {lowest, -1, highest}, {-5, highest, highest},
                 {lowest, highest, -1}, {lowest + 1, highest, 0}, {lowest, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second) + " " + std::to_string(c.mirror));
        auto source = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::XPosition, animation);
        write(source, c.first, 10, Mode::Instant);
        write(source, c.second, 20, Mode::Linear);
        const TimelinePtr reversed = reverse(source, c.mirror);
        // Each keyframe, the first as well as the second, that mirrors into the time range has
        // a keyframe at its mirrored time showing its value.
        for (const auto& [time, value] : {std::pair{c.first, 10.0}, std::pair{c.second, 20.0}}) {
            // The difference is taken in 64 bits because it can leave the 32-bit range: highest -
            // lowest is 4294967295. After the range check the casts back to int32_t keep the
            // value.
            const int64_t mirrored = int64_t(c.mirror) - time;
            if (mirrored < lowest || mirrored > highest)
                continue;
            // The keyframe itself is looked up as well as the value, since a hold or a
            // neighbouring segment could show the right value at that time without any keyframe
            // there.
            EXPECT_TRUE(reversed->existingKeyframeAtTimeInMS(int32_t(mirrored))) << time;
            EXPECT_NEAR(reversed->floatValueAtTimeInMS(int32_t(mirrored)), value, 1e-4) << time;
        }
    }
}

TEST_F(ZLReversedAnimationTest, RecordedRunSwapsItsEnds)
{
    // The run covers 100, 250 and 400 with its start flag on 100 and its end flag on 400. Mirrored
    // at 1000 these become 900, 750 and 600, so the source's last keyframe opens the reversed run.
    auto source = bundle->xPosition();
    write(source, 100, 5, Mode::Linear)->setLiveRecorded(true);
    source->existingKeyframeAtTimeInMS(100)->setLiveRecordedStart(true);
    write(source, 250, 7, Mode::Linear)->setLiveRecorded(true);
    write(source, 400, 9, Mode::Linear)->setLiveRecorded(true);
    source->existingKeyframeAtTimeInMS(400)->setLiveRecordedEnd(true);

    const TimelinePtr reversed = reverse(source, 1000);
    const auto opening = reversed->existingKeyframeAtTimeInMS(600);
    const auto middle = reversed->existingKeyframeAtTimeInMS(750);
    const auto closing = reversed->existingKeyframeAtTimeInMS(900);
    // All three keyframes are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(opening && middle && closing);
    EXPECT_TRUE(opening->liveRecorded() && opening->liveRecordedStart() && !opening->liveRecordedEnd());
    EXPECT_TRUE(middle->liveRecorded() && !middle->liveRecordedStart() && !middle->liveRecordedEnd());
    EXPECT_TRUE(closing->liveRecorded() && closing->liveRecordedEnd() && !closing->liveRecordedStart());
    // These compare keyframe objects, not times: the links within the run must lead to keyframes
    // of the reversed timeline. From the opening keyframe the first is itself, and from the middle
    // one the last is the one at 900.
    EXPECT_EQ(opening->liveRecordedFirstKF(), opening);
    EXPECT_EQ(middle->liveRecordedLastKF(), closing);
    // 800 lies between the reversed keyframes at 750 and 900. 300 lies inside the source's run but
    // before the reversed run opens at 600, so a run left at its old times would fail here.
    EXPECT_TRUE(reversed->timeInMSIsInMiddleOfLiveRecording(800));
    EXPECT_FALSE(reversed->timeInMSIsInMiddleOfLiveRecording(300));
}

TEST_F(ZLReversedAnimationTest, RepeatBehaviourAndEmptySources)
{
    // With no keyframes to mirror, the result is still a timeline, tied to the same element, and
    // not a null pointer.
    auto empty = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::Opacity, animation);
    const TimelinePtr reversedEmpty = reverse(empty, 1000);
    EXPECT_TRUE(reversedEmpty->isEmpty());
    EXPECT_EQ(reversedEmpty->repeatBehavior(), Repeat::Never);
    EXPECT_EQ(reversedEmpty->element(), element);

    auto looping = bundle->opacity();
    write(looping, 0, 1, Mode::Linear);
    write(looping, 500, 0.5, Mode::EaseIn);
    // The repeat behaviour is carried over unchanged. Only the keyframes inside one period are
    // mirrored.
    looping->setRepeatBehavior(Repeat::ForeverAutoreverse);
    EXPECT_EQ(reverse(looping, 500)->repeatBehavior(), Repeat::ForeverAutoreverse);
}

TEST_F(ZLReversedAnimationTest, StringAndArrayTimelinesReverseTheirValues)
{
    auto contents = bundle->contents();
    contents->setStringPropertyValueAtTimeInMS(QStringLiteral("A"), 0);
    contents->setStringPropertyValueAtTimeInMS(QStringLiteral("B"), 400)->setEasingMode(Mode::Instant);
    const TimelinePtr reversed = reverse(contents, 1000);
    // The change to B at 400 mirrors to 600. The samples at 599, 600 and 601 read the source at
    // 401, 400 and 399, so B must last through 600 and A begin at 601.
    for (int32_t t : { 0, 300, 599, 600, 601, 1000 }) {
        EXPECT_EQ(reversed->stringValueAtTimeInMS(t), contents->stringValueAtTimeInMS(1000 - t)) << t;
    }

    auto order = bundle->childrenZPositions();
    order->setArrayPropertyValueAtTimeInMS({ QStringLiteral("x"), QStringLiteral("y") }, 0);
    order->setArrayPropertyValueAtTimeInMS({ QStringLiteral("y"), QStringLiteral("x") }, 200);
    const TimelinePtr reversedOrder = reverse(order, 1000);
    // The new order at 200 mirrors to 800, and 799, 800 and 801 read the source at 201, 200 and
    // 199. Lists are compared whole, so no tolerance applies.
    for (int32_t t : { 0, 500, 799, 800, 801, 1000 }) {
        EXPECT_EQ(reversedOrder->arrayValueAtTimeInMS(t), order->arrayValueAtTimeInMS(1000 - t)) << t;
    }
}

TEST_F(ZLReversedAnimationTest, AnimationReversesIntoANewAnimationAsOneUndoableEdit)
{
    animation->addTimelineGroup(bundle, element->identifier());
    write(bundle->xPosition(), 0, 0, Mode::Linear);
    write(bundle->xPosition(), 800, 100, Mode::EaseIn);
    // This keyframe makes the animation 1000 ms long while the x timeline ends at 800. Both must
    // mirror around 1000: mirrored around its own end, x would start its way back at 0 instead of
    // 200.
    write(bundle->yPosition(), 1000, 40, Mode::Linear);
    // Puts a keyframe on the source's master timeline, so the later check that the reversed one is
    // empty shows that Key All keyframes are not carried over.
    animation->addKeyAll(300);
    const auto before = project->animationsManager()->allAnimations().size();

    const auto reversed = step([&] { return ZLAnimation::animationByReversing(animation, project->animationsManager()); });
    ASSERT_TRUE(reversed);
    EXPECT_EQ(project->animationsManager()->allAnimations().size(), before + 1);
    EXPECT_NE(reversed->identifier(), animation->identifier());
    EXPECT_TRUE(reversed->masterKeyframesTimeline()->isEmpty());
    EXPECT_EQ(project->animationsManager()->selectedAnimation(), animation);

    // The reversed animation files its bundle under the same element identifier, while the
    // timelines in it point to the new animation as their owner.
    const auto bundleOfReversed = reversed->timelinesForElementIdentifier(element->identifier());
    ASSERT_TRUE(bundleOfReversed);
    EXPECT_EQ(bundleOfReversed->xPosition()->zlanimation(), reversed);
    EXPECT_EQ(bundleOfReversed->xPosition()->element(), element);
    // 199 and 200 read the x source at 801 and 800, either side of the point where its closing
    // hold meets the eased segment.
    for (int32_t t : { 0, 199, 200, 500, 1000 }) {
        EXPECT_NEAR(bundleOfReversed->xPosition()->floatValueAtTimeInMS(t), bundle->xPosition()->floatValueAtTimeInMS(1000 - t), kMirrorTolerance) << t;
        EXPECT_NEAR(bundleOfReversed->yPosition()->floatValueAtTimeInMS(t), bundle->yPosition()->floatValueAtTimeInMS(1000 - t), kMirrorTolerance) << t;
    }
    EXPECT_EQ(element->timelines(), bundle);   // nothing applied to the canvas

    // A single undo must bring the count back, so adding the animation and filling it belong to
    // one step.
    undo().undo();
    EXPECT_EQ(project->animationsManager()->allAnimations().size(), before);
}

TEST_F(ZLReversedAnimationTest, DeletedElementReversesWithoutProject)
{
    write(bundle->xPosition(), 0, 0, Mode::Linear);
    // With an element, an Instant keyframe gives the reversal an extra keyframe 1 ms after the
    // mirrored one, as in the table test. Here two keyframes must give exactly two, and their
    // easings are not compared.
    write(bundle->xPosition(), 1000, 100, Mode::Instant);
    // A bundle kept for an identifier no element of the project has any more.
    animation->addTimelineGroup(bundle, QStringLiteral("00000000-0000-0000-0000-00000000DEAD"));
    undo().removeAllActions();

    const auto reversed = ZLAnimation::animationByReversing(animation, project->animationsManager());
    const auto orphan = reversed->timelinesForElementIdentifier(QStringLiteral("00000000-0000-0000-0000-00000000DEAD"));
    // The bundle must survive the reversal under its identifier although no element answers to it,
    // and its timelines then have neither an element nor a project.
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->xPosition()->element(), nullptr);
    EXPECT_EQ(orphan->xPosition()->project(), nullptr);
    // No holds without an element: only the mirrored keyframes.
    expectKeyframes(orphan->xPosition(), { { 0, 100, Mode::Linear }, { 1000, 0, Mode::Linear } }, false);
}

} // namespace
