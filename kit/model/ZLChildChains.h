#pragma once
// Children lists kept as doubly linked chains of numbered nodes, so that a child leaves a list or
// goes in anywhere without moving the others. The user numbers the nodes (addNode) and keeps
// what else it knows of each beside them; a chain knows its first (back-most) and last
// (front-most) node and its length.
#include <cstddef>
#include <vector>

class ZLChildChains {
public:
    static constexpr int kNone = -1;
    struct Chain {
        int first = kNone;
        int last = kNone;
        std::size_t count = 0;
    };

    void reserve(std::size_t nodes) { m_links.reserve(nodes); }
    // A new node, in no chain: the nodes are numbered 0, 1, ... in the order they are added.
    int addNode();
    int previous(int node) const { return m_links[std::size_t(node)].previous; }
    int next(int node) const { return m_links[std::size_t(node)].next; }

    void unlink(Chain& chain, int node);
    // Links `node` into the chain just in front of `after`, or first where `after` is kNone.
    void insertAfter(Chain& chain, int node, int after);

private:
    struct Links {
        int previous = kNone;
        int next = kNone;
    };
    std::vector<Links> m_links;
};
