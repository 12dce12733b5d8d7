#pragma once
// Forwards the model's callbacks (project changes, animations, element and keyframe selection,
// live-record state) to the timeline pane. The model holds some listeners weakly and some
// strongly; the pane owns this forwarder, unregisters it when it lets the document go and
// cuts the link when it is destroyed, so a late callback reaches nothing.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElementSelectionManagerListener.h"
#include "kit/model/ZLKeyframeManagerSelectionListener.h"
#include "kit/timelines/ZLLiveRecordStateListener.h"

class ZLTimelineViewController;

class ZLTimelineModelListener : public ZLChangeListener,
                                public ZLAnimationsManagerChangeListener,
                                public ZLElementSelectionManagerListener,
                                public ZLKeyframeManagerSelectionListener,
                                public ZLLiveRecordStateListener {
public:
    explicit ZLTimelineModelListener(ZLTimelineViewController* pane) : m_pane(pane) {}
    using KeyframePtr = ZLChangeListener::KeyframePtr;
    void disconnect() { m_pane = nullptr; }

    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    // Many children at once: the pane told once.
    void elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementNameChanged(const ElementPtr& element) override;
    void timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedRepeatBehavior(const TimelinePtr& timeline) override;

    void animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;

    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager& manager,
                                                 const std::shared_ptr<ZLElement>& element) override;
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager& manager,
                                                   const std::shared_ptr<ZLElement>& element) override;
    // Many elements selected or deselected in one step: the pane told once.
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager& manager,
                                                   const std::vector<ZLElementSelectionChange>& changes) override;

    void keyframeSelectionManagerDidSelectKeyframe(ZLKeyframeManager&, const ZLKeyframeManagerSelectionListener::KeyframePtr&) override;
    void keyframeSelectionManagerDidDeselectKeyframe(ZLKeyframeManager&, const ZLKeyframeManagerSelectionListener::KeyframePtr&) override;
    void keyframeManagerDidSelectTween(ZLKeyframeManager&, const ZLKeyframeManagerSelectionListener::KeyframePtr&) override;
    void keyframeManagerDidDeselectTween(ZLKeyframeManager&, const ZLKeyframeManagerSelectionListener::KeyframePtr&) override;

    void liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState fromState) override;

private:
    ZLTimelineViewController* m_pane;
};
