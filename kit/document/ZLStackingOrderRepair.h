#pragma once
// Mends the stacking orders of an opened project: every children-z-positions keyframe names each
// child of its element exactly once. A name repeated or naming an element that is not a child is
// dropped; a child left out is added at its place among the children. Each order mended is
// named in the open alert (one part per reason), and its animation's file is let go from the
// package, so that the next save writes the mended orders.
#include <QString>
#include <QStringList>

class ZLLeftOutParts;
class ZLProject;

class ZLStackingOrderRepair {
public:
    struct Mended {
        QStringList order;
        bool droppedRepeats = false;
        bool droppedOthers = false; // names of elements that are not children
        bool addedChildren = false;
        bool changed() const { return droppedRepeats || droppedOthers || addedChildren; }
    };

    // `order` naming each of `children` (the identifiers in stored order) once: repeats and
    // names that are no child are dropped first, then each child missing is inserted at its
    // index among the children (or at the end), in stored order.
    static Mended mended(const QStringList& order, const QStringList& children);

    // Mends the orders of every animation of the project whose element exists, adding one part
    // to `leftOut` per order and reason.
    static void repairProject(ZLProject& project, ZLLeftOutParts& leftOut);
};
