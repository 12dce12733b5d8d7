// A click or a drag on the canvas that begins while the animations pop-over is up does what it
// does without the pop-over: the pop-over closes and passes the press on; the moves and the
// release that still reach the pop-over's window (a quick click's release comes before the window
// system has let its grab go) go on to the pressed canvas; and a gesture whose release went
// nowhere ends at the first move made with the button up, so no gesture outlives its button.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/timeline/ZLAnimationTableCellView.h"
#include "app/timeline/ZLTimelineViewController.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <QWindow>
#include <ostream>
#include <gtest/gtest.h>

namespace {

struct PopoverWindow : editortest::DocumentFixture {
    ZLDWindow* window = nullptr;
    std::shared_ptr<ZLElement> element = addElement(QStringLiteral("A"), {300, 300}, {120, 120});

    PopoverWindow()
    {
        selectAnimation();
        undo()->removeAllActions();
        window = showWindow();
        settle();
        tick();
    }

    ZLDEditorView* canvasView() const
    {
        return dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC())->editorView();
    }
    ZLTimelineViewController* timelinePane() const
    {
        return dynamic_cast<ZLTimelineViewController*>(wc->documentSplitView()->timelineVC());
    }
    QWidget* popover() const { return timelinePane()->findChild<QWidget*>(QStringLiteral("animationsPopover")); }

    // The animations pop-over up with its name field being edited, as on the first switch to
    // animate mode.
    void openPopoverForRename() const
    {
        timelinePane()->presentRename();
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] {
            for (auto* cell : timelinePane()->findChildren<ZLAnimationTableCellView*>())
                if (cell->isEditable())
                    return true;
            return false;
        }));
        ASSERT_TRUE(popover() && popover()->isVisible());
    }

    // The place of a canvas point on the screen.
    QPoint onScreen(const QPointF& canvasPoint) const
    {
        return canvasView()->mapToGlobal(canvasView()->editorLayer()->convertCanvasPointToEditor(canvasPoint).toPoint());
    }
    // Where an event of the window system for a screen point goes: the document window, or the
    // pop-over's own window, which keeps the grab of a press for a moment after it closed.
    // A move with no button held that the window system delivers to the window (the release that
    // should have come first went elsewhere).
    static void moveWithTheButtonUp(QWindow* to, const QPoint& global)
    {
        const QPointF local = to->mapFromGlobal(QPointF(global));
        QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &move);
    }
    static void send(QWindow* to, QEvent::Type type, const QPoint& global)
    {
        const QPoint local = to->mapFromGlobal(global);
        if (type == QEvent::MouseButtonPress)
            QTest::mousePress(to, Qt::LeftButton, {}, local);
        else if (type == QEvent::MouseButtonRelease)
            QTest::mouseRelease(to, Qt::LeftButton, {}, local);
        else
            QTest::mouseMove(to, local);
    }

    QPointF translation() const { return ZLElementKeyframes::translationAtTimeInMS(*element, document->timeManager()->playheadPositionInMS()); }
    int translationKeyframes() const
    {
        const auto timelines = element->timelines();
        return timelines ? timelines->xPosition()->keyframesCount() + timelines->yPosition()->keyframesCount() : 0;
    }
};

// What a gesture left: the element's translation and keyframes, the selection, whether a gesture
// was still running after the release and after the pointer moved on, and the undo steps at the end.
struct Outcome {
    QPointF translation;
    int keyframes = 0;
    std::size_t undoSteps = 0;
    bool selected = false;
    bool gestureAfterRelease = true;
    QPointF translationAfterMovingOn;
    bool gestureAfterMovingOn = true;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "translation " << o.translation.x() << "," << o.translation.y() << ", " << o.keyframes << " keyframes, "
               << o.undoSteps << " undo steps, selected " << o.selected << ", gesture after release "
               << o.gestureAfterRelease << ", translation after moving on " << o.translationAfterMovingOn.x() << ","
               << o.translationAfterMovingOn.y() << ", gesture after moving on " << o.gestureAfterMovingOn;
}

// Where the moves and the release after the press go.
enum class After { ToTheWindow, ToThePopover, ReleaseLost };

// Presses on the element, passes `moves` with the button held and releases, then moves on with
// the button up. With the pop-over up, the moves and the release go to the pop-over's window when
// asked, as a quick click's release does; a lost release never comes, and the pointer moves on.
Outcome gesture(bool popoverUp, After after, const std::vector<QPointF>& moves)
{
    PopoverWindow fx;
    QWindow* documentWindow = fx.window->windowHandle();
    QWindow* later = documentWindow;
    if (popoverUp) {
        fx.openPopoverForRename();
        if (after == After::ToThePopover)
            later = fx.popover()->windowHandle();
    }
    EXPECT_TRUE(later);
    PopoverWindow::send(documentWindow, QEvent::MouseButtonPress, fx.onScreen({300, 300}));
    EXPECT_FALSE(fx.popover()->isVisible());
    for (const QPointF& point : moves)
        PopoverWindow::send(later, QEvent::MouseMove, fx.onScreen(point));
    const QPoint end = fx.onScreen(moves.empty() ? QPointF(300, 300) : moves.back());
    if (after != After::ReleaseLost)
        PopoverWindow::send(later, QEvent::MouseButtonRelease, end);
    fx.settle();
    Outcome outcome;
    outcome.translation = fx.translation();
    outcome.keyframes = fx.translationKeyframes();
    outcome.selected = fx.selection()->elementIsSelected(fx.element);
    outcome.gestureAfterRelease = fx.canvasView()->currentGesture() != nullptr;
    for (const QPointF& point : {QPointF(500, 420), QPointF(520, 440)}) {
        if (after == After::ReleaseLost)
            PopoverWindow::moveWithTheButtonUp(documentWindow, fx.onScreen(point));
        else
            PopoverWindow::send(documentWindow, QEvent::MouseMove, fx.onScreen(point));
    }
    fx.settle();
    outcome.translationAfterMovingOn = fx.translation();
    outcome.gestureAfterMovingOn = fx.canvasView()->currentGesture() != nullptr;
    outcome.undoSteps = fx.undoSteps();
    // The test's own mouse state lets go of the button it pressed.
    if (after == After::ReleaseLost)
        PopoverWindow::send(documentWindow, QEvent::MouseButtonRelease, fx.onScreen({520, 440}));
    return outcome;
}

TEST(ZLDPopoverClickThrough, AClickOrADragBegunWhileThePopoverIsUpDoesWhatItDoesWithout)
{
    struct Case {
        const char* what;
        std::vector<QPointF> moves; // canvas points the pointer passes with the button held
        After after;
    };
    const Case cases[] = {
        {"quick click, release to the window", {}, After::ToTheWindow},
        {"quick click, release to the pop-over", {}, After::ToThePopover},
        {"quick click, release lost", {}, After::ReleaseLost},
        {"drag, moves and release to the window", {{320, 310}, {340, 320}}, After::ToTheWindow},
        {"drag, moves and release to the pop-over", {{320, 310}, {340, 320}}, After::ToThePopover},
        {"drag, release lost", {{320, 310}, {340, 320}}, After::ReleaseLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome without = gesture(false, After::ToTheWindow, c.moves);
        EXPECT_TRUE(without.selected);
        EXPECT_FALSE(without.gestureAfterRelease);
        EXPECT_EQ(without.undoSteps, c.moves.empty() ? 0u : 1u);
        Outcome with = gesture(true, c.after, c.moves);
        // A lost release leaves the gesture running until the pointer moves on; nothing else differs.
        if (c.after == After::ReleaseLost) {
            EXPECT_TRUE(with.gestureAfterRelease);
            with.gestureAfterRelease = false;
        }
        EXPECT_EQ(with, without);
    }
}

} // namespace
