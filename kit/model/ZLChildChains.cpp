/*
 * Splices numbered nodes into and out of doubly linked chains in constant time; a node has to be
 * unlinked from its old chain before insertAfter, which overwrites its links without reading them.
 */
#include "kit/model/ZLChildChains.h"

int ZLChildChains::addNode()
{
    m_links.emplace_back();
    return int(m_links.size() - 1);
}

void ZLChildChains::unlink(Chain& chain, int node)
{
    Links& n = m_links[std::size_t(node)];
    (n.previous == kNone ? chain.first : m_links[std::size_t(n.previous)].next) = n.next;
    (n.next == kNone ? chain.last : m_links[std::size_t(n.next)].previous) = n.previous;
    // Cleared only now, as the two statements above read both links.
    n.previous = n.next = kNone;
    --chain.count;
}

void ZLChildChains::insertAfter(Chain& chain, int node, int after)
{
    Links& n = m_links[std::size_t(node)];
    n.previous = after;
    n.next = after == kNone ? chain.first : m_links[std::size_t(after)].next;
    (after == kNone ? chain.first : m_links[std::size_t(after)].next) = node;
    (n.next == kNone ? chain.last : m_links[std::size_t(n.next)].previous) = node;
    ++chain.count;
}
