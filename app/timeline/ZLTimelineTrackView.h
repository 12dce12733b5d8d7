#pragma once
// The track cell of one property row: keyframe diamonds (rings for instant ones, filled when
// selected), the eased tween curves between them, the waves of live-recorded runs and the loop
// mark after the last keyframe. It takes no clicks: the markers overlay above edits the rows.
// Drawing runs y-up: y = 0 is the row's bottom edge; x is timeline x (zoom × ms, no scroll).
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <memory>

class QPainter;
class ZLDocument;
class ZLKeyedPropertyTimeline;
class ZLPropertyKeyframe;
class ZLTimelineWindow;

class ZLTimelineTrackView : public QWidget {
    Q_OBJECT
public:
    static constexpr double loopMarkWidth = 28.0;
    static constexpr double loopMarkHeight = 15.0;
    static constexpr double loopMarkGap = 15.0;

    explicit ZLTimelineTrackView(QWidget* parent = nullptr);

    void setWc(ZLTimelineWindow* wc);
    std::shared_ptr<ZLKeyedPropertyTimeline> timeline() const { return m_timeline.lock(); }
    void setTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    void updateLayout() { update(); }

    bool mouseInLoop() const { return m_mouseInLoop; }
    void setMouseInLoop(bool inLoop);
    // The loop mark's rectangle in widget coordinates (y-down), empty without repeating.
    QRectF loopMarkRect() const;

    // The row colour of a property type; none for z position and Key All.
    static std::optional<QColor> colorForPropertyType(int64_t propertyType);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Painting;
    double xOfTime(int32_t timeInMS) const;
    void drawTween(Painting& p, const ZLPropertyKeyframe* previous, const std::shared_ptr<ZLPropertyKeyframe>& tween) const;
    void drawKeyframe(Painting& p, const std::shared_ptr<ZLPropertyKeyframe>& keyframe) const;
    void drawLiveRecord(Painting& p, int32_t start, int32_t end, bool selected) const;
    void drawLoop(Painting& p, double x) const;
    double loopMarkX() const;

    std::weak_ptr<ZLDocument> m_document;
    std::weak_ptr<ZLKeyedPropertyTimeline> m_timeline;
    bool m_mouseInLoop = false;
};
