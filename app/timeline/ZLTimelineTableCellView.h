#pragma once
// The label cell of a property row of the timeline: the property's name, its loop button and its
// add-keyframe button. The timeline pane connects the two buttons; the cell only shows state.
#include <QLabel>
#include <QWidget>
#include <memory>

class ZLKeyedPropertyTimeline;
class ZLKeyframeButton;
class ZLLoopButton;

class ZLTimelineTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit ZLTimelineTableCellView(QWidget* parent = nullptr);

    ZLLoopButton* loopButton() const { return m_loopButton; }
    ZLKeyframeButton* keyframeButton() const { return m_keyframeButton; }
    QLabel* propertyLabel() const { return m_propertyLabel; }

    std::shared_ptr<ZLKeyedPropertyTimeline> representedTimeline() const { return m_representedTimeline.lock(); }
    // Shows the timeline's label and, for a repeat behaviour of 0, 1 or 2, its loop mode.
    void setRepresentedTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);

private:
    ZLLoopButton* m_loopButton;
    ZLKeyframeButton* m_keyframeButton;
    std::weak_ptr<ZLKeyedPropertyTimeline> m_representedTimeline;
    QLabel* m_propertyLabel;
};
