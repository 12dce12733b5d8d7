/*
 * Drives a whole timeline pane on a real document and checks that the time manager, the stored
 * preferences and the widgets agree. The TimelinePane fixture attaches and shows the pane, and its
 * tests send mouse events to the markers overlay or call the pane and the time manager directly;
 * the pop-up tests build a PaneFixture instead. Until a test zooms, the scale is 0.2 points per
 * millisecond, so x = 100 means 500 ms. Layout, timers and pop-ups need the event loop, so events
 * are pumped before their effects are read.
 */
#include "app/timeline/ZLTimelineViewController.h"

#include "app/timeline/ZLAnimationTableCellView.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLEasingStyleButton.h"
#include "app/timeline/ZLTimelineTickView.h"
#include "app/timeline/ZLTimelineTimeLabel.h"
#include "tests/app/timeline/TimelineTestSupport.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "tests/app/ui/UiTestEvents.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class TimelinePane : public ::testing::Test, public shelltest::DocumentFixture {
protected:
    void SetUp() override
    {
        // The size is set before the pane is shown, and the pumped events let the layout settle,
        // since tests read widths and scroll offsets from it.
        pane.resize(600, 200);
        pane.setWc(wc.get());
        pane.show();
        testsupport::pumpEvents();
    }
    // Detaches the pane while the document still exists. The pane itself is destroyed later, after
    // TearDown but before the fixture's base classes.
    void TearDown() override { pane.setWc(nullptr); }

    ZLProjectTimeManager& time() const { return *document->timeManager(); }
    ZLProjectPreferences& preferences() const { return *document->project()->preferences(); }
    ZLTimelineMarkersOverlay* overlay() const { return pane.markersOverlay(); }
    // Horizontal offset in points; adding it to an x in the overlay gives the position along the
    // whole track.
    int scrollOffset() const { return pane.trackScrollView()->horizontalScrollBar()->value(); }

    ZLTimelineViewController pane;
};

} // namespace

TEST_F(TimelinePane, OpensAtTheInitialStepAndZoomsByTableSteps)
{
    EXPECT_EQ(pane.zoomSlider()->value(), 7);
    EXPECT_FLOAT_EQ(time().zoomInPointsPerMillisecond(), 0.2f);

    // Twelve steps up from 7 would pass the end of the table, so this also checks the stop at 16,
    // the last entry.
    for (int i = 0; i < 12; ++i)
        pane.timelineViewShouldZoomIn();
    EXPECT_EQ(pane.zoomSlider()->value(), 16);
    EXPECT_FLOAT_EQ(time().zoomInPointsPerMillisecond(), 1.1f);
    // The preference stores the slider's index, not the zoom in points per millisecond.
    EXPECT_EQ(preferences().timelineZoomLevel(), 16.0);

    // Twenty steps from 16 would go below the first entry; the zoom has to stop at 0.01 and not
    // reach zero.
    for (int i = 0; i < 20; ++i)
        pane.timelineViewShouldZoomOut();
    EXPECT_EQ(pane.zoomSlider()->value(), 0);
    EXPECT_FLOAT_EQ(time().zoomInPointsPerMillisecond(), 0.01f);
    EXPECT_EQ(preferences().timelineZoomLevel(), 0.0);
}

TEST_F(TimelinePane, ZoomToFitWithNothingToFitKeepsTheZoom)
{
    // Leaves the initial step first, so that falling back to the default 0.2 could not pass for
    // keeping the zoom.
    pane.timelineViewShouldZoomIn();
    pane.timelineViewShouldZoomToFit(); // no animation, playhead at 0
    EXPECT_EQ(pane.zoomSlider()->value(), 8);
    EXPECT_FLOAT_EQ(time().zoomInPointsPerMillisecond(), 0.3f);
    pane.update();
    testsupport::pumpEvents(); // the ruler still draws

    time().setPlayheadPositionInMS(2000);
    pane.timelineViewShouldZoomToFit();
    // With no animation the playhead gives the duration. The zoom becomes the exact ratio and not
    // a table entry: a width of 500 would give 500 / 2000 = 0.25, between the entries 0.2 and 0.3.
    const float expected = float(pane.trackScrollView()->width()) / 2000.0f;
    EXPECT_FLOAT_EQ(time().zoomInPointsPerMillisecond(), expected);
}

TEST_F(TimelinePane, TimeLabelFollowsThePlayhead)
{
    time().setPlayheadPositionInMS(61234);
    EXPECT_EQ(pane.timeLabel()->text(), QLatin1String("01:01.23"));
    pane.jumpToBeginning();
    EXPECT_EQ(pane.timeLabel()->text(), QLatin1String("00:00.00"));
}

TEST_F(TimelinePane, PlayheadDragSnapsToATickAndIsStored)
{
    // A press at y = 5 is on the ruler, where it starts a playhead drag.
    uitest::mousePress(overlay(), QPoint(100, 5));
    EXPECT_TRUE(overlay()->draggingPlayhead());
    EXPECT_EQ(time().playheadPositionInMS(), time().msFromPointValue(100)); // about 500 ms
    uitest::sendMouse(overlay(), QEvent::MouseMove, QPoint(153, 5));
    // Snapping waits for the release: 152 points is about 760 ms, which the release then moves to
    // the nearest tick, 750.
    EXPECT_EQ(time().playheadPositionInMS(), time().msFromPointValue(152)); // one point left of the pointer
    uitest::mouseRelease(overlay(), QPoint(153, 5));
    EXPECT_FALSE(overlay()->draggingPlayhead());
    EXPECT_EQ(time().playheadPositionInMS(), 750); // ticks every 50 ms at this zoom
    EXPECT_EQ(preferences().timelinePlayheadPosition(), 750);
    EXPECT_EQ(time().skimPositionInMS(), 750);
}

TEST_F(TimelinePane, PlayheadDragBeyondTheRightEdgeScrollsOnTheTimer)
{
    uitest::mousePress(overlay(), QPoint(100, 5));
    const int beyond = 30;
    uitest::sendMouse(overlay(), QEvent::MouseMove, QPoint(overlay()->width() + beyond, 5));
    // Outside the view only the timer moves it.
    EXPECT_EQ(time().playheadPositionInMS(), time().msFromPointValue(100));

    // Waits for real timer runs, as no further mouse events are sent while the pointer rests
    // outside.
    testsupport::pumpEventsUntil([&] { return scrollOffset() >= 2 * beyond; });
    EXPECT_GE(scrollOffset(), 2 * beyond);
    // The playhead is held at the last visible point, so its expected time follows from the offset
    // reached, not from the pointer.
    const int32_t expected = time().msFromPointValue(scrollOffset() + overlay()->width() - 1.0);
    // The margin of 150 ms equals 30 points at this zoom, the distance of the pointer beyond the
    // edge.
    EXPECT_NEAR(time().playheadPositionInMS(), expected, 150); // the timer may have run once more

    uitest::mouseRelease(overlay(), QPoint(overlay()->width() + beyond, 5));
    const int32_t released = time().playheadPositionInMS();
    // Released outside the view, the playhead must still land on a 50 ms tick, and that snapped
    // time is the one stored.
    EXPECT_EQ(released % 50, 0);
    EXPECT_EQ(preferences().timelinePlayheadPosition(), released);
    const int offsetAfterRelease = scrollOffset();
    testsupport::pumpEvents();
    EXPECT_EQ(scrollOffset(), offsetAfterRelease); // the timer stopped
}

TEST_F(TimelinePane, PressOnEmptyRowSpaceSnapsThePlayheadToATick)
{
    // A y of 60 is among the rows, below the ruler; 515 is nearer to the tick at 500 than to the
    // one at 550.
    uitest::mouseClick(overlay(), QPoint(103, 60)); // 515 ms; ticks every 50 ms
    EXPECT_EQ(time().playheadPositionInMS(), 500);
    EXPECT_FALSE(overlay()->draggingPlayhead());
}

// Playback that runs to the end of the animation clock stops by itself: the button offers Play
// again, and playing again starts from the playhead.
TEST_F(TimelinePane, PlaybackThatReachesTheEndOfTheClockLeavesTheButtonAtPlay)
{
    auto* play = pane.findChild<QToolButton*>(QStringLiteral("playPauseButton"));
    ASSERT_TRUE(play);
    // Starting 40 ms before the end lets playback run out by itself within a short wait.
    const int32_t nearTheEnd = ZLCompositionManager::fullCompositionDurationInMS - 40;
    time().setPlayheadPositionInMS(nearTheEnd);
    play->click();
    EXPECT_TRUE(time().isPlayingBack());
    EXPECT_TRUE(play->isChecked());
    EXPECT_EQ(play->toolTip(), QStringLiteral("Stop"));

    // Nothing clicks the button here; it has to change because the time manager stopped.
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !time().isPlayingBack(); }));
    EXPECT_FALSE(play->isChecked());
    EXPECT_EQ(play->toolTip(), QStringLiteral("Play"));
    const auto clock = document->compositionManager()->timingPlayer();
    EXPECT_EQ(clock->rate(), 0.0);
    // Stopping puts the clock back where playback began instead of leaving it at the end, which is
    // what makes the next Play possible.
    EXPECT_EQ(clock->currentTimeInMilliseconds(), nearTheEnd);

    play->click();
    EXPECT_TRUE(time().isPlayingBack());
    EXPECT_TRUE(play->isChecked());
    // The clock is running again and may already have advanced, so only a lower limit can be
    // checked.
    EXPECT_GE(time().playheadPositionInMS(), nearTheEnd);
    play->click();
    EXPECT_FALSE(time().isPlayingBack());
    // A stop by the button returns the clock to the same starting point as a stop at the end.
    EXPECT_EQ(clock->currentTimeInMilliseconds(), nearTheEnd);
}

// While playing, the tracks turn the page when the playhead leaves the visible part.
TEST_F(TimelinePane, TheTracksFollowThePlayheadWhilePlaying)
{
    const double visible = pane.trackScrollView()->viewport()->width();
    ASSERT_GT(visible, 0.0);
    EXPECT_EQ(scrollOffset(), 0);
    time().setPlayback(true);
    // Three visible widths along the track is well outside the page shown at offset 0.
    const int32_t far = time().msFromPointValue(3.0 * visible);
    time().setPlayheadPositionInMS(far); // the clock goes on from there
    // Runs a playback step directly, so the result does not depend on when the next frame arrives.
    time().playbackProgressDisplayLinkUpdate();
    // Read again after the step because the running clock may have moved past the time set above.
    // This x and the scroll offset are both measured from the start of the track, so they compare
    // directly.
    const double x = time().pointValueFromMS(time().playheadPositionInMS());
    EXPECT_GT(scrollOffset(), 0);
    EXPECT_GE(x, scrollOffset());
    EXPECT_LE(x, scrollOffset() + visible);

    // Within the visible part nothing scrolls.
    const int offset = scrollOffset();
    // The page turn has to leave room to the right of the playhead, or this small advance would
    // scroll again.
    time().playbackProgressDisplayLinkUpdate();
    EXPECT_EQ(scrollOffset(), offset);
    time().setPlayback(false);
}

// The easing pop-up opens above its button, leaving the ruler and the time in sight.
TEST(ZLTimelineEasingPopUp, OpensAboveTheRulerAndTheTime)
{
    timelinetest::PaneFixture fx;
    // Leaves 300 points above the pane for the pop-up to open into.
    fx.pane.move(0, 300);
    testsupport::pumpEvents();
    fx.pane.easingButtonPressed();
    testsupport::pumpEvents();
    const QWidget* popUp = fx.pane.findChild<QWidget*>(QStringLiteral("easingPopover"));
    ASSERT_TRUE(popUp && popUp->isVisible());
    // The frame geometry of a top-level window is in screen coordinates, so the pane's widgets are
    // mapped to the screen before comparing.
    const auto globalRect = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
    EXPECT_FALSE(popUp->frameGeometry().intersects(globalRect(fx.pane.tickView())));
    EXPECT_FALSE(popUp->frameGeometry().intersects(globalRect(fx.pane.timeLabel())));
    fx.pane.easingButtonPressed();
}

// A rename typed in the animations pop-up and ended with Return hands the pointer back: the very
// next click on the ruler, delivered as the window system delivers it, moves the playhead.
TEST(ZLTimelineRenamePopUp, TheFirstClickOnTheRulerAfterARenameMovesThePlayhead)
{
    timelinetest::PaneFixture fx;
    fx.pane.presentRename();
    ZLAnimationTableCellView* editing = nullptr;
    // The editable cell may appear only after some events have run, so the search is repeated
    // until one is found.
    testsupport::pumpEventsUntil([&] {
        for (auto* cell : fx.pane.findChildren<ZLAnimationTableCellView*>())
            if (cell->isEditable())
                editing = cell;
        return editing != nullptr;
    });
    ASSERT_NE(editing, nullptr);
    // The typed text has to replace the old name entirely, as the name is compared with exactly
    // Walk.
    QTest::keyClicks(editing->animationNameLabel(), QStringLiteral("Walk"));
    QTest::keyClick(editing->animationNameLabel(), Qt::Key_Return);
    testsupport::pumpEvents();
    ASSERT_EQ(fx.document->project()->animationsManager()->selectedAnimation()->name(), QStringLiteral("Walk"));

    ASSERT_EQ(fx.time().playheadPositionInMS(), 0);
    // 750 ms is itself a tick, so snapping keeps it. Cutting x to a whole point loses less than 5
    // ms, too little to reach another tick.
    const QPoint onRuler = fx.overlay()->mapToGlobal(QPoint(int(fx.overlay()->overlayXOfTime(750)), 5));
    QWidget* window = fx.pane.window();
    // Sent to the native window and not to the overlay: a pop-up still holding the mouse would
    // swallow this click, whereas an event sent straight to the overlay would get past it.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(onRuler));
    testsupport::pumpEvents();
    EXPECT_EQ(fx.time().playheadPositionInMS(), 750);
    EXPECT_FALSE(fx.overlay()->draggingPlayhead());
    EXPECT_FALSE(fx.pane.findChild<QWidget*>(QStringLiteral("animationsPopover"))->isVisible());
}

// A click on the button that opened the animations pop-up only closes it.
TEST(ZLTimelineRenamePopUp, AClickOnItsButtonClosesThePopUp)
{
    timelinetest::PaneFixture fx;
    fx.pane.showAnimationsPopover();
    testsupport::pumpEvents();
    const QWidget* popUp = fx.pane.findChild<QWidget*>(QStringLiteral("animationsPopover"));
    ASSERT_TRUE(popUp->isVisible());
    const QWidget* button = fx.pane.findChild<QWidget*>(QStringLiteral("chooseTimelineButton"));
    QWidget* window = fx.pane.window();
    const QPoint onButton = button->mapToGlobal(button->rect().center());
    // Goes through the window so that the pop-up sees the click as well as the button under it. If
    // the same click closed the pop-up and then also triggered the button, it would be open again
    // at the check below.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(onButton));
    testsupport::pumpEvents();
    EXPECT_FALSE(popUp->isVisible());
}
