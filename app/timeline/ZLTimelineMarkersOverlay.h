#pragma once
// The transparent layer over the ruler and the track column. It draws the Key All markers with
// their time bars, the playhead and skim bars and the rubber band, and turns the mouse into
// edits: a press in the ruler band drags the playhead; a press on a keyframe selects it and drags
// the keyframe selection (with Alt, or on a Key All time, drags copies); a press on a
// live-recorded run selects the run; a press on a tween selects it and offers the easing chooser;
// a drag that starts elsewhere draws a rubber band that selects the keyframes it covers. Drags
// scroll the tracks on a timer while the pointer is held beyond an edge, and snap to the closest
// tick on release; each drag is one undo step. Coordinates are the widget's own (y down): the
// ruler band is the top `rulerBandHeight` points.
#include "app/timeline/ZLTimelineMarkersOverlayDelegate.h"
#include "app/timeline/ZLTweenSelectorViewControllerDelegate.h"
#include "app/ui/support/ZLDWeakDelegate.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;
class ZLDocument;
class ZLKeyedPropertyTimeline;
class ZLProjectTimeManager;
class ZLPropertyKeyframe;
class ZLTimelineWindow;
class ZLTweenSelectorViewController;

class ZLTimelineMarkersOverlay : public QWidget, public ZLTweenSelectorViewControllerDelegate {
    Q_OBJECT
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
    static constexpr int rulerBandHeight = 17;
    static constexpr int autoscrollIntervalMs = 10;
    static constexpr double rubberBandAutoscrollStep = 10.0;

    // Held: a press that does nothing more until its release.
    enum class Gesture { None, Playhead, Keyframe, Pending, RubberBand, Held };

    explicit ZLTimelineMarkersOverlay(QWidget* parent = nullptr);
    ~ZLTimelineMarkersOverlay() override;

    void setWc(ZLTimelineWindow* wc);
    void setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager);
    // The track scroll view whose offsets the overlay follows and scrolls.
    void setTrackScrollView(QScrollArea* scrollView) { m_trackScrollView = scrollView; }
    void setDelegate(ZLTimelineMarkersOverlayDelegate* delegate)
    {
        m_delegate = ZLDWeakDelegate<ZLTimelineMarkersOverlayDelegate>(delegate);
    }
    // Told the snapped playhead when a playhead drag ends.
    std::function<void(int32_t)> playheadDragEnded;
    // Told where the pointer moves with no button held (none: it left the overlay).
    std::function<void(std::optional<QPointF>)> pointerMoved;

    Gesture gesture() const { return m_gesture; }
    // Ends the gesture in progress as its release would (its undo group closes); the rest of the
    // drag does nothing until the button is released. Undo calls it first.
    void endGestureInProgress();
    bool draggingPlayhead() const { return m_gesture == Gesture::Playhead; }
    QRectF dragRect() const { return m_dragRect; }
    double scrollOffsetInPts() const;
    int32_t timeAtOverlayX(double x) const;
    double overlayXOfTime(int32_t timeInMS) const;
    // Where the skim bar is drawn; -10 while it is hidden.
    double skimBarX() const;
    // Advances an autoscroll step at once (the timer's action).
    void autoscrollStep();

    // The Key All keyframe within 10 points of overlay x, or null.
    KeyframePtr keyframeForX(double x) const;
    // The context menu for a right click at a point; null when there is none.
    QMenu* contextMenuForPoint(QPointF point);
    void deleteSelectedKeyframes();
    void switchTransitionType();
    ZLTweenSelectorViewController* tweenSelectorVC() const { return m_tweenSelectorVC; }
    QWidget* easingPopover() const { return m_easingPopover; }

    // Shift or Ctrl pressed closes the easing chooser; released with tweens selected, it opens
    // at the pointer (tweens gathered with the keys get the chooser then).
    void flagsChanged(Qt::KeyboardModifiers held);
    void tweenSelectionDidChange(int64_t easingMode) override;
    void tweenSelectionShouldDismiss() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct KeyframeDrag {
        KeyframePtr dragged;
        bool duplicating = false;
        bool moved = false;
        int32_t startTime = 0;
        int64_t lower = 0;
        int64_t upper = 0;
        std::vector<KeyframePtr> copies;
    };

    std::shared_ptr<ZLDocument> document() const;
    std::shared_ptr<ZLKeyedPropertyTimeline> masterTimeline() const;
    bool isSetupMode() const;
    void pressLeft(QPointF at, Qt::KeyboardModifiers modifiers);
    void pressTween(const KeyframePtr& tween, QPointF at, Qt::KeyboardModifiers modifiers);

    void beginPlayheadDrag(double x);
    void dragPlayheadTo(double x);
    void autoscrollPlayhead();
    void endPlayheadDrag();

    void beginKeyframeDrag(const KeyframePtr& keyframe, bool duplicating, Qt::KeyboardModifiers modifiers);
    void makeCopies();
    void dragKeyframeTo(double x);
    void shiftDraggedKeyframeTo(int64_t timeInMS);
    void autoscrollKeyframe();
    void endKeyframeDrag();
    void discardCopies();
    void snapSelectedKeyframesToTicks();

    void beginRubberBand(QPointF at);
    void dragRubberBandTo(QPointF at);
    void rubberBandStep(bool periodic);
    void endRubberBand();

    void updateSkim(double x);
    void endSkim();
    void markSelectedElementsDirty();
    void snapPlayheadToTick();
    double documentWidth() const;
    double documentHeight() const;
    void scrollTo(double x, double y);
    void showEasingPopover(QPointF at);
    void closeUndoGroup();
    // What the release of the left button does: the gesture's end.
    void endGesture();

    std::weak_ptr<ZLDocument> m_document;
    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
    ZLDWeakDelegate<ZLTimelineMarkersOverlayDelegate> m_delegate;
    QScrollArea* m_trackScrollView = nullptr;
    QTimer m_autoscrollTimer;
    Gesture m_gesture = Gesture::None;
    double m_lastX = 0.0;
    QPointF m_anchor;
    QPointF m_current;
    QRectF m_dragRect;
    KeyframeDrag m_drag;
    bool m_undoGroupOpen = false;
    ZLTweenSelectorViewController* m_tweenSelectorVC = nullptr;
    QWidget* m_easingPopover = nullptr;
};
