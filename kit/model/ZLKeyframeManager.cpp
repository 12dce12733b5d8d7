/*
 * Holds the selected keyframes and the selected tweens, reports changes to listeners and shifts
 * the selected keyframes in time. Selecting a keyframe drops the tweens and selecting a tween
 * drops the keyframes, whereas setSelectedKeyframes and setSelectedTweens replace one list
 * silently and leave the other alone. Keyframes are kept twice, in a vector for order and
 * ownership and in a set of raw pointers for quick lookup, and the two must change together. A
 * shift is planned in full before the first keyframe moves.
 */
#include "kit/model/ZLKeyframeManager.h"

#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>
#include <limits>

namespace {

// Held as 64-bit values so that comparisons and clamps with 64-bit times need no narrowing.
constexpr int64_t kMinInt32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

template <class T>
bool contains(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    return item && std::find(list.begin(), list.end(), item) != list.end();
}

// The first occurrence keeps its place: a, null, b, a becomes a, b.
template <class T>
std::vector<std::shared_ptr<T>> withoutNullsAndRepeats(const std::vector<std::shared_ptr<T>>& list)
{
    std::vector<std::shared_ptr<T>> result;
    std::unordered_set<const T*> seen;
    for (const std::shared_ptr<T>& item : list) {
        if (item && seen.insert(item.get()).second)
            result.push_back(item);
    }
    return result;
}

} // namespace

// One keyframe's part in a shift. The starting time is noted while planning and decides the order
// of the moves.
struct ZLKeyframeManager::PlannedMove {
    KeyframePtr keyframe;
    std::shared_ptr<ZLKeyedPropertyTimeline> timeline;
    int32_t fromTimeInMS;
    int32_t toTimeInMS;
};

ZLKeyframeManager::ZLKeyframeManager() = default;

ZLKeyframeManager::~ZLKeyframeManager() = default;

// ---------------------------------------------------------------------------------------------
// Keyframes

void ZLKeyframeManager::setSelectedKeyframes(const std::vector<KeyframePtr>& keyframes)
{
    // No listener is called here. The raw pointers in the set stay valid because the vector owns
    // the same keyframes, so neither may be filled without the other.
    m_selectedKeyframes = withoutNullsAndRepeats(keyframes);
    m_selectedKeyframeSet.clear();
    for (const KeyframePtr& keyframe : m_selectedKeyframes)
        m_selectedKeyframeSet.insert(keyframe.get());
}

std::vector<ZLKeyframeManager::KeyframePtr> ZLKeyframeManager::selectedKeyframesSortedByTimeInMS() const
{
    // Works on a copy, leaving the selection order untouched; keyframes of different timelines
    // with equal times stay in the order they were selected.
    std::vector<KeyframePtr> sorted = m_selectedKeyframes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KeyframePtr& a, const KeyframePtr& b) { return a->timeInMS() < b->timeInMS(); });
    return sorted;
}

bool ZLKeyframeManager::keyframeIsSelected(const KeyframePtr& keyframe) const
{
    return keyframe && m_selectedKeyframeSet.count(keyframe.get()) != 0;
}

void ZLKeyframeManager::selectKeyframe(const KeyframePtr& keyframe)
{
    // Tweens are dropped even when the keyframe is null or already selected.
    deselectAllTweens();
    if (!keyframe || keyframeIsSelected(keyframe))
        return;
    m_selectedKeyframes.push_back(keyframe);
    m_selectedKeyframeSet.insert(keyframe.get());
    // The selection is already updated when listeners run, and they are called from a copy of the
    // list, so one may add or remove listeners during the call without breaking the loop.
    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->keyframeSelectionManagerDidSelectKeyframe(*this, keyframe);
}

void ZLKeyframeManager::setSelectionToSingleKeyframe(const KeyframePtr& keyframe)
{
    deselectAllTweens();
    // The keyframe stays selected if it already was, and listeners then hear nothing about it.
    // Null matches no entry, so it clears the selection.
    deselectKeyframesWhere([&keyframe](const KeyframePtr& selected) { return selected != keyframe; });
    if (!keyframeIsSelected(keyframe))
        selectKeyframe(keyframe);
}

void ZLKeyframeManager::selectKeyframeByExtendingSelection(const KeyframePtr& keyframe)
{
    deselectAllTweens();
    // Picking a keyframe that is already selected does not extend anything.
    if (!keyframe || keyframeIsSelected(keyframe))
        return;
    selectKeyframe(keyframe);

    const std::shared_ptr<ZLKeyedPropertyTimeline> timeline = keyframe->timeline();
    if (!timeline)
        return;
    // Finds the outermost selected positions in this timeline, the new keyframe included, and
    // fills the span between them. With position 1 selected and 4 picked, 2 and 3 join as well.
    // Selected keyframes of other timelines are ignored here and stay selected.
    int64_t first = ZLKeyedPropertyTimeline::NotFound;
    int64_t last = -1;
    for (const KeyframePtr& selected : m_selectedKeyframes) {
        if (selected->timeline() != timeline)
            continue;
        const int64_t index = timeline->indexOfKeyframe(*selected);
        if (index == ZLKeyedPropertyTimeline::NotFound)
            continue;
        first = std::min(first, index);
        last = std::max(last, index);
    }
    const std::vector<KeyframePtr> keyframes = timeline->keyframesSortedByTime();
    // If no position was found, last is still -1 and the loop does not run. The other bounds keep
    // the index inside the list.
    for (int64_t index = std::max<int64_t>(first, 0); index <= last && index < int64_t(keyframes.size()); ++index)
        selectKeyframe(keyframes[std::size_t(index)]);
}

void ZLKeyframeManager::selectKeyframes(const std::vector<KeyframePtr>& keyframes)
{
    // Only differences are reported: going from a, b to b, c deselects a and selects c, while b
    // keeps its place. A null in the set does no harm, as the selection holds none.
    std::unordered_set<const ZLPropertyKeyframe*> chosen;
    for (const KeyframePtr& keyframe : keyframes)
        chosen.insert(keyframe.get());
    deselectKeyframesWhere([&chosen](const KeyframePtr& selected) { return chosen.count(selected.get()) == 0; });
    for (const KeyframePtr& keyframe : keyframes) {
        if (keyframe && !keyframeIsSelected(keyframe))
            selectKeyframe(keyframe);
    }
}

void ZLKeyframeManager::selectAllKeyframesForTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    if (!timeline)
        return;
    // Adds to the selection; keyframes selected in other timelines remain.
    for (const KeyframePtr& keyframe : timeline->keyframesSortedByTime())
        selectKeyframe(keyframe);
}

void ZLKeyframeManager::deselectKeyframe(const KeyframePtr& keyframe)
{
    if (!keyframe)
        return;
    if (m_selectedKeyframeSet.erase(keyframe.get()) != 0)
        std::erase(m_selectedKeyframes, keyframe);
    // Listeners are told about any non-null keyframe, whether or not it was selected, unlike in
    // deselectTween.
    notifyDeselected({ keyframe });
}

void ZLKeyframeManager::deselectAllKeyframes()
{
    deselectKeyframesWhere([](const KeyframePtr&) { return true; });
}

// Removes all matching keyframes first and notifies afterwards, so a listener called for the first
// of them already sees the final selection.
template <class Drop>
void ZLKeyframeManager::deselectKeyframesWhere(Drop drop)
{
    std::vector<KeyframePtr> dropped;
    std::vector<KeyframePtr> kept;
    // Entries are moved out during the loop, so drop must judge by its argument alone and not read
    // m_selectedKeyframes.
    for (KeyframePtr& keyframe : m_selectedKeyframes)
        (drop(keyframe) ? dropped : kept).push_back(std::move(keyframe));
    m_selectedKeyframes = std::move(kept);
    for (const KeyframePtr& keyframe : dropped)
        m_selectedKeyframeSet.erase(keyframe.get());
    notifyDeselected(dropped);
}

void ZLKeyframeManager::notifyDeselected(const std::vector<KeyframePtr>& keyframes)
{
    for (const KeyframePtr& keyframe : keyframes) {
        // The list is copied anew for each keyframe, so a listener removed during one call is not
        // told about the next keyframe.
        const std::vector<ListenerPtr> listeners = m_selectionListeners;
        for (const ListenerPtr& listener : listeners)
            listener->keyframeSelectionManagerDidDeselectKeyframe(*this, keyframe);
    }
}

// ---------------------------------------------------------------------------------------------
// Tweens

void ZLKeyframeManager::setSelectedTweens(const std::vector<TweenPtr>& tweens)
{
    // Replaces the list without calling listeners and without touching the selected keyframes.
    m_selectedTweens = withoutNullsAndRepeats(tweens);
}

bool ZLKeyframeManager::tweenIsSelected(const TweenPtr& tween) const
{
    return contains(m_selectedTweens, tween);
}

void ZLKeyframeManager::selectTween(const TweenPtr& tween)
{
    // The counterpart of selectKeyframe: keyframes are dropped even when the tween is null or
    // already selected.
    deselectAllKeyframes();
    if (!tween || tweenIsSelected(tween))
        return;
    m_selectedTweens.push_back(tween);
    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->keyframeManagerDidSelectTween(*this, tween);
}

void ZLKeyframeManager::setSelectionToSingleTween(const TweenPtr& tween)
{
    deselectAllKeyframes();
    // A copy is walked because deselectTween erases from the member. A null tween matches nothing,
    // so all tweens are deselected.
    const std::vector<TweenPtr> selection = m_selectedTweens;
    for (const TweenPtr& selected : selection) {
        if (selected != tween)
            deselectTween(selected);
    }
    if (!tweenIsSelected(tween))
        selectTween(tween);
}

void ZLKeyframeManager::deselectTween(const TweenPtr& tween)
{
    if (!tweenIsSelected(tween))
        return;
    // The argument must not refer to an entry of m_selectedTweens, since erasing shifts the
    // entries and listeners still need the tween; the callers here pass entries of a copy.
    std::erase(m_selectedTweens, tween);
    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->keyframeManagerDidDeselectTween(*this, tween);
}

void ZLKeyframeManager::deselectAllTweens()
{
    const std::vector<TweenPtr> selection = m_selectedTweens;
    for (const TweenPtr& tween : selection)
        deselectTween(tween);
}

// ---------------------------------------------------------------------------------------------
// Shifting

ZLKeyframeManager::MoveDeltaRange ZLKeyframeManager::moveDeltaForSelectedKeyframes(const ZLProjectTimeManager& timeManager) const
{
    // 64-bit throughout: tick minus time and the negated time both leave the 32-bit range.
    int64_t lowest = kMinInt32;
    int64_t highest = kMaxInt32;
    // Each keyframe narrows the common range of allowed deltas, so the tightest limits win. For a
    // keyframe at 300 with unselected neighbours at 100 and 500, where the tick after 100 is 150
    // and the tick before 500 is 450, the range is -150 to 150.
    for (const KeyframePtr& keyframe : m_selectedKeyframes) {
        const int64_t time = keyframe->timeInMS();

        const KeyframePtr previous = keyframe->prevKeyframe();
        // Without an unselected keyframe before it, a keyframe may go back to time 0 and no
        // further. A selected neighbour sets no limit because it moves along.
        int64_t lower = -time;
        if (previous && !keyframeIsSelected(previous))
            lower = int64_t(timeManager.zoomSpecificTickAfterTimeInMS(previous->timeInMS())) - time;
        // A keyframe off the tick grid may already lie past its neighbour's tick: it may then
        // stay where it is, but a clamp must never push it across the neighbour.
        lowest = std::max(lowest, std::min<int64_t>(lower, 0));

        const KeyframePtr next = keyframe->nextKeyframe();
        // With no unselected keyframe after it there is no limit here; planShift refuses a target
        // beyond the 32-bit range.
        int64_t upper = kMaxInt32;
        if (next && !keyframeIsSelected(next))
            upper = int64_t(timeManager.zoomSpecificTickBeforeTimeInMS(next->timeInMS())) - time;
        highest = std::min(highest, std::max<int64_t>(upper, 0));
    }
    // An empty selection yields the full 32-bit range.
    return { int32_t(std::clamp(lowest, kMinInt32, kMaxInt32)), int32_t(std::clamp(highest, kMinInt32, kMaxInt32)) };
}

// Changes no keyframe, so a refusal leaves the timelines as they were; the caller then discards a
// partly filled list.
bool ZLKeyframeManager::planShift(int32_t delta, std::vector<PlannedMove>& moves) const
{
    for (const KeyframePtr& keyframe : m_selectedKeyframes) {
        const std::shared_ptr<ZLKeyedPropertyTimeline> timeline = keyframe->timeline();
        if (!timeline || timeline->indexOfKeyframe(*keyframe) == ZLKeyedPropertyTimeline::NotFound)
            continue; // deleted since it was selected: nothing to move
        // Added in 64 bits so that the sum cannot overflow before it is checked. One bad target
        // refuses the whole shift: time 100 with delta -150 gives -50.
        const int64_t target = int64_t(keyframe->timeInMS()) + delta;
        if (target < 0 || target > kMaxInt32)
            return false;
        moves.push_back({ keyframe, timeline, keyframe->timeInMS(), int32_t(target) });
    }
    for (const PlannedMove& move : moves) {
        // A selected occupant is no obstacle, as it leaves that time in the same shift.
        const KeyframePtr occupant = move.timeline->existingKeyframeAtTimeInMS(move.toTimeInMS);
        if (occupant && !keyframeIsSelected(occupant))
            return false;
    }
    // Along the direction of travel: the front-most keyframe moves first, so each lands on a
    // time that no other selected keyframe holds any more.
    std::stable_sort(moves.begin(), moves.end(), [delta](const PlannedMove& a, const PlannedMove& b) {
        // With keyframes at 100 and 200 and a delta of 100, 200 goes to 300 first and 100 then
        // finds 200 free; a negative delta needs the reverse.
        return delta > 0 ? a.fromTimeInMS > b.fromTimeInMS : a.fromTimeInMS < b.fromTimeInMS;
    });
    return true;
}

// True also when there is nothing to move. False means either that the plan was refused and
// nothing moved, or that some move did not return its own keyframe.
bool ZLKeyframeManager::shiftSelectedKeyframesBy(int32_t delta)
{
    if (delta == 0)
        return true;
    std::vector<PlannedMove> moves;
    if (!planShift(delta, moves))
        return false;
    if (moves.empty())
        return true;

    // The first timeline's project supplies the undo manager for all moves; the check for an empty
    // list above makes front() valid.
    const std::shared_ptr<ZLProject> project = moves.front().timeline->project();
    const std::shared_ptr<platform::UndoManager> undoManager = project ? project->undoManager() : nullptr;
    // The group makes the shift one undo step. It has to be closed again, so the loop notes a
    // failed move and carries on instead of returning early.
    if (undoManager)
        undoManager->beginUndoGrouping();
    bool movedAll = true;
    for (const PlannedMove& move : moves) {
        // The plan found no unselected keyframe at any target time, so one found there now is a
        // Key All pin that an earlier move of this shift wrote. The arriving keyframe takes its
        // place, as it would have had it moved first: the shift is never left half done.
        const KeyframePtr occupant = move.timeline->existingKeyframeAtTimeInMS(move.toTimeInMS);
        if (occupant && occupant != move.keyframe && !keyframeIsSelected(occupant))
            move.timeline->deleteKeyframe(occupant);
        // The keyframe's own time finds exactly this keyframe: times in a timeline are distinct.
        const KeyframePtr moved = move.timeline->moveKeyframeAtTimeInMS(move.keyframe->timeInMS(), move.toTimeInMS);
        if (moved != move.keyframe)
            movedAll = false;
    }
    if (undoManager)
        undoManager->endUndoGrouping();
    return movedAll;
}

// ---------------------------------------------------------------------------------------------
// Listeners

void ZLKeyframeManager::addSelectionListener(const ListenerPtr& listener)
{
    // Adding a listener twice has no effect, so it is called once per change. The list shares
    // ownership, keeping the listener alive while it is registered.
    if (listener && !contains(m_selectionListeners, listener))
        m_selectionListeners.push_back(listener);
}

void ZLKeyframeManager::removeSelectionListener(const ZLKeyframeManagerSelectionListener* listener)
{
    // Compares raw pointers, so a listener can remove itself by passing this.
    std::erase_if(m_selectionListeners, [listener](const ListenerPtr& entry) { return entry.get() == listener; });
}
