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

// --- the tree as the steps so far left it

const ZLElement* ZLStackingSteps::parentOf(const ZLElement& element) const
{
    const auto place = m_places.constFind(&element);
    return place == m_places.cend() ? element.parentAddress() : place->parent;
}

int64_t ZLStackingSteps::indexOf(const ZLElement& element) const
{
    const auto place = m_places.find(&element);
    if (place == m_places.end()) {
        const ZLElement* parent = element.parentAddress();
        return parent ? element.indexUnder(*parent) : -1;
    }
    if (!place->parent)
        return -1;
    List& list = m_lists[place->parent];
    if (place->index < list.children.size() && list.children[place->index].get() == &element)
        return int64_t(place->index);
    for (std::size_t i = list.numbered; i < list.children.size(); ++i) {
        const ZLElement* child = list.children[i].get();
        m_places[child].index = i;
        if (child == &element) {
            list.numbered = i + 1;
            return int64_t(i);
        }
    }
    list.numbered = list.children.size();
    return -1;
}

std::size_t ZLStackingSteps::countOf(const ZLElement& element) const
{
    const auto list = m_lists.constFind(&element);
    return list == m_lists.cend() ? element.subelementCount() : list->children.size();
}

const ZLStackingSteps::ElementPtr& ZLStackingSteps::childAt(const ZLElement& parent, std::size_t index) const
{
    const auto list = m_lists.constFind(&parent);
    return list == m_lists.cend() ? parent.subelementAt(index) : list->children[index];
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
        if (!parent || indexOf(*node) < 0)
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
    const std::size_t index = std::size_t(indexOf(element));
    if (index + 1 == countOf(*parent))
        return parent == m_canvas.get() ? nullptr : parent;
    const ZLElement* row = childAt(*parent, index + 1).get();
    while (isOpen(*row) && countOf(*row) > 0)
        row = childAt(*row, 0).get();
    return row;
}

// Below a row is its front-most child when it is expanded, else the sibling behind it or behind
// the nearest parent that has one.
const ZLElement* ZLStackingSteps::rowAfter(const ZLElement& element) const
{
    if (isOpen(element) && countOf(element) > 0)
        return childAt(element, countOf(element) - 1).get();
    for (const ZLElement* node = &element;;) {
        const ZLElement* parent = parentOf(*node);
        const int64_t index = indexOf(*node);
        if (index > 0)
            return childAt(*parent, std::size_t(index - 1)).get();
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
    if (&neighbourParent == parent) {
        move(element, neighbourParent, int32_t(indexOf(neighbour)));
    } else {
        const bool frontMost = std::size_t(indexOf(*element)) + 1 == countOf(*parent);
        move(element, neighbourParent, frontMost ? int32_t(indexOf(neighbour)) + 1 : 0);
    }
}

void ZLStackingSteps::stepBackward(const ElementPtr& element)
{
    const ZLElement* parent = expandedParentOfRow(element);
    if (!parent)
        return;
    const ZLElement* next = rowAfter(*element);
    if (!next) {
        move(element, *m_canvas, 0);
        return;
    }
    const ZLElement& target = *parentOf(*next);
    if (&target == parent || indexOf(*element) != 0) {
        if (next->isGroup() && isOpen(*next))
            move(element, *next, int32_t(countOf(*next)));
        else
            move(element, target, int32_t(indexOf(*next)));
    } else {
        move(element, target, int32_t(indexOf(*next)) + 1);
    }
}

void ZLStackingSteps::move(const ElementPtr& item, const ZLElement& target, int32_t index)
{
    const bool moved = m_liveMove ? m_liveMove(item, sharedOf(target), index) : rehearseMove(item, target, index);
    m_anyMoved = m_anyMoved || moved;
}

// What ZLProject::moveItems does with one item, on the copied lists: refused where it refuses;
// else the item leaves its parent and goes in at the index counted before it left, then every
// empty group of the tree goes (after the first move only the item's old parent can be one).
bool ZLStackingSteps::rehearseMove(const ElementPtr& item, const ZLElement& target, int32_t index)
{
    if (!target.takesNewChildren() || item->isMask() || item->isCanvas())
        return false;
    for (const ZLElement* node = &target; node; node = parentOf(*node)) {
        if (node == item.get())
            return false;
    }
    const std::size_t childCount = countOf(target);
    const std::size_t insertion = uint64_t(uint32_t(index)) < childCount ? std::size_t(uint32_t(index)) : childCount;
    const ZLElement* oldParent = parentOf(*item);
    const int64_t oldIndex = indexOf(*item);
    if (!m_originalParents.contains(item.get())) {
        m_originalParents.insert(item.get(), oldParent);
        m_movedElements.push_back(item);
    }

    if (oldParent == &target && oldIndex >= 0) {
        List& list = rehearsedList(target);
        std::vector<ElementPtr>& children = list.children;
        const std::size_t from = std::size_t(oldIndex);
        const std::size_t to = std::min(insertion, children.size() - 1);
        if (from < to)
            std::rotate(children.begin() + std::ptrdiff_t(from), children.begin() + std::ptrdiff_t(from) + 1, children.begin() + std::ptrdiff_t(to) + 1);
        else
            std::rotate(children.begin() + std::ptrdiff_t(to), children.begin() + std::ptrdiff_t(from), children.begin() + std::ptrdiff_t(from) + 1);
        for (std::size_t i = std::min(from, to); i <= std::max(from, to); ++i)
            m_places[children[i].get()] = Place{&target, i};
    } else {
        if (oldParent && oldIndex >= 0) {
            List& from = rehearsedList(*oldParent);
            from.children.erase(from.children.begin() + std::ptrdiff_t(oldIndex));
            from.numbered = std::min(from.numbered, std::size_t(oldIndex));
        }
        List& into = rehearsedList(target);
        const std::size_t at = std::min(insertion, into.children.size());
        into.children.insert(into.children.begin() + std::ptrdiff_t(at), item);
        into.numbered = std::min(into.numbered, at);
        m_places[item.get()] = Place{&target, at};
    }

    if (!m_sweptTree) {
        m_sweptTree = true;
        removeEmptyGroupsOfTree();
    } else if (oldParent && oldParent->isGroup() && countOf(*oldParent) == 0 && parentOf(*oldParent)) {
        removeGroup(*oldParent);
    }
    return true;
}

ZLStackingSteps::List& ZLStackingSteps::rehearsedList(const ZLElement& parent)
{
    auto list = m_lists.find(&parent);
    if (list != m_lists.end())
        return *list;
    list = m_lists.insert(&parent, List{parent.subelements(), parent.subelementCount()});
    m_listedParents.push_back(sharedOf(parent));
    for (std::size_t i = 0; i < list->children.size(); ++i)
        m_places.insert(list->children[i].get(), Place{&parent, i});
    return *list;
}

// The groups below the canvas that hold no element but groups, each removed as it is found
// empty (a group emptied in turn goes after).
void ZLStackingSteps::removeEmptyGroupsOfTree()
{
    std::vector<const ZLElement*> empty;
    std::vector<const ZLElement*> pending{m_canvas.get()};
    while (!pending.empty()) {
        const ZLElement* element = pending.back();
        pending.pop_back();
        for (std::size_t i = countOf(*element); i > 0; --i) {
            const ZLElement* child = childAt(*element, i - 1).get();
            if (child->isGroup() && countOf(*child) == 0)
                empty.push_back(child);
            else
                pending.push_back(child);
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
    List& list = rehearsedList(*parent);
    const std::size_t index = std::size_t(indexOf(group));
    const ElementPtr removed = list.children[index];
    list.children.erase(list.children.begin() + std::ptrdiff_t(index));
    list.numbered = std::min(list.numbered, index);
    m_places[&group] = Place{};
    m_removedFrom[parent].push_back(removed);
    m_removedGroups.push_back(removed);
    if (parent->isGroup() && list.children.empty() && parentOf(*parent))
        removeGroup(*parent);
}

// --- the result

ZLStackingSteps::Plan ZLStackingSteps::plan() const
{
    Plan plan;
    for (const ElementPtr& parent : m_listedParents) {
        std::vector<ElementPtr> after = m_lists.value(parent.get()).children;
        const std::vector<ElementPtr> removed = m_removedFrom.value(parent.get());
        after.insert(after.end(), removed.begin(), removed.end());
        const std::vector<ElementPtr>& before = parent->subelements();
        ZLElementMoves::Run leaving{parent, {}};
        ZLElementMoves::Run arriving{parent, {}};
        for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
            const bool same = i < before.size() && i < after.size() && before[i] == after[i];
            if (!same && i < before.size())
                leaving.children.emplace_back(before[i], i);
            if (!same && i < after.size())
                arriving.children.emplace_back(after[i], i);
        }
        if (!leaving.children.empty())
            plan.moves.leaving.push_back(std::move(leaving));
        if (!arriving.children.empty())
            plan.moves.arriving.push_back(std::move(arriving));
    }
    plan.removedGroups = m_removedGroups;
    for (const ElementPtr& element : m_movedElements) {
        const ZLElement* parent = parentOf(*element);
        if (parent && parent != m_originalParents.value(element.get()))
            plan.reparented.push_back(element);
    }
    return plan;
}
