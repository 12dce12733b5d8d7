// The position, scale, opacity and rotation panes driven through their real fields.
#include "app/inspector/ZLEventSlider.h"
#include "app/inspector/ZLPropertyOpacityViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLPropertyScaleViewController.h"
#include "app/inspector/ZLRotateControl.h"
#include "app/ui/controls/ZLLockButton.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>

namespace {

using inspectortest::holdKey;
using inspectortest::InspectorFixture;
using inspectortest::key;
using inspectortest::scrub;
using inspectortest::type;

// The model keeps rotation in radians and this gives it in degrees without wrapping: a stored
// -pi/2 comes back as -90, although the rotation field would read 270 for it. Compare it with
// field text just for angles from 0 up to 360.
double degrees(const ZLElement& element) { return element.zRotation() * 180.0 / std::numbers::pi; }

// The gestures run in sequence on one element, each starting from the angle the last one left, so
// reordering or dropping a row changes the expected numbers of the rows after it.
TEST(ZLNumericPropertyPanesTest, RotationTypedSteppedAndScrubbedIsOneUndoStepPerGesture)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.select({photo});
    ZLScrubbyTextField* field = f.inspector->rotateVC()->rotateField();
    // Undo counts are taken relative to this reading, so whatever the fixture and the selection
    // left on the stack does not matter.
    const std::size_t base = f.undoSteps();

    struct Step {
        const char* what;
        std::function<void()> gesture;
        double degrees;
    };
    // Up adds 1 and Shift-Down takes off 10. A scrub adds 10 for each move event, whether the
    // pointer went 4 or 30 pixels. That gives 45, then 45 + 1 = 46, then 46 + 2 * 10 = 66, then 66
    // - 10 = 56.
    const Step steps[] = {
        {"typed 45", [&] { type(field, "45"); }, 45},
        {"Up", [&] { key(field, Qt::Key_Up); }, 46},
        {"two drags right", [&] { scrub(field, {4, 30}); }, 66},
        {"Shift-Down", [&] { key(field, Qt::Key_Down, Qt::ShiftModifier); }, 56},
    };
    std::size_t expectedSteps = base;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.gesture();
        f.settle();
        EXPECT_NEAR(degrees(*photo), step.degrees, 1e-9);
        EXPECT_EQ(field->text(), QString::number(step.degrees));
        // The counter goes up before the comparison, so the four gestures must leave base + 1 to
        // base + 4. Two moves of one scrub that registered separately would show here as one step
        // too many.
        EXPECT_EQ(f.undoSteps(), ++expectedSteps);
        // Both flags must be down between gestures: a group still open would take in the next
        // gesture and merge two undo steps into one.
        EXPECT_FALSE(f.inspector->rotateVC()->groupingDeltaUndos());
        EXPECT_FALSE(f.inspector->rotateVC()->groupingScrubbyUndos());
    }
    // One undo takes back just the last gesture, the Shift-Down, so the angle returns from 56 to
    // 66 and not to the start.
    f.undo()->undo();
    EXPECT_NEAR(degrees(*photo), 66, 1e-9);
}

// Three move events with very different distances must count alike: 0.5 + 3 * 0.1 = 0.8. A scrub
// that scaled with the distance would make the move of 40 outweigh the other two.
TEST(ZLNumericPropertyPanesTest, OpacityScrubMovesAFullStepPerDragEventWhateverItsDistance)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    // The starting opacity is set with registration off so that it leaves no step of its own; the
    // undo at the end then has the scrub to take back and must land on 0.5.
    f.undo()->disableUndoRegistration();
    photo->setOpacity(0.5);
    f.undo()->enableUndoRegistration();
    f.select({photo});
    ZLPropertyOpacityViewController* pane = f.inspector->opacityVC();
    EXPECT_EQ(pane->opacityField()->text(), QStringLiteral("50"));
    const std::size_t base = f.undoSteps();

    scrub(pane->opacityField(), {1, 40, 3});

    EXPECT_NEAR(photo->opacity(), 0.8, 1e-9);
    EXPECT_EQ(pane->opacityField()->text(), QStringLiteral("80"));
    EXPECT_NEAR(pane->opacitySlider()->doubleValue(), 0.8, 1e-3);
    EXPECT_EQ(f.undoSteps(), base + 1);
    f.undo()->undo();
    EXPECT_NEAR(photo->opacity(), 0.5, 1e-9);
}

// The x values differ by a ten-thousandth, which three decimals hide, so the field shows a shared
// 10. The y values 20 and 35 read differently and leave their field empty. The two fields thus
// cover both states of a selection of two.
TEST(ZLNumericPropertyPanesTest, MixedValuesLeaveTheFieldEmptyAndStepsApplyToEachElement)
{
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(10.0001, 20), QSizeF(5, 5));
    auto b = f.addElement("B", QPointF(10.0002, 35), QSizeF(5, 5));
    f.select({a, b});
    ZLPropertyPositionViewController* pane = f.inspector->positionVC();
    EXPECT_EQ(pane->positionXField()->text(), QStringLiteral("10"));
    EXPECT_EQ(pane->positionYField()->text(), QString());
    EXPECT_EQ(pane->headerLabel()->text(), QStringLiteral("Position"));
    EXPECT_FALSE(pane->iconButton()->isEnabled());
    EXPECT_EQ(pane->iconButton()->toolTip(), QString());

    key(pane->positionXField(), Qt::Key_Up);
    // The step is added to each element's own stored value, giving 11.0001 and 11.0002. Starting
    // from the shown 10 would put both at 11 and wipe out the difference the field does not show.
    EXPECT_DOUBLE_EQ(a->position().x(), 11.0001);
    EXPECT_DOUBLE_EQ(b->position().x(), 11.0002);

    // Leaving the empty mixed field, or typing nonsense into it, changes nothing.
    const std::size_t steps = f.undoSteps();
    // The empty text is what leaving an untouched mixed field commits, and it must not be read as
    // 0. "12abc" begins with a number but has to be refused whole, not taken as 12. The undo count
    // after the loop shows that no empty step was registered either.
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("12abc"), QStringLiteral("  ")}) {
        type(pane->positionYField(), text);
        f.settle();
        EXPECT_DOUBLE_EQ(a->position().y(), 20);
        EXPECT_DOUBLE_EQ(b->position().y(), 35);
    }
    EXPECT_EQ(f.undoSteps(), steps);

    // A typed value sets both alike.
    type(pane->positionYField(), QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(a->position().y(), 60);
    EXPECT_DOUBLE_EQ(b->position().y(), 60);
}

TEST(ZLNumericPropertyPanesTest, AHeldArrowKeyIsOneUndoStepAndTheGroupNeverOutlivesTheField)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.select({photo});
    ZLPropertyScaleViewController* pane = f.inspector->scaleVC();
    const std::size_t base = f.undoSteps();

    // The scale starts at 1 and ends at 1.05, which is five steps of one percent: the first press
    // and the 4 repeats asked for here. All five must fall into a single undo step.
    holdKey(pane->xScaleField(), Qt::Key_Up, 4);
    f.settle();
    EXPECT_NEAR(photo->scale().x(), 1.05, 1e-9);
    EXPECT_FALSE(pane->groupingDeltaUndos());
    EXPECT_EQ(f.undoSteps(), base + 1);

    // The key release goes elsewhere: leaving the field closes the run all the same.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent directly, without the matching release, so that the group is still open when the next
    // lines look at it and the focus change is the sole event that can close it.
    QApplication::sendEvent(pane->xScaleField(), &press);
    EXPECT_TRUE(pane->groupingDeltaUndos());
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(pane->xScaleField(), &focusOut);
    EXPECT_FALSE(pane->groupingDeltaUndos());
    // The pane's flag alone is not enough: the undo manager's own nesting level must be back at 0,
    // or later edits would go on collecting in the open group.
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
    f.settle();
    EXPECT_EQ(f.undoSteps(), base + 2);

    // Return, Tab and other keys open no group.
    for (Qt::Key other : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Left, Qt::Key_5}) {
        // These are presses without a release, so a group opened by mistake would still be open
        // when the flag is read. All four carry the text "5", but the key code is what tells them
        // apart from the arrows.
        QKeyEvent otherPress(QEvent::KeyPress, other, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(pane->yScaleField(), &otherPress);
        EXPECT_FALSE(pane->groupingDeltaUndos());
    }
}

// The model holds scale as a factor and the field shows percent, so 1.234 and 1.238 read 123.4 and
// 123.8 and leave x empty, while 0.3 on both reads 30.
TEST(ZLNumericPropertyPanesTest, ScaleShowsPercentAndTheLockButtonLocksEveryElement)
{
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(100, 100), QSizeF(50, 50));
    auto b = f.addElement("B", QPointF(200, 100), QSizeF(50, 50));
    f.undo()->disableUndoRegistration();
    a->setScale(QPointF(1.234, 0.3));
    b->setScale(QPointF(1.238, 0.3));
    // Locking just one of the two makes the lock state mixed, which the button shows as unlocked.
    // The click must then lock both; flipping each element's own state would unlock this one.
    b->setScalesLocked(true);
    f.undo()->enableUndoRegistration();
    f.select({a, b});
    ZLPropertyScaleViewController* pane = f.inspector->scaleVC();
    EXPECT_EQ(pane->xScaleField()->text(), QString()) << "123.4 and 123.8 percent";
    EXPECT_EQ(pane->yScaleField()->text(), QStringLiteral("30"));
    EXPECT_FALSE(pane->lockScaleButton()->locked());

    pane->lockScaleButton()->click();
    EXPECT_TRUE(a->scalesLocked());
    EXPECT_TRUE(b->scalesLocked());
    EXPECT_TRUE(pane->lockScaleButton()->locked());
}

// With an animation selected the pane edits the offset from the element's resting position, so the
// x field starts at 0 although the photo stands at 100. Edits go to keyframes and leave position()
// alone.
TEST(ZLNumericPropertyPanesTest, InAnimateModeEditsWriteKeyframesAtThePlayheadAndTheButtonPinsThem)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.selectAnimation();
    f.select({photo});
    ZLPropertyPositionViewController* pane = f.inspector->positionVC();
    EXPECT_EQ(pane->headerLabel()->text(), QStringLiteral("Translation"));
    EXPECT_EQ(pane->positionXField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(pane->iconButton()->isEnabled());
    EXPECT_EQ(pane->iconButton()->toolTip(), QStringLiteral("Create Keyframe"));

    f.document->timeManager()->setPlayheadPositionInMS(500);
    // Two moves of 10 each give a translation of 20 at 500 ms, where the playhead stands.
    scrub(pane->positionXField(), {5, 5});
    EXPECT_DOUBLE_EQ(photo->position().x(), 100);
    EXPECT_DOUBLE_EQ(ZLElementKeyframes::translationAtTimeInMS(*photo, 500).x(), 20);
    EXPECT_EQ(pane->positionXField()->text(), QStringLiteral("20"));

    // The playhead moves away from the keyframe the scrub wrote at 500, so keyframes found at 900
    // can come from the button alone. It pins both axes, though the scrub touched just x.
    f.document->timeManager()->setPlayheadPositionInMS(900);
    pane->iconButtonPressed();
    const auto timelines = photo->timelines();
    ASSERT_TRUE(timelines);
    EXPECT_TRUE(timelines->yPosition()->existingKeyframeAtTimeInMS(900));
    EXPECT_TRUE(timelines->xPosition()->existingKeyframeAtTimeInMS(900));
}

} // namespace

namespace {

TEST(ZLNumericPropertyPanesTest, AScrubWithTheRecorderArmedRecordsLiveUnderGhostsAndCleansUpOnRelease)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.selectAnimation();
    f.select({photo});
    f.document->timeManager()->setPlayheadPositionInMS(500);
    f.document->liveRecorder()->setRecordState(ZLLiveRecordState::Armed);
    ZLScrubbyTextField* field = f.inspector->positionVC()->positionYField();
    const std::size_t base = f.undoSteps();

    // The drag is sent event by event instead of through scrub(), because the recording state, the
    // ghosts and the open undo group have to be read while the button is still held.
    uitest::mousePress(field, QPoint(10, 5));
    uitest::sendMouse(field, QEvent::MouseMove, QPoint(14, 5));
    EXPECT_EQ(f.document->liveRecorder()->recordState(), ZLLiveRecordState::Recording);
    EXPECT_TRUE(f.document->ghostManager()->hasGhostLayers());
    EXPECT_TRUE(f.inspector->positionVC()->groupingScrubbyUndos());
    uitest::sendMouse(field, QEvent::MouseMove, QPoint(20, 5));
    uitest::mouseRelease(field, QPoint(20, 5));
    f.settle();

    // Recording starts just after the playhead and writes its keyframes flagged as recorded.
    int recorded = 0;
    // The comparison with 500 is strict, so a keyframe at the playhead itself does not count as
    // recorded. How many follow depends on how long the drag takes, hence the check for at least
    // one.
    for (const auto& keyframe : photo->timelines()->yPosition()->keyframesSortedByTime()) {
        if (keyframe->liveRecorded() && keyframe->timeInMS() > 500)
            ++recorded;
    }
    EXPECT_GE(recorded, 1);
    EXPECT_TRUE(photo->timelines()->xPosition()->keyframesSortedByTime().empty());
    EXPECT_NE(f.document->liveRecorder()->recordState(), ZLLiveRecordState::Recording);
    EXPECT_FALSE(f.document->ghostManager()->hasGhostLayers());
    EXPECT_FALSE(f.inspector->positionVC()->groupingScrubbyUndos());
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
    EXPECT_EQ(f.undoSteps(), base + 1);
}

} // namespace

namespace {

TEST(ZLNumericPropertyPanesTest, InsideALiveRecordedRunEveryEditOfThatPropertyIsRefusedWithTheBanner)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.selectAnimation();
    f.select({photo});
    f.undo()->disableUndoRegistration();
    // The two keyframes, flagged below as start and end, hold x values 5 and 50 at 100 and 300 ms.
    // The playhead at 200 therefore lies inside the recorded run, which is what makes the edits
    // refusable.
    auto start = ZLElementKeyframes::setXTranslationAtTimeInMS(*photo, 5, 100, true);
    auto end = ZLElementKeyframes::setXTranslationAtTimeInMS(*photo, 50, 300, true);
    f.undo()->enableUndoRegistration();
    ASSERT_TRUE(start && end);
    start->setLiveRecordedStart(true);
    end->setLiveRecordedEnd(true);
    f.document->timeManager()->setPlayheadPositionInMS(200);
    f.settle();
    ZLPropertyPositionViewController* pane = f.inspector->positionVC();
    const QPointF before = ZLElementKeyframes::translationAtTimeInMS(*photo, 200);
    const std::size_t steps = f.undoSteps();

    const std::pair<const char*, std::function<void()>> refused[] = {
        {"typed", [&] { type(pane->positionXField(), QStringLiteral("70")); }},
        {"arrow", [&] { key(pane->positionXField(), Qt::Key_Up); }},
        {"scrub", [&] { scrub(pane->positionXField(), {5, 5}); }},
        {"Create Keyframe", [&] { pane->iconButtonPressed(); }},
    };
    for (const auto& [what, edit] : refused) {
        SCOPED_TRACE(what);
        // The banner is cleared before each edit; otherwise the one raised by the previous case
        // would satisfy the title check even if this edit raised none.
        f.wc->hideMessage();
        edit();
        f.settle();
        EXPECT_EQ(f.wc->currentMessageTitle(), QStringLiteral("You can't change a live recorded value."));
        EXPECT_EQ(ZLElementKeyframes::translationAtTimeInMS(*photo, 200), before);
        EXPECT_EQ(f.undoSteps(), steps);
        EXPECT_EQ(f.undo()->groupingLevel(), 0);
    }

    // The y translation has no recorded run: it still takes edits.
    f.wc->hideMessage();
    // Refusal goes by property, not by pane: y shares the pane and the playhead with x but has no
    // run of its own, so 70 is written and no banner appears.
    type(pane->positionYField(), QStringLiteral("70"));
    EXPECT_DOUBLE_EQ(ZLElementKeyframes::translationAtTimeInMS(*photo, 200).y(), 70);
    EXPECT_EQ(f.wc->currentMessageTitle(), QString());
}

} // namespace

namespace {

TEST(ZLNumericPropertyPanesTest, TheDialAndTheSliderWriteThroughTheCalculators)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.select({photo});

    ZLRotateControl* dial = f.inspector->rotateVC()->rotateControl();
    const auto send = [&](QEvent::Type type, QPointF at) {
        // Qt's buttons argument tells what is still held after the event, so a release passes none
        // while the press and the moves pass the left button.
        QMouseEvent event(type, at, dial->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dial, &event);
    };
    const QPointF c = dial->discCentre();
    // Widget y grows downwards, so going from 20 pixels right of the centre to 20 below it is a
    // quarter turn clockwise on screen, and it must come out as +90 degrees.
    send(QEvent::MouseButtonPress, c + QPointF(20, 0));
    send(QEvent::MouseMove, c + QPointF(14, 14));
    send(QEvent::MouseMove, c + QPointF(0, 20));
    send(QEvent::MouseButtonRelease, c + QPointF(0, 20));
    EXPECT_NEAR(degrees(*photo), 90, 1e-6);
    EXPECT_EQ(f.inspector->rotateVC()->rotateField()->text(), QStringLiteral("90"));

    ZLEventSlider* slider = f.inspector->opacityVC()->opacitySlider();
    // A quarter of the slider's range must write 0.25. The tight tolerance holds as long as
    // kResolution divides by four without a remainder.
    slider->setValue(ZLEventSlider::kResolution / 4);
    EXPECT_NEAR(photo->opacity(), 0.25, 1e-9);
    EXPECT_EQ(f.inspector->opacityVC()->opacityField()->text(), QStringLiteral("25"));
}

} // namespace

namespace {

// A change to every element of a large selection (a drag of all of it) must not read the whole
// selection once per element: the panes show the changes once the turn of the event loop ends,
// with one refresh for all of them. With few elements selected, each change shows at once.
TEST(ZLNumericPropertyPanesTest, ChangesToEveryElementOfALargeSelectionShowOnceTheTurnEnds)
{
    InspectorFixture f;
    std::vector<std::shared_ptr<ZLElement>> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(f.addElement(QStringLiteral("E%1").arg(i), QPointF(10, 20), QSizeF(4, 4)));
    f.select(many);
    ZLPropertyPositionViewController* pane = f.inspector->positionVC();
    ZLScrubbyTextField* field = pane->positionXField();
    // All elements share x = 10, so the field has a text to lose: a refresh partway through the
    // loop would meet both 10 and 310 and empty it.
    const QString before = field->text();

    const uint64_t refreshesBefore = pane->elementChangeRefreshes();
    for (const std::shared_ptr<ZLElement>& element : many)
        element->setPosition(QPointF(310, 20));
    EXPECT_EQ(pane->elementChangeRefreshes(), refreshesBefore) << "nothing is read while the changes go on";
    EXPECT_EQ(field->text().toStdString(), before.toStdString()) << "each change read the whole selection again";
    // Waiting runs the event loop, which lets the postponed refresh happen. The 10000 ms are an
    // upper limit; the wait ends as soon as the text changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() != before; }, 10000));
    EXPECT_EQ(pane->elementChangeRefreshes() - refreshesBefore, 1u) << "one refresh for all the changes of the turn";
    const QString shown = field->text();
    // Reading the model afresh must give the same text, which shows that the postponed refresh saw
    // the final positions and not some state on the way.
    pane->refreshInterface();
    EXPECT_EQ(field->text(), shown) << "the last change is shown";

    f.select({many.front()});
    const uint64_t refreshesForOne = pane->elementChangeRefreshes();
    // No event loop runs between this change and the count below, so the one refresh must have
    // happened inside the setter call.
    many.front()->setPosition(QPointF(40, 20));
    EXPECT_EQ(pane->elementChangeRefreshes() - refreshesForOne, 1u);
    const QString one = field->text();
    pane->refreshInterface();
    EXPECT_EQ(field->text(), one) << "shown at once";
    EXPECT_NE(one, shown);
}

} // namespace

namespace {

// What an inspector drag left once the pointer moved on with the button up.
struct ControlDragOutcome {
    double degrees = 0;
    double opacity = 0;
    int openGroups = 0;
    std::size_t undoSteps = 0;
    bool recording = false;
    bool ghosts = false;
    // Doubles are compared exactly here. That works because the compared runs start from identical
    // fixtures and pass the same moves.
    bool operator==(const ControlDragOutcome&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator, so a mismatch names
// the part that differs.
std::ostream& operator<<(std::ostream& out, const ControlDragOutcome& o)
{
    return out << o.degrees << " degrees, opacity " << o.opacity << ", " << o.openGroups << " open groups, " << o.undoSteps
               << " undo steps, recording " << o.recording << ", ghosts " << o.ghosts;
}

struct ControlDragCase {
    const char* what;
    // A function instead of a pointer, since each drag builds its own fixture and the widget does
    // not exist until then. The press point is likewise worked out from the live widget.
    std::function<QWidget*(ZLPropertiesViewController&)> control;
    std::function<QPoint(QWidget*)> from;
    std::vector<QPoint> moves; // offsets from the press, passed with the button held
};

// Presses on a control of the shown inspector, passes the moves and then ends the drag where the
// last move went: a release, a release lost (the pointer then moves on with the button up), a
// press of the right button or a menu popping up, the left button still held. The outcome is
// read before anything else reaches the control. With the recorder armed, the drag records live
// (values then depend on the clock and are left out).
ControlDragOutcome dragControl(const ControlDragCase& c, uitest::DragEnd end, bool recorderArmed)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.undo()->disableUndoRegistration();
    photo->setOpacity(0.5);
    f.undo()->enableUndoRegistration();
    f.inspector->show();
    if (recorderArmed) {
        f.selectAnimation();
        f.document->liveRecorder()->setRecordState(ZLLiveRecordState::Armed);
    }
    f.select({photo});
    QWidget* control = c.control(*f.inspector);
    EXPECT_TRUE(control->isVisible());
    const uitest::WindowMouse mouse{control};
    const QPoint from = c.from(control);
    mouse.press(from);
    for (const QPoint& offset : c.moves)
        mouse.move(from + offset);
    // Offsets count from the press and do not add up: {4, 0} then {30, 0} ends 30 pixels from it.
    // A case needs at least one move, as back() on an empty vector is undefined.
    const QPoint last = from + c.moves.back();
    mouse.endDrag(end, last);
    f.settle();
    ControlDragOutcome outcome;
    // With the recorder armed, the angle, the opacity and the undo count all stay 0, so armed runs
    // are compared by open groups, recording and ghosts alone.
    if (!recorderArmed)
        outcome = {degrees(*photo), photo->opacity(), 0, f.undoSteps()};
    outcome.openGroups = f.undo()->groupingLevel();
    outcome.recording = f.document->liveRecorder()->recordState() == ZLLiveRecordState::Recording;
    outcome.ghosts = f.document->ghostManager()->hasGhostLayers();
    // The test's own mouse state lets go of what it pressed.
    mouse.letGo(end, last);
    f.settle();
    return outcome;
}

// A scrub, a turn of the dial or a slide whose release another window took ends at the first
// move with the button up; one that a press of the right button or a pop-up (a context menu, a
// popover) interrupts ends there. Its undo group closes and live recording stops, as the release
// would have done.
TEST(ZLNumericPropertyPanesTest, ADragWhoseReleaseIsTakenEndsWhereItWasInterrupted)
{
    const auto nearLeft = [](QWidget*) { return QPoint(10, 5); };
    // The press lands 20 pixels right of the disc's centre. From there the dial's offsets {-6, 14}
    // and {-20, 20} reach (14, 14) and (0, 20) from the centre, a quarter turn.
    const auto dialRight = [](QWidget* dial) {
        return (static_cast<ZLRotateControl*>(dial)->discCentre() + QPointF(20, 0)).toPoint();
    };
    const auto middle = [](QWidget* slider) { return QPoint(slider->width() / 2, slider->height() / 2); };
    const ControlDragCase cases[] = {
        {"rotation field scrub", [](ZLPropertiesViewController& i) { return i.rotateVC()->rotateField(); }, nearLeft, {{4, 0}, {30, 0}}},
        {"rotation dial", [](ZLPropertiesViewController& i) { return i.rotateVC()->rotateControl(); }, dialRight, {{-6, 14}, {-20, 20}}},
        {"opacity field scrub", [](ZLPropertiesViewController& i) { return i.opacityVC()->opacityField(); }, nearLeft, {{1, 0}, {40, 0}}},
        {"opacity slider", [](ZLPropertiesViewController& i) { return i.opacityVC()->opacitySlider(); }, middle, {{10, 0}, {30, 0}}},
    };
    for (const ControlDragCase& c : cases) {
        for (const bool armed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (armed ? ", recorder armed" : ""));
            const ControlDragOutcome released = dragControl(c, uitest::DragEnd::Released, armed);
            // The normal release is checked on its own first, because the comparisons below would
            // also pass if every way of ending a drag left the group open or the recorder running.
            EXPECT_EQ(released.openGroups, 0);
            EXPECT_FALSE(released.recording);
            for (const uitest::DragEnd end : {uitest::DragEnd::ReleaseLost, uitest::DragEnd::RightPress, uitest::DragEnd::PopUp})
                EXPECT_EQ(dragControl(c, end, armed), released) << uitest::nameOf(end);
        }
    }
}

} // namespace
