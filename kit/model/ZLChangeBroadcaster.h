/*
 * Declares the interface through which model objects announce changes, so that they depend on the
 * calls and not on how listeners are stored or reached. An element first brings its own state up
 * to date and then makes the matching post, so a listener that reads the model sees the new
 * values. The plural posts carry one edit of many elements in a single call, and ZLChangeListener
 * breaks them down for listeners that take only single changes.
 */
#pragma once
// The announcing side of the model's change broadcast: pausing, the listener table, and one
// post method per listener callback. ZLProject implements it.
#include "kit/model/ZLChangeListener.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZLChangeBroadcaster {
public:
    using ElementPtr = ZLChangeListener::ElementPtr;
    using TimelinePtr = ZLChangeListener::TimelinePtr;
    using KeyframePtr = ZLChangeListener::KeyframePtr;

    virtual ~ZLChangeBroadcaster() = default;

    virtual void pauseNotifications() = 0;
    virtual void resumeNotifications() = 0;
    virtual bool notificationsArePaused() const = 0;
    virtual void addChangeListener(const std::shared_ptr<ZLChangeListener>& listener) = 0;
    // Takes a plain pointer, so a listener can pass itself even from its destructor, where no
    // shared pointer to it can be made any more.
    virtual void removeChangeListener(const ZLChangeListener* listener) = 0;

    // Posted for a change of the custom class type as well as of the class type.
    virtual void postElementClassTypeChanged(const ElementPtr& element) = 0;
    // The index is the place the child had before it left.
    virtual void postElementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) = 0;
    virtual void postElementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) = 0;
    // Indexes rise through the list and are counted before any of the children left.
    virtual void postElementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) = 0;
    // Each index is the child's place in the finished list, with the whole set inserted.
    virtual void postElementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) = 0;
    virtual void postElementsMoved(const ZLElementMoves& moves) = 0;
    virtual void postElementNameChanged(const ElementPtr& element) = 0;
    virtual void postElementLockStatusChanged(const ElementPtr& element) = 0;
    virtual void postElementHiddenStatusChanged(const ElementPtr& element) = 0;
    virtual void postElementsLockStatusChanged(const std::vector<ElementPtr>& elements) = 0;
    // Hiding or locking a single element is posted through these list forms too, because such a
    // change can spread through its subtree.
    virtual void postElementsHiddenStatusChanged(const std::vector<ElementPtr>& elements) = 0;
    virtual void postElementExpansionStatusChanged(const ElementPtr& element) = 0;
    virtual void postElementPositionChanged(const ElementPtr& element) = 0;
    virtual void postElementBackgroundColorChanged(const ElementPtr& element) = 0;
    // Stands for a change of position as well: an element moves its position together with its
    // anchor point and makes only this post.
    virtual void postElementAnchorPointChanged(const ElementPtr& element) = 0;
    virtual void postElementScaleChanged(const ElementPtr& element) = 0;
    virtual void postElementRotationChanged(const ElementPtr& element) = 0;
    virtual void postElementsPositionChanged(const std::vector<ElementPtr>& elements) = 0;
    virtual void postElementsScaleChanged(const std::vector<ElementPtr>& elements) = 0;
    virtual void postElementsRotationChanged(const std::vector<ElementPtr>& elements) = 0;
    virtual void postElementOpacityChanged(const ElementPtr& element) = 0;
    virtual void postElementContentsChanged(const ElementPtr& element) = 0;
    virtual void postElementChildrenZPositionChanged(const ElementPtr& element) = 0;
    // Posted when a mask is set, replaced or removed.
    virtual void postElementHasMaskChanged(const ElementPtr& element) = 0;
    virtual void postElementImageNameChanged(const ElementPtr& element) = 0;
    virtual void postElementSizeChanged(const ElementPtr& element) = 0;
    virtual void postTimelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) = 0;
    virtual void postTimelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) = 0;
    virtual void postTimelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) = 0;
    virtual void postTimelineChangedRepeatBehavior(const TimelinePtr& timeline) = 0;
    virtual void postTextElementStringChanged(const std::shared_ptr<ZLTextElement>& element) = 0;
    virtual void postTextElementFontChanged(const std::shared_ptr<ZLTextElement>& element) = 0;
    virtual void postTextElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& element) = 0;
    virtual void postTextElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& element) = 0;
    virtual void postTextElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& element) = 0;
    virtual void postCanvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas) = 0;
    virtual void postCanvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas) = 0;
};
