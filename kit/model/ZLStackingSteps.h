#pragma once
// The steps of Bring Forward and Send Backward: each element in turn trades places with its
// neighbour among the outline's rows, entering or leaving groups on the way, and every group a
// step leaves empty goes. The rows around an element are read from the tree where they stand,
// never listed whole, so a step costs the depth of the tree and not its size.
//
// Rehearsed, the steps change copies of the children lists they touch (each copied once, as a
// linked list, so that a step costs the same however long the list) and leave the tree as it
// is; plan() then gives the whole result as one move of children, the groups to remove and the
// elements whose parents changed. Live, each step is made on the tree at once through the
// function given. Either way the parents of the stepped elements are expanded on the tree as
// the steps go, as the outline shows them. Groups may be counted as closed for the steps alone
// (closeRows), their own expanded state left as it is.
#include "kit/model/ZLChildChains.h"
#include "kit/model/ZLElementMoves.h"

#include <QHash>
#include <QSet>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZLElement;

class ZLStackingSteps {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;
    // Moves `item` into `target` at `index` as ZLProject::moveItems does, answering whether it did.
    using LiveMove = std::function<bool(const ElementPtr& item, const ElementPtr& target, int32_t index)>;

    // Rehearsed steps on the tree of `canvas`.
    explicit ZLStackingSteps(const ElementPtr& canvas);
    // Steps made on the tree at once.
    ZLStackingSteps(const ElementPtr& canvas, LiveMove liveMove);

    // One element's step forward (towards the outline's first row) or backward; nothing for an
    // element without a row.
    void stepForward(const ElementPtr& element);
    void stepBackward(const ElementPtr& element);

    // Counts `groups` as closed rows for the steps, as if collapsed, without collapsing them on
    // the tree; a step that expands one of them opens it for the steps alone.
    void closeRows(const QSet<const ZLElement*>& groups) { m_closed = groups; }
    const QSet<const ZLElement*>& closedRows() const { return m_closed; }

    // Whether any step moved an element (even back to its own place).
    bool anyMoved() const { return m_anyMoved; }

    struct Plan {
        ZLElementMoves moves;                  // the rehearsed order, groups to remove kept at the front of their parents
        std::vector<ElementPtr> removedGroups; // in the order they were left empty
        std::vector<ElementPtr> reparented;    // elements that end under another parent
    };
    // The rehearsed steps as one change of the tree.
    Plan plan() const;
    // Collapses again what the steps expanded.
    void collapseWhatWasExpanded();

private:
    // Where a step puts an element: in `target`, just in front of `after` (a child of the target)
    // or at its back where `after` is null.
    struct Destination {
        const ZLElement* target;
        const ZLElement* after;
    };
    struct Node { // numbered as m_chains' nodes
        const ZLElement* element; // held by the tree, which the rehearsal leaves as it is
        const ZLElement* parent = nullptr; // null once removed from the tree
        bool moved = false;
        const ZLElement* parentBeforeMoves = nullptr; // of a moved element, before its first move
    };

    const ZLElement* parentOf(const ZLElement& element) const;
    // Whether the element is among its parent's children (a mask is not).
    bool isListed(const ZLElement& element) const;
    std::size_t countOf(const ZLElement& element) const;
    const ZLElement* backMostChild(const ZLElement& parent) const;
    const ZLElement* frontMostChild(const ZLElement& parent) const;
    const ZLElement* siblingBehind(const ZLElement& element) const;
    const ZLElement* siblingInFront(const ZLElement& element) const;
    int nodeOf(const ZLElement& element) const;
    const ZLElement* elementOf(int node) const;

    bool isOpen(const ZLElement& element) const;
    bool isRow(const ZLElement& element) const;
    const ZLElement* rowBefore(const ZLElement& element) const;
    const ZLElement* rowAfter(const ZLElement& element) const;
    void expandParent(const ZLElement& parent);
    const ZLElement* expandedParentOfRow(const ElementPtr& element);

    void move(const ElementPtr& item, Destination destination);
    int32_t liveIndex(const ZLElement& item, Destination destination) const;
    bool rehearseMove(const ElementPtr& item, Destination destination);
    ZLChildChains::Chain& rehearsedList(const ZLElement& parent);
    void removeEmptyGroupsOfTree();
    void removeGroup(const ZLElement& group);

    ElementPtr m_canvas;
    LiveMove m_liveMove;
    bool m_anyMoved = false;
    bool m_sweptTree = false;
    // The copied children lists, each a chain of the nodes of its children.
    ZLChildChains m_chains;
    std::vector<Node> m_nodes;
    // The children of a copied list are numbered in their order on the tree from the list's
    // first node: an element's node is found from its parent and its place, never stored per
    // element. Elements given a node otherwise (those no list holds) are kept here.
    QHash<const ZLElement*, int> m_firstNodeOf; // of each parent whose list is copied
    QHash<const ZLElement*, int> m_otherNodeOf;
    QHash<const ZLElement*, ZLChildChains::Chain> m_lists;
    std::vector<ElementPtr> m_listedParents; // in the order their lists were copied
    QHash<const ZLElement*, std::vector<ElementPtr>> m_removedFrom;
    std::vector<ElementPtr> m_removedGroups;
    std::vector<ElementPtr> m_movedElements;
    std::vector<ElementPtr> m_expanded;
    QSet<const ZLElement*> m_closed;
    std::vector<const ZLElement*> m_opened; // closed rows the steps opened
};
