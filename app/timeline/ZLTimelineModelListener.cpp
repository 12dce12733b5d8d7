/*
 * Passes model notifications on to the timeline pane: element tree and names, keyframes,
 * animations, selections and live recording. Each handler first tests m_pane and drops the
 * notification when there is none; nothing is queued for a pane that is set later. The handlers
 * keep no state of their own, so the pane sees events in the order they arrive here. Some events
 * keep their arguments, while others shrink to a bare "changed" call that leaves the pane to find
 * out what differs.
 */
#include "app/timeline/ZLTimelineModelListener.h"

#include "app/timeline/ZLTimelineViewController.h"

void ZLTimelineModelListener::elementRemovedSubelementFromIndex(const ElementPtr&, const ElementPtr&, uint64_t)
{
    if (m_pane)
        m_pane->elementTreeChanged();
}

void ZLTimelineModelListener::elementInsertedSubelementAtIndex(const ElementPtr&, const ElementPtr&, uint64_t)
{
    if (m_pane)
        m_pane->elementTreeChanged();
}

// A batch costs the pane one call however many pairs it holds: three children removed together
// give one elementTreeChanged(), while three single removals give three.
void ZLTimelineModelListener::elementRemovedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>&)
{
    if (m_pane)
        m_pane->elementTreeChanged();
}

void ZLTimelineModelListener::elementInsertedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>&)
{
    if (m_pane)
        m_pane->elementTreeChanged();
}

// The pane gets a raw pointer here, which does not keep the element alive once the caller's shared
// pointer is gone.
void ZLTimelineModelListener::elementNameChanged(const ElementPtr& element)
{
    if (m_pane)
        m_pane->elementNameChanged(element.get());
}

// Both pointers must be set, or the event is dropped. They go on as shared pointers, unlike the
// raw ones used for names and repeat behavior.
void ZLTimelineModelListener::timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    if (m_pane && timeline && keyframe)
        m_pane->timelineAddedKeyframe(timeline, keyframe);
}

void ZLTimelineModelListener::timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    if (m_pane && timeline && keyframe)
        m_pane->timelineChangedKeyframe(timeline, keyframe);
}

void ZLTimelineModelListener::timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    if (m_pane && timeline && keyframe)
        m_pane->timelineDeletedKeyframe(timeline, keyframe);
}

// The timeline is not tested for null as in the keyframe handlers, so a null one reaches the pane
// as a null pointer.
void ZLTimelineModelListener::timelineChangedRepeatBehavior(const TimelinePtr& timeline)
{
    if (m_pane)
        m_pane->timelineChangedRepeatBehavior(timeline.get());
}

void ZLTimelineModelListener::animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&)
{
    if (m_pane)
        m_pane->animationManagerDidSelectAnimation();
}

void ZLTimelineModelListener::animationManagerDidRenameAnimation(ZLAnimationsManager&, const AnimationPtr& animation)
{
    if (m_pane)
        m_pane->animationManagerDidRenameAnimation(animation.get());
}

// Selecting and deselecting share one pane method; the flag tells them apart, true here and false
// for a deselection.
void ZLTimelineModelListener::elementSelectionManagerDidSelectElement(ZLElementSelectionManager&,
                                                                      const std::shared_ptr<ZLElement>& element)
{
    if (m_pane)
        m_pane->elementSelectionChanged(element, true);
}

void ZLTimelineModelListener::elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&,
                                                                        const std::shared_ptr<ZLElement>& element)
{
    if (m_pane)
        m_pane->elementSelectionChanged(element, false);
}

// Uses the overload that takes the whole list, so five changes arrive as one call.
void ZLTimelineModelListener::elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&,
                                                                        const std::vector<ZLElementSelectionChange>& changes)
{
    if (m_pane)
        m_pane->elementSelectionChanged(changes);
}

// The four keyframe and tween handlers end in the same call without arguments, so the pane cannot
// tell from it which keyframe changed or whether it was selected or deselected.
void ZLTimelineModelListener::keyframeSelectionManagerDidSelectKeyframe(ZLKeyframeManager&,
                                                                        const ZLKeyframeManagerSelectionListener::KeyframePtr&)
{
    if (m_pane)
        m_pane->keyframeSelectionChanged();
}

void ZLTimelineModelListener::keyframeSelectionManagerDidDeselectKeyframe(ZLKeyframeManager&,
                                                                          const ZLKeyframeManagerSelectionListener::KeyframePtr&)
{
    if (m_pane)
        m_pane->keyframeSelectionChanged();
}

void ZLTimelineModelListener::keyframeManagerDidSelectTween(ZLKeyframeManager&,
                                                            const ZLKeyframeManagerSelectionListener::KeyframePtr&)
{
    if (m_pane)
        m_pane->keyframeSelectionChanged();
}

void ZLTimelineModelListener::keyframeManagerDidDeselectTween(ZLKeyframeManager&,
                                                              const ZLKeyframeManagerSelectionListener::KeyframePtr&)
{
    if (m_pane)
        m_pane->keyframeSelectionChanged();
}

// Only the first state is forwarded; the second is ignored.
void ZLTimelineModelListener::liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState)
{
    if (m_pane)
        m_pane->liveRecordDidChangeState(state);
}
