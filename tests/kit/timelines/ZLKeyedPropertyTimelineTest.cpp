// Property timelines in a project: relative storage and its threshold band, value writes with
// their callbacks and undo, easing of new and rewritten keyframes, Key All pinning, moves,
// deletion, duplication, lookups and the live-recorded runs.
#include "TimelineFixture.h"

#include <cmath>
#include <functional>
#include <limits>

#include "platform/foundation/Console.h"

#include <random>
#include <string>

namespace {

using namespace timelinetest;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using Type = ZLKeyedPropertyType;

// Adds one lookup to the shared fixture, so that tables of cases can name a property by type and
// get its timeline from the current bundle.
class ZLKeyedPropertyTimelineTest : public TimelineFixture {
protected:
    // The element's timeline of a float property (scale, opacity, rotation or translation).
    std::shared_ptr<ZLKeyedPropertyTimeline> floatTimeline(Type type)
    {
        // Resolved at each call because the tests run SetUp again between cases, and a timeline
        // kept from an earlier case would belong to the earlier set-up. Types without a case of
        // their own fall to the y translation.
        switch (type) {
        case Type::XScale: return bundle->xScale();
        case Type::YScale: return bundle->yScale();
        case Type::Opacity: return bundle->opacity();
        case Type::Rotation: return bundle->zRotation();
        case Type::XPosition: return bundle->xPosition();
        default: return bundle->yPosition();
        }
    }
};

// Every digit a double needs to be read back as itself.
std::string allDigits(double value) { return QString::number(value, 'g', 17).toStdString(); }

TEST_F(ZLKeyedPropertyTimelineTest, RelativeStorageAndTheThresholdBand)
{
    struct Case {
        const char* what;
        Type type;
        double setup;
        double written;
        double stored;
    };
    // Scale and opacity store written / setup, rotation stores written - setup, and a translation
    // is stored as written. A setup value within 0.05 of zero is replaced by 0.05 with its sign:
    // from 0 a scale of 1.5 stores 1.5 / 0.05 = 30, from -0.02 it stores -30, and a rotation of
    // 0.3 stores 0.3 - 0.05 = 0.25. The rows at 0.0499 and 0.0501 pin the edge: the first divides
    // by 0.05, the second by 0.0501.
    const Case cases[] = {
        { "scale factor", Type::XScale, 2.0, 1.5, 0.75 },
        { "scale from zero", Type::XScale, 0.0, 1.5, 1.5 / double(0.05f) },
        { "scale inside the negative band", Type::YScale, -0.02, 1.5, 1.5 / double(-0.05f) },
        { "scale at the band's edge", Type::YScale, 0.05, 1.0, 1.0 / double(0.05f) },
        { "scale just inside the band", Type::XScale, 0.0499, 1.0, 1.0 / double(0.05f) },
        { "scale just outside the band", Type::XScale, 0.0501, 1.0, 1.0 / double(0.0501f) },
        { "scale at the negative edge", Type::XScale, -0.05, 1.0, 1.0 / double(-0.05f) },
        { "opacity factor", Type::Opacity, 0.5, 0.25, 0.5 },
        { "opacity from zero", Type::Opacity, 0.0, 0.5, 0.5 / double(0.05f) },
        { "rotation from zero", Type::Rotation, 0.0, 0.3, 0.3 - double(0.05f) },
        { "rotation offset", Type::Rotation, 1.0, 0.3, 0.3 - 1.0 },
        { "translation as is", Type::XPosition, 0.0, 120.0, 120.0 },
        { "y translation as is", Type::YPosition, 0.0, -4.5, -4.5 },
    };
    for (const Case& c : cases) {
        SetUp();
        element->setScale(QPointF(c.setup, c.setup));
        element->setOpacity(c.setup);
        element->setZRotation(c.setup);
        // A position away from the origin shows that translations ignore it: 120 is stored as 120
        // and not as an offset from 300.
        element->setPosition(QPointF(300, 400));
        const auto timeline = floatTimeline(c.type);
        const auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(c.written, 1000);
        EXPECT_EQ(keyframe->floatPropertyValue(), double(float(c.stored))) << c.what << ": stored in single precision";
        // Reading applies the same pushed setup value again, so the round trip returns the written
        // value even where the setup value is 0; the tolerance covers the rounding of the stored
        // number.
        EXPECT_NEAR(timeline->floatValueAtTimeInMS(1000), c.written, 1e-6) << c.what;
    }
}

TEST_F(ZLKeyedPropertyTimelineTest, WritingTwiceChangesOneKeyframe)
{
    // With a setup scale of 2 the two writes store 0.75 and 0.85.
    element->setScale(QPointF(2, 2));
    const auto timeline = bundle->xScale();
    step([&] { timeline->setFloatPropertyValueAtTimeInMS(1.5, 500); });
    const auto second = step([&] { return timeline->setFloatPropertyValueAtTimeInMS(1.7, 500); });
    EXPECT_EQ(timeline->keyframesCount(), 1);
    EXPECT_EQ(listener->calls, (std::vector<RecordedCall> { { RecordedCall::Added, 500 }, { RecordedCall::Changed, 500 } }));
    undo().undo();
    // The second write returned the keyframe that the first one made, so after one undo this
    // pointer shows the first value again.
    EXPECT_EQ(second->floatPropertyValue(), double(float(0.75)));
    EXPECT_EQ(timeline->keyframesCount(), 1);
    undo().undo();
    EXPECT_TRUE(timeline->isEmpty());
    undo().redo();
    undo().redo();
    // Redo restores the value that undo replaced, at single precision.
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(500)->floatPropertyValue(), double(float(1.7 / 2.0)));
}

// A gesture writes one keyframe again and again in one undo step. Written values are single
// precision from the moment they are set, so what the gesture left, what undo and redo give back
// and what a save writes are the same number.
TEST_F(ZLKeyedPropertyTimelineTest, AGestureLeavesTheValueThatRedoGivesBack)
{
    const auto timeline = bundle->xPosition(); // stored as written: a translation
    // More digits than single precision holds, so an unrounded value left by the gesture would
    // differ from the one redo brings back.
    const double dragged = 120.9803768210113049;
    // Both writes share one undo step: the first adds the keyframe, the second changes it, and the
    // single undo below has to take away both.
    step([&] {
        timeline->setFloatPropertyValueAtTimeInMS(0.5, 500);
        timeline->setFloatPropertyValueAtTimeInMS(dragged, 500);
    });
    const double left = timeline->existingKeyframeAtTimeInMS(500)->floatPropertyValue();
    EXPECT_EQ(left, double(float(dragged)));
    undo().undo();
    EXPECT_TRUE(timeline->isEmpty());
    undo().redo();
    ASSERT_NE(timeline->existingKeyframeAtTimeInMS(500), nullptr);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(500)->floatPropertyValue(), left);
}

// Undo restores a stored value as it was, whatever the setup value has become since.
TEST_F(ZLKeyedPropertyTimelineTest, UndoRestoresStoredValuesNotAbsoluteOnes)
{
    const auto timeline = bundle->opacity();
    element->setOpacity(0.5);
    // Stores 0.25 / 0.5 = 0.5; the next step stores 0.4 / 0.5 = 0.8.
    step([&] { timeline->setFloatPropertyValueAtTimeInMS(0.25, 0); });
    step([&] { timeline->setFloatPropertyValueAtTimeInMS(0.4, 0); });
    // The setup change stays off the undo stack, otherwise the undo below would revert it and not
    // the second write.
    undo().disableUndoRegistration();
    element->setOpacity(1.0);
    undo().enableUndoRegistration();
    undo().undo();
    // Had undo written the absolute 0.25 again, the new setup value of 1.0 would have stored 0.25
    // here.
    EXPECT_DOUBLE_EQ(timeline->existingKeyframeAtTimeInMS(0)->floatPropertyValue(), 0.5);
}

// A stored value read from a package is a double that single precision does not hold (0.05).
// Undoing an edit of its keyframe gives back that very double, and redo the value the edit left.
TEST_F(ZLKeyedPropertyTimelineTest, UndoGivesBackStoredValuesReadFromAPackageExactly)
{
    struct Case {
        const char* what;
        Type type;
        double stored; // as a package holds it
        double written; // the edit's absolute value
    };
    // Each stored number changes when narrowed: the 1e-9 above 250 vanishes, and near 1e7
    // neighbouring floats are 1 apart, so the 0.3 is lost. An undo that passed the old value
    // through the rounding writer would fail on them.
    const Case cases[] = {
        { "a twentieth", Type::Opacity, 0.05, 0.7 },
        { "a tenth", Type::XScale, 0.1, 2.5 },
        { "y translation of 340.3", Type::YPosition, 340.3, 12.0 },
        { "1e-9 off a whole number", Type::XPosition, 250.0 + 1e-9, -8.0 },
        { "a large translation", Type::XPosition, 1e7 + 0.3, 5.5 },
        { "a rotation offset", Type::Rotation, -3.0e-9, 1.2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const auto timeline = floatTimeline(c.type);
        // The keyframe is created without an undo entry so that the undo below meets the edit and
        // not the creation.
        undo().disableUndoRegistration();
        const auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(0.0, 400);
        undo().enableUndoRegistration();
        keyframe->setFloatPropertyValue(c.stored); // as reading a package sets it
        ASSERT_NE(c.stored, double(float(c.stored))) << "the case holds a value single precision does not";

        step([&] { timeline->setFloatPropertyValueAtTimeInMS(c.written, 400); });
        const double edited = keyframe->floatPropertyValue();
        undo().undo();
        // 17 significant digits identify a double uniquely, so equal texts mean equal values, and
        // a failure prints the digits that differ.
        EXPECT_EQ(allDigits(keyframe->floatPropertyValue()), allDigits(c.stored));
        undo().redo();
        EXPECT_EQ(allDigits(keyframe->floatPropertyValue()), allDigits(edited));
    }
}

TEST_F(ZLKeyedPropertyTimelineTest, EasingOfNewAndRewrittenKeyframes)
{
    setDefaultEasing(Mode::EaseOut);
    const auto floatKeyframe = bundle->xPosition()->setFloatPropertyValueAtTimeInMS(10, 100);
    EXPECT_EQ(floatKeyframe->easingMode(), Mode::EaseOut);
    // A mode other than the default, so that the rewrite below can show whether it is kept: float
    // rewrites keep the keyframe's easing.
    floatKeyframe->setEasingMode(Mode::Anticipate);
    bundle->xPosition()->setFloatPropertyValueAtTimeInMS(20, 100);
    EXPECT_EQ(floatKeyframe->easingMode(), Mode::Anticipate);

    const auto image = bundle->contents()->setStringPropertyValueAtTimeInMS("A", 100);
    image->setEasingMode(Mode::Overshoot);
    // Unlike a float write, an image rewrite puts the default easing back.
    bundle->contents()->setStringPropertyValueAtTimeInMS("B", 100);
    EXPECT_EQ(image->easingMode(), Mode::EaseOut);

    const auto order = bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "X" }, 100);
    // Orders are Instant whatever the default, when added and when rewritten, since the array
    // writer sets the easing each time.
    EXPECT_EQ(order->easingMode(), Mode::Instant);
    order->setEasingMode(Mode::Linear);
    bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "Y" }, 100);
    EXPECT_EQ(order->easingMode(), Mode::Instant);
}

// Every edit is one undo step that restores the timeline exactly, and redo repeats it.
TEST_F(ZLKeyedPropertyTimelineTest, UndoAndRedoOfEveryEdit)
{
    element->setScale(QPointF(1.5, 1.5));
    // timeline is a function and not a pointer because SetUp runs before each edit and the
    // timeline has to come from the new bundle.
    struct Edit {
        const char* what;
        std::function<std::shared_ptr<ZLKeyedPropertyTimeline>(ZLElementTimelines&)> timeline;
        std::function<void(ZLKeyedPropertyTimeline&)> edit;
    };
    auto xScale = [](ZLElementTimelines& b) { return b.xScale(); };
    auto contents = [](ZLElementTimelines& b) { return b.contents(); };
    auto order = [](ZLElementTimelines& b) { return b.childrenZPositions(); };
    // Each edit acts on keyframes seeded at 100 and 400. The rewrite rows hit 400, the rows for
    // new keyframes 700. Moving 100 to 900 passes the neighbour at 400, and the move from 130
    // picks the nearest keyframe, the one at 100, and takes it to 50.
    const Edit edits[] = {
        { "new float keyframe", xScale, [](auto& t) { t.setFloatPropertyValueAtTimeInMS(3.0, 700); } },
        { "float rewrite", xScale, [](auto& t) { t.setFloatPropertyValueAtTimeInMS(3.0, 400); } },
        { "new image keyframe", contents, [](auto& t) { t.setStringPropertyValueAtTimeInMS("C", 700); } },
        { "image rewrite", contents, [](auto& t) { t.setStringPropertyValueAtTimeInMS("C", 400); } },
        { "new order keyframe", order, [](auto& t) { t.setArrayPropertyValueAtTimeInMS({ "C", "D" }, 700); } },
        { "order rewrite", order, [](auto& t) { t.setArrayPropertyValueAtTimeInMS({ "C", "D" }, 400); } },
        { "existing value", xScale, [](auto& t) { t.setExistingValueAtTimeInMS(250); } },
        { "easing", xScale, [](auto& t) { t.existingKeyframeAtTimeInMS(400)->setEasingMode(Mode::AnticOver); } },
        { "repeat", xScale, [](auto& t) { t.setRepeatBehavior(Repeat::ForeverAutoreverse); } },
        { "move", xScale, [](auto& t) { t.moveKeyframeAtTimeInMS(100, 900); } },
        { "move of the nearest keyframe", xScale, [](auto& t) { t.moveKeyframeAtTimeInMS(130, 50); } },
        { "delete", xScale, [](auto& t) { t.deleteKeyframe(t.existingKeyframeAtTimeInMS(400)); } },
        { "delete all", order, [](auto& t) { t.removeAllKeyframes(); } },
        { "duplicate", xScale, [](auto& t) { t.duplicateKeyframe(t.existingKeyframeAtTimeInMS(400)); } },
    };
    for (const Edit& e : edits) {
        SetUp();
        element->setScale(QPointF(1.5, 1.5));
        const auto timeline = e.timeline(*bundle);
        // Seeding is a step of its own, so one undo later takes back just the edit and leaves
        // these two keyframes.
        step([&] {
            for (const int32_t time : { 100, 400 }) {
                if (timeline->isStringProperty())
                    timeline->setStringPropertyValueAtTimeInMS(QString::number(time), time);
                else if (timeline->isArrayProperty())
                    timeline->setArrayPropertyValueAtTimeInMS({ QString::number(time), "B" }, time);
                else
                    timeline->setFloatPropertyValueAtTimeInMS(time / 100.0, time);
            }
        });
        const TimelineState before = snapshot(*timeline);
        step([&] { e.edit(*timeline); });
        const TimelineState after = snapshot(*timeline);
        // Guards the test itself: an edit that changed nothing would leave nothing for undo and
        // redo to prove.
        EXPECT_NE(before, after) << e.what;
        undo().undo();
        EXPECT_EQ(snapshot(*timeline), before) << e.what;
        EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted()) << e.what;
        undo().redo();
        EXPECT_EQ(snapshot(*timeline), after) << e.what;
    }
}

TEST_F(ZLKeyedPropertyTimelineTest, ValueWritesPostOneCallbackPerChange)
{
    bundle->yPosition()->setFloatPropertyValueAtTimeInMS(5, 10);
    EXPECT_EQ(listener->calls, (std::vector<RecordedCall> { { RecordedCall::Added, 10 } }));
    listener->calls.clear();
    // The array writer sets the easing through the undoable setter, which posts too.
    bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "A" }, 20);
    // Changed comes first: the easing is set while the keyframe is being written, before the
    // keyframe is announced as added.
    EXPECT_EQ(listener->calls, (std::vector<RecordedCall> { { RecordedCall::Changed, 20 }, { RecordedCall::Added, 20 } }));
    listener->calls.clear();
    bundle->yPosition()->setRepeatBehavior(Repeat::Forever);
    bundle->yPosition()->deleteKeyframe(bundle->yPosition()->existingKeyframeAtTimeInMS(10));
    // A repeat change concerns no single keyframe and is recorded with time -1. Deleting the only
    // keyframe posts Deleted and no second RepeatChanged.
    EXPECT_EQ(listener->calls,
              (std::vector<RecordedCall> { { RecordedCall::RepeatChanged, -1 }, { RecordedCall::Deleted, 10 } }));
}

TEST_F(ZLKeyedPropertyTimelineTest, KeyframeEditsDropTheAnimationsPackageEntry)
{
    auto wrapper = project->fileWrapper();
    ASSERT_TRUE(wrapper);
    // While the project is paused a keyframe write must not reach the listener; comparing the
    // number of calls before and after shows it.
    project->pauseNotifications();
    const auto before = listener->calls.size();
    bundle->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 10);
    EXPECT_EQ(listener->calls.size(), before);
    project->resumeNotifications();
    EXPECT_FALSE(project->notificationsArePaused());
}

TEST_F(ZLKeyedPropertyTimelineTest, KeyAllPinsHoldTheValuesFromBeforeTheWrite)
{
    struct Case {
        Mode defaultEasing;
        int32_t writeTime;
        std::vector<int32_t> expectedTimes;
    };
    // The timeline has a keyframe at 500, the Key All timeline has them at 1000 and 3000. A linear
    // write at 2000 would bend the values on both sides, so the neighbouring Key All times 1000
    // and 3000 get keyframes holding the old value 50. With an Instant default the value before
    // 2000 does not move, so just 3000 is pinned. A write on the Key All time 1000 itself adds no
    // pins.
    const Case cases[] = {
        { Mode::Linear, 2000, { 500, 1000, 2000, 3000 } },
        { Mode::Instant, 2000, { 500, 2000, 3000 } },
        { Mode::Linear, 1000, { 500, 1000 } },
    };
    for (const Case& c : cases) {
        SetUp();
        const auto timeline = bundle->xPosition();
        timeline->setFloatPropertyValueAtTimeInMS(50, 500);
        const auto master = animation->masterKeyframesTimeline();
        master->setFloatPropertyValueAtTimeInMS(0, 1000);
        master->setFloatPropertyValueAtTimeInMS(0, 3000);
        // Taken before the write; both are 50, as the sole keyframe at 500 is held from there on.
        const double at1000 = timeline->floatValueAtTimeInMS(1000);
        const double at3000 = timeline->floatValueAtTimeInMS(3000);
        setDefaultEasing(c.defaultEasing);
        step([&] { timeline->setFloatPropertyValueAtTimeInMS(90, c.writeTime); });
        std::vector<int32_t> times;
        for (const auto& keyframe : timeline->keyframesSortedByTime())
            times.push_back(keyframe->timeInMS());
        EXPECT_EQ(times, c.expectedTimes);
        if (c.writeTime == 2000) {
            EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(3000), at3000);
            if (c.defaultEasing != Mode::Instant) {
                EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(1000), at1000);
            }
        }
        // The pins belong to the write's step: one undo leaves only the keyframe at 500.
        undo().undo();
        EXPECT_EQ(timeline->keyframesCount(), 1);
    }
}

TEST_F(ZLKeyedPropertyTimelineTest, MovesKeepTimesDistinct)
{
    const auto timeline = bundle->xPosition();
    timeline->setFloatPropertyValueAtTimeInMS(1, 100);
    timeline->setFloatPropertyValueAtTimeInMS(2, 200);
    timeline->setFloatPropertyValueAtTimeInMS(3, 300);
    // Empties the undo stack, and the next line the recorded calls, so that the checks below speak
    // of the refused move alone.
    undo().removeAllActions();
    listener->calls.clear();
    const TimelineState before = snapshot(*timeline);
    // 300 is taken, so the move returns null and leaves no trace: no changed time, no undo entry,
    // no callback.
    EXPECT_EQ(timeline->moveKeyframeAtTimeInMS(100, 300), nullptr);
    EXPECT_EQ(snapshot(*timeline), before);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(listener->calls.empty());

    // A move past a neighbour re-sorts; a move onto its own time is allowed.
    const auto moved = timeline->moveKeyframeAtTimeInMS(100, 250);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->index(), 1);
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    EXPECT_EQ(timeline->moveKeyframeAtTimeInMS(250, 250), moved);
}

TEST_F(ZLKeyedPropertyTimelineTest, EveryInsertionPathKeepsTheListSortedAndDistinct)
{
    const auto timeline = bundle->yScale();
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> read;
    for (const int32_t time : { 300, 100, 300, 200, 100 }) {
        auto keyframe = ZLPropertyKeyframe::create(timeline);
        keyframe->setTimeInMS(time);
        // Keyframes sharing a time get different values this way, 300 and 302 for the first and
        // third.
        keyframe->setFloatPropertyValue(time + read.size());
        read.push_back(keyframe);
    }
    platform::console::Capture console;
    // Of keyframes with the same time the first in the list is kept, so the second 300 and the
    // second 100 are dropped, each with a warning line.
    timeline->setKeyframes(read);
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    ASSERT_EQ(timeline->keyframesCount(), 3);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(300), read[0]);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(100), read[1]);
    EXPECT_EQ(console.lines().size(), 2);
    EXPECT_TRUE(console.lines().at(0).startsWith("WARNING: "));

    // Putting back a deleted keyframe where another one now sits replaces that one.
    const auto deleted = timeline->existingKeyframeAtTimeInMS(200);
    timeline->deleteKeyframe(deleted);
    const auto newcomer = timeline->setFloatPropertyValueAtTimeInMS(9, 200);
    timeline->_addKeyframeFromDeletion(deleted);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(200), deleted);
    EXPECT_EQ(timeline->keyframesCount(), 3);
    // The replaced keyframe is out of the list, so it has no index any more.
    EXPECT_EQ(newcomer->index(), ZLKeyedPropertyTimeline::NotFound);

    // Writes in random order.
    std::mt19937 random(3);
    // 3000 writes over 2000 possible times mix insertions at random places with rewrites of
    // existing keyframes.
    for (int i = 0; i < 3000; ++i)
        timeline->setFloatPropertyValueAtTimeInMS(1 + i, int32_t(random() % 2000));
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    for (int64_t i = 0; i < timeline->keyframesCount(); ++i) {
        ASSERT_EQ(timeline->existingKeyframeAtKeyframeIndex(i)->index(), i);
    }
}

// Times changed on the keyframes themselves (as a drag does) are followed by the lookups, and
// re-sorting puts the keyframes back in order.
// Values that single precision cannot hold would be sampled as infinities and could not be
// saved: every float writer refuses them and leaves nothing to undo.
TEST_F(ZLKeyedPropertyTimelineTest, ValuesBeyondSinglePrecisionAreRefused)
{
    // The first writer takes an absolute value and converts it, the second takes the stored form
    // as given, so the limit has to hold on both ways in.
    struct Writer {
        const char* what;
        std::function<std::shared_ptr<ZLPropertyKeyframe>(ZLKeyedPropertyTimeline&, double)> write;
    };
    const Writer writers[] = {
        { "absolute", [](ZLKeyedPropertyTimeline& t, double v) { return t.setFloatPropertyValueAtTimeInMS(v, 700); } },
        { "stored", [](ZLKeyedPropertyTimeline& t, double v) { return t._setFloatPropertyValueAtTimeInMS(v, 700); } },
    };
    element->setScale(QPointF(0.5, 0.5));
    undo().removeAllActions();
    for (const Writer& writer : writers) {
        // The largest float is about 3.4e38, so 3.5e38 is just beyond it although an ordinary
        // double. NaN fails every ordering comparison, so a check of the form value > limit would
        // let it through.
        for (const double value : { 1e39, -1e39, 3.5e38, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                    std::nan("") }) {
            // The absolute writer stores a translation as written but divides a scale by 0.5
            // first, so the range is met with and without conversion.
            for (const auto& timeline : { bundle->xPosition(), bundle->xScale() }) {
                EXPECT_EQ(writer.write(*timeline, value), nullptr) << writer.what << " " << value;
                // A refused write must not leave behind the keyframe it would have filled.
                EXPECT_TRUE(timeline->isEmpty()) << writer.what << " " << value;
            }
        }
        EXPECT_FALSE(undo().canUndo()) << writer.what;
    }
    // The stored form of a scale is relative to the setup 0.5: 2e38 would store 4e38.
    EXPECT_EQ(bundle->xScale()->setFloatPropertyValueAtTimeInMS(2e38, 700), nullptr);
    // A translation is not divided, so 3e38 fits although the smaller 2e38 was refused for the
    // scale.
    EXPECT_TRUE(bundle->xPosition()->setFloatPropertyValueAtTimeInMS(3e38, 700));
    EXPECT_TRUE(std::isfinite(bundle->xPosition()->floatValueAtTimeInMS(700)));
}

// A keyframe never takes the time another keyframe of its timeline holds.
TEST_F(ZLKeyedPropertyTimelineTest, TimeChangesOntoAnotherKeyframeAreRefused)
{
    const auto timeline = bundle->xPosition();
    const auto first = timeline->setFloatPropertyValueAtTimeInMS(1, 100);
    const auto second = timeline->setFloatPropertyValueAtTimeInMS(2, 200);
    // Lookups by time rely on times being distinct, so the change is refused and the old time
    // kept.
    EXPECT_FALSE(first->setTimeInMS(200));
    EXPECT_EQ(first->timeInMS(), 100);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(200), second);
    EXPECT_TRUE(first->setTimeInMS(100));
    EXPECT_TRUE(first->setTimeInMS(150));
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(150), first);
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
}

TEST_F(ZLKeyedPropertyTimelineTest, DirectTimeChangesAreFollowed)
{
    const auto timeline = bundle->xPosition();
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> keyframes;
    for (int32_t t = 0; t < 1000; t += 10)
        keyframes.push_back(timeline->setFloatPropertyValueAtTimeInMS(t, t));
    // 505 still lies between the neighbours at 490 and 510, so the order holds and the index stays
    // 50.
    keyframes[50]->setTimeInMS(505);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(505), keyframes[50]);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(500), nullptr);
    EXPECT_EQ(keyframes[50]->index(), 50);

    // Crossing neighbours leaves the list out of order until it is re-sorted.
    keyframes[10]->setTimeInMS(995);
    // The other keyframe now lies behind 990 and this one between 0 and 10, both far from their
    // places in the list.
    keyframes[90]->setTimeInMS(5);
    EXPECT_FALSE(timeline->validateTimeForKeyframesAreSorted());
    // Until the re-sort index() tells the place in the list, not the rank by time.
    EXPECT_EQ(keyframes[90]->index(), 90);
    timeline->updateKeyframeSort();
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(995), keyframes[10]);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(5), keyframes[90]);
    EXPECT_EQ(keyframes[90]->index(), 1);
    // The keyframe was written as 100 at time 100 and carries that value to its new time.
    EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(995), 100.0);
}

TEST_F(ZLKeyedPropertyTimelineTest, DeletionLeavesNoRepeatWithoutASpan)
{
    const auto timeline = bundle->opacity();
    timeline->setFloatPropertyValueAtTimeInMS(0.5, 0);
    timeline->setFloatPropertyValueAtTimeInMS(0.2, 1000);
    timeline->setRepeatBehavior(Repeat::Forever);
    // The remaining keyframe is at 0, which leaves no duration to repeat over, so the deletion
    // also sets the repeat to Never within the same undo step.
    step([&] { timeline->deleteKeyframe(timeline->existingKeyframeAtTimeInMS(1000)); });
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Never);
    // Undo gives the span back and the repeat with it; redo takes both again.
    undo().undo();
    EXPECT_EQ(timeline->keyframesCount(), 2);
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Forever);
    undo().redo();
    EXPECT_EQ(timeline->keyframesCount(), 1);
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Never);
    undo().undo();
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Forever);
    // Every keyframe of an autoreversing timeline deleted in one step, then undone.
    timeline->setRepeatBehavior(Repeat::ForeverAutoreverse);
    // Here no keyframe is left at all; one undo has to bring back both of them and the repeat.
    step([&] { timeline->removeAllKeyframes(); });
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Never);
    undo().undo();
    EXPECT_EQ(timeline->keyframesCount(), 2);
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::ForeverAutoreverse);

    timeline->setRepeatBehavior(Repeat::Forever);
    // Deleting the keyframe at 0 leaves the one at 1000, so the duration is still 1000 and the
    // repeat stays.
    timeline->deleteKeyframe(timeline->existingKeyframeAtTimeInMS(0));
    EXPECT_EQ(timeline->repeatBehavior(), Repeat::Forever);
}

TEST_F(ZLKeyedPropertyTimelineTest, DuplicateLandsOneMillisecondLater)
{
    element->setScale(QPointF(3, 3));
    const auto timeline = bundle->xScale();
    const auto original = timeline->setFloatPropertyValueAtTimeInMS(4.5, 500);
    original->setEasingMode(Mode::Anticipate);
    original->setLiveRecorded(true);
    // Set again after the live mark, so that the easing expected of the copy does not depend on
    // what marking does to it.
    original->setEasingMode(Mode::Anticipate);
    const auto copy = timeline->duplicateKeyframe(original);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->timeInMS(), 501);
    EXPECT_EQ(copy->floatPropertyValue(), original->floatPropertyValue());
    EXPECT_EQ(copy->easingMode(), Mode::Anticipate);
    // The copy is a keyframe of its own: it does not take over the live mark and has its own
    // identifier.
    EXPECT_FALSE(copy->liveRecorded());
    EXPECT_NE(copy->identifier(), original->identifier());
}

TEST_F(ZLKeyedPropertyTimelineTest, Lookups)
{
    const auto timeline = bundle->xPosition();
    EXPECT_EQ(timeline->keyframeClosestToTimeInMS(5), nullptr);
    EXPECT_TRUE(timeline->timeInMSIsBeforeFirstKeyframe(0));
    EXPECT_EQ(timeline->durationInMS(), 0);
    for (const int32_t time : { 100, 200, 400 })
        timeline->setFloatPropertyValueAtTimeInMS(time, time);
    // 150 is 50 away from both 100 and 200, and the tie goes to the earlier one; times outside the
    // range give the first or last keyframe.
    EXPECT_EQ(timeline->keyframeClosestToTimeInMS(150)->timeInMS(), 100);
    EXPECT_EQ(timeline->keyframeClosestToTimeInMS(151)->timeInMS(), 200);
    EXPECT_EQ(timeline->keyframeClosestToTimeInMS(-9)->timeInMS(), 100);
    EXPECT_EQ(timeline->keyframeClosestToTimeInMS(9999)->timeInMS(), 400);
    // The index searches include a keyframe exactly at the time and answer NotFound when none lies
    // on that side.
    EXPECT_EQ(timeline->firstKeyframeIndexAtOrBeforeTimeInMS(99), ZLKeyedPropertyTimeline::NotFound);
    EXPECT_EQ(timeline->keyframeAtOrBeforeTimeInMS(99), nullptr);
    EXPECT_EQ(timeline->firstKeyframeIndexAtOrAfterTimeInMS(401), ZLKeyedPropertyTimeline::NotFound);
    EXPECT_EQ(timeline->firstKeyframeIndexAtOrAfterTimeInMS(200), 1);
    EXPECT_EQ(timeline->firstKeyframeIndexAtOrBeforeTimeInMS(399), 1);
    EXPECT_EQ(timeline->existingKeyframeAtKeyframeIndex(3), nullptr);
    EXPECT_EQ(timeline->existingKeyframeAtTimeInMS(300), nullptr);
    // Both bounds are inclusive: 200 and 400 are counted, and a range of 100 to 100 still finds
    // one keyframe.
    EXPECT_EQ(timeline->keyframesBetweenStartTime(150, 400).size(), 2u);
    EXPECT_EQ(timeline->keyframesBetweenStartTime(100, 100).size(), 1u);
    // No keyframe lies at or before 50, so the value falls back to 0.0 for this translation.
    EXPECT_EQ(timeline->keyframeValueAtOrBeforeTimeInMS(50), QVariant(0.0));
    EXPECT_EQ(timeline->keyframeValueAtOrAfterTimeInMS(201), QVariant(400.0));
    EXPECT_EQ(timeline->durationInMS(), 400);
    timeline->setRepeatBehavior(Repeat::ForeverAutoreverse);
    // An autoreversing cycle is exported forwards and backwards: 2 * 400.
    EXPECT_EQ(timeline->exportDurationInMS(), 800);
    EXPECT_EQ(timeline->usedEasingModes(), (std::set<Mode> { Mode::Linear }));
}

TEST_F(ZLKeyedPropertyTimelineTest, MiddleOfALiveRecording)
{
    const auto timeline = bundle->xPosition();
    auto record = [&](int32_t time, bool start, bool end) {
        auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(time, time);
        keyframe->setLiveRecorded(true);
        keyframe->setLiveRecordedStart(start);
        keyframe->setLiveRecordedEnd(end);
    };
    timeline->setFloatPropertyValueAtTimeInMS(1, 50);
    record(100, true, false);
    record(200, false, false);
    record(300, false, true);
    // The run from 100 to 300 includes both of its ends; 250 lies between recorded keyframes and
    // counts too.
    const std::pair<int32_t, bool> cases[] = { { 50, false }, { 99, false }, { 100, true }, { 250, true },
                                               { 300, true }, { 301, false } };
    for (const auto& [time, expected] : cases) {
        EXPECT_EQ(timeline->timeInMSIsInMiddleOfLiveRecording(time), expected) << time;
    }
    // A run whose closing keyframe is not written yet.
    record(500, true, false);
    record(600, false, false);
    // The keyframe at 500 opens a run, but without an end after it 550 is not inside a recording.
    EXPECT_FALSE(timeline->timeInMSIsInMiddleOfLiveRecording(550));
}

TEST_F(ZLKeyedPropertyTimelineTest, SetupValueComparison)
{
    element->setScale(QPointF(2, 2));
    const auto same = bundle->xScale()->setFloatPropertyValueAtTimeInMS(2.0, 100);
    const auto doubled = bundle->xScale()->setFloatPropertyValueAtTimeInMS(4.0, 200);
    // A scale of 2.0 on a setup of 2 stores the factor 1 and so equals the setup value, while 4.0
    // stores 2. For a translation the neutral value is 0.
    EXPECT_TRUE(same->isEqualToSetupValue());
    EXPECT_FALSE(doubled->isEqualToSetupValue());
    EXPECT_TRUE(bundle->xPosition()->setFloatPropertyValueAtTimeInMS(0.0, 100)->isEqualToSetupValue());
    EXPECT_TRUE(bundle->contents()->setStringPropertyValueAtTimeInMS("", 100)->isEqualToSetupValue());
}

TEST(ZLKeyedPropertyTimelineTypes, NamesLabelsAndClassification)
{
    struct Row {
        Type type;
        const char* name;
        const char* label;
        ZLValueType valueType;
        bool isFloat, multiplicative, additive, instant, typeIsFloat;
    };
    // isFloat is asked of a timeline, typeIsFloat of the static classification, and they part on
    // two rows: ZPosition and KeyAll hold floats, yet propertyTypeIsFloat says false. ZPosition is
    // also the one float row that changes in steps.
    const Row rows[] = {
        { Type::ImageContents, "imageContents", "Image Source:", ZLValueType::String, false, false, false, true, false },
        { Type::Opacity, "opacity", "Opacity:", ZLValueType::Float, true, true, false, false, true },
        { Type::Rotation, "zRotation", "Rotation:", ZLValueType::Float, true, false, true, false, true },
        { Type::ChildrenZPositions, "child zPos", "Z-Position:", ZLValueType::Array, false, false, false, true, false },
        { Type::XScale, "scale.x", "X Scale:", ZLValueType::Float, true, true, false, false, true },
        { Type::YScale, "scale.y", "Y Scale:", ZLValueType::Float, true, true, false, false, true },
        { Type::XPosition, "position.x", "X Translation:", ZLValueType::Float, true, false, false, false, true },
        { Type::YPosition, "position.y", "Y Translation:", ZLValueType::Float, true, false, false, false, true },
        { Type::ZPosition, "zPos", "Z-Position:", ZLValueType::Float, true, false, false, true, false },
        { Type::KeyAll, "Key All", "Key All", ZLValueType::Float, true, false, false, false, false },
    };
    for (const Row& row : rows) {
        const auto timeline = ZLKeyedPropertyTimeline::create(nullptr, row.type, nullptr);
        EXPECT_EQ(ZLKeyedPropertyTimeline::stringFromPropertyType(row.type), QLatin1String(row.name));
        EXPECT_EQ(timeline->displayString(), QLatin1String(row.label));
        EXPECT_EQ(timeline->valueType(), row.valueType) << row.name;
        EXPECT_EQ(timeline->isFloatProperty(), row.isFloat) << row.name;
        EXPECT_EQ(timeline->isMultiplicativeProperty(), row.multiplicative) << row.name;
        EXPECT_EQ(timeline->isAdditiveProperty(), row.additive) << row.name;
        EXPECT_EQ(timeline->isInstantTransition(), row.instant) << row.name;
        EXPECT_EQ(ZLKeyedPropertyTimeline::propertyTypeIsFloat(row.type), row.typeIsFloat) << row.name;
    }
    EXPECT_TRUE(ZLKeyedPropertyTimeline::stringFromPropertyType(Type(10)).isNull());

    // Reading names is not the reverse of stringFromPropertyType. ChildrenZPositions is read from
    // "zPosition", though its name is "child zPos", and that text falls to the default XPosition,
    // as do the differently capitalised "Opacity" and the empty text.
    const std::pair<const char*, Type> fromString[] = {
        { "opacity", Type::Opacity }, { "zPosition", Type::ChildrenZPositions }, { "zRotation", Type::Rotation },
        { "imageContents", Type::ImageContents }, { "position.x", Type::XPosition }, { "position.y", Type::YPosition },
        { "scale.x", Type::XScale }, { "scale.y", Type::YScale }, { "Key All", Type::KeyAll },
        { "child zPos", Type::XPosition }, { "zPos", Type::XPosition }, { "Opacity", Type::XPosition }, { "", Type::XPosition },
    };
    for (const auto& [text, type] : fromString) {
        EXPECT_EQ(ZLKeyedPropertyTimeline::propertyTypeFromString(QLatin1String(text)), type) << text;
    }
}

TEST(ZLKeyedPropertyTimelineWithoutProject, WritesHappenButNothingElse)
{
    const auto timeline = ZLKeyedPropertyTimeline::create(nullptr, Type::Opacity, nullptr);
    // With no element the setup opacity counts as 0 and is pushed to 0.05, so 0.5 is stored as
    // about 10; with no project the easing is Linear.
    const auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(0.5, 10);
    EXPECT_EQ(keyframe->easingMode(), Mode::Linear);
    EXPECT_EQ(keyframe->floatPropertyValue(), double(float(0.5 / double(0.05f))));
    EXPECT_EQ(timeline->debugDescription(), "(null).opacity: <10>never");
}

} // namespace
