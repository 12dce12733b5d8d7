/*
 * Drives the timeline pane as a user would and hands tests the model behind it. PaneFixture sets
 * up the document first, then attaches and shows the pane, so the pane starts with the animation
 * already selected. A test writes keyframes, finds their row with rowOf(), turns row and time into
 * a point with at(), and passes that point to send() or drag().
 */
#pragma once
// The timeline pane shown offscreen for a new document with an animation selected, elements
// made without undo steps, keyframes written through the model, and mouse events sent straight
// to the overlay at a row and a time.
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineTable.h"
#include "app/timeline/ZLTimelineViewController.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

namespace timelinetest {

using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

struct PaneFixture : editortest::DocumentFixture {
    ZLTimelineViewController pane;

    explicit PaneFixture(bool animate = true)
    {
        if (animate)
            selectAnimation();
        pane.resize(900, 300);
        pane.setWc(wc.get());
        pane.show();
        testsupport::pumpEvents();
    }
    // The pane lets go of the window controller here, while the base fixture that owns wc and the
    // document still exists.
    ~PaneFixture() { pane.setWc(nullptr); }

    ZLProjectTimeManager& time() const { return *document->timeManager(); }
    ZLKeyframeManager& keyframes() const { return *document->keyframeManager(); }
    ZLTimelineMarkersOverlay* overlay() const { return pane.markersOverlay(); }

    // A keyframe of x translation written without an undo step.
    KeyframePtr xKeyframe(const std::shared_ptr<ZLElement>& element, int32_t timeInMS, double value)
    {
        undo()->disableUndoRegistration();
        auto keyframe = ZLElementKeyframes::setXTranslationAtTimeInMS(*element, value, timeInMS, false);
        undo()->enableUndoRegistration();
        testsupport::pumpEvents();
        return keyframe;
    }
    std::shared_ptr<ZLKeyedPropertyTimeline> xTimeline(const std::shared_ptr<ZLElement>& element) const
    {
        return element->timelines()->xPosition();
    }

    // Compares the timeline pointers themselves. The result is -1 when no row shows the timeline,
    // so check it before passing it to at().
    int rowOf(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) const
    {
        const auto& rows = pane.datasource();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].timeline == timeline)
                return int(i);
        return -1;
    }
    // The overlay point at the middle of a row at a time.
    QPoint at(int row, int32_t timeInMS) const
    {
        // Time gives x and the row's middle gives y, both in the table's coordinates. The step
        // through global coordinates allows for the different origins of table and overlay.
        const double x = time().pointValueFromMS(timeInMS);
        const QRect rect = pane.tableView()->rectOfRow(row);
        const QPoint inTable(int(std::lround(x)), rect.top() + rect.height() / 2);
        return overlay()->mapFromGlobal(pane.tableView()->mapToGlobal(inTable));
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {})
    {
        // Qt reports in buttons() what is held after the event, so a release carries none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), overlay()->mapToGlobal(QPointF(at)), button, buttons, modifiers);
        QApplication::sendEvent(overlay(), &event);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        // The first move goes to half the x distance but already to the final y: from x 100 to 141
        // it passes 120.
        send(QEvent::MouseMove, QPoint((from.x() + to.x()) / 2, to.y()), Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
        settle();
    }
};

} // namespace timelinetest
