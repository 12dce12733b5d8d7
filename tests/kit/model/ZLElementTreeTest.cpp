/*
 * Tests an element tree together with what must stay in step with it: the view layers, the
 * listener calls, the unique names and the undo history. Many of the tests build a fixture holding
 * a project and its canvas, drop what the set-up recorded, make an edit and then compare the
 * recorded events and the tree. The recorded events pile up until a test clears them, so clearing
 * must come after the set-up and before the edit being measured. The batch edits are checked by
 * twins: one tree takes the edit in a single call, an identical one takes it by a reference path,
 * and both are then undone and redone and compared after each step.
 */
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/assets/ImageSet.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLElementMoves.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLModelError.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace modeltest;

namespace {

// Keeps the elements' order, so comparing the result with a layer's contentsSublayers() checks the
// stacking order as well as which layers are there.
std::vector<std::shared_ptr<ZLLayer>> layersOf(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    std::vector<std::shared_ptr<ZLLayer>> layers;
    for (const auto& element : elements)
        layers.push_back(element->viewLayer());
    return layers;
}

TEST(ZLElementTreeTest, NewElementHasTheDefaults)
{
    auto element = ZLElement::create();
    EXPECT_TRUE(platform::isCanonicalUuidString(element->identifier()));
    // Two fresh elements must differ here, since elementForIdentifier() finds elements by this
    // value.
    EXPECT_NE(ZLElement::create()->identifier(), element->identifier());
    EXPECT_EQ(element->name(), QStringLiteral("Untitled"));
    EXPECT_EQ(element->position(), QPointF(0, 0));
    EXPECT_EQ(element->scale(), QPointF(1, 1));
    EXPECT_EQ(element->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(element->size(), QSizeF(0, 0));
    EXPECT_EQ(element->zRotation(), 0.0);
    EXPECT_EQ(element->opacity(), 1.0);
    EXPECT_EQ(element->backgroundColor(), std::nullopt);
    EXPECT_EQ(element->classType(), ZLElementClassTypeDefault);
    EXPECT_EQ(element->customClassType(), QString());
    // The flags are joined with ||, so a single one that starts out true fails the line.
    EXPECT_FALSE(element->hidden() || element->locked() || element->expanded() || element->scalesLocked());
    EXPECT_EQ(element->project(), nullptr);
    EXPECT_EQ(element->parentElement(), nullptr);
    // A fatal check, because the next line dereferences the layer.
    ASSERT_TRUE(element->viewLayer());
    EXPECT_EQ(element->viewLayer()->element(), element);
    // Without a parent the index is 0, not -1; a mask, which has a parent but is not among its
    // children, gives -1.
    EXPECT_EQ(element->index(), 0);
}

TEST(ZLElementTreeTest, InsertionLinksRenamesLayersAndPosts)
{
    ProjectFixture fx;
    auto first = fx.add(ZLElement::create(), QStringLiteral("Box"));
    // Adding the first Box was recorded too, and the event list is compared whole further down.
    fx.listener->events.clear();
    // Both dirty flags are lowered before the insertion, so finding them raised afterwards shows
    // that the insertion marked the parent's layer and the child's.
    fx.canvas()->viewLayer()->setDirty(false);
    auto second = ZLElement::create();
    second->setName(QStringLiteral("Box"));
    auto grandchild = ZLElement::create();
    grandchild->setName(QStringLiteral("Box"));
    // The pair is joined while still outside the project, so the later insertion into the canvas
    // has to carry the project and the renaming down to the grandchild.
    second->insertSubelement(grandchild, 0);
    second->viewLayer()->setDirty(false);

    fx.canvas()->insertSubelement(second, 0);

    EXPECT_EQ(fx.canvas()->subelements(), (std::vector<std::shared_ptr<ZLElement>>{second, first}));
    EXPECT_EQ(second->parentElement(), fx.canvas());
    EXPECT_EQ(second->project(), fx.project);
    EXPECT_EQ(grandchild->project(), fx.project);
    // The inserted element is renamed first, then its children, each against the whole tree.
    EXPECT_EQ(second->name(), QStringLiteral("Box 2"));
    EXPECT_EQ(grandchild->name(), QStringLiteral("Box 3"));
    // The layers must come in the children's order: second was put at index 0, so its layer goes
    // in front of first's in the list.
    EXPECT_EQ(layersOf(fx.canvas()->subelements()), fx.canvas()->viewLayer()->contentsSublayers());
    // One call for the whole subtree: the grandchild gets none of its own. The text already holds
    // "Box 2", so the renaming has to be done before the listener is told.
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("inserted Canvas/Box 2@0")});
    EXPECT_TRUE(fx.canvas()->viewLayer()->dirty());
    EXPECT_TRUE(second->viewLayer()->dirty());
    EXPECT_EQ(fx.project->elementForIdentifier(grandchild->identifier()), grandchild);
    EXPECT_EQ(first->index(), 1);
    EXPECT_EQ(second->index(), 0);

    // Undo removes the element and keeps its new name; redo puts the same element back.
    fx.undo().undo();
    EXPECT_EQ(fx.canvas()->subelements(), (std::vector<std::shared_ptr<ZLElement>>{first}));
    EXPECT_EQ(second->name(), QStringLiteral("Box 2"));
    EXPECT_EQ(second->parentElement(), nullptr);
    // Undo clears the parent but not the project, so a project alone does not prove that an
    // element is in the tree.
    EXPECT_EQ(second->project(), fx.project);
    fx.undo().redo();
    EXPECT_EQ(fx.canvas()->subelements(), (std::vector<std::shared_ptr<ZLElement>>{second, first}));
}

TEST(ZLElementTreeTest, IndexPastTheEndAppendsAndUndoUsesTheClampedIndex)
{
    ProjectFixture fx;
    fx.add(ZLElement::create(), QStringLiteral("A"));
    fx.listener->events.clear();
    auto b = ZLElement::create();
    b->setName(QStringLiteral("B"));
    // With one child in place, 99 is brought down to 1, the index of an append.
    fx.canvas()->insertSubelement(b, 99);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("inserted Canvas/B@1")});
    EXPECT_EQ(b->index(), 1);
    fx.undo().undo();
    // The undo record must hold the clamped index. With 99 in it, the removal would aim past the
    // two children that are there.
    EXPECT_EQ(fx.listener->events.last(), QStringLiteral("removed Canvas/B@1"));
    EXPECT_EQ(fx.canvas()->subelements().size(), 1u);
}

TEST(ZLElementTreeTest, AButtonTakesNoChildren)
{
    ProjectFixture fx;
    auto button = fx.add(ZLElement::create(), QStringLiteral("Button"));
    button->setClassType(ZLElementClassTypeButton);
    // Whatever the set-up recorded is dropped, so an undo step or event found below could come
    // from the refused insertion alone.
    fx.undo().removeAllActions();
    fx.listener->events.clear();

    button->insertSubelement(ZLElement::create(), 0);
    // The refusal is silent: no exception, no undo step and no event, unlike the bad insertions
    // that throw ZLModelError.
    EXPECT_TRUE(button->subelements().empty());
    EXPECT_FALSE(fx.undo().canUndo());
    EXPECT_TRUE(fx.listener->events.isEmpty());
}

TEST(ZLElementTreeTest, BadInsertionsAndRemovalsThrowAndChangeNothing)
{
    ProjectFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    auto child = fx.add(ZLElement::create(), QStringLiteral("Child"), group);
    fx.undo().removeAllActions();
    fx.listener->events.clear();

    EXPECT_THROW(group->removeSubelementAtIndex(1), ZLModelError);
    // The largest index guards the range check itself: adding 1 to it wraps to 0, so a test
    // written as index + 1 <= count would let it through.
    EXPECT_THROW(group->removeSubelementAtIndex(UINT64_MAX), ZLModelError);
    EXPECT_THROW(group->insertSubelement(nullptr, 0), ZLModelError);
    EXPECT_THROW(group->insertSubelement(group, 0), ZLModelError);
    // Child sits inside group, so taking group as its own child would close a loop, and walks down
    // the tree would not end.
    EXPECT_THROW(child->insertSubelement(group, 0), ZLModelError);
    EXPECT_THROW(ZLElement::create()->removeSubelementAtIndex(0), ZLModelError);

    // Every call above must fail before it touches anything: the children, the undo history and
    // the events are as they were.
    EXPECT_EQ(group->subelements(), (std::vector<std::shared_ptr<ZLElement>>{child}));
    EXPECT_TRUE(child->subelements().empty());
    EXPECT_FALSE(fx.undo().canUndo());
    EXPECT_TRUE(fx.listener->events.isEmpty());
}

TEST(ZLElementTreeTest, RemovalDetachesAndUndoReinsertsTheSameElement)
{
    ProjectFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"), b);
    fx.listener->events.clear();

    // Index 1 is B, which takes its child C along.
    fx.canvas()->removeSubelementAtIndex(1);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("removed Canvas/B@1")});
    EXPECT_EQ(b->parentElement(), nullptr);
    EXPECT_EQ(b->project(), fx.project) << "a removed element keeps its project";
    EXPECT_EQ(b->viewLayer()->superlayer(), nullptr);
    EXPECT_EQ(fx.canvas()->viewLayer()->contentsSublayers().size(), 1u);
    // The lookup covers elements now in the tree, so C is no longer found although it still hangs
    // under the removed B.
    EXPECT_EQ(fx.project->elementForIdentifier(c->identifier()), nullptr);

    fx.undo().undo();
    EXPECT_EQ(fx.canvas()->subelements(), (std::vector<std::shared_ptr<ZLElement>>{a, b}));
    // B kept its own child while it was out, so undo has to put back B alone and C returns with
    // it.
    EXPECT_EQ(b->subelements(), (std::vector<std::shared_ptr<ZLElement>>{c}));
    EXPECT_EQ(fx.project->elementForIdentifier(c->identifier()), c);
    // A child's layer hangs in the parent's contentsLayer(), not directly in the parent's view
    // layer.
    EXPECT_EQ(b->viewLayer()->superlayer(), fx.canvas()->viewLayer()->contentsLayer());
}

TEST(ZLElementTreeTest, DetachingEmptiesGroupsUpwardButNotOtherParents)
{
    ProjectFixture fx;
    auto outer = fx.add(ZLGroupElement::create(), QStringLiteral("Outer"));
    auto inner = fx.add(ZLGroupElement::create(), QStringLiteral("Inner"), outer);
    auto leaf = fx.add(ZLElement::create(), QStringLiteral("Leaf"), inner);
    auto plain = fx.add(ZLElement::create(), QStringLiteral("Plain"));
    auto plainChild = fx.add(ZLElement::create(), QStringLiteral("PlainChild"), plain);

    // Taking Leaf out leaves Inner empty, so Inner goes, which leaves Outer empty, so Outer goes
    // too. From four elements on two branches of the canvas, just the Plain branch remains.
    leaf->removeFromParentElement();
    EXPECT_EQ(namesOf(fx.canvas()->subelements()), QStringList{QStringLiteral("Plain")});

    // Plain is an ordinary element, not a group, so it stays in the canvas after losing its one
    // child.
    plainChild->removeFromParentElement();
    EXPECT_EQ(namesOf(fx.canvas()->subelements()), QStringList{QStringLiteral("Plain")});

    fx.canvas()->removeFromParentElement(); // no parent: nothing
    EXPECT_EQ(fx.canvas()->parentElement(), nullptr);
}

TEST(ZLElementTreeTest, DetachingAMaskRemovesItFromTheMaskedElement)
{
    ProjectFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    auto mask = ZLImageElement::create();
    element->setMask(mask);
    EXPECT_EQ(mask->parentElement(), element);
    // The mask names the element as its parent but is not one of its subelements, hence -1.
    EXPECT_EQ(mask->index(), -1);
    EXPECT_EQ(fx.canvas()->index(), 0);

    // The same call that takes a child out of its parent has to notice a mask and clear the masked
    // element's mask instead.
    mask->removeFromParentElement();
    EXPECT_EQ(element->mask(), nullptr);
    EXPECT_EQ(mask->parentElement(), element) << "the previous mask keeps its stored parent";
    // As the parent link outlives the removal, isMask() rather than parentElement() tells whether
    // the element still serves as a mask.
    EXPECT_FALSE(mask->isMask());
    // Setting the mask and taking it off are separate undo steps: one undo brings the mask back
    // and does not go on to the state before it was set.
    fx.undo().undo();
    EXPECT_EQ(element->mask(), mask);
}

TEST(ZLElementTreeTest, SetMaskRegistersUndoPostsAndIgnoresTheSameMask)
{
    ProjectFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    fx.listener->events.clear();
    element->viewLayer()->setDirty(false);
    auto mask = ZLImageElement::create();
    element->setMask(mask);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("hasMask E")});
    EXPECT_TRUE(element->viewLayer()->dirty());
    EXPECT_EQ(fx.project->elementForIdentifier(mask->identifier()), mask);
    // Setting the mask that is already there posts nothing, so the count stays at the one event
    // from the first call.
    element->setMask(mask);
    EXPECT_EQ(fx.listener->events.size(), 1);
}

TEST(ZLElementTreeTest, TraversalOrders)
{
    ProjectFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto a1 = fx.add(ZLElement::create(), QStringLiteral("A1"), a);
    auto a2 = fx.add(ZLElement::create(), QStringLiteral("A2"), a);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto mask = ZLImageElement::create();
    mask->setName(QStringLiteral("A_mask"));
    a->setMask(mask);

    // Parents come before their children and siblings in index order; A's mask is left out.
    EXPECT_EQ(namesOf(fx.canvas()->elementAndAllDescendants()), (QStringList{"Canvas", "A", "A1", "A2", "B"}));
    // Siblings run from last to first, but a parent still precedes its children. This is not the
    // first list read backwards, which would begin with B and end with Canvas.
    EXPECT_EQ(namesOf(fx.canvas()->reversedElementAndAllDescendants()), (QStringList{"Canvas", "B", "A", "A2", "A1"}));
    // A mask comes straight after the element it masks and before that element's children.
    EXPECT_EQ(namesOf(fx.canvas()->elementAndAllDescendantsIncludingMasks()),
              (QStringList{"Canvas", "A", "A_mask", "A1", "A2", "B"}));
    const auto byIdentifier = fx.canvas()->EXPORT_elementAndDescendantsByIdentifier();
    // Six entries, because the mask counts here: Canvas, A, A_mask, A1, A2 and B.
    EXPECT_EQ(byIdentifier.size(), 6);
    EXPECT_EQ(byIdentifier.value(mask->identifier()), mask);

    EXPECT_TRUE(fx.canvas()->isAncestorOf(*a1));
    EXPECT_TRUE(a->isAncestorOf(*a2));
    // An element is not its own ancestor, so a caller that must refuse moving an element into
    // itself has to test for that case as well.
    EXPECT_FALSE(a->isAncestorOf(*a));
    EXPECT_FALSE(a->isAncestorOf(*b));
    // The mask's parent is A, yet A does not count as its ancestor: the question is about the
    // subelements.
    EXPECT_FALSE(a->isAncestorOf(*mask));
}

TEST(ZLElementTreeTest, SetProjectStopsAtAnUnchangedProject)
{
    ProjectFixture fx;
    auto parent = ZLElement::create();
    auto child = ZLElement::create();
    parent->insertSubelement(child, 0);
    auto mask = ZLImageElement::create();
    parent->setMask(mask);

    // The parent already names the project, its child does not: the walk stops at the parent.
    parent->setProject(fx.project);
    // Clearing the child and the mask by themselves leaves the parent's project set, which makes
    // the mixed tree this test needs.
    child->setProject(nullptr);
    mask->setProject(nullptr);
    parent->setProject(fx.project);
    EXPECT_EQ(child->project(), nullptr);

    // Passing through null changes the parent's value twice, so both walks go down. Repairing a
    // mixed subtree takes this detour, since setting the project the parent already has ends at
    // once.
    parent->setProject(nullptr);
    parent->setProject(fx.project);
    EXPECT_EQ(child->project(), fx.project);
    EXPECT_EQ(mask->project(), fx.project);
}

TEST(ZLElementTreeTest, ClassTypeNames)
{
    EXPECT_EQ(ZLElement::stringFromClassType(0), QStringLiteral("Default"));
    EXPECT_EQ(ZLElement::stringFromClassType(1), QStringLiteral("Button"));
    EXPECT_EQ(ZLElement::stringFromClassType(2), QStringLiteral("Custom"));
    // A number without a name of its own reads as Default, so the conversion does not fail on
    // unknown values.
    EXPECT_EQ(ZLElement::stringFromClassType(7), QStringLiteral("Default"));
    EXPECT_EQ(ZLElement::classTypeFromString(QStringLiteral("Button")), 1);
    EXPECT_EQ(ZLElement::classTypeFromString(QStringLiteral("Custom")), 2);
    // The match minds upper and lower case: "button" is not "Button" and falls back to 0.
    EXPECT_EQ(ZLElement::classTypeFromString(QStringLiteral("button")), 0);
    EXPECT_EQ(ZLElement::classTypeFromString(QString()), 0);

    // An empty list counts as alike, as there is no pair in it that differs.
    EXPECT_TRUE(ZLElement::elementsHaveSameClassType({}));
    EXPECT_TRUE(ZLElement::elementsHaveSameCustomClassType({}));
    auto a = ZLElement::create();
    auto b = ZLElement::create();
    EXPECT_TRUE(ZLElement::elementsHaveSameClassType({a, b}));
    b->setClassType(ZLElementClassTypeCustom);
    EXPECT_FALSE(ZLElement::elementsHaveSameClassType({a, b}));
    // The two comparisons are independent: b is already of the Custom type, but neither element
    // has been given a custom class name, so the names still agree.
    EXPECT_TRUE(ZLElement::elementsHaveSameCustomClassType({a, b}));
    b->setCustomClassType(QStringLiteral("MyView"));
    EXPECT_FALSE(ZLElement::elementsHaveSameCustomClassType({a, b}));
}

TEST(ZLElementTreeTest, RebuildingTheLayerHierarchyFollowsTheTree)
{
    auto root = ZLElement::create();
    auto a = ZLElement::create();
    auto b = ZLElement::create();
    root->insertSubelement(a, 0);
    root->insertSubelement(b, 1);
    auto inner = ZLElement::create();
    b->insertSubelement(inner, 0);
    auto mask = ZLImageElement::create();
    b->setMask(mask);
    // Scramble the layers, as a tree read from a file has them.
    a->viewLayer()->removeFromSuperlayer();
    // The root's contents now hold b's layer alone. Appending just the missing layer would give b,
    // a, so the rebuild must take b's layer out and append it again to reach a, b.
    inner->viewLayer()->removeFromSuperlayer();

    root->rebuildViewLayerHeirarchy();
    EXPECT_EQ(root->viewLayer()->contentsSublayers(), (std::vector<std::shared_ptr<ZLLayer>>{a->viewLayer(), b->viewLayer()}))
        << "each child layer is appended in index order, after taking it out of its superlayer";
    EXPECT_EQ(b->viewLayer()->contentsSublayers(), (std::vector<std::shared_ptr<ZLLayer>>{inner->viewLayer()}));
    EXPECT_EQ(b->viewLayer()->mask(), mask->viewLayer());
}

TEST(ZLElementTreeTest, SelectingMarksTheLayer)
{
    ProjectFixture fx;
    auto e = fx.add(ZLElement::create(), QStringLiteral("E"));
    e->viewLayer()->setDirty(false);
    e->didSelect();
    EXPECT_TRUE(e->viewLayer()->selected());
    EXPECT_FALSE(e->viewLayer()->dirty()) << "in setup mode a layer shows the same selected or not";

    // With an animation selected the project is no longer in setup mode, so a change of selection
    // now has to mark the layer dirty.
    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);
    fx.project->animationsManager()->setSelectedAnimation(animation);
    // Lowered again after the animation is selected, so the flag seen below comes from
    // didDeselect() and not from the switch.
    e->viewLayer()->setDirty(false);
    e->didDeselect();
    EXPECT_FALSE(e->viewLayer()->selected());
    EXPECT_TRUE(e->viewLayer()->dirty());
}

} // namespace

namespace {

// Two projects with the same four children, one edited in one call, the other one child at a time.
struct TwinTrees {
    ProjectFixture together;
    ProjectFixture oneByOne;

    TwinTrees()
    {
        for (ProjectFixture* fx : {&together, &oneByOne}) {
            for (const char* name : {"A", "B", "C", "D"})
                fx->add(ZLTextElement::create(), QString::fromLatin1(name));
            // With the set-up steps gone, a single undo reverses the edit under test and cannot
            // reach the four insertions.
            fx->undo().removeAllActions();
            fx->listener->events.clear();
        }
    }

    static QStringList names(ProjectFixture& fx)
    {
        QStringList list;
        for (const auto& child : fx.canvas()->subelements())
            list.append(child->name());
        return list;
    }

    // Children, listener calls, live layers and positions alike in both trees.
    void expectAlike(const std::string& step)
    {
        EXPECT_EQ(names(together), names(oneByOne)) << step;
        // The events are not cleared between steps, so after a redo this compares the whole run of
        // calls from the edit, the undo and the redo, in order.
        EXPECT_EQ(together.listener->events, oneByOne.listener->events) << step;
        for (ProjectFixture* fx : {&together, &oneByOne}) {
            const auto children = fx->canvas()->subelements();
            EXPECT_EQ(fx->canvas()->viewLayer()->contentsSublayers(), layersOf(children)) << step;
            for (std::size_t i = 0; i < children.size(); ++i) {
                EXPECT_EQ(children[i]->index(), int32_t(i)) << step;
            }
        }
    }

    // Undo, then redo, of the edit just made in one undo step in each tree.
    void expectUndoAndRedoAlike()
    {
        // Both trees take the undo before they are compared, and then both take the redo. The edit
        // must therefore be exactly one undo step in each tree, which a caller ensures by grouping
        // where it can make several records.
        for (const char* step : {"undo", "redo"}) {
            for (ProjectFixture* fx : {&together, &oneByOne}) {
                // Wrapped in QLatin1String so that the text is compared; == on the bare pointers
                // would compare addresses.
                if (QLatin1String(step) == QLatin1String("undo"))
                    fx->undo().undo();
                else
                    fx->undo().redo();
            }
            expectAlike(step);
        }
    }
};

} // namespace

// Inserting many children in one call does what inserting them one by one in the list's order
// does (names made unique, layers, listener calls and their order), in one pass when the
// indexes ascend; one undo takes them out and redo puts them back, as for single insertions.
TEST(ElementBatchEditsTest, InsertingManyChildrenDoesWhatInsertingEachDoes)
{
    struct Case {
        const char* title;
        std::vector<std::pair<const char*, uint64_t>> inserted;
    };
    // An index counts in the list as it stands when its child's turn comes. The four N at 1, 3, 5
    // and 7 give A N B N C N D N before renaming, the last one being appended. T and U, both at 2,
    // give A B U T C D, the later one in front. A new "A" becomes "A 2", so the child that arrives
    // named "A 2" clashes with one from the same call: names must be checked against children
    // already placed by it.
    const std::vector<Case> cases{
        {"each in front of one", {{"N", 1}, {"N", 3}, {"N", 5}, {"N", 7}}},
        {"at the back and at the end", {{"X", 0}, {"Y", 5}}},
        {"names the tree bears", {{"A", 0}, {"A 2", 2}, {"B", 3}}},
        {"past the end", {{"P", 100}}},
        {"indexes not ascending", {{"Q", 3}, {"R", 1}, {"S", 1}}},
        {"one index twice", {{"T", 2}, {"U", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TwinTrees trees;
        std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>> together;
        std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>> oneByOne;
        for (const auto& [name, index] : c.inserted) {
            for (auto* list : {&together, &oneByOne}) {
                // Each tree needs elements of its own, as an element has a single parent.
                auto child = ZLTextElement::create();
                child->setName(QString::fromLatin1(name));
                list->emplace_back(child, index);
            }
        }
        // Each in one undo step (one by one, or where the list takes no single pass, there are many records).
        trees.together.undo().beginUndoGrouping();
        trees.together.canvas()->insertSubelements(together);
        trees.together.undo().endUndoGrouping();
        trees.oneByOne.undo().beginUndoGrouping();
        for (const auto& [child, index] : oneByOne)
            trees.oneByOne.canvas()->insertSubelement(child, index);
        trees.oneByOne.undo().endUndoGrouping();
        trees.expectAlike(c.title);
        trees.expectUndoAndRedoAlike();
    }
}

// Removing many children in one call does what removing them one by one from the front-most
// does; undo puts each back where it was, and a bad index removes nothing.
TEST(ElementBatchEditsTest, RemovingManyChildrenDoesWhatRemovingEachFromTheFrontDoes)
{
    // The last two lists are unsorted and repeated on purpose: {2, 0} must take out C and A, and
    // {1, 1} must take out B once, not B and then C.
    const std::vector<std::vector<uint64_t>> cases{{0}, {3}, {1, 3}, {0, 1, 2, 3}, {2, 0}, {1, 1}};
    for (const std::vector<uint64_t>& indexes : cases) {
        SCOPED_TRACE(::testing::PrintToString(indexes));
        TwinTrees trees;
        // Not wrapped in a group, unlike the twin's single removals: the call has to make one undo
        // step by itself, or the single undo below would bring back just part of the children.
        trees.together.canvas()->removeSubelementsAtIndexes(indexes);
        std::vector<uint64_t> frontFirst = indexes;
        // Sorting through reverse iterators gives descending order. Removing from the highest
        // index down leaves the lower ones valid: with {0, 2} taken upwards, the second removal
        // would hit D instead of C. Equal indexes end up side by side, as std::unique needs.
        std::sort(frontFirst.rbegin(), frontFirst.rend());
        frontFirst.erase(std::unique(frontFirst.begin(), frontFirst.end()), frontFirst.end());
        trees.oneByOne.undo().beginUndoGrouping();
        for (const uint64_t index : frontFirst)
            trees.oneByOne.canvas()->removeSubelementAtIndex(index);
        trees.oneByOne.undo().endUndoGrouping();
        trees.expectAlike("remove");
        trees.expectUndoAndRedoAlike();
    }

    TwinTrees trees;
    // Index 1 is good and 4 is one past the last child. B must survive, so the indexes have to be
    // checked before the first removal.
    EXPECT_THROW(trees.together.canvas()->removeSubelementsAtIndexes({1, 4}), ZLModelError);
    EXPECT_EQ(TwinTrees::names(trees.together), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(trees.together.listener->events.isEmpty());
}

// A move that can be made in one pass is made as moveSubelements makes it (children, layers,
// listener calls, one undo step); any other (a name borne twice, a place the child is not at, a
// child into itself) is refused with the tree, the listeners and the undo history untouched.
TEST(ElementBatchEditsTest, MovingInOnePassDoesWhatMoveSubelementsDoesOrNothing)
{
    using Places = std::vector<std::pair<const char*, uint64_t>>;
    struct Case {
        const char* title;
        const char* renamedD; // a name D takes before the move, or null
        Places leaving;       // from the canvas
        Places arriving;      // into the canvas
        bool intoB;           // the arriving children go into B, not the canvas
        bool inOnePass;
    };
    // Leaving places are those before the move, arriving places those in the finished list. In the
    // first case B and C leave A D; C goes in at 1 and B at 2, giving A C B D. In the second, A
    // leaves B C D and goes in at 3, giving B C D A. In the fourth, B is claimed to be at 2 but is
    // at 1.
    const std::vector<Case> cases{
        {"B and C trade places", nullptr, {{"B", 1}, {"C", 2}}, {{"C", 1}, {"B", 2}}, false, true},
        {"the back-most to the front", nullptr, {{"A", 0}}, {{"A", 3}}, false, true},
        {"a name borne twice", "A", {{"A", 0}}, {{"A", 3}}, false, false},
        {"a child not at its place", nullptr, {{"B", 2}}, {{"B", 0}}, false, false},
        {"a child into itself", nullptr, {{"B", 1}}, {{"B", 0}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TwinTrees trees;
        std::vector<ZLElementMoves> moves;
        for (ProjectFixture* fx : {&trees.together, &trees.oneByOne}) {
            // Looks the child up by name in this tree's own canvas and returns the first match, so
            // with D renamed to "A" it still gives the original A at index 0. No match gives null.
            const auto child = [fx](const char* name) {
                for (const auto& element : fx->canvas()->subelements())
                    if (element->name() == QLatin1String(name))
                        return element;
                return std::shared_ptr<ZLElement>();
            };
            if (c.renamedD)
                child("D")->setName(QString::fromLatin1(c.renamedD));
            // Cleared after the renaming, so that a refused move can be shown to leave no undo
            // step and no event.
            fx->undo().removeAllActions();
            fx->listener->events.clear();
            // One run on either side, with its children filled in below. Both sides hold the same
            // child objects, found before anything moves.
            ZLElementMoves move{{{fx->canvas(), {}}}, {{c.intoB ? child("B") : fx->canvas(), {}}}};
            for (const auto& [name, place] : c.leaving)
                move.leaving.front().children.emplace_back(child(name), place);
            for (const auto& [name, place] : c.arriving)
                move.arriving.front().children.emplace_back(child(name), place);
            moves.push_back(move);
        }
        // The loop above filled moves in the order together, oneByOne, so moves[0] must go with
        // the first tree and moves[1] with the second. A refusal is told by the return value, not
        // by an exception.
        EXPECT_EQ(ZLElement::moveSubelementsInOnePass(moves[0]), c.inOnePass);
        if (!c.inOnePass) {
            // The twin has not been moved, so being like it shows that the refused tree kept its
            // children, layers and places.
            trees.expectAlike("refused");
            EXPECT_TRUE(trees.together.listener->events.isEmpty());
            EXPECT_FALSE(trees.together.undo().canUndo());
            continue;
        }
        // No undo group is opened for either call, so the single undo that follows also checks
        // that each made one step.
        ZLElement::moveSubelements(moves[1]);
        trees.expectAlike("moved");
        trees.expectUndoAndRedoAlike();
    }
}

namespace {

// The tree below `element` as text ("G(g1 g2)"), with every child's layer, place and parent
// checked on the way.
QString treeText(const std::shared_ptr<ZLElement>& element)
{
    // The checks run at every level as the recursion goes down, so a wrong layer or parent deep in
    // the tree is reported under the name of its element.
    const auto children = element->subelements();
    EXPECT_EQ(element->viewLayer()->contentsSublayers(), layersOf(children)) << element->name().toStdString();
    QStringList parts;
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->index(), int32_t(i)) << children[i]->name().toStdString();
        EXPECT_EQ(children[i]->parentElement(), element) << children[i]->name().toStdString();
        parts.append(treeText(children[i]));
    }
    // An element without children gives its bare name, so an empty group reads like a leaf. The
    // full fixture reads "Canvas(A G(g1 g2 g3) H(h1 h2) B)".
    return parts.isEmpty() ? element->name() : element->name() + QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// A canvas holding A, G(g1 g2 g3), H(h1 h2) and B.
struct GroupsFixture : ProjectFixture {
    GroupsFixture()
    {
        add(ZLTextElement::create(), QStringLiteral("A"));
        const auto g = add(ZLGroupElement::create(), QStringLiteral("G"));
        for (const char* name : {"g1", "g2", "g3"})
            add(ZLTextElement::create(), QString::fromLatin1(name), g);
        const auto h = add(ZLGroupElement::create(), QStringLiteral("H"));
        for (const char* name : {"h1", "h2"})
            add(ZLTextElement::create(), QString::fromLatin1(name), h);
        add(ZLTextElement::create(), QStringLiteral("B"));
        undo().removeAllActions();
    }

    // Searches the whole tree, so children inside G and H are found too. The fixture's names are
    // all different, which makes the first match the right one; an unknown name gives null.
    std::shared_ptr<ZLElement> named(const QString& name)
    {
        for (const auto& element : canvas()->elementAndAllDescendants()) {
            if (element->name() == name)
                return element;
        }
        return nullptr;
    }
};

} // namespace

// The undo of a move made in one pass, and its redo, do what the same moves made afresh do
// (children, layers, places, listener calls), each again one undo step.
TEST(ElementBatchEditsTest, UndoingAMoveInOnePassDoesWhatMovingBackAfreshDoes)
{
    using Places = std::vector<std::pair<const char*, uint64_t>>;
    using Runs = std::vector<std::pair<const char*, Places>>; // parent ("" the canvas), children
    struct Case {
        const char* title;
        Runs leaving;
        Runs arriving;
    };
    // The second case takes g1 and g3 out of G by their old places 0 and 2, leaving g2, and makes
    // the canvas A g1 G H B g3. In the last case G gives up all three children before g3 and g1
    // come back in that order, while g2 goes to the front of the canvas's list. These cases
    // exercise several parents in one move, where the order of the runs matters to the listener
    // calls.
    const std::vector<Case> cases{
        {"within the canvas", {{"", {{"A", 0}, {"B", 3}}}}, {{"", {{"B", 0}, {"A", 3}}}}},
        {"out of a group", {{"G", {{"g1", 0}, {"g3", 2}}}}, {{"", {{"g1", 1}, {"g3", 5}}}}},
        {"between two groups", {{"G", {{"g2", 1}}}, {"H", {{"h1", 0}}}}, {{"H", {{"g2", 1}}}, {"G", {{"h1", 0}}}}},
        {"a group with its children into another", {{"", {{"H", 2}}}}, {{"G", {{"H", 3}}}}},
        {"within a group and out of it at once", {{"G", {{"g1", 0}, {"g2", 1}, {"g3", 2}}}},
         {{"G", {{"g3", 0}, {"g1", 1}}}, {"", {{"g2", 0}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        GroupsFixture undone;
        GroupsFixture afresh;
        // Turns the names into elements of the given fixture. The two fixtures hold different
        // objects, so a move built for one cannot be used on the other.
        const auto movesIn = [](GroupsFixture& fx, const Runs& leaving, const Runs& arriving) {
            const auto runsOf = [&fx](const Runs& runs) {
                std::vector<ZLElementMoves::Run> made;
                for (const auto& [parent, places] : runs) {
                    ZLElementMoves::Run run{*parent ? fx.named(QString::fromLatin1(parent)) : fx.canvas(), {}};
                    for (const auto& [name, place] : places)
                        run.children.emplace_back(fx.named(QString::fromLatin1(name)), place);
                    made.push_back(run);
                }
                return made;
            };
            return ZLElementMoves{runsOf(leaving), runsOf(arriving)};
        };
        std::vector<ZLElementMoves> moves;
        for (GroupsFixture* fx : {&undone, &afresh}) {
            moves.push_back(movesIn(*fx, c.leaving, c.arriving));
            // Both trees start with the same one-pass move. It is fatal on failure, because the
            // undo and the inverse below make sense only from the moved state.
            ASSERT_TRUE(ZLElement::moveSubelementsInOnePass(moves.back()));
        }
        const auto expectAlike = [&](const char* step) {
            EXPECT_EQ(treeText(undone.canvas()), treeText(afresh.canvas())) << step;
            EXPECT_EQ(undone.listener->events, afresh.listener->events) << step;
            EXPECT_EQ(undone.listener->moves, afresh.listener->moves) << step;
            EXPECT_EQ(undone.listener->treeNotices, afresh.listener->treeNotices) << step;
        };
        for (GroupsFixture* fx : {&undone, &afresh}) {
            // Drops what the first move recorded, so the undo is compared with the inverse move
            // alone. Nothing is cleared between undo and redo, so the second comparison covers
            // both.
            fx->listener->events.clear();
            fx->listener->moves = fx->listener->treeNotices = 0;
        }
        undone.undo().undo();
        // The inverse takes the children from where they arrived and puts them back where they
        // left, so for the first case A goes from 3 to 0 and B from 0 to 3.
        ZLElement::moveSubelements(moves[1].inverse());
        expectAlike("undo");
        undone.undo().redo();
        ZLElement::moveSubelements(moves[1]);
        expectAlike("redo");
        // One redo has used up everything there was to redo and left a step to undo, so the move
        // came back as a whole.
        EXPECT_TRUE(undone.undo().canUndo());
        EXPECT_FALSE(undone.undo().canRedo());
    }
}

// A Button takes no new children in one call either; a null child or the element itself is refused.
TEST(ElementBatchEditsTest, InsertingManyKeepsTheRulesOfInsertingOne)
{
    ProjectFixture fx;
    auto button = fx.add(ZLElement::create(), QStringLiteral("Button"));
    button->setClassType(ZLElementClassTypeButton);
    button->insertSubelements({{ZLTextElement::create(), 0}, {ZLTextElement::create(), 1}});
    EXPECT_EQ(button->subelementCount(), 0u);

    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    // The first pair is valid, but the null in the second must keep it out as well: the count of 0
    // at the end shows that the list is checked before a child goes in.
    EXPECT_THROW(group->insertSubelements({{ZLTextElement::create(), 0}, {nullptr, 1}}), ZLModelError);
    EXPECT_THROW(group->insertSubelements({{group, 0}}), ZLModelError);
    // The canvas is the group's parent, so this would close a loop just as inserting the group
    // into itself would.
    EXPECT_THROW(group->insertSubelements({{fx.canvas(), 0}}), ZLModelError);
    EXPECT_EQ(group->subelementCount(), 0u);
}
