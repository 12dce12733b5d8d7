/*
 * Rehearses moves on a linked copy of the target's child list while the real tree stays as it is.
 * The caller asks canMove() before each move(), which notes the place the item leaves and links
 * its node in at the index. moves() then walks the finished chain to read off the final places.
 * Places left are therefore those before any move, and places taken are those after all of them.
 */
#include "kit/model/ZLMovesToIndex.h"

#include "kit/model/ZLElement.h"

#include <algorithm>

ZLMovesToIndex::ZLMovesToIndex(const ElementPtr& target, uint64_t index, KeepsWhatItHolds keepsWhatItHolds)
    : m_target(target)
    , m_keepsWhatItHolds(std::move(keepsWhatItHolds))
    , m_index(index)
    , m_leavingTarget{target, {}}
{
    const std::size_t count = target->subelementCount();
    m_nodes.reserve(count);
    m_chains.reserve(count);
    m_nodeOfChild.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const int node = addNode({target->subelementAt(i), i < index, false});
        m_nodeOfChild.insert(m_nodes.back().element.get(), node);
        m_chains.insertAfter(m_chain, node, m_chain.last);
        if (i < index)
            m_lastBeforeIndex = node;
    }
}

int ZLMovesToIndex::addNode(Node node)
{
    // Both containers grow together, so a node's number is valid in each.
    m_nodes.push_back(std::move(node));
    return m_chains.addNode();
}

bool ZLMovesToIndex::canMove(const ZLElement& item) const
{
    const ZLElement* parent = item.parentAddress();
    if (!parent || item.index() < 0 || m_movedItems.contains(&item))
        return false;
    // The whole chain of ancestors is searched, since a moved group may lie several levels above
    // the item.
    for (const ZLElement* ancestor = parent; ancestor; ancestor = ancestor->parentAddress()) {
        if (m_movedItems.contains(ancestor) && !keepsWhatItHolds(*ancestor))
            return false;
    }
    return parent != m_target.get() || m_nodeOfChild.contains(&item);
}

bool ZLMovesToIndex::keepsWhatItHolds(const ZLElement& item) const
{
    const auto known = m_keeps.constFind(&item);
    if (known != m_keeps.cend())
        return *known;
    const bool keeps = m_keepsWhatItHolds(item);
    m_keeps.insert(&item, keeps);
    return keeps;
}

void ZLMovesToIndex::move(const ElementPtr& item)
{
    const ZLElement* parent = item->parentAddress();
    const uint64_t index = uint64_t(item->index());
    int node = kNone;
    if (parent == m_target.get()) {
        // canMove() has made sure that the child is known; for an unknown one value() would answer
        // 0, which is a real node.
        node = m_nodeOfChild.value(item.get());
        leaveTarget(node);
        m_leavingTarget.children.emplace_back(item, index);
    } else {
        const auto run = m_leavingRunOf.constFind(parent);
        if (run == m_leavingRunOf.cend()) {
            // Stored as a position, because m_leaving may reallocate as parents are added.
            m_leavingRunOf.insert(parent, m_leaving.size());
            m_leaving.push_back({item->parentElement(), {{item, index}}});
        } else {
            m_leaving[*run].children.emplace_back(item, index);
        }
        node = addNode({item});
    }
    arrive(node);
    m_movedItems.insert(item.get());
    ++m_moved;
}

ZLElementMoves ZLMovesToIndex::moves() const
{
    ZLElementMoves moves;
    moves.leaving = m_leaving;
    if (!m_leavingTarget.children.empty())
        moves.leaving.push_back(m_leavingTarget);
    // Items were noted in the order of the moves; each run is put in ascending order of its old
    // indexes.
    for (ZLElementMoves::Run& run : moves.leaving)
        std::sort(run.children.begin(), run.children.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    ZLElementMoves::Run& arriving = moves.arriving.emplace_back(ZLElementMoves::Run{m_target, {}});
    arriving.children.reserve(m_moved);
    uint64_t place = 0;
    // Children that stayed advance the place too, so it is the final index in the target.
    for (int node = m_chain.first; node != kNone; node = m_chains.next(node), ++place) {
        if (m_nodes[std::size_t(node)].arrived)
            arriving.children.emplace_back(m_nodes[std::size_t(node)].element, place);
    }
    return moves;
}

void ZLMovesToIndex::leaveTarget(int node)
{
    Node& n = m_nodes[std::size_t(node)];
    // With A B C D and index 2, moving A makes C the last child before the index; arrive() then
    // puts A after it, giving B C A D. The neighbours are read before unlink(), while the node is
    // still in the chain.
    if (n.beforeIndex) {
        // The first child after the index's places moves up into them, if there is one.
        const int moving = m_chains.next(m_lastBeforeIndex);
        if (moving != kNone) {
            m_nodes[std::size_t(moving)].beforeIndex = true;
            m_lastBeforeIndex = moving;
        } else if (node == m_lastBeforeIndex) {
            m_lastBeforeIndex = m_chains.previous(node);
        }
        n.beforeIndex = false;
    }
    m_chains.unlink(m_chain, node);
}

void ZLMovesToIndex::arrive(int node)
{
    Node& n = m_nodes[std::size_t(node)];
    // A later arrival goes in front of an earlier one: X and then Y moved to index 2 of A B C give
    // A B Y X C.
    if (m_chain.count < m_index) {
        // Fewer children than the index: the item goes at the end, into the places before it.
        m_chains.insertAfter(m_chain, node, m_chain.last);
        n.beforeIndex = true;
        m_lastBeforeIndex = node;
    } else {
        m_chains.insertAfter(m_chain, node, m_lastBeforeIndex);
        n.beforeIndex = false;
    }
    n.arrived = true;
}
