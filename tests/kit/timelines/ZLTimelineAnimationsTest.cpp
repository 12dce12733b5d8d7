// Keyframe animations built from timelines: their lists, and what the layer engine plays with them
// on the media clock compared with the timeline's own values at the same times.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/timelines/ZLTimelineAnimations.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/SynchronizedLayer.h"
#include "platform/layers/TimeSource.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using modeltest::ProjectFixture;
using Type = ZLKeyedPropertyType;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// A project whose selected animation has a bundle for every element, and element layers that hang
// under a synchronized layer running on a manual media clock.
struct PlaybackFixture : ProjectFixture {
    std::shared_ptr<ZLAnimation> animation = ZLAnimation::create();
    // The clock is shared with the root layer, so setting its time moves every layer below the
    // root. Nothing advances it except the tests.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::SynchronizedLayer> root = std::make_shared<platform::SynchronizedLayer>(clock);
    // Filled on demand by layerFor. It maps each element identifier to the one layer the test uses
    // for that element.
    ZLTimelineAnimations::LayersByElementIdentifier layers;

    std::shared_ptr<ZLElement> element(const QString& name) { return add(ZLElement::create(), name); }
    // The name becomes the prefix of the animation keys the tests expect, such as "Walk_Opacity".
    // Tests add their elements before this call; the one that adds an element later calls
    // applyAnimationWithRootElement before it reads that element's timelines.
    void select()
    {
        animation->setName(QStringLiteral("Walk"));
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
    }
    std::shared_ptr<platform::Layer> layerFor(const ZLElement& element)
    {
        // A reference into the map, so the layer made below is stored at once and later calls for
        // the same element return it.
        auto& layer = layers[element.identifier()];
        if (!layer) {
            layer = std::make_shared<platform::Layer>();
            layer->setBounds(QRectF(0, 0, 10, 10));
            // Under the root the layer takes its time from the manual clock, which is what makes
            // the sampled times exact.
            root->addSublayer(layer);
        }
        return layer;
    }
    // Adds the animation of one timeline to its element's layer, as the canvas does.
    std::shared_ptr<platform::Layer> play(const TimelinePtr& timeline)
    {
        const auto layer = layerFor(*timeline->element());
        const auto built = timeline->animation();
        // An ASSERT cannot be used in a function that returns a value, so a missing animation is
        // recorded as a failure and the bare layer is returned.
        EXPECT_TRUE(built);
        if (built)
            layer->addAnimation(*built, timeline->animationKeyForTimelineOnAnimationName(animation->name()));
        return layer;
    }
    // Sets the clock before reading, and leaves it there. Samples can be taken in whatever order,
    // since each call states its own time.
    platform::LayerValues at(const platform::Layer& layer, double seconds)
    {
        clock->setCurrentTime(seconds);
        return layer.presentationValues(platform::LayerTime::now());
    }
};

// Finds a timeline in the element's current bundle by its property type. The result is null when
// no timeline has that type, so callers check it before use.
TimelinePtr timelineOf(const ZLElement& element, Type type)
{
    const auto bundle = element.timelines();
    for (const TimelinePtr& timeline : bundle->allTimelines()) {
        if (timeline->propertyType() == type)
            return timeline;
    }
    return nullptr;
}

// The presented value of a float property, read back from the layer's presentation copy.
double presentedFloat(const platform::Layer& layer, Type type, double seconds, const std::shared_ptr<platform::ManualClock>& clock)
{
    clock->setCurrentTime(seconds);
    const auto copy = layer.presentation(platform::LayerTime::now());
    switch (type) {
    case Type::Opacity:
        return copy->opacity();
    case Type::Rotation:
        // The transform parts are read back through their key paths, and the optional result is
        // dereferenced without a check, so the presentation copy has to offer each of these paths.
        return *copy->numberForKeyPath(QStringLiteral("transform.rotation.z"));
    case Type::XScale:
        return *copy->numberForKeyPath(QStringLiteral("transform.scale.x"));
    case Type::YScale:
        return *copy->numberForKeyPath(QStringLiteral("transform.scale.y"));
    case Type::XPosition:
        return *copy->numberForKeyPath(QStringLiteral("transform.translation.x"));
    case Type::YPosition:
        return *copy->numberForKeyPath(QStringLiteral("transform.translation.y"));
    default:
        // Not a number compares as unequal to everything, so EXPECT_NEAR fails for a type that has
        // no branch here instead of passing by accident.
        return std::nan("");
    }
}

// Media-clock seconds at which the layer shows what the timeline shows at `timeInMS`. Key times are
// single-precision fractions of the span, so the layer reaches a keyframe up to a few nanoseconds
// after its millisecond: the clock is read that little further on in the direction the pass plays
// (earlier on the backward passes of an autoreversing timeline; exactly at its turning points,
// where both read the keyframe at the end or the start).
double clockSecondsFor(int32_t timeInMS, const ZLKeyedPropertyTimeline& governing)
{
    // The governing timeline is the one whose duration and repetition the layer follows. For a
    // child's stacking order that is the parent's timeline, not the child's own.
    const int32_t duration = governing.durationInMS();
    const double seconds = timeInMS / 1000.0;
    // Leaves early for a single keyframe at 0. The span is then empty, and the remainder and the
    // division below would divide by zero.
    if (duration == 0)
        return seconds;
    // 2^-22 of the span is about 240 ns for 1000 ms. Rounding a fraction below 1 to single
    // precision moves it by at most 2^-25, an eighth of that, so the step clears the rounding.
    const double step = duration / 1000.0 * 0x1p-22;
    if (!governing.autoreverses())
        return seconds + step;
    // For a duration of 1000 this catches 1000, 2000 and 3000. Time 0 is left out and takes the
    // forward step, since no pass comes before it.
    if (timeInMS > 0 && timeInMS % duration == 0)
        return seconds;
    // The whole quotient is the number of the pass. With a duration of 1000, 1333 falls in pass 1
    // and plays backwards, and 2333 falls in pass 2 and plays forwards again.
    const bool backwards = (timeInMS / duration) % 2 == 1;
    return backwards ? seconds - step : seconds + step;
}

// Times that test a timeline: 0, every keyframe, 1 ms before it, the midpoint of every segment,
// and the same over three more periods when it repeats (or well past its end when it does not).
std::vector<int32_t> sampleTimes(const ZLKeyedPropertyTimeline& timeline)
{
    // A set, because the rules below often give the same time twice, and because it keeps the
    // times in order. Keyframes at 500 and 1000 give 0, 250, 499, 500, 750, 999 and 1000.
    std::set<int32_t> base { 0 };
    // Starting at 0 makes the stretch from the setup value to the first keyframe count as a
    // segment with a midpoint of its own.
    int32_t previous = 0;
    for (const auto& keyframe : timeline.keyframesSortedByTime()) {
        const int32_t t = keyframe->timeInMS();
        base.insert(t);
        // A keyframe at 0 has no millisecond before it, and negative times are not sampled.
        if (t > 0)
            base.insert(t - 1);
        base.insert((previous + t) / 2);
        previous = t;
    }
    const int32_t duration = timeline.durationInMS();
    std::set<int32_t> times = base;
    if (timeline.repeats()) {
        // The base already contains the duration, and cycle 1 adds it again as duration + 0. The
        // removal below therefore has to wait until all cycles are in.
        for (int cycle = 1; cycle <= 3; ++cycle) {
            for (int32_t t : base)
                times.insert(cycle * duration + t);
        }
        // Here a repeating timeline still shows its last keyframe while the layer has already
        // wrapped to the start of the next pass: one millisecond that the two read differently.
        if (!timeline.autoreverses() && duration > 0)
            times.erase(duration);
    }
    // Added for repeating timelines as well. Neither time can equal the duration, so they never
    // bring back the one removed above. With a duration of 0 they are 500 and 7, which test that a
    // lone keyframe at 0 keeps holding.
    times.insert(duration + 500);
    times.insert(3 * duration + 7);
    return std::vector<int32_t>(times.begin(), times.end());
}

// The easing describes the segment that ends at this key, as on the keyframe it is written to.
struct FloatKey {
    int32_t time;
    double value;
    Mode easing;
};

// The setup is the element's own value. The timeline starts from it at 0 whenever its first key
// comes later, so it counts as a value the animation passes through.
struct FloatCase {
    const char* name;
    Type type;
    double setup;
    std::vector<FloatKey> keys;
    Repeat repeat;
};

// Gives the element the value its timeline starts from. Position types are left alone, so their
// rows must have a setup of 0; another number there would change the expected range but not the
// element.
void applySetup(ZLElement& element, Type type, double setup)
{
    switch (type) {
    case Type::Opacity:
        element.setOpacity(setup);
        break;
    case Type::Rotation:
        element.setZRotation(setup);
        break;
    case Type::XScale:
        // The scale is set for both axes at once, so the axis that is not tested is kept at 1.
        element.setScale(QPointF(setup, 1.0));
        break;
    case Type::YScale:
        element.setScale(QPointF(1.0, setup));
        break;
    default:
        break; // positions animate translations from 0
    }
}

// Rests on the numbering of the enum: Linear and Instant must not be above 0. A row counts as
// eased as soon as one key is, and then the wider tolerance applies to all its samples.
bool isEased(const FloatCase& c)
{
    return std::any_of(c.keys.begin(), c.keys.end(), [](const FloatKey& k) { return int(k.easing) > 0; });
}

// The largest change per second of a segment that glides (instant ones jump within their last
// half millisecond, which no sample reads).
double steepestSlope(const FloatCase& c)
{
    double steepest = 0.0;
    // The first segment runs from the setup value at 0, the same start that the timeline uses.
    FloatKey previous { 0, c.setup, Mode::Linear };
    for (const FloatKey& key : c.keys) {
        // A key at 0 has no segment before it, and the time comparison keeps it from dividing by
        // zero. In the autoreversing x row, 0 to 40 over 333 ms gives about 120 per second, while
        // the instant fall to -25 is left out.
        if (key.easing != Mode::Instant && key.time > previous.time)
            steepest = std::max(steepest, std::abs(key.value - previous.value) / ((key.time - previous.time) / 1000.0));
        // Instant keys move the start along too, so the next gliding segment is measured from the
        // value after the jump: from -3 at 701 to 7.5 at 1500 in the last row.
        previous = key;
    }
    return steepest;
}

TEST(ZLTimelineAnimationsTest, PlayedFloatAnimationsShowTheTimelineValuesAtKeysMidpointsAndRepeatBoundaries)
{
    // Between them the rows use every repeat behaviour and every easing mode. The y scale row has
    // a duration of 0, and the last row has keys at 700 and 701, so the sample 1 ms before the
    // second falls on the first.
    const std::vector<FloatCase> cases = {
        { "opacity eased, never", Type::Opacity, 1.0, { { 500, 0.5, Mode::EaseIn }, { 1000, 1.0, Mode::Linear } }, Repeat::Never },
        { "opacity instant opening, forever", Type::Opacity, 0.8, { { 250, 0.2, Mode::Instant }, { 1000, 0.6, Mode::Linear } }, Repeat::Forever },
        { "x translation, odd times, autoreverse", Type::XPosition, 0.0,
          { { 0, 0.0, Mode::Linear }, { 333, 40.0, Mode::Linear }, { 1000, -25.0, Mode::Instant } }, Repeat::ForeverAutoreverse },
        { "x scale, overshooting curves, forever", Type::XScale, 1.5,
          { { 250, 2.0, Mode::Overshoot }, { 750, 0.5, Mode::Anticipate }, { 1000, 1.0, Mode::AnticOver } }, Repeat::Forever },
        { "rotation, ease in-out and out, autoreverse", Type::Rotation, 0.3,
          { { 500, 2.0, Mode::EaseInOut }, { 1000, 1.0, Mode::EaseOut } }, Repeat::ForeverAutoreverse },
        { "y scale, one keyframe at 0, forever", Type::YScale, 1.0, { { 0, 0.5, Mode::Linear } }, Repeat::Forever },
        { "y translation, one instant keyframe, never", Type::YPosition, 0.0, { { 600, 30.0, Mode::Instant } }, Repeat::Never },
        { "x translation, 1.5 s of linear and instant steps, forever", Type::XPosition, 0.0,
          { { 125, 10.0, Mode::Linear }, { 700, 10.0, Mode::Instant }, { 701, -3.0, Mode::Instant }, { 1500, 7.5, Mode::Linear } },
          Repeat::Forever },
    };

    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project, clock and layer for each row, so no animation of an earlier row is still
        // on the layer being read.
        PlaybackFixture fx;
        const auto e = fx.element(QStringLiteral("E"));
        // Applied before the animation is selected, so the value is the element's own setup value
        // and not an edit made while the animation is active.
        applySetup(*e, c.type, c.setup);
        fx.select();
        const TimelinePtr timeline = timelineOf(*e, c.type);
        ASSERT_TRUE(timeline);
        // The range starts from the setup value because the opening segment can begin outside the
        // keyed values, as with opacity 0.8 before keys of 0.2 and 0.6.
        double low = c.setup, high = c.setup;
        for (const FloatKey& key : c.keys) {
            const auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(key.value, key.time);
            ASSERT_TRUE(keyframe);
            keyframe->setEasingMode(key.easing);
            low = std::min(low, key.value);
            high = std::max(high, key.value);
        }
        timeline->setRepeatBehavior(c.repeat);
        // Comes after the last edit, because the layer is given an animation built at this point.
        const auto layer = fx.play(timeline);

        // Linear and instant segments agree to single precision; eased ones to the resolution of
        // the model's sampled curves, which snap progress within 0.001 of 0 or 1. The clock read a
        // step past a keyframe adds at most the steepest slope (curves: three times the mean) times
        // that step.
        const double range = high - low;
        // The same step that clockSecondsFor adds, with the duration raised to at least 1 ms so
        // that a lone keyframe at 0 does not give a step of zero.
        const double step = std::max(timeline->durationInMS(), 1) / 1000.0 * 0x1p-22;
        // For the first row the range is 0.5, so the eased part is 0.000501 and the slope part
        // hardly counts. For the autoreversing x row the range is 65, which gives about 0.00013,
        // and the slope of 120 per second adds about 0.00009.
        const double tolerance = (isEased(c) ? 1e-3 * range + 1e-6 : 2e-6 * (1.0 + range)) + 3.0 * steepestSlope(c) * step;
        for (int32_t t : sampleTimes(*timeline)) {
            const double expected = timeline->floatValueAtTimeInMS(t);
            double shown = presentedFloat(*layer, c.type, clockSecondsFor(t, *timeline), fx.clock);
            // An angle read back from a transform is only known up to full turns. The remainder
            // brings the difference between -pi and pi, so 2 pi too much or too little is not an
            // error while a wrong angle still is.
            if (c.type == Type::Rotation)
                shown = expected + std::remainder(shown - expected, 2 * M_PI);
            EXPECT_NEAR(shown, expected, tolerance) << "at " << t << " ms";
        }
    }
}

TEST(ZLTimelineAnimationsTest, EasedSegmentsFollowTheSampledCurvesAtEveryMillisecond)
{
    for (Mode mode : { Mode::EaseIn, Mode::EaseOut, Mode::EaseInOut, Mode::Anticipate, Mode::Overshoot, Mode::AnticOver }) {
        SCOPED_TRACE(ZLPropertyKeyframe::stringFromEasingMode(mode).toStdString());
        PlaybackFixture fx;
        const auto e = fx.element(QStringLiteral("E"));
        fx.select();
        const TimelinePtr timeline = e->timelines()->xPosition();
        timeline->setFloatPropertyValueAtTimeInMS(0.0, 0)->setEasingMode(Mode::Linear);
        // A change of 100 lets the differences be read as percentages of the segment.
        timeline->setFloatPropertyValueAtTimeInMS(100.0, 1000)->setEasingMode(mode);
        const auto layer = fx.play(timeline);
        double worst = 0.0;
        for (int32_t t = 0; t <= 1000; ++t) {
            // The clock is read at the plain millisecond, without the step of clockSecondsFor:
            // there is one gliding segment and no jump, so a rounding error in time costs next to
            // nothing in value.
            const double shown = presentedFloat(*layer, Type::XPosition, t / 1000.0, fx.clock);
            worst = std::max(worst, std::abs(shown - timeline->floatValueAtTimeInMS(t)));
        }
        // The tables hold the curves to four decimals and snap within 0.001 of 0 and 1.
        EXPECT_LT(worst, 0.1) << "largest difference over a change of 100";
    }
}

TEST(ZLTimelineAnimationsTest, ListsTimingAndRepeatFollowTheKeyframes)
{
    PlaybackFixture fx;
    const auto e = fx.element(QStringLiteral("E"));
    fx.select();
    const TimelinePtr opacity = e->timelines()->opacity();
    // The first keyframe is at 500, so the list has to open with an entry for the setup value at
    // 0.
    opacity->setFloatPropertyValueAtTimeInMS(0.5, 500)->setEasingMode(Mode::EaseIn);
    opacity->setFloatPropertyValueAtTimeInMS(1.0, 1000)->setEasingMode(Mode::Linear);

    const auto linear = platform::TimingFunction::named(platform::TimingFunction::Name::Linear);
    const auto easeIn = platform::TimingFunction::named(platform::TimingFunction::Name::EaseIn);
    // Reads the values as numbers. std::get throws if an entry holds another kind of value, so an
    // image in a float animation fails the test.
    auto numbers = [](const platform::KeyframeAnimation& a) {
        std::vector<double> out;
        for (const auto& v : a.values())
            out.push_back(std::get<double>(v));
        return out;
    };

    auto animation = opacity->animation();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath(), QStringLiteral("opacity"));
    EXPECT_EQ(numbers(*animation), (std::vector<double> { 1.0, 0.5, 1.0 }));
    EXPECT_EQ(animation->keyTimes(), (std::vector<double> { 0.0, 0.5, 1.0 }));
    // There is one timing function per interval, so one fewer than values. The easing of the
    // keyframe at 500 governs the interval that ends there, which puts EaseIn first.
    EXPECT_EQ(animation->timingFunctions(), (std::vector<platform::TimingFunction> { easeIn, linear }));
    EXPECT_EQ(animation->duration(), 1.0);
    EXPECT_EQ(animation->repeatCount(), 0.0f);
    EXPECT_FALSE(animation->autoreverses());
    EXPECT_EQ(animation->beginTime(), platform::KeyframeAnimation::kBeginTimeAtZero);
    // Filling both ways and staying on the layer after completion keep the last value on show,
    // which the samples taken past the end of a non-repeating timeline rely on.
    EXPECT_EQ(animation->fillMode(), platform::FillMode::Both);
    EXPECT_FALSE(animation->isRemovedOnCompletion());

    // An instant keyframe holds the earlier value until half a millisecond before it.
    opacity->existingKeyframeAtTimeInMS(500)->setEasingMode(Mode::Instant);
    // The list is fetched again after each edit. The held value 1.0 is repeated at 499.5 of 1000
    // ms, which is 0.4995, so three values become four.
    animation = opacity->animation();
    EXPECT_EQ(numbers(*animation), (std::vector<double> { 1.0, 1.0, 0.5, 1.0 }));
    EXPECT_EQ(animation->keyTimes(), (std::vector<double> { 0.0, 0.4995, 0.5, 1.0 }));
    // The jump comes from the extra entry and not from a timing function: every interval is
    // linear, and the one from 0.4995 to 0.5 is just very short.
    EXPECT_EQ(animation->timingFunctions(), (std::vector<platform::TimingFunction> { linear, linear, linear }));

    // Key times of keyframes are single-precision fractions of the span; the duration too.
    opacity->setFloatPropertyValueAtTimeInMS(0.25, 333)->setEasingMode(Mode::EaseOut);
    // A span of 1001 gives fractions that have no exact binary form, so the equality checks below
    // can tell single precision from double.
    opacity->moveKeyframeAtTimeInMS(1000, 1001);
    animation = opacity->animation();
    EXPECT_EQ(animation->keyTimes()[1], double(333.0f / 1001.0f));
    EXPECT_EQ(animation->duration(), double(1001.0f / 1000.0f));

    struct RepeatRow {
        Repeat repeat;
        float count;
        bool autoreverses;
    };
    // Infinity equals itself, so the endless rows can be compared exactly. The built animation and
    // the timeline's own two functions must agree for each behaviour.
    for (const RepeatRow& row : { RepeatRow { Repeat::Never, 0.0f, false }, RepeatRow { Repeat::Forever, INFINITY, false },
                                  RepeatRow { Repeat::ForeverAutoreverse, INFINITY, true } }) {
        opacity->setRepeatBehavior(row.repeat);
        animation = opacity->animation();
        EXPECT_EQ(animation->repeatCount(), row.count);
        EXPECT_EQ(animation->autoreverses(), row.autoreverses);
        EXPECT_EQ(opacity->repeatCountFromCurrentRepeatBehavior(), row.count);
        EXPECT_EQ(opacity->autoreversesFromCurrentRepeatBehavior(), row.autoreverses);
    }

    // One keyframe at 0 holds its value over a span of 0 s.
    const TimelinePtr scale = e->timelines()->xScale();
    scale->setFloatPropertyValueAtTimeInMS(2.0, 0);
    animation = scale->animation();
    ASSERT_TRUE(animation);
    // The keyframe at 0 takes the place of the setup value. It is listed twice so that the
    // animation still has one interval between key times 0 and 1, although its duration is 0.
    EXPECT_EQ(numbers(*animation), (std::vector<double> { 2.0, 2.0 }));
    EXPECT_EQ(animation->keyTimes(), (std::vector<double> { 0.0, 1.0 }));
    EXPECT_EQ(animation->timingFunctions().size(), 1u);
    EXPECT_EQ(animation->duration(), 0.0);
}

TEST(ZLTimelineAnimationsTest, NoAnimationWithoutParentKeyframesOrParentBundle)
{
    PlaybackFixture fx;
    const auto e = fx.element(QStringLiteral("E"));
    const auto child = fx.add(ZLElement::create(), QStringLiteral("Child"), e);
    fx.select();
    EXPECT_FALSE(e->timelines()->opacity()->animation()) << "empty timeline";

    // The canvas timeline does have a keyframe, so only the absent parent can be the reason that
    // no animation is built.
    fx.canvas()->timelines()->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 100);
    EXPECT_FALSE(fx.canvas()->timelines()->opacity()->animation()) << "the canvas has no parent";

    fx.animation->addKeyAll(200);
    EXPECT_FALSE(fx.animation->masterKeyframesTimeline()->animation()) << "Key All";

    // The child's stacking order comes from its parent's bundle; without one there is nothing.
    e->timelines()->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ child->identifier() }, 300);
    // The bundle is held here because the groups of the animation are cleared below. Its stacking
    // timeline has no keyframes of its own and still yields an animation while the parent's bundle
    // is there.
    const auto childBundle = child->timelines();
    EXPECT_TRUE(childBundle->childrenZPositions()->animation());
    fx.animation->clearTimelineGroups();
    // Only the child's bundle goes back in, so the child has timelines again while its parent has
    // none.
    fx.animation->addTimelineGroup(childBundle, child->identifier());
    EXPECT_FALSE(childBundle->childrenZPositions()->animation());
}

TEST(ZLTimelineAnimationsTest, KeysJoinTheAnimationNameAndTheProperty)
{
    // ChildrenZPositions and ZPosition share the qualifier "ZPosition", so on one layer both would
    // use the same key.
    const std::vector<std::pair<Type, QString>> rows = {
        { Type::ImageContents, "ImageContents" }, { Type::Opacity, "Opacity" },   { Type::Rotation, "Rotation" },
        { Type::ChildrenZPositions, "ZPosition" }, { Type::XScale, "Scale.X" },   { Type::YScale, "Scale.Y" },
        { Type::XPosition, "Translation.X" },      { Type::YPosition, "Translation.Y" }, { Type::ZPosition, "ZPosition" },
    };
    for (const auto& [type, qualifier] : rows) {
        EXPECT_EQ(ZLKeyedPropertyTimeline::animationQualifierForPropertyType(type), qualifier);
        // A timeline with nothing but a type is enough, since the key is built from the type and
        // the given name and needs no element or animation.
        ZLKeyedPropertyTimeline timeline;
        timeline.setPropertyType(type);
        EXPECT_EQ(timeline.animationKeyForTimelineOnAnimationName(QStringLiteral("Walk")), QStringLiteral("Walk_") + qualifier);
    }
    // Key All has no layer property to animate, and its key is empty instead of a name with a
    // dangling underscore.
    ZLKeyedPropertyTimeline keyAll;
    keyAll.setPropertyType(Type::KeyAll);
    EXPECT_TRUE(keyAll.animationKeyForTimelineOnAnimationName(QStringLiteral("Walk")).isEmpty());
}

// The colours used are fully opaque, so the raw pixel value is the same with and without
// premultiplied alpha.
QImage solid(QRgb color)
{
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Sets up one image element that shows a until 400 ms, b until 1000 ms and c from then on. The
// three colours differ, so comparing bitmaps is enough to tell which set is on show.
struct ImageFixture : PlaybackFixture {
    std::shared_ptr<ImageSet> a = std::make_shared<ImageSet>(solid(0xffff0000), ImageSet::Scale::x1, ImageSet::Format::png);
    std::shared_ptr<ImageSet> b = std::make_shared<ImageSet>(solid(0xff00ff00), ImageSet::Scale::x1, ImageSet::Format::png);
    std::shared_ptr<ImageSet> c = std::make_shared<ImageSet>(solid(0xff0000ff), ImageSet::Scale::x1, ImageSet::Format::png);
    std::shared_ptr<ZLImageElement> image;
    TimelinePtr contents;

    ImageFixture()
    {
        // The sets are registered before their identifiers are used, because both the model lookup
        // and the layer animation have to find the bitmaps through the project.
        for (const auto& set : { a, b, c })
            project->imageSetManager()->addImageSet(set);
        image = add(ZLImageElement::create(), QStringLiteral("Picture"));
        // Set on the element before the animation is selected, which makes a the setup image that
        // plays before the first keyframe.
        image->setImageIdentifier(a->identifier());
        select();
        contents = image->timelines()->contents();
        contents->setStringPropertyValueAtTimeInMS(b->identifier(), 400)->setEasingMode(Mode::Linear);
        contents->setStringPropertyValueAtTimeInMS(c->identifier(), 1000)->setEasingMode(Mode::Instant);
    }
    // The model side of the comparison: the timeline gives an identifier and the manager turns it
    // into a bitmap. An identifier without a set gives a null image.
    QImage bitmapShownByModel(int32_t t) const
    {
        const auto set = project->imageSetManager()->imageSetByIdentifier(contents->stringValueAtTimeInMS(t));
        return set ? set->cgImage() : QImage();
    }
};

TEST(ZLTimelineAnimationsTest, ImagesStepAtTheirKeyframesAsTheModelDoes)
{
    for (Repeat repeat : { Repeat::Never, Repeat::ForeverAutoreverse }) {
        ImageFixture fx;
        fx.contents->setRepeatBehavior(repeat);
        const auto layer = fx.play(fx.contents);
        EXPECT_EQ(fx.layers.value(fx.image->identifier())->animationKeys(), QStringList { QStringLiteral("Walk_ImageContents") });
        // Images do not blend, so the bitmaps must be equal at every sample, including 1 ms before
        // each keyframe.
        for (int32_t t : sampleTimes(*fx.contents)) {
            const QImage shown = fx.at(*layer, clockSecondsFor(t, *fx.contents)).contents;
            EXPECT_EQ(shown, fx.bitmapShownByModel(t)) << "at " << t << " ms, repeat " << int(repeat);
        }
    }
}

TEST(ZLTimelineAnimationsTest, StackingOrderStepsWithTheParentsChildrenKeyframes)
{
    PlaybackFixture fx;
    const auto a = fx.element(QStringLiteral("A"));
    const auto b = fx.element(QStringLiteral("B"));
    const auto c = fx.element(QStringLiteral("C"));
    fx.select();
    // The keyframes live on the canvas, the parent of all three. By their place in the lists A
    // goes to 2 and then 1, B to 0 and then 2, and C to 1 and then 0.
    const TimelinePtr order = fx.canvas()->timelines()->childrenZPositions();
    // A linear keyframe still steps: the model never eases the stacking order.
    order->setArrayPropertyValueAtTimeInMS({ b->identifier(), c->identifier(), a->identifier() }, 500)->setEasingMode(Mode::Linear);
    order->setArrayPropertyValueAtTimeInMS({ c->identifier(), a->identifier(), b->identifier() }, 1000)->setEasingMode(Mode::Instant);
    order->setRepeatBehavior(Repeat::Forever);

    // The children's own timelines never repeat; the parent's behaviour governs.
    EXPECT_EQ(a->timelines()->childrenZPositions()->repeatCountFromCurrentRepeatBehavior(), INFINITY);
    // The layers are named one by one and each of the three children gets one animation, hence the
    // count of 3.
    EXPECT_EQ(ZLTimelineAnimations::applyToLayers(*fx.animation, { { a->identifier(), fx.layerFor(*a) },
                                                                   { b->identifier(), fx.layerFor(*b) },
                                                                   { c->identifier(), fx.layerFor(*c) } },
                                                  platform::KeyframeAnimation::kBeginTimeAtZero),
              3);
    EXPECT_EQ(fx.layerFor(*a)->animationKeys(), QStringList { QStringLiteral("Walk_ZPosition") });

    // Sample times and clock corrections come from the parent's timeline, since its duration and
    // repetition govern every child.
    for (int32_t t : sampleTimes(*order)) {
        const QStringList modelOrder = order->arrayValueAtTimeInMS(t);
        for (const auto& child : { a, b, c }) {
            const double shown = fx.at(*fx.layerFor(*child), clockSecondsFor(t, *order)).zPosition;
            // The z position is the child's index in the list, a small whole number, so it is
            // compared exactly.
            EXPECT_EQ(shown, double(modelOrder.indexOf(child->identifier()))) << child->name().toStdString() << " at " << t << " ms";
        }
    }
}

TEST(ZLTimelineAnimationsTest, DeletedImagesPlayTheSetupImageOrNothing)
{
    ImageFixture fx;
    // The keyframe at 400 still names the removed set, so its identifier no longer leads to a
    // bitmap when the animation is built.
    fx.project->imageSetManager()->removeImageSet(fx.b->identifier());
    auto animation = fx.contents->animation();
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->values().size(), 4u); // setup, keyframe at 400, the hold before 1000, 1000
    for (const auto& value : animation->values()) {
        EXPECT_FALSE(std::get<QImage>(value).isNull());
    }
    // At 0.7 s the layer is past the keyframe of the removed image and before the jump at 1000,
    // and at 1.2 s it holds the last one.
    const auto layer = fx.play(fx.contents);
    EXPECT_EQ(fx.at(*layer, 0.7).contents, fx.a->cgImage()) << "the deleted image's keyframe shows the setup image";
    EXPECT_EQ(fx.at(*layer, 1.2).contents, fx.c->cgImage());

    // Without the setup image too, those keyframes show empty contents.
    fx.project->imageSetManager()->removeImageSet(fx.a->identifier());
    // Built again after the second removal. The count stays at 4, so a keyframe without a bitmap
    // keeps its place and its time; entry 1 is the one at 400 and entry 3 the one at 1000.
    animation = fx.contents->animation();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->values().size(), 4u);
    EXPECT_TRUE(std::get<QImage>(animation->values()[1]).isNull());
    EXPECT_EQ(std::get<QImage>(animation->values()[3]), fx.c->cgImage());
}

TEST(ZLTimelineAnimationsTest, ChildListsWithoutTheChildAreSkipped)
{
    PlaybackFixture fx;
    const auto a = fx.element(QStringLiteral("A"));
    const auto b = fx.element(QStringLiteral("B"));
    fx.select();
    const TimelinePtr order = fx.canvas()->timelines()->childrenZPositions();
    order->setArrayPropertyValueAtTimeInMS({ b->identifier() }, 300)->setEasingMode(Mode::Instant);
    // The only keyframe that lists A, at index 1. The lists at 300 and 1000 leave it out, and they
    // must not give it a position such as -1.
    order->setArrayPropertyValueAtTimeInMS({ b->identifier(), a->identifier() }, 600)->setEasingMode(Mode::Instant);
    order->setArrayPropertyValueAtTimeInMS({ QStringLiteral("not a child") }, 1000)->setEasingMode(Mode::Instant);
    order->setRepeatBehavior(Repeat::Forever);

    // A is missing at 300 and 1000 ms: it keeps its place until 600 ms, then holds index 1 to the
    // end of the parent's span, which stays the period of the repetition.
    const auto animation = a->timelines()->childrenZPositions()->animation();
    ASSERT_TRUE(animation);
    std::vector<double> values;
    for (const auto& value : animation->values())
        values.push_back(std::get<double>(value));
    // The entries are the setup place 0, the same held until 599.5 ms, index 1 at 600 and that
    // index again at the end. The hold is a double fraction, while the keyframe's own 0.6 went
    // through single precision.
    EXPECT_EQ(values, (std::vector<double> { 0.0, 0.0, 1.0, 1.0 }));
    EXPECT_EQ(animation->keyTimes(), (std::vector<double> { 0.0, 0.5995, double(0.6f), 1.0 }));
    EXPECT_EQ(animation->duration(), 1.0);

    const auto layer = fx.play(a->timelines()->childrenZPositions());
    // 1.0001 s is just past the wrap at 1 s and shows the setup place again, and 1.65 s is 650 ms
    // into the second pass. If the span ended at A's last keyframe, the layer would already have
    // wrapped at 0.7 s.
    for (const auto& [seconds, z] : std::vector<std::pair<double, double>> { { 0.45, 0.0 }, { 0.7, 1.0 }, { 1.0001, 0.0 }, { 1.65, 1.0 } }) {
        EXPECT_EQ(fx.at(*layer, seconds).zPosition, z) << "at " << seconds << " s";
    }

    // A child named by no keyframe has nothing to play.
    const auto c = fx.element(QStringLiteral("C"));
    // C was added after the animation was selected, so the animation is applied again from the
    // canvas down before C's timelines are read.
    fx.animation->applyAnimationWithRootElement(fx.canvas());
    EXPECT_FALSE(c->timelines()->childrenZPositions()->animation());
}

} // namespace
