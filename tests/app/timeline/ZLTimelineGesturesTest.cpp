#include "tests/app/timeline/TimelineTestSupport.h"

#include "app/timeline/ZLTimelineRows.h"
#include "app/timeline/ZLTimelineTickView.h"
#include "app/timeline/ZLTimelineTrackView.h"
#include "app/timeline/ZLTimelineView.h"
#include "tests/app/ui/UiTestEvents.h"

#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <functional>
#include <ostream>
#include <set>

using namespace timelinetest;

namespace {

// One element with x keyframes; zoom 0.2 pt/ms, ticks every 50 ms.
struct GestureFixture : PaneFixture {
    std::shared_ptr<ZLElement> element = addElement(QStringLiteral("A"), QPointF(100, 100), QSizeF(40, 40));
    int row = -1;

    void rowsFor(std::initializer_list<std::pair<int32_t, double>> keyframes)
    {
        for (const auto& [t, v] : keyframes)
            xKeyframe(element, t, v);
        row = rowOf(xTimeline(element));
        ASSERT_GE(row, 0);
    }
    std::vector<int32_t> times() const
    {
        std::vector<int32_t> result;
        for (const auto& k : xTimeline(element)->keyframesSortedByTime())
            result.push_back(k->timeInMS());
        return result;
    }
    double valueAt(int32_t t) const
    {
        const auto k = xTimeline(element)->existingKeyframeAtTimeInMS(t);
        return k ? xTimeline(element)->valueOfKeyframe(*k).toDouble() : -1.0;
    }
};

} // namespace

TEST(TimelineGestures, AKeyframeDragSnapsToATickAndIsOneUndoStep)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 2000, 20 } });
    f.settle();
    const size_t steps = f.undoSteps();
    f.drag(f.at(f.row, 500), f.at(f.row, 500) + QPoint(41, 0)); // 205 ms to the right
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 700, 2000 }));
    EXPECT_EQ(f.valueAt(700), 10);
    EXPECT_EQ(f.undoSteps(), steps + 1);
    EXPECT_EQ(f.time().playheadPositionInMS(), 700);
    f.undo()->undo();
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 2000 }));
}

TEST(TimelineGestures, AClickWithoutMovementSelectsAndMovesThePlayhead)
{
    GestureFixture f;
    f.rowsFor({ { 512, 10 }, { 2000, 20 } });
    const size_t steps = f.undoSteps();
    f.send(QEvent::MouseButtonPress, f.at(f.row, 512));
    f.send(QEvent::MouseButtonRelease, f.at(f.row, 512));
    f.settle();
    EXPECT_EQ(f.keyframes().selectedKeyframes().size(), 1u);
    EXPECT_EQ(f.time().playheadPositionInMS(), 512);
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 512, 2000 }));
    EXPECT_EQ(f.undoSteps(), steps);
}

TEST(TimelineGestures, DragsStopBeforeUnselectedNeighboursAndAtZero)
{
    struct Case {
        const char* name;
        int32_t from;
        int dx;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { "right into the next keyframe", 500, 200, { 950, 1000 } },
        { "left past zero", 500, -200, { 0, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        f.rowsFor({ { c.from, 10 }, { 1000, 20 } });
        f.drag(f.at(f.row, c.from), f.at(f.row, c.from) + QPoint(c.dx, 0));
        EXPECT_EQ(f.times(), c.expected);
    }
}

TEST(TimelineGestures, SelectedKeyframesOneShiftApartKeepTheirValues)
{
    GestureFixture f;
    f.rowsFor({ { 1000, 10 }, { 1050, 20 }, { 3000, 30 } });
    const auto first = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(1000);
    const auto second = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(1050);
    f.keyframes().selectKeyframes({ first, second });
    f.drag(f.at(f.row, 1000), f.at(f.row, 1000) + QPoint(10, 0)); // +50 ms
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 1050, 1100, 3000 }));
    EXPECT_EQ(f.valueAt(1050), 10);
    EXPECT_EQ(f.valueAt(1100), 20);
}

TEST(TimelineGestures, AltDragCopiesAndACopyReleasedOnATickSurvives)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 2000, 20 } });
    f.settle();
    const size_t steps = f.undoSteps();
    f.drag(f.at(f.row, 500), f.at(f.row, 500) + QPoint(60, 0), Qt::AltModifier); // +300 ms, on a tick
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 800, 2000 }));
    EXPECT_EQ(f.valueAt(800), 10);
    EXPECT_EQ(f.undoSteps(), steps + 1);
    f.undo()->undo();
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 2000 }));
}

TEST(TimelineGestures, AltDragCopiesAreDroppedWhereTheyStartedOrOnAnOccupiedTick)
{
    struct Case {
        const char* name;
        int dx;
    };
    const Case cases[] = { { "back on the starting tick", 2 }, { "onto the next keyframe", 300 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        f.rowsFor({ { 500, 10 }, { 2000, 20 } });
        f.drag(f.at(f.row, 500), f.at(f.row, 500) + QPoint(c.dx, 0), Qt::AltModifier);
        EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 2000 }));
    }
}

TEST(TimelineGestures, AltDragCopiesNeverGoBeforeZero)
{
    GestureFixture f;
    f.rowsFor({ { 200, 10 }, { 600, 20 }, { 3000, 30 } });
    const auto k200 = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(200);
    const auto k600 = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(600);
    f.keyframes().selectKeyframes({ k200, k600 });
    // Dragging the later copy far left: the earlier copy stops at 0.
    f.drag(f.at(f.row, 600), f.at(f.row, 600) + QPoint(-200, 0), Qt::AltModifier);
    for (int32_t t : f.times()) {
        EXPECT_GE(t, 0);
    }
    const auto copies = f.keyframes().selectedKeyframesSortedByTimeInMS();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->timeInMS(), 0);
    EXPECT_EQ(copies[1]->timeInMS(), 400);
}

TEST(TimelineGestures, RubberBandSelectsWhatItCoversAndScrolls)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 }, { 6000, 30 } });
    const auto k500 = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(500);
    const auto k1000 = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(1000);
    const QPoint start = f.at(f.row - 1, 300); // on the element row: empty space
    f.send(QEvent::MouseButtonPress, start);
    f.send(QEvent::MouseMove, start + QPoint(1, 0)); // the band starts at the first drag event
    f.send(QEvent::MouseMove, f.at(f.row, 700));
    EXPECT_EQ(f.keyframes().selectedKeyframes(), std::vector<KeyframePtr>{ k500 });
    EXPECT_FALSE(f.overlay()->dragRect().isNull());
    f.send(QEvent::MouseMove, f.at(f.row, 1100));
    EXPECT_EQ(f.keyframes().selectedKeyframes().size(), 2u);
    EXPECT_TRUE(f.keyframes().keyframeIsSelected(k1000));

    // Held beyond the right edge, the band scrolls the tracks 10 points a step.
    const QPoint beyond(f.overlay()->width() + 40, f.at(f.row, 0).y());
    f.send(QEvent::MouseMove, beyond);
    QScrollBar* bar = f.pane.trackScrollView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    f.overlay()->autoscrollStep();
    f.overlay()->autoscrollStep();
    EXPECT_EQ(bar->value(), 20);
    f.send(QEvent::MouseButtonRelease, beyond);
    EXPECT_TRUE(f.overlay()->dragRect().isNull());
    EXPECT_EQ(f.time().playheadPositionInMS() % 50, 0);
    EXPECT_TRUE(f.keyframes().keyframeIsSelected(k500)); // the anchor moved with the scrolling
}

TEST(TimelineGestures, ArrowMovesAreLimitedByTheWholeSelectionAndUndoable)
{
    struct Case {
        const char* name;
        std::vector<int32_t> selected;
        bool right;
        std::vector<int32_t> expected;
    };
    // Keyframes at 500, 1000 and 1050; ticks every 50 ms.
    const Case cases[] = {
        { "left one tick", { 1000, 1050 }, false, { 500, 950, 1000 } },
        { "right blocked by nothing", { 500 }, true, { 550, 1000, 1050 } },
        { "the later keyframe's neighbour blocks", { 500, 1000 }, true, { 500, 1000, 1050 } },
        { "left at zero is refused", { 500 }, false, { 450, 1000, 1050 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        f.rowsFor({ { 500, 10 }, { 1000, 20 }, { 1050, 30 } });
        std::vector<KeyframePtr> selection;
        for (int32_t t : c.selected)
            selection.push_back(f.xTimeline(f.element)->existingKeyframeAtTimeInMS(t));
        f.keyframes().selectKeyframes(selection);
        f.settle();
        const size_t steps = f.undoSteps();
        f.document->updateChangeCount(platform::Document::ChangeType::Cleared);
        c.right ? f.pane.timelineViewShouldMoveRight() : f.pane.timelineViewShouldMoveLeft();
        f.settle();
        EXPECT_EQ(f.times(), c.expected);
        const bool moved = f.times() != std::vector<int32_t>{ 500, 1000, 1050 };
        EXPECT_EQ(f.undoSteps(), steps + (moved ? 1 : 0));
        EXPECT_EQ(f.document->isDocumentEdited(), moved);
    }
}

TEST(TimelineGestures, ArrowLeftStopsAtZero)
{
    GestureFixture f;
    f.rowsFor({ { 0, 10 }, { 1000, 20 } });
    f.keyframes().selectKeyframes({ f.xTimeline(f.element)->existingKeyframeAtTimeInMS(0) });
    f.pane.timelineViewShouldMoveLeft();
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 0, 1000 }));
}

TEST(TimelineGestures, ContextMenuOffersInstantOrTweened)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 } });
    std::unique_ptr<QMenu> menu(f.overlay()->contextMenuForPoint(f.at(f.row, 1000)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Make Instant Keyframe"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(f.xTimeline(f.element)->existingKeyframeAtTimeInMS(1000)->easingMode(), ZLPropertyKeyframeEasingMode::Instant);
    EXPECT_EQ(f.overlay()->contextMenuForPoint(f.at(f.row, 3000)), nullptr);
}

TEST(TimelineGestures, ClickOnATweenSelectsItAndDeleteMakesItInstant)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1500, 20 } });
    f.send(QEvent::MouseButtonPress, f.at(f.row, 1000));
    f.send(QEvent::MouseButtonRelease, f.at(f.row, 1000));
    const auto end = f.xTimeline(f.element)->existingKeyframeAtTimeInMS(1500);
    EXPECT_EQ(f.keyframes().selectedTweens(), std::vector<KeyframePtr>{ end });
    EXPECT_TRUE(f.overlay()->easingPopover()->isVisible());
    f.overlay()->tweenSelectionDidChange(int64_t(ZLPropertyKeyframeEasingMode::EaseIn));
    EXPECT_EQ(end->easingMode(), ZLPropertyKeyframeEasingMode::EaseIn);
    f.overlay()->easingPopover()->hide();
    f.pane.timelineViewShouldDelete();
    EXPECT_EQ(end->easingMode(), ZLPropertyKeyframeEasingMode::Instant);
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 1500 }));
}

TEST(TimelineGestures, RowButtonsAndHeaderControls)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 } });
    const auto timeline = f.xTimeline(f.element);
    std::vector<int64_t> modes;
    for (int i = 0; i < 3; ++i) {
        f.pane.loopModeChanged(timeline);
        modes.push_back(int64_t(timeline->repeatBehavior()));
    }
    EXPECT_EQ(modes, (std::vector<int64_t>{ 1, 2, 0 }));

    f.time().setPlayheadPositionInMS(750);
    f.pane.keyframeButtonPressed(timeline);
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 750, 1000 }));

    f.pane.keyall();
    const auto master = f.project()->animationsManager()->selectedAnimation()->masterKeyframesTimeline();
    ASSERT_TRUE(master->existingKeyframeAtTimeInMS(750));

    std::vector<ZLLiveRecordState> states;
    for (int i = 0; i < 2; ++i) {
        f.pane.recordButtonPressed();
        states.push_back(f.document->liveRecorder()->recordState());
    }
    EXPECT_EQ(states, (std::vector<ZLLiveRecordState>{ ZLLiveRecordState::Armed, ZLLiveRecordState::Off }));
}

TEST(TimelineGestures, AKeyframeOnAKeyAllTimeIsCopiedWithoutAlt)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 2000, 20 } });
    f.project()->animationsManager()->selectedAnimation()->addKeyAll(500);
    f.settle();
    f.drag(f.at(f.row, 500), f.at(f.row, 500) + QPoint(60, 0));
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 500, 800, 2000 }));
}

TEST(TimelineGestures, SkimBarFollowsThePointerUnlessHidden)
{
    struct Case {
        const char* name;
        bool showSkimbar;
        bool playing;
        double expected; // skim bar x after the pointer moved to x = 120
    };
    const Case cases[] = {
        { "shown", true, false, 120 },
        { "switched off", false, false, -10 },
        { "while playing", true, true, -10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        ZLAppPreferences::setShowsTimelineSkimbar(c.showSkimbar);
        f.time().setPlayback(c.playing);
        QMouseEvent move(QEvent::MouseMove, QPointF(120, 100), f.overlay()->mapToGlobal(QPointF(120, 100)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.overlay(), &move);
        EXPECT_NEAR(f.overlay()->skimBarX(), c.expected, 0.5); // the time is truncated to a whole ms
        f.time().setPlayback(false);
        ZLAppPreferences::setShowsTimelineSkimbar(true);
    }
}

TEST(TimelineGestures, AKeyframeHemmedInByCloseNeighboursIsSelectedButNotMoved)
{
    GestureFixture f;
    f.rowsFor({ { 480, 10 }, { 500, 20 }, { 520, 30 } });
    f.send(QEvent::MouseButtonPress, f.at(f.row, 500));
    const std::vector<KeyframePtr> pressed{ f.xTimeline(f.element)->existingKeyframeAtTimeInMS(500) };
    EXPECT_EQ(f.keyframes().selectedKeyframes(), pressed);
    const int32_t clicked = f.time().playheadPositionInMS();
    // The drag that follows neither moves the keyframe nor starts a rubber band.
    f.send(QEvent::MouseMove, f.at(f.row, 500) + QPoint(50, 0));
    f.send(QEvent::MouseMove, f.at(f.row, 500) + QPoint(100, 0));
    f.send(QEvent::MouseButtonRelease, f.at(f.row, 500) + QPoint(100, 0));
    EXPECT_EQ(f.times(), (std::vector<int32_t>{ 480, 500, 520 }));
    EXPECT_EQ(f.keyframes().selectedKeyframes(), pressed);
    EXPECT_EQ(f.time().playheadPositionInMS(), clicked);
}

TEST(TimelineGestures, UpAndDownSelectTheNeighbouringKeyframe)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 }, { 1500, 30 } });
    const auto timeline = f.xTimeline(f.element);
    f.keyframes().selectKeyframes({ timeline->existingKeyframeAtTimeInMS(1000) });
    f.pane.timelineViewShouldMoveUp();
    EXPECT_EQ(f.keyframes().selectedKeyframes(), std::vector<KeyframePtr>{ timeline->existingKeyframeAtTimeInMS(1500) });
    f.pane.timelineViewShouldMoveUp(); // at the end: unchanged
    EXPECT_EQ(f.keyframes().selectedKeyframes(), std::vector<KeyframePtr>{ timeline->existingKeyframeAtTimeInMS(1500) });
    f.keyframes().selectKeyframes({ timeline->existingKeyframeAtTimeInMS(500) });
    f.pane.timelineViewShouldMoveDown();
    EXPECT_EQ(f.keyframes().selectedKeyframes(), std::vector<KeyframePtr>{ timeline->existingKeyframeAtTimeInMS(500) });
}

TEST(TimelineGestures, ThePointerOverTheLoopMarkShowsItsLabel)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 } });
    f.xTimeline(f.element)->setRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior::Forever);
    testsupport::pumpEvents();
    auto* track = qobject_cast<ZLTimelineTrackView*>(f.pane.tableView()->viewAtRow(f.row));
    ASSERT_NE(track, nullptr);
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), f.overlay()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.overlay(), &move);
    };
    hover(f.at(f.row, 1000) + QPoint(20, 0)); // 15 points after the last keyframe begins the mark
    EXPECT_TRUE(track->mouseInLoop());
    hover(f.at(f.row, 1000) + QPoint(60, 0));
    EXPECT_FALSE(track->mouseInLoop());
}

TEST(TimelineGestures, KeysOnTheKeyViewEditTheSelectedKeyframes)
{
    struct Case {
        const char* name;
        Qt::Key key;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { "delete", Qt::Key_Delete, { 1000 } },
        { "right arrow", Qt::Key_Right, { 550, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        f.rowsFor({ { 500, 10 }, { 1000, 20 } });
        f.keyframes().selectKeyframes({ f.xTimeline(f.element)->existingKeyframeAtTimeInMS(500) });
        QTest::keyClick(f.pane.timelineView(), c.key);
        EXPECT_EQ(f.times(), c.expected);
    }
}

TEST(TimelineGestures, KeyAllMarkersAreSelectedAndDeletedInTheRuler)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 1000, 20 } });
    const auto animation = f.project()->animationsManager()->selectedAnimation();
    animation->addKeyAll(1000);
    const auto marker = animation->masterKeyframesTimeline()->existingKeyframeAtTimeInMS(1000);
    ASSERT_TRUE(marker);
    const QPoint onMarker(int(std::lround(f.overlay()->overlayXOfTime(1000))) + 3, 5);
    f.send(QEvent::MouseButtonPress, onMarker);
    f.send(QEvent::MouseButtonRelease, onMarker);
    EXPECT_EQ(f.keyframes().selectedKeyframes(), std::vector<KeyframePtr>{ marker });
    EXPECT_EQ(f.time().playheadPositionInMS(), 1000); // the playhead drag snapped to the tick

    // A click on a row keyframe drops the marker from the selection.
    f.send(QEvent::MouseButtonPress, f.at(f.row, 500));
    f.send(QEvent::MouseButtonRelease, f.at(f.row, 500));
    EXPECT_FALSE(f.keyframes().keyframeIsSelected(marker));

    EXPECT_EQ(f.overlay()->contextMenuForPoint(QPointF(f.overlay()->overlayXOfTime(3000), 5)), nullptr);
    std::unique_ptr<QMenu> menu(f.overlay()->contextMenuForPoint(onMarker));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions()[0]->trigger();
    EXPECT_TRUE(animation->masterKeyframesTimeline()->isEmpty());
}

// Every point of the overlay lies either over the ruler, where a press picks Key All markers and
// drags the playhead, or on the track rows: no strip between the two belongs to neither.
TEST(TimelineGestures, TheRulerBandCoversTheRulerAndRowsStartRightBelowIt)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 } });
    ZLTimelineMarkersOverlay* overlay = f.overlay();
    ZLTimelineTickView* ruler = f.pane.tickView();
    ZLTimelineTable* tracks = f.pane.tableView();
    const int band = ZLTimelineMarkersOverlay::rulerBandHeight;
    const int rowHeight = ZLTimelineViewController::rowHeight;
    EXPECT_EQ(ruler->height(), band);
    EXPECT_EQ(f.pane.labelTableView()->mapToGlobal(QPoint(0, 0)).y(), tracks->mapToGlobal(QPoint(0, 0)).y());
    for (int y = 0; y < band + 2 * rowHeight; ++y) {
        const QPoint at(40, y);
        const bool overRuler = ruler->rect().contains(ruler->mapFromGlobal(overlay->mapToGlobal(at)));
        EXPECT_EQ(overRuler, y < band) << y;
        if (overRuler)
            continue;
        EXPECT_EQ(tracks->rowAtPoint(tracks->mapFromGlobal(overlay->mapToGlobal(at)).y()), (y - band) / rowHeight) << y;
        EXPECT_FLOAT_EQ(f.pane.overlayOffsetFromTopOfRow(overlay, at), float((y - band) % rowHeight)) << y;
    }

    // A press on a Key All marker's x picks the marker up to the last point of the band only.
    const auto animation = f.project()->animationsManager()->selectedAnimation();
    animation->addKeyAll(1000);
    const auto marker = animation->masterKeyframesTimeline()->existingKeyframeAtTimeInMS(1000);
    ASSERT_TRUE(marker);
    const int x = int(std::lround(overlay->overlayXOfTime(1000)));
    const struct {
        int y;
        bool picksMarker;
    } cases[] = { { 0, true }, { band - 1, true }, { band, false }, { band + rowHeight - 1, false } };
    for (const auto& c : cases) {
        f.keyframes().deselectAllKeyframes();
        f.send(QEvent::MouseButtonPress, QPoint(x, c.y));
        f.send(QEvent::MouseButtonRelease, QPoint(x, c.y));
        EXPECT_EQ(f.keyframes().keyframeIsSelected(marker), c.picksMarker) << c.y;
    }
}

// Playback turns the track pages, and the tracks may show a later page when Go to Beginning is
// pressed: after Stop (the playhead is back where playback began) and after Go to Beginning the
// page of the playhead shows again.
TEST(TimelineGestures, StopAndGoToBeginningBringThePlayheadBackIntoView)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 20000, 20 } });
    auto* beginning = f.pane.findChild<QToolButton*>(QStringLiteral("jumpToBeginning"));
    ASSERT_TRUE(beginning);
    QScrollBar* bar = f.pane.trackScrollView()->horizontalScrollBar();
    const struct {
        const char* action;
        std::function<void()> run;
    } cases[] = {
        {"Stop", [&] {
             f.time().setPlayback(true);
             bar->setValue(bar->maximum()); // where playback left the tracks
             f.time().setPlayback(false);
         }},
        {"Go to Beginning", [&] {
             bar->setValue(bar->maximum());
             beginning->click();
         }},
    };
    for (const auto& c : cases) {
        f.time().setPlayheadPositionInMS(20000); // the tracks reach as far as the playhead went
        f.time().setPlayheadPositionInMS(0);
        ASSERT_GT(bar->maximum(), 1000) << c.action;
        c.run();
        EXPECT_EQ(f.time().playheadPositionInMS(), 0) << c.action;
        EXPECT_EQ(bar->value(), 0) << c.action;
    }
}

namespace {

// What a timeline drag left once the pointer moved on with the button up: the keyframes, the
// selection, the playhead, the band, the gesture and undo group still open, and the undo steps.
struct DragOutcome {
    std::vector<int32_t> times;
    std::size_t selected = 0;
    int32_t playhead = -1;
    bool band = false;
    ZLTimelineMarkersOverlay::Gesture gesture = ZLTimelineMarkersOverlay::Gesture::None;
    int openGroups = 0;
    std::size_t undoSteps = 0;
    bool operator==(const DragOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DragOutcome& o)
{
    out << "times";
    for (int32_t t : o.times)
        out << " " << t;
    return out << ", " << o.selected << " selected, playhead " << o.playhead << ", band " << o.band << ", gesture "
               << int(o.gesture) << ", " << o.openGroups << " open groups, " << o.undoSteps << " undo steps";
}

struct MissedReleaseCase {
    const char* what;
    std::function<QPoint(const GestureFixture&)> from;
    std::vector<QPoint> moves; // offsets from the press, passed with the button held
    Qt::KeyboardModifiers modifiers;
};

// Presses, passes the moves and then ends the drag where the last move went: a release, a
// release lost (the pointer then moves on with the button up), a press of the right button or
// a menu popping up, the left button still held. The outcome is read before anything else
// reaches the overlay.
DragOutcome dragThroughTheWindow(const MissedReleaseCase& c, uitest::DragEnd end)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 2000, 20 } });
    f.pane.activateWindow();
    f.settle();
    const uitest::WindowMouse mouse{ f.overlay() };
    const QPoint from = c.from(f);
    mouse.press(from, c.modifiers);
    for (const QPoint& offset : c.moves)
        mouse.move(from + offset);
    const QPoint last = from + (c.moves.empty() ? QPoint() : c.moves.back());
    mouse.endDrag(end, last);
    DragOutcome outcome;
    outcome.times = f.times();
    outcome.selected = f.keyframes().selectedKeyframes().size();
    outcome.playhead = f.time().playheadPositionInMS();
    outcome.band = !f.overlay()->dragRect().isNull();
    outcome.gesture = f.overlay()->gesture();
    outcome.openGroups = f.undo()->groupingLevel();
    f.settle();
    outcome.undoSteps = f.undoSteps();
    // The test's own mouse state lets go of what it pressed.
    mouse.letGo(end, last);
    f.settle();
    return outcome;
}

} // namespace

// A release that another window took (a pop-up closing under the press) never reaches the
// overlay: the first move with the button up ends the drag as the release would have. A press
// of the right button or a pop-up (a context menu, a popover) that interrupts the drag takes its
// release too: the drag ends there.
TEST(TimelineGestures, ADragWhoseReleaseIsTakenEndsWhereItWasInterrupted)
{
    const auto ruler = [](const GestureFixture& f) {
        return QPoint(int(f.time().pointValueFromMS(300)), ZLTimelineMarkersOverlay::rulerBandHeight / 2);
    };
    const MissedReleaseCase cases[] = {
        { "keyframe drag", [](const GestureFixture& f) { return f.at(f.row, 500); }, { { 20, 0 }, { 41, 0 } }, {} },
        { "Alt drag of copies", [](const GestureFixture& f) { return f.at(f.row, 500); }, { { 30, 0 }, { 60, 0 } }, Qt::AltModifier },
        { "keyframe click", [](const GestureFixture& f) { return f.at(f.row, 500); }, {}, {} },
        { "playhead drag on the ruler", ruler, { { 40, 0 }, { 187, 0 } }, {} },
        { "rubber band", [](const GestureFixture& f) { return f.at(f.row - 1, 300); }, { { 1, 0 }, { 100, 20 } }, {} },
        { "click on an empty track", [](const GestureFixture& f) { return f.at(f.row - 1, 312); }, {}, {} },
    };
    for (const MissedReleaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DragOutcome released = dragThroughTheWindow(c, uitest::DragEnd::Released);
        EXPECT_EQ(released.gesture, ZLTimelineMarkersOverlay::Gesture::None);
        EXPECT_EQ(released.openGroups, 0);
        for (const uitest::DragEnd end : { uitest::DragEnd::ReleaseLost, uitest::DragEnd::RightPress, uitest::DragEnd::PopUp })
            EXPECT_EQ(dragThroughTheWindow(c, end), released) << uitest::nameOf(end);
    }
}

// The right button held through a context menu that a left press outside closed leaves the
// window no widget that took a press: the release of a left press made then on the overlay goes
// to no widget. The drag ends once the window has handled that release.
TEST(TimelineGestures, ADragBegunWithTheRightButtonHeldThroughAClosedMenuEndsAtItsRelease)
{
    GestureFixture f;
    f.rowsFor({ { 500, 10 }, { 2000, 20 } });
    f.pane.activateWindow();
    f.settle();
    const uitest::WindowMouse mouse{ f.overlay() };
    const QPoint keyframe = f.at(f.row, 500);
    const QPoint empty = f.at(f.row - 1, 312);
    mouse.pressRight(empty);
    mouse.popUpMenu(empty);
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // The first click closes the menu; the second drags the keyframe, the right button still held.
    mouse.press(empty);
    mouse.release(empty);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    mouse.press(keyframe);
    mouse.move(keyframe + QPoint(20, 0));
    mouse.release(keyframe + QPoint(20, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.overlay()->gesture(), ZLTimelineMarkersOverlay::Gesture::None);
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
    mouse.releaseRight(empty);
    f.settle();
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
}

// A Delete of every keyframe of many rows, chosen by their label rows, and its Undo and Redo:
// the tables end with the rows the timelines give, whether a change was shown row by row or
// with the rest of a flood once the turn was over.
TEST(TimelineGestures, ADeleteOfManyRowsOfKeyframesAndItsUndoLeaveTheRowsOfTheTimelines)
{
    PaneFixture f;
    constexpr int kElements = 30;
    f.undo()->disableUndoRegistration();
    for (int i = 0; i < kElements; ++i) {
        const auto element = f.addElement(QStringLiteral("E%1").arg(i), QPointF(100 + i, 100), QSizeF(20, 20));
        for (int32_t t : { 0, 500, 1000 }) {
            ZLElementKeyframes::setXTranslationAtTimeInMS(*element, t / 10.0 + i + 1, t, false);
            ZLElementKeyframes::setYTranslationAtTimeInMS(*element, -t / 10.0 - 1, t, false);
        }
    }
    f.undo()->enableUndoRegistration();
    f.settle();
    const auto rowsOfTimelines = [&f] { return ZLTimelineRows::rowsForProject(*f.project()); };
    const auto expectTablesShow = [&](size_t rows) {
        f.settle();
        f.settle();
        EXPECT_EQ(f.pane.datasource(), rowsOfTimelines());
        EXPECT_EQ(f.pane.datasource().size(), rows);
        EXPECT_EQ(f.pane.labelTableView()->numberOfRows(), int(rows));
        EXPECT_EQ(f.pane.tableView()->numberOfRows(), int(rows));
    };
    const size_t allRows = 1 + kElements * 3; // the canvas, and each element with its two rows
    expectTablesShow(allRows);

    std::set<int> everyRow;
    for (int row = 1; row < int(allRows); ++row)
        everyRow.insert(row);
    f.pane.labelTableView()->selectRowIndexes(everyRow, false);
    ASSERT_EQ(f.keyframes().selectedKeyframes().size(), size_t(kElements * 2 * 3));
    const size_t steps = f.undoSteps();

    f.pane.timelineViewShouldDelete();
    expectTablesShow(1);
    EXPECT_EQ(f.undoSteps(), steps + 1);
    f.undo()->undo();
    expectTablesShow(allRows);
    EXPECT_NE(f.pane.tableView()->viewAtRow(2), nullptr) << "the visible tracks are drawn again";
    f.undo()->redo();
    expectTablesShow(1);
    f.undo()->undo();
    expectTablesShow(allRows);
}
