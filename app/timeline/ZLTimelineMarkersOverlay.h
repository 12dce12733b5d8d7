#pragma once
// The transparent layer over the ruler and the track column that draws the playhead and takes
// the mouse there. A press in the ruler band drags the playhead: the drag follows the pointer,
// scrolls the tracks on a timer while the pointer is held beyond a side edge, and snaps the
// playhead to the closest tick on release. Its layout runs y-up: the ruler band is the top
// `rulerBandHeight` points on screen.
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QScrollArea;
class ZLProjectTimeManager;

class ZLTimelineMarkersOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int rulerBandHeight = 17;
    static constexpr int autoscrollIntervalMs = 10;

    explicit ZLTimelineMarkersOverlay(QWidget* parent = nullptr);

    void setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager);
    // The track scroll view whose horizontal offset the overlay follows and scrolls.
    void setTrackScrollView(QScrollArea* scrollView) { m_trackScrollView = scrollView; }
    // Told the snapped playhead when a playhead drag ends.
    std::function<void(int32_t)> playheadDragEnded;

    bool draggingPlayhead() const { return m_draggingPlayhead; }
    double scrollOffsetInPts() const;
    int32_t timeAtOverlayX(double x) const;
    // Advances an autoscroll step at once (the timer's action).
    void autoscrollStep();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void beginPlayheadDrag(double x);
    void dragPlayheadTo(double x);
    void endPlayheadDrag();
    double documentWidth() const;
    void scrollTo(double x);

    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
    QScrollArea* m_trackScrollView = nullptr;
    QTimer m_autoscrollTimer;
    bool m_draggingPlayhead = false;
    double m_lastX = 0.0;
};
