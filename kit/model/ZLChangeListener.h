#pragma once
// The receiving side of the model's change broadcast. Every callback is optional: the default
// bodies do nothing.
#include "kit/model/ZLElementMoves.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZLCanvasElement;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLPropertyKeyframe;
class ZLTextElement;

class ZLChangeListener {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

    virtual ~ZLChangeListener() = default;

    virtual void elementClassTypeChanged(const ElementPtr& element) {}
    virtual void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) {}
    virtual void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) {}
    // Several children of one parent left it, or joined it, in one change of the tree (a command
    // on a selection, its undo and redo), each with its index, in the order of the indexes. A
    // listener that does not take the list hears of each child in turn, as single changes would
    // tell it: removals front-most first, insertions in the list's order.
    virtual void elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
    {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            elementRemovedSubelementFromIndex(parent, it->first, it->second);
    }
    virtual void elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
    {
        for (const auto& [child, index] : children)
            elementInsertedSubelementAtIndex(parent, child, index);
    }
    // Children moved in one change of the tree (a command on a selection, its undo and redo),
    // told after the whole move. A listener that does not take the move hears of each child
    // leaving (each parent's front-most first) and then of each arriving, as single removals
    // and insertions would tell it.
    virtual void elementsMoved(const ZLElementMoves& moves)
    {
        for (const ZLElementMoves::Run& run : moves.leaving) {
            for (auto it = run.children.rbegin(); it != run.children.rend(); ++it)
                elementRemovedSubelementFromIndex(run.parent, it->first, it->second);
        }
        for (const ZLElementMoves::Run& run : moves.arriving) {
            for (const auto& [child, index] : run.children)
                elementInsertedSubelementAtIndex(run.parent, child, index);
        }
    }
    virtual void elementNameChanged(const ElementPtr& element) {}
    virtual void elementLockStatusChanged(const ElementPtr& element) {}
    virtual void elementHiddenStatusChanged(const ElementPtr& element) {}
    // The lock or hidden status of many elements changed in one edit (a command on a selection,
    // a group with all it holds, an undo of either). A listener that does not take the list
    // hears of each element in turn.
    virtual void elementsLockStatusChanged(const std::vector<ElementPtr>& elements)
    {
        for (const ElementPtr& element : elements)
            elementLockStatusChanged(element);
    }
    virtual void elementsHiddenStatusChanged(const std::vector<ElementPtr>& elements)
    {
        for (const ElementPtr& element : elements)
            elementHiddenStatusChanged(element);
    }
    virtual void elementExpansionStatusChanged(const ElementPtr& element) {}
    virtual void elementPositionChanged(const ElementPtr& element) {}
    virtual void elementBackgroundColorChanged(const ElementPtr& element) {}
    virtual void elementAnchorPointChanged(const ElementPtr& element) {}
    virtual void elementScaleChanged(const ElementPtr& element) {}
    virtual void elementRotationChanged(const ElementPtr& element) {}
    // The position, scale or rotation of many elements changed in one edit (a move of a gesture
    // on a selection, its undo and redo); an element changed twice may be listed twice. A
    // listener that does not take the list hears of each element in turn.
    virtual void elementsPositionChanged(const std::vector<ElementPtr>& elements)
    {
        for (const ElementPtr& element : elements)
            elementPositionChanged(element);
    }
    virtual void elementsScaleChanged(const std::vector<ElementPtr>& elements)
    {
        for (const ElementPtr& element : elements)
            elementScaleChanged(element);
    }
    virtual void elementsRotationChanged(const std::vector<ElementPtr>& elements)
    {
        for (const ElementPtr& element : elements)
            elementRotationChanged(element);
    }
    virtual void elementOpacityChanged(const ElementPtr& element) {}
    virtual void elementContentsChanged(const ElementPtr& element) {}
    virtual void elementChildrenZPositionChanged(const ElementPtr& element) {}
    virtual void elementHasMaskChanged(const ElementPtr& element) {}
    virtual void elementImageNameChanged(const ElementPtr& element) {}
    virtual void elementSizeChanged(const ElementPtr& element) {}
    virtual void timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) {}
    virtual void timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) {}
    virtual void timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) {}
    virtual void timelineChangedRepeatBehavior(const TimelinePtr& timeline) {}
    virtual void textElementStringChanged(const std::shared_ptr<ZLTextElement>& element) {}
    virtual void textElementFontChanged(const std::shared_ptr<ZLTextElement>& element) {}
    virtual void textElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& element) {}
    virtual void textElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& element) {}
    virtual void textElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& element) {}
    virtual void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas) {}
    virtual void canvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas) {}
};
