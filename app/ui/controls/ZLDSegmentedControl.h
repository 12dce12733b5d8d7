#pragma once
// A segmented switch drawn by the application: equal segments, the outer ends rounded, the selected
// segment filled with its item's colour. A click selects the segment under the pointer and then,
// on a later turn of the event loop, emits `action` whatever was hit. `controlEnabled` changes the
// drawing only: a control drawn as disabled still takes clicks.
#include "app/ui/controls/ZLDSegmentItem.h"
#include "app/ui/support/ZLBezierPath.h"

#include <QWidget>
#include <vector>

class ZLDSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit ZLDSegmentedControl(QWidget* parent = nullptr);

    const std::vector<ZLBezierPath>& segmentPaths() const { return m_segmentPaths; }
    const std::vector<ZLDSegmentItem>& segments() const { return m_segments; }
    void setSegments(std::vector<ZLDSegmentItem> segments);
    uint64_t selectedSegment() const { return m_selectedSegment; }
    // Selects without emitting `action`.
    void setSelectedSegment(uint64_t index);
    QColor unselectedColor() const { return m_unselectedColor; }
    void setUnselectedColor(const QColor& color);
    bool controlEnabled() const { return m_controlEnabled; }
    void setControlEnabled(bool enabled);

    // Rebuilds one outline per segment from the current size and segments.
    void updatePaths();

    // The colours and title band a segment is drawn with.
    QColor fillColorOfSegment(size_t index) const;
    QColor textColorOfSegment(size_t index) const;
    QRectF titleRectOfSegment(size_t index) const;

signals:
    void action(ZLDSegmentedControl* control);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<ZLBezierPath> m_segmentPaths;
    std::vector<ZLDSegmentItem> m_segments;
    uint64_t m_selectedSegment = 0;
    QColor m_unselectedColor;
    bool m_controlEnabled = true;
};
