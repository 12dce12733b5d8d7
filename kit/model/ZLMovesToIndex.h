#pragma once
// Items moved one by one into a target, each leaving its parent and going in at one fixed index
// of the target (or at its end while the target holds fewer children), rehearsed without
// touching the tree: moves() then gives the result of all of them as one move of children.
//
// The target's children are kept as a linked list that knows which of them fill the places
// before the index, so each rehearsed move costs the same however many children there are.
#include "kit/model/ZLChildChains.h"
#include "kit/model/ZLElementAddressSet.h"
#include "kit/model/ZLElementMoves.h"

#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZLElement;

class ZLMovesToIndex {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;

    // Whether moving an item leaves everything inside it where it lies on the canvas.
    using KeepsWhatItHolds = std::function<bool(const ZLElement& item)>;

    ZLMovesToIndex(const ElementPtr& target, uint64_t index, KeepsWhatItHolds keepsWhatItHolds);

    // Whether `item` can be rehearsed: it lies in the tree at a known place, it did not move in
    // this rehearsal already, and no ancestor of it moved in this rehearsal in a way that moves
    // it on the canvas (made one by one, its place would be read with that ancestor moved).
    bool canMove(const ZLElement& item) const;
    // Rehearses the move of `item`, which canMove() allows.
    void move(const ElementPtr& item);

    bool empty() const { return m_moved == 0; }
    // Every rehearsed move as one change of the tree.
    ZLElementMoves moves() const;

private:
    static constexpr int kNone = ZLChildChains::kNone;
    struct Node { // numbered as m_chains' nodes
        ElementPtr element;
        bool beforeIndex = false; // among the first `index` children
        bool arrived = false;
    };

    // m_keepsWhatItHolds, asked once per item: every child of a moved group asks of it.
    bool keepsWhatItHolds(const ZLElement& item) const;
    int addNode(Node node);
    void leaveTarget(int node);
    void arrive(int node);

    ElementPtr m_target;
    KeepsWhatItHolds m_keepsWhatItHolds;
    uint64_t m_index;
    std::vector<Node> m_nodes;
    ZLChildChains m_chains;
    ZLChildChains::Chain m_chain;  // the target's children as the moves stand
    QHash<const ZLElement*, int> m_nodeOfChild; // the target's children before any move
    int m_lastBeforeIndex = kNone; // the last of the children before the index
    std::size_t m_moved = 0;
    std::vector<ZLElementMoves::Run> m_leaving; // the parents other than the target
    QHash<const ZLElement*, std::size_t> m_leavingRunOf;
    ZLElementMoves::Run m_leavingTarget;
    ZLElementAddressSet m_movedItems;
    mutable QHash<const ZLElement*, bool> m_keeps;
};
