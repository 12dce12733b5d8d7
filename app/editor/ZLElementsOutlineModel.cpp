#include "app/editor/ZLElementsOutlineModel.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/ReleaseQueue.h"

#include <algorithm>
#include <functional>
#include <utility>

// While the rows of a parent are brought up to date (reconcileRows), its rows are, top to bottom,
// those already up to date (`done`, in outline order), then the old rows not yet reached: the
// parent's children[0, untouched) read from the last. The rows are swept from the top, the
// front-most end, where most changes happen.
struct ZLElementsOutlineModel::Sweep {
    std::size_t untouched = 0;
    std::vector<std::unique_ptr<Node>> done;
};

struct ZLElementsOutlineModel::Node {
    std::shared_ptr<ZLElement> element;
    Node* parent = nullptr;
    // The place among the parent's children in model order.
    std::size_t position = 0;
    // The row of a node already swept up to date; -1 otherwise.
    int sweptRow = -1;
    // Its element's row went.
    bool gone = false;
    // Listed among the rows to lay out again at the end of the present following of the tree.
    bool relayoutPending = false;
    // Its place among the rows let go in the present change of layout; -1 when it has a parent.
    std::ptrdiff_t looseAt = -1;
    // The element's children in model order (back-most first): outline row r shows
    // children[count - 1 - r], so that a child added or removed at the front moves no other row.
    std::vector<std::unique_ptr<Node>> children;
    // Set while the children are being brought up to date.
    Sweep* sweep = nullptr;

    std::size_t rowCount() const { return sweep ? sweep->untouched + sweep->done.size() : children.size(); }
    Node* childInRow(std::size_t row) const
    {
        if (!sweep)
            return children[children.size() - 1 - row].get();
        if (row < sweep->done.size())
            return sweep->done[row].get();
        return children[sweep->untouched - 1 - (row - sweep->done.size())].get();
    }
    int row() const
    {
        if (sweptRow >= 0 || !parent)
            return std::max(sweptRow, 0);
        return int(parent->rowCount() - 1 - position);
    }
    void renumberFrom(std::size_t first)
    {
        for (std::size_t i = first; i < children.size(); ++i)
            children[i]->position = i;
    }
};

ZLElementsOutlineModel::ZLElementsOutlineModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

ZLElementsOutlineModel::~ZLElementsOutlineModel() = default;

void ZLElementsOutlineModel::setProject(const std::shared_ptr<ZLProject>& project)
{
    beginResetModel();
    m_project = project;
    rebuild();
    endResetModel();
}

void ZLElementsOutlineModel::reload()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void ZLElementsOutlineModel::rebuild()
{
    ++m_rebuilds;
    m_changedParents.clear();
    m_changedParentSet.clear();
    m_rowsToRelayout.clear();
    m_nodes.clear();
    m_root.reset();
    const std::shared_ptr<ZLProject> model = project();
    if (model && model->canvas())
        m_root = makeNode(model->canvas(), nullptr);
}

std::unique_ptr<ZLElementsOutlineModel::Node> ZLElementsOutlineModel::makeNode(const std::shared_ptr<ZLElement>& element, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->element = element;
    node->parent = parent;
    const std::size_t count = element->subelementCount();
    node->children.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        node->children.push_back(makeNode(element->subelementAt(i), node.get()));
        node->children.back()->position = i;
    }
    m_nodes[element.get()] = node.get();
    return node;
}

void ZLElementsOutlineModel::forgetNode(Node& node)
{
    node.gone = true;
    // The element may have a new row elsewhere already.
    if (const auto found = m_nodes.find(node.element.get()); found != m_nodes.end() && found.value() == &node)
        m_nodes.erase(found);
    for (std::unique_ptr<Node>& child : node.children)
        forgetNode(*child);
}

bool ZLElementsOutlineModel::hasRowBelow(const ZLElement& element, const Node& parentNode) const
{
    const Node* node = nodeOf(&element);
    return node && node->parent == &parentNode;
}

bool ZLElementsOutlineModel::isInTree(const ZLElement& element) const
{
    if (!m_root)
        return false;
    for (std::shared_ptr<ZLElement> up = element.parentElement(); up; up = up->parentElement()) {
        if (up == m_root->element)
            return true;
    }
    return &element == m_root->element.get();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOfChangedParent(const std::shared_ptr<ZLElement>& parent)
{
    Node* parentNode = nodeOf(parent.get());
    // A parent in the tree without a row means the rows missed a change: they are built again.
    if (!parentNode && parent && isInTree(*parent))
        reload();
    return parentNode;
}

void ZLElementsOutlineModel::elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                             uint64_t index)
{
    treeChanged(parent, child, index, true);
}

void ZLElementsOutlineModel::elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                            uint64_t index)
{
    treeChanged(parent, child, index, false);
}

template <typename Iterator>
void ZLElementsOutlineModel::childrenChanged(const std::shared_ptr<ZLElement>& parent, Iterator first, Iterator last, bool inserted)
{
    // As if told of each child in turn: the first change that reaches the rows brings the whole
    // parent up to date (or notes it for the end of the turn), which leaves nothing for the
    // children after it to do. Asking each of them whether its row is as it should be would
    // cost a look-up per child.
    for (; first != last; ++first) {
        if (treeChanged(parent, first->first, first->second, inserted))
            return;
    }
}

void ZLElementsOutlineModel::elementsInserted(const std::shared_ptr<ZLElement>& parent, const IndexedChildren& children)
{
    childrenChanged(parent, children.begin(), children.end(), true);
}

void ZLElementsOutlineModel::elementsRemoved(const std::shared_ptr<ZLElement>& parent, const IndexedChildren& children)
{
    childrenChanged(parent, children.rbegin(), children.rend(), false);
}

bool ZLElementsOutlineModel::treeChanged(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                         uint64_t index, bool inserted)
{
    if (!parent || !m_root)
        return true;
    if (!followsAtOnce()) {
        noteChangedChildren(parent);
        return true;
    }
    Node* parentNode = nodeOfChangedParent(parent);
    // A child inserted or removed together with others may have its row, or have lost it, already.
    if (!parentNode || (child && hasRowBelow(*child, *parentNode) == inserted))
        return false;
    // Rows that only a change of layout brings up to date wait for the end of the turn: a command
    // that changes many parents (a duplicate of rows spread over many groups) then changes the
    // layout once for all of them, and Qt's persistent indexes are gone through once, not once
    // per parent.
    if (!(inserted ? fitsOneRowInsert(*parentNode, child, index) : fitsOneRowRemoval(*parentNode, child, index))
        && needsRelayout(*parentNode)) {
        noteChangedChildren(parent);
        return true;
    }
    ++m_changesFollowedThisTurn;
    scheduleEndOfTurn();
    bool single = false;
    followTree([&] {
        single = inserted ? insertOneRow(*parentNode, child, index) : removeOneRow(*parentNode, child, index);
        if (!single)
            reconcileRowsAtOnce(*parentNode);
    });
    return !single;
}

bool ZLElementsOutlineModel::followsAtOnce() const
{
    return m_changedParents.empty() && m_changesFollowedThisTurn < kChangesFollowedAtOnce && m_rowsFollowedThisTurn < kRowsFollowedAtOnce;
}

void ZLElementsOutlineModel::reconcileRowsAtOnce(Node& parentNode)
{
    m_rowsFollowedThisTurn += parentNode.children.size() + parentNode.element->subelementCount();
    reconcileRows(parentNode);
}

bool ZLElementsOutlineModel::fitsOneRowInsert(const Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index)
{
    const std::size_t count = parentNode.children.size();
    const ZLElement& parent = *parentNode.element;
    return child && index <= count && parent.subelementCount() == count + 1 && parent.subelementAt(std::size_t(index)) == child;
}

bool ZLElementsOutlineModel::fitsOneRowRemoval(const Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index)
{
    const std::size_t count = parentNode.children.size();
    return child && index < count && parentNode.element->subelementCount() + 1 == count
        && parentNode.children[std::size_t(index)]->element == child;
}

bool ZLElementsOutlineModel::insertOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index)
{
    if (!fitsOneRowInsert(parentNode, child, index))
        return false;
    const std::size_t count = parentNode.children.size();
    const int row = int(count - index);
    beginInsertRows(indexOfNode(&parentNode, 0), row, row);
    parentNode.children.insert(parentNode.children.begin() + std::ptrdiff_t(index), makeNode(child, &parentNode));
    parentNode.renumberFrom(std::size_t(index));
    endInsertRows();
    return true;
}

bool ZLElementsOutlineModel::removeOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index)
{
    if (!fitsOneRowRemoval(parentNode, child, index))
        return false;
    const std::size_t count = parentNode.children.size();
    const int row = int(count - 1 - index);
    beginRemoveRows(indexOfNode(&parentNode, 0), row, row);
    forgetNode(*parentNode.children[std::size_t(index)]);
    parentNode.children.erase(parentNode.children.begin() + std::ptrdiff_t(index));
    parentNode.renumberFrom(std::size_t(index));
    endRemoveRows();
    return true;
}

void ZLElementsOutlineModel::childrenMoved(const std::vector<MovedChildren>& parents)
{
    if (!m_root || parents.empty())
        return;
    if (!followsAtOnce()) {
        for (const MovedChildren& moved : parents)
            noteChangedChildren(moved.parent);
        return;
    }
    const bool rowsChange = std::any_of(parents.begin(), parents.end(), [this](const MovedChildren& moved) {
        const Node* parentNode = nodeOf(moved.parent.get());
        return !parentNode || !rowsShowChildren(*parentNode);
    });
    if (!rowsChange)
        return;
    ++m_changesFollowedThisTurn;
    scheduleEndOfTurn();
    followTree([&] {
        std::vector<ChangedParent> changed;
        const std::uint64_t rebuildsBefore = m_rebuilds;
        std::size_t arrived = 0;
        for (const MovedChildren& moved : parents) {
            Node* parentNode = nodeOfChangedParent(moved.parent);
            if (!parentNode || rowsShowChildren(*parentNode))
                continue;
            changed.push_back({parentNode, moved.reorderedOnly ? RowChanges{0, false} : rowChangesOf(*parentNode)});
            m_rowsFollowedThisTurn += parentNode->children.size() + (moved.reorderedOnly ? 0 : parentNode->element->subelementCount());
            arrived += moved.reorderedOnly ? 0 : moved.arrived;
        }
        if (m_rebuilds == rebuildsBefore) // else every row was built again from the tree
            reconcileRowsOf(changed, arrived > kRunsAnnouncedOneByOne);
    });
}

void ZLElementsOutlineModel::reconcileRowsOf(const std::vector<ChangedParent>& parents, bool manyMoved)
{
    std::size_t runs = 0;
    bool relayout = manyMoved && parents.size() > 1;
    for (const ChangedParent& parent : parents) {
        runs += parent.changes.runs;
        relayout = relayout || !parent.changes.inOrder || runs > kRunsAnnouncedOneByOne;
    }
    // Where any parent's rows are laid out anew, every parent's are, in the same change of
    // layout; so are they where many rows moved between them. A row whose element moved between
    // them goes over with the rows below it, not made again.
    for (const ChangedParent& parent : parents) {
        // A parent swept before may have taken this one's row, or given it a new one made as
        // its element's children are now.
        if (parent.node->gone || nodeOf(parent.node->element.get()) != parent.node)
            continue;
        if (relayout)
            relayoutRows(*parent.node);
        else
            reconcileRows(*parent.node, parent.changes);
    }
}

bool ZLElementsOutlineModel::rowsShowChildren(const Node& parentNode)
{
    const ZLElement& parent = *parentNode.element;
    if (parentNode.sweep || parentNode.children.size() != parent.subelementCount())
        return false;
    for (std::size_t i = 0; i < parentNode.children.size(); ++i) {
        if (parentNode.children[i]->element != parent.subelementAt(i))
            return false;
    }
    return true;
}

void ZLElementsOutlineModel::noteChangedChildren(const std::shared_ptr<ZLElement>& parent)
{
    if (!m_changedParentSet.insert(parent.get()).second)
        return;
    m_changedParents.push_back(parent);
    scheduleEndOfTurn();
}

void ZLElementsOutlineModel::scheduleEndOfTurn()
{
    if (m_endOfTurnScheduled)
        return;
    m_endOfTurnScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_endOfTurnScheduled = false;
            m_changesFollowedThisTurn = 0;
            m_rowsFollowedThisTurn = 0;
            bringRowsUpToDate();
        },
        Qt::QueuedConnection);
}

void ZLElementsOutlineModel::bringRowsUpToDate()
{
    if (m_followingTree || m_changedParents.empty())
        return;
    // A parent noted first may have gone with its row since, or come again with a new one.
    const std::vector<std::shared_ptr<ZLElement>> parents = std::move(m_changedParents);
    m_changedParents.clear();
    m_changedParentSet.clear();
    followTree([&] {
        for (const std::shared_ptr<ZLElement>& parent : parents) {
            if (Node* parentNode = nodeOfChangedParent(parent))
                reconcileRows(*parentNode);
        }
    });
}

void ZLElementsOutlineModel::followTree(const std::function<void()>& change)
{
    m_followingTree = true;
    m_runsAnnouncedThisFollowing = 0;
    releaseGoneRows();
    emit rowsAboutToFollowTree();
    change();
    relayoutRowsOf(std::exchange(m_rowsToRelayout, {}));
    m_followingTree = false;
    emit rowsFollowedTree();
}

// The rows that went may hold the last references to their elements (those of an undone command
// once the undo history dropped them, thousands at a time): each element goes on its own in a later
// turn of the main thread, parents before their children, and the rows with them.
void ZLElementsOutlineModel::releaseGoneRows()
{
    if (m_goneRows.empty())
        return;
    platform::ReleaseQueue& queue = platform::ReleaseQueue::main();
    auto gone = std::make_shared<std::vector<std::unique_ptr<Node>>>(std::exchange(m_goneRows, {}));
    queue.hold(gone);
    std::vector<Node*> pending;
    for (auto it = gone->rbegin(); it != gone->rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        queue.hold(std::move(node->element));
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

namespace {

// Whether `element` is still a child of `parent`.
bool isChildOf(const ZLElement& element, const ZLElement& parent)
{
    return element.indexUnder(parent) >= 0;
}

} // namespace

namespace {

} // namespace

void ZLElementsOutlineModel::reconcileRows(Node& parentNode) { reconcileRows(parentNode, rowChangesOf(parentNode)); }

void ZLElementsOutlineModel::reconcileRows(Node& parentNode, const RowChanges& changes)
{
    if (!changes.inOrder || changes.runs > kRunsAnnouncedOneByOne || m_runsAnnouncedThisFollowing + changes.runs > kRunsAnnouncedOneByOne) {
        relayoutRows(parentNode);
        return;
    }
    m_runsAnnouncedThisFollowing += changes.runs;
    sweepRows(parentNode);
}

ZLElementsOutlineModel::RowChanges ZLElementsOutlineModel::rowChangesOf(const Node& parentNode) const
{
    const std::size_t runs = runsCameOrWent(parentNode);
    return {runs, runs <= kRunsAnnouncedOneByOne && keptRowsInOrder(parentNode)};
}

bool ZLElementsOutlineModel::needsRelayout(const Node& parentNode) const
{
    const RowChanges changes = rowChangesOf(parentNode);
    return changes.runs > kRunsAnnouncedOneByOne || !changes.inOrder;
}

std::size_t ZLElementsOutlineModel::runsCameOrWent(const Node& parentNode) const
{
    const ZLElement& parent = *parentNode.element;
    std::size_t runs = 0;
    bool previousChanged = false;
    for (const std::unique_ptr<Node>& node : parentNode.children) {
        const bool changed = !isChildOf(*node->element, parent);
        runs += changed && !previousChanged ? 1 : 0;
        previousChanged = changed;
    }
    previousChanged = false;
    for (std::size_t i = 0; i < parent.subelementCount() && runs <= kRunsAnnouncedOneByOne; ++i) {
        const bool changed = !hasRowBelow(*parent.subelementAt(i), parentNode);
        runs += changed && !previousChanged ? 1 : 0;
        previousChanged = changed;
    }
    return runs;
}

void ZLElementsOutlineModel::relayoutRows(Node& parentNode)
{
    if (!parentNode.relayoutPending)
        m_rowsToRelayout.push_back(&parentNode);
    parentNode.relayoutPending = true;
}

bool ZLElementsOutlineModel::keptRowsInOrder(const Node& parentNode) const
{
    const ZLElement& parent = *parentNode.element;
    int32_t previous = -1;
    for (const std::unique_ptr<Node>& node : parentNode.children) {
        const int32_t index = node->element->indexUnder(parent);
        if (index < 0)
            continue;
        if (index <= previous)
            return false;
        previous = index;
    }
    return true;
}

void ZLElementsOutlineModel::relayoutRowsOf(const std::vector<Node*>& parentNodes)
{
    // A parent whose row went since has no rows to lay out: its element's rows, if any, are new.
    std::vector<Node*> parents;
    QList<QPersistentModelIndex> changedParents;
    for (Node* parentNode : parentNodes) {
        parentNode->relayoutPending = false;
        if (parentNode->gone)
            continue;
        parents.push_back(parentNode);
        changedParents.append(QPersistentModelIndex(indexOfNode(parentNode, 0)));
    }
    if (parents.empty())
        return;
    emit layoutAboutToBeChanged(changedParents);
    const QModelIndexList before = persistentIndexList();
    // Every parent lets go of the rows of its former children first; a row whose element moved
    // to another of these parents goes over with the rows below it, and the rest go.
    std::vector<std::unique_ptr<Node>> loose;
    for (Node* parentNode : parents)
        keepRowsOfChildren(*parentNode, loose);
    for (Node* parentNode : parents)
        fillRowsOfChildren(*parentNode, loose);
    for (std::unique_ptr<Node>& node : loose) {
        if (!node)
            continue;
        node->looseAt = -1;
        forgetNode(*node);
        m_goneRows.push_back(std::move(node));
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const Node* node = static_cast<const Node*>(index.internalPointer());
        after.push_back(node->gone ? QModelIndex() : indexOfNode(node, index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged(changedParents);
}

void ZLElementsOutlineModel::keepRowsOfChildren(Node& parentNode, std::vector<std::unique_ptr<Node>>& loose)
{
    const ZLElement& parent = *parentNode.element;
    // Each kept row goes straight to its element's place; the places left empty are filled later.
    std::vector<std::unique_ptr<Node>> children(parent.subelementCount());
    for (std::unique_ptr<Node>& node : parentNode.children) {
        const int32_t index = node->element->indexUnder(parent);
        if (index >= 0 && !children[std::size_t(index)]) {
            children[std::size_t(index)] = std::move(node);
        } else {
            node->parent = nullptr;
            node->looseAt = std::ptrdiff_t(loose.size());
            loose.push_back(std::move(node));
        }
    }
    parentNode.children = std::move(children);
}

void ZLElementsOutlineModel::fillRowsOfChildren(Node& parentNode, std::vector<std::unique_ptr<Node>>& loose)
{
    const ZLElement& parent = *parentNode.element;
    for (std::size_t i = 0; i < parentNode.children.size(); ++i) {
        std::unique_ptr<Node>& slot = parentNode.children[i];
        if (!slot) {
            const std::shared_ptr<ZLElement> child = parent.subelementAt(i);
            Node* moved = nodeOf(child.get());
            if (moved && moved->looseAt >= 0 && !liesWithin(parentNode, *moved)) {
                slot = std::move(loose[std::size_t(moved->looseAt)]);
                slot->looseAt = -1;
                slot->parent = &parentNode;
            } else {
                slot = makeNode(child, &parentNode);
            }
        }
        slot->position = i;
    }
}

bool ZLElementsOutlineModel::liesWithin(const Node& node, const Node& ancestor)
{
    for (const Node* up = &node; up; up = up->parent) {
        if (up == &ancestor)
            return true;
    }
    return false;
}

void ZLElementsOutlineModel::sweepRows(Node& parentNode)
{
    // The parents laid out anew before this one are laid out first, as the changes came: a view
    // that has laid its rows out follows each run announced at a cost of its rows.
    relayoutRowsOf(std::exchange(m_rowsToRelayout, {}));
    const ZLElement& parent = *parentNode.element;
    std::vector<std::shared_ptr<ZLElement>> children;
    children.reserve(parent.subelementCount());
    for (std::size_t i = 0; i < parent.subelementCount(); ++i)
        children.push_back(parent.subelementAt(i));
    std::size_t leaving = 0;
    for (const std::unique_ptr<Node>& node : parentNode.children)
        leaving += isChildOf(*node->element, parent) ? 0 : 1;
    std::size_t arriving = 0;
    for (const std::shared_ptr<ZLElement>& child : children)
        arriving += hasRowBelow(*child, parentNode) ? 0 : 1;

    Sweep sweep;
    sweep.untouched = parentNode.children.size();
    sweep.done.reserve(children.size());
    parentNode.sweep = &sweep;
    // children[next, end) are the elements of the rows in `done`, read from the last.
    std::size_t next = children.size();
    while (leaving > 0 || arriving > 0) {
        const Node* old = sweep.untouched > 0 ? parentNode.children[sweep.untouched - 1].get() : nullptr;
        if (old && !isChildOf(*old->element, parent)) {
            std::size_t run = 1;
            while (run < sweep.untouched && !isChildOf(*parentNode.children[sweep.untouched - 1 - run]->element, parent))
                ++run;
            removeRowRun(parentNode, sweep, run);
            leaving -= std::min(leaving, run);
        } else if (next > 0 && !hasRowBelow(*children[next - 1], parentNode)) {
            std::size_t run = 1;
            while (run < next && !hasRowBelow(*children[next - 1 - run], parentNode))
                ++run;
            insertRowRun(parentNode, sweep, children, next, run);
            arriving -= std::min(arriving, run);
        } else if (!old || next == 0) {
            break;
        } else if (old->element != children[next - 1]) {
            // A row out of order goes, and comes again where its element is now.
            removeRowRun(parentNode, sweep, 1);
            ++arriving;
        } else {
            parentNode.children[sweep.untouched - 1]->sweptRow = int(sweep.done.size());
            sweep.done.push_back(std::move(parentNode.children[sweep.untouched - 1]));
            --sweep.untouched;
            --next;
        }
    }
    // The rows not reached kept their places; those swept follow them in model order.
    parentNode.children.resize(sweep.untouched);
    for (auto it = sweep.done.rbegin(); it != sweep.done.rend(); ++it) {
        (*it)->sweptRow = -1;
        parentNode.children.push_back(std::move(*it));
    }
    parentNode.renumberFrom(sweep.untouched);
    parentNode.sweep = nullptr;
}

void ZLElementsOutlineModel::removeRowRun(Node& parentNode, Sweep& sweep, std::size_t count)
{
    const int first = int(sweep.done.size());
    beginRemoveRows(indexOfNode(&parentNode, 0), first, first + int(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<Node>& node = parentNode.children[sweep.untouched - 1];
        forgetNode(*node);
        m_goneRows.push_back(std::move(node));
        --sweep.untouched;
    }
    endRemoveRows();
}

void ZLElementsOutlineModel::insertRowRun(Node& parentNode, Sweep& sweep, const std::vector<std::shared_ptr<ZLElement>>& children,
                                          std::size_t& next, std::size_t count)
{
    const int first = int(sweep.done.size());
    beginInsertRows(indexOfNode(&parentNode, 0), first, first + int(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<Node> node = makeNode(children[--next], &parentNode);
        node->sweptRow = int(sweep.done.size());
        sweep.done.push_back(std::move(node));
    }
    endInsertRows();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOf(const ZLElement* element) const
{
    return element ? m_nodes.value(element, nullptr) : nullptr;
}

QModelIndex ZLElementsOutlineModel::indexOfNode(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return QModelIndex();
    return createIndex(node->row(), column, const_cast<Node*>(node));
}

std::shared_ptr<ZLElement> ZLElementsOutlineModel::elementForIndex(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeOf(index) : nullptr;
    return node ? node->element : nullptr;
}

QModelIndex ZLElementsOutlineModel::indexForElement(const ZLElement* element, int column) const
{
    const_cast<ZLElementsOutlineModel*>(this)->bringRowsUpToDate();
    return indexOfNode(nodeOf(element), column);
}

std::vector<int> ZLElementsOutlineModel::outlinePath(const ZLElement* element) const
{
    const_cast<ZLElementsOutlineModel*>(this)->bringRowsUpToDate();
    std::vector<int> path;
    const Node* node = nodeOf(element);
    if (!node || node == m_root.get())
        return path;
    for (; node && node != m_root.get(); node = node->parent)
        path.push_back(node->row());
    std::reverse(path.begin(), path.end());
    return path;
}

QModelIndex ZLElementsOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    // Children hang below the first column of their parent's row, as parent() answers.
    if (column < 0 || column > NameColumn || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const Node* node = nodeOf(parent);
    if (!node || std::size_t(row) >= node->rowCount())
        return QModelIndex();
    return createIndex(row, column, node->childInRow(std::size_t(row)));
}

QModelIndex ZLElementsOutlineModel::parent(const QModelIndex& child) const
{
    const Node* node = child.isValid() ? nodeOf(child) : nullptr;
    return node ? indexOfNode(node->parent, 0) : QModelIndex();
}

int ZLElementsOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->rowCount()) : 0;
}

int ZLElementsOutlineModel::columnCount(const QModelIndex&) const { return 3; }

bool ZLElementsOutlineModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ZLElementsOutlineModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<ZLElement> element = elementForIndex(index);
    if (!element)
        return QVariant();
    // The visibility and lock columns show their cells' buttons only.
    if (index.column() == NameColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
        return element->name();
    return QVariant();
}

bool ZLElementsOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const std::shared_ptr<ZLElement> element = elementForIndex(index);
    const std::shared_ptr<ZLProject> model = project();
    if (!element || !model || role != Qt::EditRole || index.column() != NameColumn)
        return false;
    element->setName(model->uniqueElementNameWithBase(value.toString(), element.get()));
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ZLElementsOutlineModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return flags;
    flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}
