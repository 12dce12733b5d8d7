#include "kit/model/ZLStackingSteps.h"

#include "kit/model/ZLElement.h"

#include <algorithm>

namespace {

ZLStackingSteps::ElementPtr sharedOf(const ZLElement& element)
{
    return std::const_pointer_cast<ZLElement>(element.shared_from_this());
}

} // namespace

ZLStackingSteps::ZLStackingSteps(const ElementPtr& canvas)
    : m_canvas(canvas)
{
}

ZLStackingSteps::ZLStackingSteps(const ElementPtr& canvas, LiveMove liveMove)
    : m_canvas(canvas)
    , m_liveMove(std::move(liveMove))
{
}

// --- the tree as the steps so far left it: the copied lists where there are, else the tree

int ZLStackingSteps::nodeOf(const ZLElement& element) const
{
    if (const ZLElement* parent = element.parentAddress()) {
        const auto first = m_firstNodeOf.constFind(parent);
        if (first != m_firstNodeOf.cend()) {
            const int32_t index = element.indexUnder(*parent);
            if (index >= 0)
                return *first + index;
        }
    }
    return m_otherNodeOf.value(&element, ZLChildChains::kNone);
}

const ZLElement* ZLStackingSteps::elementOf(int node) const
{
    return node == ZLChildChains::kNone ? nullptr : m_nodes[std::size_t(node)].element;
}

const ZLElement* ZLStackingSteps::parentOf(const ZLElement& element) const
{
    const int node = nodeOf(element);
    return node == ZLChildChains::kNone ? element.parentAddress() : m_nodes[std::size_t(node)].parent;
}

bool ZLStackingSteps::isListed(const ZLElement& element) const
{
    const int node = nodeOf(element);
    if (node != ZLChildChains::kNone)
        return m_nodes[std::size_t(node)].parent != nullptr;
    const ZLElement* parent = element.parentAddress();
    return parent && element.indexUnder(*parent) >= 0;
}

std::size_t ZLStackingSteps::countOf(const ZLElement& element) const
{
    const auto list = m_lists.constFind(&element);
    return list == m_lists.cend() ? element.subelementCount() : list->count;
}

const ZLElement* ZLStackingSteps::backMostChild(const ZLElement& parent) const
{
    const auto list = m_lists.constFind(&parent);
    if (list != m_lists.cend())
        return elementOf(list->first);
    return parent.subelementCount() > 0 ? parent.subelementAt(0).get() : nullptr;
}

const ZLElement* ZLStackingSteps::frontMostChild(const ZLElement& parent) const
{
    const auto list = m_lists.constFind(&parent);
    if (list != m_lists.cend())
        return elementOf(list->last);
    const std::size_t count = parent.subelementCount();
    return count > 0 ? parent.subelementAt(count - 1).get() : nullptr;
}

// The siblings of a listed element.
const ZLElement* ZLStackingSteps::siblingBehind(const ZLElement& element) const
{
    const int node = nodeOf(element);
    if (node != ZLChildChains::kNone)
        return elementOf(m_chains.previous(node));
    const ZLElement& parent = *element.parentAddress();
    const int32_t index = element.indexUnder(parent);
    return index > 0 ? parent.subelementAt(std::size_t(index - 1)).get() : nullptr;
}

const ZLElement* ZLStackingSteps::siblingInFront(const ZLElement& element) const
{
    const int node = nodeOf(element);
    if (node != ZLChildChains::kNone)
        return elementOf(m_chains.next(node));
    const ZLElement& parent = *element.parentAddress();
    const std::size_t index = std::size_t(element.indexUnder(parent)) + 1;
    return index < parent.subelementCount() ? parent.subelementAt(index).get() : nullptr;
}

// Whether the rows of the element's children show.
bool ZLStackingSteps::isOpen(const ZLElement& element) const
{
    return element.expanded() && !m_closed.contains(&element);
}

// An element has a row when it is a child of the canvas or of an expanded row.
bool ZLStackingSteps::isRow(const ZLElement& element) const
{
    for (const ZLElement* node = &element;;) {
        const ZLElement* parent = parentOf(*node);
        if (!parent || !isListed(*node))
            return false;
        if (parent == m_canvas.get())
            return true;
        if (!isOpen(*parent))
            return false;
        node = parent;
    }
}

// The rows list the children front-most first, each followed by its own rows when expanded:
// above a row is its parent when it is the front-most child, else the last row of the sibling
// in front of it.
const ZLElement* ZLStackingSteps::rowBefore(const ZLElement& element) const
{
    const ZLElement* parent = parentOf(element);
    const ZLElement* row = siblingInFront(element);
    if (!row)
        return parent == m_canvas.get() ? nullptr : parent;
    while (isOpen(*row) && countOf(*row) > 0)
        row = backMostChild(*row);
    return row;
}

// Below a row is its front-most child when it is expanded, else the sibling behind it or behind
// the nearest parent that has one.
const ZLElement* ZLStackingSteps::rowAfter(const ZLElement& element) const
{
    if (isOpen(element) && countOf(element) > 0)
        return frontMostChild(element);
    for (const ZLElement* node = &element;;) {
        const ZLElement* parent = parentOf(*node);
        if (const ZLElement* behind = siblingBehind(*node))
            return behind;
        if (parent == m_canvas.get())
            return nullptr;
        node = parent;
    }
}

void ZLStackingSteps::expandParent(const ZLElement& parent)
{
    if (m_closed.remove(&parent))
        m_opened.push_back(&parent);
    if (parent.expanded())
        return;
    const ElementPtr element = sharedOf(parent);
    element->setExpanded(true);
    m_expanded.push_back(element);
}

void ZLStackingSteps::collapseWhatWasExpanded()
{
    for (auto it = m_expanded.rbegin(); it != m_expanded.rend(); ++it)
        (*it)->setExpanded(false);
    m_expanded.clear();
    for (const ZLElement* opened : m_opened)
        m_closed.insert(opened);
    m_opened.clear();
}

// --- the steps

// The parent of the element, expanded as the steps do before each one; null when the element
// has no parent or no row.
const ZLElement* ZLStackingSteps::expandedParentOfRow(const ElementPtr& element)
{
    const ZLElement* parent = element ? parentOf(*element) : nullptr;
    if (!parent)
        return nullptr;
    expandParent(*parent);
    return isRow(*element) ? parent : nullptr;
}

void ZLStackingSteps::stepForward(const ElementPtr& element)
{
    const ZLElement* parent = expandedParentOfRow(element);
    if (!parent)
        return;
    const ZLElement* before = rowBefore(*element);
    const ZLElement& neighbour = before ? *before : *element;
    const ZLElement& neighbourParent = *parentOf(neighbour);
    if (&neighbourParent == parent)
        move(element, {parent, before ? before : siblingBehind(*element)}); // past its sibling, or where it is
    else if (!siblingInFront(*element))
        move(element, {&neighbourParent, &neighbour}); // out of its parent, just in front of it
    else
        move(element, {&neighbourParent, nullptr}); // into the back of the group in front
}

void ZLStackingSteps::stepBackward(const ElementPtr& element)
{
    const ZLElement* parent = expandedParentOfRow(element);
    if (!parent)
        return;
    const ZLElement* next = rowAfter(*element);
    if (!next) {
        move(element, {m_canvas.get(), nullptr});
        return;
    }
    const ZLElement& target = *parentOf(*next);
    if (&target == parent || siblingBehind(*element)) {
        if (next->isGroup() && isOpen(*next))
            move(element, {next, frontMostChild(*next)}); // into the front of the open group behind
        else
            move(element, {&target, siblingBehind(*next)}); // behind its sibling
    } else {
        move(element, {&target, next}); // out of its parent, just behind it
    }
}

void ZLStackingSteps::move(const ElementPtr& item, Destination destination)
{
    const bool moved = m_liveMove ? m_liveMove(item, sharedOf(*destination.target), liveIndex(*item, destination))
                                  : rehearseMove(item, destination);
    m_anyMoved = m_anyMoved || moved;
}

// The index ZLProject::moveItems takes for the destination: counted before the item leaves its
// parent, so past a sibling in front of it in the same parent is that sibling's index.
int32_t ZLStackingSteps::liveIndex(const ZLElement& item, Destination destination) const
{
    if (!destination.after)
        return 0;
    const int32_t after = destination.after->indexUnder(*destination.target);
    const bool fromBehind = item.parentAddress() == destination.target && item.indexUnder(*destination.target) < after;
    return fromBehind ? after : after + 1;
}

// What ZLProject::moveItems does with one item, on the copied lists: refused where it refuses;
// else the item leaves its parent and goes in at the destination, then every empty group of the
// tree goes (after the first move only the item's old parent can be one).
bool ZLStackingSteps::rehearseMove(const ElementPtr& item, Destination destination)
{
    const ZLElement& target = *destination.target;
    if (!target.takesNewChildren() || item->isMask() || item->isCanvas())
        return false;
    for (const ZLElement* node = &target; node; node = parentOf(*node)) {
        if (node == item.get())
            return false;
    }
    const ZLElement* oldParent = parentOf(*item);
    if (oldParent && isListed(*item)) {
        ZLChildChains::Chain& from = rehearsedList(*oldParent);
        m_chains.unlink(from, nodeOf(*item));
    }
    ZLChildChains::Chain& into = rehearsedList(target);
    int node = nodeOf(*item);
    if (node == ZLChildChains::kNone) {
        node = m_chains.addNode();
        m_nodes.push_back({item.get()});
        m_otherNodeOf.insert(item.get(), node);
    }
    Node& moved = m_nodes[std::size_t(node)];
    if (!moved.moved) {
        moved.moved = true;
        moved.parentBeforeMoves = oldParent;
        m_movedElements.push_back(item);
    }
    moved.parent = &target;
    m_chains.insertAfter(into, node, destination.after ? nodeOf(*destination.after) : ZLChildChains::kNone);

    if (!m_sweptTree) {
        m_sweptTree = true;
        removeEmptyGroupsOfTree();
    } else if (oldParent && oldParent->isGroup() && countOf(*oldParent) == 0 && parentOf(*oldParent)) {
        removeGroup(*oldParent);
    }
    return true;
}

ZLChildChains::Chain& ZLStackingSteps::rehearsedList(const ZLElement& parent)
{
    auto list = m_lists.find(&parent);
    if (list != m_lists.end())
        return *list;
    list = m_lists.insert(&parent, {});
    m_listedParents.push_back(sharedOf(parent));
    m_firstNodeOf.insert(&parent, int(m_nodes.size()));
    for (std::size_t i = 0; i < parent.subelementCount(); ++i) {
        const int node = m_chains.addNode();
        m_nodes.push_back({parent.subelementAt(i).get(), &parent});
        m_chains.insertAfter(*list, node, list->last);
    }
    return *list;
}

// The groups below the canvas that hold no element but groups, each removed as it is found
// empty (a group emptied in turn goes after).
void ZLStackingSteps::removeEmptyGroupsOfTree()
{
    std::vector<const ZLElement*> empty;
    std::vector<const ZLElement*> pending{m_canvas.get()};
    const auto visit = [&](const ZLElement* child) {
        if (child->isGroup() && countOf(*child) == 0)
            empty.push_back(child);
        else
            pending.push_back(child);
    };
    // Each element's children front-most first: from its copied list where there is one, else
    // from the tree, whose children no step has touched (no look-up per child).
    while (!pending.empty()) {
        const ZLElement* element = pending.back();
        pending.pop_back();
        const auto list = m_lists.constFind(element);
        if (list != m_lists.cend()) {
            for (int node = list->last; node != ZLChildChains::kNone; node = m_chains.previous(node))
                visit(elementOf(node));
        } else {
            for (std::size_t i = element->subelementCount(); i > 0; --i)
                visit(element->subelementAt(i - 1).get());
        }
    }
    for (const ZLElement* group : empty) {
        if (parentOf(*group))
            removeGroup(*group);
    }
}

void ZLStackingSteps::removeGroup(const ZLElement& group)
{
    const ZLElement* parent = parentOf(group);
    ZLChildChains::Chain& list = rehearsedList(*parent);
    const int node = nodeOf(group);
    m_chains.unlink(list, node);
    m_nodes[std::size_t(node)].parent = nullptr;
    const ElementPtr removed = sharedOf(*m_nodes[std::size_t(node)].element);
    m_removedFrom[parent].push_back(removed);
    m_removedGroups.push_back(removed);
    if (parent->isGroup() && list.count == 0 && parentOf(*parent))
        removeGroup(*parent);
}

// --- the result

ZLStackingSteps::Plan ZLStackingSteps::plan() const
{
    Plan plan;
    for (const ElementPtr& parent : m_listedParents) {
        const ZLChildChains::Chain list = m_lists.value(parent.get());
        const auto removed = m_removedFrom.constFind(parent.get());
        std::vector<const ZLElement*> after;
        after.reserve(list.count + (removed != m_removedFrom.cend() ? removed->size() : 0));
        for (int node = list.first; node != ZLChildChains::kNone; node = m_chains.next(node))
            after.push_back(m_nodes[std::size_t(node)].element);
        if (removed != m_removedFrom.cend()) {
            for (const ElementPtr& group : *removed)
                after.push_back(group.get());
        }
        const std::size_t beforeCount = parent->subelementCount();
        ZLElementMoves::Run leaving{parent, {}};
        ZLElementMoves::Run arriving{parent, {}};
        for (std::size_t i = 0; i < std::max(beforeCount, after.size()); ++i) {
            const ElementPtr* before = i < beforeCount ? &parent->subelementAt(i) : nullptr;
            const bool same = before && i < after.size() && before->get() == after[i];
            if (!same && before)
                leaving.children.emplace_back(*before, i);
            if (!same && i < after.size())
                arriving.children.emplace_back(sharedOf(*after[i]), i);
        }
        if (!leaving.children.empty())
            plan.moves.leaving.push_back(std::move(leaving));
        if (!arriving.children.empty())
            plan.moves.arriving.push_back(std::move(arriving));
    }
    plan.removedGroups = m_removedGroups;
    for (const ElementPtr& element : m_movedElements) {
        const Node& node = m_nodes[std::size_t(nodeOf(*element))];
        if (node.parent && node.parent != node.parentBeforeMoves)
            plan.reparented.push_back(element);
    }
    return plan;
}
