// The keyframe and tween selection with its callbacks, the limits of a keyframe drag, and the
// shifting of the selected keyframes by identity, within the 32-bit time range, without merges.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

using namespace modeltest;

namespace {

using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;
// The two extremes of the 32-bit range double as the "no limit" values in DragLimits, where an
// empty selection expects exactly { kMin, kMax }. kMax is also used as a real keyframe time, so
// its meaning depends on the field it stands in.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Names keyframes "x100": the timeline's letter (x or y position) and the time.
QString nameOf(const KeyframePtr& keyframe)
{
    // A keyframe whose timeline is null is named with "x", as is one of any property other than
    // the y position, so the letter alone does not prove that a keyframe belongs to the x
    // timeline.
    const TimelinePtr timeline = keyframe->timeline();
    const QString letter = timeline && timeline->propertyType() == ZLKeyedPropertyType::YPosition ? QStringLiteral("y") : QStringLiteral("x");
    return letter + QString::number(keyframe->timeInMS());
}

// Keeps the order of the input, so comparing the result with a list checks the order of a
// selection as well as its members.
QStringList namesOf(const std::vector<KeyframePtr>& keyframes)
{
    QStringList names;
    for (const KeyframePtr& keyframe : keyframes)
        names.append(nameOf(keyframe));
    return names;
}

// Writes both kinds of callback into one list, so a test can check the order between keyframe and
// tween events. The name is built while the callback runs and therefore holds the keyframe's time
// at that moment, not a later one.
class RecordingKeyframeListener : public ZLKeyframeManagerSelectionListener {
public:
    void keyframeSelectionManagerDidSelectKeyframe(ZLKeyframeManager&, const KeyframePtr& k) override { events.append("selK " + nameOf(k)); }
    void keyframeSelectionManagerDidDeselectKeyframe(ZLKeyframeManager&, const KeyframePtr& k) override { events.append("deselK " + nameOf(k)); }
    void keyframeManagerDidSelectTween(ZLKeyframeManager&, const KeyframePtr& k) override { events.append("selT " + nameOf(k)); }
    void keyframeManagerDidDeselectTween(ZLKeyframeManager&, const KeyframePtr& k) override { events.append("deselT " + nameOf(k)); }
    QStringList events;
};

// Takes the keyframe callbacks only.
class KeyframeOnlyListener : public ZLKeyframeManagerSelectionListener {
public:
    // The two tween callbacks are left to the base class. Both keyframe callbacks feed one
    // counter, so a test must know which kind of event it has provoked.
    void keyframeSelectionManagerDidSelectKeyframe(ZLKeyframeManager&, const KeyframePtr&) override { ++calls; }
    void keyframeSelectionManagerDidDeselectKeyframe(ZLKeyframeManager&, const KeyframePtr&) override { ++calls; }
    int calls = 0;
};

// An element with x and y position timelines; keyframe values are their times, so a
// keyframe's value tells where it started.
struct KeyframeFixture : ProjectFixture {
    // Members are initialised in declaration order: element has to stand before x and y because
    // both timelines are created from it.
    std::shared_ptr<ZLElement> element = add(ZLElement::create(), QStringLiteral("E"));
    TimelinePtr x = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::XPosition, nullptr);
    TimelinePtr y = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::YPosition, nullptr);
    ZLKeyframeManager manager;
    std::shared_ptr<RecordingKeyframeListener> recorder = std::make_shared<RecordingKeyframeListener>();

    KeyframeFixture(const std::vector<int32_t>& xTimes = { 0, 100, 200, 300, 400, 500 }, const std::vector<int32_t>& yTimes = { 0, 250 })
    {
        // The value comes first and the time second in this call. Writing t as both gives each
        // keyframe a mark of its origin that stays readable after a shift has changed its time.
        for (int32_t t : xTimes)
            x->setFloatPropertyValueAtTimeInMS(double(t), t);
        for (int32_t t : yTimes)
            y->setFloatPropertyValueAtTimeInMS(double(t), t);
        // Creating the keyframes must not be left on the undo stack: the shift tests undo exactly
        // once, or expect canUndo() to be false, and either check would otherwise meet the setup's
        // own actions.
        undo().removeAllActions();
        manager.addSelectionListener(recorder);
    }

    // Looks a keyframe up by its present time: "y250" picks the y timeline and the time 250. After
    // a shift the old name no longer finds the moved keyframe, so tests that move keyframes fetch
    // their pointers beforehand.
    KeyframePtr at(const QString& name) const
    {
        const TimelinePtr& timeline = name.startsWith(QLatin1Char('y')) ? y : x;
        return timeline->existingKeyframeAtTimeInMS(name.mid(1).toInt());
    }
    std::vector<KeyframePtr> all(const QStringList& names) const
    {
        std::vector<KeyframePtr> keyframes;
        for (const QString& name : names)
            keyframes.push_back(at(name));
        return keyframes;
    }
};

TEST(ZLKeyframeManagerTest, KeyframeAndTweenSelection)
{
    using Action = std::function<void(KeyframeFixture&)>;
    // The events field covers what action triggers and nothing from before, since the recorder is
    // cleared between the two. The keyframes and tweens fields describe the full selection at the
    // end, including what before has put there.
    struct Case {
        const char* what;
        Action before;
        Action action;
        QStringList events;
        QStringList keyframes;   // selection after, in order
        QStringList tweens;
    };
    // These helpers return functions that store just the name. The lookup waits until the function
    // runs, because the table is built before any fixture exists and each case gets its own.
    auto k = [](const char* name) { return [n = QString::fromLatin1(name)](KeyframeFixture& f) { f.manager.selectKeyframe(f.at(n)); }; };
    auto t = [](const char* name) { return [n = QString::fromLatin1(name)](KeyframeFixture& f) { f.manager.selectTween(f.at(n)); }; };
    // Captures both actions by value, so the result outlives the temporaries it is made from and
    // can be nested to chain three or four selections.
    auto both = [](Action first, Action second) { return [=](KeyframeFixture& f) { first(f); second(f); }; };
    const Action nothing = [](KeyframeFixture&) {};

    // In the forward extension case y250 is the latest selection, yet the range starts at x200,
    // the selected keyframe in the target's own timeline. The target x500 is reported first and
    // the gap, x300 and x400, is filled afterwards in time order; the backward case follows the
    // same pattern.
    const Case cases[] = {
        { "a keyframe drops the tweens first", t("x300"), k("x100"), { "deselT x300", "selK x100" }, { "x100" }, {} },
        { "a tween drops the keyframes first", both(k("x100"), k("x200")), t("x300"),
          { "deselK x100", "deselK x200", "selT x300" }, {}, { "x300" } },
        { "a selected keyframe is not told again", k("x100"), k("x100"), {}, { "x100" }, {} },
        { "a selected tween is not told again", t("x300"), t("x300"), {}, {}, { "x300" } },
        { "extending from index 2 to 5 fills 3 and 4; other timelines stay", both(k("x200"), k("y250")),
          [](KeyframeFixture& f) { f.manager.selectKeyframeByExtendingSelection(f.at("x500")); },
          { "selK x500", "selK x300", "selK x400" }, { "x200", "y250", "x500", "x300", "x400" }, {} },
        { "extending backwards", k("x400"), [](KeyframeFixture& f) { f.manager.selectKeyframeByExtendingSelection(f.at("x100")); },
          { "selK x100", "selK x200", "selK x300" }, { "x400", "x100", "x200", "x300" }, {} },
        { "extending to a selected keyframe only drops tweens", nothing,
          [](KeyframeFixture& f) {
              // The two setters store a selection without any callback, and the second does not
              // drop what the first stored. This yields a keyframe and a tween selected together,
              // a state that selectKeyframe and selectTween avoid by dropping the other kind. The
              // single expected event thus comes from the extending call.
              f.manager.setSelectedKeyframes({ f.at("x200") });
              f.manager.setSelectedTweens({ f.at("x400") });
              f.manager.selectKeyframeByExtendingSelection(f.at("x200"));
          },
          { "deselT x400" }, { "x200" }, {} },
        { "a single keyframe", both(both(k("x100"), k("x200")), k("x300")),
          [](KeyframeFixture& f) { f.manager.setSelectionToSingleKeyframe(f.at("x200")); },
          { "deselK x100", "deselK x300" }, { "x200" }, {} },
        { "a single tween", both(t("x100"), t("x200")), [](KeyframeFixture& f) { f.manager.setSelectionToSingleTween(f.at("x200")); },
          { "deselT x100" }, {}, { "x200" } },
        { "a keyframe set: deselect first, then select", both(k("x100"), k("x200")),
          [](KeyframeFixture& f) { f.manager.selectKeyframes(f.all({ "x200", "x300" })); },
          { "deselK x100", "selK x300" }, { "x200", "x300" }, {} },
        { "a keyframe set: those left out go in selection order, the kept keep their places",
          both(both(k("x300"), k("x100")), both(k("x400"), k("y0"))),
          [](KeyframeFixture& f) { f.manager.selectKeyframes(f.all({ "y250", "x400", "x300" })); },
          { "deselK x100", "deselK y0", "selK y250" }, { "x300", "x400", "y250" }, {} },
        { "a stored selection drops its repeats and deselects like any other", nothing,
          [](KeyframeFixture& f) {
              // The list is stored as x100, x200, so one deselect is enough to remove x100
              // completely. Selecting it again appends it, which gives x200, x100; a repeat left
              // in the list would show up in the final selection.
              f.manager.setSelectedKeyframes(f.all({ "x100", "x200", "x100" }));
              f.manager.deselectKeyframe(f.at("x100"));
              f.manager.selectKeyframe(f.at("x100"));
          },
          { "deselK x100", "selK x100" }, { "x200", "x100" }, {} },
        { "a single keyframe out of a stored selection", nothing,
          [](KeyframeFixture& f) {
              // Storing raises no events, so the two expected ones come from the next call. They
              // follow the stored order, x500 before x200, and y0 stays selected without being
              // reported again.
              f.manager.setSelectedKeyframes(f.all({ "x500", "y0", "x200" }));
              f.manager.setSelectionToSingleKeyframe(f.at("y0"));
          },
          { "deselK x500", "deselK x200" }, { "y0" }, {} },
        { "a whole timeline in time order", k("y0"), [](KeyframeFixture& f) { f.manager.selectAllKeyframesForTimeline(f.y); },
          { "selK y250" }, { "y0", "y250" }, {} },
        { "deselecting an unselected keyframe still tells", nothing, [](KeyframeFixture& f) { f.manager.deselectKeyframe(f.at("x100")); },
          { "deselK x100" }, {}, {} },
        { "deselecting an unselected tween tells nothing", t("x200"), [](KeyframeFixture& f) { f.manager.deselectTween(f.at("x100")); },
          {}, {}, { "x200" } },
        { "selecting no keyframe still drops the tweens", t("x200"), [](KeyframeFixture& f) { f.manager.selectKeyframe(nullptr); },
          { "deselT x200" }, {}, {} },
        { "deselecting all of both", both(k("x100"), k("y0")),
          [](KeyframeFixture& f) {
              // No tween is selected here, so this call adds no event, and it leaves the keyframes
              // for the next call to deselect.
              f.manager.deselectAllTweens();
              f.manager.deselectAllKeyframes();
          },
          { "deselK x100", "deselK y0" }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyframeFixture f;
        c.before(f);
        // Drops the events of the setup step, so that the comparison below sees those of the
        // action alone.
        f.recorder->events.clear();
        c.action(f);
        EXPECT_EQ(f.recorder->events, c.events);
        EXPECT_EQ(namesOf(f.manager.selectedKeyframes()), c.keyframes);
        EXPECT_EQ(namesOf(f.manager.selectedTweens()), c.tweens);
        // Goes through the eight default keyframes, so that keyframeIsSelected is checked for
        // those that must be unselected too, and has to agree with the list returned by
        // selectedKeyframes.
        for (const QString& name : { "x0", "x100", "x200", "x300", "x400", "x500", "y0", "y250" }) {
            EXPECT_EQ(f.manager.keyframeIsSelected(f.at(name)), c.keyframes.contains(name)) << name.toStdString();
        }
        for (const QString& name : c.tweens) {
            EXPECT_TRUE(f.manager.tweenIsSelected(f.at(name))) << name.toStdString();
        }
    }
}

TEST(ZLKeyframeManagerTest, SortedSelectionAndListeners)
{
    KeyframeFixture f;
    // The selection order differs from the time order and mixes both timelines, so the expected 0,
    // 100, 250, 300 can come neither from the selection order nor from sorting each timeline
    // separately.
    f.manager.selectKeyframes(f.all({ "x300", "y0", "x100", "y250" }));
    EXPECT_EQ(namesOf(f.manager.selectedKeyframesSortedByTimeInMS()), QStringList({ "y0", "x100", "y250", "x300" }));

    // Tween callbacks are optional; listeners are held until removed.
    auto quiet = std::make_shared<KeyframeOnlyListener>();
    // The weak pointer observes the listener without owning it. Once quiet is reset below, the
    // manager's reference is what keeps the listener alive.
    const std::weak_ptr<KeyframeOnlyListener> weakQuiet = quiet;
    f.manager.addSelectionListener(quiet);
    quiet.reset();
    f.manager.selectTween(f.at("x200"));
    // Has to be an ASSERT, because the next lines dereference the result of lock().
    ASSERT_FALSE(weakQuiet.expired());
    EXPECT_EQ(weakQuiet.lock()->calls, 4) << "four keyframe deselections, no tween call";
    // The temporary from lock() lives until the end of this statement, so the raw pointer stays
    // valid during the removal. After that no owner is left, which the next line verifies.
    f.manager.removeSelectionListener(weakQuiet.lock().get());
    EXPECT_TRUE(weakQuiet.expired());
}

TEST(ZLKeyframeManagerTest, DragLimits)
{
    // The range holds deltas relative to the present times, not absolute times.
    struct Case {
        const char* what;
        std::vector<int32_t> xTimes;
        std::vector<int32_t> yTimes;
        QStringList selected;
        ZLKeyframeManager::MoveDeltaRange range;
    };
    // With ticks every 250, x1000 between 400 and 1800 may go down to 500 and up to 1750, hence
    // -500 and 750. A neighbour on a tick does not offer its own time: beside 250 and 1500 the
    // limits are 500 and 1250. For 1010 between 1000 and 1020 the ticks would give +240 and -10,
    // so both limits are held at 0. With two timelines x1000 sets the lower limit, -500 against
    // -650, and y900 the upper one, 1500 - 900 = 600.
    const Case cases[] = {
        { "ticks on the far side of both neighbours", { 400, 1000, 1800 }, {}, { "x1000" }, { -500, 750 } },
        { "no previous keyframe: time 0 is the limit", { 300, 900 }, {}, { "x300" }, { -300, 450 } },
        { "a selected neighbour imposes no limit", { 400, 1000 }, {}, { "x400", "x1000" }, { -400, kMax } },
        { "nothing selected", { 400, 1000 }, {}, {}, { kMin, kMax } },
        { "the tightest limit of two timelines", { 400, 1000 }, { 0, 900, 1600 }, { "x1000", "y900" }, { -500, 600 } },
        { "a neighbour on a tick", { 250, 1000, 1500 }, {}, { "x1000" }, { -500, 250 } },
        { "off the grid between close neighbours: it may stay, never cross", { 1000, 1010, 1020 }, {}, { "x1010" }, { 0, 0 } },
        { "at the largest time", { 0, kMax }, {}, { QStringLiteral("x") + QString::number(kMax) }, { -(kMax - 250), kMax } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyframeFixture f(c.xTimes, c.yTimes);
        auto clock = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
        // This width sets the tick spacing on which the expected limits in the table rest.
        clock->setSubsegmentWidthInMS(250);
        f.manager.setSelectedKeyframes(f.all(c.selected));
        const ZLKeyframeManager::MoveDeltaRange range = f.manager.moveDeltaForSelectedKeyframes(*clock);
        EXPECT_EQ(range.lowest, c.range.lowest);
        EXPECT_EQ(range.highest, c.range.highest);
    }
}

TEST(ZLKeyframeManagerTest, ShiftsMoveEachSelectedKeyframeAsItself)
{
    // The after list is matched to xTimes by index and not sorted by itself, so a swap of two
    // keyframes would fail even if the set of times came out right.
    struct Case {
        const char* what;
        std::vector<int32_t> xTimes;
        QStringList selected;      // in selection order
        int32_t delta;
        bool moved;
        std::vector<int32_t> after; // x times after, in order of xTimes (the keyframe that started there)
    };
    // When 100 and 200 both move by 100, the first lands where the second still stands, so the
    // result must not depend on the order in which they are handled. A refusal is for the whole
    // selection: with 300 unselected, x200 is blocked and x100 stays too. Adding kMax to 200 would
    // exceed 32 bits, and kMax - 10 plus 11 is one beyond the range. A delta of 0 counts as
    // success.
    const Case cases[] = {
        { "forward onto the old time of the next selected one", { 100, 200 }, { "x100", "x200" }, 100, true, { 200, 300 } },
        { "the same in the other selection order", { 100, 200 }, { "x200", "x100" }, 100, true, { 200, 300 } },
        { "backward onto the old time of the previous one", { 100, 200 }, { "x200", "x100" }, -100, true, { 0, 100 } },
        { "the same in the other selection order", { 100, 200 }, { "x100", "x200" }, -100, true, { 0, 100 } },
        { "past each other's old times", { 100, 150, 200 }, { "x100", "x200", "x150" }, 75, true, { 175, 225, 275 } },
        { "an unselected keyframe keeps its place", { 100, 200, 900 }, { "x100", "x200" }, 300, true, { 400, 500, 900 } },
        { "onto an unselected keyframe: refused", { 100, 200, 300 }, { "x100", "x200" }, 100, false, { 100, 200, 300 } },
        { "before time 0: refused", { 100, 200 }, { "x100", "x200" }, -101, false, { 100, 200 } },
        { "down to time 0", { 100, 200 }, { "x100", "x200" }, -100, true, { 0, 100 } },
        { "by the no-limit sentinel: refused, no overflow", { 100, 200 }, { "x100", "x200" }, kMax, false, { 100, 200 } },
        { "up to the largest time", { 10, kMax - 10 }, { "x10", "x" + QString::number(kMax - 10) }, 10, true, { 20, kMax } },
        { "one past the largest time: refused", { 10, kMax - 10 }, { "x10", "x" + QString::number(kMax - 10) }, 11, false, { 10, kMax - 10 } },
        { "by nothing", { 100 }, { "x100" }, 0, true, { 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyframeFixture f(c.xTimes, { 0, 250 });
        // Pointers are collected before the shift, in the order of xTimes, because a lookup by
        // time afterwards could return a different keyframe.
        std::vector<KeyframePtr> keyframes;
        for (int32_t t : c.xTimes)
            keyframes.push_back(f.x->existingKeyframeAtTimeInMS(t));
        f.manager.setSelectedKeyframes(f.all(c.selected));
        // Added after setSelectedKeyframes, which would replace the selection. Its start at 250
        // leaves room for the backward cases: -100 takes it to 150, still later than the
        // unselected y0, so it remains the last one in its timeline.
        f.manager.selectKeyframe(f.at("y250")); // a keyframe of another timeline moves too
        // The delta is read only for cases that move, which keeps 250 + kMax from being computed
        // in the refused one.
        const int32_t yTarget = 250 + (c.moved ? c.delta : 0);

        EXPECT_EQ(f.manager.shiftSelectedKeyframesBy(c.delta), c.moved);

        ASSERT_EQ(f.x->keyframesCount(), int32_t(c.xTimes.size())) << "keyframes never merge";
        EXPECT_TRUE(f.x->validateTimeForKeyframesAreSorted());
        // Time, value and lookup are checked on the same pointer, which shows that the object
        // itself moved and that its value was not handed to another. The start kMax - 10 has no
        // exact float and reads back as 2147483648, so the value is compared after the same
        // rounding.
        for (std::size_t i = 0; i < keyframes.size(); ++i) {
            EXPECT_EQ(keyframes[i]->timeInMS(), c.after[i]) << "the keyframe from " << c.xTimes[i];
            // The value written (the time) is kept in single precision.
            EXPECT_EQ(keyframes[i]->floatPropertyValue(), double(float(c.xTimes[i]))) << "its value went with it";
            // The reverse lookup proves that the timeline finds this very object at its new time,
            // not just one with an equal time.
            EXPECT_EQ(f.x->existingKeyframeAtTimeInMS(c.after[i]), keyframes[i]);
        }
        EXPECT_EQ(f.y->keyframesSortedByTime().back()->timeInMS(), yTarget);

        // The whole shift is one undo step.
        if (c.moved && c.delta != 0) {
            // A single undo has to bring back the keyframes of both timelines; a separate step for
            // each keyframe or timeline would leave some of them shifted.
            f.undo().undo();
            for (std::size_t i = 0; i < keyframes.size(); ++i) {
                EXPECT_EQ(keyframes[i]->timeInMS(), c.xTimes[i]) << "undone: the keyframe from " << c.xTimes[i];
            }
            EXPECT_EQ(f.y->keyframesSortedByTime().back()->timeInMS(), 250);
        } else {
            // Holds for refused shifts and for a delta of 0 alike, and it also shows that changing
            // the selection registers no undo action.
            EXPECT_FALSE(f.undo().canUndo()) << "nothing moved, nothing registered";
        }
    }
}

// Moving the later keyframe first pins the Key All time the earlier one is heading for; the
// shift still moves both, leaves no extra keyframe and undoes in one step.
TEST(ZLKeyframeManagerTest, AShiftOntoAKeyAllTimeMovesEveryKeyframe)
{
    // Moving by 200 sends 500 to 700 and 100 to 300, and 300 is the time given to the master
    // timeline below.
    KeyframeFixture f({ 100, 500 }, {});
    const auto animation = ZLAnimation::create();
    f.project->animationsManager()->addAnimation(animation);
    // Ties the x timeline to the animation whose master timeline is filled next, so that its time
    // at 300 matters to keyframes moved in x.
    f.x->setZlanimation(animation);
    animation->masterKeyframesTimeline()->setFloatPropertyValueAtTimeInMS(0, 300);
    // Removes the setup's actions, so that the undo at the end applies to the shift.
    f.undo().removeAllActions();
    const KeyframePtr first = f.at("x100");
    const KeyframePtr second = f.at("x500");
    f.manager.selectKeyframes({ first, second });

    EXPECT_TRUE(f.manager.shiftSelectedKeyframesBy(200));
    EXPECT_EQ(first->timeInMS(), 300);
    EXPECT_EQ(second->timeInMS(), 700);
    // Comparing the full list shows that no additional keyframe was left at 300 or at an old time,
    // which the two pointer checks above could not reveal.
    EXPECT_EQ(namesOf(f.x->keyframesSortedByTime()), (QStringList{ "x300", "x700" }));
    // The keyframe now at 300 still carries 100, the value it started with, and not the 0 written
    // to the master timeline at that time.
    EXPECT_EQ(first->floatPropertyValue(), 100.0);

    f.undo().undo();
    EXPECT_EQ(namesOf(f.x->keyframesSortedByTime()), (QStringList{ "x100", "x500" }));
    EXPECT_EQ(first->timeInMS(), 100);
}

TEST(ZLKeyframeManagerTest, ShiftSkipsKeyframesNoLongerInTheirTimeline)
{
    KeyframeFixture f({ 100, 200 }, {});
    const KeyframePtr gone = f.at("x100");
    const KeyframePtr kept = f.at("x200");
    f.manager.selectKeyframes({ gone, kept });
    // Deleted after being selected, so the shift meets a selection made while this keyframe was
    // still in its timeline.
    f.x->deleteKeyframe(gone);
    f.undo().removeAllActions();

    // The delta is chosen so that the deleted keyframe would block it: 100 - 150 is below 0, which
    // refuses a shift for a keyframe still in its timeline. Success here means that it is left out
    // of the limit check as well as the move, while x200 goes to 50.
    EXPECT_TRUE(f.manager.shiftSelectedKeyframesBy(-150));
    EXPECT_EQ(kept->timeInMS(), 50);
    EXPECT_EQ(gone->timeInMS(), 100);
    EXPECT_EQ(f.x->keyframesCount(), 1);
}

} // namespace
