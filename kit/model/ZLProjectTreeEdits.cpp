// The editor's restructuring of the element tree: moves that keep the elements where they are
// on the canvas, duplication, z-order steps, grouping and ungrouping. Every structural change
// goes through the element tree operations, which register their own inverses; each edit here
// is wrapped in one undo group.
#include "kit/model/ZLProject.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementAddressSet.h"
#include "kit/model/ZLElementConvenience.h"
#include "kit/model/ZLElementEditBatch.h"
#include "kit/model/ZLElementGeometry.h"
#include "kit/model/ZLElementMoves.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLMovesToIndex.h"
#include "kit/model/ZLStackingSteps.h"
#include "platform/foundation/UndoManager.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// Opens an undo group for the lifetime of the object and closes it, naming it when asked.
class UndoGroup {
public:
    explicit UndoGroup(const std::shared_ptr<platform::UndoManager>& manager)
        : m_manager(manager)
    {
        if (m_manager)
            m_manager->beginUndoGrouping();
    }
    ~UndoGroup()
    {
        if (m_manager)
            m_manager->endUndoGrouping();
    }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    void setActionName(const QString& name)
    {
        if (m_manager)
            m_manager->setActionName(name);
    }

private:
    std::shared_ptr<platform::UndoManager> m_manager;
};

bool isDescendantOrSelf(const ElementPtr& element, const ElementPtr& ancestor)
{
    return element == ancestor || ancestor->isAncestorOf(*element);
}

// A scale component divided by the target's, kept as it is where the quotient is not finite.
double scaleComponentInTarget(double onCanvas, double targetOnCanvas)
{
    const double quotient = onCanvas / targetOnCanvas;
    return std::isfinite(quotient) ? quotient : onCanvas;
}

// The base of a duplicate's name: the name without a trailing word of digits.
QString nameBaseOfDuplicate(const QString& name)
{
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    const QStringView last = QStringView(name).sliced(space + 1);
    const bool digitsOnly = std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly)
        return name;
    return space < 0 ? QString() : name.first(space);
}

// True when no item is listed twice or lies inside another listed item and each has a place in
// its parent: the items can then leave their parents and join a new one in one pass each.
bool movesInOnePass(const std::vector<ElementPtr>& items)
{
    ZLElementAddressSet listed(items.size());
    for (const ElementPtr& item : items) {
        const ZLElement* parent = item->parentAddress();
        if (!parent || item->indexUnder(*parent) < 0 || !listed.insert(item.get()))
            return false;
    }
    for (const ElementPtr& item : items) {
        for (const ZLElement* ancestor = item->parentAddress(); ancestor; ancestor = ancestor->parentAddress()) {
            if (listed.contains(ancestor))
                return false;
        }
    }
    return true;
}

// Where an item lies on the canvas before a move, to keep it there in its new parent.
struct PlaceOnCanvas {
    QPointF position;
    double rotation = 0;
    QPointF scale;
    QPointF parentNetScale;
};

PlaceOnCanvas placeOnCanvasOf(const ZLElement& item)
{
    const ElementPtr parent = item.parentElement();
    return {item.canvasPosition(), item.canvasRotation(), item.scaleOnCanvas(), parent ? parent->netScale() : QPointF(1.0, 1.0)};
}

// The element of an item listed alone or with its place.
const ElementPtr& itemElement(const ElementPtr& item) { return item; }
const ElementPtr& itemElement(const std::pair<ElementPtr, uint64_t>& item) { return item.first; }

// Where each item lies on the canvas before a move, as placeOnCanvasOf has it: the part of each
// parent worked out once for a run of items of that parent, not once per item.
template <class Items>
std::vector<PlaceOnCanvas> placesOnCanvasOf(const Items& items)
{
    std::vector<PlaceOnCanvas> places;
    places.reserve(items.size());
    const ZLElement* parent = nullptr;
    QTransform parentToCanvas;
    double parentRotation = 0;
    QPointF parentScale;
    QPointF parentNetScale;
    for (const auto& listed : items) {
        const ElementPtr& item = itemElement(listed);
        const ZLElement* itemParent = item->parentAddress();
        if (!itemParent || item->isCanvas()) {
            places.push_back(placeOnCanvasOf(*item));
            continue;
        }
        if (itemParent != parent) {
            parent = itemParent;
            parentToCanvas = parent->elementToCanvasTransform();
            parentRotation = parent->canvasRotation();
            parentScale = parent->scaleOnCanvas();
            parentNetScale = parent->netScale();
        }
        const QPointF scale = item->scale();
        places.push_back({parentToCanvas.map(item->position()), item->zRotation() + parentRotation,
                          QPointF(parentScale.x() * scale.x(), parentScale.y() * scale.y()), parentNetScale});
    }
    return places;
}

// The target of a move as the items it takes see it on the canvas.
struct TargetOnCanvas {
    explicit TargetOnCanvas(const ZLElement& target)
        : rotation(target.canvasRotation())
        , scale(target.scaleOnCanvas())
        , isCanvas(target.isCanvas())
        , toCanvas(target.elementToCanvasTransform())
        , fromCanvas(target.canvasToElementTransform())
    {
    }
    double rotation;
    QPointF scale;
    bool isCanvas;
    QTransform toCanvas;
    QTransform fromCanvas;
};

// An item's own values in the target.
struct ValuesInTarget {
    double rotation;
    QPointF scale;
    QPointF position;
};

// The rotation, scale and position that keep an item that moved into the target where `place`
// says it was on the canvas.
ValuesInTarget valuesKeepingPlace(const PlaceOnCanvas& place, const TargetOnCanvas& target)
{
    double rotation = place.rotation - target.rotation;
    if (place.parentNetScale.x() * target.scale.x() < 0.0)
        rotation = -rotation;
    if (place.parentNetScale.y() * target.scale.y() < 0.0)
        rotation = -rotation;
    const QPointF scale = target.isCanvas ? place.scale
                                          : QPointF(scaleComponentInTarget(place.scale.x(), target.scale.x()),
                                                    scaleComponentInTarget(place.scale.y(), target.scale.y()));
    return {rotation, scale, target.fromCanvas.map(place.position)};
}

void keepOnCanvas(ZLElement& item, const PlaceOnCanvas& place, const TargetOnCanvas& target)
{
    const ValuesInTarget values = valuesKeepingPlace(place, target);
    item.setZRotation(values.rotation);
    item.setScale(values.scale);
    item.setPosition(values.position);
}

bool nearlyEqual(const QTransform& a, const QTransform& b)
{
    const double as[] = {a.m11(), a.m12(), a.m21(), a.m22(), a.dx(), a.dy()};
    const double bs[] = {b.m11(), b.m12(), b.m21(), b.m22(), b.dx(), b.dy()};
    for (std::size_t i = 0; i < std::size(as); ++i) {
        if (std::abs(as[i] - bs[i]) > 1e-9 * std::max({1.0, std::abs(as[i]), std::abs(bs[i])}))
            return false;
    }
    return true;
}

// Whether moving `item` into the target, kept on the canvas, leaves its whole transform to the
// canvas as it is (up to rounding): turned inside a parent stretched unevenly, or mirrored, it
// takes another, and so does everything inside it.
bool movingKeepsWholeTransform(const ZLElement& item, const TargetOnCanvas& target)
{
    const ValuesInTarget values = valuesKeepingPlace(placeOnCanvasOf(item), target);
    const QTransform moved = zlLocalTransform(values.position, values.rotation, values.scale, item.anchorPointInPts()) * target.toCanvas;
    return nearlyEqual(moved, item.elementToCanvasTransform());
}

// keepOnCanvas of each item in the target, the items' setters gathered as one edit (one undo
// record and one call to the listeners per property, not three per item).
template <class Items>
void keepAllOnCanvas(const Items& items, const std::vector<PlaceOnCanvas>& places, const ZLElement& target)
{
    const ZLElementEditBatchScope batch(target.project());
    const TargetOnCanvas targetOnCanvas(target);
    for (std::size_t i = 0; i < items.size(); ++i)
        keepOnCanvas(*itemElement(items[i]), places[i], targetOnCanvas);
}

// Moves the items, in this order, to `index` and on in `target`, each parent letting go of its
// items in one pass and the target taking them all in one; with `keepPlaces`, each stays where
// it was on the canvas.
void moveInOnePass(const std::vector<ElementPtr>& items, const ElementPtr& target, uint64_t index, bool keepPlaces)
{
    const std::vector<PlaceOnCanvas> places = keepPlaces ? placesOnCanvasOf(items) : std::vector<PlaceOnCanvas>();
    // Each parent lets go of its items in one pass, then the target takes them all in one.
    ZLElementMoves moves;
    QHash<const ZLElement*, std::size_t> parentPlaces;
    const ZLElement* lastParent = nullptr; // the parent of the item before, whose run is moves.leaving[lastRun]
    std::size_t lastRun = 0;
    for (const ElementPtr& item : items) {
        if (lastParent && item->parentAddress() == lastParent) {
            moves.leaving[lastRun].children.emplace_back(item, uint64_t(item->index()));
            continue;
        }
        const ElementPtr parent = item->parentElement();
        const auto place = parentPlaces.constFind(parent.get());
        if (place == parentPlaces.cend()) {
            parentPlaces.insert(parent.get(), moves.leaving.size());
            lastRun = moves.leaving.size();
            moves.leaving.push_back({parent, {{item, uint64_t(item->index())}}});
        } else {
            lastRun = *place;
            moves.leaving[*place].children.emplace_back(item, uint64_t(item->index()));
        }
        lastParent = parent.get();
    }
    for (ZLElementMoves::Run& run : moves.leaving)
        std::sort(run.children.begin(), run.children.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    ZLElementMoves::Run& placed = moves.arriving.emplace_back(ZLElementMoves::Run{target, {}});
    placed.children.reserve(items.size());
    for (const ElementPtr& item : items)
        placed.children.emplace_back(item, index + placed.children.size());
    ZLElement::moveSubelements(moves);
    if (keepPlaces)
        keepAllOnCanvas(items, places, *target);
}

// The children of the groups leaving them for the groups' parents, each group's children at the
// group's place (in front of what lies behind it, behind the group), all in one change: the
// groups' runs leave, and each parent takes the children of all its groups at once.
ZLElementMoves childrenOutOfGroups(const std::vector<ElementPtr>& groups)
{
    ZLElementMoves moves;
    // Each parent's groups in their order among its children.
    std::vector<ElementPtr> byParent = groups;
    QHash<const ZLElement*, std::size_t> parentOrder;
    for (const ElementPtr& group : groups) {
        if (!parentOrder.contains(group->parentAddress()))
            parentOrder.insert(group->parentAddress(), std::size_t(parentOrder.size()));
    }
    std::stable_sort(byParent.begin(), byParent.end(), [&parentOrder](const ElementPtr& a, const ElementPtr& b) {
        const std::size_t pa = parentOrder.value(a->parentAddress());
        const std::size_t pb = parentOrder.value(b->parentAddress());
        return pa != pb ? pa < pb : a->index() < b->index();
    });
    const ZLElement* parent = nullptr;
    uint64_t arrivedBefore = 0; // children of the parent's groups behind this group
    for (const ElementPtr& group : byParent) {
        if (group->parentAddress() != parent) {
            parent = group->parentAddress();
            moves.arriving.push_back({group->parentElement(), {}});
            arrivedBefore = 0;
        }
        ZLElementMoves::Run& leaving = moves.leaving.emplace_back(ZLElementMoves::Run{group, {}});
        ZLElementMoves::Run& arriving = moves.arriving.back();
        const uint64_t place = uint64_t(group->index()) + arrivedBefore;
        for (std::size_t i = 0; i < group->subelementCount(); ++i) {
            leaving.children.emplace_back(group->subelementAt(i), uint64_t(i));
            arriving.children.emplace_back(group->subelementAt(i), place + i);
        }
        arrivedBefore += group->subelementCount();
    }
    return moves;
}

// Takes out of `parent`, in one removal (one notice, one undo record), those of its children that
// are in `listed`.
void removeListedChildren(ZLElement& parent, const ZLElementAddressSet& listed)
{
    std::vector<uint64_t> indexes;
    for (std::size_t i = 0; i < parent.subelementCount(); ++i) {
        if (listed.contains(parent.subelementAt(i).get()))
            indexes.push_back(uint64_t(i));
    }
    parent.removeSubelementsAtIndexes(std::move(indexes));
}

// How many groups of `moves` (as childrenOutOfGroups makes them, each parent's groups one after
// another in moves.leaving) lie in the parent of each arriving run.
std::vector<std::size_t> groupsOfEachParent(const ZLElementMoves& moves)
{
    std::vector<std::size_t> counts;
    counts.reserve(moves.arriving.size());
    std::size_t next = 0;
    for (const ZLElementMoves::Run& run : moves.arriving) {
        const std::size_t first = next;
        while (next < moves.leaving.size() && moves.leaving[next].parent->parentAddress() == run.parent.get())
            ++next;
        counts.push_back(next - first);
    }
    return counts;
}

// Takes the groups of `moves` out of their parents, each parent's in one removal: found at their
// own places, the parent's other children not looked at.
void removeGroupsLeft(const ZLElementMoves& moves, const std::vector<std::size_t>& groupsOfEachParent)
{
    std::size_t next = 0;
    for (std::size_t i = 0; i < moves.arriving.size(); ++i) {
        ZLElement& parent = *moves.arriving[i].parent;
        std::vector<uint64_t> indexes;
        indexes.reserve(groupsOfEachParent[i]);
        for (const std::size_t end = next + groupsOfEachParent[i]; next < end; ++next) {
            const int32_t index = moves.leaving[next].parent->indexUnder(parent);
            if (index >= 0)
                indexes.push_back(uint64_t(index));
        }
        parent.removeSubelementsAtIndexes(std::move(indexes));
    }
}

// Takes the groups out of their parents, each parent's groups in one change: the groups the
// stacking steps left empty, which hold nothing but one another, so that the tree is the one
// removing each in turn leaves.
void removeEachParentsGroups(const std::vector<ElementPtr>& groups)
{
    std::vector<ElementPtr> parents; // in the order of their first group
    ZLElementAddressSet listed(groups.size());
    ZLElementAddressSet listedParents;
    for (const ElementPtr& group : groups) {
        const ElementPtr parent = group->parentElement();
        if (!parent || !listed.insert(group.get()))
            continue;
        if (listedParents.insert(parent.get()))
            parents.push_back(parent);
    }
    for (const ElementPtr& parent : parents)
        removeListedChildren(*parent, listed);
}

// Moves `item` out of its parent and in at `index` of `target` (or its end); with `keepPlaces`,
// where it was on the canvas.
void moveOneToIndex(const ElementPtr& item, const ElementPtr& target, uint64_t index, bool keepPlaces)
{
    const PlaceOnCanvas place = placeOnCanvasOf(*item);
    const ElementPtr oldParent = item->parentElement();
    if (oldParent && item->index() >= 0)
        oldParent->removeSubelementAtIndex(uint64_t(item->index()));
    target->insertSubelement(item, index);
    if (keepPlaces)
        keepOnCanvas(*item, place, TargetOnCanvas(*target));
}

// Moves each item in turn as moveOneToIndex does. The moves are rehearsed and made in as few
// changes of the tree as their order allows (see ZLMovesToIndex::canMove); from a change that
// would rename an element on, one by one, each named as it arrives.
void moveEachToIndex(const std::vector<ElementPtr>& items, const ElementPtr& target, uint64_t index, bool keepPlaces)
{
    std::size_t next = 0;
    while (next < items.size()) {
        const std::size_t first = next;
        // Everything inside a moved item stays put on the canvas unless the item's transform
        // changes; only then is a later item inside it moved in a change of its own.
        const TargetOnCanvas targetOnCanvas(*target);
        ZLMovesToIndex rehearsal(target, index, [keepPlaces, &targetOnCanvas](const ZLElement& item) {
            return !keepPlaces || movingKeepsWholeTransform(item, targetOnCanvas);
        });
        while (next < items.size() && rehearsal.canMove(*items[next]))
            rehearsal.move(items[next++]);
        if (next - first <= 1) {
            moveOneToIndex(items[first], target, index, keepPlaces);
            next = first + 1;
            continue;
        }
        const std::vector<ElementPtr> moved(items.begin() + std::ptrdiff_t(first), items.begin() + std::ptrdiff_t(next));
        const std::vector<PlaceOnCanvas> places = keepPlaces ? placesOnCanvasOf(moved) : std::vector<PlaceOnCanvas>();
        if (!ZLElement::moveSubelementsInOnePass(rehearsal.moves())) {
            for (std::size_t i = first; i < items.size(); ++i)
                moveOneToIndex(items[i], target, index, keepPlaces);
            return;
        }
        if (keepPlaces)
            keepAllOnCanvas(moved, places, *target);
    }
}

} // namespace

bool ZLProject::moveItems(const std::vector<ElementPtr>& items, const ElementPtr& parent, int32_t index)
{
    return moveItemsRemovingEmptyGroups(items, parent, index, EmptyGroups::anywhere);
}

bool ZLProject::moveItemsRemovingEmptyGroups(const std::vector<ElementPtr>& items, const ElementPtr& parent, int32_t index,
                                             EmptyGroups emptyGroups)
{
    const ElementPtr target = parent ? parent : std::static_pointer_cast<ZLElement>(m_canvas);
    if (!target || !target->takesNewChildren())
        return false;
    for (const ElementPtr& item : items) {
        if (!item || item->isMask() || item->isCanvas() || isDescendantOrSelf(target, item))
            return false;
    }

    UndoGroup group(m_undoManager);
    const uint64_t childCount = parent ? parent->subelementCount() : 0;
    const uint64_t insertionIndex = uint64_t(uint32_t(index)) < childCount ? uint64_t(uint32_t(index)) : childCount;
    const bool reversed = std::any_of(items.begin(), items.end(), [insertionIndex](const ElementPtr& item) {
        return item->index() >= 0 && uint64_t(item->index()) < insertionIndex;
    });
    std::vector<ElementPtr> ordered = items;
    if (reversed)
        std::reverse(ordered.begin(), ordered.end());
    const bool undoing = m_undoManager && m_undoManager->isUndoing();
    std::vector<ElementPtr> leftParents;
    if (emptyGroups == EmptyGroups::leftByTheMove) {
        for (const ElementPtr& item : ordered)
            leftParents.push_back(item->parentElement());
    }

    // Moved one by one, each item leaves its parent and goes in at the insertion index (or the
    // end). Many at once, where the result is plain, take one pass: to the front or the back of
    // their own parent, or into a parent none of them is in.
    if (ordered.size() > 1 && movesInOnePass(ordered)) {
        const auto inTarget = [&target](const ElementPtr& item) { return item->parentAddress() == target.get(); };
        const std::size_t fromTarget = std::size_t(std::count_if(ordered.begin(), ordered.end(), inTarget));
        const bool toFront = fromTarget == ordered.size() && insertionIndex == childCount;
        const bool toBack = fromTarget == ordered.size() && insertionIndex == 0;
        if (toFront) {
            moveInOnePass(ordered, target, childCount - ordered.size(), false); // each appended in turn
        } else if (toBack || fromTarget == 0) {
            // Each in turn at the same index: the last one first.
            moveInOnePass(std::vector<ElementPtr>(ordered.rbegin(), ordered.rend()), target, insertionIndex,
                          fromTarget == 0 && !undoing);
        }
        if (toFront || toBack || fromTarget == 0) {
            removeEmptyGroups(emptyGroups, leftParents);
            group.setActionName(QStringLiteral("Move"));
            return true;
        }
    }

    moveEachToIndex(ordered, target, insertionIndex, !undoing);

    removeEmptyGroups(emptyGroups, leftParents);
    group.setActionName(QStringLiteral("Move"));
    return true;
}

void ZLProject::removeEmptyGroups(EmptyGroups emptyGroups, const std::vector<ElementPtr>& leftParents)
{
    if (!m_canvas)
        return;
    if (emptyGroups == EmptyGroups::anywhere) {
        recursivelyRemoveGroup(m_canvas);
        return;
    }
    for (const ElementPtr& parent : leftParents) {
        if (parent && parent->isGroup() && parent->subelementCount() == 0 && ZLElementConvenience::liesWithin(*parent, *m_canvas))
            parent->removeFromParentElement(); // and its own parent, when that is left empty in turn
    }
}

namespace {

// Whether an empty group lies anywhere below `element`. Asked after every move, looking at the
// children in place: only a tree that holds one is walked again with copies of its lists.
bool holdsEmptyGroup(const ZLElement& element)
{
    for (std::size_t i = 0; i < element.subelementCount(); ++i) {
        const ZLElement& child = *element.subelementAt(i);
        if ((child.isGroup() && child.subelementCount() == 0) || holdsEmptyGroup(child))
            return true;
    }
    return false;
}

// Removes every empty group below `element`, and every group that leaves empty, the deepest
// first: each parent lets go of its empty groups in one removal, which its undo puts back in one.
void removeEmptyGroupsBelow(ZLElement& element)
{
    std::vector<uint64_t> emptyGroups;
    for (std::size_t i = 0; i < element.subelementCount(); ++i) {
        ZLElement& child = *element.subelementAt(i);
        if (holdsEmptyGroup(child))
            removeEmptyGroupsBelow(child);
        if (child.isGroup() && child.subelementCount() == 0)
            emptyGroups.push_back(i);
    }
    if (!emptyGroups.empty())
        element.removeSubelementsAtIndexes(std::move(emptyGroups));
}

} // namespace

void ZLProject::recursivelyRemoveGroup(const ElementPtr& element)
{
    if (element && holdsEmptyGroup(*element))
        removeEmptyGroupsBelow(*element);
}

std::vector<ZLProject::ElementPtr> ZLProject::duplicateItems(const std::vector<ElementPtr>& items, float offset)
{
    UndoGroup group(m_undoManager);
    // (source, copy) in the order of each source's first listing; a later copy of the same
    // source (by identifier) replaces an earlier one.
    using SourceAndCopy = std::pair<ElementPtr, ElementPtr>;
    std::vector<SourceAndCopy> duplicates;
    duplicates.reserve(items.size());
    QHash<QString, std::size_t> placesBySource; // source identifier -> 1 + its place in `duplicates`
    placesBySource.reserve(qsizetype(items.size()));
    for (const ElementPtr& item : std::vector<ElementPtr>(items)) {
        if (!item)
            continue;
        const ElementPtr source = item->isMask() ? item->parentElement() : item;
        if (!source || !source->parentElement())
            continue; // the canvas, or an element outside the tree, has no place for a copy
        const ElementPtr copy = ZLElement::elementByDuplicatingElement(source);
        copy->setPosition(copy->position() + QPointF(double(offset), double(offset)));
        std::size_t& place = placesBySource[source->identifier()];
        if (place == 0) {
            duplicates.emplace_back(source, copy);
            place = duplicates.size();
        } else {
            duplicates[place - 1] = {source, copy};
        }
    }

    // The copies go in parent by parent, each parent's in the order of their sources, each
    // directly in front of its source: all of one parent in one pass over its children. Each copy
    // is named before the next as if it had joined the tree already.
    std::vector<std::vector<SourceAndCopy>> byParent; // parents in the order of their first source
    QHash<const ZLElement*, std::size_t> parentPlaces;
    for (const SourceAndCopy& entry : duplicates) {
        const ZLElement* parent = entry.first->parentElement().get();
        const auto place = parentPlaces.constFind(parent);
        if (place == parentPlaces.cend()) {
            parentPlaces.insert(parent, byParent.size());
            byParent.push_back({entry});
        } else {
            byParent[*place].push_back(entry);
        }
    }
    std::vector<SourceAndCopy> ordered;
    ordered.reserve(duplicates.size());
    for (std::vector<SourceAndCopy>& siblings : byParent) {
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const SourceAndCopy& a, const SourceAndCopy& b) { return a.first->index() < b.first->index(); });
        ordered.insert(ordered.end(), siblings.begin(), siblings.end());
    }
    std::vector<QString> bases;
    bases.reserve(ordered.size());
    for (const auto& [source, copy] : ordered)
        bases.push_back(nameBaseOfDuplicate(copy->name()));
    const std::vector<QString> names = uniqueElementNamesWithBases(bases);

    std::vector<ElementPtr> made;
    made.reserve(ordered.size());
    std::size_t next = 0;
    for (const std::vector<SourceAndCopy>& siblings : byParent) {
        std::vector<std::pair<ElementPtr, uint64_t>> copies; // in front of each source, counted with the copies before it
        copies.reserve(siblings.size());
        const ElementPtr parent = siblings.front().first->parentElement();
        for (const auto& [source, copy] : siblings) {
            copy->setName(names[next++]);
            made.push_back(copy);
            if (source->index() >= 0)
                copies.emplace_back(copy, uint64_t(source->index()) + 1 + copies.size());
        }
        if (parent)
            parent->insertSubelements(copies);
    }
    m_nameIndex.releaseHoldsAwaitingBearers(); // the names of copies left out (none in practice)
    return made;
}

void ZLProject::removeElements(const std::vector<ElementPtr>& elements)
{
    UndoGroup group(m_undoManager);
    std::vector<ElementPtr> parents; // in the order of their first listed child
    ZLElementAddressSet listed(elements.size());
    ZLElementAddressSet listedParents;
    std::vector<ElementPtr> masks;
    for (const ElementPtr& element : elements) {
        if (!element)
            continue;
        if (element->isMask())
            masks.push_back(element);
        else
            listed.insert(element.get());
    }
    // An element inside another that goes stays in it and goes with it: the undo puts the other
    // back whole, with no child to put back in it one by one.
    const auto goesWithAnAncestor = [&listed](const ZLElement& element) {
        for (const ZLElement* ancestor = element.parentAddress(); ancestor; ancestor = ancestor->parentAddress()) {
            if (listed.contains(ancestor) && ancestor->parentAddress())
                return true;
        }
        return false;
    };
    for (const ElementPtr& element : elements) {
        if (!element || element->isMask() || goesWithAnAncestor(*element))
            continue;
        const ElementPtr parent = element->parentElement();
        if (parent && listedParents.insert(parent.get()))
            parents.push_back(parent);
    }
    // Each parent's listed children are found as it comes: an earlier parent's removal may have
    // taken a group out of the tree already.
    for (const ElementPtr& parent : parents)
        removeListedChildren(*parent, listed);
    for (const ElementPtr& parent : parents) {
        if (parent->isGroup() && parent->subelements().empty())
            parent->removeFromParentElement(); // and its own parent, when that is left empty in turn
    }
    for (const ElementPtr& mask : masks) {
        if (const ElementPtr owner = mask->parentElement())
            owner->removeMask();
    }
}

void ZLProject::moveElementsToBack(const std::vector<ElementPtr>& elements)
{
    moveItems(elements, m_canvas, 0);
}

void ZLProject::moveElementsToFront(const std::vector<ElementPtr>& elements)
{
    if (m_canvas)
        moveItems(elements, m_canvas, int32_t(m_canvas->subelementCount()));
}

namespace {

// The rows below `element` appended to `rows`: its children front-most first, each followed by
// its own rows when expanded.
void appendVisibleRows(const ZLElement& element, std::vector<ElementPtr>& rows)
{
    for (std::size_t i = element.subelementCount(); i > 0; --i) {
        const ElementPtr& child = element.subelementAt(i - 1);
        rows.push_back(child);
        if (child->expanded())
            appendVisibleRows(*child, rows);
    }
}

} // namespace

std::vector<ZLProject::ElementPtr> ZLProject::visibleHeirarchyWithRoot(const ElementPtr& root) const
{
    std::vector<ElementPtr> rows;
    if (root)
        appendVisibleRows(*root, rows);
    return rows;
}

bool ZLProject::elementsAreAllGroups(const std::vector<ElementPtr>& elements) const
{
    return std::all_of(elements.begin(), elements.end(), [](const ElementPtr& e) { return e && e->isGroup(); });
}

namespace {

// Each row's place in the outline (the first, should a row appear twice).
QHash<const ZLElement*, std::size_t> placesInRows(const std::vector<ElementPtr>& rows)
{
    QHash<const ZLElement*, std::size_t> places;
    places.reserve(qsizetype(rows.size()));
    for (std::size_t i = rows.size(); i > 0; --i)
        places.insert(rows[i - 1].get(), i - 1);
    return places;
}

// The elements stably sorted by a key each: the keys worked out once per element, not once per
// comparison.
std::vector<ElementPtr> sortedByKey(const std::vector<ElementPtr>& elements, const std::function<std::size_t(const ElementPtr&)>& key)
{
    std::vector<std::pair<std::size_t, std::size_t>> keyed; // key, position in `elements`
    keyed.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        keyed.emplace_back(key(elements[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ElementPtr> sorted;
    sorted.reserve(elements.size());
    for (const auto& entry : keyed)
        sorted.push_back(elements[entry.second]);
    return sorted;
}

// The elements in outline order, front-most first; elements missing from the outline last,
// in their given order.
std::vector<ElementPtr> sortedFrontFirst(const std::vector<ElementPtr>& elements, const std::vector<ElementPtr>& rows)
{
    const QHash<const ZLElement*, std::size_t> places = placesInRows(rows);
    return sortedByKey(elements, [&](const ElementPtr& e) { return places.value(e.get(), rows.size()); });
}

// The elements in outline order, back-most first; elements missing from the outline last.
std::vector<ElementPtr> sortedBackFirst(const std::vector<ElementPtr>& elements, const std::vector<ElementPtr>& rows)
{
    const QHash<const ZLElement*, std::size_t> places = placesInRows(rows);
    return sortedByKey(elements, [&](const ElementPtr& e) {
        const auto place = places.constFind(e.get());
        return place == places.cend() ? rows.size() : rows.size() - 1 - *place;
    });
}

} // namespace

bool ZLProject::stepOnCanvasInOnePass(const std::vector<ElementPtr>& sorted, bool forward, const QSet<const ZLElement*>& closed)
{
    // With every element a child of the canvas and no child of the canvas showing rows of its
    // own, the outline's rows are the canvas's children front-most first and each step is a
    // swap with the neighbour: the steps are worked out on a copy of the list, then made at once.
    const std::vector<ElementPtr> children = m_canvas->subelements();
    for (const ElementPtr& child : children) {
        if (child->expanded() && !closed.contains(child.get()) && (child->isGroup() || child->subelementCount() > 0))
            return false; // (an expanded group takes an element stepping back into it)
    }
    for (const ElementPtr& element : sorted) {
        if (!element || element->parentElement() != m_canvas)
            return false;
    }
    std::vector<ElementPtr> order = children;
    QHash<const ZLElement*, std::size_t> places;
    places.reserve(qsizetype(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        places.emplace(order[i].get(), i);
    for (const ElementPtr& element : sorted) {
        const std::size_t i = places.value(element.get());
        if (forward ? i + 1 == order.size() : i == 0)
            continue; // already front-most or back-most
        const std::size_t j = forward ? i + 1 : i - 1;
        std::swap(order[i], order[j]);
        places[order[i].get()] = i;
        places[order[j].get()] = j;
    }
    ZLElementMoves moves{{{m_canvas, {}}}, {{m_canvas, {}}}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != children[i]) {
            moves.leaving.front().children.emplace_back(children[i], i);
            moves.arriving.front().children.emplace_back(order[i], i);
        }
    }
    UndoGroup group(m_undoManager);
    if (!moves.leaving.front().children.empty())
        ZLElement::moveSubelements(moves);
    recursivelyRemoveGroup(m_canvas); // as every single move does
    group.setActionName(QStringLiteral("Move"));
    return true;
}

void ZLProject::moveElementsForward(const std::vector<ElementPtr>& elements)
{
    if (!m_canvas)
        return;
    UndoGroup group(m_undoManager);
    const std::vector<ElementPtr> sorted = sortedFrontFirst(elements, visibleHeirarchyWithRoot(m_canvas));
    if (stepOnCanvasInOnePass(sorted, true, {}))
        return;
    stepElements(sorted, true, {});
}

void ZLProject::moveElementsBackward(const std::vector<ElementPtr>& elements)
{
    if (!m_canvas)
        return;
    UndoGroup group(m_undoManager);
    const std::vector<ElementPtr> sorted = sortedBackFirst(elements, visibleHeirarchyWithRoot(m_canvas));
    // Each selected group steps back as one closed row, its rows inside it staying put. The
    // groups are counted as closed for the steps alone: collapsed and expanded again on the
    // tree, each would tell the outline twice, and the outline would select the whole
    // selection again each time.
    QSet<const ZLElement*> closed;
    for (const ElementPtr& element : sorted) {
        if (!element)
            continue;
        if (const ElementPtr parent = element->parentElement()) {
            closed.remove(parent.get());
            parent->setExpanded(true);
        }
        if (element->expanded() && !closed.contains(element.get()))
            closed.insert(element.get());
    }

    if (!stepOnCanvasInOnePass(sorted, false, closed))
        stepElements(sorted, false, closed);
}

void ZLProject::stepElements(const std::vector<ElementPtr>& sorted, bool forward, const QSet<const ZLElement*>& closed)
{
    const auto steps = [&sorted, forward](ZLStackingSteps& stepper) {
        for (const ElementPtr& element : sorted) {
            if (forward)
                stepper.stepForward(element);
            else
                stepper.stepBackward(element);
        }
    };
    ZLStackingSteps rehearsal(m_canvas);
    rehearsal.closeRows(closed);
    steps(rehearsal);
    if (!rehearsal.anyMoved())
        return;
    const ZLStackingSteps::Plan plan = rehearsal.plan();
    // Each element that ends under another parent stays where it was on the canvas: its place
    // is taken now, before the moves, and after them its new parent is placed before it (the
    // shallowest first).
    const std::vector<PlaceOnCanvas> places = placesOnCanvasOf(plan.reparented);
    UndoGroup group(m_undoManager);
    if (!plan.moves.empty() && !ZLElement::moveSubelementsInOnePass(plan.moves)) {
        // A move that would rename an element (a name borne twice): each step is made in turn,
        // named as it arrives, from the outline as it was.
        rehearsal.collapseWhatWasExpanded();
        bool treeSwept = false;
        ZLStackingSteps live(m_canvas, [this, &treeSwept](const ElementPtr& item, const ElementPtr& target, int32_t index) {
            const bool moved = moveItemsRemovingEmptyGroups({item}, target, index, treeSwept ? EmptyGroups::leftByTheMove : EmptyGroups::anywhere);
            treeSwept = treeSwept || moved;
            return moved;
        });
        live.closeRows(rehearsal.closedRows());
        steps(live);
        return;
    }
    removeEachParentsGroups(plan.removedGroups);
    std::vector<std::pair<std::size_t, std::size_t>> byDepth; // depth, position in plan.reparented
    byDepth.reserve(plan.reparented.size());
    for (std::size_t i = 0; i < plan.reparented.size(); ++i) {
        std::size_t depth = 0;
        for (const ZLElement* ancestor = plan.reparented[i]->parentAddress(); ancestor; ancestor = ancestor->parentAddress())
            ++depth;
        byDepth.emplace_back(depth, i);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, i] : byDepth) {
        const ElementPtr& element = plan.reparented[i];
        if (const ElementPtr parent = element->parentElement())
            keepOnCanvas(*element, places[i], TargetOnCanvas(*parent));
    }
    group.setActionName(QStringLiteral("Move"));
}

void ZLProject::groupElements(const std::vector<ElementPtr>& elements)
{
    if (elements.empty() || !m_canvas)
        return;
    // The selected elements that lie inside no other selected element, front-most first (an
    // element listed twice where it is listed last).
    const std::vector<ElementPtr> sorted = sortedFrontFirst(elements, visibleHeirarchyWithRoot(m_canvas));
    if (std::find(sorted.begin(), sorted.end(), nullptr) != sorted.end())
        return;
    // Listed from the back: an element listed twice is kept where it is listed last.
    ZLElementAddressSet listed(sorted.size());
    std::vector<bool> lastListing(sorted.size());
    for (std::size_t i = sorted.size(); i > 0; --i)
        lastListing[i - 1] = listed.insert(sorted[i - 1].get());
    const auto insideAListedElement = [&listed](const ElementPtr& element) {
        for (const ZLElement* ancestor = element->parentAddress(); ancestor; ancestor = ancestor->parentAddress()) {
            if (listed.contains(ancestor))
                return true;
        }
        return false;
    };
    std::vector<ElementPtr> working;
    working.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (lastListing[i] && !insideAListedElement(sorted[i]))
            working.push_back(sorted[i]);
    }
    for (const ElementPtr& element : working) {
        // A mask, the canvas or an element outside the tree cannot be grouped.
        if (!element || element->isMask() || element->isCanvas() || !element->parentAddress())
            return;
    }

    const ElementPtr first = working.front();
    const ElementPtr groupParent = first->parentElement();
    // A Button takes no new child, so no group can be made inside it.
    if (!groupParent->takesNewChildren())
        return;
    UndoGroup undoGroup(m_undoManager);

    if (m_undoManager)
        m_undoManager->disableUndoRegistration();
    QRectF bounds = BoundingRectForElements(working, *this);
    const QPointF parentScale = groupParent->scale();
    const double width = parentScale.x() != 0.0 ? bounds.width() / std::abs(parentScale.x()) : bounds.width();
    const double height = parentScale.y() != 0.0 ? bounds.height() / std::abs(parentScale.y()) : bounds.height();
    const QPointF origin(bounds.x() + (bounds.width() - width) / 2.0, bounds.y() + (bounds.height() - height) / 2.0);
    const std::shared_ptr<ZLGroupElement> newGroup = ZLGroupElement::create();
    newGroup->setProject(shared_from_this());
    newGroup->setName(uniqueElementNameWithBase(QStringLiteral("Untitled"), nullptr));
    newGroup->setSize(QSizeF(width, height));
    newGroup->setPosition(groupParent->convertToElement(origin) + newGroup->anchorPointInPts());
    if (m_undoManager)
        m_undoManager->enableUndoRegistration();

    groupParent->insertSubelement(newGroup, uint64_t(std::max(first->index(), 0)));
    moveItems(working, newGroup, 0);
    undoGroup.setActionName(QStringLiteral("Group"));
}

void ZLProject::ungroupElements(const std::vector<ElementPtr>& groups)
{
    if (!elementsAreAllGroups(groups))
        return;
    UndoGroup undoGroup(m_undoManager);
    if (!ungroupInOnePass(groups))
        ungroupOneByOne(groups);
    undoGroup.setActionName(QStringLiteral("Ungroup"));
}

bool ZLProject::ungroupInOnePass(const std::vector<ElementPtr>& groups)
{
    // Taken where each group in turn would move its children out in one pass and be removed,
    // with no group's turn changing what another's finds: none lies inside another (whose move
    // would place it anew), each has a parent that takes children and more than one child.
    if (groups.size() < 2 || !m_canvas)
        return false;
    ZLElementAddressSet listed(groups.size());
    for (const ElementPtr& group : groups) {
        const ElementPtr parent = group->parentElement();
        if (!parent || !parent->takesNewChildren() || group->indexUnder(*parent) < 0 || group->subelementCount() < 2
            || !listed.insert(group.get()))
            return false;
    }
    for (const ElementPtr& group : groups) {
        for (const ZLElement* ancestor = group->parentAddress(); ancestor; ancestor = ancestor->parentAddress()) {
            if (listed.contains(ancestor))
                return false;
        }
    }
    const ZLElementMoves moves = childrenOutOfGroups(groups);
    const std::vector<std::size_t> groupsOfParents = groupsOfEachParent(moves);
    const bool keepPlaces = !m_undoManager || !m_undoManager->isUndoing();
    std::vector<std::vector<PlaceOnCanvas>> places; // of each parent's run
    if (keepPlaces) {
        places.reserve(moves.arriving.size());
        for (const ZLElementMoves::Run& run : moves.arriving)
            places.push_back(placesOnCanvasOf(run.children));
    }
    if (!ZLElement::moveSubelementsInOnePass(moves)) // a move that would rename an element, as single moves would
        return false;
    if (keepPlaces) {
        const ZLElementEditBatchScope batch(shared_from_this());
        for (std::size_t i = 0; i < moves.arriving.size(); ++i)
            keepAllOnCanvas(moves.arriving[i].children, places[i], *moves.arriving[i].parent);
    }
    // The emptied groups go, each parent's in one pass; then any group of the tree left
    // empty, as the first single move would remove.
    removeGroupsLeft(moves, groupsOfParents);
    recursivelyRemoveGroup(m_canvas);
    return true;
}

void ZLProject::ungroupOneByOne(const std::vector<ElementPtr>& groups)
{
    // The first move removes every empty group of the tree; after it, only the group being
    // ungrouped can be left empty.
    bool treeSwept = false;
    const auto emptyGroups = [&treeSwept] { return treeSwept ? EmptyGroups::leftByTheMove : EmptyGroups::anywhere; };
    for (const ElementPtr& group : groups) {
        // Inside a Button the children could not move out of the group: it stays as it is.
        const ElementPtr groupParent = group->parentElement();
        if (!groupParent || !groupParent->takesNewChildren())
            continue;
        // Every child in the group's place, in the group's order, where it lies on the canvas.
        const std::vector<ElementPtr> children = group->subelements();
        if (children.size() > 1 && group->index() >= 0)
            moveInOnePass(children, groupParent, uint64_t(group->index()), !m_undoManager || !m_undoManager->isUndoing());
        else {
            for (const ElementPtr& child : children) {
                const ElementPtr parent = group->parentElement();
                if (!parent)
                    break;
                treeSwept = moveItemsRemovingEmptyGroups({child}, parent, group->index(), emptyGroups()) || treeSwept;
            }
        }
        if (m_canvas && children.size() > 1) {
            removeEmptyGroups(emptyGroups(), {group}); // as each move does
            treeSwept = true;
        }
        group->removeFromParentElement();
    }
}
