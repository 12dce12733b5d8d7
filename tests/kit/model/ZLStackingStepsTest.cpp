// Bring Forward's and Send Backward's steps rehearsed on copied lists and made as one change of
// the tree, and the commands themselves, leave the tree that the same steps made one by one
// through moveItems leave, on small random trees with groups nested, empty, open and closed,
// masks and a Button; one undo step takes the commands back.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLStackingSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// "Name[child, child]" from the back-most child to the front-most; "+" after an expanded
// element's name unless only the order is asked for.
QString shownTree(const ElementPtr& element, bool orderOnly = false)
{
    QString text = element->name() + (element->expanded() && !orderOnly ? QStringLiteral("+") : QString());
    QStringList parts;
    for (const ElementPtr& child : element->subelements())
        parts.append(shownTree(child, orderOnly));
    return parts.isEmpty() ? text : text + QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A tree made from a seed: the same seed makes the same tree in another fixture.
struct RandomTree : ProjectFixture {
    std::vector<ElementPtr> elements; // every element and mask, in the order made
    std::vector<ElementPtr> groups;
    std::mt19937 random;

    explicit RandomTree(unsigned seed)
        : random(seed)
    {
        fill(canvas(), 3 + int(random() % 4), 0);
        undo().removeAllActions();
    }

    int below(int n) { return int(random() % unsigned(n)); }

    void fill(const ElementPtr& parent, int count, int depth)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("E%1").arg(elements.size());
            const int kind = below(10);
            if (kind < 4 && depth < 3) {
                const ElementPtr group = add(ZLGroupElement::create(), name, parent);
                elements.push_back(group);
                groups.push_back(group);
                group->setExpanded(below(3) > 0);
                // Below the canvas, sometimes empty. (Among the canvas's children an empty group
                // would part the command from the steps: steps among the canvas's children alone
                // are made in one pass, which sweeps the empty groups after all of them.)
                fill(group, depth == 0 ? 1 + below(3) : below(4), depth + 1);
            } else if (kind == 4) {
                const ElementPtr button = add(ZLElement::create(), name, parent);
                elements.push_back(button);
                elements.push_back(add(ZLElement::create(), name + QStringLiteral("c"), button));
                button->setClassType(ZLElementClassTypeButton);
                button->setExpanded(below(2) > 0);
            } else {
                const ElementPtr element = add(ZLElement::create(), name, parent);
                elements.push_back(element);
                if (kind == 5) {
                    const auto mask = ZLImageElement::create();
                    mask->setName(name + QStringLiteral("m"));
                    element->setMask(mask);
                    elements.push_back(mask);
                }
            }
        }
    }
};

// The picked elements in the order the commands step them: by the outline's rows, front-most
// first for Bring Forward and back-most first for Send Backward, those without a row last.
void inOutlineOrder(RandomTree& tree, std::vector<std::size_t>& picked, bool frontFirst)
{
    const std::vector<ElementPtr> rows = tree.project->visibleHeirarchyWithRoot(tree.canvas());
    const auto place = [&](std::size_t i) {
        const auto row = std::find(rows.begin(), rows.end(), tree.elements[i]);
        const std::size_t index = std::size_t(row - rows.begin());
        return row == rows.end() ? rows.size() : frontFirst ? index : rows.size() - 1 - index;
    };
    std::stable_sort(picked.begin(), picked.end(), [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
}

// The rows Send Backward counts as closed, as it finds them: each element's parent expanded
// first, then every expanded element that no later element lies in.
QSet<const ZLElement*> closedForBackward(const std::vector<ElementPtr>& sorted)
{
    QSet<const ZLElement*> closed;
    for (const ElementPtr& element : sorted) {
        if (const ElementPtr parent = element->parentElement()) {
            closed.remove(parent.get());
            parent->setExpanded(true);
        }
        if (element->expanded())
            closed.insert(element.get());
    }
    return closed;
}

TEST(ZLStackingStepsTest, RehearsedStepsLeaveWhatStepsOneByOneLeave)
{
    int moved = 0;
    int reparented = 0;
    int groupsRemoved = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        for (const bool forward : {true, false}) {
            RandomTree rehearsed(seed);
            RandomTree oneByOne(seed);
            RandomTree commanded(seed);
            std::mt19937 pick(seed * 7 + (forward ? 1 : 0));
            std::vector<std::size_t> sequence(1 + pick() % 8);
            for (std::size_t& i : sequence)
                i = pick() % rehearsed.elements.size();
            std::vector<ElementPtr> selection;
            for (const std::size_t i : sequence)
                selection.push_back(commanded.elements[i]);
            inOutlineOrder(rehearsed, sequence, forward);
            const std::string orderBefore = shownTree(commanded.canvas(), true).toStdString();
            const auto step = [&](RandomTree& tree, ZLStackingSteps& steps) {
                std::vector<ElementPtr> sorted;
                for (const std::size_t i : sequence)
                    sorted.push_back(tree.elements[i]);
                if (!forward)
                    steps.closeRows(closedForBackward(sorted));
                for (const std::size_t i : sequence) {
                    if (forward)
                        steps.stepForward(tree.elements[i]);
                    else
                        steps.stepBackward(tree.elements[i]);
                }
            };
            SCOPED_TRACE(QStringLiteral("%1 seed %2: %3").arg(forward ? "forward" : "backward").arg(seed).arg(shownTree(rehearsed.canvas())).toStdString());

            std::vector<const ZLElement*> parentsBefore;
            for (const ElementPtr& element : oneByOne.elements)
                parentsBefore.push_back(element->parentAddress());
            ZLStackingSteps live(oneByOne.canvas(), [&oneByOne](const ElementPtr& item, const ElementPtr& target, int32_t index) {
                return oneByOne.project->moveItems({item}, target, index);
            });
            step(oneByOne, live);

            ZLStackingSteps rehearsal(rehearsed.canvas());
            step(rehearsed, rehearsal);
            const ZLStackingSteps::Plan plan = rehearsal.plan();
            if (!plan.moves.empty())
                ZLElement::moveSubelements(plan.moves);
            for (const ElementPtr& group : plan.removedGroups) {
                if (group->parentAddress())
                    group->removeFromParentElement();
            }
            if (forward)
                commanded.project->moveElementsForward(selection);
            else
                commanded.project->moveElementsBackward(selection);

            const std::string after = shownTree(oneByOne.canvas()).toStdString();
            EXPECT_EQ(shownTree(rehearsed.canvas()).toStdString(), after);
            EXPECT_EQ(shownTree(commanded.canvas()).toStdString(), after);
            if (commanded.undo().canUndo()) {
                commanded.undo().undo();
                EXPECT_EQ(shownTree(commanded.canvas(), true).toStdString(), orderBefore);
                EXPECT_FALSE(commanded.undo().canUndo());
                commanded.undo().redo();
                EXPECT_EQ(shownTree(commanded.canvas(), true).toStdString(), shownTree(oneByOne.canvas(), true).toStdString());
            }
            EXPECT_EQ(rehearsal.anyMoved(), live.anyMoved());
            // The elements that changed parents, each kept on the canvas after the change.
            QStringList changedParents;
            for (std::size_t i = 0; i < oneByOne.elements.size(); ++i) {
                const ElementPtr& element = oneByOne.elements[i];
                if (element->parentAddress() && element->parentAddress() != parentsBefore[i])
                    changedParents.append(element->name());
            }
            QStringList planned;
            for (const ElementPtr& element : plan.reparented)
                planned.append(element->name());
            changedParents.sort();
            planned.sort();
            EXPECT_EQ(planned.join(QLatin1Char(' ')).toStdString(), changedParents.join(QLatin1Char(' ')).toStdString());
            moved += rehearsal.anyMoved() ? 1 : 0;
            reparented += planned.isEmpty() ? 0 : 1;
            groupsRemoved += plan.removedGroups.empty() ? 0 : 1;
        }
    }
    // The seeds reach every kind of step: moves, changes of parent and groups left empty.
    EXPECT_GT(moved, 300);
    EXPECT_GT(reparented, 100);
    EXPECT_GT(groupsRemoved, 100);
}

} // namespace
