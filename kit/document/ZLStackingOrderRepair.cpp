/*
 * Checks the stacking order of each element, masks included, in each animation and rewrites the
 * keyframes that do not name its children exactly once. repairProject finds the timelines,
 * repairOrder goes through the keyframes of one of them, and mended works out the new list from
 * plain identifiers alone. What was wrong is gathered over a whole timeline before it is noted, so
 * an order with many bad keyframes gives at most one note per reason. An animation's file is let
 * go only after all its elements have been gone through.
 */
#include "kit/document/ZLStackingOrderRepair.h"

#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <QSet>

namespace {

const ZLLeftOutParts::Reason kRepeats{QStringLiteral("1 stacking order named a child more than once"),
                                      QStringLiteral("%1 stacking orders named a child more than once")};
const ZLLeftOutParts::Reason kOthers{QStringLiteral("1 stacking order named elements that are not children of its element"),
                                     QStringLiteral("%1 stacking orders named elements that are not children of their element")};
const ZLLeftOutParts::Reason kLeftOut{QStringLiteral("1 stacking order left out children of its element"),
                                      QStringLiteral("%1 stacking orders left out children of their element")};

QStringList childIdentifiers(const ZLElement& element)
{
    QStringList identifiers;
    identifiers.reserve(qsizetype(element.subelementCount()));
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        identifiers.append(element.subelementAt(i)->identifier());
    return identifiers;
}

void note(ZLLeftOutParts& leftOut, const ZLLeftOutParts::Reason& reason, const ZLElement& element, const ZLAnimation& animation,
          const QString& what)
{
    const QString line = QStringLiteral("The stacking order of \"%1\" in the animation \"%2\" %3.").arg(element.name(), animation.name(), what);
    leftOut.add(reason, line, QStringLiteral("WARNING: ") + line);
}

// Mends every keyframe of the element's order in the animation; true when one changed.
bool repairOrder(const ZLElement& element, ZLKeyedPropertyTimeline& timeline, const ZLAnimation& animation, ZLLeftOutParts& leftOut)
{
    // Taken once, as the children are the same for every keyframe of the order.
    const QStringList children = childIdentifiers(element);
    ZLStackingOrderRepair::Mended all;
    for (const std::shared_ptr<ZLPropertyKeyframe>& keyframe : timeline.keyframesSortedByTime()) {
        ZLStackingOrderRepair::Mended one = ZLStackingOrderRepair::mended(keyframe->arrayPropertyValue(), children);
        // A keyframe that already names each child once is not written to, and does not count as a
        // change.
        if (!one.changed())
            continue;
        keyframe->setArrayPropertyValue(one.order);
        // Only the flags are gathered; the order in `all` stays empty, and changed() reads nothing
        // but the flags.
        all.droppedRepeats |= one.droppedRepeats;
        all.droppedOthers |= one.droppedOthers;
        all.addedChildren |= one.addedChildren;
    }
    if (all.droppedRepeats)
        note(leftOut, kRepeats, element, animation, QStringLiteral("named a child more than once: the repeats were dropped"));
    if (all.droppedOthers)
        note(leftOut, kOthers, element, animation, QStringLiteral("named elements that are not its children: they were dropped"));
    if (all.addedChildren)
        note(leftOut, kLeftOut, element, animation, QStringLiteral("left out some of its children: they were added in their stored order"));
    return all.changed();
}

} // namespace

ZLStackingOrderRepair::Mended ZLStackingOrderRepair::mended(const QStringList& order, const QStringList& children)
{
    // The set answers membership only. The stored order of the children matters in the second
    // pass, which goes through the list itself.
    const QSet<QString> isChild(children.cbegin(), children.cend());
    Mended result;
    QSet<QString> named;
    result.order.reserve(children.size());
    for (const QString& identifier : order) {
        if (!isChild.contains(identifier)) {
            result.droppedOthers = true;
        } else if (named.contains(identifier)) {
            result.droppedRepeats = true;
        } else {
            named.insert(identifier);
            result.order.append(identifier);
        }
    }
    // With children a, b, c and the order c, a, x, a, the first pass keeps c, a and drops x and
    // the second a. Here b is missing and goes in at index 1, which gives c, b, a.
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (named.contains(children[i]))
            continue;
        // A child that shares an identifier with a sibling is named once for both.
        named.insert(children[i]);
        // The bound matters only when siblings share an identifier: for children a, a, b and an
        // empty order, b has index 2 while the result holds one name, so it goes to the end, at 1.
        result.order.insert(std::min(i, result.order.size()), children[i]);
        result.addedChildren = true;
    }
    return result;
}

void ZLStackingOrderRepair::repairProject(ZLProject& project, ZLLeftOutParts& leftOut)
{
    if (!project.canvas() || !project.animationsManager())
        return;
    const std::vector<std::shared_ptr<ZLElement>> elements = project.canvas()->elementAndAllDescendantsIncludingMasks();
    for (const std::shared_ptr<ZLAnimation>& animation : project.animationsManager()->allAnimations()) {
        bool changed = false;
        for (const std::shared_ptr<ZLElement>& element : elements) {
            const std::shared_ptr<ZLElementTimelines> timelines = animation->timelinesForElementIdentifier(element->identifier());
            const std::shared_ptr<ZLKeyedPropertyTimeline> order = timelines ? timelines->childrenZPositions() : nullptr;
            // An order without keyframes is left alone. For an element without children every name
            // counts as no child, so its keyframes end up with empty lists.
            if (order && !order->isEmpty() && repairOrder(*element, *order, *animation, leftOut))
                changed = true;
        }
        // Done once per animation, however many of its orders changed; an animation with no mended
        // order keeps its file.
        if (changed)
            project.clearFileWrapperFor(animation);
    }
}
