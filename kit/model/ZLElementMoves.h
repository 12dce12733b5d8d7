#pragma once
// Children moved between parents, or within one, as one change of the tree: the children that
// leave each parent with their places before the move, and those that arrive in each with their
// places after it. Every child that leaves arrives again: its identity, its name and its subtree
// stay as they were, so only the order of the tree changes.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZLElement;

struct ZLElementMoves {
    using ElementPtr = std::shared_ptr<ZLElement>;
    // The children of one parent, in ascending order of their places.
    struct Run {
        ElementPtr parent;
        std::vector<std::pair<ElementPtr, uint64_t>> children;
    };
    // Places in `leaving` count before any child leaves; places in `arriving` count after all
    // have left, each as it is once the children before it are in.
    std::vector<Run> leaving;
    std::vector<Run> arriving;

    // The move that puts every child back where it was.
    ZLElementMoves inverse() const { return ZLElementMoves{arriving, leaving}; }
    bool empty() const { return leaving.empty() && arriving.empty(); }
};
