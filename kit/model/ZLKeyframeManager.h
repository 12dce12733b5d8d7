#pragma once
// Which keyframes and which tweens of the timeline editor are selected in one document, and
// the shifting of the selected keyframes in time. Keyframes and tweens are never selected
// together. A tween is named by the keyframe that ends it (whose easing governs the segment).
// The selections keep the order in which entries joined; they hold no entry twice.
// Main thread only.
#include "kit/model/ZLKeyframeManagerSelectionListener.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class ZLKeyedPropertyTimeline;
class ZLProjectTimeManager;
class ZLPropertyKeyframe;

class ZLKeyframeManager {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
    using TweenPtr = std::shared_ptr<ZLPropertyKeyframe>;
    using ListenerPtr = std::shared_ptr<ZLKeyframeManagerSelectionListener>;

    // The allowed range of a shift of the selected keyframes, in ms; 2147483647 as `highest`
    // stands for no upper limit.
    struct MoveDeltaRange {
        int32_t lowest;
        int32_t highest;
        bool operator==(const MoveDeltaRange&) const = default;
    };

    ZLKeyframeManager();
    virtual ~ZLKeyframeManager();
    ZLKeyframeManager(const ZLKeyframeManager&) = delete;
    ZLKeyframeManager& operator=(const ZLKeyframeManager&) = delete;

    // --- keyframes
    const std::vector<KeyframePtr>& selectedKeyframes() const { return m_selectedKeyframes; }
    // Stores the entries without callbacks; null and repeated entries are left out.
    void setSelectedKeyframes(const std::vector<KeyframePtr>& keyframes);
    // Ascending time; equal times in selection order.
    std::vector<KeyframePtr> selectedKeyframesSortedByTimeInMS() const;
    bool keyframeIsSelected(const KeyframePtr& keyframe) const;

    // Deselects every tween, then adds the keyframe unless it is null or already selected.
    void selectKeyframe(const KeyframePtr& keyframe);
    void setSelectionToSingleKeyframe(const KeyframePtr& keyframe);
    // Selects the keyframe and every keyframe of its timeline between the earliest and the
    // latest selected keyframe of that timeline.
    void selectKeyframeByExtendingSelection(const KeyframePtr& keyframe);
    // Makes the keyframe selection equal to the list.
    void selectKeyframes(const std::vector<KeyframePtr>& keyframes);
    void selectAllKeyframesForTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    // Listeners hear of it also when the keyframe was not selected.
    void deselectKeyframe(const KeyframePtr& keyframe);
    virtual void deselectAllKeyframes();

    // --- tweens
    const std::vector<TweenPtr>& selectedTweens() const { return m_selectedTweens; }
    // Stores the entries without callbacks; null and repeated entries are left out.
    void setSelectedTweens(const std::vector<TweenPtr>& tweens);
    bool tweenIsSelected(const TweenPtr& tween) const;
    // Deselects every keyframe, then adds the tween unless it is null or already selected.
    void selectTween(const TweenPtr& tween);
    void setSelectionToSingleTween(const TweenPtr& tween);
    // Listeners hear of it only when the tween was selected.
    void deselectTween(const TweenPtr& tween);
    virtual void deselectAllTweens();

    // --- shifting
    // How far the selected keyframes may move: never before time 0, and no closer to an
    // unselected neighbour than the zoom tick on their own side of it. The range always
    // holds 0, so clamping a drag into it never moves a keyframe past a neighbour.
    MoveDeltaRange moveDeltaForSelectedKeyframes(const ZLProjectTimeManager& timeManager) const;
    // Moves every selected keyframe by `delta` ms through its timeline (undoable, one undo
    // group). Each keyframe is moved as itself, the one furthest along the direction of
    // travel first, so selected keyframes never land on one another. Refused as a whole, with
    // nothing moved, when a new time would lie before 0 or past the 32-bit range, or on an
    // unselected keyframe of the same timeline. Answers whether every keyframe moved.
    bool shiftSelectedKeyframesBy(int32_t delta);

    // --- listeners, held strongly; their owners remove them
    void addSelectionListener(const ListenerPtr& listener);
    void removeSelectionListener(const ZLKeyframeManagerSelectionListener* listener);
    const std::vector<ListenerPtr>& selectionListeners() const { return m_selectionListeners; }
    void setSelectionListeners(const std::vector<ListenerPtr>& listeners) { m_selectionListeners = listeners; }

private:
    struct PlannedMove;
    bool planShift(int32_t delta, std::vector<PlannedMove>& moves) const;
    // Takes every selected keyframe that `drop` answers true for out of the selection in one
    // pass (a selection of 100,000 is not searched once per keyframe), then tells the
    // listeners of each, in selection order.
    template <class Drop>
    void deselectKeyframesWhere(Drop drop);
    void notifyDeselected(const std::vector<KeyframePtr>& keyframes);

    std::vector<TweenPtr> m_selectedTweens;
    std::vector<KeyframePtr> m_selectedKeyframes;
    // The selected keyframes again, for membership tests in constant time.
    std::unordered_set<const ZLPropertyKeyframe*> m_selectedKeyframeSet;
    std::vector<ListenerPtr> m_selectionListeners;
};
