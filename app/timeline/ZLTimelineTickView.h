#pragma once
// The ruler above the track column: a labelled major tick at the start of every segment, minor
// ticks in between and a baseline, scrolled with the tracks. Its colour shows the live-record
// and playback state. The layout runs y-up: ticks rise from the bottom edge.
#include "kit/timelines/ZLProjectTimeManagerListeners.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class ZLProjectTimeManager;

class ZLTimelineTickView : public QWidget,
                           public ZLProjectTimeManagerPlayheadListener,
                           public ZLProjectTimeManagerZoomListener {
    Q_OBJECT
public:
    struct Tick {
        float x;
        double heightFraction; // of the ruler's height, from the bottom edge
    };
    struct Label {
        float x; // left edge of the text
        QString text;
    };
    struct Layout {
        std::vector<Tick> ticks;
        std::vector<Label> labels;
    };

    explicit ZLTimelineTickView(QWidget* parent = nullptr);

    // Ticks and labels for a ruler `width` points wide whose left edge shows `scrollOffsetInPts`.
    // Empty for a zoom that is not positive.
    static Layout layoutFor(const ZLProjectTimeManager& timeManager, double scrollOffsetInPts, double width);
    // Height of the minor tick k of n divisions, as a fraction of the ruler's height.
    static double minorTickFraction(int k, int n);

    void setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double scrollOffsetInPts() const { return m_scrollOffsetInPts; }
    void setScrollOffsetInPts(double offset);

    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override { update(); }
    void timeManagerDidUpdateZoom(ZLProjectTimeManager&) override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
    QColor m_backgroundColor = Qt::black;
    double m_scrollOffsetInPts = 0.0;
};
